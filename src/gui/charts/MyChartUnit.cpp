/*
 * Keeps the chart's picture in an off-screen image and copies it to the widget. MarkDirty flags
 * the picture and asks Qt for a paint; paintEvent then goes through Picture, which redraws only
 * when the flag is set or the size differs. RedrawPicture paints in layers, axes and last-value
 * marks before the clipped series, and records the label boxes it places. Measuring and drawing
 * text share one font conversion, so the layout and the painting agree on sizes.
 */
#include "gui/charts/MyChartUnit.h"

#include "core/charts/MyChartFuncs.h"
#include "gui/charts/MyChartFuncs.h"
#include "gui/charts/MyChartSeries.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace torvex {

// A height of -11 gives 11 pixels and a height of 8 gives 8 points; zero leaves Qt's default size.
QFont ToQFont(const TMyChartFont& f) {
    QFont q(QString::fromStdString(f.Name));
    q.setStyleHint(QFont::SansSerif);
    // A negative height is the character height in pixels, a positive one points.
    if (f.Height < 0)
        q.setPixelSize(-f.Height);
    else if (f.Height > 0)
        q.setPointSize(f.Height);
    q.setBold(f.Bold);
    return q;
}

Qt::PenStyle ToQtPenStyle(TPenStyle s) {
    switch (s) {
    case psSolid:
    case psInsideFrame:
        return Qt::SolidLine;
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    }
    // Reached only by a value that matches none of the cases.
    return Qt::SolidLine;
}

TMyChart::TMyChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers everything
    resize(320, 240);
}

// Detaching has to happen here, not in a base destructor: by then calls to ClientWidth and
// ClientHeight would no longer reach this class.
TMyChart::~TMyChart() {
    // Series ask the widget for its size while they detach.
    DetachAllSeries();
}

// update only queues a paint, and Qt merges queued ones, so a run of changes costs one redraw.
void TMyChart::MarkDirty() {
    TMyChartModel::MarkDirty();
    update();
}

// Holds a single font, so asking for another one converts again and overwrites it. The returned
// reference keeps its meaning only until such a call.
const QFont& TMyChart::CachedFont(const TMyChartFont& f) const {
    if (!FFontValid || !(FFontKey == f)) {
        FFont = ToQFont(f);
        FFontKey = f;
        FFontValid = true;
    }
    return FFont;
}

TChartSize TMyChart::MeasureText(const std::string& text, const TMyChartFont& font) const {
    const QFontMetrics fm(CachedFont(font));
    return {fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

const QImage& TMyChart::Picture() {
    // The size test also catches the first call, when the picture is still a null image.
    if (Dirty() || FPicture.size() != size())
        RedrawPicture();
    return FPicture;
}

void TMyChart::paintEvent(QPaintEvent*) {
    const QImage& pic = Picture();
    QPainter p(this);
    p.drawImage(0, 0, pic);
}

void TMyChart::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Bar widths and the offsets' share of the range depend on the size.
    for (TMyChartAxis* a : AllAxes())
        if (a->Horizontal())
            a->Rescale();
    // Comes after the rescaling, and OnResize after both, so a handler finds the axes already
    // adjusted to the new size.
    MarkDirty();
    if (OnResize)
        OnResize();
}

void TMyChart::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick();
}

