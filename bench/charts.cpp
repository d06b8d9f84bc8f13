// Chart engine figures: one incremental indicator step on a long series, and
// a full redraw of a busy price chart.
#include "BenchLimits.h"

#include "core/charts/MyChartFuncs.h"
#include "gui/charts/MyChartUnit.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using namespace torvex;

namespace {

// One second as a fraction of a day: TDateTime counts in days, and so do the charts' x values.
constexpr double kSec = 1.0 / 86400;

struct Bar {
    double x, o, h, l, c, v;
};

// Builds n candles as a random walk from 2.5, each opening at the close before it. The fixed seed
// gives every run of a build the same series, so figures can be compared.
std::vector<Bar> Market(int n) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> step(-3, 3), wick(0, 2), vol(20, 900);
    std::vector<Bar> out;
    const double t0 = TDateTime::Encode(2026, 3, 14, 9, 0, 0).Value;
    double price = 2.5;
    for (int i = 0; i < n; ++i) {
        const double o = price;
        // Rounding to hundredths stops the 0.02 steps from piling up floating-point error, and the
        // floor is 1.5. From 2.5, a draw of -3 closes at 2.44.
        price = std::max(1.5, std::round((price + step(rng) * 0.02) * 100) / 100);
        // Candles are 10 s apart and stamped at their middle: the first at 09:00:05, the second at
        // 09:00:15. The braces evaluate left to right, which fixes the order of the draws: upper
        // wick, lower wick, volume.
        out.push_back({t0 + (i * 10 + 5) * kSec, o, std::max(o, price) + wick(rng) * 0.02,
                       std::min(o, price) - wick(rng) * 0.02, price,
                       static_cast<double>(vol(rng))});
    }
    return out;
}

// Adds the first n bars, so n must not exceed bars.size(). Add takes open, close, high, low, while
// Bar holds open, high, low, close.
void Load(TMyChartCandleSeries& s, const std::vector<Bar>& bars, size_t n) {
    s.BeginUpdate();
    for (size_t i = 0; i < n; ++i)
        s.Add(bars[i].x, bars[i].o, bars[i].c, bars[i].h, bars[i].l);
    s.EndUpdate();
}

// One new candle arrives on a 10 000-point series; the indicator appends its result.
void BM_IncrementalStep(benchmark::State& state, const char* className) {
    const auto bars = Market(10000);
    TMyChartModel chart;
    chart.SetClientSize(1000, 600);
    TMyChartCandleSeries src;
    TMyChartLineSeries result;
    src.SetChart(&chart);
    result.SetChart(&chart);
    auto f = CreateChartFunc(className);
    // These two are created without a period being set; the others all work over 20 points. The
    // std::string makes this compare text, not pointers.
    if (std::string(className) != "TCloneLineFunc" && std::string(className) != "TWoMFunc")
        f->SetPeriod(20);
    f->SetParentSeries(&result);
    f->SetDataSource(&src);
    Load(src, bars, bars.size() - 1);
    // The full pass over the first 9999 candles happens before timing, leaving the loop's
    // Calculate(false) only the held-back last one to add.
    f->Calculate(true);
    const Bar& last = bars.back();
    for (auto _ : state) {
        src.Add(last.x, last.o, last.c, last.h, last.l);
        f->Calculate(false);
        benchmark::DoNotOptimize(result.Count());
        // Undoes the step untimed, so that each iteration starts from the same 9999 candles. This
        // relies on a step appending exactly one point to the result and to every extra and state
        // series; a series that gained none would lose a point of its history each time.
        state.PauseTiming();
        src.Delete(src.Count() - 1);
        result.Delete(result.Count() - 1);
        for (TMyChartSeries* s : f->ExtraSeries())
            s->Delete(s->Count() - 1);
        for (TMyChartSeries* s : f->StateSeries())
            s->Delete(s->Count() - 1);
        state.ResumeTiming();
    }
    // Counted after the last undo, so without the timed step's point.
    state.counters["points"] = static_cast<double>(result.Count());
}

// The data refresh alone (append + extents + axis rescale), for scale.
void BM_AppendCandle(benchmark::State& state) {
    const auto bars = Market(10000);
    TMyChartModel chart;
    TMyChartCandleSeries src;
    src.SetChart(&chart);
    Load(src, bars, bars.size() - 1);
    const Bar& last = bars.back();
    for (auto _ : state) {
        src.Add(last.x, last.o, last.c, last.h, last.l);
        // Undone outside the timing, as BM_IncrementalStep undoes its step.
        state.PauseTiming();
        src.Delete(src.Count() - 1);
        state.ResumeTiming();
    }
}

