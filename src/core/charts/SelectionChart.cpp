/*
 * Turns the sample history of one selection into chart series, either as bars of a fixed length or
 * as single ticks, and keeps the view, scroll bar and indicators in step with them. FullReload
 * clears and rebuilds everything, while SnapshotArrived appends what is new; both go through
 * BuildData, then recalculate the indicators, then set the visible range. The visible range lives
 * in the bottom axis of the price chart and is copied to the indicator panes. After a change of
 * range the left axes, bar widths and scroll bar are derived from it again, in that order.
 */
#include "core/charts/SelectionChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvex {

namespace {

constexpr std::int64_t kMsPerHour = 3600000;
constexpr double kSec = 1.0 / TDateTime::SecondsPerDay;

// Times are compared as rounded milliseconds, since a day fraction that went through a series need
// not come back bit for bit.
std::int64_t MsOf(double days) { return std::llround(days * TDateTime::MsPerDay); }
double DaysOf(std::int64_t ms) { return static_cast<double>(ms) / TDateTime::MsPerDay; }

// Removes points from the end and stops at the first older one, so it relies on the points being
// in time order.
void DeleteFrom(TMyChartSeries& s, std::int64_t fromMs) {
    while (s.Count() > 0 && MsOf(s.XValue(s.Count() - 1)) >= fromMs)
        s.Delete(s.Count() - 1);
}

// How many of the newest samples are newer than the series' last point (walking newest first).
std::size_t NewSamples(const TMyChartSeries& s, const TPriceValues& v) {
    // An empty series gets the smallest possible time, so that all samples count as new.
    const std::int64_t last =
        s.Count() > 0 ? MsOf(s.XValue(s.Count() - 1)) : std::numeric_limits<std::int64_t>::min();
    std::size_t k = 0;
    // A sample with the same millisecond as the last point counts as already added. The walk costs
    // only as many steps as there are new samples.
    while (k < v.size() && MsOf(v[k].Time.Value) > last)
        ++k;
    return k;
}

}  // namespace

TSelectionChart::TSelectionChart(TMyChartModel& priceChart) : Chart(priceChart) { SetupPriceChart(); }

TSelectionChart::~TSelectionChart() {
    // The functions read the price series: they go first.
    FIndicators.clear();
}

TMyChartAxis* TSelectionChart::VolumeAxis() const { return Chart.CustomAxes().Items(1); }
TMyChartAxis* TSelectionChart::VolumeMirrorAxis() const { return Chart.CustomAxes().Items(0); }

// Prices take positions 0 to 70 of the height and volume 75 to 100, which leaves a gap between
// them. The left price axis and the volume mirror are in manual mode because MirrorAxes copies
// their limits from the opposite side.
void TSelectionChart::SetupPriceChart() {
    Chart.SetMarginLeft(40);
    Chart.SetMarginRight(48);
    Chart.SetMarginTop(0);
    Chart.SetMarginBottom(24);
    TMyChartAxis* b = Chart.BottomAxis();
    b->SetDateTime(true);
    b->SetDateTimeFormat("hh:nn:ss");
    b->SetAxisMode(amManualMinMax);
    Chart.TopAxis()->SetVisible(false);
    for (TMyChartAxis* a : {Chart.RightAxis(), Chart.LeftAxis()}) {
        a->SetVisible(true);
        a->SetValueFormat("0.###");
        a->SetMinOffset(7);
        a->SetMaxOffset(7);
        a->SetStartPosition(0);
        a->SetEndPosition(70);
    }
    Chart.RightAxis()->SetAxisMode(amAutoMinMax);
    Chart.LeftAxis()->SetAxisMode(amManualMinMax);
    // Both custom axes must exist before VolumeMirrorAxis() and VolumeAxis() fetch them by index 0
    // and 1.
    while (Chart.CustomAxes().Count() < 2)
        Chart.CustomAxes().Add();
    TMyChartAxis* mirror = VolumeMirrorAxis();
    TMyChartAxis* volume = VolumeAxis();
    mirror->SetOtherSide(false);
    volume->SetOtherSide(true);
    for (TMyChartAxis* a : {mirror, volume}) {
        a->SetVisible(true);
        a->SetMinOffset(7);
        a->SetMaxOffset(7);
        a->SetStartPosition(75);
        a->SetEndPosition(100);
        a->SetShortThousands(true);
    }
    mirror->Grid().SetVisible(false);
    mirror->SetAxisMode(amManualMinMax);
    volume->SetAxisMode(amAutoMinMaxVisible);

    serPrice.Name = "serPrice";
    serPrice.SetChart(&Chart);
    serPrice.SetVertAxis(Chart.RightAxis());
    serPrice.SetShowLastValueMark(true);
    serPrice2.Name = "serPrice2";
    serPrice2.SetChart(&Chart);
    serPrice2.SetVertAxis(Chart.RightAxis());
    serPrice2.SetShowLastValueMark(true);
    serPrice2.SetVisible(false);
    serVolume.Name = "serVolume";
    serVolume.SetChart(&Chart);
    serVolume.SetVertAxis(volume);
    serVolume.BarWidth = 1;
    serVolume.UseYOrigin = false;
    serWoM2.Name = "serWoM2";
    serWoM2.SetChart(&Chart);
    serWoM2.SetVertAxis(Chart.LeftAxis());
    serWoM2.SetVisible(false);
}

