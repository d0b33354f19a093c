#pragma once

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "register/THttpClient.h"

#include <QString>
#include <chrono>
#include <functional>

class QWidget;

// What the window takes from its surroundings. The program fills in the real
// desktop actions; tests answer or record them.
struct TMainFormSettings {
    QString programFolder;  // with a trailing separator
    QString baseUrl;
    THttpClientSettings httpSettings;

    // The TLS library the HTTP client loads from the program folder, which must
    // be there for the program to start; empty where the system provides it.
    QString tlsLibraryFile;

    std::function<void(const QString& url)> openUrl;
    // Empty: the run hands its results file to the desktop itself. Called on
    // the UI thread, once the run's log is saved.
    std::function<TShellOpenOutcome(const QString& path)> openResultsFile;
    std::function<void(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon)> showMessage;
    // A question answered «Да» (true) or «Нет»; Enter gives the default.
    std::function<bool(QWidget* owner, const QString& caption, const QString& text, TDefaultAnswer defaultAnswer)>
        askQuestion;
    // Opens a file of the program's own, such as the guide, on the desktop.
    std::function<void(const QString& path)> openFile;
    // Ends the process; a start-up check that fails calls it with 0.
    std::function<void(int exitCode)> endProcess;
    // How long the program lets a run, stopped because the window closed,
    // finish its end steps before it ends without them.
    std::chrono::milliseconds closingRunDeadline{5000};

    // The desktop's own actions and the TLS library this build loads.
    static TMainFormSettings forProgram(QString programFolder, QString baseUrl);
};
