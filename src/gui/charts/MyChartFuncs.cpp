/*
 * Draws indicators that take over the painting of their parent series, choosing the routine by the
 * indicator's run-time type. A threshold indicator has the visible part of its curve turned into
 * pixel points, split into parts at the two levels and painted part by part. Other level
 * indicators get their lines first and the series on top.
 */
#include "gui/charts/MyChartFuncs.h"

#include "gui/charts/MyChartSeries.h"
#include "gui/charts/MyChartUnit.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace torvex {

namespace {

QPolygon ToPolygon(const std::vector<TChartPoint>& pts) {
    QPolygon poly;
    poly.reserve(static_cast<int>(pts.size()));
    for (const TChartPoint& pt : pts)
        poly << QPoint(pt.X, pt.Y);
    return poly;
}

}  // namespace

void DrawChartFunction(QPainter& p, const TMyChartModel& chart, const TMyChartFunc& f) {
    // A threshold indicator is also a level indicator, so this test must come first; otherwise the
    // level branch would take it and leave its areas unfilled.
    if (auto* t = dynamic_cast<const TCustomThresholdFunc*>(&f)) {
        DrawThreshold(p, chart, *t);
    } else if (auto* l = dynamic_cast<const TCustomLevelFunc*>(&f)) {
        DrawLevelLines(p, chart, *l);
        if (l->ParentSeries() && l->ParentSeries()->Visible())
            DrawChartSeries(p, chart, *l->ParentSeries());
    } else if (f.ParentSeries()) {
        DrawChartSeries(p, chart, *f.ParentSeries());
    }
}

void DrawLevelLines(QPainter& p, const TMyChartModel& chart, const TCustomLevelFunc& f) {
    const TMyChartLineSeries* s = f.ParentSeries();
    if (!f.ShowLevels || !s || !s->VertAxis())
        return;
    const int x1 = chart.MarginLeft(), x2 = chart.ClientWidth() - chart.MarginRight();
    const int yTop = s->VertAxis()->ValueToPixel(f.TopLevel);
    const int yBottom = s->VertAxis()->ValueToPixel(f.BottomLevel);
    p.setPen(ToQColor(f.TopLevelColor));
    p.drawLine(x1, yTop, x2, yTop);
    p.setPen(ToQColor(f.BottomLevelColor));
    p.drawLine(x1, yBottom, x2, yBottom);
}

void DrawThreshold(QPainter& p, const TMyChartModel& chart, const TCustomThresholdFunc& f) {
    DrawLevelLines(p, chart, f);
    const TMyChartLineSeries* s = f.ParentSeries();
    int from, to;
    if (!s || !s->Visible() || !s->HorizAxis() || !s->VertAxis() || !s->DrawRange(from, to))
        return;
    // Each limit is moved one pixel off its level line: lines at y 40 and 120 give limits of 39
    // and 121.
    const int yT = s->VertAxis()->ValueToPixel(f.TopLevel) - 1;
    const int yB = s->VertAxis()->ValueToPixel(f.BottomLevel) + 1;
    std::vector<TChartPoint> pts;
    // Both ends of the range are drawn, hence the extra one.
    pts.reserve(to - from + 1);
    for (int i = from; i <= to; ++i)
        pts.push_back(s->ValueToPoint(s->XValue(i), s->YValue(i)));

    QPen linePen(ToQColor(s->Color()));
    linePen.setWidth(static_cast<int>(std::lround(f.PenWidth())));
    const bool fill = f.ShowLevels && f.FillAboveBelow;
    for (const TThresholdPart& part : BuildThresholdParts(pts, yT, yB)) {
        if (part.Kind != TThresholdPart::tkLine && fill) {
            const QColor c =
                ToQColor(part.Kind == TThresholdPart::tkAbove ? f.TopFillColor : f.BottomFillColor);
            // The pen takes the fill colour too, so the area shows no outline of its own.
            p.setPen(c);
            p.setBrush(c);
            p.drawPolygon(ToPolygon(part.Polygon));
            p.setBrush(Qt::NoBrush);
        }
        // Set again for each part, because a fill changes the pen. The curve goes over its own
        // part's fill.
        p.setPen(linePen);
        const QPolygon line = ToPolygon(part.Polyline);
        if (line.size() == 1)
            p.drawPoint(line[0]);
        else
            p.drawPolyline(line);
    }
}

}  // namespace torvex
