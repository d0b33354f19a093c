// Month by month in the console: a run stopped (Ctrl-C) or killed is
// continued with --continue into one table of every member once, and a run
// that finishes a collection compares it with the one before.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "results/ResultsTable.h"
#include "support/QtPrinters.h"
#include "support/TGate.h"
#include "support/TResultsCsv.h"
#include "support/TXlsxReadBack.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

// Runs the console program as a separate process against a fake register, then judges it by its
// exit code, its output and error streams and the files left in a temporary folder. Within a test,
// the runs share one register and one output folder, which is how a later run finds what an
// earlier one wrote. The results path printed on standard output links the steps: table names, the
// expected names of comparison files and the arguments of later commands are derived from it.
// Where a run must be caught midway, a gate holds one of its requests at the register, and the
// test acts before opening it.
constexpr long long kSroId = 78;

// The command stands first and the address last, with anything in `more` between them as further
// options. A caller relies on this order when it replaces the first element to run another command
// with the same options.
QStringList runArguments(const TFakeRegister& fake, const TTestFolder& folder, QStringList more = {}) {
    return QStringList{"run", "--interval", "0", "--out-dir", folder.path()} + more +
           QStringList{memberListAddress(fake, kSroId)};
}

// The links of the table's «Организации» sheet, in order.
QStringList tableLinks(const QString& tablePath) {
    // A book that cannot be read is recorded with EXPECT, since ASSERT cannot return from a
    // function with a result. The caller then goes on and compares whatever was read.
    const TXlsxReadBack book = TXlsxReadBack::read(tablePath);
    EXPECT_TRUE(book.isValid()) << book.problem().toStdString();
    QStringList links;
    // Row 0 holds the headings, so the links start at row 1. They stand in column 9, counted from
    // 0.
    const QJsonArray rows = book.sheet("Организации").value("rows").toArray();
    for (qsizetype row = 1; row < rows.size(); ++row)
        links.append(TXlsxReadBack::cell(book.sheet("Организации"), int(row), 9).value("value").toString());
    return links;
}

// Joins the first two cells of each row of «О сборе» as "name|value", so that one string match
// checks a label together with its value. Validity is not checked here: a failed read shows up as
// a line not found.
QStringList aboutLines(const QString& tablePath) {
    const TXlsxReadBack book = TXlsxReadBack::read(tablePath);
    QStringList lines;
    for (const QJsonValue& row : book.sheet("О сборе").value("rows").toArray())
        lines.append(row.toArray().at(0).toObject().value("value").toString() + "|" +
                     row.toArray().at(1).toObject().value("value").toString());
    return lines;
}

// Member ids are the SRO's id times 1000 plus a number from 1, so number 5 of SRO 78 is 78005. The
// tests that hold or fail a member by a literal id count on this.
QStringList everyLink(const TFakeRegister& fake, int count) {
    QStringList links;
    for (int number = 1; number <= count; ++number)
        links.append(memberPageAddress(fake.baseUrl(), QString::number(kSroId * 1000 + number)));
    return links;
}

// Compared as the text of a log line, so it has to match the program's wording exactly, quotation
// marks included.
QString continueHint() {
    return QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)");
}

// What the continuation left: one table of the whole collection, every member
// once, the earlier file named in «О сборе».
void expectWholeCollection(const TFakeRegister& fake, const TConsoleResult& continued, const QString& earlierFile,
                           int members) {
    // ASSERT leaves this helper but not the test that called it; the caller's later checks still
    // run.
    ASSERT_FALSE(continued.abnormal);
    EXPECT_EQ(continued.exitCode, 0) << continued.errorText().toStdString();
    EXPECT_TRUE(continued.errorText().contains(QStringLiteral("Продолжаем сбор: ") + earlierFile))
        << continued.errorText().toStdString();
    // Standard output carries the path of the results file and a line end, which trimmed()
    // removes.
    const QString resultsPath = QString::fromUtf8(continued.output).trimmed();
    // A continuation writes a new results file and does not append to the earlier one.
    // `earlierFile` is therefore a bare file name, not a path.
    ASSERT_NE(QFileInfo(resultsPath).fileName(), earlierFile);
    QStringList links = tableLinks(tablePathFor(resultsPath));
    EXPECT_EQ(links.size(), members);
    // Both lists are sorted because the order of members in the joined table is not what is
    // checked. Duplicates survive sorting, so a member written by both runs still fails: 31 links
    // against 30.
    links.sort();
    QStringList expected = everyLink(fake, members);
    expected.sort();
    EXPECT_EQ(links, expected);
    EXPECT_TRUE(aboutLines(tablePathFor(resultsPath)).contains(QStringLiteral("Ранее собрано в файле|") + earlierFile));
}

