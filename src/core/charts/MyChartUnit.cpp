/*
 * Maps data values to pixels, picks tick positions and label texts, and works out axis limits from
 * the attached series. Simple setters compare before they store, so an unchanged value asks for no
 * redraw; a real change travels from grid to axis to chart as a dirty mark. Range changes go
 * further: a horizontal axis first has its series refresh their visible ranges, then rescales the
 * vertical axes that depend on them, and that order matters. The model owns its axes but holds
 * series by plain pointer, so series are moved to a default axis when theirs goes or turns, and
 * are detached before the model dies.
 */
#include "core/charts/MyChartUnit.h"

#include "core/charts/MyChartSeriesData.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace torvex {

namespace {

// Returns true only when the value differed, which lets a setter skip the redraw otherwise.
template <class T>
bool Store(T& field, const T& v) {
    if (field == v)
        return false;
    field = v;
    return true;
}

}  // namespace

// ---- TMyChartGrid ----

void TMyChartGrid::Changed() {
    if (FAxis)
        FAxis->MarkDirty();
}

void TMyChartGrid::SetVisible(bool v) {
    if (Store(FVisible, v))
        Changed();
}

void TMyChartGrid::SetColor(TColor v) {
    if (Store(FColor, v))
        Changed();
}

void TMyChartGrid::SetStyle(TPenStyle v) {
    if (Store(FStyle, v))
        Changed();
}

// FAxis is left alone, so the copy still reports to its own axis. The redraw is requested once,
// even if nothing differed.
void TMyChartGrid::Assign(const TMyChartGrid& o) {
    FVisible = o.FVisible;
    FColor = o.FColor;
    FStyle = o.FStyle;
    Changed();
}

// ---- TMyChartAxis ----

TMyChartAxis::TMyChartAxis(TMyChartModel* chart, bool horizontal, bool otherSide, bool fixed)
    : FChart(chart), FFixed(fixed), FHorizontal(horizontal), FOtherSide(otherSide), FGrid(this) {}

void TMyChartAxis::MarkDirty() {
    if (FChart)
        FChart->MarkDirty();
}

void TMyChartAxis::SetVisible(bool v) {
    if (Store(FVisible, v))
        MarkDirty();
}

void TMyChartAxis::SetHorizontal(bool v) {
    if (v == FHorizontal)
        return;
    // Tested after the equality check, so setting a fixed axis to the direction it already has is
    // accepted quietly.
    if (FFixed)
        throw EMyChartException("Unable to change this property for default axes.");
    FHorizontal = v;
    // A series' visible range follows from its horizontal axis, so a horizontal axis cannot take
    // its limits from visible ranges. A mode that was valid while vertical falls back to the full
    // extents.
    if (FHorizontal && (FAxisMode == amAutoMinMaxVisible || FAxisMode == amAutoMinMaxVisibleSymmetric))
        FAxisMode = amAutoMinMax;
    // Must follow the assignment above: AxisRoleChanged reads the new direction to decide which
    // series to move.
    if (FChart)
        FChart->AxisRoleChanged(this);
    MarkDirty();
}

void TMyChartAxis::SetOtherSide(bool v) {
    if (v == FOtherSide)
        return;
    if (FFixed)
        throw EMyChartException("Unable to change this property for default axes.");
    FOtherSide = v;
    MarkDirty();
}

// Common path for the three limit setters. In the automatic modes the limits belong to Rescale, so
// the call is ignored without an error.
void TMyChartAxis::ApplyMinMax(double min, double max) {
    if (FAxisMode != amManualMinMax)
        return;
    if (SameValue(min, FMin) && SameValue(max, FMax))
        return;
    if (min > max)
        std::swap(min, max);
    // Equal limits get a tiny span, so 5 and 5 become 5 and 5.0000000001.
    if (max - min < 1e-10)
        max = min + 1e-10;
    FMin = min;
    FMax = max;
    MarkDirty();
    if (FHorizontal)
        AfterHorizontalChange();
}

// Setting the ends one at a time can swap them midway. From 0..5, SetMin(10) gives 10..5, stored
// as 5..10, and SetMax(20) then gives 5..20. Use SetMinMax to reach 10..20.
void TMyChartAxis::SetMin(double v) { ApplyMinMax(v, FMax); }
void TMyChartAxis::SetMax(double v) { ApplyMinMax(FMin, v); }
void TMyChartAxis::SetMinMax(double min, double max) { ApplyMinMax(min, max); }

