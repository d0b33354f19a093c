/*
 * Records each control's design rectangle and derives its real one from the window's size. Nothing
 * computed is kept: each apply() starts again from the design, so repeated resizing adds up no
 * error. The control pointers are not owned and must be valid at each apply().
 */
#include "mainform/TAnchorLayout.h"

#include <QWidget>

#include <algorithm>

void TAnchorLayout::place(QWidget* control, QRect designGeometry, int anchors) {
    m_placements.push_back({control, designGeometry, anchors});
}

void TAnchorLayout::dockBottom(QWidget* control, int height) { m_docked.push_back({control, height}); }

void TAnchorLayout::apply(QSize size) const {
    const int widthChange = size.width() - m_designSize.width();
    const int heightChange = size.height() - m_designSize.height();
    for (const TPlacement& placement : m_placements) {
        QRect geometry = placement.designGeometry;
        if ((placement.anchors & Right) != 0) {
            if ((placement.anchors & Left) != 0) {
                // At a design width of 400 and a window width of 500, a control 200 wide becomes
                // 300; in a much smaller window its width stops at 0.
                geometry.setWidth(std::max(0, geometry.width() + widthChange));
            } else {
                geometry.translate(widthChange, 0);
            }
        }
        if ((placement.anchors & Bottom) != 0) {
            if ((placement.anchors & Top) != 0) {
                geometry.setHeight(std::max(0, geometry.height() + heightChange));
            } else {
                geometry.translate(0, heightChange);
            }
        }
        placement.control->setGeometry(geometry);
    }
    // In a window 300 high, docked heights of 20 and then 30 give tops of 280 and 250.
    int bottom = size.height();
    for (const TDocked& docked : m_docked) {
        bottom -= docked.height;
        docked.control->setGeometry(0, bottom, size.width(), docked.height);
    }
}