void TMyChart::RedrawPicture() {
    const int w = width(), h = height();
    // The image is kept while the size stays the same. It is at least 1 by 1, since a painter
    // cannot open on a null image.
    if (FPicture.size() != QSize(w, h))
        FPicture = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    // Cleared before the painting starts, so a change marked while it runs is kept for the next
    // redraw.
    ClearDirty();
    ++FRedrawCount;
    FLabelRects.clear();
    QPainter p(&FPicture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // 1. Background and border.
    p.setPen(ToQColor(BorderColor()));
    p.setBrush(ToQColor(Color()));
    p.drawRect(0, 0, w - 1, h - 1);

    // 2. The plot frame.
    const int l = MarginLeft(), t = MarginTop(), r = w - MarginRight(), b = h - MarginBottom();
    // The margins leave no room for a plot: only background and border are drawn, and no label
    // boxes are recorded.
    if (r <= l || b <= t)
        return;
    p.setPen(ToQColor(FrameColor()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l, t, r - l, b - t);

    // 3. Axes: left, bottom, top, right, then the custom ones.
    for (TMyChartAxis* a : AllAxes())
        if (a->Visible())
            DrawAxis(p, *a);

    // 4. Last-value marks.
    for (int i = 0; i < SeriesCount(); ++i) {
        const TMyChartSeries& s = *Series(i);
        // The count is tested because the mark reads the value at Count() - 1.
        if (!s.Visible() || !s.ShowLastValueMark() || s.Count() == 0 || !s.VertAxis())
            continue;
        const double c = s.CloseValue(s.Count() - 1);
        // A last value outside the axis range gets no mark, as its position would lie beyond the
        // ends of the axis.
        if (s.VertAxis()->Min() <= c && c <= s.VertAxis()->Max())
            DrawLastValueMark(p, s);
    }

    // 5. Series, clipped to the inside of the frame.
    p.setClipRect(QRect(l + 1, t + 1, r - l - 1, b - t - 1));
    // Drawn in index order, so a later series covers an earlier one.
    for (int i = 0; i < SeriesCount(); ++i) {
        TMyChartSeries& s = *Series(i);
        if (!s.Visible() || !s.HorizAxis() || !s.VertAxis())
            continue;
        if (s.Function() && s.Function()->OwnsDrawing())
            DrawChartFunction(p, *this, *s.Function());
        else
            DrawChartSeries(p, *this, s);
    }
    p.setClipping(false);
}

// Walks the major ticks from the first one up to the axis maximum, drawing for each the minor
// ticks that follow it, then its own tick, grid line and label. The axis line comes last. Without
// a tick layout nothing is drawn, not even that line.
void TMyChart::DrawAxis(QPainter& p, const TMyChartAxis& a) {
    TTicks ticks;
    if (!a.ComputeTicks(ticks))
        return;
    const int w = width(), h = height();
    const int ml = MarginLeft(), mr = MarginRight(), mt = MarginTop(), mb = MarginBottom();
    const QFont& font = CachedFont(a.LabelsFont());
    p.setFont(font);
    const QFontMetrics fm(font);
    const QColor tickColor = ToQColor(a.TickColor());
    const QColor labelColor = ToQColor(a.LabelsFont().Color);
    QPen gridPen(ToQColor(a.Grid().Color()));
    gridPen.setStyle(ToQtPenStyle(a.Grid().Style()));
    const int tl = a.TickLength(), mtl = a.MinorTickLength();
    const bool horiz = a.Horizontal(), other = a.OtherSide();

    // Draws one tick from the plot edge out into the margin. pos is an x on a horizontal axis and
    // a y on a vertical one; the other side means top or right.
    auto tickLine = [&](int pos, int len) {
        if (horiz) {
            if (other)
                p.drawLine(pos, mt - len, pos, mt);
            else
                p.drawLine(pos, h - mb + 1, pos, h - mb + len + 1);
        } else {
            if (other)
                p.drawLine(w - mr + 1, pos, w - mr + len + 1, pos);
            else
                p.drawLine(ml - len, pos, ml, pos);
        }
    };

    const double min = a.Min(), max = a.Max();
    const int minor = a.MinorTickCount();
    // A runaway tick count (a broken range) would freeze the paint.
    const double count = (max - ticks.First) / ticks.Step;
    // Written as a negated test so that a count that is not a number, as from 0 / 0, is refused as
    // well.
    if (!(count < 10000))
        return;
    for (int k = 0;; ++k) {
        // Computed from k each time instead of adding the step repeatedly, so rounding errors do
        // not pile up.
        const double t = ticks.First + k * ticks.Step;
        if (CompareValue(t, max) > 0)
            break;
        if (minor > 0) {
            p.setPen(tickColor);
            for (int i = 1; i <= minor; ++i) {
                // With a tick at 20, a step of 10 and four minor ticks, these fall at 22, 24, 26
                // and 28. Each is checked against the range by itself.
                const double v = t + ticks.Step * i / (minor + 1);
                if (v >= min && v <= max)
                    tickLine(a.ValueToPixel(v), mtl);
            }
        }
        // This must follow the minor ticks: a first tick below the minimum is not shown, but some
        // of the minor ticks after it may be in range.
        if (CompareValue(t, min) < 0)
            continue;
        const int pos = a.ValueToPixel(t);
        p.setPen(tickColor);
        tickLine(pos, tl);
        if (a.Grid().Visible()) {
            p.setPen(gridPen);
            if (horiz) {
                // Strictly inside the frame, so a grid line never runs along its edge.
                if (ml < pos && pos < w - mr)
                    p.drawLine(pos, mt + 1, pos, h - mb);
            } else if (mt < pos && pos < h - mb) {
                p.drawLine(ml + 1, pos, w - mr, pos);
            }
        }
        const QString text = QString::fromStdString(a.FormatLabel(t));
        const int cx = fm.horizontalAdvance(text), cy = fm.height();
        int x, y;
        if (horiz) {
            x = pos - cx / 2;
            y = other ? mt - tl - cy - 2 : h - mb + tl + 3;
        } else {
            y = pos - cy / 2;
            // Labels on the left end at a fixed gap from the tick: with a margin of 50, a tick of
            // 4 and a text 30 wide, x is 14, which leaves two pixels free before the tick.
            x = other ? w - mr + tl + 3 : ml - tl - cx - 2;
        }
        p.setPen(labelColor);
        p.drawText(QRect(x, y, cx, cy), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        FLabelRects.push_back({QRect(x, y, cx, cy), &a, false});
    }

    p.setPen(ToQColor(a.AxisColor()));
    if (horiz) {
        const int y = other ? mt : h - mb;
        // Full length crosses the whole widget, margins included; otherwise the line stops at the
        // pixels of the minimum and maximum.
        if (a.FullLength())
            p.drawLine(0, y, w, y);
        else
            p.drawLine(a.ValueToPixel(min), y, a.ValueToPixel(max), y);
    } else {
        const int x = other ? w - mr : ml;
        if (a.FullLength())
            p.drawLine(x, 0, x, h);
        else
            p.drawLine(x, a.ValueToPixel(min), x, a.ValueToPixel(max));
    }
}

// Draws a five-sided tag whose tip touches the plot edge at the height of the last value. The
// caller has already made sure that there is a value and a vertical axis.
void TMyChart::DrawLastValueMark(QPainter& p, const TMyChartSeries& s) {
    const TMyChartAxis& axis = *s.VertAxis();
    const double c = s.CloseValue(s.Count() - 1);
    const QFont& font = CachedFont(axis.LabelsFont());
    p.setFont(font);
    const QFontMetrics fm(font);
    const QString text = QString::fromStdString(axis.FormatLabel(c));
    const int cx = fm.horizontalAdvance(text), cy = fm.height();
    // r is both half the tag's height and the length of its slanted part: a text 30 by 14 gives r
    // 7 and wd 38.
    const int r = cy / 2, wd = cx + r + 1, y = axis.ValueToPixel(c);
    const bool right = axis.OtherSide();
    const int sx = right ? width() - MarginRight() + 1 : MarginLeft() - 1;
    // Mirrors the shape: x offsets grow to the right on a right-hand axis and to the left on a
    // left-hand one.
    const int d = right ? 1 : -1;
    // A value wider than the margin would run off the control: the box moves
    // in over the plot instead, so the number stays whole.
    int shift = 0;
    // In a widget 400 wide, a tip at 370 with wd 38 would reach 408; a shift of -9 puts the far
    // edge at 399, the last column.
    if (right && sx + wd > width() - 1)
        shift = width() - 1 - (sx + wd);
    else if (!right && sx - wd < 0)
        shift = wd - sx;
    // The tip takes no shift, so it still points at the value when the box moves inward.
    const QPolygon poly({QPoint(sx, y), QPoint(sx + d * r + shift, y - r),
                         QPoint(sx + d * wd + shift, y - r), QPoint(sx + d * wd + shift, y + r),
                         QPoint(sx + d * r + shift, y + r)});
    p.setBrush(ToQColor(s.Color()));
    // The outline contrasts with the chart's background, while the text below contrasts with the
    // series colour that fills the tag.
    p.setPen(ToQColor(ContrastColor(Color())));
    p.drawPolygon(poly);
    p.setPen(ToQColor(ContrastColor(s.Color())));
    // On the right the text starts just past the slanted part; on the left it starts two pixels
    // inside the far edge.
    const int tx = (right ? sx + r + 1 : sx - wd + 2) + shift;
    p.drawText(QRect(tx, y - r, cx, cy), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    p.setBrush(Qt::NoBrush);
    FLabelRects.push_back({QRect(tx, y - r, cx, cy), &s, true});
}

}  // namespace torvex
