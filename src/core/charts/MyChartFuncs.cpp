/*
 * Computes chart indicators from a source series into a parent series, with extra and state series
 * kept beside it. Calculate is the way in: it clears or lines up the series, then calls the
 * class's DoCalculate, which appends from where FParent->Count() left off, so that count records
 * the progress. Old results are redone only after they have been removed, not because a setting
 * changed. Properties are read and written as text by name, through lists that derived classes
 * extend, and CreateChartFunc makes a function from its class name. BuildThresholdParts stands
 * apart and only cuts a drawn line at two levels.
 */
#include "core/charts/MyChartFuncs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvex {

std::string MATypeName(TMAType t) { return t == mtEMA ? "EMA" : "SMA"; }

namespace {

// Periods are stored as doubles and rounded only on use. Halves go away from zero: 2.5 becomes 3,
// and 0.4 becomes 0.
int RoundPeriod(double p) { return static_cast<int>(std::lround(p)); }

std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Takes a decimal comma as well as a point. Text that starts with no number gives 0 and nothing is
// reported, so a caller that needs strict input must check it first, as the functions file reader
// does.
double ParseNum(const std::string& s) {
    std::string t = s;
    std::replace(t.begin(), t.end(), ',', '.');
    return std::strtod(t.c_str(), nullptr);
}

std::string Bool(bool v) { return v ? "True" : "False"; }
// Any text other than these three forms counts as false.
bool ParseBool(const std::string& s) { return s == "True" || s == "true" || s == "1"; }

// Wraps a typed getter and setter as text closures, so that GetProperties and SetProperty need not
// know the type.
TFuncProperty NumProp(const std::string& name, std::function<double()> get,
                      std::function<void(double)> set) {
    return {name, [get] { return Num(get()); }, [set](const std::string& s) { set(ParseNum(s)); }};
}

TFuncProperty BoolProp(const std::string& name, std::function<bool()> get,
                       std::function<void(bool)> set) {
    return {name, [get] { return Bool(get()); },
            [set](const std::string& s) { set(ParseBool(s)); }};
}

// Written as decimal, but base 0 also lets the setter read hex such as 0xFF. The mask keeps the
// low 32 bits where unsigned long is wider.
TFuncProperty ColorProp(const std::string& name, std::function<TColor()> get,
                        std::function<void(TColor)> set) {
    return {name, [get] { return std::to_string(get()); },
            [set](const std::string& s) {
                set(static_cast<TColor>(std::strtoul(s.c_str(), nullptr, 0) & 0xFFFFFFFFu));
            }};
}

TFuncProperty MATypeProp(const std::string& name, std::function<TMAType()> get,
                         std::function<void(TMAType)> set) {
    return {name, [get] { return std::string(get() == mtEMA ? "mtEMA" : "mtSMA"); },
            [set](const std::string& s) { set(s == "mtEMA" ? mtEMA : mtSMA); }};
}

// Needs at least one point: on an empty series the index would be -1. Callers test a count first.
double LastY(const TMyChartSeries& s) { return s.CloseValue(s.Count() - 1); }

}  // namespace

// ---- TMyChartFunc ----

TMyChartFunc::TMyChartFunc() = default;

// Detaches from both series first, so neither keeps a link to a function that is going away.
TMyChartFunc::~TMyChartFunc() {
    SetParentSeries(nullptr);
    SetDataSource(nullptr);
    FExtra.clear();
    FState.clear();
    FOwned.clear();
}

// Only marks the parent dirty and computes nothing. Without a parent it does nothing, which lets
// constructors use the setters.
void TMyChartFunc::Redraw() {
    if (FParent)
        FParent->MarkDirty();
}

// Keeps the results already there. An incremental Calculate would go on after them with the new
// period, so a change needs Calculate(true) to reach the old points.
void TMyChartFunc::SetPeriod(double v) {
    if (v != FPeriod) {
        FPeriod = v;
        Redraw();
    }
}

void TMyChartFunc::SetColor(TColor v) {
    if (v != FColor) {
        FColor = v;
        Redraw();
    }
}

void TMyChartFunc::SetPenWidth(double v) {
    if (v != FPenWidth) {
        FPenWidth = v;
        Redraw();
    }
}

void TMyChartFunc::SetShowLastValueMark(bool v) {
    if (v != FShowLastValueMark) {
        FShowLastValueMark = v;
        Redraw();
    }
}

