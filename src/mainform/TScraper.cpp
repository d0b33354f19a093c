#include "mainform/TScraper.h"

#include "mainform/TLogMemo.h"
#include "platform/QtPlatform.h"
#include "platform/TFailure.h"
#include "session/AddressList.h"
#include "session/RunLog.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <algorithm>

TScraper::TScraper(QString programFolder, QString baseUrl, TRunKind kind)
    : m_session(TRunEnvironment::system(programFolder, baseUrl), kind) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TScraper::~TScraper() = default;

void TScraper::run() { Execute(); }

void TScraper::Execute() {
    TRunEnvironment& environment = m_session.environment();
    m_open = openResultsFile ? openResultsFile : environment.openResultsFile;
    // The shell's "open" runs on the UI thread, where COM is set up and where
    // a box the shell might show has its owner, never on the worker.
    environment.openResultsFile = [this](const QString& path) {
        m_openPath = path;
        synchronize(&TScraper::OpenResultsFile);
        return m_openOutcome;
    };
    environment.continuation = continuation;
    m_session.execute(*HTTP, *this);
}

// A report operation on its way to the UI thread.
class TScraper::TReportEvent final : public QEvent {
public:
    explicit TReportEvent(TReportOperation operation) : QEvent(eventType()), m_operation(operation) {}

    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    TReportOperation operation() const { return m_operation; }

private:
    TReportOperation m_operation;
};

// Worker thread. The report fields are written; the operation is posted to
// the UI thread and the worker waits until it has run, so the UI thread
// always reads a consistent set.
void TScraper::synchronize(TReportOperation operation) {
    std::unique_lock lock(m_reportMutex);
    m_reportPending = true;
    QCoreApplication::postEvent(this, new TReportEvent(operation));
    m_reportDone.wait(lock, [this] { return !m_reportPending; });
}

bool TScraper::event(QEvent* event) {
    // The worker holds the lock until it waits: taking it here orders the
    // worker's writes (the event and the report fields) before the reads.
    { const std::lock_guard lock(m_reportMutex); }
    if (event->type() != TReportEvent::eventType())
        return QThread::event(event);
    (this->*static_cast<TReportEvent*>(event)->operation())();
    {
        const std::lock_guard lock(m_reportMutex);
        m_reportPending = false;
    }
    m_reportDone.notify_one();
    return true;
}

QStringList TScraper::runStarting() {
    CursorHourGlass = true;
    synchronize(&TScraper::UpdateRunState);
    return m_addressLines;
}

void TScraper::runEnded() {
    // The run is done with the client: hand it back before the window learns
    // the run has ended, so a load started right after finds it free.
    HTTP.reset();
    CursorHourGlass = false;
    synchronize(&TScraper::UpdateRunState);
}

void TScraper::saveLogSoFar(const QString& note) {
    m_logNote = note;
    synchronize(&TScraper::SaveLogSoFar);
}

void TScraper::addLogLine(const QString& text) {
    LogMessageText = text;
    synchronize(&TScraper::AddLogLine);
}

void TScraper::updateProgress(qint32 position, qint32 maximum) {
    ProgressBarPosition = position;
    ProgressBarMax = maximum;
    synchronize(&TScraper::UpdateProgress);
}

// Read on the UI thread by the last report, which comes after.
void TScraper::watchedChanged(const QStringList& alerts) { m_watchAlerts = alerts; }

void TScraper::updateStagesProgress(qint32 position, qint32 maximum) {
    StagesProgressBarPosition = position;
    StagesProgressBarMax = maximum;
    synchronize(&TScraper::UpdateStagesProgress);
}

namespace {
// A bar's minimum is 0: a negative maximum becomes 0, a position beyond the
// maximum becomes the maximum; the tooltip tells what the bar then holds.
void showOnBar(QProgressBar* bar, qint32 position, qint32 maximum) {
    const qint32 barMaximum = std::max(maximum, 0);
    const qint32 barPosition = std::clamp(position, 0, barMaximum);
    bar->setMaximum(barMaximum);
    bar->setValue(barPosition);
    bar->setToolTip(QStringLiteral("%1 из %2, осталось %3").arg(barPosition).arg(barMaximum).arg(barMaximum - barPosition));
}
}  // namespace

void TScraper::UpdateRunState() {
    if (CursorHourGlass) {
        m_addressLines = addressLines(UrlsMemo->toPlainText());
        LogsMemo->clearLog();
        for (const QString& line : runStartingLogLines(m_addressLines)) {
            LogsMemo->appendLine(line);
        }
        UrlsMemo->setEnabled(false);
        StartButton->setEnabled(false);
        CheckStatusButton->setEnabled(false);
        m_session.control().setIntervalSeconds(IntervalSpinEdit->value());
        connect(IntervalSpinEdit, &QSpinBox::valueChanged, this,
                [this](int seconds) { m_session.control().setIntervalSeconds(seconds); });
        return;
    }
    LogsMemo->appendLine(runFinishedLogLine());
    try {
        saveLogFile({});
    } catch (const TFailure& failure) {
        LogsMemo->appendLine(stampedLogLine(QStringLiteral("Ошибка: ") + failure.message()));
    }
    UrlsMemo->setEnabled(true);
    StartButton->setEnabled(true);
    CheckStatusButton->setEnabled(true);
    emit runFinished(m_watchAlerts);
}

// A failure here is not logged: the save at the run's end meets it again
// and says it then, once.
void TScraper::SaveLogSoFar() {
    try {
        saveLogFile(stampedLogLine(m_logNote));
    } catch (const TFailure&) {
    }
}

void TScraper::saveLogFile(const QString& note) { LogsMemo->saveLog(m_session.logFilePath(), note); }

// Nobody is left to look at the file once the window has closed.
void TScraper::OpenResultsFile() {
    m_openOutcome = m_leaveResultsUnopened ? TShellOpenOutcome::Opened : m_open(m_openPath);
}

void TScraper::AddLogLine() { LogsMemo->appendLine(stampedLogLine(LogMessageText)); }

void TScraper::UpdateProgress() {
    showOnBar(ProgressBar, ProgressBarPosition, ProgressBarMax);
    // Pause and Stop clicks are handled here while the worker waits.
    QCoreApplication::processEvents();
}

void TScraper::UpdateStagesProgress() { showOnBar(StagesProgressBar, StagesProgressBarPosition, StagesProgressBarMax); }
