// The selection chart window's rules on plain chart models: bars from the
// grid's samples, the visible span, the scroll bar, zoom and the indicator panes.
#include "core/charts/SelectionChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace torvex;

namespace {

// Chart positions and spans are in days, so one second is 1/86400 and a ten-minute span is written
// 10 * 60 * kSec.
constexpr double kSec = 1.0 / 86400;

TDateTime At(int h, int m, int s, int ms = 0) { return TDateTime::Encode(2026, 3, 14, h, m, s, ms); }

// Time stands first here because that reads best in the tests; Add puts the fields into the order
// the price data takes.
struct TSample {
    TDateTime Time;
    double Price;
    double Total;
    double WoM = 0;
};

// The in-play flag is fixed to false, as no chart test here looks at it. Field order is price,
// time, in-play, total matched, WoM.
void Add(TPriceData& d, const TSample& s) { d.Insert({s.Price, s.Time, false, s.Total, s.WoM}); }

// A chart of the window's size with its rules on it.
struct TFixture {
    // C is declared after Price and Panes, so it is built on a finished Price and destroyed before
    // the charts it was given.
    TMyChartModel Price;
    std::vector<std::unique_ptr<TMyChartModel>> Panes;
    TSelectionChart C{Price};
    TPriceData Data;
    // The 800 pixel width is what the bar width test computes from. The bar length goes in before
    // ApplyView, which picks the visible series and the indicator sources by it.
    TFixture(int barLength = 60) {
        Price.SetClientSize(800, 400);
        C.SetBarLength(barLength);
        C.ApplyView();
    }
    // The fixture owns the pane and hands out a plain pointer. Holding panes by unique_ptr keeps
    // that pointer good when the vector grows, and also after DeleteIndicator has returned it.
    TMyChartModel* NewPane() {
        Panes.push_back(std::make_unique<TMyChartModel>());
        Panes.back()->SetClientSize(800, 120);
        return Panes.back().get();
    }
};

struct TCandle {
    double X, O, H, L, C;
};

// Copies the values out, so a test can compare two charts or check the count before it indexes.
std::vector<TCandle> Candles(const TMyChartOHLCSeries& s) {
    std::vector<TCandle> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back({s.XValue(i), s.OpenValue(i), s.HighValue(i), s.LowValue(i), s.CloseValue(i)});
    return out;
}

// Single-valued series such as volume, the tick line and WoM keep their value as the close, so
// this serves them and the indicators alike.
std::vector<std::pair<double, double>> Points(const TMyChartSeries& s) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < s.Count(); ++i)
        out.emplace_back(s.XValue(i), s.CloseValue(i));
    return out;
}

}  // namespace

// Times are compared in whole milliseconds, since fractions of a day do not divide evenly. For
// 10:07:31 and 300-second bars, 451 s into the hour is one full bar, so the bar starts at
// 10:05:00.
TEST(SelectionChart, BarsStartOnMultiplesOfTheirLengthFromTheHour) {
    struct {
        TDateTime T;
        int S;
        TDateTime Want;
    } const cases[] = {
        {At(10, 0, 5), 60, At(10, 0, 0)},          {At(10, 0, 59, 999), 60, At(10, 0, 0)},
        {At(10, 1, 0), 60, At(10, 1, 0)},          {At(10, 7, 31), 300, At(10, 5, 0)},
        {At(10, 59, 59), 3600, At(10, 0, 0)},      {At(10, 0, 9, 500), 10, At(10, 0, 0)},
        {At(10, 0, 10), 10, At(10, 0, 10)},        {At(10, 44, 59), 1800, At(10, 30, 0)},
        {At(10, 0, 1, 250), 2, At(10, 0, 0)},
    };
    for (const auto& k : cases)
        EXPECT_EQ(TSelectionChart::BarStart(k.T, k.S).ToUnixMs(), k.Want.ToUnixMs())
            << k.T.ToString() << " / " << k.S;
    // With length 0 there are no bars and the time comes back untouched, hence the exact
    // comparison.
    EXPECT_EQ(TSelectionChart::BarStart(At(10, 0, 5), 0), At(10, 0, 5));  // tick by tick
}