// Keeps the link two-way and one to one: the parent's FFunction points back here. The old parent
// is released before the new one is taken. Results already in either series are not cleared.
void TMyChartFunc::SetParentSeries(TMyChartLineSeries* s) {
    if (s == FParent)
        return;
    if (FParent && FParent->FFunction == this)
        FParent->FFunction = nullptr;
    FParent = s;
    if (FParent) {
        // The series may belong to another function. Its FParent is reset directly, as the
        // parent's FFunction is overwritten on the next line anyway.
        if (FParent->FFunction && FParent->FFunction != this)
            FParent->FFunction->FParent = nullptr;
        FParent->FFunction = this;
        FParent->MarkDirty();
    }
}

// The early return keeps the same source from being registered twice; otherwise the old source
// forgets this function before the new one learns of it.
void TMyChartFunc::SetDataSource(TMyChartSeries* s) {
    if (s == FSource)
        return;
    if (FSource)
        FSource->RemoveUser(this);
    FSource = s;
    if (FSource)
        FSource->AddUser(this);
}

// Only drops the pointers and calls nothing on the series, which is on its way out. Both tests
// run, because one series could fill both places.
void TMyChartFunc::SeriesDestroyed(TMyChartSeries* s) {
    if (s == FParent)
        FParent = nullptr;
    if (s == FSource)
        FSource = nullptr;
}

// Clears the three kinds together so that their counts stay equal. The next DoCalculate then finds
// a count of 0 and starts from the first source point.
void TMyChartFunc::ClearResults() {
    if (FParent)
        FParent->Clear();
    for (TMyChartSeries* s : FExtra)
        s->Clear();
    for (TMyChartSeries* s : FState)
        s->Clear();
}

// With full false, only source points without a result are added, apart from results a class
// removes itself. Without a parent, a source or source data, nothing changes, not even the styles.
void TMyChartFunc::Calculate(bool full) {
    if (!FParent || !FSource || FSource->Count() == 0)
        return;
    const int p = RoundPeriod(FPeriod);
    // Every series that may change below is entered before the first change.
    TSeriesUpdates scope;
    scope.Add(FParent);
    for (TMyChartSeries* s : FExtra)
        scope.Add(s);
    for (TMyChartSeries* s : FState)
        scope.Add(s);
    // A period that cannot be used also clears the results, so no stale line stays on the chart.
    // Zero is refused only where DividesByPeriod says so.
    if (full || p < 0 || (p == 0 && DividesByPeriod()))
        ClearResults();
    if (p >= 0 && !(p == 0 && DividesByPeriod())) {
        const int n = FParent->Count();
        // Extra or state series that fell behind the results cannot continue
        // them: start again.
        bool behind = false;
        for (TMyChartSeries* s : FExtra)
            behind = behind || s->Count() < n;
        for (TMyChartSeries* s : FState)
            behind = behind || s->Count() < n;
        if (behind)
            ClearResults();
        // Points beyond the last kept result are cut off, so that the last state value belongs to
        // the last result. With 98 results and 100 state points, two go. After a clearing just
        // above, these loops find nothing to do.
        for (TMyChartSeries* s : FExtra)
            while (s->Count() > n)
                s->Delete(s->Count() - 1);
        for (TMyChartSeries* s : FState)
            while (s->Count() > n)
                s->Delete(s->Count() - 1);
        DoCalculate(p);
    }
    // Styles are applied even when the period was refused and nothing was computed.
    FParent->SetColor(FColor);
    FParent->SetShowLastValueMark(FShowLastValueMark);
    FParent->SetPenWidth(FPenWidth);
    for (TMyChartSeries* s : FExtra)
        s->SetPenWidth(FPenWidth);
    // Runs after the shared pen width is set, so a class can still override it.
    StyleExtras();
    // Extra series follow the parent to its chart and axes on each calculation, so moving the
    // parent moves them too. The state series are left out.
    if (TMyChartModel* chart = FParent->Chart()) {
        for (TMyChartSeries* s : FExtra) {
            if (s->Chart() != chart)
                s->SetChart(chart);
            s->SetHorizAxis(FParent->HorizAxis());
            s->SetVertAxis(FParent->VertAxis());
        }
    }
}

// One list serves reading and writing, hence the const_cast; the setters are run only from
// SetProperty, which is not const. The closures hold a plain pointer to this object, so the list
// must not outlive it. The order of the entries is the order in which properties are saved.
void TMyChartFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    auto self = const_cast<TMyChartFunc*>(this);
    props.push_back(NumProp("Period", [self] { return self->Period(); },
                            [self](double v) { self->SetPeriod(v); }));
    props.push_back(ColorProp("Color", [self] { return self->Color(); },
                              [self](TColor v) { self->SetColor(v); }));
    props.push_back(NumProp("PenWidth", [self] { return self->PenWidth(); },
                            [self](double v) { self->SetPenWidth(v); }));
    props.push_back(BoolProp("ShowLastValueMark", [self] { return self->ShowLastValueMark(); },
                             [self](bool v) { self->SetShowLastValueMark(v); }));
}