// A first run over 30 members, started and held at one member's info until
// the test has cut it off.
struct THeldFirstRun {
    // Returns once the held request has reached the register, which means the process is running
    // and is waiting for that answer. The wait ends after 60 seconds, so a run that never asks for
    // the member does not hang the test.
    explicit THeldFirstRun(long long heldMember) {
        addMembers(fake, kSroId, 30);
        // The handler owns a share of the gate but holds a plain pointer to `fake`, so this object
        // must stay where it was built.
        fake.handle("/api/member/" + std::to_string(heldMember) + "/info",
                    [held = gate, model = &fake](const TRecordedRequest& request) {
                        held->wait();
                        return model->modelAnswer(request);
                    });
        first.start();
        const QDeadlineTimer deadline(60000);
        while (gate->arrivals() == 0 && !deadline.hasExpired())
            QThread::msleep(5);
    }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. `releaseOnExit` needs the gate, and the arguments of `first` need both the register
    // and the folder. On the way out the process object goes first, while the folder and the
    // register still exist.
    TFakeRegister fake;
    std::shared_ptr<TGate> gate = std::make_shared<TGate>();
    const TGateRelease releaseOnExit{gate};
    const TTestFolder folder;
    TConsoleProcess first = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path());
};

TEST(TConsoleCollectionTest, RunStoppedByCtrlCIsContinuedIntoOneTable) {
    THeldFirstRun held(78005);
    TFakeRegister& fake = held.fake;
    const TTestFolder& folder = held.folder;
    TConsoleProcess& first = held.first;
    // The gate is still closed here and stays so until finish() returns, so the run has to end
    // without the answer it is waiting for.
    first.interrupt();
    const TConsoleResult stopped = first.finish();
    // 130 is the shell's convention for an end by Ctrl-C: 128 plus SIGINT's number, 2.
    ASSERT_EQ(stopped.exitCode, 130) << stopped.errorText().toStdString();
    EXPECT_GE(stampedLine(stopped.error, continueHint()), 0) << stopped.errorText().toStdString();
    const QString stoppedFile = QFileInfo(QString::fromUtf8(stopped.output).trimmed()).fileName();
    // The continuation asks for 78005 again through the same handler and would wait there if the
    // gate were still closed.
    held.gate->release();

    // Forgets the first run's requests, so that the count below belongs to the continuation alone.
    fake.clearRequests();
    const TConsoleResult continued =
        TConsoleProcess::overLoopback(fake, runArguments(fake, folder, {"--continue"}), folder.path()).run();
    expectWholeCollection(fake, continued, stoppedFile, 30);
    // Only what was missing was asked for: the four members written before
    // the stop are not.
    int infoRequests = 0;
    for (const TRecordedRequest& request : fake.requests())
        infoRequests += request.path.ends_with("/info") ? 1 : 0;
    // Of 30 members, 78001 to 78004 were written, which leaves 26. Member 78005 is among them: it
    // was asked for before the stop but never answered.
    EXPECT_EQ(infoRequests, 26);

    // The collection is complete: nothing is left to continue.
    const TConsoleResult nothing =
        TConsoleProcess::overLoopback(fake, runArguments(fake, folder, {"--continue"}), folder.path()).run();
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_TRUE(nothing.errorText().contains(QStringLiteral("продолжать нечего"))) << nothing.errorText().toStdString();
    // The stopped run and its continuation made one file each; the refused third call added none.
    EXPECT_EQ(folder.files("data*.csv").size(), 2);
}

TEST(TConsoleCollectionTest, KilledRunIsContinued) {
    THeldFirstRun held(78012);
    TConsoleProcess& first = held.first;
    // On Unix kill() sends SIGKILL, which a process cannot handle, so none of the run's end steps
    // take place. This is why the results file is looked up in the folder and not read from the
    // output, and why no table is expected.
    first.process().kill();
    // The process must be gone before the gate opens, or it could receive the held answer and
    // carry on.
    first.process().waitForFinished(60000);
    held.gate->release();
    const QStringList killedFiles = held.folder.files("data*.csv");
    ASSERT_EQ(killedFiles.size(), 1);
    EXPECT_TRUE(held.folder.files("data*.xlsx").isEmpty());

    const TConsoleResult continued =
        TConsoleProcess::overLoopback(held.fake, runArguments(held.fake, held.folder, {"--continue"}), held.folder.path())
            .run();
    expectWholeCollection(held.fake, continued, killedFiles.front(), 30);
}

