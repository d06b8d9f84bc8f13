// What the market navigation costs: reading and writing "MyMarkets.dat",
// building the whole horse-racing tree from its texts, and measuring the
// rows of a long list (the work behind each rebuild of the items list).
#include "core/desk/MarketMenuModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/UiThread.h"

#include <benchmark/benchmark.h>

#include "gui/navigation/MarketMenuUtils.h"

#include <QApplication>

#include <cstdlib>

using namespace torvex;

namespace {

std::vector<TMyMarketEntry> Entries(int n) {
    std::vector<TMyMarketEntry> e;
    // Ids are distinct and start times one minute apart (1/1440 of a day). The minute in the name
    // wraps at 60 and has no leading zero, so entry 65 reads 14:5. The ampersand, apostrophe and
    // umlaut give the text code more than plain letters to handle.
    for (int i = 0; i < n; ++i)
        e.push_back({"Win", 11000000 + i, 0, mtOdds, mvDefault, TDateTime(46023.5 + i / 1440.0),
                     "GB & Irish Racing / Kempton / 14:" + std::to_string(i % 60) + " Win - O'Brien's Zürich"});
    return e;
}

void BM_WriteMyMarkets(benchmark::State& state) {
    const auto e = Entries(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteMyMarketsText(e));
}
BENCHMARK(BM_WriteMyMarkets)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ReadMyMarkets(benchmark::State& state) {
    // The text comes from the writer, so the reader gets the format it will meet, and building it
    // stays outside the timing.
    const std::string text = WriteMyMarketsText(Entries(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMyMarketsText(text));
}
BENCHMARK(BM_ReadMyMarkets)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

// A day of racing: meetings x 10 races x (win, place).
struct THorseTexts {
    std::string Markets, Events;
};
// Gives 1 + 11 events and 20 markets per meeting: 4 meetings make 45 events and 80 markets, 40
// make 441 and 800. Each parent's line is written before its children's, which carry its id.
THorseTexts HorseTexts(int meetings) {
    THorseTexts t;
    const TDateTime day = TDateTime::Encode(2026, 1, 1);
    std::int64_t ev = 2100000, mk = 11000000;
    t.Events += WriteMenuEventLine({ev, "GB & Irish Racing", 100004, 0, 0, day, "none"}) + "\r\n";
    // Takes the id the line above has just written, then moves the counter on to the first
    // meeting.
    const std::int64_t region = ev++;
    for (int m = 0; m < meetings; ++m) {
        const std::int64_t meeting = ev++;
        t.Events += WriteMenuEventLine({meeting, "Course " + std::to_string(m), region, 0, m, day, "none"}) + "\r\n";
        for (int r = 0; r < 10; ++r) {
            const std::int64_t race = ev++;
            // Minutes since midnight: meeting 3, race 9 gives 600 + 15 + 315 = 930, so 15:30. With
            // 40 meetings the last race is at 1110, or 18:30, still the same day.
            const int minute = 10 * 60 + m * 5 + r * 35;
            t.Events += WriteMenuEventLine({race, std::to_string(minute / 60) + ":" + std::to_string(minute % 60) +
                                                      " Course " + std::to_string(m),
                                            meeting, 0, r, day, "none"}) +
                        "\r\n";
            for (int k = 0; k < 2; ++k) {
                TMenuMarketLine l;
                l.MarketId = mk++;
                l.EventId = race;
                l.Name = k ? "Place" : "Win";
                l.MarketType = mtOdds;
                l.ExchangeMarketType = k + 1;
                // Times count in days, so minute 930 adds 930/1440, about 0.646.
                l.StartTimeUtc = day + minute / 1440.0;
                l.NumberOfWinners = 1;
                t.Markets += WriteMenuMarketLine(l) + "\r\n";
            }
        }
    }
    return t;
}

void BM_LoadHorseRacingTree(benchmark::State& state) {
    TQueueDispatcher queue;
    SetUiDispatcher(&queue);
    const THorseTexts texts = HorseTexts(static_cast<int>(state.range(0)));
    TMarketMenuModel menu;
    TMenuBackend b;
    b.GetTopLevelEvents = [](std::string& text) {
        text = WriteTopEventLine({100004, "Horse Racing", 0, 0}) + "\r\n";
        return true;
    };
    // Answers with the whole tree whatever event is asked for. The texts are held by reference and
    // must outlive the menu; copying them is part of the timed load.
    b.GetEventSubTree = [&texts](std::int64_t, bool, std::string& m, std::string& e) {
        m = texts.Markets;
        e = texts.Events;
        return true;
    };
    menu.SetBackend(b);
    menu.SetMyMarketsPath("/nonexistent/MyMarkets.dat");
    menu.LoadTopLevel();
    // The load completes through the queue, so this thread has to keep running it until the flag
    // clears.
    while (menu.LoadingTop())
        queue.RunFor(10);
    TNewBFMenuItem* horse = menu.Root()->Child(1);
    for (auto _ : state) {
        menu.LoadSubTree(horse);
        while (menu.LoadingSubTree())
            queue.RunFor(10);
    }
    state.counters["markets"] = static_cast<double>(state.range(0) * 20);
    // The queue is a local, so the dispatcher must not point to it after the return.
    SetUiDispatcher(nullptr);
}
BENCHMARK(BM_LoadHorseRacingTree)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_RemeasureMyMarketsRows(benchmark::State& state) {
    TMarketMenuModel model;
    TMarketMenu menu(model);
    menu.Model().SetMyMarketsPath("/nonexistent/MyMarkets.dat");
    menu.resize(220, 600);
    menu.show();
    // The rows are added and the list opened before the loop, so only the measuring is timed.
    for (const auto& e : Entries(static_cast<int>(state.range(0))))
        model.AddMyMarket(e.ItemName, e.ItemId, e.FullMarketName, e.GMTStartTime, e.MarketTypeVariant,
                         e.MarketType, e.ProductId);
    menu.Model().MyMarketsClick();
    for (auto _ : state)
        menu.ItemsList()->RemeasureItems();
}
BENCHMARK(BM_RemeasureMyMarketsRows)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is built, so it is set first. A value
    // already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