// ---- Bars

std::int64_t TSelectionChart::BarStartMs(std::int64_t ms, int seconds) {
    // No bar length means tick mode, where each sample keeps its own time.
    if (seconds <= 0)
        return ms;
    // The second modulo keeps the remainder positive for times below zero: -1000 ms belongs to the
    // hour starting at -3600000, not at 0.
    const std::int64_t hour = ms - ((ms % kMsPerHour) + kMsPerHour) % kMsPerHour;
    const std::int64_t bar = static_cast<std::int64_t>(seconds) * 1000;
    // Bars are counted from the full hour, so 10:00:47 with 30 s bars gives 10:00:30. A length
    // that does not divide the hour leaves a short last bar: 7 s bars end with one of 2 s.
    return hour + (ms - hour) / bar * bar;
}

TDateTime TSelectionChart::BarStart(TDateTime t, int seconds) {
    return TDateTime(DaysOf(BarStartMs(MsOf(t.Value), seconds)));
}

void TSelectionChart::BuildData(const TPriceData& data) {
    const TPriceValues& v = data.Values;
    // BuildBars takes size() - 1 as its first index, which would wrap round on an empty history.
    if (v.empty())
        return;
    if (BarMode())
        BuildBars(v);
    else
        BuildTicks(v);
    // WoM is added in both modes and finds its own new samples, independent of how the price was
    // built.
    AppendWoM(v);
}