// A month later: the SRO renamed, member 3 gone, member 2 excluded, member 6
// new. The comparison the second run makes holds exactly those.
TEST(TConsoleCollectionTest, MonthAfterARenameGivesExactlyItsChanges) {
    TFakeRegister fake;
    fake.addSro({kSroId, "СРО «Альфа»"});
    addMembers(fake, kSroId, 5);
    const TTestFolder folder;
    const TConsoleResult first = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(first.exitCode, 0) << first.errorText().toStdString();

    fake.addMember(kSroId, TFakeMember::sample(kSroId * 1000 + 6));
    fake.removeMember(kSroId * 1000 + 3);
    fake.setMemberStatus(kSroId * 1000 + 2, "Исключен");
    // The new name is put into each member's info answer, the five still listed in the second run,
    // so a comparison that took it as a change of the member would report far more than one.
    fake.handlePattern(R"(/api/member/\d+/info)", [&fake](const TRecordedRequest& request) {
        TFakeResponse answer = fake.modelAnswer(request);
        nlohmann::json info = nlohmann::json::parse(answer.body);
        info["data"]["sro"]["full_description"] = "СРО «Альфа-Строй»";
        answer.body = info.dump();
        return answer;
    });
    const TConsoleResult second = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(second.exitCode, 0) << second.errorText().toStdString();
    // Names the earlier collection first and the later one second, without folder or extension.
    // The two-argument arg() fills both places in one pass, so a percent sign in the first name
    // could not be taken for a placeholder.
    const QString changesName =
        QStringLiteral("changes-%1-%2.xlsx")
            .arg(QFileInfo(QString::fromUtf8(first.output).trimmed()).completeBaseName(),
                 QFileInfo(QString::fromUtf8(second.output).trimmed()).completeBaseName());
    // The rename is one mention, not a change of every member's «СРО»:
    // member 2's status is the one change of a member's own.
    EXPECT_GE(stampedLine(second.error, QStringLiteral("Изменения с прошлого сбора (списков сравнено: 1 из 1): новых "
                                                       "1, выбыло 1, изменилось 1; СРО переименована: СРО «Альфа» → "
                                                       "СРО «Альфа-Строй»\u00A0— ") +
                                            changesName),
              0)
        << second.errorText().toStdString();

    // folder.path() already ends with a separator, so file names are appended directly.
    const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + changesName);
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    const auto link = [&](int number) {
        return memberPageAddress(fake.baseUrl(), QString::number(kSroId * 1000 + number));
    };
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Новые"), 9), QStringList{link(6)});
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Выбыли"), 9), QStringList{link(3)});
    // Columns 2 and 3 are joined with "|": whose change it is and which field changed. Comparing
    // the whole list also proves there is no second row, such as one for the rename.
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Изменения"), 2, 3), QStringList{link(2) + "|Статус члена СРО"});
}