void TMyChartAxis::SetMinOffset(int v) {
    // Offsets widen the range reported by GetExtendedRange, so on a horizontal axis they affect
    // visible ranges as the limits do.
    if (Store(FMinOffset, v)) {
        MarkDirty();
        if (FHorizontal)
            AfterHorizontalChange();
    }
}

void TMyChartAxis::SetMaxOffset(int v) {
    if (Store(FMaxOffset, v)) {
        MarkDirty();
        if (FHorizontal)
            AfterHorizontalChange();
    }
}

void TMyChartAxis::SetStartPosition(int v) {
    // Clamping comes before the comparison, so 150 on an axis already at 100 changes nothing.
    // Start may exceed end, which reverses the axis direction.
    if (Store(FStartPosition, std::clamp(v, 0, 100)))
        MarkDirty();
}

void TMyChartAxis::SetEndPosition(int v) {
    if (Store(FEndPosition, std::clamp(v, 0, 100)))
        MarkDirty();
}

void TMyChartAxis::SetAxisMode(TMyChartAxisMode v) {
    if (v == FAxisMode)
        return;
    if (FHorizontal && v == amAutoMinMaxVisible)
        throw EMyChartException("Unable to set amAutoMinMaxVisible for horizontal axis.");
    if (FHorizontal && v == amAutoMinMaxVisibleSymmetric)
        throw EMyChartException("Unable to set amAutoMinMaxVisibleSymmetric for horizontal axis.");
    FAxisMode = v;
    // Rescale reads the mode, so it runs after the assignment. Switching to manual keeps the last
    // automatic limits as the starting point.
    Rescale();
    MarkDirty();
}

void TMyChartAxis::SetDateTime(bool v) {
    if (Store(FDateTime, v))
        MarkDirty();
}
void TMyChartAxis::SetDateTimeFormat(const std::string& v) {
    if (Store(FDateTimeFormat, v))
        MarkDirty();
}
void TMyChartAxis::SetValueFormat(const std::string& v) {
    if (Store(FValueFormat, v))
        MarkDirty();
}
void TMyChartAxis::SetShortThousands(bool v) {
    if (Store(FShortThousands, v))
        MarkDirty();
}
void TMyChartAxis::SetTickLength(int v) {
    if (Store(FTickLength, v))
        MarkDirty();
}
void TMyChartAxis::SetMinorTickLength(int v) {
    if (Store(FMinorTickLength, v))
        MarkDirty();
}
void TMyChartAxis::SetMinorTickCount(int v) {
    if (Store(FMinorTickCount, v))
        MarkDirty();
}
void TMyChartAxis::SetAxisColor(TColor v) {
    if (Store(FAxisColor, v))
        MarkDirty();
}
void TMyChartAxis::SetTickColor(TColor v) {
    if (Store(FTickColor, v))
        MarkDirty();
}
void TMyChartAxis::SetFullLength(bool v) {
    if (Store(FFullLength, v))
        MarkDirty();
}
void TMyChartAxis::SetLabelsFont(const TMyChartFont& v) {
    if (Store(FLabelsFont, v))
        MarkDirty();
}

void TMyChartAxis::Assign(const TMyChartAxis& o) {
    if (&o == this)
        return;
    FVisible = o.FVisible;
    FMinOffset = o.FMinOffset;
    FMaxOffset = o.FMaxOffset;
    FStartPosition = o.FStartPosition;
    FEndPosition = o.FEndPosition;
    FDateTime = o.FDateTime;
    FDateTimeFormat = o.FDateTimeFormat;
    FValueFormat = o.FValueFormat;
    FShortThousands = o.FShortThousands;
    FTickLength = o.FTickLength;
    FMinorTickLength = o.FMinorTickLength;
    FMinorTickCount = o.FMinorTickCount;
    FAxisColor = o.FAxisColor;
    FTickColor = o.FTickColor;
    FFullLength = o.FFullLength;
    FLabelsFont = o.FLabelsFont;
    FGrid.Assign(o.FGrid);
    TMyChartAxisMode mode = o.FAxisMode;
    // Same limit as in SetAxisMode, but a copy from a vertical axis falls back to amAutoMinMax
    // instead of throwing.
    if (FHorizontal && (mode == amAutoMinMaxVisible || mode == amAutoMinMaxVisibleSymmetric))
        mode = amAutoMinMax;
    // ApplyMinMax does nothing outside manual mode, so the axis is manual just long enough to take
    // the limits. With an automatic mode restored, Rescale then replaces them from this axis's own
    // series.
    FAxisMode = amManualMinMax;
    ApplyMinMax(o.FMin, o.FMax);
    FAxisMode = mode;
    Rescale();
    MarkDirty();
}

