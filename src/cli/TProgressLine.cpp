/*
 * Turns the last reported page and member count into one line cut to the terminal's width. The two
 * setters only store what they are given; text() works out the rate and the time left on each call
 * from the time passed in, so that time must come from the same clock as the one given to
 * membersDone().
 */
#include "cli/TProgressLine.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QChar kEllipsis(0x2026);

// 65 gives "1:05" and 3725 gives "1:02:05": the minutes get a leading zero only after hours.
QString duration(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

}  // namespace

void TProgressLine::loadingPage(const QString& address, qint32 page) {
    m_address = address;
    m_page = page;
}

void TProgressLine::membersDone(qint32 position, qint32 maximum, qint64 now) {
    // Members done before the restart stay out of the rate: a count that restarts at 40 measures
    // from 40, not from 0.
    if (position < m_position || position == 0 || maximum != m_maximum) {
        m_countStart = position;
        m_countStartTime = now;
    }
    m_position = position;
    m_maximum = maximum;
}

QString TProgressLine::text(qint64 now, int columns) const {
    QStringList figures;
    if (m_maximum > 0) {
        figures.append(QStringLiteral("%1 из %2").arg(m_position).arg(m_maximum));
        const qint64 elapsed = now - m_countStartTime;
        const qint32 counted = m_position - m_countStart;
        // Both must be above zero, or the divisions below would have no meaning. 30 members in
        // 20000 ms make 1,5 a second, and 60 left then show as 0:40.
        if (counted > 0 && elapsed > 0) {
            const double perSecond = counted * 1000.0 / static_cast<double>(elapsed);
            figures.append(QString::number(perSecond, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
                           QStringLiteral(" орг./с"));
            const qint32 left = std::max(m_maximum - m_position, 0);
            figures.append(QStringLiteral("осталось ") + duration(std::llround(left / perSecond)));
        }
    }
    const QString page = m_page > 0 ? QStringLiteral(", стр. %1").arg(m_page) : QString();
    const QString tail = page + (figures.isEmpty() ? QString() : QStringLiteral(": ") + figures.join(QStringLiteral(", ")));

    const qsizetype width = std::max(columns - 1, 0);
    QString address = m_address;
    if (address.size() + tail.size() > width) {
        // One character is kept for the ellipsis: with 80 columns and a tail of 30, the address
        // keeps its last 48 characters.
        const qsizetype room = width - tail.size() - 1;
        address = room > 0 ? kEllipsis + address.right(room) : QString();
    }
    // Cuts the tail itself when it alone is wider than the line.
    return (address + tail).left(width);
}