TEST(SelectionChart, SamplesAcrossAMinuteMakeTwoCandlesAndVolumeOnlyWhereMoneyTraded) {
    TFixture f(60);
    Add(f.Data, {At(10, 0, 5), 2.0, 100});
    Add(f.Data, {At(10, 0, 59), 2.2, 150});
    Add(f.Data, {At(10, 1, 0), 2.1, 150});  // on the boundary: the later bar
    f.C.FullReload(&f.Data, 10 * 60 * kSec);

    // The sample at 10:00:59 still belongs to the first bar, which opens at 2.0 and closes at 2.2.
    // The second candle opens at its own first sample, 2.1, and not at the previous close.
    const auto c = Candles(f.C.serPrice);
    ASSERT_EQ(c.size(), 2u);
    // A candle is placed at the middle of its bar: start 10:00:00 plus half of 60 s.
    EXPECT_EQ(TDateTime(c[0].X).ToUnixMs(), At(10, 0, 30).ToUnixMs());
    EXPECT_EQ(TDateTime(c[1].X).ToUnixMs(), At(10, 1, 30).ToUnixMs());
    EXPECT_DOUBLE_EQ(c[0].O, 2.0);
    EXPECT_DOUBLE_EQ(c[0].H, 2.2);
    EXPECT_DOUBLE_EQ(c[0].L, 2.0);
    EXPECT_DOUBLE_EQ(c[0].C, 2.2);
    EXPECT_DOUBLE_EQ(c[1].O, 2.1);
    EXPECT_DOUBLE_EQ(c[1].C, 2.1);
    // 50 traded in the first minute; nothing in the second, so no bar there.
    const auto v = Points(f.C.serVolume);
    // Volume is the growth of the total matched, 150 - 100 = 50. The 100 already there at the
    // first sample does not count as traded.
    ASSERT_EQ(v.size(), 1u);
    EXPECT_DOUBLE_EQ(v[0].first, c[0].X);
    EXPECT_DOUBLE_EQ(v[0].second, 50);
    // The view ends at the end of the last bar.
    EXPECT_NEAR(f.Price.BottomAxis()->Max(), At(10, 2, 0).Value, 1e-9);
    // The span stays at the 600 s asked for, although the data covers only two minutes.
    EXPECT_NEAR(f.C.Span(), 600 * kSec, 1e-9);
}