// Drops the newest bars, finds the oldest sample they no longer cover and walks from there to the
// newest, closing a bar each time a sample falls into a later one. Bars are placed at their
// middle, so times read back from the series are middles, not starts.
void TSelectionChart::BuildBars(const TPriceValues& v) {
    const std::int64_t barMs = static_cast<std::int64_t>(FBarLength) * 1000;
    TSeriesUpdates updates;
    updates.Add(&serPrice);
    updates.Add(&serVolume);
    for (auto& ind : FIndicators)
        updates.Add(ind->Series.get());

    // The last three bars are built again: the newest may have grown, and a
    // sample may have come late for the one before.
    if (serPrice.Count() > 0) {
        const std::int64_t last = MsOf(serPrice.XValue(serPrice.Count() - 1));
        // With 60 s bars and the last middle at 10:05:30, this gives 10:03:00 and removes the bars
        // of 10:03, 10:04 and 10:05. Volume and indicator points from that time on go too, so that
        // none is left behind or doubled.
        const std::int64_t from = BarStartMs(last - 2 * barMs, FBarLength);
        DeleteFrom(serPrice, from);
        DeleteFrom(serVolume, from);
        for (auto& ind : FIndicators)
            DeleteFrom(*ind->Series, from);
    }
    std::size_t start = v.size() - 1;  // oldest first, as indices newest first
    if (serPrice.Count() > 0) {
        // From the middle of the last kept bar to its end: 10:02:30 becomes 10:03:00. If no bar
        // was kept, the whole history is read again from its oldest sample.
        const std::int64_t end = MsOf(serPrice.XValue(serPrice.Count() - 1)) - barMs / 2 + barMs;
        const std::size_t k = [&] {
            std::size_t n = 0;
            while (n < v.size() && MsOf(v[n].Time.Value) >= end)
                ++n;
            return n;
        }();
        if (k == 0)
            return;
        // The k newest samples have indices 0 to k - 1, so the last of these is the oldest one to
        // read.
        start = k - 1;
    }

    TPriceValue s = v[start];
    double open = s.Price, high = s.Price, low = s.Price, close = s.Price;
    std::int64_t bar = BarStartMs(MsOf(s.Time.Value), FBarLength);
    // Volume counts from the total of the sample before the bar. The very first sample has none
    // before it and is its own base, so money matched before recording began does not show as
    // volume.
    double base = start + 1 < v.size() ? v[start + 1].TotalMatched : s.TotalMatched;
    double lastTotal = s.TotalMatched;
    // Reads the running values by reference, so it must be called before they are reset for the
    // next bar. A bar without growth in the total gets a candle but no volume point.
    auto closeBar = [&](double minGrowth) {
        const double x = DaysOf(bar + barMs / 2);
        serPrice.Add(x, open, close, high, low);
        if (lastTotal - base > minGrowth)
            serVolume.Add(x, lastTotal - base);
    };
    // The sample at start has already set the opening values, so the loop goes on with the next
    // newer one and ends at index 0.
    for (std::size_t i = start; i-- > 0;) {
        const TPriceValue p = v[i];
        const std::int64_t b = BarStartMs(MsOf(p.Time.Value), FBarLength);
        // A sample stamped before its bar (a clock set back) stays in the bar,
        // so that the bars keep their order.
        if (b > bar) {
            closeBar(0);
            open = high = low = p.Price;
            bar = b;
            // Money matched between two bars goes to the later one: if a bar ends at a total of
            // 130 and the next ends at 150, the next has a volume of 20.
            base = lastTotal;
        } else {
            high = std::max(high, p.Price);
            low = std::min(low, p.Price);
        }
        close = p.Price;
        lastTotal = p.TotalMatched;
    }
    // The newest bar is written although it may still grow; the next call removes and rebuilds it.
    closeBar(0.001);
}

void TSelectionChart::BuildTicks(const TPriceValues& v) {
    // The price series alone decides what is new, and the volume points are added in the same
    // pass, so the two must be cleared together.
    const std::size_t k = NewSamples(serPrice2, v);
    if (k == 0)
        return;
    TSeriesUpdates updates;
    updates.Add(&serPrice2);
    updates.Add(&serVolume);
    for (std::size_t i = k; i-- > 0;) {
        const TPriceValue p = v[i];
        serPrice2.Add(p.Time.Value, p.Price);
        // The oldest sample has no earlier total to compare with and gets no volume. A total that
        // stands still or falls adds none either.
        if (i + 1 < v.size()) {
            const double older = v[i + 1].TotalMatched;
            if (p.TotalMatched > older)
                serVolume.Add(p.Time.Value, p.TotalMatched - older);
        }
    }
}

void TSelectionChart::AppendWoM(const TPriceValues& v) {
    const std::size_t k = NewSamples(serWoM2, v);
    if (k == 0)
        return;
    TSeriesUpdates updates;
    updates.Add(&serWoM2);
    for (std::size_t i = k; i-- > 0;) {
        const TPriceValue p = v[i];
        serWoM2.Add(p.Time.Value, p.WoM);
    }
}

void TSelectionChart::CalculateAll(bool full) {
    for (auto& ind : FIndicators)
        ind->Func->Calculate(full);
}

// Data may be null, which leaves an empty chart. A span that is zero, negative or NaN keeps the
// present width of the view.
void TSelectionChart::FullReload(const TPriceData* data, double spanDays) {
    serPrice.Clear();
    serPrice2.Clear();
    serVolume.Clear();
    serWoM2.Clear();
    for (auto& ind : FIndicators)
        ind->Func->ClearResults();
    if (data)
        BuildData(*data);
    CalculateAll(true);
    if (!(spanDays > 0))
        spanDays = Span();
    // With data the view ends at the newest of it; without, the right edge stays where it is and
    // only the width changes.
    if (HasData())
        ShowEnd(spanDays);
    else
        SetVisibleRange(Chart.BottomAxis()->Max() - spanDays, Chart.BottomAxis()->Max());
    // These three read the range set just above, so they have to come after it.
    MirrorAxes();
    UpdateBarWidths();
    UpdateScrollBar();
}