std::vector<std::pair<std::string, std::string>> TMyChartFunc::GetProperties() const {
    std::vector<TFuncProperty> props;
    DefineProperties(props);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : props)
        out.emplace_back(p.Name, p.Get());
    return out;
}

// False means an unknown name. A known name gives true even when its text could not be understood,
// since the setters report nothing.
bool TMyChartFunc::SetProperty(const std::string& name, const std::string& value) {
    std::vector<TFuncProperty> props;
    DefineProperties(props);
    for (const auto& p : props) {
        if (p.Name == name) {
            p.Set(value);
            return true;
        }
    }
    return false;
}

// Names this class does not have are skipped, so it also works between different classes and
// carries over what they share. The parent and the source are not copied.
void TMyChartFunc::AssignProperties(const TMyChartFunc& other) {
    for (const auto& [name, value] : other.GetProperties())
        SetProperty(name, value);
}

// ---- TValueSrcFunc ----

void TValueSrcFunc::SetValueSrc(TValueSrc v) {
    if (v != FValueSrc) {
        FValueSrc = v;
        Redraw();
    }
}

// The close price is also the fallback for a value outside the enum, which is why its case just
// breaks.
double TValueSrcFunc::Src(int i) const {
    switch (FValueSrc) {
    case vsOpen:
        return FSource->OpenValue(i);
    case vsHigh:
        return FSource->HighValue(i);
    case vsLow:
        return FSource->LowValue(i);
    case vsClose:
        break;
    }
    return FSource->CloseValue(i);
}

void TValueSrcFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TMyChartFunc::DefineProperties(props);
    auto self = const_cast<TValueSrcFunc*>(this);
    // Indexed by the enum's number, so the order must match TValueSrc. Text that matches none of
    // the four leaves the setting alone.
    static const char* kNames[] = {"vsOpen", "vsHigh", "vsLow", "vsClose"};
    props.push_back({"ValueSrc", [self] { return std::string(kNames[self->ValueSrc()]); },
                     [self](const std::string& s) {
                         for (int i = 0; i < 4; ++i)
                             if (s == kNames[i])
                                 self->SetValueSrc(static_cast<TValueSrc>(i));
                     }});
}

// ---- moving-average family ----

namespace {

// Mean and population deviation of the P source values ending at i.
template <class Src>
void MeanDev(const Src& src, int i, int p, double& mean, double* dev) {
    // Reads source values i - p + 1 to i, so p must be above 0 and i at least p - 1. For 2, 4, 6
    // the mean is 4, the squares add up to 8 and the deviation is sqrt(8 / 3), about 1.63. Each
    // window is summed afresh, so rounding errors do not build up from point to point.
    double sum = 0;
    for (int j = i - p + 1; j <= i; ++j)
        sum += src(j);
    mean = sum / p;
    if (dev) {
        double sq = 0;
        for (int j = i - p + 1; j <= i; ++j) {
            const double d = mean - src(j);
            sq += d * d;
        }
        *dev = std::sqrt(sq / p);
    }
}

}  // namespace

TMovingAverageFunc::TMovingAverageFunc() {
    SetPeriod(20);
    SetColor(clBlue);
    SetShowLastValueMark(false);
}

std::string TMovingAverageFunc::GetDescription() const {
    return "SMA(" + std::to_string(RoundPeriod(Period())) + ")";
}

// The first average needs p source values, so result r belongs to source point r + p - 1. With p =
// 20 the first one sits at index 19, and with 5 results present the loop resumes at 24. A source
// shorter than p gives no results.
void TMovingAverageFunc::DoCalculate(int p) {
    auto src = [this](int j) { return Src(j); };
    for (int i = FParent->Count() + p - 1; i < FSource->Count(); ++i) {
        double m;
        MeanDev(src, i, p, m, nullptr);
        FParent->Add(FSource->XValue(i), m);
    }
}

TExpMovAveFunc::TExpMovAveFunc() {
    SetPeriod(20);
    SetColor(clRed);
    SetShowLastValueMark(false);
}

std::string TExpMovAveFunc::GetDescription() const {
    return "EMA(" + std::to_string(RoundPeriod(Period())) + ")";
}

// Starts from the first source value instead of waiting for p of them, so result and source
// indexes are the same. With p = 3, k is 0.5, and the values 10, 20 give 10, 15.
void TExpMovAveFunc::DoCalculate(int p) {
    const double k = 2.0 / (p + 1);
    for (int i = FParent->Count(); i < FSource->Count(); ++i) {
        const double v = Src(i);
        const double e = FParent->Count() == 0 ? v : v * k + (1 - k) * LastY(*FParent);
        FParent->Add(FSource->XValue(i), e);
    }
}