void TMyChartAxis::AfterHorizontalChange() {
    if (!FChart)
        return;
    // Visible ranges first, then each vertical axis once, so that an axis
    // shared by several series sees all their new ranges.
    std::vector<TMyChartAxis*> verticals;
    for (int i = 0; i < FChart->SeriesCount(); ++i) {
        TMyChartSeries* s = FChart->Series(i);
        if (s->HorizAxis() != this)
            continue;
        s->UpdateVisibleRange();
        if (s->VertAxis() &&
            std::find(verticals.begin(), verticals.end(), s->VertAxis()) == verticals.end())
            verticals.push_back(s->VertAxis());
    }
    // A vertical axis does not come back here from Rescale, so the chain ends after this step.
    for (TMyChartAxis* v : verticals)
        v->Rescale();
}

// Recomputes the limits from the attached series in the automatic modes. Manual limits stay as
// they are.
void TMyChartAxis::Rescale() {
    if (!FChart || FChart->Destroying())
        return;
    if (FAxisMode != amManualMinMax) {
        double low = 1e308, high = -1e308;
        bool any = false;
        const bool visibleOnly = FAxisMode != amAutoMinMax;
        for (int i = 0; i < FChart->SeriesCount(); ++i) {
            const TMyChartSeries* s = FChart->Series(i);
            // Series in the middle of an update are left out, since their extents may not match
            // their points yet.
            if (!s->Visible() || s->Updating() || s->Count() == 0)
                continue;
            if ((FHorizontal ? s->HorizAxis() : s->VertAxis()) != this)
                continue;
            // A negative index means no point is in view, so the visible extents say nothing.
            if (visibleOnly && (s->FirstVisible() < 0 || s->LastVisible() < 0))
                continue;
            const TMyChartExtents& e = visibleOnly ? s->VisibleExtents() : s->Extents();
            if (FHorizontal) {
                low = std::min(low, e.MinX);
                high = std::max(high, e.MaxX);
            } else {
                low = std::min(low, e.MinY);
                high = std::max(high, e.MaxY);
            }
            any = true;
        }
        // Keeps zero in the middle: 2..5 becomes -5..5, and -3..7 becomes -7..7.
        if (any && FAxisMode == amAutoMinMaxVisibleSymmetric) {
            const double m = std::max(std::fabs(low), std::fabs(high));
            low = -m;
            high = m;
        }
        // NaN extents lose the comparisons in std::min and std::max and leave the starting values
        // in place; outside the symmetric mode the tests on low and high catch that.
        if (any && low < 1e308 && high > -1e308) {
            if (!SameValue(low, FMin) || !SameValue(high, FMax)) {
                FMin = low;
                FMax = high;
            }
        } else {
            FMin = 0;
            FMax = 0;
        }
        // A flat or empty range is opened on both sides, by one second on a date axis and by 0.01
        // otherwise. A constant 5 gives 4.99..5.01, and no data gives -0.01..0.01.
        if (FMax - FMin < 1e-10) {
            const double widen = FDateTime ? 1.0 / 86400 : 0.01;
            FMin -= widen;
            FMax += widen;
        }
        MarkDirty();
    }
    // Outside the mode test on purpose: with manual limits the visible ranges and vertical axes
    // still need refreshing.
    if (FHorizontal)
        AfterHorizontalChange();
}

double TMyChartAxis::ValueToPixelF(double v) const {
    if (!FChart)
        throw EMyChartException("There is no TMyChart instance associated with the axis");
    const TMyChartModel& c = *FChart;
    double pMin, pMax;
    if (FHorizontal) {
        const double l = c.ClientWidth() - c.MarginLeft() - c.MarginRight() - FMinOffset - FMaxOffset;
        pMin = c.MarginLeft() + FMinOffset + l * FStartPosition / 100.0;
        pMax = c.MarginLeft() + FMinOffset + l * FEndPosition / 100.0;
    } else {
        // Pixels grow downwards, so FMin sits at the larger coordinate and the positions count
        // from the top. With height 240, margins 16 and 24 and default offsets, pMin is 216 and
        // pMax 16; on a 0..100 axis, 25 maps to 166.
        const double l = c.ClientHeight() - c.MarginTop() - c.MarginBottom() - FMinOffset - FMaxOffset;
        pMin = c.MarginTop() + FMaxOffset + l * FEndPosition / 100.0;
        pMax = c.MarginTop() + FMaxOffset + l * FStartPosition / 100.0;
    }
    const double span = FMax - FMin;
    // A zero span would divide by zero, so any value lands on pMin.
    if (span == 0)
        return pMin;
    return pMin + (pMax - pMin) * (v - FMin) / span;
}

