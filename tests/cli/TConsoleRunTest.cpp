// orvanta-cli run, started as a process against the loopback register: what
// it writes where, its exit codes, and an address list read from a file.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "platform/CodePages.h"
#include "platform/TextFile.h"
#include "support/QtPrinters.h"
#include "support/TResultsCsv.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

const QString kStarted = QStringLiteral("Начинаем работу по списку ссылок:");
const QString kFinished = QStringLiteral("Работа завершена");

// The log file's lines: every one must end with CR LF.
QStringList logFileLines(const QString& path) {
    // Reads the file as raw bytes, so the line ends reach the check untranslated, and decodes them
    // from the default code page before splitting.
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const std::u16string text = decodeDefaultCodePage(std::string_view(bytes.constData(), bytes.size()));
    QStringList lines = QString::fromStdU16String(text).split(QStringLiteral("\r\n"));
    // The text after the final CR LF is empty: "a\r\nb\r\n" splits into "a", "b" and "". Dropping
    // that last piece leaves just the lines, so the list can be compared with the error stream's
    // lines.
    lines.removeLast();
    return lines;
}

// True when a line ends with ": " and the text and has something in front of that, which is where
// the time stands. "12:00:00: Done" matches "Done", while ": Done" alone does not, since the line
// must be longer than the tail. The time itself is not checked.
bool hasStampedLine(const QStringList& lines, const QString& text) {
    const QString tail = QStringLiteral(": ") + text;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.size() > tail.size() && line.endsWith(tail); });
}

TEST(TConsoleRunTest, LogGoesToTheErrorStreamAndOnlyThePathToStandardOutput) {
    TFakeRegister fake;
    addMembers(fake, 78, 25);
    const TTestFolder folder;
    const QString address = memberListAddress(fake, 78);
    // Not read: without --skip nothing is skipped.
    writeTextFile(folder.path() + "skip.txt", address, TTextEncoding::DefaultCodePage);

    const TConsoleResult result =
        TConsoleProcess::overLoopback(fake, {"run", "--interval", "0", "--out-dir", folder.path(), address},
                                      folder.path())
            .run();

    ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.errorText().toStdString();
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    // The whole of standard output is compared, not searched: the path and one line feed, so that
    // a script can take the output as the file name. Any other text there fails the test.
    EXPECT_EQ(result.output, (folder.path() + resultsFiles.front() + QLatin1Char('\n')).toUtf8());
    const TResultsCsv csv = TResultsCsv::read(folder.path() + resultsFiles.front());
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    // 25 members and the heading line.
    EXPECT_EQ(csv.lines().size(), 26);

    const QStringList logFiles = folder.files(QStringLiteral("log-*.txt"));
    ASSERT_EQ(logFiles.size(), 1);
    const QStringList log = logFileLines(folder.path() + logFiles.front());
    // The error stream had every line of the log, in order, as it happened.
    EXPECT_EQ(streamLines(result.error), log);
    // The start line, the address, the total and the closing line make four. The assertion also
    // guards log.front() and log.at(1) below, which need those entries to exist.
    ASSERT_GE(log.size(), 4);
    // mid(0, 1) is a list of one line, so the helper tests the position as well as the text; the
    // last line is tested the same way below.
    EXPECT_TRUE(hasStampedLine(log.mid(0, 1), kStarted)) << log.front().toStdString();
    EXPECT_EQ(log.at(1), address);
    EXPECT_TRUE(hasStampedLine(log, QStringLiteral("Итого: записано организаций: 25, ошибок: 0")));
    EXPECT_TRUE(hasStampedLine(log.mid(log.size() - 1), kFinished));
}

// A script that reads the first lines of the log and goes: the run goes on
// to its end without it.
TEST(TConsoleRunTest, LogReaderThatGoesAwayLeavesTheRunAlone) {
    TFakeRegister fake;
    addMembers(fake, 78, 25);
    const TTestFolder folder;
    TConsoleProcess console = TConsoleProcess::overLoopback(
        fake, {"run", "--interval", "0", "--out-dir", folder.path(), memberListAddress(fake, 78)}, folder.path());

    // The error stream is a pipe nobody reads from any more.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The read end is closed before the program starts, so no write of the program to this pipe
    // can succeed, from the first log line on.
    close(pipeEnds[0]);
    const int writeEnd = pipeEnds[1];
    // The modifier runs in the child before the program is executed, and puts the pipe in place of
    // the error channel that QProcess set up. result.error therefore stays empty here, and the
    // checks rely on the exit code and the files.
    console.process().setChildProcessModifier([writeEnd] { dup2(writeEnd, STDERR_FILENO); });
    console.start();
    // start() has waited for the child to start, so the child holds its own copy of the descriptor
    // and this one is no longer needed.
    close(writeEnd);
    const TConsoleResult result = console.finish();

    // A program killed by SIGPIPE while writing to the closed pipe would show up here as abnormal.
    ASSERT_FALSE(result.abnormal);
    EXPECT_EQ(result.exitCode, 0);
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    ASSERT_EQ(resultsFiles.size(), 1);
    // All 25 members and the heading are in the file, so the run did not stop early when its log
    // had no reader.
    EXPECT_EQ(TResultsCsv::read(folder.path() + resultsFiles.front()).lines().size(), 26);
    EXPECT_EQ(folder.files(QStringLiteral("log-*.txt")).size(), 1);
}