// The functions and series are given the addresses of the members above them, so the declaration
// order matters: functions are destroyed first, then series, then the chart. For the same reason
// the struct must stay where it was built.
struct BusyChart {
    TMyChart chart;
    TMyChartCandleSeries price;
    TMyChartVolumeSeries volume;
    TMyChartLineSeries bolSeries, emaSeries;
    TBollingerBandsFunc bol;
    TExpMovAveFunc ema;

    explicit BusyChart(int candles) {
        const auto bars = Market(candles);
        chart.resize(1200, 700);
        chart.SetMarginLeft(40);
        chart.SetMarginRight(48);
        chart.BottomAxis()->SetDateTime(true);
        TMyChartAxis* r = chart.RightAxis();
        r->SetVisible(true);
        r->SetEndPosition(70);
        r->SetAxisMode(amAutoMinMaxVisible);
        // The price axes end at 70 and the volume axis starts at 75, which keeps the two plots
        // apart.
        chart.LeftAxis()->SetEndPosition(70);
        TMyChartAxis* v = chart.CustomAxes().Add(false, true);
        v->SetVisible(true);
        v->SetStartPosition(75);
        v->SetAxisMode(amAutoMinMaxVisible);
        price.SetChart(&chart);
        price.SetVertAxis(r);
        price.SetShowLastValueMark(true);
        volume.SetChart(&chart);
        volume.SetVertAxis(v);
        price.BeginUpdate();
        volume.BeginUpdate();
        for (const Bar& b : bars) {
            price.Add(b.x, b.o, b.c, b.h, b.l);
            volume.Add(b.x, b.v);
        }
        volume.EndUpdate();
        price.EndUpdate();
        for (auto* s : {&bolSeries, &emaSeries}) {
            s->SetChart(&chart);
            s->SetVertAxis(r);
        }
        bol.SetParentSeries(&bolSeries);
        bol.SetDataSource(&price);
        bol.Calculate(true);
        ema.SetParentSeries(&emaSeries);
        ema.SetDataSource(&price);
        ema.Calculate(true);
        // Every candle in view.
        chart.BottomAxis()->SetMinMax(bars.front().x - 5 * kSec, bars.back().x + 5 * kSec);
        // Copied once, after the data and the time range are set, because the right axis scales
        // itself; later changes to it do not reach the left axis.
        chart.LeftAxis()->SetMinMax(r->Min(), r->Max());
    }
};

void BM_RedrawCandleChart(benchmark::State& state) {
    BusyChart c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Without this, Picture() could hand back the cached image and the loop would time no
        // drawing.
        c.chart.MarkDirty();
        benchmark::DoNotOptimize(c.chart.Picture().constBits());
    }
}

// A paint with nothing changed copies the cached picture.
void BM_RepaintCached(benchmark::State& state) {
    BusyChart c(2000);
    c.chart.show();
    // The first grab draws the picture before timing starts.
    c.chart.grab();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.chart.grab().width());
    // Shows whether the cache held: a count that grows with the iterations means that the grabs
    // were redrawing.
    state.counters["redraws"] = c.chart.RedrawCount();
}

}  // namespace

// The cap is read during static initialisation, so the variable must be set before the process
// starts. A cap of 50 gives 50 iterations; 5000 leaves 3000.
BENCHMARK_CAPTURE(BM_IncrementalStep, SMA, "TMovingAverageFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, EMA, "TExpMovAveFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, StdDev, "TStdDevFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, Bollinger, "TBollingerBandsFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, Envelope, "TEnvelopeFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, MACD, "TMACDFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, RSI, "TRSIFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, CCI, "TCCIFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, CloneLine, "TCloneLineFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK_CAPTURE(BM_IncrementalStep, WoM, "TWoMFunc")->Iterations(bench::FixedIterations(3000));
BENCHMARK(BM_AppendCandle)->Iterations(bench::FixedIterations(3000));
// With no fixed count here, the library chooses the iterations for this case and the next, and
// TORVEX_BENCH_ITERATIONS does not affect them.
BENCHMARK(BM_RedrawCandleChart)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintCached)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform when constructed. A platform
    // already set by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The charts are widgets, so this has to exist before any benchmark builds one and outlive
    // them all.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
