#include "mainform/uMain.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/QtPlatform.h"
#include "register/RegisterApi.h"

#include <QApplication>
#include <QIcon>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// How long the libraries' own teardown may take once the window has gone
// before the process is ended without it.
constexpr std::chrono::seconds kTeardownGrace(10);

// The exit code of a process the teardown held past its grace period: one the
// program gives for nothing else, so a test sees that the end was forced.
constexpr int kForcedEndExitCode = 3;

// Ends the process should returning from main not end it in time. Never
// joined: a process that ends in time takes the sleeping thread with it. On
// Windows the process exit ends this thread before the libraries' detach
// code runs, so the grace covers the teardown up to the return only.
void endProcessIfTeardownHangs() {
    std::thread([] {
        std::this_thread::sleep_for(kTeardownGrace);
        endProcessNow(kForcedEndExitCode);
    }).detach();
}

}  // namespace

int main(int argc, char* argv[]) {
    keepRegularExpressionsInterpreted();
    // libcurl's global state must be set up before any thread starts, and
    // QApplication may start threads of its own.
    const CURLcode curlReady = curl_global_init(CURL_GLOBAL_DEFAULT);
    int exitCode = EXIT_SUCCESS;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(applicationTitle());
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/ParserOrvanta.png")));
        if (curlReady != CURLE_OK) {
            showMessageBox(nullptr, applicationTitle(),
                           QStringLiteral("Не удалось подготовить сетевую библиотеку: ") +
                               QString::fromLocal8Bit(curl_easy_strerror(curlReady)),
                           TMessageIcon::Error);
            return EXIT_FAILURE;
        }

        TMainForm mainForm(TMainFormSettings::forProgram(programFolder(), registerBaseUrl()));
        mainForm.show();
        exitCode = QApplication::exec();
        // A run the close stopped still reports its end steps to this thread;
        // the last of them saves the log.
        mainForm.waitForRunAfterClose();
        if (mainForm.hasBackgroundWork()) {
            // A run past its closing deadline waits for a report no event loop
            // will run any more, and an SRO list request in flight holds its
            // thread: neither may keep the process alive. urls.txt, the rows
            // and the log saved before the table are on disk; a table cut off
            // is left under its temporary name, which the next run removes.
            endProcessNow(exitCode);
        }
        endProcessIfTeardownHangs();
        // The window goes here with its HTTP client and the multi handle, and
        // the application object after it: no thread of the program's is left.
    }
    curl_global_cleanup();
    return exitCode;
}
