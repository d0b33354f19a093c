/*
 * Paints the whole bar itself: background, one-pixel frame, then the filled share of the inside.
 */
#include "mainform/TGradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

TGradientProgressBar::TGradientProgressBar(QColor startColour, QColor endColour, QWidget* parent)
    : QProgressBar(parent), m_startColour(startColour), m_endColour(endColour) {
    setTextVisible(false);
}

void TGradientProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area.adjusted(0, 0, -1, -1));

    const QRect inside = area.adjusted(1, 1, -1, -1);
    // Widened before subtracting, since the distance between two ints may not fit in an int; the
    // product below is 64-bit too.
    const qint64 range = static_cast<qint64>(maximum()) - minimum();
    const qint64 done = static_cast<qint64>(value()) - minimum();
    // An empty range would divide by zero below, so such a bar shows only its frame.
    if (range <= 0 || done <= 0 || inside.isEmpty()) {
        return;
    }
    // Rounded down: 198 pixels at 250 of 1000 fill 49.
    const auto filledWidth = static_cast<int>(inside.width() * std::min(done, range) / range);
    // The gradient spans the whole bar, so a colour always marks the same share.
    QLinearGradient gradient(inside.topLeft(), inside.topRight());
    gradient.setColorAt(0.0, m_startColour);
    gradient.setColorAt(1.0, m_endColour);
    painter.fillRect(QRect(inside.left(), inside.top(), filledWidth, inside.height()), gradient);
}
