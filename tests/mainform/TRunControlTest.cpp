// Start, Pause and Stop against the loopback register.

#include "TWindowHarness.h"

#include "mainform/TScraper.h"
#include "platform/TextFile.h"
#include "register/THttpClient.h"
#include "results/ResultsTable.h"
#include "results/TTableWorkbook.h"
#include "support/TFakeRegister.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRunTimeoutMilliseconds = 60000;

// Where the run is when the window is closed.
enum class TCloseDuring { PacingWait, Pause, HeldRequest };
const QString kStarted = QStringLiteral("Начинаем работу по списку ссылок:");
const QString kOpening = QStringLiteral("Открываем файл с результатами");
const QString kFinished = QStringLiteral("Работа завершена");

TFakeMember member(long long id) { return TFakeMember::sample(id); }

QString addedLine(long long id) {
    return QStringLiteral("Добавлено в базу: ООО Участник %1; +7 812 %1").arg(id);
}

// The info answer the model would give for member(id) of SRO 78.
TFakeResponse memberInfoAnswer(long long id) {
    const TFakeMember fields = member(id);
    return TFakeResponse::json(nlohmann::json{{"data",
                                               {{"phones", fields.phones},
                                                {"locality", fields.locality},
                                                {"director", fields.director},
                                                {"sro", {{"full_description", "СРО 78"}}}}}}
                                   .dump());
}

QString memberListAddress(const TFakeRegister& fake) { return fake.baseUrl() + QStringLiteral("/sro/78/member/list"); }

int requestsTo(const TFakeRegister& fake, const std::string& pathPart) {
    int count = 0;
    for (const TRecordedRequest& request : fake.requests()) {
        count += request.path.find(pathPart) != std::string::npos ? 1 : 0;
    }
    return count;
}

QStringList filesIn(const QString& folder, const QString& pattern) { return QDir(folder).entryList({pattern}, QDir::Files); }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a bar held each time its position changed.
class TBarRecorder {
public:
    explicit TBarRecorder(QProgressBar* bar) {
        QObject::connect(bar, &QProgressBar::valueChanged, bar,
                         [this, bar](int value) { m_states.emplace_back(value, bar->maximum()); });
    }
    const std::vector<std::pair<int, int>>& states() const { return m_states; }

private:
    std::vector<std::pair<int, int>> m_states;
};

std::vector<std::pair<int, int>> counting(int from, int to, int maximum) {
    std::vector<std::pair<int, int>> states;
    for (int value = from; value <= to; ++value) {
        states.emplace_back(value, maximum);
    }
    return states;
}

// A window on the loopback register with SRO 78, ready to run without pacing.
struct TRunSetup {
    explicit TRunSetup(int memberCount, std::optional<std::chrono::milliseconds> closingRunDeadline = std::nullopt) {
        for (int id = 1; id <= memberCount; ++id) {
            fake.addMember(78, member(id));
        }
        harness = std::make_unique<TWindowHarness>(fake.baseUrl(), fake.caFile());
        TMainFormSettings settings = harness->settings();
        if (closingRunDeadline) {
            settings.closingRunDeadline = *closingRunDeadline;
        }
        harness->create(std::move(settings)).show();
        harness->control<QSpinBox>("IntervalSpinEdit")->setValue(0);
    }
    TMainForm& form() { return harness->form(); }
    QPushButton* button(const char* name) { return harness->control<QPushButton>(name); }
    QProgressBar* bar(const char* name) { return harness->control<QProgressBar>(name); }
    QString lastLogLine() { return harness->logLines().constLast(); }
    bool logHas(const QString& text) { return harness->hasLogLine(text); }

    // Holds one member's info request at the register until the gate opens.
    std::shared_ptr<TGate> holdMemberInfo(long long id) {
        auto gate = std::make_shared<TGate>();
        fake.handle("/api/member/" + std::to_string(id) + "/info", [gate, id](const TRecordedRequest&) {
            gate->wait();
            return memberInfoAnswer(id);
        });
        return gate;
    }

