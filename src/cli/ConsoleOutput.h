#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the console program's commands write and how they refuse a command line.

extern const QString kConsoleProgram;

// Text on the output stream (a path, the help) and on the error stream (the
// log, counts, failures).
void writeOutput(const QString& text);
void writeError(const QString& text);

// A command line a command cannot work with; the message says why. The
// program answers it with the usage and exit code 2.
struct TUsageError {
    QString message;
};

// A command that cannot begin its work (the client cannot be set up, a file
// is not a results file, nothing to continue): the reason on the error
// stream. Returns exit code 2.
int notStarted(const QString& message);

// Parses the program's or a command's arguments. Throws TUsageError.
void parseArguments(QCommandLineParser& parser, const QStringList& arguments);

// Reads a command's arguments with its options. True when the help is asked
// for: the command then shows it and does nothing else. Throws TUsageError.
bool parseCommandLine(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
                      const QStringList& arguments);

// Every command takes it.
QCommandLineOption helpOption();

// A file named on the command line, as a full path in the system's form.
QString fullPath(const QString& path);
