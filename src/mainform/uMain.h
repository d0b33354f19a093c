#pragma once

#include "collections/TContinuation.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextFile.h"
#include "register/THttpClient.h"
#include "session/TSroLinkPaging.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TFlatButton;
class TGradientProgressBar;
class TLogMemo;
class TScraper;
struct TRegisterResponse;

// The application's title: the program sets it, and it captions the boxes of
// failures that leave a handler.
QString applicationTitle();

// The text of the box that shows a failure escaping a handler: the message,
// with "." appended when its last character's code is above that of ".".
QString failureBoxText(const QString& message);

// The question a close asks when the list of links cannot be saved.
QString closeWithoutSavingText(const QString& failure);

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
    // A question answered «Да» (true) or «Нет».
    std::function<bool(QWidget* owner, const QString& caption, const QString& text)> askQuestion;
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

// The application's only window: the address list, the log, run control, the
// SRO link loader and the two progress bars the run reports to.
class TMainForm final : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(TMainFormSettings settings, QWidget* parent = nullptr);
    ~TMainForm() override;

    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // True while a run or an SRO list load is in progress, or one of their
    // threads has not finished yet. When it is still true after the window
    // has closed and waitForRunAfterClose has returned, the program ends the
    // process at once: a worker may be waiting for a report that no event
    // loop will run any more.
    bool hasBackgroundWork() const;

    // UI thread, after the window has closed. A run the close stopped still
    // has its end steps to report (the summary, the stop hint, the log file):
    // serves them until the run has ended or the closing-run deadline, counted
    // from the close, has passed. True when no run is left.
    bool waitForRunAfterClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a control sits in the window's design size and which of the
    // window's edges it follows (a set of flags of uMain.cpp's Anchor).
    struct TPlacement {
        QWidget* control;
        QRect designGeometry;
        int anchors;
    };

    void createControls();
    void place(QWidget* control, QRect designGeometry, int anchors);
    void applyAnchors();

    // Event handlers, all on the UI thread.
    void FormShow();
    void FormClose();
    bool LogsMemoKeyDown(const QKeyEvent* event);
    bool UrlsMemoKeyDown(const QKeyEvent* event);
    void OpenSiteButtonClick();
    void StartButtonClick();
    std::optional<TContinuation> offerContinuation();
    void PauseButtonClick();
    void StopButtonClick();
    void Button1Click();
    void openGuide();

    bool passesStartupChecks();
    void stopRunForClosing();
    bool runIsAlive() const;
    void loadAddressList();

    // The SRO link loader's steps between its requests.
    void requestSroListPage();
    void sroListPageArrived(const TRegisterResponse& response);
    void sroListPageFailed(const QString& failureMessage);
    void advanceSroListPage();
    void finishSroLoad();

    void addLogLine(const QString& text);
    void showFailure(const QString& message);
    // Runs a handler and shows what escapes it.
    void guarded(const std::function<void()>& handler);

    QString urlsFilePath() const;

    TMainFormSettings m_settings;

    QPushButton* OpenSiteButton = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPlainTextEdit* UrlsMemo = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QSpinBox* IntervalSpinEdit = nullptr;
    TFlatButton* StartButton = nullptr;
    TFlatButton* PauseButton = nullptr;
    TFlatButton* StopButton = nullptr;
    QLabel* Label2 = nullptr;
    TLogMemo* LogsMemo = nullptr;
    TGradientProgressBar* ProgressBar = nullptr;
    TGradientProgressBar* StagesProgressBar = nullptr;
    std::vector<TPlacement> m_placements;

    // A lease keeps the client's state alive, so a thread still using it
    // outlives the window safely. None when the client could not be set up:
    // the window then refuses to start with m_clientFailure.
    std::unique_ptr<THttpClient> IdHTTP1;
    QString m_clientFailure;

    QPointer<TScraper> CurrentWorker;
    // The thread of the latest run, until it has returned and deleted itself.
    QPointer<TScraper> m_latestWorker;

    struct TSroLoad {
        std::shared_ptr<THttpClient::TLease> lease;
        TSroLinkPaging paging;
        // The list keeps what the user had until a page brings an SRO.
        bool listReplaced = false;
    };
    std::unique_ptr<TSroLoad> m_sroLoad;

    TTextEncoding m_urlsEncoding = TTextEncoding::DefaultCodePage;
    bool m_shown = false;
    bool m_startupRefused = false;
    bool m_closing = false;
    QElapsedTimer m_closedDuringRun;
};
