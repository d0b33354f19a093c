// The register as it lives, in the console: a month with one SRO more still
// compares the SRO both months have; a status check after a collection asks
// list pages only and reports exactly what changed; the watch list first; the
// check's exit codes.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "support/QtPrinters.h"
#include "support/TGate.h"
#include "support/TXlsxReadBack.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr long long kSroId = 78;
constexpr long long kOtherSroId = 79;

// Builds the command line with the options first and the list addresses last, in the order given.
// Without a list of SROs it names only kSroId. The interval of 0 keeps the runs from pausing
// between requests.
QStringList commandArguments(const char* command, const TFakeRegister& fake, const TTestFolder& folder,
                             std::initializer_list<long long> sros = {kSroId}) {
    QStringList arguments{command, "--interval", "0", "--out-dir", folder.path()};
    for (const long long sro : sros)
        arguments.append(memberListAddress(fake, sro));
    return arguments;
}

// The address of a member's page, as the workbooks show it. Member numbers are the SRO's number
// times 1000 plus a counter, so member 2 of SRO 78 is 78002. It serves kSroId only.
QString linkOf(const TFakeRegister& fake, long long number) {
    return memberPageAddress(fake.baseUrl(), QString::number(kSroId * 1000 + number));
}

// The register names every SRO: the rows of two lists never share a name.
void addSros(TFakeRegister& fake) {
    fake.addSro({kSroId, "Ассоциация «Строители»"});
    fake.addSro({kOtherSroId, "Ассоциация «Проектировщики»"});
}

TEST(TConsoleStatusCheckTest, AMonthWithOneSroMoreComparesTheSroBothMonthsHave) {
    TFakeRegister fake;
    addSros(fake);
    addMembers(fake, kSroId, 5);
    const TTestFolder folder;
    const TConsoleResult first =
        TConsoleProcess::overLoopback(fake, commandArguments("run", fake, folder), folder.path()).run();
    ASSERT_EQ(first.exitCode, 0) << first.errorText().toStdString();

    // The second list joins the register only after the first collection, so the earlier results
    // file knows nothing of it.
    addMembers(fake, kOtherSroId, 3);
    const TConsoleResult second = TConsoleProcess::overLoopback(
                                      fake, commandArguments("run", fake, folder, {kSroId, kOtherSroId}), folder.path())
                                      .run();
    ASSERT_EQ(second.exitCode, 0) << second.errorText().toStdString();
    // The workbook is named after the two results files, older first. trimmed() removes the line
    // feed printed after the path, and completeBaseName() removes the folder and the last
    // extension, so data1.csv and data2.csv would give changes-data1-data2.xlsx.
    const QString changes = QStringLiteral("changes-%1-%2.xlsx")
                                .arg(QFileInfo(QString::fromUtf8(first.output).trimmed()).completeBaseName(),
                                     QFileInfo(QString::fromUtf8(second.output).trimmed()).completeBaseName());
    // Two lists were collected but only one has an earlier state, hence 1 of 2. The three members
    // of the added list must not count as new, so all three figures are 0. The text has a no-break
    // space before the dash, which an ordinary space would not match.
    EXPECT_GE(stampedLine(second.error, QStringLiteral("Изменения с прошлого сбора (списков сравнено: 1 из 2): новых 0, "
                                                       "выбыло 0, изменилось 0\u00A0— ") +
                                            changes),
              0)
        << second.errorText().toStdString();

    const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + changes);
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    // The sheets must agree with the figures in the log: the added list's members are not listed
    // as new one by one.
    EXPECT_TRUE(TXlsxReadBack::columnTexts(book.sheet("Новые"), 9).isEmpty());
    EXPECT_TRUE(TXlsxReadBack::columnTexts(book.sheet("Выбыли"), 9).isEmpty());
    // The added list is a line of «Сводка» with its three members.
    const QStringList summary = TXlsxReadBack::columnTexts(book.sheet("Сводка"), 6, 8);
    // The texts of the chosen columns are joined with a vertical bar, so 3 is the number of
    // members and the rest is the note beside it.
    EXPECT_TRUE(summary.contains(QStringLiteral("3|список добавлен в этом сборе"))) << summary.join('\n').toStdString();
}