// One chart gets each sample with its own SnapshotArrived, the other gets them all and a single
// FullReload. If the incremental path leaves a bar, a volume or an indicator value behind, the two
// differ.
TEST(SelectionChart, BuildingSnapshotBySnapshotGivesWhatAFullReloadGives) {
    // Irregular refreshes over 40 minutes of 30-second bars, with indicators
    // that continue incrementally (EMA, MACD) and one that redoes its tail (CCI).
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> gap(150, 4000), move(-2, 2), traded(0, 3);
    std::vector<TSample> samples;
    TDateTime t = At(10, 0, 0, 300);
    double price = 3.0, total = 500;
    while (t < At(10, 40, 0)) {
        price = std::max(1.5, std::round((price + move(rng) * 0.02) * 100) / 100);
        // The total never falls. A zero from either draw adds nothing, which happens for 7 samples
        // in 16 (1/4 + 3/4 * 1/4), so there are snapshots without volume; otherwise 12.5 to 37.5
        // is added.
        total += traded(rng) == 0 ? 0 : traded(rng) * 12.5;
        samples.push_back({t, price, total, move(rng) * 10.0});
        t = t + gap(rng) * kSec / 1000;
    }
    // A null chart puts the indicator on the price chart. Both fixtures must get the same
    // indicators in the same order, because they are compared by index below.
    auto addIndicators = [](TFixture& f) {
        f.C.AddIndicator(std::make_unique<TExpMovAveFunc>(), nullptr);
        f.C.AddIndicator(std::make_unique<TBollingerBandsFunc>(), nullptr);
        f.C.AddIndicator(std::make_unique<TMACDFunc>(), f.NewPane());
        f.C.AddIndicator(std::make_unique<TCCIFunc>(), f.NewPane());
        f.C.AddIndicator(std::make_unique<TWoMFunc>(), f.NewPane());
    };
    // Length 30 fills the candle series and length 0 the tick line, so both ways of building are
    // covered.
    for (int bar : {30, 0}) {
        SCOPED_TRACE(bar);
        TFixture step(bar), whole(bar);
        addIndicators(step);
        addIndicators(whole);
        // The data is still empty here: this reload only gives the stepwise chart the same 600 s
        // span before its first snapshot.
        step.C.FullReload(&step.Data, 600 * kSec);
        for (const TSample& s : samples) {
            Add(step.Data, s);
            step.C.SnapshotArrived(&step.Data, false);
            Add(whole.Data, s);
        }
        whole.C.FullReload(&whole.Data, 600 * kSec);
        // Guards against comparing empty series. Which of the two price series is filled depends
        // on the bar length, so their counts are added.
        ASSERT_GT(step.C.serPrice.Count() + step.C.serPrice2.Count(), 10);
        EXPECT_EQ(Points(step.C.serVolume), Points(whole.C.serVolume));
        EXPECT_EQ(Points(step.C.serPrice2), Points(whole.C.serPrice2));
        EXPECT_EQ(Points(step.C.serWoM2), Points(whole.C.serWoM2));
        const auto a = Candles(step.C.serPrice), b = Candles(whole.C.serPrice);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].X, b[i].X);
            EXPECT_EQ(a[i].O, b[i].O);
            EXPECT_EQ(a[i].H, b[i].H);
            EXPECT_EQ(a[i].L, b[i].L);
            EXPECT_EQ(a[i].C, b[i].C);
        }
        for (int i = 0; i < step.C.IndicatorCount(); ++i) {
            SCOPED_TRACE(step.C.Indicator(i).Func->ClassName());
            const auto p = Points(*step.C.Indicator(i).Series), q = Points(*whole.C.Indicator(i).Series);
            // Asserted, not expected, because the loop below indexes q by the size of p.
            ASSERT_EQ(p.size(), q.size());
            ASSERT_FALSE(p.empty());
            for (size_t k = 0; k < p.size(); ++k) {
                EXPECT_EQ(p[k].first, q[k].first);
                // Continuing a calculation can round differently from redoing it, so values get a
                // small tolerance while their positions must match exactly.
                EXPECT_NEAR(p[k].second, q[k].second, 1e-9);
            }
        }
        // Both end at the newest data.
        EXPECT_NEAR(step.Price.BottomAxis()->Max(), whole.Price.BottomAxis()->Max(), 1e-9);
    }
}

TEST(SelectionChart, TickByTickDrawsEverySampleAndTheMoneyEachOneAdded) {
    TFixture f(0);
    Add(f.Data, {At(10, 0, 0), 2.0, 100, 12});
    Add(f.Data, {At(10, 0, 3), 2.02, 100, -5});
    Add(f.Data, {At(10, 0, 6), 2.04, 130, 7});
    f.C.FullReload(&f.Data, 60 * kSec);
    EXPECT_TRUE(f.C.serPrice2.Visible());
    EXPECT_FALSE(f.C.serPrice.Visible());
    const auto p = Points(f.C.serPrice2);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[1].second, 2.02);
    const auto v = Points(f.C.serVolume);
    ASSERT_EQ(v.size(), 1u);  // the first sample has no older one; the second added nothing
    // Tick by tick a point lies at the sample's own time and not at a bar's middle. Its volume is
    // 130 - 100 = 30.
    EXPECT_EQ(v[0].first, At(10, 0, 6).Value);
    EXPECT_DOUBLE_EQ(v[0].second, 30);
    EXPECT_EQ(Points(f.C.serWoM2)[1].second, -5);
    // With no bar to complete, the view ends exactly at the last sample.
    EXPECT_EQ(f.Price.BottomAxis()->Max(), At(10, 0, 6).Value);
}

