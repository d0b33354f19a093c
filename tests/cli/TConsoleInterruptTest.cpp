// Ctrl-C during a run of orvanta-cli: the first is the window's Stop, the
// second ends the process at once.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "platform/TextFile.h"
#include "support/QtPrinters.h"
#include "support/TGate.h"
#include "support/TResultsCsv.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the member's info request at the register until the gate opens.
std::shared_ptr<TGate> holdMemberInfo(TFakeRegister& fake, long long memberId) {
    auto gate = std::make_shared<TGate>();
    fake.handle("/api/member/" + std::to_string(memberId) + "/info", [gate, &fake](const TRecordedRequest& request) {
        gate->wait();
        return fake.modelAnswer(request);
    });
    return gate;
}

int requestsFor(const TFakeRegister& fake, long long memberId) {
    int count = 0;
    for (const TRecordedRequest& request : fake.requests())
        count += request.path == "/api/member/" + std::to_string(memberId) + "/info" ? 1 : 0;
    return count;
}

bool waitForArrival(const TGate& gate) {
    const QDeadlineTimer deadline(60000);
    while (gate.arrivals() == 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

const QString kStopping = QStringLiteral("Останавливаем работу");

// orvanta-cli started over 30 members of SRO 78, the register holding the
// info request of one of them until the run's end.
struct THeldRun {
    TFakeRegister fake;
    std::shared_ptr<TGate> gate;
    TGateRelease releaseOnExit{gate};
    TTestFolder folder;
    TConsoleProcess console;

    explicit THeldRun(long long heldMember)
        : gate(holdMemberInfo(fake, heldMember)),
          console(TConsoleProcess::overLoopback(
              fake, {"run", "--interval", "0", "--out-dir", folder.path(), memberListAddress(fake, 78)},
              folder.path())) {
        addMembers(fake, 78, 30);
        console.start();
    }

    // Ctrl-C once the held request is out; the stop is said at once, while
    // the request is still out.
    bool interruptWhileHeld() {
        if (!waitForArrival(*gate))
            return false;
        console.interrupt();
        return console.waitForError(kStopping);
    }
};

TEST(TConsoleInterruptTest, FirstCtrlCStopsTheRunThroughItsEndSteps) {
    THeldRun run(78005);
    TFakeRegister& fake = run.fake;
    const TTestFolder& folder = run.folder;

    ASSERT_TRUE(run.interruptWhileHeld());
    run.gate->release();
    const TConsoleResult result = run.console.finish();

    ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
    EXPECT_EQ(result.exitCode, 130);
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    EXPECT_EQ(result.output, (folder.path() + resultsFiles.front() + QLatin1Char('\n')).toUtf8());
    // The answer that came after the stop is dropped; nothing more is asked.
    const TResultsCsv csv = TResultsCsv::read(folder.path() + resultsFiles.front());
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_EQ(csv.lines().size(), 1 + 4);
    EXPECT_EQ(requestsFor(fake, 78006), 0);

    const QStringList logFiles = folder.files(QStringLiteral("log-*.txt"));
    ASSERT_EQ(logFiles.size(), 1);
    QStringList log = QString::fromUtf8(fileBytes(folder.path() + logFiles.front())).split(QStringLiteral("\r\n"));
    ASSERT_TRUE(log.constLast().isEmpty());
    log.removeLast();
    const QStringList tail = log.mid(log.size() - 6);
    const QStringList expectedTail = {kStopping,
                                      QStringLiteral("Таблица для Excel: ") +
                                          QFileInfo(resultsFiles.front()).completeBaseName() + QStringLiteral(".xlsx"),
                                      QStringLiteral("Итого: записано организаций: 4, ошибок: 0"),
                                      QStringLiteral("Открываем файл с результатами"),
                                      QStringLiteral("Чтобы продолжить с этого места, добавьте в skip.txt строку: ") +
                                          resultsFiles.front(),
                                      QStringLiteral("Работа завершена")};
    ASSERT_EQ(tail.size(), 6);
    for (int index = 0; index < expectedTail.size(); ++index)
        EXPECT_TRUE(tail.at(index).endsWith(QStringLiteral(": ") + expectedTail.at(index))) << tail.at(index).toStdString();

    // Continuing as the log says, from a skip file kept elsewhere: the name
    // stands for the results file in the output folder.
    const TTestFolder elsewhere;
    writeTextFile(elsewhere.path() + "skip.txt", resultsFiles.front(), TTextEncoding::DefaultCodePage);
    const TConsoleResult continued =
        TConsoleProcess::overLoopback(fake,
                                      {"run", "--interval", "0", "--out-dir", folder.path(), "--skip",
                                       elsewhere.path() + "skip.txt", memberListAddress(fake, 78)},
                                      elsewhere.path())
            .run();
    EXPECT_EQ(continued.exitCode, 0) << continued.errorText().toStdString();
    const QString continuedPath = QString::fromUtf8(continued.output).trimmed();
    const TResultsCsv rest = TResultsCsv::read(continuedPath);
    ASSERT_TRUE(rest.isValid()) << rest.problem().toStdString();
    EXPECT_EQ(rest.lines().size(), 1 + 26);
    EXPECT_EQ(rest.rowsWithLink(memberPageAddress(fake.baseUrl(), "78004")), 0);
    EXPECT_EQ(rest.rowsWithLink(memberPageAddress(fake.baseUrl(), "78005")), 1);
}

TEST(TConsoleInterruptTest, SecondCtrlCEndsTheProcessAtOnce) {
    // The held request is never answered while the program lives.
    THeldRun run(78003);
    const TTestFolder& folder = run.folder;

    ASSERT_TRUE(run.interruptWhileHeld());
    run.console.interrupt();
    const TConsoleResult result = run.console.finish();

    ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_TRUE(result.output.isEmpty());
    // The rows written before stay whole; the log was never saved.
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    const TResultsCsv csv = TResultsCsv::read(folder.path() + resultsFiles.front());
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_EQ(csv.lines().size(), 1 + 2);
    EXPECT_TRUE(folder.files(QStringLiteral("log-*.txt")).isEmpty());
}

}  // namespace
