#pragma once

// A flat button drawn from two pictures (up and pressed) with its caption
// centred on them; without the needed picture, or disabled, it paints as a
// plain tool button.

#include <QPixmap>
#include <QToolButton>

namespace torvex {

class TPicButton : public QToolButton {
public:
    explicit TPicButton(QWidget* parent = nullptr);

    const QPixmap& UpGlyph() const { return FUp; }
    const QPixmap& DownGlyph() const { return FDown; }
    void SetUpGlyph(const QPixmap& glyph);
    void SetDownGlyph(const QPixmap& glyph);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap FUp, FDown;
};

}  // namespace torvex
