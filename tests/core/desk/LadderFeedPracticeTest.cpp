// The ladders against the practice exchange, through the desk classes and no
// window: the market refresh at full depth feeds the ladders, a click on a
// ladder's rows bets or cancels, a dragged stake is moved with one amend
// call, green-up from a ladder, traded volume that grows as the exchange
// trades, and a withdrawn selection giving its ladder to the next one.

#include "BetCommandsFixture.h"

#include "core/desk/BetsRefresh.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeControl.h"

#include <QJsonDocument>

using namespace torvex;
using namespace torvex::test;

namespace {

class LadderFeedPracticeTest : public BetCommandsFixture {
protected:
    TPracticeServer Server;
    TPracticeControl Control{Server};
    TEndpoints Saved = ExchangeEndpoints();
    TMarketDisplay Display{Model, Events};
    TProfitFigures Figures{Model};
    TBetsRefresh Bets{Model, Options, Events, nullptr, &Figures};
    TLadderFeed Feed{Model, Options, &Figures};
    TBFMenuItem Race;
    std::vector<std::int64_t> Runners;

    void SetUp() override {
        // The shared client keeps its call log across tests: each test's
        // seconds are its own, or the throttle would count earlier ones.
        static int run = 0;
        ClockRef->Advance(3600.0 * ++run);
        Control.Configure({.Life = false});
        TEndpoints e = Saved;
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server.BaseUrl();
        ExchangeSetEndpoints(e);
        double minStake = 0;
        std::string code, symbol;
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, code, symbol));
        // A race not yet started, with a field big enough to run out of ladders.
        for (const TPracticeMarket& market : Control.Markets()) {
            if (market.Name != "Win" || market.Status != 2 || market.StartTime < "2026-01-01T13:00" ||
                market.Selections.size() < 6)
                continue;
            Race.MarketId = market.Id;
            // The traded-volume cache lives for the process: a key of its
            // own keeps another test's exchange out of this one's cache.
            Race.MarketKey = run;
            Race.Name = market.Name;
            Race.MarketType = mtOdds;
            Runners = market.Selections;
            break;
        }
        ASSERT_FALSE(Runners.empty());
        // Exact books: the first runner backable at 3.0 and below, layable from 3.05.
        Control.SetBook(Runners[0], {{"3", "100"}, {"2.98", "200"}, {"2.96", "300"}, {"2.94", "50"}, {"2.9", "70"}},
                        {{"3.05", "100"}, {"3.1", "200"}, {"3.15", "80"}, {"3.2", "60"}});

        Options.ReverseLadder = false;
        Options.UseKeepBets = false;
        Options.TradedVolumeLadder1 = true;
        Options.TradedVolumeLadder2 = Options.TradedVolumeLadder3 = false;
        Options.ConfirmGreeningUp = false;
        Display.LoggedIn = true;
        Display.CurrencySymbol = symbol;
        Display.EnhancedLadder = true;  // "Full market depth" on the ladder tab
        Display.LadderTabActive = true;
        // As the desk follows a market refresh and an applied bets refresh.
        Events.OnMarketApplied = [this] {
            Feed.RefreshLadders();
            Bets.RefreshBets(false);
        };
        Bets.CurrencySymbol = symbol;
        Events.FollowDisplay(Display);
        Events.OnBetsApplied = [this] { Feed.RefreshLadders(); };
        Figures.CurrencySymbol = symbol;
        Figures.MinStake = minStake;
        Feed.CurrencySymbol = symbol;
        Feed.FollowDisplay(Display);
        Feed.FollowBets(Bets);
        Events.OnOrderCallCompleted = [this] {
            Bets.RefreshBets(true);
            Feed.RefreshLadders();
        };
        Events.GreenUp = [this](int row, TGreenUpInfo& info) { return Figures.GreenUpInfo(row, info); };
        StartQueue(Server.BaseUrl());

