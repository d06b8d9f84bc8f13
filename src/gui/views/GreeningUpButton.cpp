/*
 * Draws a framed caption, either for the button widget here or for a caller that has only a
 * painter and a rectangle. The widget keeps just an amount and a currency sign; its setters store
 * a changed value and schedule a repaint. The caption is worked out anew from these and the
 * enabled state at each paint, so no cached text can go stale.
 */
#include "gui/views/GreeningUpButton.h"

#include "core/trading/GreeningUpUtils.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace torvex {

namespace {

QColor CaptionColour(TPLColour c, const QPalette& pal) {
    switch (c) {
    case TPLColour::Green: return QColor(0, 128, 0);
    case TPLColour::Red: return QColor(255, 0, 0);
    case TPLColour::GrayText: return pal.color(QPalette::Disabled, QPalette::ButtonText);
    default: return pal.color(QPalette::ButtonText);
    }
}

}  // namespace

void PaintGreeningUpButton(QPainter& p, const QRect& r, const QWidget* widget, const QFont& font,
                           const TPLRun& caption, bool enabled, bool pressed) {
    // Without a widget there is no style: no frame is drawn, and the caption sits in the rectangle
    // inset by two pixels.
    QStyle* style = widget ? widget->style() : nullptr;
    QStyleOptionButton o;
    if (widget)
        o.initFrom(widget);
    o.rect = r;
    o.state = enabled && pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (enabled)
        o.state |= QStyle::State_Enabled;
    p.save();
    QRect content = r.adjusted(2, 2, -2, -2);
    if (style) {
        style->drawControl(QStyle::CE_PushButtonBevel, &o, &p, widget);
        content = style->subElementRect(QStyle::SE_PushButtonContents, &o, widget);
        // The caption moves by the style's own offsets, so it follows the bevel when the button
        // goes down.
        if (enabled && pressed)
            content.translate(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &o, widget),
                              style->pixelMetric(QStyle::PM_ButtonShiftVertical, &o, widget));
    }
    p.setFont(font);
    p.setPen(CaptionColour(caption.Colour, o.palette));
    const QString text = QString::fromStdString(caption.Text);
    // A caption wider than the content area is cut with an ellipsis at its right end; the font
    // size stays as given.
    p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, content.width()));
    p.restore();
}

TGreeningUpButton::TGreeningUpButton(QWidget* parent) : QAbstractButton(parent) {
    // Qt does not erase the background for an opaque widget, so paintEvent has to fill the whole
    // rectangle itself before drawing the frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGreeningUpButton::SetFuturePL(double value) {
    if (value == Future)
        return;
    Future = value;
    update();
}

void TGreeningUpButton::SetCurrencySign(const std::string& value) {
    if (value == Sign)
        return;
    Sign = value;
    update();
}

TPLRun TGreeningUpButton::Caption() const { return GreenUpCaption(Future, Sign, isEnabled()); }

QSize TGreeningUpButton::sizeHint() const { return QSize(61, 31); }

void TGreeningUpButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    PaintGreeningUpButton(p, rect(), this, font(), Caption(), isEnabled(), isDown());
}

}  // namespace torvex
