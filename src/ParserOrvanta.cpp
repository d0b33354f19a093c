#include "mainform/uMain.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/QtPlatform.h"
#include "register/RegisterApi.h"

#include <QApplication>
#include <QIcon>
#include <curl/curl.h>

#include <cstdlib>

int main(int argc, char* argv[]) {
    // libcurl's global state must be set up before any thread starts, and
    // QApplication may start threads of its own.
    const CURLcode curlReady = curl_global_init(CURL_GLOBAL_DEFAULT);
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
    const int exitCode = QApplication::exec();
    // A run the close stopped still reports its end steps to this thread; the
    // last of them saves the log.
    mainForm.waitForRunAfterClose();
    // The window has saved "urls.txt", and the run's rows and log are on disk.
    // Nothing is left to tear down that the user would miss, and a run past
    // its deadline, an SRO list request in flight, or the libraries' own exit
    // code (seen holding the Windows program after its window had gone) must
    // not keep the process alive.
    endProcessNow(exitCode);
}