TEST(SelectionChart, ChangingTheBarLengthKeepsAsManyBarsInView) {
    // 10-second bars showing 30 bars, then 1-minute bars: 30 bars again.
    const double span10 = 30 * 10 * kSec;
    // 300 s in 10-second bars is 30 bars, and 30 bars of 60 s make 1800 s. The last argument does
    // not affect the result, since neither length is 0.
    const double span60 = TSelectionChart::ScaledChartWidth(span10, 10, 60, 3);
    EXPECT_NEAR(span60, 30 * 60 * kSec, 1e-12);
    // Tick by tick counts one bar per refresh of ManualTimeInterval seconds.
    EXPECT_NEAR(TSelectionChart::ScaledChartWidth(100 * kSec, 0, 60, 2), 3000 * kSec, 1e-12);
    // Going to tick by tick, the last argument stands in for the missing length: 1800 s / 60 = 30
    // bars, times 2 s gives 60 s. The line above goes the other way: 100 s / 2 = 50, times 60 s is
    // 3000 s.
    EXPECT_NEAR(TSelectionChart::ScaledChartWidth(30 * 60 * kSec, 60, 0, 2), 60 * kSec, 1e-12);

    TFixture f(10);
    for (int i = 0; i < 3600; i += 2)
        Add(f.Data, {At(10, 0, 0) + i * kSec, 2 + (i % 7) * 0.01, 100.0 + i});
    f.C.FullReload(&f.Data, span10);
    EXPECT_NEAR(f.C.Span() / (10 * kSec), 30, 1e-6);
    f.C.SetBarLength(60);
    f.C.ApplyView();
    // Changing the length and applying the view leave the span alone, so Span() still gives the
    // old 300 s here. Scaled to 1800 s, it reaches the chart through the reload.
    f.C.FullReload(&f.Data, TSelectionChart::ScaledChartWidth(f.C.Span(), 10, 60, 3));
    EXPECT_NEAR(f.C.Span() / (60 * kSec), 30, 1e-6);

    // The style follows: tick by tick is a line, a line becomes candles with bars.
    EXPECT_EQ(TSelectionChart::StyleForBarLength(csCandleBar, 0), csLine);
    EXPECT_EQ(TSelectionChart::StyleForBarLength(csLine, 60), csCandleStick);
    EXPECT_EQ(TSelectionChart::StyleForBarLength(csCandleBar, 60), csCandleBar);
}

TEST(SelectionChart, TheViewFollowsNewDataOnlyWhileTheScrollBarIsAtItsEnd) {
    TFixture f(10);
    TDateTime t = At(10, 0, 0);
    // Samples come two seconds apart, each with its own snapshot. The time t carries on from one
    // call to the next, so the data stays in order.
    auto more = [&](int n) {
        for (int i = 0; i < n; ++i) {
            t = t + 2 * kSec;
            Add(f.Data, {t, 2.0 + (i % 5) * 0.02, 100.0 + i});
            f.C.SnapshotArrived(&f.Data, false);
        }
    };
    more(1);
    f.C.FullReload(&f.Data, 120 * kSec);
    EXPECT_FALSE(f.C.ScrollBar().Enabled);  // all the data fits: disabled
    EXPECT_EQ(f.C.ScrollBar().Max, 1);
    more(300);  // ten minutes: the view follows the end
    ASSERT_TRUE(f.C.ScrollBar().Enabled);
    EXPECT_NEAR(f.Price.BottomAxis()->Max(), f.C.DataEnd(), 1e-9);
    EXPECT_EQ(f.C.ScrollBar().Position, f.C.ScrollBar().EndPosition());
    EXPECT_EQ(f.C.ScrollBar().Min, 0);
    const int max = f.C.ScrollBar().Max, page = f.C.ScrollBar().Page;
    // The scroll bar counts 100 units a second, 8640000 a day, from the data start. Rounding up
    // keeps a last part of a unit within the range.
    EXPECT_EQ(max, static_cast<int>(std::ceil((f.C.DataEnd() - f.C.DataStart()) * 8640000)));
    EXPECT_EQ(page, 12000);  // 120 s
    // A small step is 12000 / 25 = 480 units or 4.8 s, a large one 1200 units or 12 s.
    EXPECT_EQ(f.C.ScrollBar().SmallChange, page / 25);
    EXPECT_EQ(f.C.ScrollBar().LargeChange, page / 10);

    // Dragged away from the end: new samples leave the view where it is.
    f.C.ScrollTo(1000);
    const double min = f.Price.BottomAxis()->Min();
    EXPECT_NEAR(min, f.C.DataStart() + 1000 / 8640000.0, 1e-9);
    more(20);
    EXPECT_EQ(f.Price.BottomAxis()->Min(), min);
    EXPECT_EQ(f.C.ScrollBar().Position, 1000);

    // Within three seconds of the end still follows.
    f.C.ScrollTo(f.C.ScrollBar().EndPosition() - 250);
    more(1);
    EXPECT_NEAR(f.Price.BottomAxis()->Max(), f.C.DataEnd(), 1e-9);

    // While the user holds the bar, nothing moves.
    const double held = f.Price.BottomAxis()->Min();
    t = t + 2 * kSec;
    Add(f.Data, {t, 2.5, 1000});
    // The second argument says that the user holds the bar. The view was at the end just before,
    // so without it this sample would have moved the view.
    f.C.SnapshotArrived(&f.Data, true);
    EXPECT_EQ(f.Price.BottomAxis()->Min(), held);

    // A position beyond the end is pulled back to it.
    f.C.ScrollTo(max * 2);
    // max was read before the last 22 samples came in, but twice its value is still far beyond the
    // end.
    EXPECT_EQ(f.C.ScrollBar().Position, f.C.ScrollBar().EndPosition());
    EXPECT_NEAR(f.Price.BottomAxis()->Max(), f.C.DataStart() + (f.C.ScrollBar().EndPosition()) / 8640000.0 +
                                                 f.C.Span(), 1e-9);
}

