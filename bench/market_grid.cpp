// Market grid figures: the applying step of one refresh (the fetched rows
// applied to the market model, a price snapshot taken); one paint of a 20-runner grid with
// small charts through the widget's own paint (the frame rendered, as the
// screen gets it); and the grid's row painter alone into an image.
#include "core/desk/DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/MarketPrices.h"
#include "core/platform/Clock.h"
#include "gui/views/frGrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace torvex;

namespace {

constexpr int kRunners = 20;

TMarketDisplay::TFetchResult Refresh(int step) {
    std::string selections, market, prices;
    TMarketRecord rec;
    rec.MarketId = 11000001;
    rec.Status = "ACTIVE";
    rec.NumberOfWinners = 1;
    rec.Currency = "GBP";
    rec.TotalMatched = 123456.78 + step;
    market = WriteMarketRecord(rec);
    for (int i = 0; i < kRunners; ++i) {
        TSelectionLine s{50000001 + i, 0, "Runner " + std::to_string(i + 1), 0};
        TPriceLine p;
        p.SelectionId = s.SelectionId;
        const double base = 2.0 + i * 1.5 + ((step + i) % 3) * 0.02;
        for (int d = 0; d < 3; ++d) {
            p.Back[d] = {std::round((base - d * 0.02) * 100) / 100, 100.0 + d * 37 + step % 11};
            p.Lay[d] = {std::round((base + (d + 1) * 0.02) * 100) / 100, 80.0 + d * 41};
        }
        p.LastMatchedPrice = base;
        p.TotalMatched = 1000 + step;
        selections += (i ? "\r\n" : "") + WriteSelectionLine(s);
        prices += (i ? "\r\n" : "") + WritePriceLine(p);
    }
    TMarketDisplay::TFetchResult r;
    r.Prices = MarketPricesFromTexts(selections, market, prices, false);
    return r;
}

struct TSetup {
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    TMarketModel Model;
    test::TDeskEventsStub Events;
    TMarketDisplay Display{Model, Events};
    TSetup() {
        SetClock(Clock);
        TBFMenuItem m;
        m.MarketId = 11000001;
        m.MarketKey = 1;
        m.Name = "Bench race";
        m.MarketType = mtOdds;
        m.StartTime = Clock->Now() + 0.1;
        // The fetch job answers nothing; the benchmark applies texts itself.
        Display.GetPrices = Display.GetPricesFull = [](std::int64_t, std::int64_t, TMarketPrices&) {
            return false;
        };
        Display.ChooseMarket(m, "x");
        auto first = Refresh(0);
        first.FirstLoad = true;
        Display.ApplyData(first);
    }
};

void BM_ApplyRefresh(benchmark::State& state) {
    TSetup s;
    std::vector<TMarketDisplay::TFetchResult> steps;
    for (int i = 0; i < 16; ++i)
        steps.push_back(Refresh(i + 1));
    int i = 0;
    for (auto _ : state) {
        s.Clock->Advance(1);
        s.Display.ApplyData(steps[static_cast<std::size_t>(i++ % 16)]);
    }
    SetClock(nullptr);
}

// A grid with 300 refreshes of history behind its small charts.
void WithHistory(TSetup& s) {
    for (int i = 0; i < 300; ++i) {
        s.Clock->Advance(1);
        s.Display.ApplyData(Refresh(i));
    }
}

// The frame as the screen gets it: header, rows and small charts through the
// widgets' own paint events.
void BM_PaintGridWidget(benchmark::State& state) {
    TSetup s;
    WithHistory(s);
    TGridFrame frame(s.Model);
    frame.resize(760, 33 + kRunners * 34);
    frame.Grid()->UpdateScrollBars();
    QImage img(frame.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        frame.render(&img);
        benchmark::DoNotOptimize(img.constBits());
    }
    SetClock(nullptr);
}

// The row painter alone, every row into an image: no widget, no header.
void BM_PaintGridRowsToImage(benchmark::State& state) {
    TSetup s;
    WithHistory(s);
    TGridFrame frame(s.Model);
    frame.resize(760, 33 + kRunners * 34);
    frame.Grid()->UpdateScrollBars();
    QImage img(760, kRunners * 34, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        const int w = frame.Grid()->viewport()->width();
        for (int r = 0; r < kRunners; ++r)
            frame.Grid()->PaintRow(p, 0, r * 34, r, true, w);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    SetClock(nullptr);
}

}  // namespace

BENCHMARK(BM_ApplyRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintGridWidget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintGridRowsToImage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
