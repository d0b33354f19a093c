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
#include "results/TResultsFile.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"
#include "scraping/TextCleaning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <chrono>

namespace {
// Unwinds the run to its end steps from wherever a stop is noticed.
struct TStopRun {};

constexpr std::uint32_t kSleepStepMilliseconds = 100;
// In the run's table of links, beside the index of the list that brought one first.
constexpr quint32 kAskedFor = 0x8000'0000U;
constexpr int kLongWaitEvery = 10;
// The longest Retry-After the recovery pass waits for; a server that asks for
// more is not asked again in this run.
constexpr std::chrono::seconds kLongestRetryWait{300};

// The organisation count as the bar's maximum: a decimal integer, else 1.
qint32 decimalOrOne(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    return ok ? value : 1;
}

quint64 linkKey(const QString& link) {
    return qHashBits(link.constData(), static_cast<std::size_t>(link.size()) * sizeof(QChar));
}

QString failureText(const std::exception& failure) {
    if (const auto* ours = dynamic_cast<const TFailure*>(&failure)) {
        return ours->message();
    }
    return QString::fromLocal8Bit(failure.what());
}

std::optional<std::chrono::seconds> retryAfterOf(const std::exception& failure) {
    const auto* requestFailure = dynamic_cast<const TRequestFailure*>(&failure);
    return requestFailure != nullptr ? requestFailure->retryAfter() : std::nullopt;
}

bool isTransient(const std::exception& failure) {
    const auto* requestFailure = dynamic_cast<const TRequestFailure*>(&failure);
    return requestFailure != nullptr && requestFailure->isTransient();
}

// A list page that answered but cannot be trusted to steer the run: like an
// answer that is not the register's, it may be right when asked again.
TRequestFailure untrustedPage(const QString& what) {
    return TRequestFailure(QStringLiteral("В ответе сервера ") + what, TRequestFailure::TKind::Transient);
}

QString kindName(const TJsonNode& node) {
    switch (node.kind()) {
    case TJsonKind::Array:
        return QStringLiteral("массив");
    case TJsonKind::Text:
        return QStringLiteral("текст «%1»").arg(node.asString().left(40));
    case TJsonKind::Number:
        return QStringLiteral("число ") + node.asString();
    case TJsonKind::Boolean:
        return QStringLiteral("логическое значение");
    case TJsonKind::Object:
        return QStringLiteral("объект");
    case TJsonKind::Null:
        return QStringLiteral("null");
    case TJsonKind::Nowhere:
        break;
    }
    return QStringLiteral("ничего");
}
}  // namespace

TRunEnvironment TRunEnvironment::system(const QString& programFolder, const QString& baseUrl) {
    return {programFolder, baseUrl, [] { return ::tickCount(); },
            [](std::uint32_t milliseconds) { sleepMilliseconds(milliseconds); },
            [](const QString& path) {
                const TShellOpenOutcome outcome = shellOpenFile(path);
                // The user still finds the file: its folder opens with it selected.
                if (outcome == TShellOpenOutcome::NoProgram) {
                    shellShowInFolder(path);
                }
                return outcome;
            }};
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
        checkCounts();
        recordListsLeft();
    } catch (const TStopRun&) {
    }
    m_outcome.lists = listReadings();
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
        removeUnfinishedTables();
        createResultsFile();
        log(QStringLiteral("Данные будут записываться в файл ") + m_resultsFile->path());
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

// A table whose writing a close cut off leaves its temporary file behind
// (data<N>.xlsx.tmp); only such files of the program's own go, never a file
// of the user's.
void TScrapeRun::removeUnfinishedTables() {
    static const QRegularExpression unfinishedTable(QStringLiteral("^data-?[0-9]+\\.xlsx\\.tmp$"));
    const QDir folder(m_environment.programFolder);
    for (const QString& name : folder.entryList({QStringLiteral("data*.xlsx.tmp")}, QDir::Files | QDir::Hidden)) {
        if (unfinishedTable.match(name).hasMatch()) {
            QFile::remove(folder.filePath(name));
        }
    }
}

