// Ladder figures. One full-depth answer of a 20-runner market from its bytes
// to the market model and three ladders' rows, beside pugixml's bare parse of
// the same bytes (bench_price_pipeline has it beside the old way through
// text); the feed alone; painting one ladder frame with money and volume on
// every rung; and the UI thread's share of one refresh of three ladders
// (apply, feed, paint the page), which at a 0.2 s refresh time runs five
// times a second, from the rows and, as it was, from the records.

#include "core/desk/DeskEventsStub.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/MarketPrices.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"
#include "core/platform/Clock.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "gui/views/LadderPage.h"
#include "gui/views/frLadder.h"
#include "support/TestUtil.h"

#include "FullDepthAnswer.h"
#include "SteadyAllocator.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace torvex;

namespace {

const THttpAnswer& Answer() {
    static const THttpAnswer answer{200, "text/xml; charset=utf-8", bench::FullDepthAnswer(20)};
    return answer;
}

TMarketDisplay::TFetchResult Parse(const THttpAnswer& http) {
    TSoapAnswer answer;
    answer.Parse(http, "GetPrices");
    CheckReturnStatus(answer.Result());
    TMarketDisplay::TFetchResult r;
    r.Full = true;
    ReadMarketPrices(answer.Result(), true, "GBP", r.Prices);
    return r;
}

// The same answer as the records the fetch thread wrote before the rows.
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

// The desk of one displayed market with the ladder tab open, fed by hand.
struct TSetup {
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    TOptions Options{std::make_shared<TRegistryStore>(test::TempDir("bench-ladders") + "/s.reg")};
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
        TMarketDisplay::TFetchResult first = Parse(Answer());
        first.FirstLoad = true;
        Display.ApplyData(first);
        // Volume on every rung of each runner.
        for (TContender* c : Model.ContenderList())
            for (const TPriceItem& p : c->BackPrices())
                c->SetTraded(p.Price, 100 + p.Key % 977);
        Feed.RefreshLadders();
    }
    ~TSetup() { SetClock(nullptr); }
};

void BareXmlParse(benchmark::State& state) { bench::BareXmlParseOf(state, Answer().Body); }

// Bytes to the market model and the three ladders' rows.
void FullDepthToLadders(benchmark::State& state) {
    TSetup s;
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(Parse(Answer()));
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
    state.counters["rungs"] = static_cast<double>(s.Feed.Rows(0).Rungs.size());
}

// The rows the fetch job hands over, applied to the market model alone.
void ApplyFullDepth(benchmark::State& state) {
    TSetup s;
    s.Events.OnMarketApplied = nullptr;
    const TMarketDisplay::TFetchResult rows = Parse(Answer());
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        s.Display.ApplyData(rows);
    }
}

void FeedThreeLadders(benchmark::State& state) {
    TSetup s;
    for (auto _ : state) {
        s.Feed.RefreshLadders();
        benchmark::DoNotOptimize(s.Feed.Rows(2).Rungs.data());
    }
}

void PaintLadderFrame(benchmark::State& state) {
    TSetup s;
    TLadderFrame frame;
    frame.ApplyOptions(s.Options);
    frame.resize(200, 495);
    frame.ShowRows(s.Feed.Rows(0));
    QImage img(frame.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.ShowRows(s.Feed.Rows(0));
        img.fill(Qt::white);
        frame.render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

// What the UI thread does per refresh with three ladders on screen: apply the
// fetched rows (the fetch job read them), feed, paint the page. FromText: as
// it was before the rows, the fetch job's records read on the UI thread.
void RefreshCycle(benchmark::State& state, bool fromText) {
    TSetup s;
    TLadderPage page;
    page.ApplyOptions(s.Options);
    page.resize(600, 495);
    TLadderPageView view(page);
    s.Feed.SetView(&view);
    s.Feed.RefreshLadders();
    const TMarketDisplay::TFetchResult rows = Parse(Answer());
    const TTexts texts = Texts(Answer());
    QImage img(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        s.Clock->Advance(0.2);
        if (fromText) {
            TMarketDisplay::TFetchResult r;
            r.Full = true;
            r.Prices = MarketPricesFromTexts(texts.Selections, texts.Market, texts.Prices, true);
            s.Display.ApplyData(r);
        } else {
            s.Display.ApplyData(rows);
        }
        img.fill(Qt::white);
        page.render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
    s.Feed.SetView(nullptr);
}

void RefreshCycleThreeLadders(benchmark::State& state) { RefreshCycle(state, false); }
void RefreshCycleThreeLaddersFromText(benchmark::State& state) { RefreshCycle(state, true); }

}  // namespace

BENCHMARK(BareXmlParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullDepthToLadders)->Unit(benchmark::kMicrosecond);
BENCHMARK(ApplyFullDepth)->Unit(benchmark::kMicrosecond);
BENCHMARK(FeedThreeLadders)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintLadderFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshCycleThreeLadders)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshCycleThreeLaddersFromText)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // As bench_price_pipeline: the bare parse's yardstick is the parse, not
    // the heap handed back to the system and faulted in again.
    SteadyAllocator();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
