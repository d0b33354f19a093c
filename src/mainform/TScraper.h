#pragma once

#include "collections/TContinuation.h"
#include "platform/Platform.h"
#include "register/THttpClient.h"
#include "scraping/TRunReports.h"
#include "session/TRunSession.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QWidget;
class TLogMemo;

// The run's thread. The window creates it, fills in the references and starts
// it; it deletes itself when its body returns. It touches the window's
// controls only inside its report operations, which run on the UI thread
// while the worker waits for them.
class TScraper final : public QThread, private TRunReports {
    Q_OBJECT

public:
    TScraper(QString programFolder, QString baseUrl, TRunKind kind);
    ~TScraper() override;

    // References handed over by the window before the start (not owned), and
    // the lease on the window's HTTP client, which the run holds to its end.
    TLogMemo* LogsMemo = nullptr;
    QPlainTextEdit* UrlsMemo = nullptr;
    QWidget* StartButton = nullptr;
    // «Проверить статусы», idle with Start.
    QWidget* CheckStatusButton = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QProgressBar* StagesProgressBar = nullptr;
    QSpinBox* IntervalSpinEdit = nullptr;
    std::unique_ptr<THttpClient::TLease> HTTP;

    // Called on the UI thread by the window's run control.
    TRunSession& session() { return m_session; }
    // UI thread, when the window closes during the run: the end steps run,
    // but nobody is left to look at the results file.
    void leaveResultsUnopened() { m_leaveResultsUnopened = true; }

    // Tests replace the desktop "open" action; the program leaves it. Called
    // on the UI thread, after the log has been saved.
    std::function<TShellOpenOutcome(const QString& path)> openResultsFile;
    // The collection the run continues, when the user chose to continue one.
    std::optional<TContinuation> continuation;

signals:
    // Emitted on the UI thread from the last report, after the controls are
    // enabled again: the window clears its reference to the worker here. The
    // watched organisations whose status changed or that left, a line each.
    void runFinished(const QStringList& watchAlerts);

protected:
    void run() override;
    // UI thread: runs a report operation the worker has posted.
    bool event(QEvent* event) override;

private:
    // The run's body, on the worker thread.
    void Execute();

    // Report operations: UI thread only.
    void UpdateRunState();
    void AddLogLine();
    void UpdateProgress();
    void UpdateStagesProgress();
    void SaveLogSoFar();
    void OpenResultsFile();
    // Throws TFailure.
    void saveLogFile(const QString& note);

    // TRunReports, called on the worker thread.
    QStringList runStarting() override;
    void runEnded() override;
    void saveLogSoFar(const QString& note) override;
    void addLogLine(const QString& text) override;
    void updateProgress(qint32 position, qint32 maximum) override;
    void updateStagesProgress(qint32 position, qint32 maximum) override;
    void watchedChanged(const QStringList& alerts) override;

    using TReportOperation = void (TScraper::*)();
    class TReportEvent;
    void synchronize(TReportOperation operation);

    TRunSession m_session;
    std::atomic<bool> m_leaveResultsUnopened{false};

    // Report fields: written by the worker before a report, read by it.
    QString LogMessageText;
    bool CursorHourGlass = false;
    qint32 ProgressBarPosition = 0;
    qint32 ProgressBarMax = 0;
    qint32 StagesProgressBarPosition = 0;
    qint32 StagesProgressBarMax = 0;
    QStringList m_addressLines;
    QString m_logNote;
    QStringList m_watchAlerts;
    QString m_openPath;
    TShellOpenOutcome m_openOutcome = TShellOpenOutcome::Opened;

    // UI thread only: the desktop "open" action.
    std::function<TShellOpenOutcome(const QString& path)> m_open;

    // The hand-over of one report: set by the worker when it posts the
    // operation, cleared by the UI thread once the operation has run.
    std::mutex m_reportMutex;
    std::condition_variable m_reportDone;
    bool m_reportPending = false;
};