    TFakeRegister fake;
    std::unique_ptr<TWindowHarness> harness;
};

// Who a held file holds when it opens it.
enum class THeldOpener { Reader, Writer };

// A file that holds whoever opens it until the test lets go: a named pipe, as
// a stalled network share would hold the run where no Stop reaches, or a slow
// disk a large table.
class THeldFile {
public:
    THeldFile(const QString& path, THeldOpener opener) : m_path(QFile::encodeName(path)), m_opener(opener) {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~THeldFile() { release(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    bool made() const { return m_made; }
    void release() {
        if (!m_made) {
            return;
        }
        m_made = false;
        if (m_opener == THeldOpener::Reader) {
            releaseReader();
        } else {
            releaseWriter();
        }
    }

private:
    // The reader gets an empty file. It may not have come yet; give it time.
    // A reader that never came is no failure of the release.
    void releaseReader() {
        static_cast<void>(QTest::qWaitFor([this] {
            const int file = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (file < 0) {
                return false;
            }
            ::close(file);
            return true;
        }));
    }

    // What the writer writes is read and dropped until it closes; a writer
    // that never came finds a plain file to write instead.
    void releaseWriter() {
        const int file = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        ::unlink(m_path.constData());
        if (file < 0) {
            return;
        }
        ::fcntl(file, F_SETFL, 0);
        char buffer[65536];
        while (::read(file, buffer, sizeof buffer) > 0) {
        }
        ::close(file);
    }

    QByteArray m_path;
    THeldOpener m_opener;
    bool m_made = false;
};

// The log file's lines, without the line end after the last one.
QStringList savedLogLines(const QString& folder) {
    const QStringList logFiles = filesIn(folder, QStringLiteral("log-*.txt"));
    if (logFiles.size() != 1) {
        return {};
    }
    QStringList lines = readTextFile(folder + logFiles.front()).text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

// Where the first line after `from` that the program stamped with this text is; -1 when there is none.
qsizetype stampedLineAfter(const QStringList& lines, qsizetype from, const QString& text) {
    for (qsizetype index = from + 1; index < lines.size(); ++index) {
        if (isStampedLine(lines.at(index), text)) {
            return index;
        }
    }
    return -1;
}

}  // namespace

Q_DECLARE_METATYPE(TCloseDuring)

class TRunControlTest : public QObject {
    Q_OBJECT

private slots:
    void startWithoutAddressGivesHintOnly();
    void wholeRunFromStartToEnd();
    void pauseTwiceHoldsAndResumes();
    void stopWhilePausedEndsTheRun();
    void stoppedCollectionIsOfferedAtStart();
    void closingDuringRunEndsItWithItsLog_data();
    void closingDuringRunEndsItWithItsLog();
    void runHeldPastTheClosingDeadlineIsLeftToTheProgram();
    void tableCutOffByTheClosingDeadlineLeavesTheLogAndNoTable();
    void runGoesThroughTheWindowsOwnClient();
};

void TRunControlTest::startWithoutAddressGivesHintOnly() {
    TRunSetup setup(1);
    setup.harness->urlsMemo()->setPlainText(QStringLiteral("слово\n\nещё одно"));
    const QString logBefore = setup.harness->logsMemo()->toPlainText();

    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);

    QCOMPARE(setup.harness->logsMemo()->toPlainText(),
             logBefore + QStringLiteral("\nЗадайте ссылку на страницу со списком организаций!\nПример: ") +
                 setup.fake.baseUrl() + QStringLiteral("/sro/78/member/list"));
    QVERIFY(!setup.form().hasBackgroundWork());
    QVERIFY(setup.button("StartButton")->isEnabled());
    QVERIFY(filesIn(setup.harness->folder(), QStringLiteral("data*.csv")).isEmpty());

    // Pause and Stop without a run do nothing at all.
    const QString logAfter = setup.harness->logsMemo()->toPlainText();
    QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
    QTest::mouseClick(setup.button("StopButton"), Qt::LeftButton);
    QCOMPARE(setup.harness->logsMemo()->toPlainText(), logAfter);
    QCOMPARE(setup.fake.requestCount(), std::size_t{0});
}

void TRunControlTest::wholeRunFromStartToEnd() {
    TRunSetup setup(25);
    const QString address = memberListAddress(setup.fake);
    // A blank line among the addresses is listed and skipped.
    setup.harness->urlsMemo()->setPlainText(QStringLiteral("   \n") + address);
    TBarRecorder pageBar(setup.bar("ProgressBar"));
    TBarRecorder organisationBar(setup.bar("StagesProgressBar"));

    // The second click comes before the worker's first report.
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QVERIFY(setup.form().hasBackgroundWork());
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(kFinished), kRunTimeoutMilliseconds);
    QTRY_VERIFY(!setup.form().hasBackgroundWork());

    const QString folder = setup.harness->folder();
    const QStringList dataFiles = filesIn(folder, QStringLiteral("data*.csv"));
    QCOMPARE(dataFiles.size(), 1);
    const QString resultsPath = folder + dataFiles.front();
    QCOMPARE(setup.harness->openedResultsFiles, QStringList{tablePathFor(resultsPath)});
    QCOMPARE(fileBytes(resultsPath).count("\r\n"), 26);  // the header and a row per member
    const QStringList logFiles = filesIn(folder, QStringLiteral("log-*.txt"));
    QCOMPARE(logFiles.size(), 1);
    // The shell's "open" comes on the UI thread, once the log is on disk: a
    // shell that holds the caller (a box of its own) holds no saved log back.
    QCOMPARE(setup.harness->openedOnUiThread, std::vector<bool>{true});
    QCOMPARE(setup.harness->logFilesWhenOpened, logFiles);

    // Lines the program stamps with the time are marked; the address lines are not.
    std::vector<std::pair<bool, QString>> expected = {
        {true, kStarted},
        {false, QStringLiteral("   ")},
        {false, address},
        {true, QStringLiteral("Данные будут записываться в файл ") + resultsPath},
        {true, QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница 1")},
        {true, QStringLiteral("Найдено: 25 организаций на 2 страницах")},
    };
    for (int id = 1; id <= 20; ++id) {
        expected.emplace_back(true, addedLine(id));
    }
    expected.emplace_back(true, QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница 2"));
    for (int id = 21; id <= 25; ++id) {
        expected.emplace_back(true, addedLine(id));
    }
    expected.emplace_back(true, QStringLiteral("Итого: записано организаций: 25, ошибок: 0"));
    expected.emplace_back(true,
                          QStringLiteral("Таблица для Excel: ") + QFileInfo(tablePathFor(resultsPath)).fileName());
    expected.emplace_back(true, kOpening);
    expected.emplace_back(true, kFinished);

    const QStringList lines = setup.harness->logLines();
    QCOMPARE(lines.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const QString& line = lines.at(static_cast<qsizetype>(index));
        const auto& [stamped, text] = expected[index];
        if (stamped) {
            QVERIFY2(isStampedLine(line, text), qPrintable(line));
        } else {
            QCOMPARE(line, text);
        }
    }

    // The page bar counts the members of each page, the organisation bar all
    // of them; both are back at 0 at the end.
    auto pageStates = counting(1, 19, 20);
    pageStates.emplace_back(0, 5);
    for (const auto& state : counting(1, 4, 5)) {
        pageStates.push_back(state);
    }
    pageStates.emplace_back(0, 5);
    QCOMPARE(pageBar.states(), pageStates);
    auto organisationStates = counting(1, 25, 25);
    organisationStates.emplace_back(0, 25);
    QCOMPARE(organisationBar.states(), organisationStates);
    QCOMPARE(setup.bar("ProgressBar")->toolTip(), QStringLiteral("0 из 5, осталось 5"));
    QCOMPARE(setup.bar("StagesProgressBar")->toolTip(), QStringLiteral("0 из 25, осталось 25"));

    QVERIFY(setup.button("StartButton")->isEnabled());
    QVERIFY(setup.harness->urlsMemo()->isEnabled());

    // Pause and Stop after the end do nothing.
    const QString logAtEnd = setup.harness->logsMemo()->toPlainText();
    QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
    QTest::mouseClick(setup.button("StopButton"), Qt::LeftButton);
    QCOMPARE(setup.harness->logsMemo()->toPlainText(), logAtEnd);
    QCOMPARE(setup.bar("StagesProgressBar")->maximum(), 25);
}

void TRunControlTest::pauseTwiceHoldsAndResumes() {
    TRunSetup setup(5);
    const std::shared_ptr<TGate> gate = setup.holdMemberInfo(3);
    const TGateRelease releaseOnExit(gate);

    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kRunTimeoutMilliseconds);
    QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
    QVERIFY(isStampedLine(setup.lastLogLine(), QStringLiteral("Включаем паузу")));

    // The request in flight completes; the worker then holds before the next one.
    gate->release();
    QTRY_VERIFY(setup.logHas(addedLine(3)));
    QVERIFY(!QTest::qWaitFor([&] { return requestsTo(setup.fake, "/api/member/") > 3; }, 500));
    QVERIFY(setup.form().hasBackgroundWork());

    QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
    QVERIFY(isStampedLine(setup.lastLogLine(), QStringLiteral("Отключаем паузу, продолжаем работу")));
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(kFinished), kRunTimeoutMilliseconds);
    QTRY_VERIFY(!setup.form().hasBackgroundWork());

    QCOMPARE(requestsTo(setup.fake, "/api/member/"), 5);
    const QStringList lines = setup.harness->logLines();
    QCOMPARE(lines.filter(QStringLiteral("Включаем паузу")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Отключаем паузу")).size(), 1);
    QVERIFY(setup.logHas(addedLine(5)));
}

void TRunControlTest::stopWhilePausedEndsTheRun() {
    TRunSetup setup(5);
    const std::shared_ptr<TGate> gate = setup.holdMemberInfo(3);
    const TGateRelease releaseOnExit(gate);

    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kRunTimeoutMilliseconds);
    QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
    gate->release();
    QTRY_VERIFY(setup.logHas(addedLine(3)));
    QCOMPARE(setup.bar("StagesProgressBar")->value(), 3);
    QCOMPARE(setup.bar("ProgressBar")->value(), 2);

    QTest::mouseClick(setup.button("StopButton"), Qt::LeftButton);
    QVERIFY(isStampedLine(setup.lastLogLine(), QStringLiteral("Останавливаем работу")));
    QCOMPARE(setup.bar("StagesProgressBar")->value(), 0);
    QCOMPARE(setup.bar("ProgressBar")->value(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(kFinished), kRunTimeoutMilliseconds);
    QTRY_VERIFY(!setup.form().hasBackgroundWork());
    QCOMPARE(requestsTo(setup.fake, "/api/member/"), 3);
    QVERIFY(!setup.logHas(addedLine(4)));
    const QStringList lines = setup.harness->logLines();
    const qsizetype stopAt = lines.indexOf(QRegularExpression(QStringLiteral(".*: Останавливаем работу")));
    QCOMPARE(lines.mid(stopAt + 1).size(), 5);
    const QString table = QFileInfo(setup.harness->openedResultsFiles.value(0)).fileName();
    QVERIFY(isStampedLine(lines.at(stopAt + 1), QStringLiteral("Итого: записано организаций: 3, ошибок: 0")));
    QVERIFY(isStampedLine(lines.at(stopAt + 2),
                          QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)")));
    QVERIFY(isStampedLine(lines.at(stopAt + 3), QStringLiteral("Таблица для Excel: ") + table));
    QVERIFY(isStampedLine(lines.at(stopAt + 4), kOpening));
    QVERIFY(isStampedLine(lines.at(stopAt + 5), kFinished));
    QCOMPARE(setup.harness->openedResultsFiles.size(), 1);
    const QString resultsPath = setup.harness->folder() + QFileInfo(table).completeBaseName() + QStringLiteral(".csv");
    QCOMPARE(fileBytes(resultsPath).count("\r\n"), 4);  // the header and three rows
    QVERIFY(setup.button("StartButton")->isEnabled());
}

void TRunControlTest::stoppedCollectionIsOfferedAtStart() {
    TRunSetup setup(5);
    setup.harness->urlsMemo()->setPlainText(memberListAddress(setup.fake));
    const std::shared_ptr<TGate> gate = setup.holdMemberInfo(3);
    const TGateRelease releaseOnExit(gate);
    const QString folder = setup.harness->folder();
    // Stopped while member 3's answer is held: members 1 and 2 are written.
    const auto startAndStopAtMemberThree = [&](int arrivals) {
        QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), arrivals, kRunTimeoutMilliseconds);
        QTest::mouseClick(setup.button("StopButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!setup.form().hasBackgroundWork(), kRunTimeoutMilliseconds);
    };
    startAndStopAtMemberThree(1);
    QVERIFY(setup.harness->questions.empty());
    const QStringList firstFiles = filesIn(folder, QStringLiteral("data*.csv"));
    QCOMPARE(firstFiles.size(), 1);

    // «Нет»: a fresh start, which asks member 1 again.
    setup.harness->answers = {false, true};
    const int memberOneAsked = requestsTo(setup.fake, "/api/member/1/info");
    startAndStopAtMemberThree(2);
    QCOMPARE(setup.harness->questions.size(), std::size_t{1});
    // Enter continues the collection: starting afresh leaves its progress behind.
    QCOMPARE(setup.harness->questions.front().defaultAnswer, TDefaultAnswer::Yes);
    const QString question = setup.harness->questions.front().text;
    QVERIFY2(question.contains(firstFiles.front() + QStringLiteral(" (последний запуск остановлен), организаций: 2")),
             qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("списков прочитано не до конца: 1 из 1")), qPrintable(question));
    QCOMPARE(requestsTo(setup.fake, "/api/member/1/info"), memberOneAsked + 1);
    QCOMPARE(filesIn(folder, QStringLiteral("data*.csv")).size(), 2);

    // «Да»: only what is missing, into a table of the whole collection.
    gate->release();
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.form().hasBackgroundWork(), kRunTimeoutMilliseconds);
    QCOMPARE(setup.harness->questions.size(), std::size_t{2});
    QCOMPARE(requestsTo(setup.fake, "/api/member/1/info"), memberOneAsked + 1);
    const QStringList log = setup.harness->logLines();
    QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.contains(QStringLiteral(": Продолжаем сбор: data"));
    }));
    const QString table = setup.harness->openedResultsFiles.constLast();
    QVERIFY(table.endsWith(QStringLiteral(".xlsx")));
    const QStringList dataFiles = filesIn(folder, QStringLiteral("data*.csv"));
    QCOMPARE(dataFiles.size(), 3);
    const QString continuation = folder + QFileInfo(table).completeBaseName() + QStringLiteral(".csv");
    QCOMPARE(fileBytes(continuation).count("\r\n"), 4);  // the header and members 3, 4, 5

    // The collection is complete now: the next start asks nothing.
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!setup.form().hasBackgroundWork(), kRunTimeoutMilliseconds);
    QCOMPARE(setup.harness->questions.size(), std::size_t{2});
}

