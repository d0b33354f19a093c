// The same run through the window and through orvanta-cli: the same requests,
// the same results file byte for byte, the same log file but for the times.
#include "TWindowHarness.h"

#include "platform/CodePages.h"
#include "platform/QtPlatform.h"
#include "platform/TextFile.h"
#include "register/RegisterApi.h"
#include "support/TFakeRegister.h"
#include "support/TXlsxReadBack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

constexpr int kRunTimeoutMilliseconds = 120000;

// Returns the bytes of the one matching file and deletes it. Both runs write into the same folder,
// so the window's files must be gone before the console's are looked for. With no match or
// several, the returned text says what was found, so a failed comparison shows it. The folder must
// end with a separator, as the name is simply appended.
QByteArray takeFile(const QString& folder, const QString& pattern) {
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    if (names.size() != 1)
        return QByteArray("expected one file like ") + pattern.toUtf8() + ", found " + names.join(' ').toUtf8();
    QFile file(folder + names.front());
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.remove();
    return bytes;
}

// The log file's lines with the times and the results file's number put
// aside: a time is one that timestamp() gives for a second in [from, to].
QStringList comparableLog(const QByteArray& bytes, const QDateTime& from, const QDateTime& to) {
    // Every accepted time is built with timestamp() itself, with a second to spare at both ends: a
    // run from 10:00:00 to 10:00:02 allows 09:59:59 to 10:00:03, five texts. A line stamped
    // outside that range keeps its time and so fails the comparison.
    QSet<QString> times;
    for (QDateTime moment = from.addSecs(-1); moment <= to.addSecs(1); moment = moment.addSecs(1))
        times.insert(timestamp(moment) + QStringLiteral(": "));
    QStringList lines = QString::fromStdU16String(decodeDefaultCodePage(std::string_view(bytes.constData(), bytes.size())))
                            .split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        for (const QString& time : std::as_const(times)) {
            if (line.startsWith(time)) {
                line.replace(0, time.size(), QStringLiteral("<время>: "));
                break;
            }
        }
        // Turns data12.csv or data-12.csv into data<число>.csv. The extension stays, so a log
        // naming the table where the other names the results file still differs.
        line.replace(QRegularExpression(QStringLiteral("data-?\\d+\\.(csv|xlsx)")), QStringLiteral("data<число>.\\1"));
    }
    return lines;
}

// The rows of the one table in the folder, as openpyxl reads them; the file
// is taken away, as takeFile does.
QJsonArray takeTableRows(const QString& folder) {
    const QStringList files = QDir(folder).entryList({QStringLiteral("data*.xlsx")}, QDir::Files);
    if (files.size() != 1)
        return {};
    // Read first, then removed: the rows are taken from the book in memory.
    const TXlsxReadBack book = TXlsxReadBack::read(folder + files.front());
    QFile::remove(folder + files.front());
    return book.sheet(QStringLiteral("Организации")).value(QStringLiteral("rows")).toArray();
}

// One text per request, with the headers in the order they were recorded, so a header that is
// added, missing or moved fails the comparison as a different path does.
QStringList requestsAsText(const std::vector<TRecordedRequest>& requests) {
    QStringList texts;
    for (const TRecordedRequest& request : requests) {
        QString text = QString::fromStdString(request.method + ' ' + request.path + ' ' + request.version + '\n');
        for (const auto& [name, value] : request.headers)
            text += QString::fromStdString(name + ": " + value + '\n');
        texts.append(text + QString::fromStdString(request.body));
    }
    return texts;
}

}  // namespace

class TConsoleParityTest : public QObject {
    Q_OBJECT

private slots:
    void consoleRunEqualsWindowRun();
};

