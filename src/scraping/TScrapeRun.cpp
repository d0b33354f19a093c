#include "scraping/TScrapeRun.h"

#include "collections/CollectionEnd.h"
#include "collections/TRunRecorder.h"
#include "platform/Platform.h"
#include "platform/QtPlatform.h"
#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TJsonReader.h"
#include "register/TRegisterTransport.h"
#include "register/TRequestFailure.h"
#include "results/RunTable.h"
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

bool isTransient(const std::exception& failure) {
    const auto* requestFailure = dynamic_cast<const TRequestFailure*>(&failure);
    return requestFailure != nullptr && requestFailure->isTransient();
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

TRunOutcome TScrapeRun::execute() {
    const QStringList lines = m_reports.runStarting();
    m_facts = TRunFacts::startingNow(lines);
    m_transport.setUserAgent(apiBytes(RegisterHeaders::RunUserAgent));
    // A stop cuts the request in flight; the run then ends as at any stop.
    m_transport.cancelWhen(&m_control.stopRequestFlag());
    if (!prepare()) {
        // Nothing to close or open yet: the front end just returns to idle.
        endReports();
        return m_outcome;
    }

    try {
        for (const QString& line : lines) {
            walkAddress(line);
        }
        recover();
        recordAddressesLeft();
    } catch (const TStopRun&) {
    }
    finish();
    return m_outcome;
}

// The skip list and the results file; false when the run cannot go on.
bool TScrapeRun::prepare() {
    try {
        const QString skipFile =
            m_environment.skipFile.value_or(m_environment.programFolder + QStringLiteral("skip.txt"));
        m_skipList = std::make_unique<TSkipList>(
            skipFile.isEmpty() ? TSkipList() : TSkipList::load(skipFile, m_environment.programFolder));
        for (const QString& failure : m_skipList->failures()) {
            log(QStringLiteral("Ошибка: ") + failure);
        }
        if (m_skipList->size() > 0) {
            log(QStringLiteral("В файле skip.txt найдено %1 записей с URL объявлений, которые не будут загружаться.")
                    .arg(m_skipList->size()));
        }
        m_resultsName = QStringLiteral("data%1.csv").arg(static_cast<qint32>(m_environment.tickCount()));
        log(QStringLiteral("Данные будут записываться в файл ") + m_environment.programFolder + m_resultsName);
        m_resultsFile = std::make_unique<TResultsFile>(m_environment.programFolder + m_resultsName);
        if (const auto& continuation = m_environment.continuation) {
            // The earlier files' links and the lists read whole are passed
            // over as skip.txt's entries are.
            const TSkipList collected = TSkipList::fromText(
                (continuation->earlierFiles + continuation->listsDone).join(QLatin1Char('\n')),
                m_environment.programFolder);
            for (const QString& failure : collected.failures())
                log(QStringLiteral("Ошибка: ") + failure);
            m_skipList->addCollected(collected);
            for (const QString& earlier : continuation->earlierFiles)
                m_facts.earlierFiles.append(m_environment.programFolder + earlier);
            log(QStringLiteral("Продолжаем сбор: ") + continuation->description);
        }
    } catch (const std::exception& failure) {
        log(QStringLiteral("Ошибка: ") + failureText(failure));
        return false;
    }
    m_recorder = std::make_unique<TRunRecorder>(
        m_resultsFile->path(), m_facts.addresses,
        m_environment.continuation ? m_environment.continuation->earlierFiles : QStringList(), m_facts.started,
        [this](const QString& line) { log(line); });
    m_outcome.resultsPath = m_resultsFile->path();
    return true;
}

void TScrapeRun::walkAddress(const QString& line) {
    const QString address = Trim(line);
    if (address.isEmpty()) {
        return;
    }
    if (m_skipList->isCollected(address)) {
        log(QStringLiteral("Пропускаем список, собранный в этом сборе полностью: ") + address);
        return;
    }
    if (m_skipList->contains(address)) {
        log(QStringLiteral("Пропускаем список из skip.txt: ") + address);
        return;
    }
    startAddress();
    walkPages(address, rewriteMemberListAddress(address, m_environment.baseUrl), 1);
    // A list with a page to ask again is settled after the recovery pass.
    if (readToEnd(address)) {
        m_unreadPages.remove(address);
        m_recorder->addressFinished(address, true);
    }
}

void TScrapeRun::startAddress() {
    m_firstPage = true;
    m_countText.clear();
    m_pageCount = 0;
}

// The page count is read from the first page that brings one; until then the
// address has the one page.
void TScrapeRun::walkPages(const QString& address, const QString& apiAddress, qint32 firstPage) {
    for (qint32 page = firstPage; page <= std::max(m_pageCount, 1); ++page) {
        processPage(address, apiAddress, page);
    }
}

void TScrapeRun::processPage(const QString& address, const QString& apiAddress, qint32 page) {
    waitForPacing();
    m_reports.loadingPage(address, page);
    log(QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница ") + QString::number(page));
    m_currentAddress = address;
    m_unreadPages[address].insert(page);
    try {
        std::shared_ptr<const TJsonDocument> document;
        try {
            document = requestListPage(apiAddress, page);
        } catch (const TFailure& failure) {
            TRetry retry;
            retry.kind = TRetry::TKind::Page;
            retry.address = address;
            retry.apiAddress = apiAddress;
            retry.page = page;
            retry.stagesPosition = m_stagesPosition;
            retry.stagesMaximum = m_stagesMaximum;
            logFailure(failure, std::move(retry));
            return;
        }

        const TJsonNode root = document->root();
        if (m_firstPage) {
            readTotals(root);
        }
        const TJsonNode items = root.at("data.data");
        const int itemCount = items.length();
        for (int index = 0; index < itemCount; ++index) {
            processMember(document, items.element(index), index, itemCount);
        }
        m_unreadPages[address].remove(page);
    } catch (const std::exception& failure) {
        logFailure(failure, std::nullopt);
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

void TScrapeRun::processMember(const std::shared_ptr<const TJsonDocument>& listPage, const TJsonNode& item,
                               int index, int itemCount) {
    const QString link = memberPageAddress(m_environment.baseUrl, item.string("id"));
    if (m_skipList->contains(link)) {
        advanceProgress(index, itemCount);
        // Members the collection holds already are the bulk of a
        // continuation: they go by without a line each.
        if (!m_skipList->isCollected(link))
            log(QStringLiteral("Пропускаем организацию из skip.txt: ") + link);
        return;
    }

    TJsonDocument info;
    try {
        info = requestMemberInfo(item);
    } catch (const TFailure& failure) {
        // One member that cannot be fetched costs that member only.
        advanceProgress(index, itemCount);
        m_recorder->memberMissing(m_currentAddress, link);
        TRetry retry;
        retry.kind = TRetry::TKind::Member;
        retry.address = m_currentAddress;
        retry.listPage = listPage;
        retry.item = item;
        retry.link = link;
        logFailure(failure, std::move(retry));
        return;
    }
    advanceProgress(index, itemCount);
    writeMember(item, info, link);
}

// A stop noticed when a request returns discards its answer, failed or not;
// a request cut off by the stop ends here too. An answer that is not the
// register's fails like a request that may pass.
std::shared_ptr<const TJsonDocument> TScrapeRun::requestListPage(const QString& apiAddress, qint32 page) {
    holdBeforeRequest();
    TRegisterResponse response;
    try {
        response = m_transport.post(apiAddress, listRequestBody(page, TListPageSize::Members),
                                    apiBytes(RegisterHeaders::ContentTypeJson));
    } catch (const TFailure&) {
        endIfStopped();
        // A failed list request is a list request too: the next one waits.
        m_lastListTick = m_environment.tickCount();
        throw;
    }
    endIfStopped();
    m_lastListTick = m_environment.tickCount();
    auto document = std::make_shared<const TJsonDocument>(response.registerDocument());
    m_failures.retryAnswered();
    return document;
}

TJsonDocument TScrapeRun::requestMemberInfo(const TJsonNode& item) {
    holdBeforeRequest();
    TRegisterResponse info;
    try {
        info = m_transport.post(memberInfoAddress(m_environment.baseUrl, item.string("id")), memberInfoRequestBody(),
                                apiBytes(RegisterHeaders::ContentTypeJsonUtf8));
    } catch (const TFailure&) {
        endIfStopped();
        throw;
    }
    endIfStopped();
    TJsonDocument document = info.registerDocument();
    m_failures.retryAnswered();
    return document;
}

void TScrapeRun::writeMember(const TJsonNode& item, const TJsonDocument& info, const QString& link) {
    MemberRecord record;
    try {
        record = buildMemberRecord(item, info.root(), link);
    } catch (const std::exception& failure) {
        m_recorder->memberMissing(m_currentAddress, link);
        logFailure(failure, std::nullopt);
        return;
    }
    log(QStringLiteral("Добавлено в базу: ") + record.logShortName + QStringLiteral("; ") + record.logPhone);
    try {
        m_resultsFile->writeRecord(record);
    } catch (const TFailure& failure) {
        // A results file that no longer takes rows ends the whole run: going
        // on would only fetch members whose rows are lost.
        logFailure(failure, std::nullopt);
        m_writeFailed = true;
        throw TStopRun{};
    }
    ++m_outcome.rowsWritten;
    m_recorder->sroSeen(m_currentAddress, record.fields[ResultsColumns::Sro]);
}

void TScrapeRun::recover() {
    const std::vector<TRetry> retries = m_failures.takeRetries();
    if (retries.empty()) {
        return;
    }
    m_recovering = true;
    log(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: ") + QString::number(retries.size()));
    for (const TRetry& failed : retries) {
        retry(failed);
    }
}

void TScrapeRun::retry(const TRetry& retry) {
    m_failures.beginRetry();
    m_currentAddress = retry.address;
    if (retry.kind == TRetry::TKind::Member) {
        TJsonDocument info;
        try {
            info = requestMemberInfo(retry.item);
        } catch (const TFailure& failure) {
            logFailure(failure, std::nullopt);
            return;
        }
        writeMember(retry.item, info, retry.link);
        return;
    }
    if (retry.page == 1) {
        // The page count was never read: the address's later pages follow.
        startAddress();
        walkPages(retry.address, retry.apiAddress, 1);
        return;
    }
    m_firstPage = false;
    m_stagesPosition = retry.stagesPosition;
    m_stagesMaximum = retry.stagesMaximum;
    processPage(retry.address, retry.apiAddress, retry.page);
}

// Lists read whole were recorded as they ended; the rest are recorded once
// the recovery pass has had its go at their pages.
void TScrapeRun::recordAddressesLeft() {
    for (const QString& address : m_unreadPages.keys())
        m_recorder->addressFinished(address, readToEnd(address));
}

// Every page of the list asked for was read whole.
bool TScrapeRun::readToEnd(const QString& address) const { return m_unreadPages.value(address).isEmpty(); }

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
        m_outcome.stopped = true;
        throw TStopRun{};
    }
}

void TScrapeRun::finish() {
    bool closed = true;
    try {
        m_resultsFile->close();
    } catch (const TFailure& failure) {
        log(QStringLiteral("Ошибка: ") + failure.message());
        closed = false;
    }
    m_outcome.failures = m_failures.unrecovered() + (closed ? 0 : 1);
    const TRunTable table = writeTable();
    if (m_outcome.stopped || m_writeFailed)
        m_recorder->stopped();
    m_recorder->ended(m_facts.ended, m_outcome.rowsWritten, m_outcome.failures);
    log(table.logLine);
    if (!m_outcome.stopped && !m_writeFailed) {
        if (const std::optional<QString> comparison = compareWithPreviousCollection(m_resultsFile->path()))
            log(*comparison);
    }
    log(QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
            .arg(m_outcome.rowsWritten)
            .arg(m_outcome.failures));
    log(QStringLiteral("Открываем файл с результатами"));
    if (m_outcome.stopped || m_writeFailed) {
        log(QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run "
                           "--continue)"));
    }
    m_environment.openResultsFile(table.fileToOpen);
    m_reports.updateProgress(0, m_progressMaximum);
    m_reports.updateStagesProgress(0, m_stagesMaximum);
    endReports();
}

// The front end may hand the transport to someone else once it learns the
// end, and the control may go with the run.
void TScrapeRun::endReports() {
    m_transport.cancelWhen(nullptr);
    m_reports.runEnded();
}

// The table is made from the closed results file, so it holds exactly the
// rows that file holds.
TRunTable TScrapeRun::writeTable() {
    m_facts.ended = QDateTime::currentDateTime();
    m_facts.rowsWritten = m_outcome.rowsWritten;
    m_facts.failures = m_outcome.failures;
    m_facts.stopped = m_outcome.stopped;
    TRunTable table = writeRunTable(m_resultsFile->path(), m_facts);
    m_outcome.tablePath = table.tablePath;
    return table;
}

void TScrapeRun::log(const QString& text) { m_reports.addLogLine(text); }

void TScrapeRun::logFailure(const std::exception& failure, std::optional<TRetry> retry) {
    log(QStringLiteral("Ошибка: ") + failureText(failure));
    if (retry && !m_recovering && isTransient(failure)) {
        m_failures.retryLater(std::move(*retry));
    } else {
        m_failures.countLost();
    }
}