int TMyChartAxis::ValueToPixel(double v) const {
    const double p = ValueToPixelF(v);
    // Values far off the plot still map to a pixel a painter can take.
    return static_cast<int>(std::nearbyint(std::clamp(p, -1e8, 1e8)));
}

// Finds the data values at the outer edges of the offsets. With 200 pixels for 0..100 and a
// FMaxOffset of 72, high becomes 100 + 100 * 72 / 200 = 136. On false, low and high are not
// written.
bool TMyChartAxis::GetExtendedRange(double& low, double& high) const {
    if (!FChart || FChart->Destroying())
        return false;
    const TMyChartModel& c = *FChart;
    const double l = FHorizontal
        ? c.ClientWidth() - c.MarginLeft() - c.MarginRight() - FMinOffset - FMaxOffset
        : c.ClientHeight() - c.MarginTop() - c.MarginBottom() - FMinOffset - FMaxOffset;
    const double a = l * (FEndPosition - FStartPosition) / 100.0;
    if (a == 0)
        return false;
    low = FMin - (FMax - FMin) * FMinOffset / a;
    high = FMax + (FMax - FMin) * FMaxOffset / a;
    return true;
}

double TMyChartAxis::UsableLength() const {
    if (!FChart)
        return 0;
    const TMyChartModel& c = *FChart;
    const double l = FHorizontal
        ? c.ClientWidth() - c.MarginLeft() - c.MarginRight() - FMinOffset - FMaxOffset
        : c.ClientHeight() - c.MarginTop() - c.MarginBottom() - FMinOffset - FMaxOffset;
    // The absolute value allows for start above end. The result is still negative when margins and
    // offsets exceed the client size, so callers must test for that.
    return l * std::abs(FEndPosition - FStartPosition) / 100.0;
}

std::string TMyChartAxis::FormatLabel(double v) const {
    if (FDateTime)
        return FormatDateTime(FDateTimeFormat, TDateTime(v));
    // Thresholds use the magnitude, so -12500 shortens like 12500, to 12.5K. They apply before
    // rounding: 999999 still takes the K branch.
    if (FShortThousands && std::fabs(v) >= 1000000)
        return FormatFloat("0.##", v / 1000000) + "M";
    if (FShortThousands && std::fabs(v) >= 1000)
        return FormatFloat("0.##", v / 1000) + "K";
    return FormatFloat(FValueFormat, v);
}

int TMyChartAxis::LabelSize() const {
    if (!FChart)
        return 1;
    if (FHorizontal) {
        int w = 0;
        // Three sample labels stand in for the real ones. The quarter point, 25 for 0..100, tends
        // to show decimals that the ends lack, and the added "W1" leaves a gap between neighbours.
        for (double v : {FMax, FMin, (FMin + FMax) / 4})
            w = std::max(w, FChart->MeasureText(FormatLabel(v) + "W1", FLabelsFont).Cx);
        return w;
    }
    // Labels on a vertical axis stack, so height counts, with a fifth added: 14 pixels give 17.
    return static_cast<int>(std::lround(FChart->MeasureText("0", FLabelsFont).Cy * 1.2));
}

bool TMyChartAxis::ComputeTicks(TTicks& ticks) const {
    const double usable = UsableLength();
    // Written as a negation so that NaN is refused too.
    if (!(usable > 0) || !FChart)
        return false;
    // The qualifier is needed because this method hides the free function of the same name.
    ticks = torvex::ComputeTicks(FMin, FMax, FDateTime, usable, LabelSize(),
                                 [this](double v) { return ValueToPixelF(v); });
    // Labels without milliseconds would repeat a second under a finer step.
    const bool showsMs = FDateTimeFormat.find_first_of("zZ") != std::string::npos;
    // The small tolerance keeps a step of exactly one second, give or take rounding, out of this
    // branch.
    if (FDateTime && !showsMs && ticks.Step < 1.0 / 86400 * (1 - 1e-9)) {
        ticks.Step = 1.0 / 86400;
        const double day0 = std::floor(FMin);
        // Counts seconds from midnight and rounds outwards: a range from 10:00:00.4 to 10:00:02.5
        // gives 10:00:00 and 10:00:03. The 1e-9 stops a value already on a whole second from
        // slipping to the next one.
        ticks.First = day0 + std::floor((FMin - day0) / ticks.Step + 1e-9) * ticks.Step;
        ticks.Last = day0 + std::ceil((FMax - day0) / ticks.Step - 1e-9) * ticks.Step;
    }
    // A loop over ticks could not advance with a zero or NaN step. The ticks argument may have
    // been written even when this is false.
    return ticks.Step > 0 && std::isfinite(ticks.Step) && std::isfinite(ticks.First);
}

