#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Places a window's controls where the design puts them at the design size;
// when the window is resized each keeps its distance to the edges it is
// anchored to, and a control anchored to two opposite edges grows with the
// window. Controls docked to the bottom edge fill its width, stacked upward
// in the order they were docked.
class TAnchorLayout {
public:
    enum TAnchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit TAnchorLayout(QSize designSize) : m_designSize(designSize) {}

    void place(QWidget* control, QRect designGeometry, int anchors);
    void dockBottom(QWidget* control, int height);

    // Lays every control out for the window's size.
    void apply(QSize size) const;

private:
    struct TPlacement {
        QWidget* control;
        QRect designGeometry;
        int anchors;
    };
    struct TDocked {
        QWidget* control;
        int height;
    };

    QSize m_designSize;
    std::vector<TPlacement> m_placements;
    std::vector<TDocked> m_docked;
};