void TSelectionChart::SnapshotArrived(const TPriceData* data, bool scrollBarHeld) {
    if (!data)
        return;
    BuildData(*data);
    CalculateAll(false);
    // 300 units: within three seconds of the end still counts as following.
    if (!scrollBarHeld && ScrollAtEnd(300) && HasData())
        ShowEnd(Span());
    MirrorAxes();
    UpdateBarWidths();
    UpdateScrollBar();
}

// ---- What is visible

double TSelectionChart::Span() const { return Chart.BottomAxis()->Max() - Chart.BottomAxis()->Min(); }

bool TSelectionChart::HasData() const { return BarMode() ? serPrice.Count() > 0 : serPrice2.Count() > 0; }

double TSelectionChart::DataStart() const {
    // The series holds bar middles, so half a bar is taken off: a first 60 s bar at 10:00:30
    // starts at 10:00:00. The result is 0 without data, so check HasData() before using it.
    if (BarMode())
        return serPrice.Count() > 0 ? serPrice.XValue(0) - FBarLength * kSec / 2 : 0;
    return serPrice2.Count() > 0 ? serPrice2.XValue(0) : 0;
}

double TSelectionChart::DataEnd() const {
    // The end is the right edge of the last bar, which may lie ahead of the newest sample while
    // the bar is growing.
    if (BarMode())
        return serPrice.Count() > 0 ? serPrice.XValue(serPrice.Count() - 1) + FBarLength * kSec / 2 : 0;
    return serPrice2.Count() > 0 ? serPrice2.XValue(serPrice2.Count() - 1) : 0;
}

// All panes get the same range, so that a moment stands at the same place in each chart.
void TSelectionChart::SetVisibleRange(double min, double max) {
    for (TMyChartModel* c : Charts())
        c->BottomAxis()->SetMinMax(min, max);
}

void TSelectionChart::ShowEnd(double spanDays) {
    const double end = DataEnd();
    SetVisibleRange(end - spanDays, end);
}

// The left axes and the volume mirror do not scale by themselves, so call this after whatever may
// change the range of the right axes.
void TSelectionChart::MirrorAxes() {
    for (TMyChartModel* c : Charts())
        c->LeftAxis()->SetMinMax(c->RightAxis()->Min(), c->RightAxis()->Max());
    VolumeMirrorAxis()->SetMinMax(VolumeAxis()->Min(), VolumeAxis()->Max());
}

int TSelectionChart::BarWidthPixels() const {
    const double w = Chart.ClientWidth() - Chart.MarginLeft() - Chart.MarginRight();
    const double d = Span() * TDateTime::MsPerDay;
    if (!(d > 0))
        return 1;
    // A tick has no length and is drawn as if it lasted 200 ms.
    const double b = BarMode() ? FBarLength * 1000.0 : 200.0;
    // For a client width of 800 with margins of 40 and 48, 60 s bars and a view of 30 minutes, 712
    // * 60000 * 0.95 / 1800000 is 22.5, cut to 22, and the bar gets 21 pixels. The cap keeps the
    // conversion to int in range when the span is tiny, and the result is at least 1.
    const double px = std::trunc(w * b * 0.95 / d);
    return std::max(1, static_cast<int>(std::min(px, 1e6)) - 1);
}

void TSelectionChart::UpdateBarWidths() {
    const int w = BarWidthPixels();
    // Repaints only when the width has really changed, as this runs on each snapshot.
    if (serPrice.CandleWidth != w || serVolume.BarWidth != w) {
        serPrice.CandleWidth = w;
        serVolume.BarWidth = w;
        Chart.MarkDirty();
    }
}

// ---- Scroll bar