// ---- TMyChartAxes ----

TMyChartAxis* TMyChartAxes::Add(bool horizontal, bool otherSide) {
    // Each axis has its own allocation, so pointers held by series stay valid when the vector
    // grows. The collection keeps ownership of the returned axis.
    FItems.push_back(std::make_unique<TMyChartAxis>(FChart, horizontal, otherSide, false));
    if (FChart)
        FChart->MarkDirty();
    return FItems.back().get();
}

void TMyChartAxes::Delete(int i) {
    // Held here until the method ends, so the axis still exists while AxisRemoved moves its
    // series, though it is already off the list. A bad index throws before anything changes.
    std::unique_ptr<TMyChartAxis> gone = std::move(FItems.at(i));
    FItems.erase(FItems.begin() + i);
    if (FChart)
        FChart->AxisRemoved(gone.get());
}

void TMyChartAxes::Clear() {
    while (!FItems.empty())
        Delete(Count() - 1);
}

int TMyChartAxes::IndexOf(const TMyChartAxis* axis) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == axis)
            return i;
    return -1;
}

// ---- TMyChartModel ----

TMyChartModel::TMyChartModel()
    : FLeftAxis(this, false, false, true),
      FTopAxis(this, true, true, true),
      FRightAxis(this, false, true, true),
      FBottomAxis(this, true, false, true),
      FCustomAxes(this) {
    // Axes start hidden; a new chart shows just these two.
    FLeftAxis.FVisible = true;
    FBottomAxis.FVisible = true;
}

TMyChartModel::~TMyChartModel() { DetachAllSeries(); }

void TMyChartModel::DetachAllSeries() {
    // Set before the loop so that detaching a series triggers no rescaling or redraw of a chart
    // that is going away.
    FDestroying = true;
    // Ends only because detaching takes the series out of FSeries. A second run, after a derived
    // class has called this, finds the list empty.
    while (!FSeries.empty())
        FSeries.back()->SetChart(nullptr);
}

namespace {
template <class T>
void SetAndDirty(TMyChartModel& m, T& field, T v) {
    if (field != v) {
        field = v;
        m.MarkDirty();
    }
}
}  // namespace

void TMyChartModel::SetMarginLeft(int v) { SetAndDirty(*this, FMarginLeft, v); }
void TMyChartModel::SetMarginRight(int v) { SetAndDirty(*this, FMarginRight, v); }
void TMyChartModel::SetMarginTop(int v) { SetAndDirty(*this, FMarginTop, v); }
void TMyChartModel::SetMarginBottom(int v) { SetAndDirty(*this, FMarginBottom, v); }
void TMyChartModel::SetColor(TColor v) { SetAndDirty(*this, FColor, v); }
void TMyChartModel::SetBorderColor(TColor v) { SetAndDirty(*this, FBorderColor, v); }
void TMyChartModel::SetFrameColor(TColor v) { SetAndDirty(*this, FFrameColor, v); }

void TMyChartModel::SetClientSize(int w, int h) {
    if (w == FWidth && h == FHeight)
        return;
    FWidth = w;
    FHeight = h;
    MarkDirty();
}

TChartSize TMyChartModel::MeasureText(const std::string& text, const TMyChartFont& font) const {
    // Without a display: a plain estimate of a small sans-serif face.
    const int h = font.Height < 0 ? -font.Height : std::max(1, font.Height * 3 / 4);
    // Integer estimate: the default Height of -11 gives 7 pixels per byte of text and a height of
    // 14, so "12.5K" measures 35 by 14.
    return {static_cast<int>(text.size()) * (h * 6 / 11 + 1), h + h / 4 + 1};
}

bool TMyChartModel::OwnsAxis(const TMyChartAxis* axis) const {
    // The axis is dereferenced before the lists are searched, so the pointer must be null or refer
    // to a living axis.
    return axis && axis->Chart() == this &&
           (axis == &FLeftAxis || axis == &FTopAxis || axis == &FRightAxis ||
            axis == &FBottomAxis || FCustomAxes.IndexOf(axis) >= 0);
}

