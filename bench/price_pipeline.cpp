// A full-depth GetPrices answer of a 20-runner market (both sides, money on
// every rung of the ladder), side by side in one run:
//   BareXmlParse: pugixml's bare parse of the bytes, the yardstick.
//   BytesToModelAndLadders: what the program does with the bytes: the answer
//     read into typed rows (the fetch thread), applied to the market model
//     and three ladders' rows fed from it (the UI thread).
//   BytesToModelAndLaddersThroughText: the same through the text records, as
//     it went before the rows: price lines written, then read back on the UI
//     thread.
//   UiThreadRefresh / UiThreadRefreshFromText: the UI thread's share alone,
//     from the rows, and from the texts as it was.
//   PricePipeline / PricePipelineWithLadderLevels: bytes to the full price
//     lines and back through ParseFullPriceLine (and their ladder groups as
//     numbers), what the records cost where text is still wanted.
// The ratio of each to the bare parse is what the program adds to reading XML.

#include "core/desk/DeskEventsStub.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/MarketPrices.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"
#include "core/platform/Clock.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include "FullDepthAnswer.h"
#include "SteadyAllocator.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace torvex;
using torvex::bench::FullDepthAnswer;

namespace {

const THttpAnswer& Answer() {
    static const THttpAnswer answer{200, "text/xml; charset=utf-8", FullDepthAnswer(20)};
    return answer;
}

// The fetch thread's part: the answer's rows.
TMarketDisplay::TFetchResult Rows(const THttpAnswer& http) {
    TSoapAnswer answer;
    answer.Parse(http, "GetPrices");
    CheckReturnStatus(answer.Result());
    TMarketDisplay::TFetchResult r;
    r.Full = true;
    ReadMarketPrices(answer.Result(), true, "GBP", r.Prices);
    return r;
}

// The records as the fetch thread wrote them before the rows.
struct TTexts {
    std::string Selections, Market, Prices;
};
TTexts Texts(const THttpAnswer& http) {
    TSoapAnswer answer;
    answer.Parse(http, "GetPrices");
    CheckReturnStatus(answer.Result());
    TTexts t;
    ReadMarketPrices(answer.Result(), true, "GBP", t.Selections, t.Market, t.Prices);
    return t;
}

// ... and what the UI thread made of them.
TMarketDisplay::TFetchResult FromTexts(const TTexts& t) {
    TMarketDisplay::TFetchResult r;
    r.Full = true;
    r.Prices = MarketPricesFromTexts(t.Selections, t.Market, t.Prices, true);
    return r;
}

// The desk of one displayed market with the ladder tab open and three
// ladders with traded volume, fed by hand.
struct TSetup {
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    TOptions Options{std::make_shared<TRegistryStore>(test::TempDir("bench-pipeline") + "/s.reg")};
    TMarketModel Model;
    test::TDeskEventsStub Events;
    TMarketDisplay Display{Model, Events};
    TProfitFigures Figures{Model};
    TLadderFeed Feed{Model, Options, &Figures};
    TSetup() {
        SetClock(Clock);
        Options.TradedVolumeLadder1 = Options.TradedVolumeLadder2 = Options.TradedVolumeLadder3 = true;
        Display.GetPrices = Display.GetPricesFull = [](std::int64_t, std::int64_t, TMarketPrices&) {
            return false;
        };
        // The desk feeds the ladders after each applied answer.
        Events.OnMarketApplied = [this] { Feed.RefreshLadders(); };
        Feed.FollowDisplay(Display);  // the tab is not active: no traded-volume jobs here
        TBFMenuItem m;
        m.MarketId = 11000031;
        m.MarketKey = 1;
        m.Name = "Bench race";
        m.MarketType = mtOdds;
        Display.ChooseMarket(m, "x");
        TMarketDisplay::TFetchResult first = Rows(Answer());
        first.FirstLoad = true;
        Display.ApplyData(first);
        for (TContender* c : Model.ContenderList())
            for (const TPriceItem& p : c->BackPrices())
                c->SetTraded(p.Price, 100 + p.Key % 977);
        Feed.RefreshLadders();
    }
    ~TSetup() { SetClock(nullptr); }
};

void BareXmlParse(benchmark::State& state) { bench::BareXmlParseOf(state, Answer().Body); }
BENCHMARK(BareXmlParse)->Unit(benchmark::kMicrosecond);

void BytesToModelAndLadders(benchmark::State& state) {
    TSetup s;
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(Rows(Answer()));
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
    state.counters["rungs"] = static_cast<double>(s.Feed.Rows(0).Rungs.size());
}
BENCHMARK(BytesToModelAndLadders)->Unit(benchmark::kMicrosecond);

void BytesToModelAndLaddersThroughText(benchmark::State& state) {
    TSetup s;
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(FromTexts(Texts(Answer())));
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
}
BENCHMARK(BytesToModelAndLaddersThroughText)->Unit(benchmark::kMicrosecond);

void UiThreadRefresh(benchmark::State& state) {
    TSetup s;
    const TMarketDisplay::TFetchResult rows = Rows(Answer());
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(rows);
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
}
BENCHMARK(UiThreadRefresh)->Unit(benchmark::kMicrosecond);

void UiThreadRefreshFromText(benchmark::State& state) {
    TSetup s;
    const TTexts texts = Texts(Answer());
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(FromTexts(texts));
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
}
BENCHMARK(UiThreadRefreshFromText)->Unit(benchmark::kMicrosecond);

void PricePipeline(benchmark::State& state) {
    const THttpAnswer& http = Answer();
    std::size_t rungs = 0;
    for (auto _ : state) {
        const TTexts t = Texts(http);
        rungs = 0;
        for (const auto& line : SplitLines(t.Prices)) {
            TFullPriceLine full;
            if (ParseFullPriceLine(line, full))
                rungs += full.Ladder.size();
        }
        benchmark::DoNotOptimize(rungs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * http.Body.size()));
}
BENCHMARK(PricePipeline)->Unit(benchmark::kMicrosecond);

// The groups of every line's ladder as numbers.
void PricePipelineWithLadderLevels(benchmark::State& state) {
    const THttpAnswer& http = Answer();
    for (auto _ : state) {
        const TTexts t = Texts(http);
        std::size_t levels = 0;
        for (const auto& line : SplitLines(t.Prices)) {
            TFullPriceLine full;
            if (ParseFullPriceLine(line, full))
                levels += ParsePriceLadder(full.Ladder).size();
        }
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(PricePipelineWithLadderLevels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Fixed heap thresholds: on glibc's own, a run of the bare parse returns its
    // document's memory to the system after each iteration and faults it in
    // again, which costs some twenty times the parse (and only for the case
    // that runs first). The yardstick is the parse, so the heap stays.
    SteadyAllocator();
    // Choosing the market starts a fetch job, whose completion needs a UI thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
