/*
 * Paints the picture for the present state and puts the caption over it, while the setters only
 * store a picture and queue a repaint.
 */
#include "gui/views/PicButton.h"

#include <QPainter>

namespace torvex {

TPicButton::TPicButton(QWidget* parent) : QToolButton(parent) {
    // Qt then does not clear the background, so paintEvent has to fill the whole rectangle before
    // drawing the picture, which is not stretched.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

void TPicButton::SetUpGlyph(const QPixmap& glyph) {
    FUp = glyph;
    update();
}

void TPicButton::SetDownGlyph(const QPixmap& glyph) {
    FDown = glyph;
    update();
}

void TPicButton::paintEvent(QPaintEvent* e) {
    const bool pressed = isDown() || (isCheckable() && isChecked());
    const QPixmap& glyph = pressed ? FDown : FUp;
    if (!isEnabled() || glyph.isNull()) {
        QToolButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.drawPixmap(0, 0, glyph);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics fm(font());
    const int shift = pressed ? 1 : 0;
    // An 80-pixel button with a 40-pixel caption starts it at 20, or at 21 while pressed.
    const int x = (width() - fm.horizontalAdvance(text())) / 2 + shift;
    const int y = (height() - fm.height()) / 2 + shift;
    p.drawText(QRect(x, y, fm.horizontalAdvance(text()) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop,
               text());
}

}  // namespace torvex