void TSelectionChart::UpdateScrollBar() {
    const double start = DataStart(), range = DataEnd() - start, span = Span();
    TChartScrollBar s;
    // When all the data fits in the view the bar is reset to its default state. FullReload,
    // SnapshotArrived and the zoom methods all pass through here.
    if (!HasData() || span >= range) {
        FScroll = s;
        return;
    }
    s.Enabled = true;
    s.Min = 0;
    // The cap of 2e9 keeps the value within int for a very long history.
    s.Max = static_cast<int>(std::min(std::ceil(range * ScrollUnitsPerDay), 2e9));
    s.Page = std::min(static_cast<int>(std::min(std::ceil(span * ScrollUnitsPerDay), 2e9)), s.Max);
    // A view that ends at the newest data keeps the bar at its end; otherwise
    // the bar shows where the view starts.
    const bool viewAtEnd = (Chart.BottomAxis()->Max() - DataEnd()) * ScrollUnitsPerDay > -1;
    // FScroll is replaced only at the end, so ScrollAtEnd() still tells of the old position. Both
    // it and the view must be at the end, otherwise the position is worked out from the view.
    if (ScrollAtEnd() && viewAtEnd) {
        s.Position = s.EndPosition();
    } else {
        const double pos = std::ceil((Chart.BottomAxis()->Min() - start) * ScrollUnitsPerDay);
        // A view may start before the first data, which would give a negative position.
        s.Position = static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(s.EndPosition())));
    }
    // A page of 1000 units gives steps of 40 and 100; a very small page still moves by 1.
    s.SmallChange = std::max(1, s.Page / 25);
    s.LargeChange = std::max(1, s.Page / 10);
    FScroll = s;
}

bool TSelectionChart::ScrollAtEnd(int slack) const {
    // A disabled bar counts as being at the end, so a chart whose data fits in the view goes on
    // following new data.
    return !FScroll.Enabled || FScroll.Position >= FScroll.EndPosition() - slack;
}

void TSelectionChart::ScrollTo(int position) {
    if (!FScroll.Enabled)
        return;
    position = std::clamp(position, FScroll.Min, FScroll.EndPosition());
    const double span = Span();
    // The reverse of the position worked out in UpdateScrollBar: units from the start of the data.
    const double min = DataStart() + position / ScrollUnitsPerDay;
    SetVisibleRange(min, min + span);
    // Only the position is set, as the span and the data stay the same and with them the page, the
    // maximum and the bar widths.
    FScroll.Position = position;
    MirrorAxes();
}

// ---- Zoom

// Spans compare in whole milliseconds: a day fraction is never exactly 30 s.
bool TSelectionChart::CanZoomIn() const {
    const std::int64_t span = MsOf(Span()), bar = FBarLength * std::int64_t{1000};
    // The test is made before the step, so the result may go below the limit: a tick view of 10 s
    // can still shrink to 7.5 s. With 60 s bars, zooming in is possible while more than 3 minutes
    // are shown.
    return BarMode() ? span > 3 * bar : span >= 10000;
}

bool TSelectionChart::CanZoomOut() const {
    const std::int64_t span = MsOf(Span()), bar = FBarLength * std::int64_t{1000};
    // The limit may be passed by one step here too: 20 minutes of ticks can still grow to 26
    // minutes 40 seconds.
    return BarMode() ? span < 300 * bar : span <= 20 * 60000;
}

void TSelectionChart::ZoomIn() {
    const double min = Chart.BottomAxis()->Min(), max = Chart.BottomAxis()->Max();
    // Cuts the older quarter and keeps the right edge. It does not ask CanZoomIn(), which is left
    // to the caller.
    SetVisibleRange(min + (max - min) / 4, max);
    MirrorAxes();
    UpdateBarWidths();
    UpdateScrollBar();
}

void TSelectionChart::ZoomOut() {
    const double min = Chart.BottomAxis()->Min(), max = Chart.BottomAxis()->Max();
    // A third more undoes one ZoomIn: 60 minutes become 45, and 45 become 60 again.
    double newMin = min - (max - min) / 3, newMax = max;
    // A view reaching back before the data is moved right to start with it, and if it then passes
    // the end, it is aligned to the end instead. With data from 10:00 to 10:30, a view of 10:05 to
    // 10:29 widens to 9:57, moves to 10:00 to 10:32 and ends as 9:58 to 10:30.
    if (HasData() && newMin < DataStart()) {
        const double span = newMax - newMin;
        newMin = DataStart();
        newMax = newMin + span;
        if (newMax > DataEnd()) {
            newMax = DataEnd();
            newMin = newMax - span;
        }
    }
    SetVisibleRange(newMin, newMax);
    MirrorAxes();
    UpdateBarWidths();
    UpdateScrollBar();
}

// ---- Time scale

double TSelectionChart::ScaledChartWidth(double span, int oldSeconds, int newSeconds,
                                         double manualInterval) {
    // Keeps the number of bars in view when their length changes: 30 minutes of 60 s bars become
    // 150 minutes of 300 s bars. For ticks the manual interval stands in as the length, or 1 s if
    // there is none, so the division is never by zero.
    const double interval = manualInterval > 0 ? manualInterval : 1;
    const double o = oldSeconds > 0 ? oldSeconds : interval;
    const double n = newSeconds > 0 ? newSeconds : interval;
    return span * n / o;
}