TEST(SelectionChart, ZoomKeepsTheRightEndInAndStaysInsideTheDataOut) {
    TFixture f(10);
    for (int i = 0; i < 600; ++i)
        Add(f.Data, {At(10, 0, 0) + i * 2 * kSec, 2.0, 100.0 + i});
    f.C.FullReload(&f.Data, 400 * kSec);  // 40 bars
    const double end = f.Price.BottomAxis()->Max();
    // Zooming in takes a quarter off the span, 400 s to 300 s, and zooming out adds a third, so
    // one undoes the other.
    f.C.ZoomIn();
    EXPECT_NEAR(f.C.Span(), 300 * kSec, 1e-9);
    EXPECT_EQ(f.Price.BottomAxis()->Max(), end);

    f.C.ZoomOut();  // left end a third further left
    EXPECT_NEAR(f.C.Span(), 400 * kSec, 1e-9);
    EXPECT_EQ(f.Price.BottomAxis()->Max(), end);

    // Scrolled to the start: zooming out keeps the view at the data start.
    f.C.ScrollTo(0);
    // The left edge cannot go before the data, so the growth from 400 s to about 533 s all goes to
    // the right.
    f.C.ZoomOut();
    EXPECT_NEAR(f.Price.BottomAxis()->Min(), f.C.DataStart(), 1e-9);
    EXPECT_NEAR(f.C.Span(), 400 * 4.0 / 3 * kSec, 1e-9);
    EXPECT_EQ(f.C.ScrollBar().Position, 0);
    // Wider than the data from the start: it ends at the data end.
    for (int i = 0; i < 3; ++i)
        f.C.ZoomOut();
    // Three more steps make 711, 948 and 1264 s, more than the 1200 s of data, so nothing is left
    // to scroll.
    EXPECT_NEAR(f.Price.BottomAxis()->Max(), f.C.DataEnd(), 1e-9);
    EXPECT_FALSE(f.C.ScrollBar().Enabled);

    // Enabled: in while more than 3 bars, out while fewer than 300.
    f.C.SetVisibleRange(end - 31 * kSec, end);
    EXPECT_TRUE(f.C.CanZoomIn());
    f.C.SetVisibleRange(end - 30 * kSec, end);
    EXPECT_FALSE(f.C.CanZoomIn());
    f.C.SetVisibleRange(end - 2990 * kSec, end);
    EXPECT_TRUE(f.C.CanZoomOut());
    f.C.SetVisibleRange(end - 3000 * kSec, end);
    EXPECT_FALSE(f.C.CanZoomOut());
    // Tick by tick: in from 10 seconds, out up to 20 minutes.
    TFixture g(0);
    // No data is loaded here, as these answers need only the bar length and the range. Unlike with
    // bars, the limits of 10 s and 1200 s are themselves allowed.
    g.C.SetVisibleRange(end - 10 * kSec, end);
    EXPECT_TRUE(g.C.CanZoomIn());
    g.C.SetVisibleRange(end - 9 * kSec, end);
    EXPECT_FALSE(g.C.CanZoomIn());
    g.C.SetVisibleRange(end - 1200 * kSec, end);
    EXPECT_TRUE(g.C.CanZoomOut());
    g.C.SetVisibleRange(end - 1201 * kSec, end);
    EXPECT_FALSE(g.C.CanZoomOut());
}

