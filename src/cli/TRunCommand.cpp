/*
 * Runs a collection or a status check from the command line, the kind being fixed when the command
 * is made. execute() first checks the whole command line, then looks for a collection to continue,
 * then makes the HTTP client, and only after that the session, so a mistake in the arguments ends
 * the command before any of these exist. The session does the work on the lease it is given and
 * reports through TConsoleReports, which an interrupt also uses to stop it. At the end the outcome
 * becomes one line on the output, the results path, and an exit code.
 */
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

const QString kInterval = QStringLiteral("interval");
const QString kUrls = QStringLiteral("urls");
const QString kSkip = QStringLiteral("skip");
const QString kOutDir = QStringLiteral("out-dir");
const QString kContinue = QStringLiteral("continue");
const QString kQuiet = QStringLiteral("quiet");

}  // namespace

// The list depends on the kind: --skip and --continue are added for a collection alone, and
// --out-dir has a different description for each. The help and execute() both rely on this list,
// so an option added here is known to the parser at once.
QList<QCommandLineOption> TRunCommand::options(TRunKind kind) {
    QList<QCommandLineOption> options{
        QCommandLineOption(kInterval,
                           QStringLiteral("пауза перед запросом страницы списка, целое число секунд "
                                          "(0\u00A0— без паузы); по умолчанию 1, как в окне"),
                           QStringLiteral("СЕКУНДЫ"), QStringLiteral("1")),
        QCommandLineOption(kUrls, QStringLiteral("файл со ссылками, по одной на строке, как urls.txt"),
                           QStringLiteral("ФАЙЛ"))};
    if (kind == TRunKind::Collection) {
        options.append(QCommandLineOption(kSkip,
                                          QStringLiteral("что пропустить, в формате skip.txt; файлы data….csv, "
                                                         "названные в нём без пути, ищутся в папке --out-dir; без "
                                                         "этого параметра skip.txt не читается и ничего не "
                                                         "пропускается"),
                                          QStringLiteral("ФАЙЛ")));
        options.append(QCommandLineOption(kOutDir,
                                          QStringLiteral("папка для data….csv и log-….txt; по умолчанию текущая"),
                                          QStringLiteral("ПАПКА")));
        options.append(QCommandLineOption(
            kContinue,
            QStringLiteral("продолжить последний незаконченный сбор по тем же ссылкам в папке --out-dir: "
                           "собрать только то, чего в нём нет (остановленные, прерванные и не загрузившиеся "
                           "списки, не полученные организации); таблица data….xlsx будет по всему сбору")));
    } else {
        options.append(QCommandLineOption(kOutDir,
                                          QStringLiteral("папка с прошлыми сборами для сравнения, куда пишутся "
                                                         "check….csv, changes-…-check….xlsx и log-….txt; по "
                                                         "умолчанию текущая"),
                                          QStringLiteral("ПАПКА")));
    }
    options.append(QCommandLineOption(kQuiet, QStringLiteral("не выводить лог в поток ошибок")));
    options.append(helpOption());
    return options;
}