TMyChartCandleStyle TSelectionChart::StyleForBarLength(TMyChartCandleStyle style, int seconds) {
    // Ticks are drawn as a line. Going back to bars turns a line into candlesticks, while the
    // other styles are kept.
    if (seconds <= 0)
        return csLine;
    return style == csLine ? csCandleStick : style;
}

// ---- View and colours

TMyChartSeries* TSelectionChart::SourceFor(const TMyChartFunc& f) {
    // WoM functions read their own series in both modes; the others follow the price series that
    // is shown.
    if (dynamic_cast<const TWoMFunc*>(&f))
        return &serWoM2;
    return BarMode() ? static_cast<TMyChartSeries*>(&serPrice) : &serPrice2;
}

// Carries the view settings over to axes and series. It also gives the indicators their source
// again, because a change between bars and ticks changes which price series they must read.
void TSelectionChart::ApplyView() {
    for (TMyChartModel* c : Charts())
        for (TMyChartAxis* a : c->AllAxes())
            if (a != VolumeMirrorAxis())
                a->Grid().SetVisible(View.ShowGrid);
    serVolume.SetVisible(View.ShowVolume);
    VolumeAxis()->SetVisible(View.ShowVolume);
    VolumeMirrorAxis()->SetVisible(View.ShowVolume);
    // Without volume the price area takes the full height.
    Chart.RightAxis()->SetEndPosition(View.ShowVolume ? 70 : 100);
    Chart.LeftAxis()->SetEndPosition(View.ShowVolume ? 70 : 100);
    Chart.RightAxis()->SetAxisMode(View.VertAutoScale ? amAutoMinMaxVisible : amAutoMinMax);
    VolumeAxis()->SetAxisMode(View.VolumeVertAutoScale ? amAutoMinMaxVisible : amAutoMinMax);
    serPrice.SetVisible(BarMode());
    serPrice2.SetVisible(!BarMode());
    for (auto& ind : FIndicators)
        ind->Func->SetDataSource(SourceFor(*ind->Func));
    switch (BarMode() ? View.LineStyle : csLine) {
    case csCandleStick:
        serPrice.CandleStyle = csCandleStick;
        serPrice.UpCloseColor = Colors.UpCloseBody;
        serPrice.DownCloseColor = Colors.DownCloseBody;
        break;
    case csCandleBar:
        serPrice.CandleStyle = csCandleBar;
        serPrice.UpCloseColor = Colors.UpCloseBar;
        serPrice.DownCloseColor = Colors.DownCloseBar;
        break;
    case csLine:
        serPrice.CandleStyle = csLine;
        break;
    }
    MirrorAxes();
    for (TMyChartModel* c : Charts())
        c->MarkDirty();
}

void TSelectionChart::ApplyChartColors(TMyChartModel& c) {
    c.SetColor(Colors.Background);
    c.SetFrameColor(Colors.Frame);
    c.SetBorderColor(Colors.Border);
    for (TMyChartAxis* a : c.AllAxes()) {
        a->Grid().SetColor(Colors.Grid);
        a->SetAxisColor(Colors.Axis);
        a->SetTickColor(Colors.AxisTick);
        // The font is read, changed and set back, so that only its colour differs.
        TMyChartFont f = a->LabelsFont();
        f.Color = Colors.AxisLabel;
        a->SetLabelsFont(f);
    }
}

void TSelectionChart::ApplyColors() {
    for (TMyChartModel* c : Charts())
        ApplyChartColors(*c);
    serPrice.UpCloseBorderColor = Colors.UpCloseBorder;
    serPrice.DownCloseBorderColor = Colors.DownCloseBorder;
    serPrice.UpCloseShadowColor = Colors.UpCloseShadow;
    serPrice.DownCloseShadowColor = Colors.DownCloseShadow;
    const bool bars = BarMode() && View.LineStyle == csCandleBar;
    // For both candle styles this is the same choice as in ApplyView, so either method may run
    // last.
    serPrice.UpCloseColor = bars ? Colors.UpCloseBar : Colors.UpCloseBody;
    serPrice.DownCloseColor = bars ? Colors.DownCloseBar : Colors.DownCloseBody;
    serPrice.SetColor(Colors.Price);
    serPrice2.SetColor(Colors.Price);
    serPrice2.ShowPoints = Colors.ShowPoints;
    serPrice2.PointsColor = Colors.PricePoints;
    serPrice2.SetPenWidth(Colors.PricePenWidth);
    const int point = static_cast<int>(std::lround(Colors.PricePenWidth + 2));
    serPrice2.PointWidth = serPrice2.PointHeight = point;
    serVolume.SetColor(Colors.Volume);
    Chart.MarkDirty();
}

