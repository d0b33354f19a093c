#include "cli/TConsoleReports.h"

#include "cli/Console.h"
#include "cli/ConsoleOutput.h"
#include "platform/TFailure.h"
#include "session/RunLog.h"
#include "session/TRunSession.h"

namespace {

constexpr int kColumnsWhenUnknown = 80;

}  // namespace

TConsoleReports::TConsoleReports(QStringList addressLines, TRunSession& session, TLogOutput logOutput,
                                 TProgressDisplay progress)
    : m_addressLines(std::move(addressLines)),
      m_session(session),
      m_logOutput(logOutput),
      m_progressDisplay(progress) {
    m_clock.start();
}

void TConsoleReports::stop() {
    const std::lock_guard lock(m_mutex);
    if (m_ended) {
        return;
    }
    const QString line = m_session.stop();
    // Before the run's first report the log is not begun: the window's log
    // loses such a line when the run clears it at its start.
    if (m_started) {
        addLine(stampedLogLine(line));
    }
}

bool TConsoleReports::logSaveFailed() const {
    const std::lock_guard lock(m_mutex);
    return m_logSaveFailed;
}

QStringList TConsoleReports::runStarting() {
    const std::lock_guard lock(m_mutex);
    m_started = true;
    for (const QString& line : runStartingLogLines(m_addressLines)) {
        addLine(line);
    }
    return m_addressLines;
}

void TConsoleReports::runEnded() {
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    addLine(runFinishedLogLine());
    try {
        saveLogFile({});
    } catch (const TFailure& failure) {
        // Nowhere else to say it: the log file is what failed.
        m_logSaveFailed = true;
        writeError(stampedLogLine(QStringLiteral("Ошибка: ") + failure.message()) + QLatin1Char('\n'));
    }
}

// A failure here is not said: the save at the run's end meets it again and
// says it then, once.
void TConsoleReports::saveLogSoFar(const QString& note) {
    const std::lock_guard lock(m_mutex);
    try {
        saveLogFile(logFileBytes(stampedLogLine(note)));
    } catch (const TFailure&) {
    }
}

void TConsoleReports::saveLogFile(const QByteArray& tail) { m_log.save(m_session.logFilePath(), tail); }

void TConsoleReports::addLogLine(const QString& text) {
    const std::lock_guard lock(m_mutex);
    addLine(stampedLogLine(text));
}

// The members of the page: the line shows those of the SRO, which say more.
void TConsoleReports::updateProgress(qint32 /*position*/, qint32 /*maximum*/) {}

void TConsoleReports::updateStagesProgress(qint32 position, qint32 maximum) {
    const std::lock_guard lock(m_mutex);
    if (m_ended) {
        return;
    }
    m_progress.membersDone(position, maximum, m_clock.elapsed());
    drawProgress();
}

void TConsoleReports::loadingPage(const QString& address, qint32 page) {
    const std::lock_guard lock(m_mutex);
    m_progress.loadingPage(address, page);
}

void TConsoleReports::addLine(const QString& line) {
    m_log.appendLine(line);
    if (m_logOutput == TLogOutput::None) {
        return;
    }
    clearProgress();
    writeError(line + QLatin1Char('\n'));
    if (!m_ended) {
        drawProgress();
    }
}

void TConsoleReports::drawProgress() {
    if (m_progressDisplay == TProgressDisplay::None) {
        return;
    }
    const int columns = terminalColumns(TStream::Error);
    const QString text = m_progress.text(m_clock.elapsed(), columns > 0 ? columns : kColumnsWhenUnknown);
    if (text.isEmpty() && m_progressShown == 0) {
        return;
    }
    // What is left of a longer line before is blanked out.
    const qsizetype blanks = std::max<qsizetype>(m_progressShown - text.size(), 0);
    writeError(QLatin1Char('\r') + text + QString(blanks, QLatin1Char(' ')));
    m_progressShown = text.size();
}

void TConsoleReports::clearProgress() {
    if (m_progressShown == 0) {
        return;
    }
    writeError(QLatin1Char('\r') + QString(m_progressShown, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_progressShown = 0;
}
