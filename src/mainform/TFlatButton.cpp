#include "mainform/TFlatButton.h"

#include <QPainter>

TFlatButton::TFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Hover changes the frames, so the button must hear about the mouse.
    setAttribute(Qt::WA_Hover);
}

bool TFlatButton::isHighlighted() const { return hasFocus() || underMouse(); }

QColor TFlatButton::outerFrameColour() const { return isHighlighted() ? kHighlightColour : kFrameColour; }

QColor TFlatButton::innerFrameColour() const {
    return isHighlighted() ? kHighlightColour : palette().color(QPalette::Button);
}

void TFlatButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = rect();
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(area, isDown() ? face.darker(110) : face);

    painter.setPen(outerFrameColour());
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.setPen(innerFrameColour());
    painter.drawRect(area.adjusted(1, 1, -2, -2));

    // The caption sinks by a pixel while the button is held down.
    const QRect textArea = isDown() ? area.translated(1, 1) : area;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
