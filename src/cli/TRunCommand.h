#pragma once

#include "cli/TConsoleCommand.h"

#include <QCommandLineOption>
#include <QList>

// orvanta-cli run: what «СТАРТ» does in the window, for a scheduled job.
class TRunCommand final : public TConsoleCommand {
public:
    explicit TRunCommand(TConsoleSetup setup) : m_setup(std::move(setup)) {}

    // For the help.
    static QList<QCommandLineOption> options();

    int execute(const QStringList& arguments) override;

private:
    TConsoleSetup m_setup;
};