TStdDevFunc::TStdDevFunc() {
    SetPeriod(20);
    SetColor(clRed);
    SetShowLastValueMark(true);
}

std::string TStdDevFunc::GetDescription() const {
    return "StdDev(" + std::to_string(RoundPeriod(Period())) + ")";
}

// Uses the same index shift as the simple average: no result before source point p - 1.
void TStdDevFunc::DoCalculate(int p) {
    auto src = [this](int j) { return Src(j); };
    for (int i = FParent->Count() + p - 1; i < FSource->Count(); ++i) {
        double m, s;
        MeanDev(src, i, p, m, &s);
        FParent->Add(FSource->XValue(i), s);
    }
}

TBollingerBandsFunc::TBollingerBandsFunc() {
    SetPeriod(20);
    SetColor(clTeal);
    SetShowLastValueMark(false);
    FLower = AddExtra<TMyChartLineSeries>(true);
}

void TBollingerBandsFunc::SetDeviation(double v) {
    if (v != FDeviation) {
        FDeviation = v;
        Redraw();
    }
}

std::string TBollingerBandsFunc::GetDescription() const {
    return "Bol(" + std::to_string(RoundPeriod(Period())) + "," + FormatFloat("0.##", FDeviation) +
           ")";
}

// The upper band goes to the parent and the lower one to FLower, one point each per step, which
// keeps the counts equal as Calculate expects. With mean 4, deviation 1.63 and FDeviation 2 the
// bands are 7.26 and 0.74.
void TBollingerBandsFunc::DoCalculate(int p) {
    auto src = [this](int j) { return Src(j); };
    for (int i = FParent->Count() + p - 1; i < FSource->Count(); ++i) {
        double m, s;
        MeanDev(src, i, p, m, &s);
        const double x = FSource->XValue(i);
        FParent->Add(x, m + FDeviation * s);
        FLower->Add(x, m - FDeviation * s);
    }
}

// Both bands share one color; it is copied again on each calculation, so a change reaches the
// lower band.
void TBollingerBandsFunc::StyleExtras() { FLower->SetColor(Color()); }

void TBollingerBandsFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TMAFunc::DefineProperties(props);
    auto self = const_cast<TBollingerBandsFunc*>(this);
    props.push_back(NumProp("Deviation", [self] { return self->Deviation(); },
                            [self](double v) { self->SetDeviation(v); }));
}

TEnvelopeFunc::TEnvelopeFunc() {
    SetPeriod(20);
    SetColor(clRed);
    SetShowLastValueMark(false);
    FLower = AddExtra<TMyChartLineSeries>(true);
    FEma = AddExtra<TMyChartLineSeries>(false);
}

void TEnvelopeFunc::SetDeviation(double v) {
    if (v != FDeviation) {
        FDeviation = v;
        Redraw();
    }
}

// Clears instead of only redrawing. Simple results start at source point p - 1 and exponential
// ones at 0, so the old count would resume at the wrong place, and the exponential average would
// go on from a simple one.
void TEnvelopeFunc::SetMAType(TMAType v) {
    if (v == FMAType)
        return;
    FMAType = v;
    ClearResults();
}

std::string TEnvelopeFunc::GetDescription() const {
    return "Env(" + std::to_string(RoundPeriod(Period())) + "," + FormatFloat("0.###", FDeviation) +
           "," + MATypeName(FMAType) + ")";
}

void TEnvelopeFunc::DoCalculate(int p) {
    // FDeviation is a fraction of the average here, not a number of standard deviations: 0.05
    // around 200 gives 210 and 190.
    auto put = [this](int i, double ma) {
        const double x = FSource->XValue(i);
        FParent->Add(x, ma + ma * FDeviation);
        FLower->Add(x, ma - ma * FDeviation);
    };
    if (FMAType == mtSMA) {
        auto src = [this](int j) { return Src(j); };
        for (int i = FParent->Count() + p - 1; i < FSource->Count(); ++i) {
            double m;
            MeanDev(src, i, p, m, nullptr);
            put(i, m);
            // The simple average does not need this stored value, but without it FEma would fall
            // behind the parent and Calculate would clear everything each time.
            FEma->Add(FSource->XValue(i), m);
        }
        return;
    }
    const double k = 2.0 / (p + 1);
    for (int i = FParent->Count(); i < FSource->Count(); ++i) {
        const double v = Src(i);
        // The previous average comes from FEma, because the parent holds it already shifted by the
        // deviation.
        const double e = FEma->Count() == 0 ? v : v * k + (1 - k) * LastY(*FEma);
        FEma->Add(FSource->XValue(i), e);
        put(i, e);
    }
}

