#pragma once

#include "cli/TProgressLine.h"
#include "session/TLogStore.h"
#include "scraping/TRunReports.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <mutex>

class TRunSession;

// How the console shows a run.
enum class TLogOutput { ErrorStream, None };
enum class TProgressDisplay { Shown, None };

// The run's reports on a console. The log lines go to the error stream as
// they come, stamped as in the window, and into the log file at the end,
// byte for byte the window's; on a terminal a progress line stands below
// them, cleared before each log line and drawn again after it.
//
// The run reports on its own thread; a Ctrl-C calls stop() on another. A
// mutex keeps their writes apart.
class TConsoleReports final : public TRunReports {
public:
    // The log file is the session's.
    TConsoleReports(QStringList addressLines, TRunSession& session, TLogOutput logOutput, TProgressDisplay progress);

    // What the window's Stop does, unless the run has already ended.
    void stop();

    // The log file could not be written; said on the error stream in any case.
    bool logSaveFailed() const;

    QStringList runStarting() override;
    void runEnded() override;
    void saveLogSoFar(const QString& note) override;
    void addLogLine(const QString& text) override;
    void updateProgress(qint32 position, qint32 maximum) override;
    void updateStagesProgress(qint32 position, qint32 maximum) override;
    void loadingPage(const QString& address, qint32 page) override;

private:
    // With the mutex held.
    void addLine(const QString& line);
    void drawProgress();
    void clearProgress();
    // Throws TFailure.
    void saveLogFile(const QByteArray& tail);

    const QStringList m_addressLines;
    TRunSession& m_session;
    const TLogOutput m_logOutput;
    const TProgressDisplay m_progressDisplay;

    mutable std::mutex m_mutex;
    TLogStore m_log;
    TProgressLine m_progress;
    QElapsedTimer m_clock;
    qsizetype m_progressShown = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_logSaveFailed = false;
};
