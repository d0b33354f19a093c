#pragma once

#include "scraping/TRunReports.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

// The run's reports as a plain list of events ("start", "log:<text>",
// "page:<position>/<maximum>", "organisations:<position>/<maximum>", "end"),
// thread-safe so that a test can watch a run on another thread. Records what
// the window would take badly as faults: a report that starts while another
// is still running (the window takes one at a time) and a report after the
// run's end.
class TRecordedReports final : public TRunReports {
public:
    // What runStarting() hands the run, as the address list would.
    QStringList addressLines;
    // Called on the run's thread with each log line, after it is recorded.
    std::function<void(const QString&)> onLog;
    // Called on the run's thread with the note of each save of the log so far.
    std::function<void(const QString&)> onSave;

    QStringList runStarting() override;
    void runEnded() override;
    // Recorded as "saved:<note>".
    void saveLogSoFar(const QString& note) override;
    void addLogLine(const QString& text) override;
    void updateProgress(qint32 position, qint32 maximum) override;
    void updateStagesProgress(qint32 position, qint32 maximum) override;

    // A list of its own, not a shared copy: the run may append while the test
    // reads, and a shared list detaches outside the lock.
    QStringList events() const;
    // The events that start with the prefix, without it.
    QStringList withPrefix(const QString& prefix) const;
    QStringList logLines() const { return withPrefix(QStringLiteral("log:")); }
    // The log lines that start with "Ошибка: ".
    QStringList errors() const;
    // Forgets the events, for a second run on the same reports.
    void clear();

    int overlaps() const { return m_overlaps.load(); }
    int reportsAfterEnd() const { return m_reportsAfterEnd.load(); }

private:
    class TOneAtATime;

    void record(const QString& event);

    mutable std::mutex m_mutex;
    QStringList m_events;
    bool m_ended = false;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_overlaps{0};
    std::atomic<int> m_reportsAfterEnd{0};
};
