/*
 * Draws a bar graph from a list of values. Setters and AddItem store their change and ask Qt for a
 * repaint; paintEvent then has Layout work out bars, ticks and texts from the current size, font
 * and items, and draws what it returns. Items are placed in the order they were added, not by
 * their times, and no layout is kept between paints.
 */
#include "gui/monitoring/GraphUtils.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// Margins around the plot: room for the scale on the left and the times below.
constexpr int MarginLeft = 32, MarginRight = 8, MarginTop = 8, MarginBottom = 24;

QString TimeText(TDateTime t, int& second) {
    int y, mo, d, h, mi, s, ms;
    t.Decode(y, mo, d, h, mi, s, ms);
    second = s;
    return QString::asprintf("%02d:%02d:%02d", h, mi, s);
}

}  // namespace

TBarGraph::TBarGraph(QWidget* parent) : QWidget(parent) {
    resize(200, 50);
    // Qt no longer clears the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBarGraph::SetItemWidth(int value) {
    // At least 1, so that the step Layout divides by is never zero, even with no space between
    // bars.
    FItemWidth = std::max(1, value);
    update();
}

void TBarGraph::SetItemSpace(int value) {
    FItemSpace = std::max(0, value);
    update();
}

void TBarGraph::SetBarColor(const QColor& value) {
    FBarColor = value;
    update();
}

void TBarGraph::AddItem(TDateTime time, double value) {
    Items.push_back({time, value});
    update();
}

void TBarGraph::SetValue(int index, double value) {
    // An index out of range, negative included, throws std::out_of_range before anything changes.
    Items.at(static_cast<std::size_t>(index)).Value = value;
    update();
}

TBarGraph::TLayout TBarGraph::Layout() const {
    TLayout out;
    // Edges as the plot's bounds: left and top inclusive, right and bottom exclusive.
    const int left = MarginLeft, top = MarginTop;
    const int right = width() - MarginRight, bottom = height() - MarginBottom;
    out.Plot = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    const int plotW = right - left, plotH = bottom - top;
    const int barH = plotH - 2;
    const int step = FItemWidth + FItemSpace;
    const int count = Count();
    if (plotW <= 2 || barH <= 0 || count == 0)
        return out;

    // One bar more than fits whole, to be clipped at the left: 200 pixels wide gives plotW 160,
    // 158 / 6 = 26, so up to 27 bars.
    out.First = std::max(0, count - (plotW - 2) / step - 1);
    for (int i = out.First; i < count; ++i)
        out.Max = std::max(out.Max, Items[static_cast<std::size_t>(i)].Value);
    // Nothing above zero to scale by: the division below needs a positive Max, so only the axes
    // are drawn.
    if (out.Max <= 0)
        return out;

    const QFontMetrics fm = fontMetrics();
    // Narrow bars bring the times closer than their width: one that would run
    // into the newer one beside it is left out.
    constexpr int LabelGap = 4;
    int labelLimit = right;
    for (int i = count - 1; i >= out.First; --i) {
        const TBarItem& item = Items[static_cast<std::size_t>(i)];
        const int x = right - step * (count - i - 1) - FItemWidth - 1;
        const int h = std::max(0, static_cast<int>(std::lround(barH * item.Value / out.Max)));
        // Clips the oldest bar to the right of the axis: with x = 30 and left = 32 it starts at 33
        // and keeps 2 of its 5 pixels.
        const int x0 = std::max(x, left + 1);
        if (h > 0 && x + FItemWidth > x0)
            out.Bars.push_back(QRect(x0, bottom - h - 1, x + FItemWidth - x0, h));
        // Ticks and times only under bars that start inside the plot.
        if (x < left + 1)
            continue;
        int second = 0;
        const QString text = TimeText(item.Time, second);
        // Second 30 gets a long tick and perhaps a time, 32 a short tick, 31 none.
        if (second % 10 == 0) {
            out.TimeTicks.push_back({x, bottom, 4});
            const int tw = fm.horizontalAdvance(text);
            const QRect r(x - tw / 2, bottom - 1 + 6, tw, fm.height());
            if (r.left() >= left && r.left() + tw <= labelLimit) {
                out.TimeLabels.push_back({r, text});
                labelLimit = r.left() - LabelGap;
            }
        } else if (second % 2 == 0) {
            out.TimeTicks.push_back({x, bottom, 2});
        }
    }

    // Whole numbers up to Max: 3.7 gives ticks 0 to 3, and a Max below 1 gives no scale.
    const int n = static_cast<int>(std::trunc(out.Max)) + 1;
    if (n > 1) {
        // Every value gets its tick; numbers are thinned to 1, 2, 5, 10, ... apart
        // so that they never run into each other on a short graph.
        const double pitch = static_cast<double>(plotH - 1) / (n - 1);
        int every = 1;
        // With plotH 18, Max 10 and a 15 pixel font, pitch is 1.7; every goes 1, 2, 5, 10 and
        // stops at 17 pixels, leaving the numbers 0 and 10.
        for (int m = 0; pitch * every < fm.height(); ++m)
            every = (m % 3 == 0 ? 2 : (m % 3 == 1 ? 5 : 10)) * static_cast<int>(std::pow(10, m / 3));
        for (int k = 0; k < n; ++k) {
            const int y = bottom - static_cast<int>(std::trunc(static_cast<double>(k) * (plotH - 1) / (n - 1))) - 1;
            out.ScaleTicks.push_back({left - 4, y, 4});
            if (k % every != 0)
                continue;
            const QString text = QString::number(k);
            const int tw = fm.horizontalAdvance(text);
            out.ScaleLabels.push_back({QRect(left - 6 - tw, y - fm.height() / 2, tw, fm.height()), text});
        }
    }
    return out;
}

void TBarGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const TLayout l = Layout();
    const QRect& plot = l.Plot;
    p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());

    for (const QRect& r : l.Bars)
        p.fillRect(r, FBarColor);
    // Both end points are drawn, hence Length - 1.
    for (const TTick& t : l.TimeTicks)
        p.drawLine(t.X, t.Y, t.X, t.Y + t.Length - 1);
    for (const TTick& t : l.ScaleTicks)
        p.drawLine(t.X, t.Y, t.X + t.Length - 1, t.Y);
    for (const TText& t : l.TimeLabels)
        p.drawText(t.Rect, Qt::AlignCenter, t.Text);
    for (const TText& t : l.ScaleLabels)
        p.drawText(t.Rect, Qt::AlignRight | Qt::AlignVCenter, t.Text);
}

}  // namespace torvex
