#pragma once

#include "register/THttpClient.h"

#include <QString>
#include <QStringList>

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

// One command of orvanta-cli (run, check, load-links, xlsx, changes).
class TConsoleCommand {
public:
    virtual ~TConsoleCommand() = default;

    // arguments[0] names the program and the command. Returns the exit code.
    // Throws TUsageError (ConsoleOutput.h) for a command line it cannot work
    // with.
    virtual int execute(const QStringList& arguments) = 0;
};