// One way for a run to end: how the register and folder are prepared, and the exit code and total
// line expected afterwards. Every case starts with three members, 78001 to 78003.
struct TExitCase {
    const char* name;
    // Sets up the register and the folder; gives the options before the address.
    std::function<QStringList(TFakeRegister& fake, const TTestFolder& folder)> arrange;
    int exitCode;
    // A line of the log after the time; empty when the run never started.
    QString summary;
};

// The exit code says what is left to do: the summary's failures, or a log
// that is lost; failures answered in the recovery pass are done with.
TEST(TConsoleRunTest, ExitCodeTellsHowTheRunEnded) {
    // The options most cases need. The other cases call it after their own preparation, so each
    // still writes into its own folder.
    const auto inFolder = [](TFakeRegister&, const TTestFolder& folder) {
        return QStringList{"--out-dir", folder.path()};
    };
    const TExitCase cases[] = {
        {"every member written", inFolder, 0, QStringLiteral("Итого: записано организаций: 3, ошибок: 0")},
        {"a member that is gone for good",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             // This answer is the same on every request, so the recovery pass cannot mend it: two
             // of the three members are written, one error remains and the code is 1.
             fake.handle("/api/member/78002/info", [](const TRecordedRequest&) { return status(404); });
             return inFolder(fake, folder);
         },
         1, QStringLiteral("Итого: записано организаций: 2, ошибок: 1")},
        {"a member list page that is not the register's answer, answered in the recovery pass",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             // An HTML page in place of the list. The list is the only source of member addresses
             // here, so a total of three shows that it was read again after the failure.
             TFakeResponse maintenance;
             maintenance.contentType = "text/html; charset=utf-8";
             maintenance.body = "<html><body>Технические работы</body></html>";
             fake.handle("/api/sro/78/member/list", fake.failingFirst(1, maintenance));
             return inFolder(fake, folder);
         },
         0, QStringLiteral("Итого: записано организаций: 3, ошибок: 0")},
        {"a member answered only in the recovery pass",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             // The failure is temporary, unlike the 404 above: member 78002 is written in the end,
             // so the total shows no error and the code is 0.
             fake.handle("/api/member/78002/info", fake.failingFirst(1, status(503)));
             return inFolder(fake, folder);
         },
         0, QStringLiteral("Итого: записано организаций: 3, ошибок: 0")},
        {"a member list that brings fewer members than it counts, also when read again",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             fake.handle("/api/sro/78/member/list", [&fake](const TRecordedRequest& request) {
                 TFakeResponse page = fake.modelAnswer(request);
                 const std::size_t count = page.body.find(R"("count":3,)");
                 // The replaced part, "count":3, with its quotes and comma, is exactly 10
                 // characters long. The list then claims five members and brings three: all three
                 // are written, and the shortfall counts as one error for the list, not as two for
                 // the absent members. The check for npos matters because replace() throws on a
                 // position past the end.
                 if (count != std::string::npos)
                     page.body.replace(count, 10, R"("count":5,)");
                 return page;
             });
             return inFolder(fake, folder);
         },
         1, QStringLiteral("Итого: записано организаций: 3, ошибок: 1")},
        {"an error line that leaves nothing undone: the skip list names a missing results file",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             // The log gets an error line for the missing file, but no member is left out because
             // of it, so the total shows 0 errors and the code stays 0.
             writeTextFile(folder.path() + "skip.txt", "нет-такого.csv\r\n", TTextEncoding::DefaultCodePage);
             return inFolder(fake, folder) + QStringList{"--skip", folder.path() + "skip.txt"};
         },
         0, QStringLiteral("Итого: записано организаций: 3, ошибок: 0")},
        {"a log file that cannot be saved: the folder is gone by the end",
         [inFolder](TFakeRegister& fake, const TTestFolder& folder) {
             const QString path = folder.path();
             fake.handle("/api/member/78003/info", [&fake, path](const TRecordedRequest& request) {
                 // The folder goes while the program waits for member 78003, when the run is
                 // already under way. The total still reads three written and no errors, so the
                 // code 1 comes from the log that cannot be saved and not from the summary.
                 QDir(path).removeRecursively();
                 return fake.modelAnswer(request);
             });
             return inFolder(fake, folder);
         },
         1, QStringLiteral("Итого: записано организаций: 3, ошибок: 0")},
        {"no results file can be made in the folder",
         [](TFakeRegister&, const TTestFolder&) { return QStringList{"--out-dir", "/proc"}; }, 2, QString()},
    };
    // Each case gets its own register and folder, so handlers and files of one case cannot affect
    // the next.
    for (const TExitCase& test : cases) {
        SCOPED_TRACE(test.name);
        TFakeRegister fake;
        addMembers(fake, 78, 3);
        const TTestFolder folder;
        // This must come before the program starts, since it installs the handlers and writes the
        // files that the run will meet.
        const QStringList options = test.arrange(fake, folder);

        const TConsoleResult result =
            TConsoleProcess::overLoopback(
                fake, QStringList{"run", "--interval", "0"} + options + QStringList{memberListAddress(fake, 78)},
                folder.path())
                .run();

        ASSERT_FALSE(result.abnormal) << result.errorText().toStdString();
        EXPECT_EQ(result.exitCode, test.exitCode) << result.errorText().toStdString();
        const QStringList lines = streamLines(result.error);
        // An empty summary marks the run that never started. It has no total line and no results
        // path, so its messages are checked here and the common checks below are passed over.
        if (test.summary.isEmpty()) {
            EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
            // The log cannot be saved there either: the error stream is all there is.
            EXPECT_TRUE(result.errorText().contains(QStringLiteral(": Ошибка: Не удалось создать файл /proc/data")))
                << result.errorText().toStdString();
            EXPECT_TRUE(result.errorText().contains(QStringLiteral(": Ошибка: Не удалось записать файл /proc/log-")))
                << result.errorText().toStdString();
            // The program gives up before it asks the register for anything.
            EXPECT_EQ(fake.requestCount(), 0u);
            continue;
        }
        EXPECT_TRUE(hasStampedLine(lines, test.summary)) << result.errorText().toStdString();
        const QString output = QString::fromUtf8(result.output);
        // Only the text of the path is compared, because in the case that removes the folder the
        // path is still printed though the file is gone.
        EXPECT_TRUE(output.startsWith(folder.path() + QStringLiteral("data")) &&
                    output.endsWith(QStringLiteral(".csv\n")))
            << output.toStdString();
    }
}