void TEnvelopeFunc::StyleExtras() { FLower->SetColor(Color()); }

void TEnvelopeFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TMAFunc::DefineProperties(props);
    auto self = const_cast<TEnvelopeFunc*>(this);
    props.push_back(NumProp("Deviation", [self] { return self->Deviation(); },
                            [self](double v) { self->SetDeviation(v); }));
    props.push_back(MATypeProp("MAType", [self] { return self->MAType(); },
                               [self](TMAType v) { self->SetMAType(v); }));
}

// ---- MACD ----

TMACDFunc::TMACDFunc() {
    SetPeriod(26);
    SetColor(clBlue);
    SetShowLastValueMark(false);
    FSignal = AddExtra<TMyChartLineSeries>(true);
    FHistogram = AddExtra<TMyChartVolumeSeries>(true);
    FEmaSlow = AddExtra<TMyChartLineSeries>(false);
    FEmaFast = AddExtra<TMyChartLineSeries>(false);
    FSignal->SetColor(clGreen);
    FHistogram->SetColor(clRed);
    FHistogram->UseYOrigin = true;
    FHistogram->YOrigin = 0;
}

void TMACDFunc::SetPeriod2(double v) {
    if (v != FPeriod2) {
        FPeriod2 = v;
        Redraw();
    }
}

void TMACDFunc::SetPeriod3(double v) {
    if (v != FPeriod3) {
        FPeriod3 = v;
        Redraw();
    }
}

std::string TMACDFunc::GetDescription() const {
    return "MACD(" + std::to_string(RoundPeriod(Period())) + "," +
           std::to_string(RoundPeriod(FPeriod2)) + "," + std::to_string(RoundPeriod(FPeriod3)) +
           ")";
}

void TMACDFunc::DoCalculate(int p) {
    const int p2 = RoundPeriod(FPeriod2), p3 = RoundPeriod(FPeriod3);
    // Calculate has checked only Period, so the other two are checked here; -1 would make the
    // divisor p2 + 1 zero.
    if (p2 < 0 || p3 < 0)
        return;
    const double k = 2.0 / (p + 1), k2 = 2.0 / (p2 + 1), k3 = 2.0 / (p3 + 1);
    for (int i = FParent->Count(); i < FSource->Count(); ++i) {
        const double v = Src(i), x = FSource->XValue(i);
        double slow = v, fast = v, macd = 0, signal = 0;
        // One test covers all the LastY calls below, since Calculate has made the other series as
        // long as the parent. They must be read before this step's points are added.
        if (FParent->Count() > 0) {
            slow = v * k + (1 - k) * LastY(*FEmaSlow);
            fast = v * k2 + (1 - k2) * LastY(*FEmaFast);
            macd = fast - slow;
            signal = macd * k3 + (1 - k3) * LastY(*FSignal);
        }
        FEmaSlow->Add(x, slow);
        FEmaFast->Add(x, fast);
        FParent->Add(x, macd);
        FSignal->Add(x, signal);
        FHistogram->Add(x, macd - signal);
    }
}

// Empty on purpose of the design: the signal line and histogram have colors of their own and do
// not follow Color.
void TMACDFunc::StyleExtras() {}

void TMACDFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TValueSrcFunc::DefineProperties(props);
    auto self = const_cast<TMACDFunc*>(this);
    props.push_back(NumProp("Period2", [self] { return self->Period2(); },
                            [self](double v) { self->SetPeriod2(v); }));
    props.push_back(NumProp("Period3", [self] { return self->Period3(); },
                            [self](double v) { self->SetPeriod3(v); }));
    props.push_back(ColorProp("MACDSignalColor", [self] { return self->MACDSignalColor(); },
                              [self](TColor v) { self->SetMACDSignalColor(v); }));
    props.push_back(ColorProp("HistogramColor", [self] { return self->HistogramColor(); },
                              [self](TColor v) { self->SetHistogramColor(v); }));
}

// ---- level functions ----

TCustomLevelFunc::TCustomLevelFunc() {
    SetColor(clGray);
    SetShowLastValueMark(true);
}

