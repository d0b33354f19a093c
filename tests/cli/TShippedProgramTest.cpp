// The shipped orvanta-cli itself: its command line, its help, and a whole run
// whose one request meets a closed loopback port.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// No server listens there, and the shipped program sends nothing anywhere
// else before a member list has answered.
const QString kClosedAddress = QStringLiteral("https://127.0.0.1:1/sro/78/member/list");
// One text with a line break and an indent inside. It is looked for as a whole in both the usage
// errors and the help, so the two must show the same wording and spacing.
const QString kUsageLine = QStringLiteral(
    "orvanta-cli run [--interval СЕКУНДЫ] [--urls ФАЙЛ] [--skip ФАЙЛ] [--out-dir ПАПКА] [--continue] [--quiet]\n"
    "                  [ССЫЛКА...]");

// The message is matched as the start of the error, right after "orvanta-cli: ". It may therefore
// stop early where a full path follows, as in "--skip: файл ".
struct TUsageCase {
    QStringList arguments;
    // What the message must say: the argument it names, or why.
    QString message;
};

// Most cases give a valid address beside the wrong argument, so that a missing address cannot be
// the reason for the refusal.
TEST(TShippedProgramTest, BadUsageNamesTheArgumentAndShowsTheUsage) {
    const TUsageCase cases[] = {
        {{}, QStringLiteral("не задана команда")},
        {{"scrape"}, QStringLiteral("неизвестная команда «scrape»")},
        {{"--verbose", "run"}, QStringLiteral("неизвестный параметр «verbose»")},
        {{"run", "--intervall", "5", kClosedAddress}, QStringLiteral("неизвестный параметр «intervall»")},
        {{"run", kClosedAddress, "--urls"}, QStringLiteral("не задано значение параметра --urls")},
        {{"run", "--quiet=yes", kClosedAddress}, QStringLiteral("параметр --quiet не принимает значения")},
        {{"run", "--interval", "-1", kClosedAddress}, QStringLiteral("--interval: нужно целое число секунд не меньше 0, а задано «-1»")},
        {{"run", "--interval", "1.5", kClosedAddress}, QStringLiteral("--interval: нужно целое число секунд не меньше 0, а задано «1.5»")},
        {{"run", "--urls", "нет-такого.txt"}, QStringLiteral("--urls: Файл нет-такого.txt не найден")},
        {{"run", "--skip", "нет-такого.txt", kClosedAddress}, QStringLiteral("--skip: файл ")},
        {{"run", "--out-dir", "нет-такой", kClosedAddress}, QStringLiteral("--out-dir: папка ")},
        {{"run", "слово", "ещё слово"},
         QStringLiteral("Задайте ссылку на страницу со списком организаций!\nПример: "
                        "https://reestr.orvanta.ru/sro/78/member/list")},
        {{"load-links", "лишнее"}, QStringLiteral("лишний аргумент «лишнее»")},
        {{"xlsx"}, QStringLiteral("не задан файл результатов")},
        {{"xlsx", "data1.csv", "data2.csv"}, QStringLiteral("лишний аргумент «data2.csv»")},
        {{"xlsx", "нет-такого.csv"}, QStringLiteral("файл ")},
    };
    for (const TUsageCase& test : cases) {
        SCOPED_TRACE(test.arguments.join(' ').toStdString());
        // A new folder for each case, which is also the program's current folder: the relative
        // names in the cases are sure to be missing there, and anything the program wrote would be
        // seen.
        const TTestFolder folder;

        const TConsoleResult result = TConsoleProcess::shipped(test.arguments, folder.path()).run();

        ASSERT_FALSE(result.abnormal);
        // 2 means the command line was refused; a run that started and met errors ends with 1.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
        const QString error = result.errorText();
        EXPECT_TRUE(error.startsWith(QStringLiteral("orvanta-cli: ") + test.message)) << error.toStdString();
        EXPECT_TRUE(error.contains(kUsageLine)) << error.toStdString();
        // Subfolders count here as well as files, so an output folder made too early would fail
        // this.
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing is written";
    }
}

// Help that was asked for goes to standard output with code 0, while the usage shown after a
// mistake goes to stderr with code 2.
TEST(TShippedProgramTest, HelpAndVersion) {
    const TTestFolder folder;
    const TConsoleResult help = TConsoleProcess::shipped({"--help"}, folder.path()).run();
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.error.isEmpty());
    const QString text = QString::fromUtf8(help.output);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Использование:\n"))) << text.toStdString();
    // One sample from each part of the help: the usage, an option of run, an option of another
    // command, and the exit codes.
    for (const QString& part : {kUsageLine, QStringLiteral("--interval СЕКУНДЫ"), QStringLiteral("--output ФАЙЛ"),
                                QStringLiteral("130  запуск остановлен по Ctrl+C")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    }
    // Each command's own help is the same text.
    for (const QStringList& arguments : {QStringList{"run", "--help"}, QStringList{"load-links", "-h"}}) {
        // "run --help" names no address, so the help must be given before the arguments of run are
        // checked.
        const TConsoleResult commandHelp = TConsoleProcess::shipped(arguments, folder.path()).run();
        EXPECT_EQ(commandHelp.exitCode, 0);
        EXPECT_EQ(commandHelp.output, help.output);
    }

    const TConsoleResult version = TConsoleProcess::shipped({"--version"}, folder.path()).run();
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, QByteArray("orvanta-cli 1.0\n"));
}

// The shipped program's whole path, from its command line to its exit code:
// the member list fails, is asked again in the recovery pass, fails again.
TEST(TShippedProgramTest, RunWhoseRegisterDoesNotAnswerEndsWithErrors) {
    const TTestFolder folder;

    // 0 is the smallest interval the command line takes.
    const TConsoleResult result =
        TConsoleProcess::shipped({"run", "--interval", "0", kClosedAddress}, folder.path()).run();

    ASSERT_FALSE(result.abnormal);
    // The run went through to its end but had errors, hence 1 and not 2.
    EXPECT_EQ(result.exitCode, 1) << result.errorText().toStdString();
    // The current folder is the default output folder.
    const QStringList resultsFiles = folder.files(QStringLiteral("data*.csv"));
    // Stops the test here when there is no file, because front() below needs one.
    ASSERT_EQ(resultsFiles.size(), 1);
    // Standard output holds just the full path of the results file, even though no organisation
    // was written to it.
    EXPECT_EQ(result.output, (folder.path() + resultsFiles.front() + QLatin1Char('\n')).toUtf8());
    EXPECT_EQ(folder.files(QStringLiteral("log-*.txt")).size(), 1);
    const QString error = result.errorText();
    // The same address fails twice, in the first pass and in the recovery pass, so two error lines
    // are logged. The total below counts it once, as one address that was not read.
    EXPECT_EQ(error.count(QStringLiteral(": Ошибка: ")), 2) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(": Итого: записано организаций: 0, ошибок: 1\n")));
}

}  // namespace
