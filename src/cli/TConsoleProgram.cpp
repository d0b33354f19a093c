/*
 * Takes the process from main to one command and back to an exit code. consoleMain prepares
 * libcurl, Qt and the translator, answers a double click, and asks the given function for the
 * setup; execute then lets dispatch pick the command by name and run it. On that path libcurl's
 * global state is set up first and released only after the command is gone.
 */
#include "cli/TConsoleProgram.h"

#include "cli/Console.h"
#include "cli/ConsoleHelp.h"
#include "cli/ConsoleOutput.h"
#include "cli/TChangesCommand.h"
#include "cli/TLoadLinksCommand.h"
#include "cli/TParserTexts.h"
#include "cli/TRunCommand.h"
#include "cli/TXlsxCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <curl/curl.h>

#include <memory>

TConsoleProgram::TConsoleProgram(TConsoleSetup setup) : m_setup(std::move(setup)) {}

// dispatch() also runs the command, so this one catch covers both a bad program line and a bad
// command line. Exceptions of other types pass through.
int TConsoleProgram::execute(const QStringList& arguments) {
    try {
        return dispatch(arguments);
    } catch (const TUsageError& error) {
        return usageError(error.message);
    }
}

int TConsoleProgram::dispatch(const QStringList& arguments) {
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("показать версию"));
    QCommandLineParser parser;
    parser.addOptions({help, version});
    parser.addPositionalArgument(QStringLiteral("команда"),
                                 QStringLiteral("run, check, load-links, xlsx или changes"));
    // What follows the command is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parseArguments(parser, arguments);
    // Only options placed before the command reach this parser: in "run --help" the option is left
    // for run. Help wins over version when both are given.
    if (parser.isSet(help)) {
        return showHelp();
    }
    if (parser.isSet(version)) {
        writeOutput(kConsoleProgram + QLatin1Char(' ') + QStringLiteral(ORVANTA_VERSION) + QLatin1Char('\n'));
        return ConsoleExitCode::Done;
    }
    QStringList commandArguments = parser.positionalArguments();
    if (commandArguments.isEmpty()) {
        throw TUsageError{QStringLiteral("не задана команда")};
    }
    const QString name = commandArguments.takeFirst();
    // QCommandLineParser skips the first element as the program's name, so the command's own
    // parser needs one too: {orvanta-cli, run, --quiet} becomes {orvanta-cli run, --quiet}.
    commandArguments.prepend(arguments.value(0, kConsoleProgram) + QLatin1Char(' ') + name);
    std::unique_ptr<TConsoleCommand> command;
    if (name == QStringLiteral("run")) {
        command = std::make_unique<TRunCommand>(m_setup, TRunKind::Collection);
    } else if (name == QStringLiteral("check")) {
        command = std::make_unique<TRunCommand>(m_setup, TRunKind::StatusCheck);
    } else if (name == QStringLiteral("load-links")) {
        command = std::make_unique<TLoadLinksCommand>(m_setup);
    } else if (name == QStringLiteral("xlsx")) {
        command = std::make_unique<TXlsxCommand>();
    } else if (name == QStringLiteral("changes")) {
        command = std::make_unique<TChangesCommand>();
    } else {
        throw TUsageError{QStringLiteral("неизвестная команда «%1»").arg(name)};
    }
    return command->execute(commandArguments);
}

int consoleMain(int argc, char** argv, const std::function<TConsoleSetup(QStringList& arguments)>& setupFrom) {
    // libcurl's global state must be set up before any thread starts, and the
    // Qt application may start threads of its own.
    const CURLcode curlReady = curl_global_init(CURL_GLOBAL_DEFAULT);
    QCoreApplication application(argc, argv);
    if (curlReady != CURLE_OK) {
        writeError(kConsoleProgram + QStringLiteral(": Не удалось подготовить сетевую библиотеку: ") +
                   QString::fromLocal8Bit(curl_easy_strerror(curlReady)) + QLatin1Char('\n'));
        return ConsoleExitCode::NotStarted;
    }
    keepRunningWhenReadersGo();
    // installTranslator() takes no ownership, so the translator is kept here for the whole run; it
    // is in place before the first parse.
    TParserTexts parserTexts;
    QCoreApplication::installTranslator(&parserTexts);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() <= 1 && hasOwnConsole()) {
        writeOutput(doubleClickText());
        waitForKey();
        curl_global_cleanup();
        return ConsoleExitCode::NotStarted;
    }
    // The function gets the list by reference and may change it, so it has to run before execute()
    // reads the arguments.
    const TConsoleSetup setup = setupFrom(arguments);
    // The temporary program and the command it made are destroyed within this statement, before
    // the cleanup below.
    const int exitCode = TConsoleProgram(setup).execute(arguments);
    curl_global_cleanup();
    return exitCode;
}