TEST(TConsoleCollectionTest, FinishedCollectionIsComparedWithTheOneBefore) {
    TFakeRegister fake;
    addMembers(fake, kSroId, 25);
    const TTestFolder folder;
    const TConsoleResult first = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(first.exitCode, 0) << first.errorText().toStdString();
    // Nothing earlier: no comparison.
    EXPECT_TRUE(first.errorText().indexOf(QStringLiteral("Изменения с прошлого сбора")) < 0);
    const QString firstName = QFileInfo(QString::fromUtf8(first.output).trimmed()).completeBaseName();

    // One member more than the first run saw, 26 against 25, which is the "новых 1" expected
    // below.
    fake.addMember(kSroId, TFakeMember::sample(kSroId * 1000 + 26));
    const TConsoleResult second = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(second.exitCode, 0) << second.errorText().toStdString();
    const QString secondName = QFileInfo(QString::fromUtf8(second.output).trimmed()).completeBaseName();
    const QString changesName = QStringLiteral("changes-%1-%2.xlsx").arg(firstName, secondName);
    // Right after the table's line.
    const qsizetype tableAt = stampedLine(second.error, QStringLiteral("Таблица для Excel: ") + secondName + ".xlsx");
    // Needed before the next check: a missing line gives a negative index, and -1 plus 1 would
    // make the expected place 0.
    ASSERT_GE(tableAt, 0) << second.errorText().toStdString();
    EXPECT_EQ(stampedLine(second.error,
                          QStringLiteral("Изменения с прошлого сбора (списков сравнено: 1 из 1): новых 1, выбыло 0, "
                                         "изменилось 0\u00A0— ") +
                              changesName),
              tableAt + 1);
    EXPECT_TRUE(QFileInfo::exists(folder.path() + changesName));

    // The second page fails for good: its members are not gone, and the
    // collection stays offered for continuing.
    fake.handle(TFakeRegister::memberListPath(kSroId), [&fake](const TRecordedRequest& request) {
        // Fails just the list requests for page 2; the other pages still come from the model, so
        // the run has a partial list to work with.
        return request.body.find("\"page\":2,") != std::string::npos ? status(503) : fake.modelAnswer(request);
    });
    const TConsoleResult third = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    EXPECT_EQ(third.exitCode, 1) << third.errorText().toStdString();
    const QString thirdName = QFileInfo(QString::fromUtf8(third.output).trimmed()).completeBaseName();
    EXPECT_GE(stampedLine(third.error, QStringLiteral("Изменения с прошлого сбора (списков сравнено: 1 из 1): новых 0, "
                                                      "выбыло 0, изменилось 0\u00A0— changes-%1-%2.xlsx")
                                           .arg(secondName, thirdName)),
              0)
        << third.errorText().toStdString();

    // Replaces the failing handler, so that the continuation can read page 2 and reach all 26
    // members.
    fake.handle(TFakeRegister::memberListPath(kSroId), [&fake](const TRecordedRequest& request) { return fake.modelAnswer(request); });
    const TConsoleResult continued =
        TConsoleProcess::overLoopback(fake, runArguments(fake, folder, {"--continue"}), folder.path()).run();
    expectWholeCollection(fake, continued, thirdName + ".csv", 26);
}

// The collection before was continued, and its first run's record was lost
// since: the comparison a finishing run makes and `changes` over the same two
// files take the same sides, the whole earlier collection with that run's
// lists not counted as read, and write the same «Сводка».
TEST(TConsoleCollectionTest, TheRunsEndAndChangesTakeTheSameSides) {
    TFakeRegister fake;
    addMembers(fake, kSroId, 25);
    // The member fails in the first run and again in its continuation, so both end with exit code
    // 1 and leave a results file behind.
    fake.handle("/api/member/78005/info", [](const TRecordedRequest&) { return status(404); });
    const TTestFolder folder;
    const TConsoleResult first = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(first.exitCode, 1) << first.errorText().toStdString();
    const TConsoleResult continued =
        TConsoleProcess::overLoopback(fake, runArguments(fake, folder, {"--continue"}), folder.path()).run();
    ASSERT_EQ(continued.exitCode, 1) << continued.errorText().toStdString();
    const QString firstPath = QString::fromUtf8(first.output).trimmed();
    const QString earlierPath = QString::fromUtf8(continued.output).trimmed();
    {
        // The record shares the results file's base name. The inner block closes the file, so its
        // new content is on disk before the next process starts.
        QFile record(folder.path() + QFileInfo(firstPath).completeBaseName() + ".run.txt");
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("damaged\n");
    }

    // With the member answering again, the new run can finish with exit code 0.
    fake.handle("/api/member/78005/info", [&fake](const TRecordedRequest& request) { return fake.modelAnswer(request); });
    const TConsoleResult finishing =
        TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
    ASSERT_EQ(finishing.exitCode, 0) << finishing.errorText().toStdString();
    const QString newPath = QString::fromUtf8(finishing.output).trimmed();
    // The earlier side is named after the continuation, not the first run, because the
    // continuation's file stands for the whole earlier collection.
    const QString atRunsEnd = folder.path() + QStringLiteral("changes-%1-%2.xlsx")
                                                  .arg(QFileInfo(earlierPath).completeBaseName(),
                                                       QFileInfo(newPath).completeBaseName());
    ASSERT_TRUE(QFileInfo::exists(atRunsEnd)) << finishing.errorText().toStdString();
    // Gets its own output name, so the table made at the run's end stays in place for the
    // comparison.
    const TConsoleResult changes =
        TConsoleProcess::overLoopback(
            fake, {"changes", earlierPath, newPath, "--output", folder.path() + "changes.xlsx"}, folder.path())
            .run();
    ASSERT_EQ(changes.exitCode, 0) << changes.errorText().toStdString();

    // Compares the sheet's row texts, not the bytes of the two workbooks.
    const auto summary = [](const QString& path) {
        const TXlsxReadBack book = TXlsxReadBack::read(path);
        EXPECT_TRUE(book.isValid()) << book.problem().toStdString();
        return TXlsxReadBack::rowTexts(book.sheet("Сводка"));
    };
    const QStringList runsEnd = summary(atRunsEnd);
    EXPECT_EQ(summary(folder.path() + "changes.xlsx"), runsEnd);
    // `changes` was given just the continuation and the new file, so the first run's name in its
    // summary has to come from following the continuation back.
    EXPECT_TRUE(runsEnd.join("\n").contains(QFileInfo(firstPath).fileName()));
    EXPECT_TRUE(runsEnd.join("\n").contains("списки этого запуска не считаются прочитанными до конца"))
        << runsEnd.join("\n").toStdString();
}

