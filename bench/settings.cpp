// What a save costs: the bet counter's asynchronous save on an order's path,
// a synchronous commit, and a full options save and load.
#include "core/settings/OptionsUnit.h"
#include "core/settings/PasswordVault.h"
#include "support/TestUtil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace torvex;

namespace {

// Both bet counter cases write below this one key, so the asynchronous save and the plain commit
// are timed on the same place in the store.
const std::string BetCounter = std::string(TorvexRegistryKey) + "\\BetCounter";

void BM_BetCounterSaveAsync(benchmark::State& state) {
    TRegistryStore store(test::TempDir("bench-async") + "/torvex.reg");
    int n = 0;
    for (auto _ : state) {
        // The rising n keeps a pass from writing what the pass before it wrote: the first stores 1
        // and 46001.0, the second 2 and 46002.0.
        store.WriteInteger(BetCounter, "BetCount", ++n);
        store.WriteDateTime(BetCounter, "LastCountHour", TDateTime(46000.0 + n));
        store.CommitAsync();
    }
    // Stands after the loop, where the timer has stopped, so its cost is not part of the time per
    // save.
    store.Flush();
}
BENCHMARK(BM_BetCounterSaveAsync);

void BM_CommitSync(benchmark::State& state) {
    TRegistryStore store(test::TempDir("bench-sync") + "/torvex.reg");
    int n = 0;
    for (auto _ : state) {
        store.WriteInteger(BetCounter, "BetCount", ++n);
        store.Commit();
    }
}
BENCHMARK(BM_CommitSync)->Unit(benchmark::kMicrosecond);

void BM_OptionsSaveOneChange(benchmark::State& state) {
    auto store = std::make_shared<TRegistryStore>(test::TempDir("bench-save") + "/torvex.reg");
    TOptions o(store, std::make_shared<TNoVault>());
    o.Load();
    for (auto _ : state) {
        // Flipping the option before each save means every pass has one changed value; after two
        // passes it is back where it began.
        o.ManualTrading = !o.ManualTrading;
        o.Save();
    }
}
BENCHMARK(BM_OptionsSaveOneChange)->Unit(benchmark::kMicrosecond);

void BM_OptionsLoad(benchmark::State& state) {
    auto store = std::make_shared<TRegistryStore>(test::TempDir("bench-load") + "/torvex.reg");
    TOptions o(store, std::make_shared<TNoVault>());
    o.TakeSnapshot();
    // Only integer options are raised by one, after the snapshot and before the save, so what is
    // saved differs from what the snapshot saw.
    for (const TPropInfo& p : o.Properties())
        if (p.Kind == TPropKind::Integer)
            p.SetOrd(o, p.GetOrd(o) + 1);
    o.Save();
    for (auto _ : state)
        o.Load();
}
BENCHMARK(BM_OptionsLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
