#pragma once

#include "cli/TConsoleCommand.h"

#include <QCommandLineOption>
#include <QList>

// orvanta-cli xlsx: the table for Excel of any results file, as a run writes
// it at its end: for an earlier, stopped or cut off run's file.
class TXlsxCommand final : public TConsoleCommand {
public:
    // For the help.
    static QList<QCommandLineOption> options();

    int execute(const QStringList& arguments) override;
};