TEST(SelectionChart, BarWidthsFollowThePlotWidthAndTheSpan) {
    TFixture f(60);
    const double end = At(11, 0, 0).Value;
    // Plot width 800 - 40 - 48 = 712 pixels.
    struct {
        // Want is 95% of a bar's share of the plot, cut to whole pixels, less one. For an hour:
        // 712 * 60 * 0.95 / 3600 = 11.27, so 11 - 1 = 10; for ten minutes 67.64 gives 66.
        double SpanSeconds;
        int Want;
    } const cases[] = {{3600, 10}, {60 * 60 * 4, 1}, {600, 66}, {120, 337}};
    for (const auto& k : cases) {
        f.C.SetVisibleRange(end - k.SpanSeconds * kSec, end);
        f.C.UpdateBarWidths();
        EXPECT_EQ(f.C.serPrice.CandleWidth, k.Want) << k.SpanSeconds;
        EXPECT_EQ(f.C.serVolume.BarWidth, k.Want);
    }
    TFixture t(0);
    t.C.SetVisibleRange(end - 60 * kSec, end);
    // Tick by tick has no bar length, so the width is worked out as for a bar of 200 ms.
    EXPECT_EQ(t.C.BarWidthPixels(), 1);  // 712 * 200 * 0.95 / 60000 = 2.25 -> 2 - 1
}

TEST(SelectionChart, IndicatorPanesTakeTheBottomMarginAndGiveItBack) {
    TFixture f(60);
    EXPECT_EQ(f.Price.MarginBottom(), 24);
    auto& sma = f.C.AddIndicator(std::make_unique<TMovingAverageFunc>(), nullptr);
    EXPECT_EQ(sma.Func->Name, "Func1");
    EXPECT_EQ(sma.Series->Name, "S1");
    EXPECT_EQ(sma.Chart, &f.Price);
    EXPECT_EQ(f.Price.MarginBottom(), 24);  // no pane yet

    TMyChartModel* rsiPane = f.NewPane();
    auto& rsi = f.C.AddIndicator(std::make_unique<TRSIFunc>(), rsiPane);
    TMyChartModel* macdPane = f.NewPane();
    auto& macd = f.C.AddIndicator(std::make_unique<TMACDFunc>(), macdPane);
    // rsi is read after MACD was added, so the reference AddIndicator returns has to stay good
    // when another indicator follows.
    EXPECT_EQ(rsi.Func->Name, "Func2");
    // Only the lowest chart of the stack keeps the 24 pixel margin; the charts above it shrink to
    // 1.
    EXPECT_EQ(f.Price.MarginBottom(), 1);
    EXPECT_EQ(rsiPane->MarginBottom(), 1);
    EXPECT_EQ(macdPane->MarginBottom(), 24);
    // RSI's pane reads -10..110 on both sides.
    EXPECT_EQ(rsiPane->RightAxis()->Min(), -10);
    EXPECT_EQ(rsiPane->LeftAxis()->Max(), 110);
    // RSI lies between 0 and 100, so a fixed range fits it. MACD has no such bounds and scales to
    // what is visible.
    EXPECT_EQ(macdPane->RightAxis()->AxisMode(), amAutoMinMaxVisible);

    // The pane comes back so that the caller can remove it; an indicator on the price chart gives
    // null, as the last delete below shows.
    EXPECT_EQ(f.C.DeleteIndicator(macd.Func.get()), macdPane);
    EXPECT_EQ(rsiPane->MarginBottom(), 24);
    // SMA is 0 and RSI is 1. After a delete the indicators are looked up by index, and the earlier
    // references are not used again.
    EXPECT_EQ(f.C.DeleteIndicator(f.C.Indicator(1).Func.get()), rsiPane);
    EXPECT_EQ(f.Price.MarginBottom(), 24);  // the last pane gone: the price chart has it back
    EXPECT_EQ(f.C.DeleteIndicator(f.C.Indicator(0).Func.get()), nullptr);
    EXPECT_EQ(f.C.IndicatorCount(), 0);
    EXPECT_EQ(f.C.NextFuncName(), "Func1");
    EXPECT_EQ(f.Price.SeriesCount(), 4);  // only the window's own series are left

    // Averages, bands and envelopes are in prices and share the price chart. The others have a
    // scale of their own and would be unreadable against it.
    struct {
        std::unique_ptr<TMyChartFunc> F;
        bool Own;
    } kinds[] = {{std::make_unique<TMovingAverageFunc>(), false}, {std::make_unique<TExpMovAveFunc>(), false},
                 {std::make_unique<TBollingerBandsFunc>(), false}, {std::make_unique<TEnvelopeFunc>(), false},
                 {std::make_unique<TMACDFunc>(), true},            {std::make_unique<TRSIFunc>(), true},
                 {std::make_unique<TCCIFunc>(), true},             {std::make_unique<TStdDevFunc>(), true},
                 {std::make_unique<TWoMFunc>(), true}};
    for (const auto& k : kinds)
        EXPECT_EQ(TSelectionChart::NeedsOwnPane(*k.F), k.Own) << k.F->ClassName();
}

