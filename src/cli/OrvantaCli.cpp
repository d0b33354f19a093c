/*
 * Starts the console program with the register's address and HTTP settings.
 */
#include "cli/TConsoleProgram.h"
#include "register/RegisterApi.h"

int main(int argc, char* argv[]) {
    return consoleMain(argc, argv, [](QStringList&) {
        return TConsoleSetup{registerBaseUrl(), THttpClientSettings::forProgram()};
    });
}
