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
    failures += runConsoleParityTests(argc, argv);
    failures += runStatusCheckWindowTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