// A list saved by Windows Notepad as "Unicode": UTF-16 with its mark, CR LF,
// a blank line, an address with Cyrillic in its fragment.
TEST(TConsoleRunTest, AddressListInUtf16) {
    TFakeRegister fake;
    addMembers(fake, 78, 2);
    // Two lists of different sizes: the total of 5 at the end is reached only if both addresses
    // were read from the file.
    addMembers(fake, 79, 3);
    const TTestFolder folder;
    const QStringList lines = {memberListAddress(fake, 78), QString(),
                               memberListAddress(fake, 79) + QStringLiteral("#Реестр-№2")};
    // join() puts CR LF between the lines only, so the last one is added by hand and the file ends
    // with a complete line.
    writeTextFile(folder.path() + "список.txt", lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                  TTextEncoding::Utf16LeWithMark);

    const TConsoleResult result =
        TConsoleProcess::overLoopback(
            fake, {"run", "--interval", "0", "--urls", folder.path() + "список.txt", "--out-dir", folder.path()},
            folder.path())
            .run();

    ASSERT_FALSE(result.abnormal);
    EXPECT_EQ(result.exitCode, 0) << result.errorText().toStdString();
    const QStringList log = streamLines(result.error);
    // The start line and the three lines of the list, the blank one included, make four.
    ASSERT_GE(log.size(), 4);
    // The log lists the address lines as they are, after its first line.
    EXPECT_EQ(log.mid(1, 3), lines);
    // The fragment with its Cyrillic letters and the number sign must come through the decoding of
    // the file and the log output unchanged.
    EXPECT_TRUE(hasStampedLine(log, QStringLiteral("Загружаем: ") + lines.at(2) + QStringLiteral(", страница 1")));
    EXPECT_TRUE(hasStampedLine(log, QStringLiteral("Итого: записано организаций: 5, ошибок: 0")));
}

}  // namespace
