// Ctrl-C during a run of orvanta-cli: the first is the window's Stop, which
// cuts the request in flight; the second ends the process at once.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "platform/TextFile.h"
#include "support/QtPrinters.h"
#include "support/TGate.h"
#include "support/TResultsCsv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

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

// Whether the process has taken SIGINT sent to it: it is no longer pending.
bool interruptTaken(qint64 processId) {
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QFile status(QStringLiteral("/proc/%1/status").arg(processId));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        bool pending = false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
                pending = pending || (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1U << (SIGINT - 1))) != 0;
        }
        if (!pending)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Ctrl-C, and what cron, systemd, timeout (SIGTERM) and a closed terminal
// (SIGHUP) send: each ends the run as the window's Stop does.
class TConsoleStopSignalTest : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, TConsoleStopSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_P(TConsoleStopSignalTest, FirstSignalCutsTheRequestAndStopsTheRunThroughItsEndSteps) {
    TFakeRegister fake;
    // The register would hold this answer back for good (20 s and more).
    const std::shared_ptr<TGate> gate = holdMemberInfo(fake, 78005);
    const TGateRelease releaseOnExit(gate);
    const TTestFolder folder;
    addMembers(fake, 78, 30);
    TConsoleProcess console = TConsoleProcess::overLoopback(
        fake, {"run", "--interval", "0", "--out-dir", folder.path(), memberListAddress(fake, 78)}, folder.path());
    console.start();

    ASSERT_TRUE(waitForArrival(*gate));
    QElapsedTimer sinceInterrupt;
    sinceInterrupt.start();
    console.sendSignal(GetParam());
    const TConsoleResult result = console.finish();

    // Ended within a second, the answer still held back.
    EXPECT_LT(sinceInterrupt.elapsed(), 1000);
    ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
    EXPECT_EQ(result.exitCode, 130);
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    EXPECT_EQ(result.output, (folder.path() + resultsFiles.front() + QLatin1Char('\n')).toUtf8());
    // The member in flight has no row and no error; nothing more is asked.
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
                                      QStringLiteral("Итого: записано организаций: 4, ошибок: 0"),
                                      QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"),
                                      QStringLiteral("Таблица для Excel: ") +
                                          QFileInfo(resultsFiles.front()).completeBaseName() + QStringLiteral(".xlsx"),
                                      QStringLiteral("Открываем файл с результатами"),
                                      QStringLiteral("Работа завершена")};
    ASSERT_EQ(tail.size(), 6);
    for (int index = 0; index < expectedTail.size(); ++index)
        EXPECT_TRUE(tail.at(index).endsWith(QStringLiteral(": ") + expectedTail.at(index))) << tail.at(index).toStdString();

    EXPECT_TRUE(log.filter(QStringLiteral(": Ошибка: ")).isEmpty()) << log.join('\n').toStdString();

    // Continuing as the log says, from a skip file kept elsewhere: the name
    // stands for the results file in the output folder.
    gate->release();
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

// A run that cannot take the first Ctrl-C (its log is blocked on a pipe
// nobody reads, a terminal held with Ctrl-S): the second ends the process.
TEST(TConsoleInterruptTest, SecondCtrlCEndsTheProcessAtOnce) {
    TFakeRegister fake;
    addMembers(fake, 78, 200);
    const TTestFolder folder;
    TConsoleProcess console = TConsoleProcess::overLoopback(
        fake, {"run", "--interval", "0", "--out-dir", folder.path(), memberListAddress(fake, 78)}, folder.path());

    // The error stream is a pipe of one page that the test leaves full.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];
    fcntl(writeEnd, F_SETPIPE_SZ, 4096);
    console.process().setChildProcessModifier([writeEnd] { dup2(writeEnd, STDERR_FILENO); });
    console.start();
    close(writeEnd);
    // Full means the run is blocked: the pipe has stopped filling. Nearly
    // full is not enough, as the stop's own lines up to the log's first save
    // would still fit.
    const QDeadlineTimer deadline(60000);
    int queued = 0;
    int queuedBefore = -1;
    QElapsedTimer unchanged;
    unchanged.start();
    while (!deadline.hasExpired()) {
        if (ioctl(readEnd, FIONREAD, &queued) != 0)
            queued = 0;
        if (queued != queuedBefore) {
            queuedBefore = queued;
            unchanged.restart();
        } else if (queued >= 4096 - 512 && unchanged.elapsed() >= 300) {
            break;
        }
        QThread::msleep(5);
    }

    console.interrupt();
    ASSERT_TRUE(interruptTaken(console.process().processId()));
    console.interrupt();
    const TConsoleResult result = console.finish();
    close(readEnd);

    ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_TRUE(result.output.isEmpty());
    // The rows written before stay whole; the log was never saved.
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    const TResultsCsv csv = TResultsCsv::read(folder.path() + resultsFiles.front());
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_LT(csv.lines().size(), 1 + 200);
    EXPECT_TRUE(folder.files(QStringLiteral("log-*.txt")).isEmpty());
}

}  // namespace
