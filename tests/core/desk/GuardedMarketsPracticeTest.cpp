// Markets the trader has left keep their guards: the stop loss, the trailing
// stop and fill-or-kill act on a market that is no longer displayed, on its
// own prices, within the exchange's request budget; with "Keep guarding
// markets that are not displayed" off, a market left is left alone.

#include "DeskRig.h"

#include "core/exchange/OddsRangeUtils.h"

#include <QJsonArray>

#include <map>
#include <set>

using namespace torvex;
using namespace torvex::test;

namespace {

// Another open market of the exchange's list and its first selection.
struct TOtherMarket {
    TBFMenuItem Item;
    std::int64_t Selection = 0;
};

// The request asked for the market's prices.
bool AsksFor(const TPracticeCall& call, std::int64_t marketId) {
    const QJsonValue ids = call.Fields.value("MarketIds");
    const QString id = QString::number(marketId);
    if (ids.isArray()) {
        for (const QJsonValue& v : ids.toArray())
            if (v.toString() == id)
                return true;
        return false;
    }
    return ids.toString() == id;
}

class GuardedMarketsTest : public DeskRig {
protected:
    // Up to `count` open markets besides the rig's.
    std::vector<TOtherMarket> OtherMarkets(std::size_t count) {
        std::vector<TOtherMarket> out;
        for (const TPracticeMarket& m : Control->Markets()) {
            if (out.size() == count)
                break;
            if (m.Status != 2 || m.StartTime < "2026-01-01T12:30" || m.Id == Market.MarketId ||
                m.Selections.empty())
                continue;
            TOtherMarket o;
            o.Item.MarketId = m.Id;
            o.Item.MarketKey = 1;
            o.Item.Name = m.Name;
            o.Item.MarketType = mtOdds;
            o.Selection = m.Selections[0];
            out.push_back(o);
        }
        return out;
    }
    // The trader picks a market in the tree (a second on: the orders poll
    // that follows its prices is not held by the poll's pacing).
    void Show(const TBFMenuItem& m) {
        ClockRef->Advance(1);
        TNewBFMenuItem node;
        node.ItemId = m.MarketId;
        node.ItemName = m.Name;
        node.ProductId = static_cast<int>(m.MarketKey);
        node.MarketType = mtOdds;
        node.Kind = 2;
        Desk->ChooseMarket(node);
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto& shown = Desk->Display().DisplayedMarket();
                return shown && shown->MarketId == m.MarketId;
            },
            20000));
        Settle();
    }
    // The guarded markets' timer `ms` later, and whatever it started.
    void GuardTick(int ms = TTradingDesk::GuardTimerMs) {
        ClockRef->AdvanceMs(ms);
        Desk->GuardTimerTick();
        Settle();
    }
    // One background period of timer ticks.
    void GuardPeriod() {
        // Before the timer's first tick no period is worked out yet: the refresh time.
        const double period = std::max(Desk->Watch().Period(), Options.ManualTimeInterval);
        const int ms = static_cast<int>(std::lround(period * 1000));
        for (int t = 0; t < ms; t += TTradingDesk::GuardTimerMs)
            GuardTick();
    }
    // Back 10 at 3.0 on the displayed market's selection, taken at once,
    // with its offset lay resting.
    void OpenTrade(std::int64_t marketId, std::int64_t selection) {
        Control->SetBook(selection, {{"3", "100"}}, {{"3.05", "100"}});
        Cycle();
        const int row = Model().IndexOfContender(Model().FindContender(selection, 0));
        ASSERT_GE(row, 0);
        Commands().GridCellClick(2, row, 3.0);
        Settle();
        ASSERT_TRUE(Errors().empty()) << Errors()[0];
        Cycle();
        const TTradingPairs* pairs = TradeBook().FindTradingPairs(marketId);
        ASSERT_TRUE(pairs);
        ASSERT_EQ(pairs->Count(), 1);
        ASSERT_TRUE(pairs->Items(0).BackBets.HasMatched());
        ASSERT_TRUE(pairs->Items(0).LayBets.HasUnmatched());
    }
    void OpenTrade() { OpenTrade(Market.MarketId, Selection); }
    // The rig's selection: the best lay goes to 3.10, two ticks against the back.
    void PriceMovesAgainst() { Book({{"3", "100"}}, {{"3.1", "100"}}); }
    // The exchange's clock where the client's is, so that its request log
    // counts the calendar seconds the client's throttle counts.
    void SyncExchangeClock() { Control->SetClock(ClockRef->NowUtc().ToUnixMs()); }
};