// The settings added here are plain fields, so setting them by name does not call Redraw, unlike
// those of the base class.
void TCustomLevelFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TMyChartFunc::DefineProperties(props);
    auto self = const_cast<TCustomLevelFunc*>(this);
    props.push_back(BoolProp("UseFunctionDraw", [self] { return self->UseFunctionDraw; },
                             [self](bool v) { self->UseFunctionDraw = v; }));
    props.push_back(BoolProp("ShowLevels", [self] { return self->ShowLevels; },
                             [self](bool v) { self->ShowLevels = v; }));
    props.push_back(NumProp("TopLevel", [self] { return self->TopLevel; },
                            [self](double v) { self->TopLevel = v; }));
    props.push_back(NumProp("BottomLevel", [self] { return self->BottomLevel; },
                            [self](double v) { self->BottomLevel = v; }));
    props.push_back(ColorProp("TopLevelColor", [self] { return self->TopLevelColor; },
                              [self](TColor v) { self->TopLevelColor = v; }));
    props.push_back(ColorProp("BottomLevelColor", [self] { return self->BottomLevelColor; },
                              [self](TColor v) { self->BottomLevelColor = v; }));
}

void TCustomThresholdFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TCustomLevelFunc::DefineProperties(props);
    auto self = const_cast<TCustomThresholdFunc*>(this);
    props.push_back(BoolProp("FillAboveBelow", [self] { return self->FillAboveBelow; },
                             [self](bool v) { self->FillAboveBelow = v; }));
    props.push_back(ColorProp("TopFillColor", [self] { return self->TopFillColor; },
                              [self](TColor v) { self->TopFillColor = v; }));
    props.push_back(ColorProp("BottomFillColor", [self] { return self->BottomFillColor; },
                              [self](TColor v) { self->BottomFillColor = v; }));
}

TRSIFunc::TRSIFunc() {
    SetPeriod(14);
    SetColor(clPurple);
    TopLevel = 70;
    BottomLevel = 30;
    // These keep the average gain and loss of each result, from which the smoothed form computes
    // the next one.
    FAvgGain = AddExtra<TMyChartLineSeries>(false);
    FAvgLoss = AddExtra<TMyChartLineSeries>(false);
}

std::string TRSIFunc::GetDescription() const {
    return "RSI(" + std::to_string(RoundPeriod(Period())) + "," + MATypeName(MAType) + ")";
}

// Each change needs the close before it, so the first result sits at source point p, not p - 1: a
// period of 14 needs 15 closes.
void TRSIFunc::DoCalculate(int p) {
    auto diff = [this](int j) { return FSource->CloseValue(j) - FSource->CloseValue(j - 1); };
    for (int i = FParent->Count() + p; i < FSource->Count(); ++i) {
        const double d = diff(i);
        const double gain = d > 0 ? d : 0, loss = d <= 0 ? -d : 0;
        double avgGain, avgLoss;
        // The first result, and every one in SMA mode, averages the whole window. After that the
        // last average counts p - 1 times and the new change once: with p = 14, average 1 and gain
        // 2.4 the next is (13 + 2.4) / 14 = 1.1.
        if (FParent->Count() == 0 || MAType == mtSMA) {
            double g = 0, l = 0;
            for (int j = i - p + 1; j <= i; ++j) {
                const double dj = diff(j);
                g += dj > 0 ? dj : 0;
                l += dj <= 0 ? -dj : 0;
            }
            avgGain = g / p;
            avgLoss = l / p;
        } else {
            avgGain = ((p - 1) * LastY(*FAvgGain) + gain) / p;
            avgLoss = ((p - 1) * LastY(*FAvgLoss) + loss) / p;
        }
        // Without any loss in the average the ratio would divide by zero, so the result is 100,
        // also when prices did not move at all. With average gain 1 and loss 0.5 it is 100 - 100 /
        // 3, about 66.7.
        double rsi = 100;
        if (avgLoss > 0)
            rsi = std::clamp(100 - 100 / (avgGain / avgLoss + 1), 0.0, 100.0);
        const double x = FSource->XValue(i);
        // Stored in SMA mode too, so that the counts keep up with the parent.
        FAvgGain->Add(x, avgGain);
        FAvgLoss->Add(x, avgLoss);
        FParent->Add(x, rsi);
    }
}

void TRSIFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TCustomThresholdFunc::DefineProperties(props);
    auto self = const_cast<TRSIFunc*>(this);
    props.push_back(MATypeProp("MAType", [self] { return self->MAType; },
                               [self](TMAType v) { self->MAType = v; }));
}

TCCIFunc::TCCIFunc() {
    SetPeriod(20);
    SetColor(clGreen);
    TopLevel = 100;
    BottomLevel = -100;
}

std::string TCCIFunc::GetDescription() const {
    return "CCI(" + std::to_string(RoundPeriod(Period())) + "," + FormatFloat("0.####", Constant) +
           ")";
}

