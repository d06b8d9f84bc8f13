/*
 * Checks the chart indicator functions against plainly written reference formulas, small series
 * worked out by hand, and their own full recalculation. Rig links a function to a candle source
 * and a result series on one chart; a test then fills the source, calls Calculate and reads the
 * result through Ys and Xs. Calculate(true) recomputes everything, Calculate(false) continues from
 * the results already there, and several tests depend on that difference. The final test covers
 * the splitting of a curve at two levels and compares the parts as text.
 */
#include "core/charts/MyChartFuncs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace torvex;

namespace {

// The order is open, high, low, close; the candle series' Add takes the close before the high.
struct Bar {
    double o, h, l, c;
};

// A short market with rises, falls, a flat stretch and a gap.
std::vector<Bar> Market() {
    std::vector<Bar> bars;
    double c = 2.0;
    const double moves[] = {0.02, 0.04, -0.01, -0.03, 0.05, 0.0, 0.0, 0.0, -0.06, 0.01,
                            0.03, -0.02, 0.08, -0.04, 0.02, 0.0, -0.05, 0.06, 0.01, -0.01,
                            0.02, 0.03, -0.07, 0.04, 0.00, 0.05, -0.02, 0.01, 0.02, -0.03};
    for (double m : moves) {
        // Each bar opens at the previous close. The first goes from 2.00 to 2.02, with high 2.03
        // and low 1.99.
        const double o = c;
        // Rounding to cents at each step keeps binary errors from piling up over the 30 moves.
        c = std::round((c + m) * 100) / 100;
        bars.push_back({o, std::max(o, c) + 0.01, std::min(o, c) - 0.01, c});
    }
    return bars;
}

void Fill(TMyChartCandleSeries& s, const std::vector<Bar>& bars, size_t upTo) {
    s.BeginUpdate();
    // Starts at the current count, so a repeated call adds just the missing bars, and a bar
    // deleted from the end is added again. Bar i gets x = 100 + i, which lets a test read the bar
    // index from a result's x.
    for (size_t i = s.Count(); i < upTo; ++i)
        s.Add(100 + i, bars[i].o, bars[i].c, bars[i].h, bars[i].l);
    s.EndUpdate();
}

std::vector<double> Ys(const TMyChartSeries& s) {
    std::vector<double> v;
    for (int i = 0; i < s.Count(); ++i)
        v.push_back(s.CloseValue(i));
    return v;
}

std::vector<double> Xs(const TMyChartSeries& s) {
    std::vector<double> v;
    for (int i = 0; i < s.Count(); ++i)
        v.push_back(s.XValue(i));
    return v;
}

// The size check comes first because the loop indexes both vectors. A failed ASSERT leaves this
// helper only; the calling test goes on.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

// ---- spreadsheet-style references: one column per quantity, row by row ----

std::vector<double> RefSMA(const std::vector<double>& v, int p) {
    // Output k belongs to input k + p - 1, so n values give n - p + 1 results and fewer than p
    // values give none.
    std::vector<double> out;
    for (size_t i = p - 1; i < v.size(); ++i) {
        double s = 0;
        for (int j = 0; j < p; ++j)
            s += v[i - j];
        out.push_back(s / p);
    }
    return out;
}

std::vector<double> RefEMA(const std::vector<double>& v, int p) {
    std::vector<double> out;
    // Seeded with the first value, so there is one result for each input from the start, whatever
    // the period.
    const double k = 2.0 / (p + 1);
    for (size_t i = 0; i < v.size(); ++i)
        out.push_back(i == 0 ? v[0] : k * v[i] + (1 - k) * out.back());
    return out;
}

// Population deviation: the squares are divided by p, not p - 1. The mean for input i sits at m[i
// - p + 1], because RefSMA starts p - 1 inputs late.
std::vector<double> RefStd(const std::vector<double>& v, int p) {
    std::vector<double> out;
    const auto m = RefSMA(v, p);
    for (size_t i = p - 1; i < v.size(); ++i) {
        double s = 0;
        for (int j = 0; j < p; ++j)
            s += (v[i - j] - m[i - p + 1]) * (v[i - j] - m[i - p + 1]);
        out.push_back(std::sqrt(s / p));
    }
    return out;
}

// With wilder set, the averages after the first window are smoothed from the previous ones;
// otherwise each window is averaged afresh.
std::vector<double> RefRSI(const std::vector<double>& c, int p, bool wilder) {
    // Element 0 stays zero in both columns since the first close has no predecessor. The first
    // window therefore covers 1 to p, and the first result belongs to input p.
    std::vector<double> gain(c.size(), 0), loss(c.size(), 0), out;
    for (size_t j = 1; j < c.size(); ++j) {
        const double d = c[j] - c[j - 1];
        gain[j] = d > 0 ? d : 0;
        loss[j] = d < 0 ? -d : 0;
    }
    double ag = 0, al = 0;
    for (size_t i = p; i < c.size(); ++i) {
        if (i == static_cast<size_t>(p) || !wilder) {
            ag = al = 0;
            for (size_t j = i - p + 1; j <= i; ++j) {
                ag += gain[j];
                al += loss[j];
            }
            ag /= p;
            al /= p;
        } else {
            // For p = 6 the old average counts five parts and the new gain one. The average must
            // survive from one pass to the next, so ag and al are declared outside the loop.
            ag = (ag * (p - 1) + gain[i]) / p;
            al = (al * (p - 1) + loss[i]) / p;
        }
        // Without losses the ratio would divide by zero; the result is then 100, even when there
        // were no gains either.
        out.push_back(al <= 0 ? 100 : 100 - 100 / (1 + ag / al));
    }
    return out;
}

// The deviation is the mean absolute distance of the window's typical prices from their average,
// not a standard deviation.
std::vector<double> RefCCI(const std::vector<Bar>& b, int p, double c) {
    std::vector<double> tp, out;
    for (const auto& x : b)
        tp.push_back((x.h + x.l + x.c) / 3);
    for (size_t i = p - 1; i < b.size(); ++i) {
        double a = 0, md = 0;
        for (int j = 0; j < p; ++j)
            a += tp[i - j];
        a /= p;
        for (int j = 0; j < p; ++j)
            md += std::fabs(tp[i - j] - a);
        md /= p;
        // In a flat window the deviation is practically zero and the quotient meaningless, so the
        // previous result is repeated, or 0 if there is none yet.
        out.push_back(md < 1e-12 ? (out.empty() ? 0 : out.back()) : (tp[i] - a) / (c * md));
    }
    return out;
}

std::vector<double> Closes(const std::vector<Bar>& b) {
    std::vector<double> v;
    for (const auto& x : b)
        v.push_back(x.c);
    return v;
}

// The chart is declared first and so destroyed last, after the series attached to it. The function
// is passed by reference and stays the caller's; the tests declare it before the Rig, so it
// outlives the series.
struct Rig {
    TMyChartModel chart;
    TMyChartCandleSeries data;
    TMyChartLineSeries result;
    explicit Rig(TMyChartFunc& f) {
        chart.SetClientSize(600, 400);
        data.SetChart(&chart);
        result.SetChart(&chart);
        f.SetParentSeries(&result);
        f.SetDataSource(&data);
    }
};

TEST(ChartFuncs, ValuesMatchAReferenceComputation) {
    const auto bars = Market();
    const auto close = Closes(bars);
    std::vector<double> highs;
    for (const auto& b : bars)
        highs.push_back(b.h);

    {
        // Each block has its own function and Rig, so no results carry over from one indicator to
        // the next.
        TMovingAverageFunc f;
        f.SetPeriod(5);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefSMA(close, 5), 1e-12, "SMA");
        EXPECT_EQ(r.result.XValue(0), 104);  // first result at index P - 1
    }
    {
        TExpMovAveFunc f;
        f.SetPeriod(4);
        // Moves the input from the closes, which the other checks use, to the highs.
        f.SetValueSrc(vsHigh);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefEMA(highs, 4), 1e-12, "EMA of highs");
    }
    {
        TStdDevFunc f;
        f.SetPeriod(6);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefStd(close, 6), 1e-12, "StdDev");
    }
    {
        TBollingerBandsFunc f;
        f.SetPeriod(5);
        f.SetDeviation(1.5);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        // Both bands are built from the same average and deviation, so upper and lower lie equally
        // far from the middle and share their x values.
        const auto m = RefSMA(close, 5), s = RefStd(close, 5);
        std::vector<double> up, lo;
        for (size_t i = 0; i < m.size(); ++i) {
            up.push_back(m[i] + 1.5 * s[i]);
            lo.push_back(m[i] - 1.5 * s[i]);
        }
        ExpectNear(Ys(r.result), up, 1e-12, "Bollinger upper");
        ExpectNear(Ys(*f.LowerBand()), lo, 1e-12, "Bollinger lower");
        EXPECT_EQ(Xs(*f.LowerBand()), Xs(r.result));
    }
    for (TMAType t : {mtSMA, mtEMA}) {
        TEnvelopeFunc f;
        f.SetPeriod(4);
        f.SetMAType(t);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        const auto m = t == mtSMA ? RefSMA(close, 4) : RefEMA(close, 4);
        std::vector<double> up, lo;
        for (double x : m) {
            // The factors 1.02 and 0.98 come from the envelope's default of 0.02, which this test
            // leaves unchanged.
            up.push_back(x * 1.02);
            lo.push_back(x * 0.98);
        }
        ExpectNear(Ys(r.result), up, 1e-12, "Envelope upper");
        ExpectNear(Ys(*f.LowerBand()), lo, 1e-12, "Envelope lower");
    }
    {
        // Period is the slow average, Period2 the fast one and Period3 the smoothing of the signal
        // line.
        TMACDFunc f;
        f.SetPeriod(8);
        f.SetPeriod2(4);
        f.SetPeriod3(3);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        const auto slow = RefEMA(close, 8), fast = RefEMA(close, 4);
        std::vector<double> macd, signal, hist;
        // The EMA factor 2 / (p + 1) for the signal period 3.
        const double k3 = 2.0 / 4;
        for (size_t i = 0; i < close.size(); ++i) {
            // Both averages are seeded with the first close, so their difference starts at 0, and
            // the signal and histogram with it.
            macd.push_back(i == 0 ? 0 : fast[i] - slow[i]);
            signal.push_back(i == 0 ? 0 : k3 * macd[i] + (1 - k3) * signal.back());
            hist.push_back(macd[i] - signal[i]);
        }
        ExpectNear(Ys(r.result), macd, 1e-12, "MACD");
        ExpectNear(Ys(*f.Signal()), signal, 1e-12, "signal");
        ExpectNear(Ys(*f.Histogram()), hist, 1e-12, "histogram");
    }
    // For the RSI, mtEMA selects the (p - 1) / p smoothing of RefRSI's wilder branch, not the 2 /
    // (p + 1) factor of RefEMA.
    for (TMAType t : {mtEMA, mtSMA}) {
        TRSIFunc f;
        f.SetPeriod(6);
        f.MAType = t;
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefRSI(close, 6, t == mtEMA), 1e-9, "RSI");
        EXPECT_EQ(r.result.XValue(0), 106);  // first result at index P
    }
    {
        TCCIFunc f;
        f.SetPeriod(5);
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefCCI(bars, 5, 0.015), 1e-9, "CCI");
        f.Constant = 0;  // taken as 1
        // Constant is a plain field, so assigning it cannot discard earlier results; the full
        // recalculation applies the new value to all bars.
        f.Calculate(true);
        ExpectNear(Ys(r.result), RefCCI(bars, 5, 1), 1e-9, "CCI constant 0");
    }
    {
        TWoMFunc f;
        Rig r(f);
        Fill(r.data, bars, bars.size());
        f.Calculate(true);
        // Tolerance 0: the values must be exact copies of the closes.
        ExpectNear(Ys(r.result), close, 0, "WoM clone");
    }
}