// A pair of market A left on screen: its own prices trigger its stop loss,
// with market B displayed.
struct TStopCase {
    const char* Name;
    bool Trailing;
    int Offset;  // ticks of the offset lay below the back
    // A's books the prices pass through; the last one triggers.
    std::vector<std::pair<TLevels, TLevels>> Books;
    double StopPrice;  // the closing lay's price
};
std::ostream& operator<<(std::ostream& os, const TStopCase& c) { return os << c.Name; }

class LeftMarketStopTest : public GuardedMarketsTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(LeftMarketStopTest, ClosesOnceAtTheLeftMarketsStopPriceWithinOnePeriod) {
    const TStopCase& c = GetParam();
    Options.StopLoss = true;
    Options.TrailingSL = c.Trailing;
    Options.ManualOffset = c.Offset;
    OpenTrade();
    const std::vector<TOtherMarket> others = OtherMarkets(1);
    ASSERT_EQ(others.size(), 1u);
    Show(others[0].Item);
    ASSERT_TRUE(Desk->Watch().Watching(Market.MarketId));
    GuardPeriod();
    EXPECT_EQ(Orders().size(), 2u);  // best lay 3.05: one tick, nothing
    ASSERT_TRUE(Views.PositionOf(Market.MarketId));
    EXPECT_EQ(Views.PositionOf(Market.MarketId)->Guard, TPositionGuard::Guarded);