void TRunControlTest::closingDuringRunEndsItWithItsLog_data() {
    QTest::addColumn<TCloseDuring>("during");
    QTest::addColumn<int>("memberCount");
    QTest::addColumn<int>("rowsBeforeClose");

    // Page 1's twenty members are in; page 2 waits for a long interval.
    QTest::newRow("during the pacing wait") << TCloseDuring::PacingWait << 25 << 20;
    QTest::newRow("while paused") << TCloseDuring::Pause << 5 << 3;
    // The register never answers the fourth member: closing cuts that request.
    QTest::newRow("while a member request waits for its answer") << TCloseDuring::HeldRequest << 5 << 3;
}

void TRunControlTest::closingDuringRunEndsItWithItsLog() {
    QFETCH(TCloseDuring, during);
    QFETCH(int, memberCount);
    QFETCH(int, rowsBeforeClose);

    TRunSetup setup(memberCount);
    const QString folder = setup.harness->folder();
    const bool holdsRequest = during == TCloseDuring::HeldRequest;
    const std::shared_ptr<TGate> gate = setup.holdMemberInfo(holdsRequest ? rowsBeforeClose + 1 : rowsBeforeClose);
    const TGateRelease releaseOnExit(gate);
    if (during == TCloseDuring::PacingWait) {
        gate->release();
        setup.harness->control<QSpinBox>("IntervalSpinEdit")->setValue(30);
    }

    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    if (during == TCloseDuring::Pause) {
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kRunTimeoutMilliseconds);
        QTest::mouseClick(setup.button("PauseButton"), Qt::LeftButton);
        gate->release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(addedLine(rowsBeforeClose)), kRunTimeoutMilliseconds);
    if (holdsRequest) {
        QTRY_COMPARE_WITH_TIMEOUT(gate->arrivals(), 1, kRunTimeoutMilliseconds);
    }

    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY(setup.form().close());
    QCOMPARE(fileBytes(setup.harness->urlsFile()), memberListAddress(setup.fake).toUtf8());
    QVERIFY(setup.form().waitForRunAfterClose());
    // Well inside the closing deadline: the held request was cut, not waited out.
    QVERIFY2(sinceClose.elapsed() < 2000, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(!setup.form().hasBackgroundWork());

    QCOMPARE(requestsTo(setup.fake, "/api/member/"), holdsRequest ? rowsBeforeClose + 1 : rowsBeforeClose);
    QVERIFY(setup.harness->openedResultsFiles.isEmpty());
    const QStringList dataFiles = filesIn(folder, QStringLiteral("data*.csv"));
    QCOMPARE(dataFiles.size(), 1);
    QCOMPARE(fileBytes(folder + dataFiles.front()).count("\r\n"), rowsBeforeClose + 1);

    // The log file holds the run's end as after Stop.
    const QStringList lines = savedLogLines(folder);
    QVERIFY(!lines.isEmpty());
    const qsizetype stopAt = stampedLineAfter(lines, -1, QStringLiteral("Останавливаем работу"));
    QVERIFY(stopAt >= 0);
    const qsizetype summaryAt =
        stampedLineAfter(lines, stopAt, QStringLiteral("Итого: записано организаций: %1, ошибок: 0").arg(rowsBeforeClose));
    QVERIFY(summaryAt > stopAt);
    const qsizetype hintAt = stampedLineAfter(
        lines, summaryAt, QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"));
    QVERIFY(hintAt > summaryAt);
    QVERIFY(isStampedLine(lines.constLast(), kFinished));
}

void TRunControlTest::runHeldPastTheClosingDeadlineIsLeftToTheProgram() {
    constexpr std::chrono::milliseconds kDeadline(300);
    TRunSetup setup(1, kDeadline);
    THeldFile skipFile(setup.harness->folder() + QStringLiteral("skip.txt"), THeldOpener::Reader);
    QVERIFY(skipFile.made());

    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    // The first report has run; the worker goes on to read skip.txt and is held there.
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(kStarted), kRunTimeoutMilliseconds);
    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY(setup.form().close());
    QCOMPARE(fileBytes(setup.harness->urlsFile()), memberListAddress(setup.fake).toUtf8());

    QVERIFY(!setup.form().waitForRunAfterClose());
    // A coarse timer may fire a little early; the default five seconds must not apply.
    QVERIFY2(sinceClose.elapsed() >= kDeadline.count() * 8 / 10, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY2(sinceClose.elapsed() < 4000, qPrintable(QString::number(sinceClose.elapsed())));
    // What the program's entry looks at to end the process without the run.
    QVERIFY(setup.form().hasBackgroundWork());

    skipFile.release();
    QTRY_VERIFY_WITH_TIMEOUT(!setup.form().hasBackgroundWork(), kRunTimeoutMilliseconds);
    QVERIFY(setup.harness->openedResultsFiles.isEmpty());
    QCOMPARE(setup.fake.requestCount(), std::size_t{0});
}

// A large run's table takes longer than a close allows: the log, its summary
// and the way to make the table later are on disk before the table is begun,
// and a table the program ends without leaves nothing under its own name.
void TRunControlTest::tableCutOffByTheClosingDeadlineLeavesTheLogAndNoTable() {
    constexpr std::chrono::milliseconds kDeadline(300);
    TRunSetup setup(3, kDeadline);
    const std::shared_ptr<TGate> gate = setup.holdMemberInfo(2);
    const TGateRelease releaseOnExit(gate);
    setup.harness->urlsMemo()->setPlainText(memberListAddress(setup.fake));
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(addedLine(1)), kRunTimeoutMilliseconds);
    const QString folder = setup.harness->folder();
    const QStringList dataFiles = filesIn(folder, QStringLiteral("data*.csv"));
    QCOMPARE(dataFiles.size(), 1);
    const QString tablePath = tablePathFor(folder + dataFiles.front());
    THeldFile heldTable(tableTemporaryPath(tablePath), THeldOpener::Writer);
    QVERIFY(heldTable.made());

    QVERIFY(setup.form().close());
    QVERIFY(!setup.form().waitForRunAfterClose());
    QVERIFY(setup.form().hasBackgroundWork());

    const QStringList lines = savedLogLines(folder);
    QVERIFY(!lines.isEmpty());
    const qsizetype summaryAt =
        stampedLineAfter(lines, -1, QStringLiteral("Итого: записано организаций: 1, ошибок: 0"));
    QVERIFY(summaryAt >= 0);
    QVERIFY(stampedLineAfter(lines, summaryAt, QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» "
                                                             "(в консоли: orvanta-cli run --continue)")) > summaryAt);
    QVERIFY2(isStampedLine(lines.constLast(),
                           QStringLiteral("Таблица для Excel ещё не записана. Если файла %1 нет, сделайте его "
                                          "командой: orvanta-cli xlsx %2")
                               .arg(QFileInfo(tablePath).fileName(), dataFiles.front())),
             qPrintable(lines.constLast()));
    QVERIFY(!QFileInfo::exists(tablePath));

    heldTable.release();
    QTRY_VERIFY_WITH_TIMEOUT(!setup.form().hasBackgroundWork(), kRunTimeoutMilliseconds);
    QVERIFY(setup.harness->openedResultsFiles.isEmpty());
}

