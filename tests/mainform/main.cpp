#include "support/TCurlGlobal.h"

#include <QApplication>

int runMainFormTests(int argc, char** argv);
int runRunControlTests(int argc, char** argv);
int runSroLinkLoaderTests(int argc, char** argv);
int runLogMemoTests(int argc, char** argv);
int runFullDiskTests(int argc, char** argv);
int runConsoleParityTests(int argc, char** argv);
int runStatusCheckWindowTests(int argc, char** argv);

int main(int argc, char** argv) {
    const TCurlGlobal curl;
    QApplication application(argc, argv);
    int failures = 0;
    failures += runMainFormTests(argc, argv);
    failures += runRunControlTests(argc, argv);
    failures += runSroLinkLoaderTests(argc, argv);
    failures += runLogMemoTests(argc, argv);
    failures += runFullDiskTests(argc, argv);
    failures += runStatusCheckWindowTests(argc, argv);
    // Last: it starts other processes (QProcess), and under ThreadSanitizer
    // a process that has forked while threads ran may start no thread again
    // ("starting new threads after multi-threaded fork"), so any test after
    // it that runs a worker would die there.
    failures += runConsoleParityTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