TEST(SelectionChart, ViewSettingsPickSeriesBandsAndSources) {
    TFixture f(60);
    auto& wom = f.C.AddIndicator(std::make_unique<TWoMFunc>(), f.NewPane());
    auto& ema = f.C.AddIndicator(std::make_unique<TExpMovAveFunc>(), nullptr);
    EXPECT_EQ(wom.Func->DataSource(), &f.C.serWoM2);
    EXPECT_EQ(ema.Func->DataSource(), &f.C.serPrice);
    // Price ends at 70 while volume is shown and takes the whole height, 100, once it is hidden.
    EXPECT_EQ(f.Price.RightAxis()->EndPosition(), 70);

    f.C.View.ShowVolume = false;
    f.C.View.ShowGrid = false;
    f.C.View.LineStyle = csCandleBar;
    f.C.View.VertAutoScale = true;
    // The View fields are set together and then applied in one call, which reaches the indicator
    // panes as well as the price chart.
    f.C.ApplyView();
    EXPECT_FALSE(f.C.serVolume.Visible());
    EXPECT_FALSE(f.C.VolumeAxis()->Visible());
    EXPECT_EQ(f.Price.RightAxis()->EndPosition(), 100);
    EXPECT_EQ(f.Price.LeftAxis()->EndPosition(), 100);
    EXPECT_EQ(f.Price.RightAxis()->AxisMode(), amAutoMinMaxVisible);
    EXPECT_FALSE(f.Price.BottomAxis()->Grid().Visible());
    EXPECT_FALSE(wom.Chart->RightAxis()->Grid().Visible());
    EXPECT_EQ(f.C.serPrice.CandleStyle, csCandleBar);
    EXPECT_EQ(f.C.serPrice.UpCloseColor, f.C.Colors.UpCloseBar);

    f.C.SetBarLength(0);
    f.C.ApplyView();
    // Price indicators must move to the series that is filled, serPrice2 for ticks. WoM reads
    // serWoM2 in both modes.
    EXPECT_EQ(ema.Func->DataSource(), &f.C.serPrice2);
    EXPECT_EQ(wom.Func->DataSource(), &f.C.serWoM2);
    EXPECT_TRUE(f.C.serPrice2.Visible());

    f.C.Colors.Background = 0x102030;
    f.C.Colors.PricePenWidth = 3;
    f.C.ApplyColors();
    EXPECT_EQ(f.Price.Color(), 0x102030u);
    EXPECT_EQ(wom.Chart->Color(), 0x102030u);
    EXPECT_EQ(f.C.serPrice2.PointWidth, 5);
}
