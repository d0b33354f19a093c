#include "scraping/TScrapeRun.h"

#include "platform/Platform.h"
#include "platform/QtPlatform.h"
#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TJsonReader.h"
#include "register/TRegisterTransport.h"
#include "scraping/MemberRecord.h"
#include "scraping/SkipList.h"
#include "scraping/TResultsFile.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"
#include "scraping/TextCleaning.h"

#include <algorithm>

namespace {
// Unwinds the run to its end steps from wherever a stop is noticed.
struct TStopRun {};

constexpr std::uint32_t kSleepStepMilliseconds = 100;
constexpr int kLongWaitEvery = 10;

// The organisation count as the bar's maximum: a decimal integer, else 1.
qint32 decimalOrOne(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : 1;
}

QString failureText(const std::exception& failure) {
    if (const auto* ours = dynamic_cast<const TFailure*>(&failure)) {
        return ours->message();
    }
    return QString::fromLocal8Bit(failure.what());
}
}  // namespace

TRunEnvironment TRunEnvironment::system(const QString& programFolder, const QString& baseUrl) {
    return {programFolder, baseUrl, [] { return ::tickCount(); },
            [](std::uint32_t milliseconds) { sleepMilliseconds(milliseconds); },
            [](const QString& path) { shellOpenFile(path); }};
}

TScrapeRun::TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                       TRunEnvironment environment)
    : m_transport(transport), m_reports(reports), m_control(control), m_environment(std::move(environment)) {}

TScrapeRun::~TScrapeRun() = default;

void TScrapeRun::execute() {
    const QStringList lines = m_reports.runStarting();
    m_transport.setUserAgent(apiBytes(RegisterHeaders::RunUserAgent));

    try {
        m_skipList = std::make_unique<TSkipList>(TSkipList::load(m_environment.programFolder + QStringLiteral("skip.txt")));
        if (m_skipList->size() > 0) {
            log(QStringLiteral("В файле skip.txt найдено %1 записей с URL объявлений, которые не будут загружаться.")
                    .arg(m_skipList->size()));
        }
        const QString name = QStringLiteral("data%1.csv").arg(static_cast<qint32>(m_environment.tickCount()));
        log(QStringLiteral("Данные будут записываться в файл ") + m_environment.programFolder + name);
        m_resultsFile = std::make_unique<TResultsFile>(m_environment.programFolder + name);
    } catch (const std::exception& failure) {
        // Nothing to close or open yet: the window just returns to idle.
        log(QStringLiteral("Ошибка: ") + failureText(failure));
        m_reports.runEnded();
        return;
    }

    try {
        for (const QString& line : lines) {
            walkAddress(line);
        }
    } catch (const TStopRun&) {
    }
    finish();
}

void TScrapeRun::walkAddress(const QString& line) {
    const QString address = Trim(line);
    if (address.isEmpty()) {
        return;
    }
    if (m_skipList->contains(address)) {
        log(QStringLiteral("Пропускаем список из skip.txt: ") + address);
        return;
    }
    const QString apiAddress = rewriteMemberListAddress(address, m_environment.baseUrl);
    m_firstPage = true;
    m_countText.clear();
    m_pageCount = 0;
    for (qint32 page = 1; page <= std::max(m_pageCount, 1); ++page) {
        processPage(address, apiAddress, page);
    }
}

