#include "cli/TRunCommand.h"

#include "cli/Console.h"
#include "cli/ConsoleHelp.h"
#include "cli/ConsoleOutput.h"
#include "cli/TConsoleReports.h"
#include "collections/TContinuation.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "session/AddressList.h"
#include "session/RegisterClient.h"
#include "session/TRunSession.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace {

struct TRunOptions {
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("пауза перед запросом страницы списка, целое число секунд "
                                               "(0 — без паузы); по умолчанию 1, как в окне"),
                                QStringLiteral("СЕКУНДЫ"), QStringLiteral("1")};
    QCommandLineOption urls{QStringLiteral("urls"),
                            QStringLiteral("файл со ссылками, по одной на строке, как urls.txt"),
                            QStringLiteral("ФАЙЛ")};
    QCommandLineOption skip{QStringLiteral("skip"),
                            QStringLiteral("что пропустить, в формате skip.txt; файлы data….csv, названные в "
                                           "нём без пути, ищутся в папке --out-dir; без этого параметра "
                                           "skip.txt не читается и ничего не пропускается"),
                            QStringLiteral("ФАЙЛ")};
    QCommandLineOption outDir{QStringLiteral("out-dir"),
                              QStringLiteral("папка для data….csv и log-….txt; по умолчанию текущая"),
                              QStringLiteral("ПАПКА")};
    QCommandLineOption continueCollection{
        QStringLiteral("continue"),
        QStringLiteral("продолжить последний незаконченный сбор по тем же ссылкам в папке --out-dir: "
                       "собрать только то, чего в нём нет (остановленные, прерванные и не загрузившиеся "
                       "списки, не полученные организации); таблица data….xlsx будет по всему сбору")};
    QCommandLineOption quiet{QStringLiteral("quiet"), QStringLiteral("не выводить лог в поток ошибок")};
    QCommandLineOption help = helpOption();

    QList<QCommandLineOption> all() const { return {interval, urls, skip, outDir, continueCollection, quiet, help}; }
};

}  // namespace

QList<QCommandLineOption> TRunCommand::options() { return TRunOptions().all(); }

int TRunCommand::execute(const QStringList& arguments) {
    const TRunOptions options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    parser.addPositionalArgument(QStringLiteral("ССЫЛКА"), QStringLiteral("ссылка на список членов СРО"),
                                 QStringLiteral("[ССЫЛКА...]"));
    parseArguments(parser, arguments);
    if (parser.isSet(options.help)) {
        return showHelp();
    }

    const QString intervalText = parser.value(options.interval);
    bool intervalRead = false;
    const int interval = intervalText.toInt(&intervalRead, 10);
    if (!intervalRead || interval < 0) {
        throw TUsageError{
            QStringLiteral("--interval: нужно целое число секунд не меньше 0, а задано «%1»").arg(intervalText)};
    }

    // The address lines, read as the window reads them from urls.txt into
    // its list; then the arguments, each as lines of its own.
    QStringList lines;
    if (parser.isSet(options.urls)) {
        try {
            lines = addressLines(readTextFile(parser.value(options.urls)).text);
        } catch (const TFailure& failure) {
            throw TUsageError{QStringLiteral("--urls: ") + failure.message()};
        }
    }
    for (const QString& argument : parser.positionalArguments()) {
        lines += addressLines(argument);
    }
    if (!namesAnAddress(lines.join(QLatin1Char('\n')))) {
        throw TUsageError{noAddressHint(m_setup.baseUrl)};
    }

    QString skipFile;
    if (parser.isSet(options.skip)) {
        skipFile = fullPath(parser.value(options.skip));
        if (!QFileInfo(skipFile).isFile()) {
            throw TUsageError{QStringLiteral("--skip: файл %1 не найден").arg(skipFile)};
        }
    }
    const QString outDir = parser.isSet(options.outDir) ? parser.value(options.outDir) : QDir::currentPath();
    if (!QFileInfo(outDir).isDir()) {
        throw TUsageError{QStringLiteral("--out-dir: папка %1 не найдена").arg(fullPath(outDir))};
    }
    QString folder = QDir::toNativeSeparators(QDir(outDir).absolutePath());
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }

    std::optional<TContinuation> continuation;
    if (parser.isSet(options.continueCollection)) {
        try {
            continuation = TContinuation::offeredFor(folder, lines);
        } catch (const TFailure& failure) {
            return notStarted(QStringLiteral("--continue: ") + failure.message());
        }
        if (!continuation) {
            return notStarted(
                QStringLiteral("--continue: продолжать нечего: в папке %1 нет незаконченного сбора по этим ссылкам")
                    .arg(folder));
        }
    }

    QString clientFailure;
    const std::unique_ptr<THttpClient> client = makeRegisterClient(m_setup.httpSettings, clientFailure);
    if (!client) {
        return notStarted(clientFailure);
    }
    const std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    TRunSession session(TRunEnvironment::system(folder, m_setup.baseUrl));
    session.control().setIntervalSeconds(interval);
    TRunEnvironment& environment = session.environment();
    environment.skipFile = skipFile;
    environment.continuation = std::move(continuation);
    // Nobody sits at the machine to look at it.
    environment.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    const bool quiet = parser.isSet(options.quiet);
    TConsoleReports reports(lines, session, quiet ? TLogOutput::None : TLogOutput::ErrorStream,
                            !quiet && isTerminal(TStream::Error) ? TProgressDisplay::Shown : TProgressDisplay::None);

    TRunOutcome outcome;
    {
        const TInterruptWatch interrupts([&] { reports.stop(); });
        outcome = session.execute(*lease, reports);
    }
    if (outcome.resultsPath.isEmpty()) {
        return ConsoleExitCode::NotStarted;
    }
    writeOutput(outcome.resultsPath + QLatin1Char('\n'));
    if (outcome.stopped) {
        return kInterruptedExitCode;
    }
    // What is left to do: the summary's failures, or a log that is lost.
    // Failures that the recovery pass answered are done with.
    const bool errors = outcome.failures > 0 || reports.logSaveFailed();
    return errors ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}
