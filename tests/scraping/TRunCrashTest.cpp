// A run killed without warning (SIGKILL) in the middle: every row it wrote is
// in the results file, complete; at most the last one lacks its line end.
#include "register/RegisterApi.h"
#include "support/QtPrinters.h"
#include "support/TFakeRegister.h"
#include "support/TResultsCsv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Starts the scrape as a separate process against a fake register, kills it once its results file
// has grown far enough, and compares the rows left behind with the members served. The register is
// filled before the child starts, and the child is waited for before its file is read, so nothing
// writes to the file during the check. The member data and the expected row are both built from
// one number, and the two must be changed together. The child inherits this process's environment
// through the variable declared here.
extern char** environ;

namespace {

// The list address and the SRO title in the test spell this number out, so they must change with
// it.
constexpr long long kSroId = 78;
// Far more than the run gets through before the kill.
constexpr int kMemberCount = 2000;

// The number goes into most fields, so a row that mixed two members would not match.
TFakeMember member(int number) {
    TFakeMember member;
    member.id = number;
    member.shortDescription = "Member " + std::to_string(number);
    member.statusTitle = "Active";
    member.inn = "78" + std::to_string(number);
    member.registrationDate = "2020-01-02 03:04:05";
    member.phones = "+7 " + std::to_string(number);
    member.locality = "City";
    member.director = "Director " + std::to_string(number);
    return member;
}

// The time of day is dropped from the date, and the locality fills two columns. Member 7 has "787"
// as its inn.
TResultsCsv::TRow expectedRow(int number, const QString& baseUrl) {
    const QByteArray text = QByteArray::number(number);
    return {"Member " + text, "SRO 78", "Active", "78" + text, "2020-01-02", "+7 " + text, "City", "City",
            "Director " + text, memberPageAddress(baseUrl, QString::number(number)).toLatin1()};
}

// The child's results file, once it exists.
QString resultsFileIn(const QString& folder) {
    const QStringList files = QDir(folder).entryList({QStringLiteral("data*.csv")}, QDir::Files);
    return files.isEmpty() ? QString() : folder + files.front();
}

// The header's line end is counted too. A file that cannot be opened gives 0, so the caller just
// keeps waiting.
qsizetype lineEnds(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("\r\n") : 0;
}

pid_t startRun(const QString& baseUrl, const QString& caFile, const QString& folder, const QString& address) {
    // The argument list below points into these arrays, so they must live until the spawn call
    // returns.
    const QByteArray arguments[] = {QByteArrayLiteral(ORVANTA_RUN_UNTIL_KILLED), baseUrl.toLocal8Bit(),
                                    caFile.toLocal8Bit(), folder.toLocal8Bit(), address.toLocal8Bit()};
    char* argv[] = {const_cast<char*>(arguments[0].constData()), const_cast<char*>(arguments[1].constData()),
                    const_cast<char*>(arguments[2].constData()), const_cast<char*>(arguments[3].constData()),
                    const_cast<char*>(arguments[4].constData()), nullptr};
    pid_t child = -1;
    // The call returns an error number instead of setting errno, and it takes the program as a
    // path without searching for it.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    return child;
}

TEST(TRunCrashTest, RowsWrittenBeforeAKillStayIntact) {
    TFakeRegister fake;
    fake.addSro({kSroId, "SRO 78"});
    for (int number = 1; number <= kMemberCount; ++number)
        fake.addMember(kSroId, member(number));

    // Killed right after the first row, and deep into a later page.
    for (const int killAfterRows : {1, 45}) {
        SCOPED_TRACE(killAfterRows);
        // A new folder for each round, so the file found cannot be that of the previous child.
        QTemporaryDir directory;
        const QString folder = QDir(directory.path()).absolutePath() + "/";
        const pid_t child = startRun(fake.baseUrl(), fake.caFile(), folder,
                                     fake.baseUrl() + QStringLiteral("/sro/78/member/list"));
        ASSERT_GT(child, 0);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        QString path;
        while (std::chrono::steady_clock::now() < deadline) {
            path = resultsFileIn(folder);
            // Because of the header, "more than 1" means two line ends: the header and one full
            // row.
            if (!path.isEmpty() && lineEnds(path) > killAfterRows)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // Also makes sure the child is gone before the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill";
        ASSERT_FALSE(path.isEmpty()) << "no results file within the time limit";

        // The kill may fall in the middle of a write, before the line end is out.
        const TResultsCsv csv = TResultsCsv::read(path, TResultsCsv::TLastLine::MayLackLineEnd);
        ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
        const qsizetype rows = csv.lines().size() - 1;
        EXPECT_GE(rows, killAfterRows);
        EXPECT_LT(rows, kMemberCount) << "killed in the middle";
        for (qsizetype row = 1; row <= rows; ++row)
            ASSERT_EQ(csv.lines()[row], expectedRow(static_cast<int>(row), fake.baseUrl())) << "row " << row;
    }
}

}  // namespace
