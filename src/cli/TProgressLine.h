#pragma once

#include <QString>

// The one-line progress display of a run on a terminal: the address and page
// being loaded, the members of the current SRO done of their total, the rate
// and the time left. Times are milliseconds of any steady clock.
class TProgressLine {
public:
    void loadingPage(const QString& address, qint32 page);

    // The members of the current SRO: the rate is measured from the moment
    // the count starts again (a new SRO, or the recovery pass).
    void membersDone(qint32 position, qint32 maximum, qint64 now);

    // The line, no wider than columns - 1 characters, so the terminal never
    // wraps it; the address gives way first, keeping its end.
    QString text(qint64 now, int columns) const;

private:
    QString m_address;
    qint32 m_page = 0;
    qint32 m_position = 0;
    qint32 m_maximum = 0;
    qint32 m_countStart = 0;
    qint64 m_countStartTime = 0;
};