// ---- Indicators

bool TSelectionChart::NeedsOwnPane(const TMyChartFunc& f) {
    // Results of these functions do not lie on the price scale. AddIndicator does not ask this; it
    // goes by the pane it is given.
    return dynamic_cast<const TRSIFunc*>(&f) || dynamic_cast<const TCCIFunc*>(&f) ||
           dynamic_cast<const TMACDFunc*>(&f) || dynamic_cast<const TStdDevFunc*>(&f) ||
           dynamic_cast<const TWoMFunc*>(&f);
}

// Gives the lowest free number, so with Func1 and Func3 in use the next is Func2.
std::string TSelectionChart::NextFuncName() const {
    for (int n = 1;; ++n) {
        const std::string name = "Func" + std::to_string(n);
        if (std::none_of(FIndicators.begin(), FIndicators.end(),
                         [&](const auto& i) { return i->Func->Name == name; }))
            return name;
    }
}

// The side margins equal those of the price chart, so that the time axes line up. A new pane has
// missed earlier calls of ApplyView and ApplyColors, so it takes the present range, grid setting
// and colours here.
void TSelectionChart::ConfigurePane(TMyChartModel& pane, const TMyChartFunc& f) {
    pane.SetMarginLeft(40);
    pane.SetMarginRight(48);
    pane.SetMarginTop(0);
    pane.SetMarginBottom(24);
    pane.TopAxis()->SetVisible(false);
    TMyChartAxis* b = pane.BottomAxis();
    b->SetVisible(true);
    b->SetDateTime(true);
    b->SetDateTimeFormat("hh:nn:ss");
    b->SetAxisMode(amManualMinMax);
    b->SetMinMax(Chart.BottomAxis()->Min(), Chart.BottomAxis()->Max());
    TMyChartAxis* r = pane.RightAxis();
    TMyChartAxis* l = pane.LeftAxis();
    for (TMyChartAxis* a : {r, l}) {
        a->SetVisible(true);
        a->SetValueFormat("0.###");
        a->SetMinOffset(7);
        a->SetMaxOffset(7);
        a->SetAxisMode(amManualMinMax);
    }
    if (dynamic_cast<const TRSIFunc*>(&f)) {
        for (TMyChartAxis* a : {r, l}) {
            a->SetValueFormat("0.##");
            // RSI runs from 0 to 100; the fixed limits leave 10 free on either side.
            a->SetMinMax(-10, 110);
        }
    } else if (const auto* cci = dynamic_cast<const TCCIFunc*>(&f)) {
        for (TMyChartAxis* a : {r, l}) {
            a->SetValueFormat("0.##");
            a->SetMinMax(cci->VertAxisMin, cci->VertAxisMax);
        }
    } else if (dynamic_cast<const TWoMFunc*>(&f)) {
        r->SetValueFormat("0.##");
        l->SetValueFormat("0.##");
        // Only the right axis scales itself; the left one stays manual and is filled by
        // MirrorAxes.
        r->SetAxisMode(amAutoMinMaxVisibleSymmetric);
    } else {
        r->SetAxisMode(amAutoMinMaxVisible);
    }
    for (TMyChartAxis* a : pane.AllAxes())
        a->Grid().SetVisible(View.ShowGrid);
    ApplyChartColors(pane);
}

