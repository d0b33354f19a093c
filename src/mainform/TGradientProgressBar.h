#pragma once

#include <QColor>
#include <QProgressBar>

// A smooth progress bar whose filled part shows a horizontal gradient from one
// colour at the bar's left edge to another at its right edge.
class TGradientProgressBar final : public QProgressBar {
    Q_OBJECT

public:
    TGradientProgressBar(QColor startColour, QColor endColour, QWidget* parent = nullptr);

    QColor startColour() const { return m_startColour; }
    QColor endColour() const { return m_endColour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_startColour;
    QColor m_endColour;
};
