#pragma once

#include "collections/TContinuation.h"
#include "mainform/TAnchorLayout.h"
#include "mainform/TMainFormSettings.h"
#include "platform/TextFile.h"
#include "register/THttpClient.h"
#include "session/TRunSession.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
class TSroLinkLoader;

// The application's title: the program sets it, and it captions the boxes of
// failures that leave a handler.
QString applicationTitle();

// The text of the box that shows a failure escaping a handler: the message,
// with "." appended when its last character's code is above that of ".".
QString failureBoxText(const QString& message);

// The question a close asks when the list of links cannot be saved.
QString closeWithoutSavingText(const QString& failure);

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
    void createControls();
    void place(QWidget* control, QRect designGeometry, int anchors);

    // Event handlers, all on the UI thread.
    void FormShow();
    void FormClose();
    bool LogsMemoKeyDown(const QKeyEvent* event);
    bool UrlsMemoKeyDown(const QKeyEvent* event);
    void OpenSiteButtonClick();
    void StartButtonClick();
    void CheckStatusButtonClick();
    void startRun(TRunKind kind);
    std::optional<TContinuation> offerContinuation();
    void PauseButtonClick();
    void StopButtonClick();
    void Button1Click();
    void openGuide();

    bool passesStartupChecks();
    void stopRunForClosing();
    bool runIsAlive() const;
    void loadAddressList();

    void addLogLine(const QString& text);
    void showWatchAlerts(const QStringList& alerts);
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
    TFlatButton* CheckStatusButton = nullptr;
    QLabel* Label2 = nullptr;
    TLogMemo* LogsMemo = nullptr;
    TGradientProgressBar* ProgressBar = nullptr;
    TGradientProgressBar* StagesProgressBar = nullptr;
    TAnchorLayout m_layout;

    // A lease keeps the client's state alive, so a thread still using it
    // outlives the window safely. None when the client could not be set up:
    // the window then refuses to start with m_clientFailure.
    std::unique_ptr<THttpClient> IdHTTP1;
    QString m_clientFailure;

    QPointer<TScraper> CurrentWorker;
    // The thread of the latest run, until it has returned and deleted itself.
    QPointer<TScraper> m_latestWorker;

    TSroLinkLoader* m_sroLoader = nullptr;

    TTextEncoding m_urlsEncoding = TTextEncoding::DefaultCodePage;
    bool m_shown = false;
    bool m_startupRefused = false;
    QElapsedTimer m_closedDuringRun;
};