        Display.ChooseMarket(Race, "Racing / Win");
        Settle();
        ASSERT_EQ(Model.MarketId, Race.MarketId);
    }
    void TearDown() override {
        WaitFor([this] { return AllDone() && !Busy(); });
        Feed.SetView(nullptr);
        ExchangeLogout();
        ExchangeSetEndpoints(Saved);
    }

    bool Busy() const {
        return Display.MarketRefreshRunning() || Bets.BetsRefreshRunning() || Feed.TradedVolumeRunning();
    }
    void Settle() { ASSERT_TRUE(WaitFor([this] { return AllDone() && !Busy(); }, 20000)); }
    // One turn of the refresh cycle, a second later on both clocks.
    void Cycle(double seconds = 1) {
        ClockRef->Advance(seconds);
        Display.TimerTick();
        Settle();
        Settle();  // the bets refresh the market refresh started, and its ladder poll
    }
    int RowOf(int ladder, double price) const { return LadderRowOfPrice(Feed.Rows(ladder), price); }
    const TLadderRung& Rung(int ladder, double price) const {
        return Feed.Rows(ladder).Rungs[static_cast<std::size_t>(RowOf(ladder, price))];
    }
    void Click(int ladder, int column, double price) {
        Commands.LadderClick(LadderClickOf(Feed.Rows(ladder), column, RowOf(ladder, price)),
                             Bets.Listed(TBetList::Unmatched));
        Settle();
        ASSERT_TRUE(Errors.empty()) << Errors[0];
    }
    std::vector<TPracticeOrder> Orders() { return Control.Orders(); }
    int Calls(const std::string& operation) { return static_cast<int>(Control.Calls(operation).size()); }
    // A trade on the first runner that leaves the books alone.
    void Trade(const char* price, const char* stake) { Control.Trade(Runners[0], price, stake); }
};

}  // namespace

TEST_F(LadderFeedPracticeTest, ClickBetsRestsMovesAndCancelsFromTheLadder) {
    const TLadderRows& r = Feed.Rows(0);
    ASSERT_TRUE(r.Visible);
    ASSERT_EQ(r.SelectionId, Runners[0]);
    const auto prices = Control.Calls("GetPrices");
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0].Fields["NumberForPricesRequired"].toString(), "-1")
        << QJsonDocument(prices[0].Fields).toJson().toStdString();
    // Full depth: all five backs and four lays are on the ladder, the best three marked.
    EXPECT_DOUBLE_EQ(Rung(0, 2.9).Back, 70);
    EXPECT_DOUBLE_EQ(Rung(0, 3.2).Lay, 60);
    EXPECT_TRUE(Rung(0, 2.96).BestBack);
    EXPECT_FALSE(Rung(0, 2.94).BestBack);
    EXPECT_EQ(Feed.Rows(1).SelectionId, Runners[1]);
    EXPECT_EQ(Feed.Rows(2).SelectionId, Runners[2]);

    // The back column at the best back price: matched at once (stake button 1).
    Click(0, 1, 3.0);
    Cycle();
    auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].Polarity, 1);
    EXPECT_DOUBLE_EQ(orders[0].Matched, Options.Stake1);
    EXPECT_EQ(Feed.Rows(0).NetCaption, FormatDecimal(Options.Stake1));

    // Above the best back price it rests and shows as the user's back stake.
    Click(0, 1, 3.5);
    Cycle();
    orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_DOUBLE_EQ(orders[1].Unmatched, Options.Stake1);
    EXPECT_DOUBLE_EQ(Rung(0, 3.5).OwnBack, Options.Stake1);
    EXPECT_TRUE(LadderCell(Feed.Rows(0), RowOf(0, 3.5), 0).OwnStake);

    // Dragged two rungs up: one amend call moves it.
    TLadderMove move;
    ASSERT_TRUE(LadderDropMove(Feed.Rows(0), 0, RowOf(0, 3.5), 0, RowOf(0, 3.5) - 2, move));
    EXPECT_DOUBLE_EQ(move.NewPrice, 3.6);
    const int amendsBefore = Calls("UpdateOrdersNoReceipt");
    Commands.MoveBets(move.SelectionId, move.AsianLineId, move.Side, move.OldPrice, move.NewPrice,
                      Bets.Listed(TBetList::Unmatched));
    Settle();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_EQ(Calls("UpdateOrdersNoReceipt") - amendsBefore, 1);
    Cycle();
    EXPECT_DOUBLE_EQ(Orders()[1].Price, 3.6);
    EXPECT_DOUBLE_EQ(Rung(0, 3.6).OwnBack, Options.Stake1);
    EXPECT_DOUBLE_EQ(Rung(0, 3.5).OwnBack, 0);

    // A click on the user's stake cancels it.
    Click(0, 0, 3.6);
    Cycle();
    EXPECT_DOUBLE_EQ(Orders()[1].Unmatched, 0);
    EXPECT_DOUBLE_EQ(Rung(0, 3.6).OwnBack, 0);
    EXPECT_EQ(Calls("CancelOrders"), 1);
}

