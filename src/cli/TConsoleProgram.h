#pragma once

#include "register/THttpClient.h"

#include <QString>
#include <QStringList>
#include <functional>

// Where the console program finds the register. The shipped program's is the
// register itself, trusted through the system's roots.
struct TConsoleSetup {
    QString baseUrl;
    THttpClientSettings httpSettings;
};

namespace ConsoleExitCode {
inline constexpr int Done = 0;
inline constexpr int Errors = 1;
// Bad usage, or a run that could not start.
inline constexpr int NotStarted = 2;
}  // namespace ConsoleExitCode

// orvanta-cli: the window's run and its SRO link loader from a command line,
// over the same core; and the table of any results file.
class TConsoleProgram {
public:
    explicit TConsoleProgram(TConsoleSetup setup);

    // arguments[0] is the program's name. Returns the exit code.
    int execute(const QStringList& arguments);

private:
    int runCommand(const QStringList& arguments);
    int loadLinksCommand(const QStringList& arguments);
    int xlsxCommand(const QStringList& arguments);

    TConsoleSetup m_setup;
};

// The entry of every build of the console program: libcurl's global set-up
// before any thread starts, a Qt application, then the program. setupFrom
// gives the setup, and may take arguments of its own after the program's name.
int consoleMain(int argc, char** argv, const std::function<TConsoleSetup(QStringList& arguments)>& setupFrom);
