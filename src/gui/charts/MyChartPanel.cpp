/*
 * A small label widget that sizes itself to its text, paints a raised edge when 3D is on and
 * lightens under the pointer. Changes to text, edge or font resize it and then repaint; a colour
 * change only repaints. A right click or double click on a panel with a menu first records the
 * panel, so handlers of a shared menu can ask PopupComponent where they were started from.
 */
#include "gui/charts/MyChartPanel.h"

#include "gui/charts/MyChartUnit.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace torvex {

namespace {
// A QPointer turns null when the panel is destroyed, so PopupComponent then returns null instead
// of a dangling pointer.
QPointer<TMyChartPanel> gPopupComponent;
}

TMyChartPanel* TMyChartPanel::PopupComponent() { return gPopupComponent.data(); }

TMyChartPanel::TMyChartPanel(QWidget* parent) : QWidget(parent) {
    QFont f("Tahoma");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);
    // Qt no longer clears the background, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    AdjustSize();
}

void TMyChartPanel::SetDataString(const QString& v) {
    if (v == FDataString)
        return;
    FDataString = v;
    AdjustSize();
    update();
}

void TMyChartPanel::SetDraw3D(bool v) {
    if (v == FDraw3D)
        return;
    FDraw3D = v;
    AdjustSize();
    update();
}

void TMyChartPanel::SetColor(TColor v) {
    if (v == FColor)
        return;
    FColor = v;
    update();
}

void TMyChartPanel::SetPanelFont(const QFont& f) {
    setFont(f);
    AdjustSize();
    update();
}

QSize TMyChartPanel::sizeHint() const {
    const QFontMetrics fm(font());
    // In 3D, two edge pixels on each side and one of indent before the text make 5: a text 60 wide
    // gives a panel 65 wide.
    const int w = fm.horizontalAdvance(FDataString) + (FDraw3D ? 5 : 3);
    const int h = fm.height() + (FDraw3D ? 4 : 1);
    return {w, h};
}

void TMyChartPanel::AdjustSize() { resize(sizeHint()); }

void TMyChartPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TColor colour = FHover ? LightenColor(FColor, 32) : FColor;
    const QRect all = rect();
    QRect inner = all;
    if (FDraw3D) {
        inner = all.adjusted(2, 2, -2, -2);
        const QColor light = ToQColor(LightenColor(colour, 50));
        const QColor dark = ToQColor(DarkenColor(colour, 50));
        const int r = all.right(), b = all.bottom();
        // Two nested frames, each one pixel thick; the second lies one pixel further in, which
        // fills the band left around inner.
        for (int i = 0; i < 2; ++i) {
            p.setPen(light);
            p.drawLine(i, i, r - i, i);
            p.drawLine(i, i, i, b - i);
            p.setPen(dark);
            p.drawLine(i, b - i, r - i, b - i);
            p.drawLine(r - i, i, r - i, b - i);
        }
    }
    p.fillRect(inner, ToQColor(colour));
    p.setPen(ToQColor(ContrastColor(colour)));
    p.setFont(font());
    p.drawText(QRect(inner.left() + 1, inner.top(), inner.width() - 1, inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, FDataString);
}

void TMyChartPanel::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    FHover = true;
    update();
}

void TMyChartPanel::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    FHover = false;
    update();
}

void TMyChartPanel::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    if (!FPopupMenu)
        return;
    // Set before the trigger, which runs directly connected handlers at once.
    gPopupComponent = this;
    if (QAction* a = FPopupMenu->defaultAction())
        a->trigger();
}

void TMyChartPanel::contextMenuEvent(QContextMenuEvent* e) {
    FHover = false;
    update();
    if (!FPopupMenu) {
        QWidget::contextMenuEvent(e);
        return;
    }
    gPopupComponent = this;
    // popup returns without waiting for a choice, so gPopupComponent must stay set after this
    // handler ends.
    FPopupMenu->popup(e->globalPos());
}

}  // namespace torvex
