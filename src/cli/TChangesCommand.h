#pragma once

#include "cli/TConsoleCommand.h"

#include <QCommandLineOption>
#include <QList>

// orvanta-cli changes: what changed between two results files, as a table.
// The counts go to the error stream, the table's path to the output.
class TChangesCommand final : public TConsoleCommand {
public:
    // For the help.
    static QList<QCommandLineOption> options();

    // A file that is not a results file is refused before anything is
    // written (TUsageError).
    int execute(const QStringList& arguments) override;
};
