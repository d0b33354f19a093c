// orvanta-cli over the loopback register, for the tests that start the console
// program as a process: the program's own code, with the register's base URL
// and the CA file to trust taken from the first two arguments. Built for the
// tests only; never installed.
#include "cli/TConsoleProgram.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <base URL> <CA file> [orvanta-cli arguments...]\n", argv[0]);
        return 2;
    }
    return consoleMain(argc, argv, [](QStringList& arguments) {
        TConsoleSetup setup;
        setup.baseUrl = arguments.takeAt(1);
        setup.httpSettings.caFile = arguments.takeAt(1);
        return setup;
    });
}