TEST(TConsoleStatusCheckTest, ACheckAsksListPagesOnlyAndFindsExactlyWhatChanged) {
    TFakeRegister fake;
    addSros(fake);
    // Member 2 is watched by its ИНН.
    for (long long number = 1; number <= 10; ++number) {
        TFakeMember member = TFakeMember::sample(kSroId * 1000 + number);
        // Gives 7812000011 to 7812000020, always ten digits. Member 2 gets 7812000012, the number
        // written to the watch list below.
        member.inn = "78120000" + std::to_string(10 + number);
        fake.addMember(kSroId, member);
    }
    const TTestFolder folder;
    {
        // The file is closed at the end of this block, so its content is on disk before the
        // program starts.
        QFile watch(folder.path() + "watch.txt");
        ASSERT_TRUE(watch.open(QIODevice::WriteOnly));
        watch.write("7812000012\r\n");
    }
    const TConsoleResult collected =
        TConsoleProcess::overLoopback(fake, commandArguments("run", fake, folder), folder.path()).run();
    ASSERT_EQ(collected.exitCode, 0) << collected.errorText().toStdString();
    // Kept for later: the check's workbook carries this name as its older half.
    const QString dataName = QFileInfo(QString::fromUtf8(collected.output).trimmed()).completeBaseName();

    // A month later: member 2 excluded, member 3 gone, member 11 new.
    fake.addMember(kSroId, TFakeMember::sample(kSroId * 1000 + 11));
    // One change of each kind, each to a different member, so that a mix-up between new, gone and
    // changed shows in the figures and in the sheets.
    fake.setMemberStatus(kSroId * 1000 + 2, "Исключен");
    fake.removeMember(kSroId * 1000 + 3);
    // The collection asked for the members' own pages too. Without clearing, those requests would
    // fail the loop below, which is about the check alone.
    fake.clearRequests();
    const TConsoleResult checked =
        TConsoleProcess::overLoopback(fake, commandArguments("check", fake, folder), folder.path()).run();
    ASSERT_EQ(checked.exitCode, 0) << checked.errorText().toStdString();
    for (const TRecordedRequest& request : fake.requests())
        EXPECT_TRUE(request.path.ends_with("/member/list")) << request.path;
    // The loop above passes when there are no requests at all, so this makes sure that the check
    // did ask the register.
    EXPECT_FALSE(fake.requests().empty());
    const QString checkPath = QString::fromUtf8(checked.output).trimmed();
    // Of the two workbooks expected next, one is the collection's table and the other is the
    // comparison made by this check.
    EXPECT_TRUE(QFileInfo(checkPath).fileName().startsWith("check")) << checkPath.toStdString();
    // A check makes no table of its own.
    EXPECT_EQ(folder.files("*.xlsx").size(), 2);
    const QString changes =
        QStringLiteral("changes-%1-%2.xlsx").arg(dataName, QFileInfo(checkPath).completeBaseName());
    EXPECT_GE(stampedLine(checked.error, QStringLiteral("Изменения с прошлого сбора (списков сравнено: 1 из 1): новых 1, "
                                                        "выбыло 1, изменилось 1\u00A0— ") +
                                             changes),
              0)
        << checked.errorText().toStdString();
    // The watched member is named together with its old and new status, so the log alone tells
    // what happened to it.
    EXPECT_GE(stampedLine(checked.error, QStringLiteral("Наблюдение: изменения у 1 из 1\u00A0— ООО Участник 78002 (Статус "
                                                        "члена СРО: Является членом → Исключен)")),
              0)
        << checked.errorText().toStdString();

    const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + changes);
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    // The watch list must be the first sheet, the one a reader meets on opening the workbook.
    EXPECT_EQ(book.sheets().first().toObject().value("name").toString(), QStringLiteral("Наблюдение"));
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Наблюдение"), 5, 4),
              QStringList{linkOf(fake, 2) + "|Статус члена СРО: Является членом → Исключен"});
    // Whole lists are compared here and below, so an extra row fails as surely as a missing one.
    // Member 2 stands both in the watch sheet and among the changes.
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Новые"), 9), QStringList{linkOf(fake, 11)});
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Выбыли"), 9), QStringList{linkOf(fake, 3)});
    EXPECT_EQ(TXlsxReadBack::columnTexts(book.sheet("Изменения"), 2, 3), QStringList{linkOf(fake, 2) + "|Статус члена СРО"});

    // The next check compares with this one: member 4 excluded now.
    fake.setMemberStatus(kSroId * 1000 + 4, "Исключен");
    const TConsoleResult again =
        TConsoleProcess::overLoopback(fake, commandArguments("check", fake, folder), folder.path()).run();
    ASSERT_EQ(again.exitCode, 0) << again.errorText().toStdString();
    EXPECT_GE(stampedLine(again.error,
                          QStringLiteral("Изменения с прошлой проверки (списков сравнено: 1 из 1): новых 0, выбыло 0, "
                                         "изменилось 1\u00A0— changes-%1-%2.xlsx")
                              .arg(QFileInfo(checkPath).completeBaseName(),
                                   QFileInfo(QString::fromUtf8(again.output).trimmed()).completeBaseName())),
              0)
        << again.errorText().toStdString();
    // A check is never offered for continuing: the collection is complete.
    const TConsoleResult nothing = TConsoleProcess::overLoopback(
                                       fake, commandArguments("run", fake, folder) << "--continue", folder.path())
                                       .run();
    // With nothing to continue the run does not start, and the code is 2. The unchanged
    // commandArguments() call would otherwise begin a new collection.
    EXPECT_EQ(nothing.exitCode, 2) << nothing.errorText().toStdString();
}