int TRunCommand::execute(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ССЫЛКА"), QStringLiteral("ссылка на список членов СРО"),
                                 QStringLiteral("[ССЫЛКА...]"));
    if (parseCommandLine(parser, options(m_kind), arguments)) {
        return showHelp();
    }

    const QString intervalText = parser.value(kInterval);
    bool intervalRead = false;
    // An empty text, "1.5" or a number too large for an int leaves intervalRead false. Zero is
    // accepted and means no pause.
    const int interval = intervalText.toInt(&intervalRead, 10);
    if (!intervalRead || interval < 0) {
        throw TUsageError{
            QStringLiteral("--interval: нужно целое число секунд не меньше 0, а задано «%1»").arg(intervalText)};
    }

    // The address lines, read as the window reads them from urls.txt into
    // its list; then the arguments, each as lines of its own.
    QStringList lines;
    // A file that cannot be read is reported as a wrong argument, so the run does not go on with
    // the positional links alone.
    if (parser.isSet(kUrls)) {
        try {
            lines = addressLines(readTextFile(parser.value(kUrls)).text);
        } catch (const TFailure& failure) {
            throw TUsageError{QStringLiteral("--urls: ") + failure.message()};
        }
    }
    for (const QString& argument : parser.positionalArguments()) {
        lines += addressLines(argument);
    }
    // Tested on both sources together: either --urls or the arguments may be empty as long as the
    // other names an address.
    if (!namesAnAddress(lines.join(QLatin1Char('\n')))) {
        throw TUsageError{noAddressHint(m_setup.baseUrl)};
    }

    QString skipFile;
    // The kind is tested before the parser is asked, because a check's parser has no such option.
    // Without --skip the path stays empty.
    if (m_kind == TRunKind::Collection && parser.isSet(kSkip)) {
        skipFile = fullPath(parser.value(kSkip));
        if (!QFileInfo(skipFile).isFile()) {
            throw TUsageError{QStringLiteral("--skip: файл %1 не найден").arg(skipFile)};
        }
    }
    // The folder must already exist; it is not created here.
    const QString outDir = parser.isSet(kOutDir) ? parser.value(kOutDir) : QDir::currentPath();
    if (!QFileInfo(outDir).isDir()) {
        throw TUsageError{QStringLiteral("--out-dir: папка %1 не найдена").arg(fullPath(outDir))};
    }
    // The folder is passed on with a separator at its end, so that a file name can be joined to it
    // directly. A root such as "/" already ends in one and must not get a second.
    QString folder = QDir::toNativeSeparators(QDir(outDir).absolutePath());
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }

    std::optional<TContinuation> continuation;
    // The earlier collection is looked up by this folder and these links, so both must be final by
    // now. When there is nothing to continue the command ends: starting afresh instead would
    // collect again what the user believes is already there.
    if (m_kind == TRunKind::Collection && parser.isSet(kContinue)) {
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
    // Declared before the session and held until the command returns, so it outlives the run that
    // uses it.
    const std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    TRunSession session(TRunEnvironment::system(folder, m_setup.baseUrl), m_kind);
    session.control().setIntervalSeconds(interval);
    // A reference into the session, so what is set through it must be set before execute() is
    // called below.
    TRunEnvironment& environment = session.environment();
    environment.skipFile = skipFile;
    // Stays empty without --continue, and for a check.
    environment.continuation = std::move(continuation);
    // Nobody sits at the machine to look at it.
    environment.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    // The progress line redraws itself with carriage returns, which would only litter a redirected
    // log, so it needs a terminal as well as the absence of --quiet.
    const bool quiet = parser.isSet(kQuiet);
    TConsoleReports reports(lines, session, quiet ? TLogOutput::None : TLogOutput::ErrorStream,
                            !quiet && isTerminal(TStream::Error) ? TProgressDisplay::Shown : TProgressDisplay::None);

    TRunOutcome outcome;
    {
        // The braces end the watch as soon as the run returns. Its lambda refers to reports, so
        // reports must be declared before it and outlive it.
        const TInterruptWatch interrupts([&] { reports.stop(); });
        outcome = session.execute(*lease, reports);
    }
    // No results path means the run made no results file; nothing is printed, so a script reading
    // the output gets an empty answer.
    if (outcome.resultsPath.isEmpty()) {
        return ConsoleExitCode::NotStarted;
    }
    // The path goes out even when the run was stopped or had failures, and it stands alone there,
    // since the log goes to the error stream.
    writeOutput(outcome.resultsPath + QLatin1Char('\n'));
    // Tested before the errors: a stopped run with failures still returns the interrupted code.
    if (outcome.stopped) {
        return kInterruptedExitCode;
    }
    // What is left to do: the summary's failures, a table that is missing,
    // or a log that is lost. Failures that the recovery pass answered are
    // done with.
    const bool errors = outcome.failures > 0 || outcome.tableFailed || reports.logSaveFailed();
    return errors ? ConsoleExitCode::Errors : ConsoleExitCode::Done;
}
