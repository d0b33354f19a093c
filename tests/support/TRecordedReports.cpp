/*
 * Turns each report of a run into a text event and counts breaches of the reporting rules. Every
 * report holds a TOneAtATime for its whole length and adds its event through record(), which takes
 * the mutex; the readers work on the copy that events() makes under the same mutex.
 */
#include "support/TRecordedReports.h"

#include <QRegularExpression>

#include <thread>

class TRecordedReports::TOneAtATime {
public:
    explicit TOneAtATime(TRecordedReports& reports) : m_reports(reports) {
        // fetch_add() returns the count before this report: 0 when it is alone, 1 when another is
        // still inside. Callbacks run inside too, so one that makes a report itself counts as an
        // overlap.
        if (m_reports.m_inside.fetch_add(1) != 0)
            ++m_reports.m_overlaps;
        // Widens the window in which an overlapping report would be seen.
        std::this_thread::yield();
    }
    ~TOneAtATime() { m_reports.m_inside.fetch_sub(1); }
    TOneAtATime(const TOneAtATime&) = delete;
    TOneAtATime& operator=(const TOneAtATime&) = delete;

private:
    TRecordedReports& m_reports;
};

QStringList TRecordedReports::runStarting() {
    const TOneAtATime guard(*this);
    {
        // Reset before "start" is recorded, or a second run's start would count as a report after
        // the end. The block frees the mutex, which record() locks again.
        std::lock_guard lock(m_mutex);
        m_ended = false;
    }
    record(QStringLiteral("start"));
    return addressLines;
}

void TRecordedReports::runEnded() {
    const TOneAtATime guard(*this);
    record(QStringLiteral("end"));
    // Set after "end" is recorded, so that this event is not itself counted as late.
    std::lock_guard lock(m_mutex);
    m_ended = true;
}

void TRecordedReports::saveLogSoFar(const QString& note) {
    const TOneAtATime guard(*this);
    record(QStringLiteral("saved:") + note);
    if (onSave)
        onSave(note);
}

void TRecordedReports::addLogLine(const QString& text) {
    const TOneAtATime guard(*this);
    record(QStringLiteral("log:") + text);
    if (onLog)
        onLog(text);
}

void TRecordedReports::updateProgress(qint32 position, qint32 maximum) {
    const TOneAtATime guard(*this);
    record(QStringLiteral("page:%1/%2").arg(position).arg(maximum));
}

void TRecordedReports::updateStagesProgress(qint32 position, qint32 maximum) {
    const TOneAtATime guard(*this);
    record(QStringLiteral("organisations:%1/%2").arg(position).arg(maximum));
}

QStringList TRecordedReports::events() const {
    std::lock_guard lock(m_mutex);
    return QStringList(m_events.cbegin(), m_events.cend());
}

QStringList TRecordedReports::withPrefix(const QString& prefix) const {
    QStringList found;
    for (const QString& event : events()) {
        if (event.startsWith(prefix))
            found.append(event.mid(prefix.size()));
    }
    return found;
}

QStringList TRecordedReports::errors() const {
    // The anchor is needed because filter() keeps a line with a match anywhere in it.
    static const QRegularExpression error(QStringLiteral("^Ошибка: "));
    return logLines().filter(error);
}

void TRecordedReports::clear() {
    std::lock_guard lock(m_mutex);
    // The fault counts and the ended state stay, so faults add up over several runs.
    m_events.clear();
}

void TRecordedReports::record(const QString& event) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        ++m_reportsAfterEnd;
    m_events.append(event);
}
