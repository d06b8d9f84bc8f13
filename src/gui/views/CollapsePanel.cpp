/*
 * Draws a frame with a coloured header and a button, and collapses or expands it by stepping its
 * height or width, depending on where the header sits. A release on the button calls SetCollapsed,
 * which takes the sizes from CollapseSizes, applies them one by one with a repaint after each, and
 * then calls OnCollapseExpand. The size recorded on collapsing is the one the next expansion
 * returns to.
 */
#include "gui/views/CollapsePanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>

namespace torvex {

TCollapsePanel::TCollapsePanel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
}

void TCollapsePanel::SetHeaderSize(int size) {
    if (size != FHeaderSize) {
        FHeaderSize = size;
        update();
    }
}

void TCollapsePanel::SetHeaderPosition(THeaderPosition position) {
    if (position != FPosition) {
        FPosition = position;
        update();
    }
}

void TCollapsePanel::SetHeaderColor(const QColor& colour) {
    if (colour != FHeaderColor) {
        FHeaderColor = colour;
        update();
    }
}

void TCollapsePanel::SetMinButtonGlyph(const QPixmap& glyph) {
    FMinGlyph = glyph;
    update();
}

void TCollapsePanel::SetMaxButtonGlyph(const QPixmap& glyph) {
    FMaxGlyph = glyph;
    update();
}

QRect TCollapsePanel::HeaderRect() const {
    return FPosition == THeaderPosition::hpTop ? QRect(0, 0, width(), FHeaderSize)
                                               : QRect(0, 0, FHeaderSize, height());
}

// Painting and hit testing share this rectangle. In a panel 200 wide with a header of 20, a 12 by
// 12 glyph sits at x 187, y 4; without a glyph the button is a square of the header's size.
QRect TCollapsePanel::ButtonRect() const {
    const QPixmap& g = FCollapsed ? FMaxGlyph : FMinGlyph;
    if (FPosition == THeaderPosition::hpTop) {
        if (!g.isNull())
            return QRect(width() - g.width() - 1, (FHeaderSize - g.height()) / 2, g.width(), g.height());
        return QRect(width() - FHeaderSize, 0, FHeaderSize, FHeaderSize);
    }
    if (!g.isNull())
        return QRect((FHeaderSize - g.width()) / 2, 1, g.width(), g.height());
    return QRect(0, 0, FHeaderSize, FHeaderSize);
}

// The collapsed size is one pixel more than the header. From 100 to a header of 20 in 3 steps the
// span is 79, giving 100, 81, 61, 21, and 21, 40, 60, 100 on the way back. With 0 steps the loop
// still runs once, so the result always holds a start and an end.
std::vector<int> TCollapsePanel::CollapseSizes(int expanded, int header, int steps, bool collapsing) {
    std::vector<int> sizes;
    const int span = expanded - header - 1;
    for (int i = 0; i == 0 || i < steps; ++i)
        sizes.push_back(collapsing ? expanded - i * span / (steps + 1) : i * span / (steps + 1) + header + 1);
    sizes.push_back(collapsing ? header + 1 : expanded);
    return sizes;
}

int TCollapsePanel::CurrentSize() const { return FPosition == THeaderPosition::hpTop ? height() : width(); }

// Minimum and maximum are both pinned to the size, so a parent layout cannot stretch or squeeze
// the panel between steps.
void TCollapsePanel::ApplySize(int size) {
    if (FPosition == THeaderPosition::hpTop) {
        setMinimumHeight(size);
        setMaximumHeight(size);
    } else {
        setMinimumWidth(size);
        setMaximumWidth(size);
    }
    resize(FPosition == THeaderPosition::hpTop ? QSize(width(), size) : QSize(size, height()));
}

void TCollapsePanel::SetCollapsed(bool collapsed) {
    if (collapsed == FCollapsed || FBusy)
        return;
    FBusy = true;
    // Resets FBusy however the function is left. That happens after OnCollapseExpand has returned,
    // so a SetCollapsed call from inside the callback is ignored.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FBusy};
    // A panel starts out expanded, so this is recorded before any expansion reads it.
    if (collapsed)
        FExpandedSize = CurrentSize();
    const std::vector<int> sizes = CollapseSizes(FExpandedSize, FHeaderSize, FSteps, collapsed);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        ApplySize(sizes[i]);
        // The event loop does not run during the steps, so each size has to be painted at once.
        // The sleep blocks the GUI thread: 3 steps with a delay of 10 take at least 30 ms.
        repaint();
        if (FDelay > 0)
            QThread::msleep(static_cast<unsigned long>(FDelay));
    }
    ApplySize(sizes.back());
    if (!collapsed) {
        // Expanded, the panel may grow with its parent's layout again.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ApplySize(FExpandedSize);
        setMinimumSize(0, 0);
    }
    repaint();
    // Changed only after the last step, so the old glyph shows during the animation, while the
    // callback already sees the new state.
    FCollapsed = collapsed;
    update();
    if (OnCollapseExpand)
        OnCollapseExpand(*this);
}

void TCollapsePanel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect h = HeaderRect();
    p.fillRect(h, FHeaderColor);
    p.setPen(FHeaderColor);
    p.drawRect(h.adjusted(0, 0, -1, -1));
    const QRect b = ButtonRect();
    const QPixmap& g = FCollapsed ? FMaxGlyph : FMinGlyph;
    if (!g.isNull()) {
        p.drawPixmap(b.topLeft(), g);
    } else {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(b.adjusted(0, 0, -1, -1));
    }
}

void TCollapsePanel::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    if (ButtonRect().contains(e->position().toPoint()))
        SetCollapsed(!FCollapsed);
}

}  // namespace torvex
