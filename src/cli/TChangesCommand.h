#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// A command line a command cannot work with; the message says why.
struct TUsageError {
    QString message;
};

// orvanta-cli changes: what changed between two results files, as a table.
class TChangesCommand {
public:
    // For the help.
    static QList<QCommandLineOption> options();

    // arguments[0] names the program and the command. Throws TUsageError.
    explicit TChangesCommand(const QStringList& arguments);

    bool helpWanted() const { return m_helpWanted; }

    // Writes the table; the counts go to the error stream, the table's path to
    // the output. Returns the exit code. Throws TUsageError, before anything
    // is written, when a file is not a results file.
    int execute() const;

private:
    bool m_helpWanted = false;
    QString m_oldPath;
    QString m_newPath;
    QString m_tablePath;
};