TEST(TConsoleStatusCheckTest, ExitCodesAreTheRuns) {
    // Empty arguments stand for the ordinary check command, which needs the register's address and
    // the folder and so can be built only inside the loop.
    const struct {
        const char* what;
        QStringList arguments;
        bool pageTwoFails;
        int exitCode;
    } cases[] = {
        {"every page read", {}, false, 0},
        {"a page that fails for good", {}, true, 1},
        {"no address", {"check", "--interval", "0"}, false, 2},
        {"an option of run only", {"check", "--skip", "skip.txt"}, false, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        TFakeRegister fake;
        addMembers(fake, kSroId, 25);
        if (item.pageTwoFails) {
            fake.handle(TFakeRegister::memberListPath(kSroId), [&fake](const TRecordedRequest& request) {
                // The comma in the searched text keeps page 20 and the like from matching. The 25
                // members take two pages, so the first is still read and only the second fails; a
                // 404 is given every time, which leaves the check incomplete with code 1.
                return request.body.find("\"page\":2,") != std::string::npos ? status(404) : fake.modelAnswer(request);
            });
        }
        const TTestFolder folder;
        const QStringList arguments = item.arguments.isEmpty() ? commandArguments("check", fake, folder) : item.arguments;
        const TConsoleResult result = TConsoleProcess::overLoopback(fake, arguments, folder.path()).run();
        ASSERT_FALSE(result.abnormal);
        EXPECT_EQ(result.exitCode, item.exitCode) << result.errorText().toStdString();
    }
}

TEST(TConsoleStatusCheckTest, CtrlCStopsACheckWithExitCode130) {
    TFakeRegister fake;
    addMembers(fake, kSroId, 25);
    auto gate = std::make_shared<TGate>();
    // Declared after the register, so it is destroyed before it: a handler still waiting at the
    // gate is let go before the register is taken down, also when the test ends early.
    const TGateRelease releaseOnExit{gate};
    fake.handle(TFakeRegister::memberListPath(kSroId), [gate, &fake](const TRecordedRequest& request) {
        // Page 1 is answered at once and page 2 is held, which keeps the check in the middle of
        // its work until the signal comes.
        if (request.body.find("\"page\":2,") != std::string::npos)
            gate->wait();
        return fake.modelAnswer(request);
    });
    const TTestFolder folder;
    TConsoleProcess check = TConsoleProcess::overLoopback(fake, commandArguments("check", fake, folder), folder.path());
    check.start();
    const QDeadlineTimer deadline(60000);
    // An arrival at the gate proves that the check is running and waiting for page 2; a fixed
    // pause could send the signal too early or too late. After 60 seconds the loop gives up, and
    // the checks below then decide.
    while (gate->arrivals() == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    check.interrupt();
    const TConsoleResult stopped = check.finish();
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program stopped by Ctrl+C.
    EXPECT_EQ(stopped.exitCode, 130) << stopped.errorText().toStdString();
    EXPECT_TRUE(stopped.errorText().contains(QStringLiteral("Проверка не закончена"))) << stopped.errorText().toStdString();
    // Half a list must not be compared: the members of the unread page would look as if they had
    // left.
    EXPECT_TRUE(folder.files("changes-*.xlsx").isEmpty());
}

}  // namespace