void TCCIFunc::DoCalculate(int p) {
    // The last candles may still be changing: their results are always redone.
    for (int k = 0; k < 3 && FParent->Count() > 0; ++k)
        FParent->Delete(FParent->Count() - 1);
    // Works on the mean of high, low and close: 12, 9 and 9 give 10.
    auto tp = [this](int j) {
        return (FSource->HighValue(j) + FSource->LowValue(j) + FSource->CloseValue(j)) / 3;
    };
    // Zero would divide by zero below, so it acts as 1.
    const double c = Constant == 0 ? 1 : Constant;
    for (int i = FParent->Count() + p - 1; i < FSource->Count(); ++i) {
        double a;
        MeanDev(tp, i, p, a, nullptr);
        // This is the mean absolute deviation, not the standard one. For 10, 11, 15 the mean is 12
        // and md is (2 + 1 + 3) / 3 = 2; with a Constant of 0.015 the result is 3 / 0.03 = 100.
        double md = 0;
        for (int j = i - p + 1; j <= i; ++j)
            md += std::fabs(a - tp(j));
        md /= p;
        // When md counts as zero the previous result is repeated, or 0 is used if there is none.
        // The limit grows with the price level: around 5000 it is 5e-9.
        double cci;
        // A flat market leaves only rounding noise in md: that is no deviation.
        if (md <= 1e-12 * std::max(1.0, std::fabs(a)))
            cci = FParent->Count() > 0 ? LastY(*FParent) : 0;
        else
            cci = (tp(i) - a) / (c * md);
        FParent->Add(FSource->XValue(i), cci);
    }
}

void TCCIFunc::DefineProperties(std::vector<TFuncProperty>& props) const {
    TCustomThresholdFunc::DefineProperties(props);
    auto self = const_cast<TCCIFunc*>(this);
    props.push_back(NumProp("Constant", [self] { return self->Constant; },
                            [self](double v) { self->Constant = v; }));
    props.push_back(NumProp("VertAxisMin", [self] { return self->VertAxisMin; },
                            [self](double v) { self->VertAxisMin = v; }));
    props.push_back(NumProp("VertAxisMax", [self] { return self->VertAxisMax; },
                            [self](double v) { self->VertAxisMax = v; }));
}

// ---- clone lines ----

TCloneLineFunc::TCloneLineFunc() {
    SetPeriod(0);
    SetColor(clBlue);
}

// Ignores the period and copies the close prices one to one, so result and source indexes are the
// same.
void TCloneLineFunc::DoCalculate(int) {
    for (int i = FParent->Count(); i < FSource->Count(); ++i)
        FParent->Add(FSource->XValue(i), FSource->CloseValue(i));
}

TWoMFunc::TWoMFunc() { SetColor(0x0080FF); }

// ---- registry ----

std::unique_ptr<TMyChartFunc> CreateChartFunc(const std::string& name) {
    // The names must equal what ClassName returns, because that is what the functions file stores
    // and passes back here. A new class needs an entry both here and in ChartFuncClassNames. An
    // unknown name gives null, which the file reader reports as an error.
    if (name == "TMovingAverageFunc")
        return std::make_unique<TMovingAverageFunc>();
    if (name == "TExpMovAveFunc")
        return std::make_unique<TExpMovAveFunc>();
    if (name == "TStdDevFunc")
        return std::make_unique<TStdDevFunc>();
    if (name == "TBollingerBandsFunc")
        return std::make_unique<TBollingerBandsFunc>();
    if (name == "TEnvelopeFunc")
        return std::make_unique<TEnvelopeFunc>();
    if (name == "TMACDFunc")
        return std::make_unique<TMACDFunc>();
    if (name == "TRSIFunc")
        return std::make_unique<TRSIFunc>();
    if (name == "TCCIFunc")
        return std::make_unique<TCCIFunc>();
    if (name == "TCloneLineFunc")
        return std::make_unique<TCloneLineFunc>();
    if (name == "TWoMFunc")
        return std::make_unique<TWoMFunc>();
    return nullptr;
}

std::vector<std::string> ChartFuncClassNames() {
    return {"TMovingAverageFunc", "TExpMovAveFunc", "TStdDevFunc", "TBollingerBandsFunc",
            "TEnvelopeFunc",      "TMACDFunc",      "TRSIFunc",    "TCCIFunc",
            "TCloneLineFunc",     "TWoMFunc"};
}

// ---- threshold drawing geometry ----