TEST_F(LadderFeedPracticeTest, GreenUpFromTheLadderLocksInTheResult) {
    Options.Stake1 = 10;
    Feed.RefreshLadders();  // as after any change of the options
    Click(0, 1, 3.0);       // backed 10 at 3.0
    // The price shortens: now layable at 2.5.
    Control.SetBook(Runners[0], {{"2.48", "500"}}, {{"2.5", "500"}});
    Cycle();
    const TLadderRows& r = Feed.Rows(0);
    ASSERT_TRUE(r.GreenUpVisible);
    EXPECT_GT(r.GreenUpFuturePL, 0);
    Commands.GreenUpClick(Feed.ModelRow(0));
    Settle();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1].Polarity, 2);
    EXPECT_DOUBLE_EQ(orders[1].Price, 2.5);
    EXPECT_DOUBLE_EQ(orders[1].Matched, 12);  // 10 x 3 / 2.5
    Cycle();
    // Green now: +20 - 18 if it wins, -10 + 12 if it loses.
    double win = 0, lose = 0;
    Figures.OnGetSelectionPL(Feed.ModelRow(0), win, lose);
    EXPECT_NEAR(win, 2, 0.001);
    EXPECT_NEAR(lose, 2, 0.001);
    EXPECT_FALSE(Feed.Rows(0).GreenUpVisible);
}

TEST_F(LadderFeedPracticeTest, VolumeBarsGrowAndAWithdrawnSelectionHandsOnItsLadder) {
    // The runner has traded before: the first poll came with the market.
    ASSERT_EQ(Feed.TradedVolumeFetches(), 1);
    const TLadderRows& r = Feed.Rows(0);
    const double at3 = Rung(0, 3).Traded, at298 = Rung(0, 2.98).Traded;
    EXPECT_GT(r.TradedTotal, 0);
    // More than 1 % of what the runner had matched, or no poll is worth it.
    Trade("3", "400");
    Trade("2.98", "200");
    Cycle();  // within ten seconds of the last poll: no new one
    EXPECT_EQ(Feed.TradedVolumeFetches(), 1);
    Cycle(10);
    ASSERT_EQ(Feed.TradedVolumeFetches(), 2);
    // Backer's stake plus layer's liability.
    EXPECT_NEAR(Rung(0, 3).Traded, at3 + 1200, 0.001);
    EXPECT_NEAR(Rung(0, 2.98).Traded, at298 + 596, 0.001);
    const int before = VolumeBarWidth(Rung(0, 2.98).Traded, r.TradedMax, r.TradedTotal, true, 100);
    ASSERT_LT(before, 100);

    // A big trade at 2.98: its bar grows to the full width.
    Trade("2.98", "100000");
    Cycle(11);
    ASSERT_EQ(Feed.TradedVolumeFetches(), 3);
    EXPECT_NEAR(Rung(0, 2.98).Traded, at298 + 596 + 298000, 0.01);
    EXPECT_DOUBLE_EQ(r.TradedMax, Rung(0, 2.98).Traded);
    EXPECT_EQ(VolumeBarWidth(Rung(0, 2.98).Traded, r.TradedMax, r.TradedTotal, true, 100), 100);

    // The second ladder's runner is withdrawn: the fourth runner takes its ladder.
    Control.Withdraw(Runners[1], "10");
    Cycle();
    EXPECT_EQ(Model.FindContender(Runners[1], 0), nullptr);
    EXPECT_EQ(Feed.Rows(0).SelectionId, Runners[0]);
    EXPECT_EQ(Feed.Rows(1).SelectionId, Runners[3]);
    EXPECT_EQ(Feed.Rows(2).SelectionId, Runners[2]);
}

TEST_F(LadderFeedPracticeTest, EveryPageOfTradesCountsAgainstTheRateLimit) {
    auto logged = [] {
        int n = 0;
        for (const auto& call : MainClient()->CallLog().Snapshot())
            n += call.Kind == ckTrades;
        return n;
    };
    const int calls = Calls("ListSelectionTrades"), accounted = logged();
    const double at3 = Rung(0, 3).Traded;
    Control.Configure({.TradesPageSize = 2});
    for (int i = 0; i < 5; ++i)
        Trade("3", "100");
    Cycle(11);
    const TContender* c = Model.FindContender(Runners[0], 0);
    ASSERT_EQ(Feed.TradedVolumeFetches(), 2) << c->TotalMatched << " " << c->TradedSum();
    EXPECT_NEAR(Rung(0, 3).Traded, at3 + 5 * 300, 0.001);
    // Three pages: three data requests at the exchange and in the client's throttle.
    EXPECT_EQ(Calls("ListSelectionTrades") - calls, 3);
    EXPECT_EQ(logged() - accounted, 3);
}