// A table the end could not write is something left undone: a scheduled job
// must not read exit code 0 where the table it waits for is missing. A folder
// standing at the table's name is what refuses it.
TEST(TConsoleCollectionTest, AMissingTableIsExitCode1) {
    // The table's name depends on the run's own file name, which is known only once the run has
    // started. Each case therefore gives a function that builds it; lambdas without captures
    // convert to these plain pointers.
    const struct {
        const char* what;
        const char* command;
        // The table's name, from the names of the collection before and of this run.
        QString (*table)(const QString& before, const QString& now);
    } cases[] = {
        {"the collection's table", "run", [](const QString&, const QString& now) { return now + ".xlsx"; }},
        {"a run's table of changes", "run",
         [](const QString& before, const QString& now) { return "changes-" + before + "-" + now + ".xlsx"; }},
        {"a check's table of changes", "check",
         [](const QString& before, const QString& now) { return "changes-" + before + "-" + now + ".xlsx"; }},
    };
    // Each case has its own register and folder, so the collection before is always the one made
    // just above.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TFakeRegister fake;
        addMembers(fake, kSroId, 3);
        const TTestFolder folder;
        const TConsoleResult first = TConsoleProcess::overLoopback(fake, runArguments(fake, folder), folder.path()).run();
        ASSERT_EQ(first.exitCode, 0) << first.errorText().toStdString();
        const QString before = QFileInfo(QString::fromUtf8(first.output).trimmed()).completeBaseName();

        // Held at its list page, the run has made its results file: its name is known.
        auto gate = std::make_shared<TGate>();
        const TGateRelease releaseOnExit{gate};
        fake.handle(TFakeRegister::memberListPath(kSroId), [gate, &fake](const TRecordedRequest& request) {
            gate->wait();
            return fake.modelAnswer(request);
        });
        QStringList arguments = runArguments(fake, folder);
        // `check` gets the same options and address as `run`; only the first word differs.
        arguments.first() = item.command;
        TConsoleProcess second = TConsoleProcess::overLoopback(fake, arguments, folder.path());
        second.start();
        const QDeadlineTimer deadline(60000);
        while (gate->arrivals() == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        // The wait above also ends by timeout; this tells a held run from one that never reached
        // its list page.
        ASSERT_GT(gate->arrivals(), 0);
        QStringList made = folder.files(QStringLiteral("*.csv"));
        // Leaves out the first run's file, so the one remaining CSV belongs to the run being held.
        made.removeAll(before + ".csv");
        ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
        const QString table = item.table(before, QFileInfo(made.front()).completeBaseName());
        // Must come before the gate opens: while the run waits for its member list it cannot have
        // written the table, so the folder takes the name first.
        ASSERT_TRUE(QDir(folder.path()).mkdir(table));
        gate->release();

        const TConsoleResult result = second.finish();
        EXPECT_EQ(result.exitCode, 1) << result.errorText().toStdString();
        EXPECT_TRUE(result.errorText().contains(QStringLiteral("Ошибка: "))) << result.errorText().toStdString();
        // The folder still stands, so the run did not replace it in order to write its table.
        EXPECT_TRUE(QFileInfo(folder.path() + table).isDir());
    }
}

}  // namespace
