#pragma once

#include "cli/TConsoleCommand.h"
#include "session/TRunSession.h"

#include <QCommandLineOption>
#include <QList>

// orvanta-cli run: what «СТАРТ» does in the window, for a scheduled job; and
// orvanta-cli check: what «Проверить статусы» does, a run of the other kind.
class TRunCommand final : public TConsoleCommand {
public:
    TRunCommand(TConsoleSetup setup, TRunKind kind) : m_setup(std::move(setup)), m_kind(kind) {}

    // For the help. A check leaves nothing out and continues nothing.
    static QList<QCommandLineOption> options(TRunKind kind);

    int execute(const QStringList& arguments) override;

private:
    TConsoleSetup m_setup;
    TRunKind m_kind;
};