    for (std::size_t i = 0; i < c.Books.size(); ++i) {
        Book(c.Books[i].first, c.Books[i].second);
        const std::size_t before = OrdersAt(2, c.StopPrice).size();
        GuardPeriod();
        if (i + 1 < c.Books.size())
            ASSERT_EQ(OrdersAt(2, c.StopPrice).size(), before) << "triggered early at book " << i;
    }
    const auto closes = Control->OrdersAt(2, c.StopPrice, Selection);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].MarketId, Market.MarketId);
    EXPECT_DOUBLE_EQ(closes[0].Matched, 10);
    const auto offset = Control->OrdersAt(2, StepDown(c.Offset, 3.0), Selection);
    ASSERT_EQ(offset.size(), 1u);
    EXPECT_DOUBLE_EQ(offset[0].Cancelled, 10);
    EXPECT_LT(offset[0].Sequence, closes[0].Sequence);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Errors().empty());

    // B's refreshes and A's periods go on: no second close, and once the
    // lists show the close, A has nothing left to guard.
    for (int i = 0; i < 3; ++i) {
        Cycle();
        GuardPeriod();
    }
    EXPECT_EQ(Control->OrdersAt(2, c.StopPrice, Selection).size(), 1u);
    EXPECT_EQ(Orders().size(), 3u);
    EXPECT_FALSE(Desk->Watch().Watching(Market.MarketId));
    const TPositionRow* row = Views.PositionOf(Market.MarketId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Guard, TPositionGuard::Closed);
    EXPECT_EQ(row->GuardText, "Trade closed");
    EXPECT_TRUE(row->StopAt.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, LeftMarketStopTest,
    ::testing::Values(
        // Best lay 3.10, two ticks against the back at 3.0: a lay five ticks up.
        TStopCase{"StopLoss", false, 1, {{{{"3", "100"}}, {{"3.1", "100"}}}}, 3.25},
        // The best lay falls to 2.90 (the reference follows it), then two
        // ticks back up: a lay five ticks above 2.90.
        TStopCase{"TrailingStop",
                  true,
                  10,
                  {{{{"2.88", "100"}}, {{"2.9", "100"}}}, {{{"2.92", "100"}}, {{"2.94", "100"}}}},
                  3.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GuardedMarketsTest, FillOrKillCancelsABetOfALeftMarketOnTime) {
    Options.ManualTrading = false;
    Options.FillOrKill = true;
    Options.FillOrKillDelay = 10;
    Book({}, {{"3.05", "100"}});
    Commands().GridCellClick(2, Row(), 3.0);
    Settle();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(Guards().FillOrKillWatches().size(), 1u);
    const TDateTime placed = ClockRef->Now();
    const std::vector<TOtherMarket> others = OtherMarkets(1);
    ASSERT_EQ(others.size(), 1u);
    Show(others[0].Item);
    ASSERT_TRUE(Desk->Watch().Watching(Market.MarketId));

    // The window's timers, a quarter of a second at a time, until the cancel.
    std::int64_t cancelledAfterMs = -1;
    for (int tick = 0; tick < 80 && cancelledAfterMs < 0; ++tick) {
        GuardTick(250);
        Desk->FillOrKillTick();
        Settle();
        const auto backs = Control->OrdersAt(1, 3.0, Selection);
        ASSERT_EQ(backs.size(), 1u);
        if (backs[0].Cancelled > 0)
            cancelledAfterMs = std::llround((ClockRef->Now() - placed) * TDateTime::MsPerDay);
        if (cancelledAfterMs < 0) {
            const TPositionRow* row = Views.PositionOf(Market.MarketId);
            ASSERT_TRUE(row);
            EXPECT_FALSE(row->FillOrKill.empty()) << "the countdown shows";
        }
    }
    ASSERT_GE(cancelledAfterMs, 0) << "never cancelled";
    EXPECT_GE(cancelledAfterMs, 10000);
    EXPECT_LT(cancelledAfterMs, 10000 + 250 + 1000);  // the tick that saw it due; B shown a second late
    EXPECT_DOUBLE_EQ(Control->OrdersAt(1, 3.0, Selection)[0].Cancelled, 10);
    EXPECT_TRUE(Guards().FillOrKillWatches().empty());
    GuardTick();
    EXPECT_FALSE(Desk->Watch().Watching(Market.MarketId));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GuardedMarketsTest, OptionOffFetchesNothingOfTheMarketLeftAndSaysItIsNotGuarded) {
    Options.KeepGuarding = false;
    Options.StopLoss = true;
    OpenTrade();
    const std::vector<TOtherMarket> others = OtherMarkets(1);
    ASSERT_EQ(others.size(), 1u);
    Show(others[0].Item);
    const std::int64_t from = Control->LogNext();
    PriceMovesAgainst();
    for (int i = 0; i < 3; ++i) {
        Cycle();
        for (int t = 0; t < 10; ++t)
            GuardTick();
    }
    int forB = 0;
    for (const TPracticeCall& call : Control->Calls("GetPrices", from)) {
        EXPECT_FALSE(AsksFor(call, Market.MarketId)) << "A fetched";
        forB += AsksFor(call, others[0].Item.MarketId);
    }
    EXPECT_GT(forB, 0);
    EXPECT_FALSE(Desk->Watch().Watching(Market.MarketId));
    EXPECT_EQ(Orders().size(), 2u);  // A's stop loss waits for A to be shown again
    const TPositionRow* row = Views.PositionOf(Market.MarketId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Guard, TPositionGuard::NotGuarded);
    EXPECT_EQ(row->GuardText, "Not guarded");
    EXPECT_FALSE(row->StopAt.empty());
    EXPECT_EQ(Views.Header->GuardingText, "");
}

TEST_F(GuardedMarketsTest, FiveGuardedMarketsAndTheDisplayedOneStayWithinTwentyRequestsASecond) {
    Options.StopLoss = true;
    Options.ManualTimeInterval = 0.2;
    const std::vector<TOtherMarket> others = OtherMarkets(5);
    ASSERT_EQ(others.size(), 5u);
    OpenTrade();
    std::vector<std::int64_t> guarded{Market.MarketId};
    for (std::size_t i = 0; i < 4; ++i) {
        Show(others[i].Item);
        OpenTrade(others[i].Item.MarketId, others[i].Selection);
        guarded.push_back(others[i].Item.MarketId);
    }
    Show(others[4].Item);
    for (std::int64_t id : guarded)
        ASSERT_TRUE(Desk->Watch().Watching(id)) << id;

    // The exchange refuses a 21st data request in a calendar second of its clock.
    Server->Control("faults/ratelimit", R"({"enabled":true,"clock":"exchange","reset":true})");
    ClockRef->Advance(1);
    SyncExchangeClock();
    const std::int64_t from = Control->LogNext();
    std::map<std::int64_t, std::pair<int, int>> seen;  // fetches and stop-loss passes at a second's start
    auto counts = [&](std::int64_t id) {
        const TGuardedMarket* m = Desk->Watch().Find(id);
        return std::make_pair(m ? m->Fetches : 0, Guards().StopLossEvaluations(id));
    };
    constexpr int StepMs = 50, Seconds = 6;
    for (int step = 0; step < Seconds * 1000 / StepMs; ++step) {
        if (step % (1000 / StepMs) == 0) {
            for (std::int64_t id : guarded) {
                const auto now = counts(id);
                if (step > 0) {
                    EXPECT_GE(now.first - seen[id].first, 1) << "market " << id << " fetched in second " << step;
                    EXPECT_GE(now.second - seen[id].second, 1) << "market " << id << " evaluated";
                }
                seen[id] = now;
            }
        }
        ClockRef->AdvanceMs(StepMs);
        SyncExchangeClock();
        if (step % (200 / StepMs) == 0)
            Desk->RefreshTimerTick();
        if (step % (TTradingDesk::GuardTimerMs / StepMs) == 0)
            Desk->GuardTimerTick();
        // The answers come in; an orders poll may wait for the clock's next step.
        WaitFor([this] { return !Desk->Display().MarketRefreshRunning() && !Desk->Watch().Running(); }, 5000);
    }
    ClockRef->Advance(1);
    Settle();

    const std::set<std::string> data = {"GetPrices", "ListOrdersChangedSince", "ListBootstrapOrders",
                                        "ListSelectionTrades"};
    std::map<std::string, int> perSecond;
    int refused = 0, prices = 0;
    for (const TPracticeCall& call : Control->Log(from).Entries) {
        refused += call.Code == 406;
        if (data.count(call.Operation))
            ++perSecond[call.Second];
        prices += call.Operation == "GetPrices";
    }
    int most = 0;
    for (const auto& [second, n] : perSecond)
        most = std::max(most, n);
    EXPECT_LE(most, 20);
    EXPECT_EQ(refused, 0);
    EXPECT_GE(prices, Seconds * 5);  // the displayed market kept its 0.2 s
    // Five markets at 0.2 s would take 25 requests a second: they share what is left.
    ASSERT_TRUE(Views.Header);
    EXPECT_EQ(Views.Header->GuardingText, "Guarding 5 markets every 0.5 s");
    EXPECT_EQ(Views.Positions.size(), 5u);  // the displayed market holds no trade
}

TEST_F(GuardedMarketsTest, LogoutStopsWatchingAndTheNextLoginWatchesOpenPositionsAgain) {
    Options.StopLoss = true;
    OpenTrade();
    const std::vector<TOtherMarket> others = OtherMarkets(1);
    ASSERT_EQ(others.size(), 1u);
    Show(others[0].Item);
    ASSERT_TRUE(Desk->Watch().Watching(Market.MarketId));

    Desk->Logout();
    ASSERT_TRUE(WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    Settle();
    EXPECT_TRUE(Desk->Watch().Watched().empty());
    EXPECT_TRUE(Views.Positions.empty());
    const std::int64_t from = Control->LogNext();
    GuardTick();
    EXPECT_TRUE(Control->Calls("GetPrices", from).empty());

    ClockRef->Advance(1);
    Desk->Login();
    ASSERT_TRUE(WaitFor([this] { return Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    Settle();
    GuardTick();
    EXPECT_TRUE(Desk->Watch().Watching(Market.MarketId));
    // The first background period reads the bets of the new session's poll.
    GuardPeriod();
    const TGuardedMarket* a = Desk->Watch().Find(Market.MarketId);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->BetsKnown);
    EXPECT_GE(a->Fetches, 1);
    const TPositionRow* row = Views.PositionOf(Market.MarketId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Guard, TPositionGuard::Guarded);
    // Back 10 at 3.0 matched: 20 if the selection wins, 10 lost if another does.
    EXPECT_NE(row->BestPL.find("20.00"), std::string::npos) << row->BestPL;
    EXPECT_NE(row->WorstPL.find("-"), std::string::npos) << row->WorstPL;
    EXPECT_NE(row->WorstPL.find("10.00"), std::string::npos) << row->WorstPL;
}

}  // namespace