TEST(ChartFuncs, EdgeCasesOfTheAverages) {
    // Builds a line series with x = 0, 1, 2 and so on, so that x equals the index.
    auto line = [](std::initializer_list<double> v) {
        auto s = std::make_unique<TMyChartLineSeries>();
        double x = 0;
        for (double y : v)
            s->Add(x++, y);
        return s;
    };
    {
        auto src = line({1, 2, 3, 4});
        TMyChartLineSeries out;
        TMovingAverageFunc f;
        f.SetPeriod(3);
        f.SetParentSeries(&out);
        f.SetDataSource(src.get());
        // With an empty result series the incremental call computes everything: (1 + 2 + 3) / 3 =
        // 2 at x = 2 and (2 + 3 + 4) / 3 = 3 at x = 3.
        f.Calculate(false);
        EXPECT_EQ(Ys(out), (std::vector<double>{2, 3}));
        EXPECT_EQ(Xs(out), (std::vector<double>{2, 3}));
        f.Calculate(false);  // nothing new: nothing added
        EXPECT_EQ(out.Count(), 2);
    }
    {
        auto src = line({1, 2, 3});
        TMyChartLineSeries out;
        TExpMovAveFunc f;
        f.SetPeriod(3);
        f.SetParentSeries(&out);
        f.SetDataSource(src.get());
        f.Calculate(true);
        // Period 3 gives the factor 0.5: 0.5 * 2 + 0.5 * 1 = 1.5, then 0.5 * 3 + 0.5 * 1.5 = 2.25.
        // All these are exact in binary, so equality is fair.
        EXPECT_EQ(Ys(out), (std::vector<double>{1, 1.5, 2.25}));
    }
    {
        auto src = line({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        TMyChartLineSeries out;
        // The default period of 14 needs 14 price changes, which takes 15 closes.
        TRSIFunc f;
        f.SetParentSeries(&out);
        f.SetDataSource(src.get());
        f.Calculate(true);
        EXPECT_EQ(out.Count(), 0);  // 14 closes are not enough
        src->Add(14, 15);
        f.Calculate(false);
        // The 15th close completes the first window. It holds only gains, so the one result is
        // 100.
        EXPECT_EQ(Ys(out), (std::vector<double>{100}));
    }
    {
        // Equal prices have zero deviation, so both bands must fall exactly on the average.
        auto src = line({3, 3, 3, 3, 3});
        TMyChartLineSeries out;
        TBollingerBandsFunc f;
        f.SetPeriod(3);
        f.SetParentSeries(&out);
        f.SetDataSource(src.get());
        f.Calculate(true);
        EXPECT_EQ(Ys(out), (std::vector<double>{3, 3, 3}));
        EXPECT_EQ(Ys(*f.LowerBand()), (std::vector<double>{3, 3, 3}));
    }
    {
        // 0.1 has no exact binary form, so the two averages may differ by a rounding error; hence
        // a tiny tolerance instead of equality.
        auto src = line({0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
        TMyChartLineSeries out;
        TMACDFunc f;
        f.SetParentSeries(&out);
        f.SetDataSource(src.get());
        f.Calculate(true);
        for (double v : Ys(out))
            EXPECT_NEAR(v, 0, 1e-15);
        for (double v : Ys(*f.Histogram()))
            EXPECT_NEAR(v, 0, 1e-15);
        // Six closes are far fewer than the default periods, yet each gives a result, because the
        // averages start at the first close.
        EXPECT_EQ(out.Count(), 6);
    }
    {
        // Moves, then a flat market: the CCI holds its last value.
        TMyChartCandleSeries src;
        // All four prices of a candle are equal, so the typical price is the close.
        const double closes[] = {1, 2, 1.5, 2.5, 2.2, 2.2, 2.2, 2.2, 2.2};
        for (int i = 0; i < 9; ++i)
            src.Add(i, closes[i], closes[i], closes[i], closes[i]);
        TMyChartLineSeries out;
        TCCIFunc f;
        f.SetPeriod(3);
        f.SetParentSeries(&out);
        f.SetDataSource(&src);
        f.Calculate(true);
        const auto y = Ys(out);
        ASSERT_EQ(y.size(), 7u);
        // Results 4 to 6 see only 2.2 in their windows. Result 3 is the last real one: for 2.5,
        // 2.2, 2.2 the average is 2.3 and the mean deviation 0.4 / 3, so (2.2 - 2.3) / (0.015 *
        // 0.1333) is about -50, and the flat windows repeat it.
        EXPECT_NE(y[4], 0);
        EXPECT_EQ(y[5], y[4]);
        EXPECT_EQ(y[6], y[4]);
    }
}

// Results are computed with the default period first, so the test also shows that a change to 0
// removes values already present.
TEST(ChartFuncs, PeriodZeroLeavesDividingIndicatorsEmpty) {
    const auto bars = Market();
    std::vector<std::unique_ptr<TMyChartFunc>> dividing;
    for (const char* name : {"TMovingAverageFunc", "TStdDevFunc", "TBollingerBandsFunc",
                             "TEnvelopeFunc", "TRSIFunc", "TCCIFunc"})
        dividing.push_back(CreateChartFunc(name));
    for (auto& f : dividing) {
        Rig r(*f);
        Fill(r.data, bars, bars.size());
        f->Calculate(true);
        EXPECT_GT(r.result.Count(), 0) << f->ClassName();
        f->SetPeriod(0);
        // The incremental call has to empty the series too, not just add nothing.
        f->Calculate(false);
        EXPECT_EQ(r.result.Count(), 0) << f->ClassName();
        f->Calculate(true);
        EXPECT_EQ(r.result.Count(), 0) << f->ClassName();
        for (TMyChartSeries* s : f->ExtraSeries())
            EXPECT_EQ(s->Count(), 0) << f->ClassName();
    }
    // Those that never divide by it work as usual.
    for (const char* name : {"TCloneLineFunc", "TWoMFunc", "TExpMovAveFunc", "TMACDFunc"}) {
        auto f = CreateChartFunc(name);
        // RefEMA's formula shows why 0 is harmless here: the factor becomes 2 / (0 + 1) = 2, an
        // odd weight but a finite one.
        f->SetPeriod(0);
        Rig r(*f);
        Fill(r.data, bars, bars.size());
        f->Calculate(true);
        EXPECT_EQ(r.result.Count(), static_cast<int>(bars.size())) << name;
        for (double v : Ys(r.result))
            EXPECT_TRUE(std::isfinite(v)) << name;
    }
}

// After every appended candle (and a changing last candle), the incremental
// results equal a full recalculation.
TEST(ChartFuncs, IncrementalCalculationEqualsFullRecalculation) {
    // Walks through all registered class names, so a newly registered function is tested here
    // without further code.
    const auto bars = Market();
    for (const std::string& name : ChartFuncClassNames()) {
        SCOPED_TRACE(name);
        auto inc = CreateChartFunc(name);
        auto full = CreateChartFunc(name);
        // These two copy their input and run with period 0; the others get 5, short enough for 30
        // bars to give many results.
        if (name == "TCloneLineFunc" || name == "TWoMFunc") {
            inc->SetPeriod(0);
            full->SetPeriod(0);
        } else {
            inc->SetPeriod(5);
            full->SetPeriod(5);
        }
        // The slow period is now 5, so the fast one is set to 3 to stay below it. Both instances
        // need the same value, or the comparison would mean nothing.
        if (auto* m = dynamic_cast<TMACDFunc*>(inc.get())) {
            m->SetPeriod2(3);
            dynamic_cast<TMACDFunc*>(full.get())->SetPeriod2(3);
        }
        Rig a(*inc), b(*full);
        // Starting at one bar also covers the lengths below the period, where some functions have
        // no result yet.
        for (size_t n = 1; n <= bars.size(); ++n) {
            Fill(a.data, bars, n);
            Fill(b.data, bars, n);
            inc->Calculate(false);
            full->Calculate(true);
            // Exact equality, not a tolerance: the incremental path must yield the same bits as
            // the full one, so a running sum that drifts by rounding would fail. The assertion
            // stops at the first differing length.
            ASSERT_EQ(Ys(a.result), Ys(b.result)) << "after " << n << " points";
            ASSERT_EQ(Xs(a.result), Xs(b.result)) << "after " << n << " points";
            for (size_t e = 0; e < inc->ExtraSeries().size(); ++e)
                ASSERT_EQ(Ys(*inc->ExtraSeries()[e]), Ys(*full->ExtraSeries()[e]))
                    << "extra " << e << " after " << n;
        }
    }
}

TEST(ChartFuncs, RebuiltLastBarsAreRecomputed) {
    // The chart window deletes its last bars from data and results and adds
    // them again with new prices.
    auto bars = Market();
    TCCIFunc f;
    f.SetPeriod(5);
    Rig r(f);
    Fill(r.data, bars, 20);
    f.Calculate(false);
    // Bar 19 and its result are both removed. Calculate(false) only adds what is missing, so a
    // result left in place would keep the old price. The result index differs from the bar index,
    // since 20 bars give 16 results at period 5.
    r.data.Delete(19);
    r.result.Delete(r.result.Count() - 1);
    bars[19].c += 0.05;
    // The high moves with the close so that the candle stays valid; both enter the typical price.
    bars[19].h += 0.05;
    // The source now holds 19 bars, so only the changed one is added.
    Fill(r.data, bars, 20);
    f.Calculate(false);
    // A second function computed from scratch on the changed bars supplies the expected values.
    TCCIFunc g;
    g.SetPeriod(5);
    Rig r2(g);
    Fill(r2.data, bars, 20);
    g.Calculate(true);
    EXPECT_EQ(Ys(r.result), Ys(r2.result));
}

TEST(ChartFuncs, ExtraSeriesJoinTheParentsChartAndAxes) {
    TMACDFunc f;
    Rig r(f);
    TMyChartAxis* pane = r.chart.CustomAxes().Add();
    // The result series gets its own axis after Rig has linked it, and the extra series must end
    // up on that axis, not on the chart's default one.
    r.result.SetVertAxis(pane);
    Fill(r.data, Market(), 10);
    f.Calculate(true);
    EXPECT_EQ(f.Signal()->Chart(), &r.chart);
    EXPECT_EQ(f.Histogram()->VertAxis(), pane);
    EXPECT_EQ(f.Signal()->Color(), clGreen);
    EXPECT_TRUE(f.Histogram()->UseYOrigin);
    EXPECT_EQ(r.result.Color(), clBlue);
    EXPECT_FALSE(r.result.ShowLastValueMark());
    // Hidden state stays off the chart.
    for (TMyChartSeries* s : f.StateSeries())
        EXPECT_EQ(s->Chart(), nullptr);
    EXPECT_EQ(r.result.Function(), &f);
}

// The link between function and series runs both ways, so whichever side is destroyed first must
// clear the other's pointer. The first half destroys the series first, the second half the
// function.
TEST(ChartFuncs, LinksAreClearedWhenSeriesGo) {
    TMovingAverageFunc f;
    {
        TMyChartLineSeries src, out;
        f.SetParentSeries(&out);
        f.SetDataSource(&src);
    }
    EXPECT_EQ(f.ParentSeries(), nullptr);
    EXPECT_EQ(f.DataSource(), nullptr);
    // With both links null, Calculate has to return without touching a series.
    f.Calculate(true);  // nothing to do, no crash
    TMyChartLineSeries out;
    {
        TExpMovAveFunc g;
        g.SetParentSeries(&out);
        EXPECT_EQ(out.Function(), &g);
    }
    EXPECT_EQ(out.Function(), nullptr);
}

TEST(ChartFuncs, EnvelopeTypeChangeClearsResults) {
    TEnvelopeFunc f;
    f.SetPeriod(3);
    Rig r(f);
    Fill(r.data, Market(), 10);
    f.Calculate(true);
    // Ten bars with a simple average of period 3 give 10 - 3 + 1 = 8 results.
    EXPECT_EQ(r.result.Count(), 8);
    f.SetMAType(mtEMA);
    // The series are emptied by the setter itself, before any calculation, so old and new averages
    // never mix in one line.
    EXPECT_EQ(r.result.Count(), 0);
    EXPECT_EQ(f.LowerBand()->Count(), 0);
    // An incremental call is enough after the clearing. The EMA starts at the first bar, so there
    // are now ten results.
    f.Calculate(false);
    EXPECT_EQ(r.result.Count(), 10);
}

TEST(ChartFuncs, DescriptionsAndDefaults) {
    TMovingAverageFunc sma;
    EXPECT_EQ(sma.GetDescription(), "SMA(20)");
    TExpMovAveFunc ema;
    EXPECT_EQ(ema.GetDescription(), "EMA(20)");
    TBollingerBandsFunc bol;
    // 2.125 is exact in binary, a true tie at two decimals; the text rounds it up to 2.13.
    bol.SetDeviation(2.125);
    EXPECT_EQ(bol.GetDescription(), "Bol(20,2.13)");
    TEnvelopeFunc env;
    EXPECT_EQ(env.GetDescription(), "Env(20,0.02,SMA)");
    TStdDevFunc sd;
    EXPECT_EQ(sd.GetDescription(), "StdDev(20)");
    EXPECT_TRUE(sd.ShowLastValueMark());
    TMACDFunc macd;
    // The period is given as a fraction and shows as 12: it is rounded, not cut to 11.
    macd.SetPeriod2(11.6);
    EXPECT_EQ(macd.GetDescription(), "MACD(26,12,9)");
    TRSIFunc rsi;
    EXPECT_EQ(rsi.GetDescription(), "RSI(14,EMA)");
    EXPECT_EQ(rsi.Color(), clPurple);
    EXPECT_EQ(rsi.TopLevel, 70);
    EXPECT_TRUE(rsi.OwnsDrawing());
    // Turning this flag off is enough to hand the drawing back.
    rsi.UseFunctionDraw = false;
    EXPECT_FALSE(rsi.OwnsDrawing());
    TCCIFunc cci;
    EXPECT_EQ(cci.GetDescription(), "CCI(20,0.015)");
    EXPECT_EQ(cci.BottomLevel, -100);
    EXPECT_EQ(TCloneLineFunc().GetDescription(), "CloneLineFunc");
    TWoMFunc wom;
    EXPECT_EQ(wom.GetDescription(), "WoM");
    EXPECT_EQ(wom.Color(), 0x0080FFu);
    EXPECT_EQ(wom.Period(), 0);
}

TEST(ChartFuncs, PropertiesRoundTripThroughText) {
    TCCIFunc a;
    a.SetPeriod(17);
    a.Constant = 0.02;
    a.TopFillColor = 0x123456;
    a.ShowLevels = false;
    // Created from the class name alone and held by the base type, so the properties must travel
    // without the caller knowing the class.
    auto b = CreateChartFunc(a.ClassName());
    ASSERT_NE(b, nullptr);
    // The values changed above differ from the defaults, so a property that was not carried over
    // would show up.
    b->AssignProperties(a);
    EXPECT_EQ(b->GetProperties(), a.GetProperties());
    // Constant, TopFillColor and ShowLevels are fields of the derived class, hence the cast.
    auto* c = dynamic_cast<TCCIFunc*>(b.get());
    EXPECT_EQ(c->Period(), 17);
    EXPECT_EQ(c->Constant, 0.02);
    EXPECT_EQ(c->TopFillColor, 0x123456u);
    EXPECT_FALSE(c->ShowLevels);
    TEnvelopeFunc e;
    // Enumerations are given by the names of their values. An unknown property is refused with
    // false, and an unknown class gives a null pointer instead of an exception.
    EXPECT_TRUE(e.SetProperty("MAType", "mtEMA"));
    EXPECT_TRUE(e.SetProperty("ValueSrc", "vsLow"));
    EXPECT_EQ(e.MAType(), mtEMA);
    EXPECT_EQ(e.ValueSrc(), vsLow);
    EXPECT_FALSE(e.SetProperty("NoSuch", "1"));
    EXPECT_EQ(CreateChartFunc("TNoSuchFunc"), nullptr);
}

// ---- threshold geometry ----

std::string Describe(const std::vector<TThresholdPart>& parts) {
    // Indexed by the part's kind, so the names must keep the order of that enumeration.
    static const char* kinds[] = {"line", "above", "below"};
    auto points = [](const std::vector<TChartPoint>& pts) {
        std::string out;
        for (const auto& p : pts)
            out += " (" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
        return out;
    };
    std::string out;
    // One line of text per part, so a failed comparison shows the points in readable form.
    for (const auto& part : parts)
        out += std::string(kinds[part.Kind]) + ": polygon" + points(part.Polygon) + "; polyline" +
               points(part.Polyline) + "\n";
    return out;
}

// Points in, parts out, with the levels at y = 20 (above is smaller y) and
// y = 80; crossings land on the rounded pixel.
TEST(ThresholdParts, CurvesSplitAtTheLevelsIntoLinesAndFilledAreas) {
    using P = std::vector<TChartPoint>;
    // A filled area is closed along its level. A curve that starts or ends beyond the level gets
    // an extra corner straight above or below that end, such as (30, 80) for the end (30, 100); a
    // crossing already lies on the level and needs none. Crossings are interpolated: from (20, 50)
    // to (30, 100), y = 80 is reached at 20 + 10 * 30 / 50 = 26. Neighbouring parts share the
    // crossing point, so the drawn line has no gap.
    const struct {
        const char* Name;
        P Points;
        std::vector<TThresholdPart> Parts;
    } cases[] = {
        {"wholly above: one polygon closed by projections on the level",
         {{10, 5}, {20, 3}, {30, 8}},
         {{TThresholdPart::tkAbove, {{10, 20}, {10, 5}, {20, 3}, {30, 8}, {30, 20}}, {{10, 5}, {20, 3}, {30, 8}}}}},
        {"middle, above, middle, straight through to below",
         {{0, 50}, {10, 10}, {20, 50}, {30, 100}},
         {{TThresholdPart::tkLine, {}, {{0, 50}, {8, 20}}},  // 7.5 -> 8
          {TThresholdPart::tkAbove, {{8, 20}, {10, 10}, {13, 20}}, {{8, 20}, {10, 10}, {13, 20}}},  // 12.5 -> 13
          {TThresholdPart::tkLine, {}, {{13, 20}, {20, 50}, {26, 80}}},
          {TThresholdPart::tkBelow, {{26, 80}, {30, 100}, {30, 80}}, {{26, 80}, {30, 100}}}}},
        {"a jump from above to below crosses both levels",
         {{0, 0}, {100, 100}},
         {{TThresholdPart::tkAbove, {{0, 20}, {0, 0}, {20, 20}}, {{0, 0}, {20, 20}}},
          {TThresholdPart::tkLine, {}, {{20, 20}, {80, 80}}},
          {TThresholdPart::tkBelow, {{80, 80}, {100, 100}, {100, 80}}, {{80, 80}, {100, 100}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(BuildThresholdParts(c.Points, 20, 80)), Describe(c.Parts)) << c.Name;
}

}  // namespace