void TConsoleParityTest::consoleRunEqualsWindowRun() {
    TFakeRegister fake;
    // Members 78001 to 78023 here and 79001 to 79003 below make 26. Less 78007, which is lost, and
    // 79002, which is skipped, 24 rows are left.
    for (long long id = 1; id <= 23; ++id) {
        TFakeMember member = TFakeMember::sample(78000 + id);
        if (id == 4) {
            // A name a text document shows differently: a no-break space, quotes.
            member.shortDescription = "ООО\u00A0«Кавычки» \"и\" точка;запятая";
        }
        fake.addMember(78, member);
    }
    for (long long id = 1; id <= 3; ++id)
        fake.addMember(79, TFakeMember::sample(79000 + id));
    // Gone for good: lost. And one that fails once in each run, asked again
    // in the recovery pass.
    fake.handle("/api/member/78007/info", [](const TRecordedRequest&) {
        TFakeResponse gone;
        gone.status = 404;
        return gone;
    });
    // The handler holds its own share of the counter, while the test keeps another to reset it
    // between the runs.
    auto unavailable = std::make_shared<std::atomic<int>>(0);
    fake.handle("/api/member/78009/info", [&fake, unavailable](const TRecordedRequest& request) {
        // fetch_add returns the value before the addition, so only the first request gets 503 and
        // later ones the normal answer.
        if (unavailable->fetch_add(1) == 0) {
            TFakeResponse busy;
            busy.status = 503;
            return busy;
        }
        return fake.modelAnswer(request);
    });

    TWindowHarness harness(fake.baseUrl(), fake.caFile());
    TMainForm& form = harness.create();
    form.show();
    harness.control<QSpinBox>("IntervalSpinEdit")->setValue(0);
    const QString folder = harness.folder();
    // The line of spaces between the two addresses goes to both runs, so both have to pass over it
    // the same way.
    const QString addresses = sroMemberListPageAddress(fake.baseUrl(), QStringLiteral("78")) + QStringLiteral("\n   \n") +
                              sroMemberListPageAddress(fake.baseUrl(), QStringLiteral("79")) + QStringLiteral("\n");
    harness.urlsMemo()->setPlainText(addresses);
    writeTextFile(folder + QStringLiteral("skip.txt"), memberPageAddress(fake.baseUrl(), QStringLiteral("79002")),
                  TTextEncoding::DefaultCodePage);
    writeTextFile(folder + QStringLiteral("адреса.txt"), addresses, TTextEncoding::DefaultCodePage);

    // Taken before the click and paired with ended after the console run, so one range of times
    // covers both logs.
    const QDateTime started = QDateTime::currentDateTime();
    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    // Waiting for idle alone could succeed before the run has got going; the log file shows that
    // it has reached its end.
    QTRY_VERIFY_WITH_TIMEOUT(!form.hasBackgroundWork() && !QDir(folder).entryList({QStringLiteral("log-*.txt")}).isEmpty(),
                             kRunTimeoutMilliseconds);
    const QByteArray windowResults = takeFile(folder, QStringLiteral("data*.csv"));
    const QJsonArray windowTable = takeTableRows(folder);
    const QByteArray windowLog = takeFile(folder, QStringLiteral("log-*.txt"));
    const QStringList windowRequests = requestsAsText(fake.requests());
    // Without clearing the requests and the counter, the console's list would begin with the
    // window's requests, and 78009 would never fail in the second run.
    fake.clearRequests();
    unavailable->store(0);

    QProcess console;
    console.start(QStringLiteral(ORVANTA_CLI_LOOPBACK),
                  {fake.baseUrl(), fake.caFile(), QStringLiteral("run"), QStringLiteral("--interval"), QStringLiteral("0"),
                   QStringLiteral("--urls"), folder + QStringLiteral("адреса.txt"), QStringLiteral("--skip"),
                   folder + QStringLiteral("skip.txt"), QStringLiteral("--out-dir"), folder, QStringLiteral("--quiet")});
    // This blocks without running the test's event loop, so the fake register has to answer the
    // console without it.
    QVERIFY(console.waitForFinished(kRunTimeoutMilliseconds));
    const QDateTime ended = QDateTime::currentDateTime();
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.readAllStandardError(), QByteArray());
    // One lost member: the run ended with an error left.
    QCOMPARE(console.exitCode(), 1);
    // Only listed here, not taken: the name is needed for the output check, and the file itself is
    // compared further down.
    const QStringList consoleFiles = QDir(folder).entryList({QStringLiteral("data*.csv")}, QDir::Files);
    QCOMPARE(consoleFiles.size(), 1);
    // With --quiet, standard output holds the path of the results file and a line end, nothing
    // more.
    QCOMPARE(console.readAllStandardOutput(), (folder + consoleFiles.front() + QLatin1Char('\n')).toUtf8());

    QCOMPARE(requestsAsText(fake.requests()), windowRequests);
    QCOMPARE(takeFile(folder, QStringLiteral("data*.csv")), windowResults);
    // Both write the table, cell for cell the same: the header and 24 rows.
    QCOMPARE(windowTable.size(), 1 + 24);
    QCOMPARE(takeTableRows(folder), windowTable);
    const QStringList consoleLog = comparableLog(takeFile(folder, QStringLiteral("log-*.txt")), started, ended);
    QCOMPARE(consoleLog, comparableLog(windowLog, started, ended));
    // The comparison saw the lines that matter.
    QVERIFY(consoleLog.contains(QStringLiteral("<время>: Итого: записано организаций: 24, ошибок: 1")));
    QVERIFY(consoleLog.contains(QStringLiteral("<время>: Добавлено в базу: ООО «Кавычки» \"и\" точка;запятая; +7 812 78004")));
}

// qExec returns 0 when every test passed, and the caller gets that value unchanged.
int runConsoleParityTests(int argc, char** argv) {
    TConsoleParityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TConsoleParityTest.moc"
