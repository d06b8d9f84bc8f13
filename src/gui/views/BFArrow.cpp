/*
 * Paints a small arrow button and reports left clicks on it. The setters store direction and edges
 * and ask for a repaint only on a change. Painting fills the widget white and puts the image from
 * ArrowImage at DrawOrigin; both read the same edge flags, so the image shrinks by just the pixels
 * that stay white.
 */
#include "gui/views/BFArrow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace torvex {

TBFArrow::TBFArrow(QWidget* parent) : QWidget(parent) {
    resize(18, 18);
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void TBFArrow::SetArrowDirection(TArrowDirection direction) {
    if (direction != FDirection) {
        FDirection = direction;
        update();
    }
}

void TBFArrow::SetEdges(unsigned edges) {
    if (edges != FEdges) {
        FEdges = edges;
        update();
    }
}

QPoint TBFArrow::DrawOrigin() const { return {(FEdges & edLeft) ? 1 : 0, (FEdges & edTop) ? 1 : 0}; }

QImage TBFArrow::ArrowImage() const {
    const int hz = ((FEdges & edLeft) ? 1 : 0) + ((FEdges & edRight) ? 1 : 0);
    const int vt = ((FEdges & edTop) ? 1 : 0) + ((FEdges & edBottom) ? 1 : 0);
    // The arrow is always drawn pointing left and turned at the end. For up and down the sides are
    // swapped first, so the turned image fits the widget.
    const bool turned = FDirection == TArrowDirection::adTop || FDirection == TArrowDirection::adBottom;
    int w = width() - hz, h = height() - vt;
    if (turned)
        std::swap(w, h);
    if (w <= 2 || h <= 2)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(133, 133, 133));
    QPainter p(&img);
    p.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)), Qt::white);
    p.fillRect(QRect(QPoint(2, 2), QPoint(w - 3, h - 3)), QColor(46, 110, 173));
    // Positions are given on a 34-unit grid: at w = 18, mx(16) is 8.47 rounded to 8.
    auto mx = [w](double x) { return static_cast<int>(std::lround(x * w / 34.0)); };
    auto my = [h](double y) { return static_cast<int>(std::lround(y * h / 34.0)); };
    // The bar and the back of the head.
    p.fillRect(QRect(QPoint(mx(21), my(10)), QPoint(mx(26) - 1, my(24) - 1)), Qt::white);
    p.fillRect(QRect(QPoint(mx(16), my(10)), QPoint(mx(17) - 1, my(24) - 1)), Qt::white);
    // The head: tip half the base's height left of the base, at its middle row.
    const int baseX = mx(16), top = my(10), bottom = my(24);
    // At 18 by 18, top is 5 and bottom 13, so half is 4 and the tip lies at (4, 9).
    int half = (bottom - top) / 2;
    int tipX = baseX - half, tipY = top + half;
    if (h % 2 == 1) {
        ++tipY;
        --tipX;
    }
    p.setPen(Qt::white);
    // Each row runs from the slanted edge to the base; the tip's row is the longest.
    for (int d = 0; d <= half; ++d) {
        const int x = static_cast<int>(std::lround(tipX + double(baseX - tipX) * d / std::max(1, half)));
        p.drawLine(x, tipY - d, baseX, tipY - d);
        p.drawLine(x, tipY + d, baseX, tipY + d);
    }
    p.end();
    switch (FDirection) {
    case TArrowDirection::adLeft: return img;
    case TArrowDirection::adRight: return img.mirrored(true, false);
    case TArrowDirection::adTop: return img.transformed(QTransform().rotate(90));
    case TArrowDirection::adBottom: return img.transformed(QTransform().rotate(-90));
    }
    return img;
}

void TBFArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QImage img = ArrowImage();
    if (!img.isNull())
        p.drawImage(DrawOrigin(), img);
}

void TBFArrow::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that was pressed, so the rect test lets the user cancel
    // by dragging off.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick(*this);
}

}  // namespace torvex