// The run the window starts goes through the transport the network tests
// drive: a lease on the window's one client, whose cookies it carries on.
void TRunControlTest::runGoesThroughTheWindowsOwnClient() {
    static_assert(std::is_same_v<decltype(TScraper::HTTP), std::unique_ptr<THttpClient::TLease>>);
    TRunSetup setup(2);
    setup.fake.handle("/api/sro/list", [](const TRecordedRequest&) {
        TFakeResponse response = TFakeResponse::json(R"({"data":{"countPages":1,"data":[]}})");
        response.headers = {{"Set-Cookie", "window-client=1; Path=/"}};
        return response;
    });
    QTest::mouseClick(setup.button("Button1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(setup.button("Button1")->isEnabled(), kRunTimeoutMilliseconds);

    setup.harness->urlsMemo()->setPlainText(memberListAddress(setup.fake));
    QTest::mouseClick(setup.button("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(setup.logHas(kFinished), kRunTimeoutMilliseconds);
    QTRY_VERIFY(!setup.form().hasBackgroundWork());

    const std::vector<TRecordedRequest> requests = setup.fake.requests();
    QCOMPARE(requests.size(), std::size_t{1 + 1 + 2});
    for (std::size_t index = 1; index < requests.size(); ++index) {
        QCOMPARE(requests[index].header("Cookie"), std::string("window-client=1"));
    }
}

int runRunControlTests(int argc, char** argv) {
    TRunControlTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TRunControlTest.moc"
