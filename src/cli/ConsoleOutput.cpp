/*
 * Passes Qt strings to the console streams as UTF-16 and gives the commands one way to parse:
 * options are added, the arguments parsed, and a failure becomes a TUsageError for the caller to
 * answer.
 */
#include "cli/ConsoleOutput.h"

#include "cli/Console.h"
#include "cli/TConsoleCommand.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

const QString kConsoleProgram = QStringLiteral("orvanta-cli");

void writeOutput(const QString& text) { writeText(TStream::Output, text.toStdU16String()); }
void writeError(const QString& text) { writeText(TStream::Error, text.toStdU16String()); }

int notStarted(const QString& message) {
    writeError(kConsoleProgram + QStringLiteral(": ") + message + QLatin1Char('\n'));
    return ConsoleExitCode::NotStarted;
}

// parse() is used rather than process(), which would print its own message and exit the program.
void parseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.parse(arguments))
        throw TUsageError{parser.errorText()};
}

bool parseCommandLine(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                      const QStringList& arguments) {
    parser.addOptions(options);
    parseArguments(parser, arguments);
    // Looked up by name, so the options passed in have to include helpOption().
    return parser.isSet(QStringLiteral("help"));
}

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("показать эту справку"));
}

QString fullPath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }
