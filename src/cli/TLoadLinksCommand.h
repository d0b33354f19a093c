#pragma once

#include "cli/TConsoleCommand.h"

#include <QCommandLineOption>
#include <QList>

// orvanta-cli load-links: what «Загрузить ссылки на все СРО» does in the
// window: every SRO's member list address, a line each.
class TLoadLinksCommand final : public TConsoleCommand {
public:
    explicit TLoadLinksCommand(TConsoleSetup setup) : m_setup(std::move(setup)) {}

    // For the help.
    static QList<QCommandLineOption> options();

    int execute(const QStringList& arguments) override;

private:
    TConsoleSetup m_setup;
};
