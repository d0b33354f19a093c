#pragma once

#include "cli/TConsoleCommand.h"

#include <QStringList>
#include <functional>

// orvanta-cli: the window's run and its SRO link loader from a command line,
// over the same core; the table of any results file, and two compared. Reads
// the command and hands the rest to it.
class TConsoleProgram {
public:
    explicit TConsoleProgram(TConsoleSetup setup);

    // arguments[0] is the program's name. Returns the exit code.
    int execute(const QStringList& arguments);

private:
    int dispatch(const QStringList& arguments);

    TConsoleSetup m_setup;
};

// The entry of every build of the console program: libcurl's global set-up
// before any thread starts, a Qt application, then the program. setupFrom
// gives the setup, and may take arguments of its own after the program's name.
int consoleMain(int argc, char** argv, const std::function<TConsoleSetup(QStringList& arguments)>& setupFrom);
