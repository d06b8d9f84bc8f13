// What recording one exchange call's round trip costs on the call's own
// thread (alone and with other threads recording at once), and what the
// statistics window's read of a full record costs on the UI thread.
// Each run (1, 2 or 4 threads) records into a ring and a log of its own,
// made before its threads start and freed after they end, so that no run
// starts on what an earlier one left.
#include "core/exchange/CallLog.h"
#include "core/exchange/CallTimings.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace torvex;

namespace {

const TDateTime Now = TDateTime::Encode(2026, 5, 2, 12, 0, 0);

// Set up and torn down by the run, outside its threads.
std::unique_ptr<TCallTimings> Timings;
std::unique_ptr<TCallLog> Log;

void FreshTimings(const benchmark::State&) { Timings = std::make_unique<TCallTimings>(); }
void DropTimings(const benchmark::State&) { Timings.reset(); }
void FreshLog(const benchmark::State&) { Log = std::make_unique<TCallLog>(); }
void DropLog(const benchmark::State&) { Log.reset(); }

// By name, as the call frame records: the name lookup is part of the cost.
void BM_RecordCall(benchmark::State& state) {
    std::int64_t us = 1000;
    for (auto _ : state) {
        Timings->Record("PlaceOrdersNoReceipt", Now, ++us, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordCall)->Setup(FreshTimings)->Teardown(DropTimings)
    ->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The call log's append under its mutex, for comparison.
void BM_CallLogAppend(benchmark::State& state) {
    // A millisecond apart, so the five-minute log prunes as it does in use.
    std::int64_t ms = TimeMs(Now);
    for (auto _ : state)
        Log->AppendPruned({TDateTime::FromUnixMs(++ms), ckPlace}, SecondsToDays(300));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallLogAppend)->Setup(FreshLog)->Teardown(DropLog)
    ->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The window's read: every slot of a full ring, the medians of eleven operations.
void BM_SummaryOfAFullRecord(benchmark::State& state) {
    TCallTimings t;
    for (std::size_t i = 0; i < TCallTimings::Capacity; ++i)
        t.Record(i % TimedOperations.size(), Now, 1000 + static_cast<std::int64_t>(i % 977), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Summary(Now, SecondsToDays(60)));
}
BENCHMARK(BM_SummaryOfAFullRecord);

}  // namespace

BENCHMARK_MAIN();