std::vector<TThresholdPart> BuildThresholdParts(const std::vector<TChartPoint>& pts, int yT,
                                                int yB) {
    // Y grows downward on the screen, so "above" means a smaller Y, and yT is expected not to
    // exceed yB. Stretches between the levels come out as plain lines; those outside come out as a
    // polygon to fill plus the line along it.
    enum TRegion { rMid, rAbove, rBelow };
    std::vector<TThresholdPart> parts;
    if (pts.empty())
        return parts;
    // A point exactly on a level belongs to the middle. With levels 10 and 50, Y = 9 is above, 10
    // and 50 are middle and 51 is below.
    auto region = [&](const TChartPoint& p) {
        return p.Y < yT ? rAbove : (p.Y > yB ? rBelow : rMid);
    };
    // Meant for the two outer regions only; the middle has no single level, and no caller asks for
    // it.
    auto levelOf = [&](TRegion r) { return r == rAbove ? yT : yB; };
    std::vector<TChartPoint> line;
    TThresholdPart poly;
    bool polyOpen = false;

    // A single point draws no line and is dropped.
    auto flushLine = [&] {
        if (line.size() >= 2) {
            TThresholdPart p;
            p.Kind = TThresholdPart::tkLine;
            p.Polyline = line;
            parts.push_back(std::move(p));
        }
        line.clear();
    };
    // With projected set, the polygon first gets the point on the level at the same X, which gives
    // the fill a straight left edge. That is for data starting outside the levels; a crossing
    // point already lies on the level.
    auto openPoly = [&](TRegion r, const TChartPoint& first, bool projected) {
        poly = TThresholdPart{};
        poly.Kind = r == rAbove ? TThresholdPart::tkAbove : TThresholdPart::tkBelow;
        if (projected) {
            poly.Polygon.push_back({first.X, levelOf(r)});
            poly.Polygon.push_back(first);
        } else {
            poly.Polygon.push_back(first);
        }
        poly.Polyline.push_back(first);
        polyOpen = true;
    };
    auto closePoly = [&] {
        parts.push_back(std::move(poly));
        poly = TThresholdPart{};
        polyOpen = false;
    };
    // The polyline gets only points of the drawn line, while the polygon also has the corners on
    // the level.
    auto addPoint = [&](TRegion r, const TChartPoint& p) {
        if (r == rMid) {
            line.push_back(p);
        } else {
            poly.Polygon.push_back(p);
            poly.Polyline.push_back(p);
        }
    };
    // The point where a->b meets the level line y, or false when its x falls
    // outside the segment.
    auto cross = [](const TChartPoint& a, const TChartPoint& b, int y, TChartPoint& c) {
        // Called only when a and b lie in different regions, so their Y values differ and the
        // divisor is not zero. From (0,0) to (10,20) with y = 10, t is 0.5 and the point is
        // (5,10).
        const double t = static_cast<double>(y - a.Y) / (b.Y - a.Y);
        c = {static_cast<int>(std::lround(a.X + (b.X - a.X) * t)), y};
        return c.X >= std::min(a.X, b.X) && c.X <= std::max(a.X, b.X);
    };

    TRegion state = region(pts[0]);
    if (state == rMid)
        line.push_back(pts[0]);
    else
        openPoly(state, pts[0], true);

    for (size_t k = 1; k < pts.size(); ++k) {
        const TChartPoint& a = pts[k - 1];
        const TChartPoint& b = pts[k];
        const TRegion target = region(b);
        if (target != state) {
            // The levels crossed on the way, in order.
            std::vector<TRegion> steps;
            // A jump from above to below passes through the middle, giving two steps. With levels
            // 10 and 50, going from (0,0) to (60,60) closes the upper polygon at (10,10), draws a
            // line to (50,50) and opens the lower polygon there.
            if (state != rMid)
                steps.push_back(rMid);
            if (target != rMid)
                steps.push_back(target);
            for (TRegion next : steps) {
                // Entering the middle crosses the level of the region being left; leaving it
                // crosses the level of the region being entered.
                const int y = next == rMid ? levelOf(state) : levelOf(next);
                TChartPoint c;
                const bool ok = cross(a, b, y, c);
                // The crossing point ends the polygon and also begins the line, so the two meet
                // without a gap.
                if (next == rMid) {
                    if (ok)
                        addPoint(state, c);
                    closePoly();
                    line.clear();
                    if (ok)
                        line.push_back(c);
                } else {
                    if (ok)
                        line.push_back(c);
                    flushLine();
                    if (ok) {
                        openPoly(next, c, false);
                    } else {
                        // Without a crossing point the polygon starts empty, but it must be open,
                        // because b is added to it below.
                        poly = TThresholdPart{};
                        poly.Kind = next == rAbove ? TThresholdPart::tkAbove
                                                   : TThresholdPart::tkBelow;
                        polyOpen = true;
                    }
                }
                state = next;
            }
        }
        // By now state is the region of b, so the point goes to the right piece.
        addPoint(state, b);
    }
    // Data that ends outside the levels gets a last corner on the level below or above the final
    // point, matching the projected start.
    if (polyOpen) {
        poly.Polygon.push_back({pts.back().X, levelOf(state)});
        closePoly();
    }
    flushLine();
    return parts;
}

}  // namespace torvex
