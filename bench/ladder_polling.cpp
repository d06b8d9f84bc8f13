// Requests per calendar second with the ladder tab open: full-depth prices at
// a 0.2 s refresh time, the bets refresh after each, three ladders with
// traded volume, and a bet every two seconds (its completion forces a bets
// refresh), against the practice exchange on the real clock with its rate
// limit on. The figures come from the exchange's own request log.

#include "BenchLimits.h"

#include "core/desk/BetCommands.h"
#include "core/desk/DeskEventsStub.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeServer.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <set>

using namespace torvex;
using namespace torvex::test;

namespace {

// On malformed text fromJson gives a null document, whose array() and object() are empty, so a bad
// answer reads as no markets or no log entries.
QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// The timed value is only about the length asked for in seconds. The results are the counters set
// at the end from the exchange's log.
void LadderPolling(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    TPracticeServer server({"--clock", "real", "--seed", "1"});
    TEndpoints e = ExchangeEndpoints();
    // Set before the login, so that the login and the calls after it go to the practice server.
    e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = server.BaseUrl();
    ExchangeSetEndpoints(e);
    double minStake = 0;
    std::string code, symbol;
    if (!ExchangeLogin("demo", "demo", 0, minStake, code, symbol)) {
        state.SkipWithError("login failed");
        return;
    }
    TBFMenuItem race;
    for (auto m : Json(server.Control("markets")).array()) {
        const auto market = m.toObject();
        if (market["name"].toString() == "Win" && market["status"].toInt() == 2 &&
            market["selections"].toArray().size() >= 8 && !market["inRunning"].toBool()) {
            race.MarketId = market["id"].toInteger();
            race.MarketKey = 1;
            race.Name = "Win";
            race.MarketType = mtOdds;
            break;
        }
    }
    TOptions options{std::make_shared<TRegistryStore>(TempDir("bench-polling") + "/s.reg")};
    options.TradedVolumeLadder1 = options.TradedVolumeLadder2 = options.TradedVolumeLadder3 = true;
    options.ManualConfirm = false;
    // Locals are destroyed in reverse order, so the model, options and events, declared first,
    // outlive the objects built on them.
    TMarketModel model;
    TDeskEventsStub events;
    TMarketDisplay display(model, events);
    TProfitFigures figures(model);
    TBetsRefresh bets(model, options, events, nullptr, &figures);
    TLadderFeed feed(model, options, &figures);
    TDataRequestManager queueManager;
    TRequestDesk desk(options, events);
    // A finished order call passes true to force the bets refresh. The one after a market refresh
    // passes false.
    events.OnOrderCallCompleted = [&] {
        bets.RefreshBets(true);
        feed.RefreshLadders();
    };
    TBetCommands commands(model, desk, options, events, events);
    desk.StartQueue(DemoQueueLogin(server.BaseUrl(), &queueManager));
    display.LoggedIn = true;
    display.EnhancedLadder = true;
    display.LadderTabActive = true;
    // As the desk follows a market refresh and an applied bets refresh.
    events.OnMarketApplied = [&] {
        // The ladders get the new prices at once, then the bets refresh starts. When its answer is
        // applied, OnBetsApplied feeds the ladders again.
        feed.RefreshLadders();
        bets.RefreshBets(false);
    };
    events.FollowDisplay(display);
    events.OnBetsApplied = [&] { feed.RefreshLadders(); };
    feed.FollowDisplay(display);
    feed.FollowBets(bets);

    // The log's position is taken before the market is chosen, so the login and the market listing
    // stay out of the figures.
    const std::int64_t logFrom = Json(server.Control("log", "{\"from\":0}")).object()["next"].toInteger();
    display.ChooseMarket(race, "Win");
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // The end is tested only between passes, so a pass begun just before it still runs to its
        // finish.
        const auto end = clock::now() + std::chrono::duration<double>(seconds);
        auto nextBet = clock::now();
        while (clock::now() < end) {
            WaitFor([&] { return !display.MarketRefreshRunning(); }, 30000);
            // ClassicTimer: "Refresh Time" after the completion re-armed it.
            const auto due = clock::now() + std::chrono::milliseconds(200);
            WaitFor([&] { return clock::now() >= due; }, 1000);
            if (clock::now() >= nextBet && model.ContenderCount() > 0) {
                // A resting back at 1000 on the first ladder: a request and its forced bets refresh.
                const TLadderRows& r = feed.Rows(0);
                commands.LadderClick(LadderClickOf(r, r.Reversed ? 3 : 1, 0), {});
                // Stepping from the planned time, not from now, keeps a late bet from shifting the
                // later ones: a 20 s run plans bets at 0, 2, 4 and so on up to 18 s, ten in all.
                nextBet += std::chrono::seconds(2);
            }
            display.TimerTick();
        }
    }
    // Lets the last jobs and requests finish, so that the log holds them and none still works on
    // the locals when the function ends.
    WaitFor([&] { return RunningJobCount() == 0 && desk.InFlightRequests().empty(); }, 30000);

    // Data requests per calendar second of the exchange.
    const std::set<QString> data = {"GetPrices", "ListSelectionTrades", "ListOrdersChangedSince",
                                    "ListBootstrapOrders"};
    std::map<std::string, int> perSecond;
    std::map<QString, int> perOperation;
    int refused = 0;
    const auto entries = Json(server.Control("log", "{\"from\":" + std::to_string(logFrom) + "}"))
                             .object()["entries"]
                             .toArray();
    for (auto v : entries) {
        const auto entry = v.toObject();
        const QString op = entry["operation"].toString();
        // Counted before the filter below, so refusals of operations outside the set count too. A
        // refused data request also stays in the per-second figures.
        if (entry["code"].toInt() == 406)
            ++refused;
        if (!data.count(op))
            continue;
        // In an ISO time such as 2026-01-01T12:00:05.250 the first 19 characters end with the
        // seconds, so requests of the same second share a key.
        ++perSecond[entry["time"].toString().left(19).toStdString()];
        ++perOperation[op];
    }
    int most = 0, total = 0;
    for (const auto& [second, n] : perSecond) {
        most = std::max(most, n);
        total += n;
    }
    state.counters["max_per_second"] = most;
    // Divides by the seconds that saw a data request: 63 requests over 21 such seconds give 3. The
    // rates per operation below divide by the length asked for instead.
    state.counters["mean_per_second"] = perSecond.empty() ? 0 : double(total) / perSecond.size();
    for (const auto& [op, n] : perOperation)
        state.counters[op.toStdString() + "_per_s"] = n / seconds;
    state.counters["refused_406"] = refused;
    state.counters["volume_polls"] = feed.TradedVolumeFetches();
    desk.StopQueue();
    ExchangeLogout();
}

}  // namespace

// One iteration, as the library would otherwise choose the count itself and could repeat the whole
// run.
BENCHMARK(LadderPolling)->Arg(bench::FixedSeconds(20))->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