void TScrapeRun::processPage(const QString& address, const QString& apiAddress, qint32 page) {
    waitForPacing();
    log(QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница ") + QString::number(page));
    try {
        holdBeforeRequest();
        TRegisterResponse response;
        try {
            response = m_transport.post(apiAddress, listRequestBody(page, TListPageSize::Members),
                                        apiBytes(RegisterHeaders::ContentTypeJson));
        } catch (const TFailure&) {
            endIfStopped();
            m_lastListTick = m_environment.tickCount();
            throw;
        }
        endIfStopped();
        m_lastListTick = m_environment.tickCount();

        const TJsonDocument document = response.document();
        const TJsonNode root = document.root();
        if (m_firstPage) {
            readTotals(root);
        }
        const TJsonNode items = root.at("data.data");
        const int itemCount = items.length();
        for (int index = 0; index < itemCount; ++index) {
            processMember(items.element(index), index, itemCount);
        }
    } catch (const std::exception& failure) {
        log(QStringLiteral("Ошибка: ") + failureText(failure));
    }
}

void TScrapeRun::readTotals(const TJsonNode& root) {
    const TJsonNode data = root.at("data");
    if (data.exists()) {
        m_countText = data.string("count");
        m_pageCount = data.integer("countPages");
        m_progressMaximum = m_pageCount;
        m_firstPage = false;
    }
    log(QStringLiteral("Найдено: ") + m_countText + QStringLiteral(" организаций на ") + QString::number(m_pageCount) +
        QStringLiteral(" страницах"));
    m_stagesMaximum = decimalOrOne(m_countText);
    m_stagesPosition = 0;
    m_reports.updateStagesProgress(m_stagesPosition, m_stagesMaximum);
}

void TScrapeRun::processMember(const TJsonNode& item, int index, int itemCount) {
    const QString id = item.string("id");
    const QString link = memberPageAddress(m_environment.baseUrl, id);
    if (m_skipList->contains(link)) {
        advanceProgress(index, itemCount);
        log(QStringLiteral("Пропускаем организацию из skip.txt: ") + link);
        return;
    }

    holdBeforeRequest();
    TRegisterResponse info;
    try {
        info = m_transport.post(memberInfoAddress(m_environment.baseUrl, id), memberInfoRequestBody(),
                                apiBytes(RegisterHeaders::ContentTypeJsonUtf8));
    } catch (const TFailure& failure) {
        endIfStopped();
        // One member that cannot be fetched costs that member only.
        advanceProgress(index, itemCount);
        log(QStringLiteral("Ошибка: ") + failure.message());
        return;
    }
    endIfStopped();

    advanceProgress(index, itemCount);
    MemberRecord record;
    try {
        record = buildMemberRecord(item, info.document().root(), link);
    } catch (const std::exception& failure) {
        log(QStringLiteral("Ошибка: ") + failureText(failure));
        return;
    }
    log(QStringLiteral("Добавлено в базу: ") + record.logShortName + QStringLiteral("; ") + record.logPhone);
    writeMember(record);
}

void TScrapeRun::writeMember(const MemberRecord& record) {
    try {
        m_resultsFile->writeRecord(record);
    } catch (const TFailure& failure) {
        // A results file that no longer takes rows ends the whole run: going
        // on would only fetch members whose rows are lost.
        log(QStringLiteral("Ошибка: ") + failure.message());
        throw TStopRun{};
    }
}

void TScrapeRun::advanceProgress(int index, int itemCount) {
    ++m_stagesPosition;
    m_reports.updateStagesProgress(m_stagesPosition, m_stagesMaximum);
    m_progressMaximum = itemCount;
    m_reports.updateProgress(index, m_progressMaximum);
}

void TScrapeRun::waitForPacing() {
    const auto interval = static_cast<std::uint64_t>(std::max(m_control.intervalSeconds(), 0));
    ++m_pacingCounter;
    std::uint64_t wait = interval * 1000;
    if (m_pacingCounter == kLongWaitEvery) {
        m_pacingCounter = 0;
        wait = interval * 1500;
    }
    while (!m_control.stopRequested() && static_cast<std::uint32_t>(m_environment.tickCount() - m_lastListTick) < wait) {
        m_control.holdWhilePaused();
        m_environment.sleep(kSleepStepMilliseconds);
    }
    endIfStopped();
}

void TScrapeRun::holdBeforeRequest() {
    m_control.holdWhilePaused();
    endIfStopped();
}

void TScrapeRun::endIfStopped() {
    if (m_control.stopRequested()) {
        throw TStopRun{};
    }
}

void TScrapeRun::finish() {
    try {
        m_resultsFile->close();
    } catch (const TFailure& failure) {
        log(QStringLiteral("Ошибка: ") + failure.message());
    }
    log(QStringLiteral("Открываем файл с результатами"));
    m_environment.openResultsFile(m_resultsFile->path());
    m_reports.updateProgress(0, m_progressMaximum);
    m_reports.updateStagesProgress(0, m_stagesMaximum);
    m_reports.runEnded();
}

void TScrapeRun::log(const QString& text) { m_reports.addLogLine(text); }