// Takes ownership of the function but not of the pane, which must outlive the indicator. Without a
// pane the indicator is drawn on the price chart.
TSelectionChart::TIndicator& TSelectionChart::AddIndicator(std::unique_ptr<TMyChartFunc> f,
                                                           TMyChartModel* pane) {
    if (f->Name.empty())
        f->Name = NextFuncName();
    auto ind = std::make_unique<TIndicator>();
    ind->OwnPane = pane != nullptr;
    ind->Chart = pane ? pane : &Chart;
    if (pane)
        ConfigurePane(*pane, *f);
    ind->Series = std::make_unique<TMyChartLineSeries>();
    // Func3 gets the series name S3; a name without that prefix is used whole after the S.
    const std::string number = f->Name.rfind("Func", 0) == 0 ? f->Name.substr(4) : f->Name;
    ind->Series->Name = "S" + number;
    ind->Series->SetChart(ind->Chart);
    ind->Series->SetVertAxis(ind->Chart->RightAxis());
    ind->Series->SetShowLastValueMark(true);
    // The function needs its target and source series before Calculate runs below.
    f->SetParentSeries(ind->Series.get());
    f->SetDataSource(SourceFor(*f));
    ind->Func = std::move(f);
    // UpdateMargins and MirrorAxes find the new pane through this list, so it is added first. The
    // returned reference survives growth of the list, as the indicator itself stays in place on
    // the heap.
    FIndicators.push_back(std::move(ind));
    TIndicator& added = *FIndicators.back();
    UpdateMargins();
    added.Func->Calculate(true);
    MirrorAxes();
    added.Chart->MarkDirty();
    return added;
}

// Returns the indicator's own pane so that the caller can dispose of it. Null means either that
// the function was not found or that it was drawn on the price chart.
TMyChartModel* TSelectionChart::DeleteIndicator(const TMyChartFunc* f) {
    auto it = std::find_if(FIndicators.begin(), FIndicators.end(),
                           [f](const auto& i) { return i->Func.get() == f; });
    if (it == FIndicators.end())
        return nullptr;
    // Read before the erase, which destroys the indicator along with its function and series.
    TMyChartModel* pane = (*it)->OwnPane ? (*it)->Chart : nullptr;
    FIndicators.erase(it);
    UpdateMargins();
    Chart.MarkDirty();
    return pane;
}

void TSelectionChart::IndicatorEdited(const TMyChartFunc* f) {
    TIndicator* ind = FindIndicator(f);
    if (!ind)
        return;
    // The limits of a CCI pane come from the function, so an edit may have changed them;
    // MirrorAxes passes them on to the left axis.
    if (const auto* cci = dynamic_cast<const TCCIFunc*>(f); cci && ind->OwnPane)
        ind->Chart->RightAxis()->SetMinMax(cci->VertAxisMin, cci->VertAxisMax);
    ind->Func->Calculate(true);
    MirrorAxes();
    ind->Chart->MarkDirty();
}

TSelectionChart::TIndicator* TSelectionChart::FindIndicator(const TMyChartFunc* f) {
    for (auto& i : FIndicators)
        if (i->Func.get() == f)
            return i.get();
    return nullptr;
}

// Several indicators can share the price chart; the one added first is returned.
TSelectionChart::TIndicator* TSelectionChart::FirstIndicatorOn(const TMyChartModel* chart) {
    for (auto& i : FIndicators)
        if (i->Chart == chart)
            return i.get();
    return nullptr;
}

// The pointers are in the order of adding and stay owned by the indicators, so they end with
// DeleteIndicator.
std::vector<TMyChartFunc*> TSelectionChart::Functions() const {
    std::vector<TMyChartFunc*> out;
    for (const auto& i : FIndicators)
        out.push_back(i->Func.get());
    return out;
}

std::vector<TMyChartModel*> TSelectionChart::Panes() const {
    std::vector<TMyChartModel*> out;
    for (const auto& i : FIndicators)
        if (i->OwnPane)
            out.push_back(i->Chart);
    return out;
}

// The price chart comes first, then the panes in order. The list is built anew on each call, so it
// always matches the present indicators.
std::vector<TMyChartModel*> TSelectionChart::Charts() const {
    std::vector<TMyChartModel*> out{&Chart};
    for (TMyChartModel* p : Panes())
        out.push_back(p);
    return out;
}

void TSelectionChart::UpdateMargins() {
    const auto panes = Panes();
    // Only the lowest chart keeps the 24 below it for the time labels. With two panes the price
    // chart and the first pane get 1 and the second gets 24.
    Chart.SetMarginBottom(panes.empty() ? 24 : 1);
    for (std::size_t i = 0; i < panes.size(); ++i)
        panes[i]->SetMarginBottom(i + 1 == panes.size() ? 24 : 1);
}

}  // namespace torvex
