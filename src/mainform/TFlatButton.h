#pragma once

#include <QColor>
#include <QPushButton>

// A push button drawn flat: a one-pixel grey outer frame and an inner frame in
// the button's colour; both frames turn dark blue while the button has the
// keyboard focus or the mouse is over it.
class TFlatButton final : public QPushButton {
    Q_OBJECT

public:
    explicit TFlatButton(const QString& text, QWidget* parent = nullptr);

    static constexpr QColor kFrameColour{128, 128, 128};
    static constexpr QColor kHighlightColour{0, 56, 115};

    // The colour both frames have now; what paintEvent draws.
    QColor outerFrameColour() const;
    QColor innerFrameColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isHighlighted() const;
};
