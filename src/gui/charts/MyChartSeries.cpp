/*
 * Paints line, OHLC, candle and volume series with a QPainter, choosing the routine by the series'
 * run-time type. Each routine asks the series for its range of indexes, gives up if there is none
 * or an axis is missing, and maps values to pixels through the axes. Candle bodies and volume bars
 * go through DrawRectExcl, so that their pixel sizes come out exact. Routines that fill clear the
 * brush when they are done.
 */
#include "gui/charts/MyChartSeries.h"

#include "gui/charts/MyChartUnit.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <cmath>
#include <vector>

namespace torvex {

namespace {

// The width is rounded to whole pixels: 1.4 gives 1 and 1.5 gives 2.
QPen SeriesPen(TColor c, double width) {
    QPen pen(ToQColor(c));
    // Width 0 or 1: the thinnest line.
    pen.setWidth(static_cast<int>(std::lround(width)));
    // Flat caps end a thick line at its end points instead of half a pen width beyond them.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

// Takes the corners in either order. Qt's one-pixel outline covers one pixel more than the size it
// is given, so the size passed on is one less: (10, 5, 15, 9) covers x 10 to 14 and y 5 to 8.
void DrawRectExcl(QPainter& p, int l, int t, int r, int b) {
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    if (r - l < 1 || b - t < 1)
        return;
    if (r - l == 1 || b - t == 1) {
        // One pixel wide or high: the outline alone is the whole shape.
        p.drawLine(l, t, r - 1, b - 1);
        return;
    }
    p.drawRect(l, t, r - l - 1, b - t - 1);
}

void DrawChartSeries(QPainter& p, const TMyChartModel& chart, const TMyChartSeries& s) {
    if (auto* ohlc = dynamic_cast<const TMyChartOHLCSeries*>(&s))
        DrawOHLCSeries(p, *ohlc);
    else if (auto* vol = dynamic_cast<const TMyChartVolumeSeries*>(&s))
        DrawVolumeSeries(p, chart, *vol);
    else if (auto* line = dynamic_cast<const TMyChartLineSeries*>(&s))
        DrawLineSeries(p, *line);
}

void DrawLineSeries(QPainter& p, const TMyChartLineSeries& s) {
    // DrawRange fills both in; they are used only when it succeeds, and both ends are included.
    int from, to;
    if (!s.DrawRange(from, to) || !s.HorizAxis() || !s.VertAxis())
        return;
    QPolygon pts;
    pts.reserve(to - from + 1);
    for (int i = from; i <= to; ++i) {
        const TChartPoint pt = s.ValueToPoint(s.XValue(i), s.YValue(i));
        pts << QPoint(pt.X, pt.Y);
    }
    p.setPen(SeriesPen(s.Color(), s.PenWidth()));
    p.setBrush(Qt::NoBrush);
    // A polyline needs two points to show anything, so a single value is drawn as a dot.
    if (pts.size() == 1)
        p.drawPoint(pts[0]);
    else
        p.drawPolyline(pts);
    if (s.ShowPoints) {
        const QColor c = ToQColor(s.PointsColor);
        // Markers are centred on the point: a width of 5 covers two pixels on each side, a width
        // of 4 two on the left and one on the right.
        for (const QPoint& pt : pts)
            p.fillRect(pt.x() - s.PointWidth / 2, pt.y() - s.PointHeight / 2, s.PointWidth,
                       s.PointHeight, c);
    }
}

namespace {

// One bar in pixels: its x, then the y of its open, high, low and close.
struct BarPixels {
    int x, o, h, l, c;
};

// Uses both axes without a test; DrawOHLCSeries checks them before its loops.
BarPixels PixelsOf(const TMyChartOHLCSeries& s, int i) {
    const TMyChartAxis& ha = *s.HorizAxis();
    const TMyChartAxis& va = *s.VertAxis();
    return {ha.ValueToPixel(s.XValue(i)), va.ValueToPixel(s.OpenValue(i)),
            va.ValueToPixel(s.HighValue(i)), va.ValueToPixel(s.LowValue(i)),
            va.ValueToPixel(s.CloseValue(i))};
}

void DrawOHLCBar(QPainter& p, const TMyChartOHLCSeries& s, int i, const BarPixels& b) {
    // With a width of 7 at x 50, left is 47: the open tick covers 47 to 49 and the close tick 51
    // to 53. With a width of 1 both tests below fail and only the high-low line remains.
    const int cw = s.CandleWidth, left = b.x - cw / 2;
    p.setPen(ToQColor(s.CloseValue(i) < s.OpenValue(i) ? s.DownCloseColor : s.UpCloseColor));
    p.drawLine(b.x, b.h, b.x, b.l);
    if (left < b.x)
        p.drawLine(left, b.o, b.x - 1, b.o);
    if (left + cw > b.x + 1)
        p.drawLine(b.x + 1, b.c, left + cw - 1, b.c);
}

void DrawCandle(QPainter& p, const TMyChartCandleSeries& s, int i, const BarPixels& b) {
    const int cw = s.CandleWidth, left = b.x - cw / 2;
    // Compares the values, not the pixels; a close equal to the open counts as up.
    if (s.CloseValue(i) < s.OpenValue(i)) {
        // Wicks first, so the body's outline sits on top of them.
        p.setPen(ToQColor(s.DownCloseShadowColor));
        p.drawLine(b.x, b.l, b.x, b.c);
        p.drawLine(b.x, b.h, b.x, b.o);
        p.setBrush(ToQColor(s.DownCloseColor));
        p.setPen(ToQColor(s.DownCloseBorderColor));
        // The bottom edge is excluded, so one is added to keep the row of the close inside the
        // body.
        DrawRectExcl(p, left, b.o, left + cw, b.c + 1);
    } else {
        p.setPen(ToQColor(s.UpCloseShadowColor));
        p.drawLine(b.x, b.h, b.x, b.c);
        p.drawLine(b.x, b.l, b.x, b.o);
        p.setBrush(ToQColor(s.UpCloseColor));
        p.setPen(ToQColor(s.UpCloseBorderColor));
        // Compared in pixels, so a close slightly above the open that falls on the same row also
        // becomes a single line.
        if (b.c == b.o)
            p.drawLine(left, b.o, left + cw - 1, b.c);
        else
            DrawRectExcl(p, left, b.c, left + cw, b.o + 1);
    }
}

}  // namespace

void DrawOHLCSeries(QPainter& p, const TMyChartOHLCSeries& s) {
    int from, to;
    if (!s.DrawRange(from, to) || !s.HorizAxis() || !s.VertAxis())
        return;
    // Null for a plain OHLC series, which then gets bars, as does a candle series whose style is
    // neither csLine nor csCandleStick.
    auto* candles = dynamic_cast<const TMyChartCandleSeries*>(&s);
    if (candles && candles->CandleStyle == csLine) {
        QPolygon pts;
        for (int i = from; i <= to; ++i) {
            const BarPixels b = PixelsOf(s, i);
            pts << QPoint(b.x, b.c);
        }
        p.setPen(SeriesPen(s.Color(), s.PenWidth()));
        if (pts.size() == 1)
            p.drawPoint(pts[0]);
        else
            p.drawPolyline(pts);
        return;
    }
    for (int i = from; i <= to; ++i) {
        const BarPixels b = PixelsOf(s, i);
        if (candles && candles->CandleStyle == csCandleStick)
            DrawCandle(p, *candles, i, b);
        else
            DrawOHLCBar(p, s, i, b);
    }
    p.setBrush(Qt::NoBrush);
}

void DrawVolumeSeries(QPainter& p, const TMyChartModel& chart, const TMyChartVolumeSeries& s) {
    int from, to;
    if (!s.DrawRange(from, to) || !s.HorizAxis() || !s.VertAxis())
        return;
    const TMyChartAxis& ha = *s.HorizAxis();
    const TMyChartAxis& va = *s.VertAxis();
    const QColor c = ToQColor(s.Color());
    p.setPen(c);
    p.setBrush(c);
    // Bars stand on the pixel row of YOrigin, or else on the bottom edge of the plot.
    const int base =
        s.UseYOrigin ? va.ValueToPixel(s.YOrigin) : chart.ClientHeight() - chart.MarginBottom();
    const int bw = s.BarWidth;
    for (int i = from; i <= to; ++i) {
        const int x = ha.ValueToPixel(s.XValue(i));
        const int y = va.ValueToPixel(s.CloseValue(i));
        // Without an origin, a value at or below the bottom edge has no bar; DrawRectExcl would
        // swap the ends and draw it down into the margin. With an origin, such a bar rightly hangs
        // below the base.
        if (!s.UseYOrigin && y >= base)
            continue;
        const int left = x - bw / 2;
        // With y 80 and base 100 the bar covers rows 80 to 99.
        DrawRectExcl(p, left, y, left + bw, base);
    }
    p.setBrush(Qt::NoBrush);
}

}  // namespace torvex
