/*
 * Keeps the points of chart series together with their extents and visible index range, and tells
 * the axes and chart when these change. Adding or deleting a point leads to Changed, which
 * refreshes the extents, rescales the horizontal axis and marks the chart dirty; between
 * BeginUpdate and the matching EndUpdate that work is held back and done once. UpdateVisibleRange
 * later compares the extents with the axis range and picks the indices that DrawRange hands out.
 * The binary search behind it needs points in ascending x. Axes are set only while the series
 * belongs to a chart.
 */
#include "core/charts/MyChartSeriesData.h"

#include "core/charts/MyChartFuncs.h"

#include <algorithm>

namespace torvex {

// ---- TMyChartSeries ----

TMyChartSeries::TMyChartSeries() = default;

TMyChartSeries::~TMyChartSeries() {
    FCount = 0;
    if (FFunction) {
        TMyChartFunc* f = FFunction;
        // The link is cleared before the call, so a function that reaches back into this series
        // during SeriesDestroyed no longer finds itself attached.
        FFunction = nullptr;
        f->SeriesDestroyed(this);
    }
    // Each user is popped before it is told, and the loop holds no iterator, so a RemoveUser call
    // made meanwhile cannot upset it.
    while (!FUsers.empty()) {
        TMyChartFunc* f = FUsers.back();
        FUsers.pop_back();
        f->SeriesDestroyed(this);
    }
    SetChart(nullptr);
}

void TMyChartSeries::MarkDirty() {
    if (FChart)
        FChart->MarkDirty();
}

void TMyChartSeries::SetColor(TColor v) {
    if (v != FColor) {
        FColor = v;
        MarkDirty();
    }
}

void TMyChartSeries::SetPenWidth(double v) {
    if (v != FPenWidth) {
        FPenWidth = v;
        MarkDirty();
    }
}

void TMyChartSeries::SetShowLastValueMark(bool v) {
    if (v != FShowLastValueMark) {
        FShowLastValueMark = v;
        MarkDirty();
    }
}

void TMyChartSeries::SetVisible(bool v) {
    if (v == FVisible)
        return;
    FVisible = v;
    // During an update the horizontal rescale is left to Changed, which the outermost EndUpdate
    // triggers.
    if (!Updating() && FHorizAxis)
        FHorizAxis->Rescale();
    if (!FVisible) {
        // A hidden series no longer holds its vertical axis' range.
        FFirstVisible = FLastVisible = -1;
        if (FVertAxis && !Updating())
            FVertAxis->Rescale();
    }
    MarkDirty();
}

void TMyChartSeries::SetChart(TMyChartModel* chart) {
    if (chart == FChart)
        return;
    TMyChartModel* old = FChart;
    TMyChartAxis* oldH = FHorizAxis;
    TMyChartAxis* oldV = FVertAxis;
    if (old) {
        old->RemoveSeries(this);
        FChart = nullptr;
        FHorizAxis = nullptr;
        FVertAxis = nullptr;
        // The old axes are rescaled only after the series has left the chart, so its range no
        // longer counts. A chart in destruction is spared this.
        if (!old->Destroying()) {
            if (oldV)
                oldV->Rescale();
            if (oldH)
                oldH->Rescale();
        }
    }
    FChart = chart;
    FFirstVisible = FLastVisible = -1;
    if (FChart) {
        FChart->AddSeries(this);
        // Joining a chart selects its default axes; a choice made on an earlier chart is not
        // carried over.
        FHorizAxis = FChart->BottomAxis();
        FVertAxis = FChart->LeftAxis();
        FHorizAxis->Rescale();
        FVertAxis->Rescale();
    }
}

void TMyChartSeries::SetHorizAxis(TMyChartAxis* axis) {
    if (!FChart) {
        FHorizAxis = nullptr;
        return;
    }
    // A null axis, one of another chart or one of the wrong direction falls back to the bottom
    // axis.
    if (!axis || !FChart->OwnsAxis(axis) || !axis->Horizontal())
        axis = FChart->BottomAxis();
    if (axis == FHorizAxis)
        return;
    TMyChartAxis* old = FHorizAxis;
    FHorizAxis = axis;
    if (old)
        old->Rescale();
    FHorizAxis->Rescale();
    MarkDirty();
}

void TMyChartSeries::SetVertAxis(TMyChartAxis* axis) {
    if (!FChart) {
        FVertAxis = nullptr;
        return;
    }
    if (!axis || !FChart->OwnsAxis(axis) || axis->Horizontal())
        axis = FChart->LeftAxis();
    if (axis == FVertAxis)
        return;
    TMyChartAxis* old = FVertAxis;
    FVertAxis = axis;
    if (old)
        old->Rescale();
    FVertAxis->Rescale();
    MarkDirty();
}

void TMyChartSeries::BeginUpdate() {
    if (FUpdateCount++ == 0)
        UpdatingChanged(true);
}

void TMyChartSeries::EndUpdate() {
    // An unmatched call is ignored, so the counter cannot go negative and swallow a later
    // BeginUpdate.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        UpdatingChanged(false);
}

void TMyChartSeries::UpdatingChanged(bool updating) {
    if (!updating)
        Changed();
}

void TMyChartSeries::Changed() {
    if (Updating())
        return;
    // Extents come first, so that whatever reads them during the rescale finds them current.
    CalcExtents();
    if (FHorizAxis)
        FHorizAxis->Rescale();
    MarkDirty();
}

void TMyChartSeries::Clear() {
    if (FCount == 0)
        return;
    BeginUpdate();
    FCount = 0;
    // Needed when Clear runs inside a larger update: with 10 points cleared and 12 added before it
    // ends, CalcExtents would otherwise take the old extents as covering the first 10 new points.
    InvalidateExtents();
    EndUpdate();
}

void TMyChartSeries::CalcExtents() {
    // Points are appended far more often than deleted: a refresh that only
    // appended extends the extents instead of passing over all points again.
    int start = FExtentsCount;
    // FExtentsCount tells how many leading points FExtents covers. With 100 covered and 3
    // appended, only indices 100 to 102 are read; a count of zero or beyond FCount forces a full
    // pass.
    if (start <= 0 || start > FCount) {
        FExtents = TMyChartExtents{};
        FExtentsCount = 0;
        if (FCount == 0)
            return;
        FExtents = {XValue(0), XValue(0), LowValue(0), HighValue(0)};
        start = 1;
    }
    TMyChartExtents e = FExtents;
    for (int i = start; i < FCount; ++i) {
        const double x = XValue(i);
        e.MinX = std::min(e.MinX, x);
        e.MaxX = std::max(e.MaxX, x);
        e.MinY = std::min(e.MinY, LowValue(i));
        e.MaxY = std::max(e.MaxY, HighValue(i));
    }
    FExtents = e;
    FExtentsCount = FCount;
}

// Must run while point i is still stored and counted. The extents survive only if they are current
// and the last point goes with its y range strictly inside them: of the values 1, 9, 5, removing 5
// keeps them, removing 9 forces a full pass. The negated comparisons also send NaN to the full
// pass.
void TMyChartSeries::PointLeaving(int i) {
    const bool current = FExtentsCount == FCount && FCount >= 2;
    if (!current || i != FCount - 1 || !(LowValue(i) > FExtents.MinY) ||
        !(HighValue(i) < FExtents.MaxY) || XValue(i - 1) > XValue(i)) {
        InvalidateExtents();
        return;
    }
    // Points are ordered by x: the one before becomes the greatest.
    FExtents.MaxX = XValue(i - 1);
    // Matches the count the series will have once the caller has lowered FCount.
    FExtentsCount = FCount - 1;
}

void TMyChartSeries::CalcVisibleExtents() {
    FVisibleExtents = TMyChartExtents{};
    if (FCount == 0 || FFirstVisible < 0 || FLastVisible < 0)
        return;
    const int from = FFirstVisible, to = std::min(FLastVisible, FCount - 1);
    TMyChartExtents e{XValue(from), XValue(from), LowValue(from), HighValue(from)};
    for (int i = from + 1; i <= to; ++i) {
        e.MinX = std::min(e.MinX, XValue(i));
        e.MaxX = std::max(e.MaxX, XValue(i));
        e.MinY = std::min(e.MinY, LowValue(i));
        e.MaxY = std::max(e.MaxY, HighValue(i));
    }
    FVisibleExtents = e;
}

bool TMyChartSeries::GetBarWidth(double& width) const {
    width = 0;
    return false;
}

// Returns FCount when every x is smaller, so callers must clamp before using the result as an
// index.
int TMyChartSeries::FindFirstAtOrAfter(double x) const {
    int lo = 0, hi = FCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (XValue(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void TMyChartSeries::UpdateVisibleRange() {
    FFirstVisible = FLastVisible = -1;
    FVisibleExtents = TMyChartExtents{};
    if (!FVisible || !FHorizAxis)
        return;
    double w = 0;
    if (!GetBarWidth(w))
        w = 0;
    // Half a bar width is allowed on both sides, since a bar centred just outside the axis range
    // still reaches into it.
    if (FCount > 0 && CompareValue(FExtents.MaxX + w / 2, FHorizAxis->Min()) >= 0 &&
        CompareValue(FExtents.MinX - w / 2, FHorizAxis->Max()) <= 0) {
        double low, high;
        if (!FHorizAxis->GetExtendedRange(low, high))
            return;
        const int first = std::clamp(FindFirstAtOrAfter(low), 0, FCount - 1);
        // The range ends at the first point at or past the high bound: for x = 1 to 10 and bounds
        // 3.5 and 6.2 the indices are 3 to 6. If nothing is in view both stay -1.
        const int last = std::clamp(FindFirstAtOrAfter(high), first, FCount - 1);
        FFirstVisible = first;
        FLastVisible = last;
    }
    CalcVisibleExtents();
}

bool TMyChartSeries::DrawRange(int& from, int& to) const {
    if (FFirstVisible < 0 || FLastVisible < 0 || FCount == 0)
        return false;
    // One neighbour is added on each side where there is one, so that lines crossing the edge of
    // the view are drawn: 3 to 6 becomes 2 to 7.
    from = FFirstVisible > 0 ? FFirstVisible - 1 : FFirstVisible;
    to = std::min(FLastVisible < FCount - 1 ? FLastVisible + 1 : FLastVisible, FCount - 1);
    return from <= to;
}

TChartPoint TMyChartSeries::ValueToPoint(double x, double y) const {
    if (!FHorizAxis || !FVertAxis)
        throw EMyChartException("Axes are not assigned!");
    return {FHorizAxis->ValueToPixel(x), FVertAxis->ValueToPixel(y)};
}

void TMyChartSeries::AddUser(TMyChartFunc* f) {
    // Keeping entries unique means the destructor notifies a function only once.
    if (std::find(FUsers.begin(), FUsers.end(), f) == FUsers.end())
        FUsers.push_back(f);
}

void TMyChartSeries::RemoveUser(TMyChartFunc* f) {
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), f), FUsers.end());
}

// ---- concrete series ----

void TMyChartLineSeries::Add(double x, double y) {
    FData.Push(FCount++, {x, y});
    Changed();
}

void TMyChartLineSeries::Delete(int i) {
    if (i < 0 || i >= FCount)
        return;
    // PointLeaving reads the point and its predecessor, so it has to come before the removal and
    // the lowered count.
    PointLeaving(i);
    FData.Remove(FCount, i);
    --FCount;
    Changed();
}

void TMyChartOHLCSeries::Add(double x, double open, double close, double high, double low) {
    // The record's order differs from the parameters': close comes second among the prices passed
    // in but last in the record.
    FData.Push(FCount++, {x, open, high, low, close});
    Changed();
}

void TMyChartOHLCSeries::Delete(int i) {
    if (i < 0 || i >= FCount)
        return;
    PointLeaving(i);
    FData.Remove(FCount, i);
    --FCount;
    Changed();
}

namespace {

bool BarWidthOf(const TMyChartSeries& s, int pixels, double& width) {
    width = 0;
    const TMyChartModel* c = s.Chart();
    const TMyChartAxis* a = s.HorizAxis();
    if (!a || !c || !c->HasWindow())
        return false;
    const int plot = c->ClientWidth() - c->MarginLeft() - c->MarginRight();
    if (plot == 0)
        return false;
    // Converts pixels to axis units: 8 pixels on a 400 pixel plot showing 0 to 100 give a width of
    // 2.
    width = pixels * (a->Max() - a->Min()) / plot;
    return true;
}

}  // namespace

bool TMyChartOHLCSeries::GetBarWidth(double& width) const {
    return BarWidthOf(*this, CandleWidth, width);
}

TMyChartCandleSeries::TMyChartCandleSeries() { SetColor(clBlack); }

void TMyChartVolumeSeries::Add(double x, double value) {
    FData.Push(FCount++, {x, value});
    Changed();
}

// With UseYOrigin a bar spans from YOrigin to its value, so for origin 0 and value -3 the high is
// 0 and the low -3. Without it the low is fixed at 0.
double TMyChartVolumeSeries::HighValue(int i) const {
    const double v = FData.Recs[i].Value;
    return UseYOrigin ? std::max(v, YOrigin) : v;
}

double TMyChartVolumeSeries::LowValue(int i) const {
    const double v = FData.Recs[i].Value;
    return UseYOrigin ? std::min(v, YOrigin) : 0;
}

void TMyChartVolumeSeries::Delete(int i) {
    if (i < 0 || i >= FCount)
        return;
    PointLeaving(i);
    FData.Remove(FCount, i);
    --FCount;
    Changed();
}

void TMyChartVolumeSeries::CalcExtents() {
    // LowValue and HighValue depend on these two fields, so extents gathered under other settings
    // cannot be extended and are dropped first.
    if (UseYOrigin != FExtentsUseYOrigin || YOrigin != FExtentsYOrigin) {
        FExtentsUseYOrigin = UseYOrigin;
        FExtentsYOrigin = YOrigin;
        InvalidateExtents();
    }
    TMyChartSeries::CalcExtents();
}

bool TMyChartVolumeSeries::GetBarWidth(double& width) const {
    return BarWidthOf(*this, BarWidth, width);
}

}  // namespace torvex