// data<tick>.csv, or the next number whose name is free: the tick count
// starts again at every boot, and an earlier run's file is never replaced.
void TScrapeRun::createResultsFile() {
    constexpr int kNamesTried = 1000;
    const auto firstNumber = static_cast<quint32>(m_environment.tickCount());
    for (quint32 step = 0; step < kNamesTried; ++step) {
        m_resultsName = QStringLiteral("data%1.csv").arg(static_cast<qint32>(firstNumber + step));
        m_resultsFile = TResultsFile::createNew(m_environment.programFolder + m_resultsName);
        if (m_resultsFile) {
            return;
        }
    }
    throw TFailure(QStringLiteral("Не удалось создать файл %1: все имена до %2 заняты")
                       .arg(m_environment.programFolder + QStringLiteral("data%1.csv").arg(static_cast<qint32>(firstNumber)),
                            m_resultsName));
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
    TListState list;
    list.address = address;
    list.apiAddress = rewriteMemberListAddress(address, m_environment.baseUrl);
    m_lists.push_back(std::move(list));
    m_list = m_lists.size() - 1;
    startAddress();
    walkPages(address, m_lists.back().apiAddress, 1);
    // A list still short or with a page to ask again is settled after the
    // recovery pass; one read whole goes into the record at once, so that a
    // run cut off later need not read it again.
    TListState& walked = m_lists[m_list];
    if (readToEnd(walked)) {
        walked.recorded = true;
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
    m_lists[m_list].walked = true;
}

void TScrapeRun::processPage(const QString& address, const QString& apiAddress, qint32 page) {
    if (m_recovering) {
        m_lists[m_list].pagesAskedAgain.insert(page);
    }
    waitForPacing();
    m_reports.loadingPage(address, page);
    log(QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница ") + QString::number(page));
    try {
        std::shared_ptr<const TJsonDocument> document;
        try {
            document = requestListPage(apiAddress, page);
            checkListPage(*document);
        } catch (const TFailure& failure) {
            m_lists[m_list].failedPages.insert(page);
            TRetry retry;
            retry.list = m_list;
            retry.kind = TRetry::TKind::Page;
            retry.address = address;
            retry.apiAddress = apiAddress;
            retry.page = page;
            retry.stagesPosition = m_stagesPosition;
            retry.stagesMaximum = m_stagesMaximum;
            logFailure(failure, std::move(retry));
            return;
        }

        m_lists[m_list].failedPages.remove(page);
        const TJsonNode root = document->root();
        if (m_firstPage) {
            readTotals(root);
        }
        const TJsonNode items = root.at("data.data");
        const int itemCount = items.length();
        for (int index = 0; index < itemCount; ++index) {
            processMember(document, items.element(index), index, itemCount);
        }
    } catch (const std::exception& failure) {
        logFailure(failure, std::nullopt);
    }
}

// The values that steer the walk are read strictly: a page count or a list
// read leniently as 0 or empty would end the list early without a word. The
// same member named twice is refused too, since the reader keeps only the
// last of the two.
void TScrapeRun::checkListPage(const TJsonDocument& page) const {
    for (const char* path : {"data", "data.data", "data.count", "data.countPages"}) {
        if (page.repeatsName(path)) {
            throw untrustedPage(QStringLiteral("«%1» повторяется").arg(QLatin1String(path)));
        }
    }
    const TJsonNode data = page.root().at("data");
    if (data.kind() != TJsonKind::Object && data.kind() != TJsonKind::Null) {
        throw untrustedPage(QStringLiteral("«data» — %1, а не объект").arg(kindName(data)));
    }
    const TJsonNode items = data.at("data");
    if (items.exists() && !items.isArray() && items.kind() != TJsonKind::Null) {
        throw untrustedPage(QStringLiteral("«data.data» — %1, а не список").arg(kindName(items)));
    }
    if (!m_firstPage) {
        return;
    }
    const TJsonNode count = data.at("count");
    if (!count.exists() && !items.exists()) {
        // Nothing to read and nothing to check the list against.
        throw untrustedPage(QStringLiteral("нет ни числа организаций, ни списка"));
    }
    const TJsonNode pages = data.at("countPages");
    if (!pages.exists()) {
        return;
    }
    const std::optional<std::int64_t> pageCount = pages.asCount();
    if (!pageCount || *pageCount > std::numeric_limits<qint32>::max()) {
        throw untrustedPage(QStringLiteral("неверное число страниц: ") + pages.asString().left(40));
    }
    // One page more than the count needs: the count and the pages are not
    // read at one instant, and a member added between them is not refused.
    if (const std::optional<std::int64_t> members = count.asCount();
        members && *pageCount > *members / kMembersPerListPage + (*members % kMembersPerListPage != 0 ? 1 : 0) + 1) {
        throw untrustedPage(QStringLiteral("%1 страниц на %2 организаций").arg(*pageCount).arg(*members));
    }
}

void TScrapeRun::readTotals(const TJsonNode& root) {
    const TJsonNode data = root.at("data");
    TListState& list = m_lists[m_list];
    if (data.exists()) {
        m_countText = data.string("count");
        m_pageCount = static_cast<qint32>(data.at("countPages").asCount().value_or(0));
        m_progressMaximum = m_pageCount;
        m_firstPage = false;
        list.count = data.at("count").asCount();
        list.pageCount = m_pageCount;
    }
    log(QStringLiteral("Найдено: ") + m_countText + QStringLiteral(" организаций на ") + QString::number(m_pageCount) +
        QStringLiteral(" страницах"));
    if (!list.count) {
        log(QStringLiteral("Полноту списка проверить нельзя, число организаций не прочитано: ") + list.address);
    }
    m_stagesMaximum = decimalOrOne(m_countText);
    m_stagesPosition = 0;
    m_reports.updateStagesProgress(m_stagesPosition, m_stagesMaximum);
}

void TScrapeRun::processMember(const std::shared_ptr<const TJsonDocument>& listPage, const TJsonNode& item,
                               int index, int itemCount) {
    const QString link = memberPageAddress(m_environment.baseUrl, item.string("id"));
    const quint64 key = linkKey(link);
    TListState& list = m_lists[m_list];
    const auto known = m_links.constFind(key);
    const bool seenHere = known != m_links.cend() &&
                          ((known.value() & ~kAskedFor) == m_list || list.seenFirstElsewhere.contains(key));
    if (seenHere && m_readingAgain) {
        advanceProgress(index, itemCount);
        return;
    }
    if (!seenHere) {
        ++list.seenCount;
        if (known == m_links.cend()) {
            m_links.insert(key, static_cast<quint32>(m_list));
        } else {
            list.seenFirstElsewhere.insert(key);
        }
    }
    if (m_skipList->contains(link)) {
        advanceProgress(index, itemCount);
        // Members the collection holds already are the bulk of a
        // continuation: they go by without a line each.
        if (!m_skipList->isCollected(link))
            log(QStringLiteral("Пропускаем организацию из skip.txt: ") + link);
        return;
    }
    // A repeat costs no request: one that failed is asked again in the
    // recovery pass, one written stays written once.
    quint32& state = m_links[key];
    if ((state & kAskedFor) != 0) {
        advanceProgress(index, itemCount);
        if (!m_failedLinks.contains(key) && !m_repeatsLogged.contains(key)) {
            m_repeatsLogged.insert(key);
            log(QStringLiteral("Пропускаем повтор, организация уже записана: ") + link);
        }
        return;
    }
    state |= kAskedFor;

    TJsonDocument info;
    try {
        info = requestMemberInfo(item);
    } catch (const TFailure& failure) {
        // One member that cannot be fetched costs that member only.
        advanceProgress(index, itemCount);
        list.failedLinks.append(link);
        m_failedLinks.insert(key);
        m_recorder->memberMissing(list.address, link);
        TRetry retry;
        retry.list = m_list;
        retry.kind = TRetry::TKind::Member;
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
    auto document = std::make_shared<const TJsonDocument>(readAnswer(response));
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
    TJsonDocument document = readAnswer(info);
    m_failures.retryAnswered();
    return document;
}

// A stop given while the answer is read cuts the read short; what is left of
// it is no failure of the register's, and the run ends as at any stop.
TJsonDocument TScrapeRun::readAnswer(const TRegisterResponse& response) {
    try {
        TJsonDocument document = response.registerDocument(&m_control.stopRequestFlag());
        endIfStopped();
        return document;
    } catch (const TFailure&) {
        endIfStopped();
        throw;
    }
}

void TScrapeRun::writeMember(const TJsonNode& item, const TJsonDocument& info, const QString& link) {
    MemberRecord record;
    try {
        record = buildMemberRecord(item, info.root(), link);
    } catch (const std::exception& failure) {
        m_lists[m_list].failedLinks.append(link);
        m_failedLinks.insert(linkKey(link));
        m_recorder->memberMissing(m_lists[m_list].address, link);
        logFailure(failure, std::nullopt);
        return;
    }
    log(QStringLiteral("Добавлено в базу: ") + record.logShortName + QStringLiteral("; ") + record.logPhone);
    try {
        m_resultsFile->writeRow(record.fields);
    } catch (const TFailure& failure) {
        // A results file that no longer takes rows ends the whole run: going
        // on would only fetch members whose rows are lost.
        logFailure(failure, std::nullopt);
        m_writeFailed = true;
        throw TStopRun{};
    }
    ++m_outcome.rowsWritten;
    m_failedLinks.remove(linkKey(link));
    m_recorder->sroSeen(m_lists[m_list].address, record.fields[ResultsColumns::Sro]);
}

// Failed requests first, in the order they failed; then each list still short
// of its count is read again, leaving out the pages asked for already.
void TScrapeRun::recover() {
    m_recovering = true;
    const std::vector<TRetry> retries = m_failures.takeRetries();
    if (!retries.empty()) {
        log(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: ") + QString::number(retries.size()));
        for (const TRetry& failed : retries) {
            retry(failed);
        }
    }
    for (std::size_t list = 0; list < m_lists.size(); ++list) {
        if (isShort(m_lists[list])) {
            readAgain(list);
        }
    }
}

void TScrapeRun::retry(const TRetry& retry) {
    m_list = retry.list;
    m_failures.beginRetry();
    if (!waitAsAsked(retry)) {
        return;
    }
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

// Short of its count, with some page that was not asked for again yet.
bool TScrapeRun::isShort(const TListState& list) const {
    if (!list.walked || !list.count || list.seenCount >= *list.count) {
        return false;
    }
    for (qint32 page = 1; page <= std::max(list.pageCount, 1); ++page) {
        if (!list.pagesAskedAgain.contains(page)) {
            return true;
        }
    }
    return false;
}

// A list that moved while it was read (members added or removed before a
// page boundary) brings again what a page boundary hid; the members it
// brought before are not asked for again.
void TScrapeRun::readAgain(std::size_t index) {
    const TListState& list = m_lists[index];
    log(QStringLiteral("Читаем список ещё раз: %1 — в реестре организаций: %2, получено: %3")
            .arg(list.address)
            .arg(*list.count)
            .arg(list.seenCount));
    const QString address = list.address;
    const QString apiAddress = list.apiAddress;
    m_list = index;
    m_readingAgain = true;
    m_firstPage = !list.pagesAskedAgain.contains(1);
    m_pageCount = list.pageCount;
    for (qint32 page = 1; page <= std::max(m_pageCount, 1); ++page) {
        if (!m_lists[index].pagesAskedAgain.contains(page)) {
            processPage(address, apiAddress, page);
        }
    }
    m_readingAgain = false;
}

// A list that brought fewer members than it counts is reported and counted
// once, unless a page of it that failed for good already counts for it.
void TScrapeRun::checkCounts() {
    for (const TListState& list : m_lists) {
        if (!list.walked || !list.count || list.seenCount >= *list.count) {
            continue;
        }
        log(QStringLiteral("Ошибка: список прочитан не полностью: %1 — в реестре организаций: %2, получено: %3")
                .arg(list.address)
                .arg(*list.count)
                .arg(list.seenCount));
        if (list.failedPages.isEmpty()) {
            m_failures.countLost();
        }
    }
}

std::vector<TListReading> TScrapeRun::listReadings() const {
    std::vector<TListReading> readings;
    readings.reserve(m_lists.size());
    for (const TListState& list : m_lists) {
        TListReading reading;
        reading.address = list.address;
        reading.count = list.count;
        reading.membersSeen = list.seenCount;
        reading.readToEnd = readToEnd(list);
        for (const QString& link : list.failedLinks) {
            if (m_failedLinks.contains(linkKey(link)) && !reading.missingLinks.contains(link)) {
                reading.missingLinks.append(link);
            }
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

// Walked without a stop, every page answered, the count reached.
bool TScrapeRun::readToEnd(const TListState& list) {
    return list.walked && list.failedPages.isEmpty() && list.count && list.seenCount >= *list.count;
}

// Lists read whole as they were walked are in the record already; the rest go
// in once the recovery pass and the count check have had their say.
void TScrapeRun::recordListsLeft() {
    for (TListState& list : m_lists) {
        if (!list.recorded) {
            list.recorded = true;
            m_recorder->addressFinished(list.address, readToEnd(list));
        }
    }
}

// A server that named how long to wait gets that long since it answered,
// up to kLongestRetryWait; Stop ends the wait and Pause holds it. A longer
// wait is not waited for: the request counts as failed. False then.
bool TScrapeRun::waitAsAsked(const TRetry& retry) {
    if (!retry.retryAfter) {
        return true;
    }
    const QString request = retry.kind == TRetry::TKind::Member
                                ? retry.link
                                : QStringLiteral("%1, страница %2").arg(retry.address).arg(retry.page);
    const auto seconds = static_cast<qint64>(retry.retryAfter->count());
    if (*retry.retryAfter > kLongestRetryWait) {
        log(QStringLiteral("Ошибка: Сервер попросил повторить запрос через %1 с, а программа ждёт не дольше %2 с: %3")
                .arg(seconds)
                .arg(static_cast<qint64>(kLongestRetryWait.count()))
                .arg(request));
        m_failures.countLost();
        return false;
    }
    const auto wait = static_cast<std::uint32_t>(seconds * 1000);
    const auto waited = [&] { return static_cast<std::uint32_t>(m_environment.tickCount() - retry.failedAtTick); };
    if (waited() < wait) {
        log(QStringLiteral("Сервер попросил повторить запрос через %1 с, ждём: %2").arg(seconds).arg(request));
    }
    while (!m_control.stopRequested() && waited() < wait) {
        m_control.holdWhilePaused();
        m_environment.sleep(kSleepStepMilliseconds);
    }
    endIfStopped();
    return true;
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
        m_outcome.stopped = true;
        throw TStopRun{};
    }
}

// The log is saved before the table, which a large run takes long to write:
// a close that cannot wait for the table still leaves the log, and its last
// line says how to make the table later.
void TScrapeRun::finish() {
    bool closed = true;
    try {
        m_resultsFile->close();
    } catch (const TFailure& failure) {
        log(QStringLiteral("Ошибка: ") + failure.message());
        closed = false;
    }
    m_outcome.failures = m_failures.unrecovered() + (closed ? 0 : 1);
    log(QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
            .arg(m_outcome.rowsWritten)
            .arg(m_outcome.failures));
    if (m_outcome.stopped || m_writeFailed) {
        log(QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run "
                           "--continue)"));
    }
    // The record is whole before anything slow: a run the close cuts off
    // while its table is written is still known as ended.
    m_facts.ended = QDateTime::currentDateTime();
    if (m_outcome.stopped || m_writeFailed)
        m_recorder->stopped();
    m_recorder->ended(m_facts.ended, m_outcome.rowsWritten, m_outcome.failures);
    m_reports.saveLogSoFar(QStringLiteral("Таблица для Excel ещё не записана. Если файла %1 нет, "
                                          "сделайте его командой: orvanta-cli xlsx %2")
                               .arg(QFileInfo(tablePathFor(m_resultsFile->path())).fileName(), m_resultsName));
    const TRunTable table = writeTable();
    log(table.logLine);
    if (!m_outcome.stopped && !m_writeFailed) {
        if (const std::optional<QString> comparison = compareWithPreviousCollection(m_resultsFile->path()))
            log(*comparison);
    }
    log(QStringLiteral("Открываем файл с результатами"));
    openResults(table.fileToOpen);
    m_reports.updateProgress(0, m_progressMaximum);
    m_reports.updateStagesProgress(0, m_stagesMaximum);
    endReports();
}

// Whatever the desktop answers, the end steps go on. The system's action
// shows a file no program takes in its folder.
void TScrapeRun::openResults(const QString& path) {
    const TShellOpenOutcome outcome = m_environment.openResultsFile(path);
    const QString name = QFileInfo(path).fileName();
    if (outcome == TShellOpenOutcome::NoProgram) {
        log(QStringLiteral("Не найдена программа для открытия файла %1, открываем папку с ним").arg(name));
    } else if (outcome == TShellOpenOutcome::Failed) {
        log(QStringLiteral("Не удалось открыть файл %1").arg(name));
    }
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
        retry->retryAfter = retryAfterOf(failure);
        retry->failedAtTick = m_environment.tickCount();
        m_failures.retryLater(std::move(*retry));
    } else {
        m_failures.countLost();
    }
}