std::string TMyChartModel::AxisName(const TMyChartAxis* axis) const {
    if (axis == &FLeftAxis)
        return "LeftAxis";
    if (axis == &FTopAxis)
        return "TopAxis";
    if (axis == &FRightAxis)
        return "RightAxis";
    if (axis == &FBottomAxis)
        return "BottomAxis";
    const int i = FCustomAxes.IndexOf(axis);
    // Numbers start at 1 and follow the position in the list, so deleting a custom axis renames
    // those after it. An unknown axis gives an empty string.
    return i >= 0 ? "Custom_Axis" + std::to_string(i + 1) : std::string();
}

TMyChartAxis* TMyChartModel::AxisByName(const std::string& name, TMyChartAxis* fallback) {
    if (name == "LeftAxis")
        return &FLeftAxis;
    if (name == "TopAxis")
        return &FTopAxis;
    if (name == "RightAxis")
        return &FRightAxis;
    if (name == "BottomAxis")
        return &FBottomAxis;
    const std::string prefix = "Custom_Axis";
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        const std::string digits = name.substr(prefix.size());
        // At most six digits, so std::stoi cannot overflow and throw. "Custom_Axis0" and numbers
        // past the end give the fallback.
        if (digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos) {
            const int i = std::stoi(digits);
            if (i >= 1 && i <= FCustomAxes.Count())
                return FCustomAxes.Items(i - 1);
        }
    }
    return fallback;
}

void TMyChartModel::ScaleBy(int m, int d) {
    if (d == 0 || m == d)
        return;
    // Halves round away from zero: at 144/96 a margin of 16 becomes 24 and a font height of -11
    // becomes -17, keeping its sign and so its meaning.
    auto sc = [m, d](int v) { return static_cast<int>(std::lround(static_cast<double>(v) * m / d)); };
    FMarginLeft = sc(FMarginLeft);
    FMarginRight = sc(FMarginRight);
    FMarginTop = sc(FMarginTop);
    FMarginBottom = sc(FMarginBottom);
    for (TMyChartAxis* a : AllAxes()) {
        a->FLabelsFont.Height = sc(a->FLabelsFont.Height);
        a->FMinOffset = sc(a->FMinOffset);
        a->FMaxOffset = sc(a->FMaxOffset);
    }
    MarkDirty();
}

std::vector<TMyChartAxis*> TMyChartModel::AllAxes() {
    std::vector<TMyChartAxis*> all{&FLeftAxis, &FBottomAxis, &FTopAxis, &FRightAxis};
    for (int i = 0; i < FCustomAxes.Count(); ++i)
        all.push_back(FCustomAxes.Items(i));
    return all;
}

void TMyChartModel::AddSeries(TMyChartSeries* s) {
    // Adding a series twice keeps one entry. The pointer is not owned, so a series must be removed
    // before it is destroyed.
    if (std::find(FSeries.begin(), FSeries.end(), s) == FSeries.end())
        FSeries.push_back(s);
    MarkDirty();
}

void TMyChartModel::RemoveSeries(TMyChartSeries* s) {
    FSeries.erase(std::remove(FSeries.begin(), FSeries.end(), s), FSeries.end());
    if (!FDestroying)
        MarkDirty();
}

void TMyChartModel::AxisRemoved(TMyChartAxis* axis) {
    for (TMyChartSeries* s : FSeries) {
        // The field is cleared first so that the setter starts from no axis, not from the one
        // being deleted. The setters must not add or remove series, as this loop is walking
        // FSeries.
        if (s->FHorizAxis == axis) {
            s->FHorizAxis = nullptr;
            s->SetHorizAxis(&FBottomAxis);
        }
        if (s->FVertAxis == axis) {
            s->FVertAxis = nullptr;
            s->SetVertAxis(&FLeftAxis);
        }
    }
    MarkDirty();
}

void TMyChartModel::AxisRoleChanged(TMyChartAxis* axis) {
    for (TMyChartSeries* s : FSeries) {
        // The axis already has its new direction here, so one that is now horizontal is taken away
        // from series using it as their vertical axis, and the reverse below.
        if (axis->Horizontal() && s->FVertAxis == axis) {
            s->FVertAxis = nullptr;
            s->SetVertAxis(&FLeftAxis);
        }
        if (!axis->Horizontal() && s->FHorizAxis == axis) {
            s->FHorizAxis = nullptr;
            s->SetHorizAxis(&FBottomAxis);
        }
    }
}

}  // namespace torvex
