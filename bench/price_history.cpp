// The grid's price history: what it costs to keep and read. Every refresh adds
// one sample per priced selection, so a 0.2 s refresh over a trading day is
// hundreds of thousands of samples a selection.
//   BM_HistoryMemory: 10 000 refreshes of a 20-runner market; counters give
//     the heap and RSS growth, the bytes per sample and the projection to a
//     ten-hour day at 0.2 s (180 000 refreshes). Both memory cases count
//     from after the market is built: the history's growth alone.
//   BM_HistoryMemoryDequeBaseline: the same samples in the layout the history
//     had before it was packed (five fields in a std::deque), for comparison.
//   BM_Snapshot: one refresh's snapshot on a history of 10 000 refreshes;
//     the iterations are fixed, so that the history it ends on is the same
//     every run (each iteration adds a refresh).
//   BM_ReadNewestFirst: a walk over one selection's samples, as the small
//     chart of the grid and the chart window read them.
#include "BenchLimits.h"

#include "core/desk/MarketModel.h"
#include "core/platform/Clock.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

using namespace torvex;

namespace {

constexpr int kRunners = 20;
constexpr int kRefreshes = 10000;
constexpr double kTenHourRefreshes = 10 * 3600 / 0.2;

long RssKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

struct TMarket {
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    TMarketModel Model;
    int Step = 0;
    TMarket() {
        SetClock(Clock);
        for (int i = 0; i < kRunners; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 50000001 + i;
            c->Name = "Runner " + std::to_string(i + 1);
            Model.AddContender(std::move(c));
        }
    }
    ~TMarket() { SetClock(nullptr); }
    // Prices move a tick now and then and money trades, as in a live market.
    void Refresh() {
        ++Step;
        Clock->AdvanceMs(200);
        for (int i = 0; i < kRunners; ++i) {
            TContender* c = Model.Contenders(i);
            const double base = 2.0 + i * 1.5;
            c->LastMatchedPrice = std::round((base + ((Step / 7 + i) % 5) * 0.02) * 100) / 100;
            c->TotalMatched = 1000 + Step * 3.5 + i;
        }
        Model.AddPriceSnapshot(11000001, 1);
    }
};

void BM_HistoryMemory(benchmark::State& state) {
    for (auto _ : state) {
        TMarket m;
        malloc_trim(0);
        const long rss0 = RssKb();
        const double heap0 = HeapBytes();
        for (int i = 0; i < kRefreshes; ++i)
            m.Refresh();
        const double heap = HeapBytes() - heap0;
        const double rss = static_cast<double>(RssKb() - rss0) * 1024;
        const double samples = static_cast<double>(kRefreshes) * kRunners;
        state.counters["heap_MB"] = heap / 1e6;
        state.counters["rss_MB"] = rss / 1e6;
        state.counters["bytes_per_sample"] = heap / samples;
        state.counters["ten_hours_MB"] = heap / kRefreshes * kTenHourRefreshes / 1e6;
        benchmark::DoNotOptimize(m.Model.CurrentHistory());
    }
}

// The layout before packing: 40 bytes a sample in deque blocks.
void BM_HistoryMemoryDequeBaseline(benchmark::State& state) {
    struct TOldValue {
        double Price = 0;
        TDateTime Time;
        bool InPlay = false;
        double TotalMatched = 0;
        double WoM = 0;
    };
    for (auto _ : state) {
        std::vector<std::deque<TOldValue>> history(kRunners);
        malloc_trim(0);
        const double heap0 = HeapBytes();
        TDateTime t = TDateTime::Encode(2026, 1, 1, 12);
        for (int step = 1; step <= kRefreshes; ++step) {
            t = t + MsToDays(200);
            for (int i = 0; i < kRunners; ++i)
                history[static_cast<std::size_t>(i)].push_front(
                    {2.0 + i * 1.5, t, false, 1000 + step * 3.5 + i, 0});
        }
        const double heap = HeapBytes() - heap0;
        const double samples = static_cast<double>(kRefreshes) * kRunners;
        state.counters["heap_MB"] = heap / 1e6;
        state.counters["bytes_per_sample"] = heap / samples;
        state.counters["ten_hours_MB"] = heap / kRefreshes * kTenHourRefreshes / 1e6;
        benchmark::DoNotOptimize(history.data());
    }
}

void BM_Snapshot(benchmark::State& state) {
    TMarket m;
    for (int i = 0; i < kRefreshes; ++i)
        m.Refresh();
    for (auto _ : state)
        m.Refresh();
}

void BM_ReadNewestFirst(benchmark::State& state) {
    TMarket m;
    for (int i = 0; i < kRefreshes; ++i)
        m.Refresh();
    const TPriceData* d = m.Model.CurrentHistory()->Find(50000001, 0);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& v : d->Values)
            sum += v.Price + v.TotalMatched;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * d->Count());
}

}  // namespace

BENCHMARK(BM_HistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMemoryDequeBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->Iterations(bench::FixedIterations(2000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNewestFirst)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
