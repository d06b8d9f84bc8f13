// The trading desk with no window: recording views stand where the window
// would, and the practice exchange stands for the exchange. A trader's path
// from login to logout, and what the user is told when the exchange fails.
#include "RecordingViews.h"
#include "core/desk/TradingDesk.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/TransQueueUnit.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeControl.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace torvex;
using namespace torvex::test;

namespace {

class TradingDeskTest : public ::testing::Test {
protected:
    TPracticeServer Server;
    TPracticeControl Control{Server};
    TEndpoints Saved = ExchangeEndpoints();
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("tradingdesk") + "/s.reg")};
    TRecordingViews Views;
    std::unique_ptr<TTradingDesk> Desk;
    TPracticeMarket Market;  // an open market that is not in running

    void SetUp() override {
        // Exact books: no synthetic flow moves the prices under the test.
        Control.Configure({.Life = false, .Flow = false});
        Options.UserName = "demo";
        Options.Password = "demo";
        Options.ApiUrl0 = Options.ApiUrl1 = Options.WebUrl = Options.DataUrl = Server.BaseUrl();
        Options.ManualConfirm = false;
        Options.ManualBackStake = 2;
        Options.ManualLayStake = 2;
        TDeskViews v{&Views, &Views, &Views, &Views, &Views, &Views};
        Desk = std::make_unique<TTradingDesk>(v, Options);
        for (const TPracticeMarket& m : Control.Markets()) {
            if (m.Status == 2 && !m.InRunning && m.Name == "Match Odds") {
                Market = m;
                break;
            }
        }
        ASSERT_NE(Market.Id, 0);
    }
    void TearDown() override {
        if (Desk->LoggedIn()) {
            Desk->Logout();
            WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); });
        }
        WaitFor([this] { return !Desk->BackgroundWorkRunning(); }, 20000);
        Desk.reset();
        ExchangeSetEndpoints(Saved);
    }

    void LogIn() {
        Desk->Login();
        ASSERT_TRUE(WaitFor([this] { return Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    }
    void ChooseMarket() {
        TNewBFMenuItem node;
        node.ItemId = Market.Id;
        node.ItemName = Market.Name;
        node.MarketType = mtOdds;
        node.Kind = 2;
        Desk->ChooseMarket(node);
        ASSERT_TRUE(WaitFor([this] {
            return Desk->Display().DisplayedMarket() && !Desk->Display().MarketRefreshRunning() &&
                   Desk->Model().ContenderCount() > 0;
        }, 20000));
        // The first load's bets fetch too: a bet call's forced fetch is not
        // started while another runs, and no timer asks again here.
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(WaitFor([this] {
            return Desk->Requests().InFlightRequests().empty() && !Desk->Bets().BetsRefreshRunning();
        }, 20000));
    }
    std::vector<TPracticeOrder> Orders() { return Control.Orders(); }
};

}  // namespace

TEST_F(TradingDeskTest, ATradersPathFromLoginToLogout) {
    LogIn();
    EXPECT_EQ(Views.Status[3], "Username: demo");
    EXPECT_EQ(Views.Status[2], "Currency: GBP");
    EXPECT_TRUE(Views.StartTimeTimer);
    ASSERT_TRUE(WaitFor([this] { return Views.Balance != "Total balance:" && !Views.Balance.empty(); }));
    EXPECT_EQ(Views.Balance, "Total balance: \xC2\xA3" "1000.00");

    ChooseMarket();
    EXPECT_GT(Views.HeaderChanges, 0);
    EXPECT_GT(Views.DataChanges, 0);
    ASSERT_TRUE(Views.Header);
    EXPECT_TRUE(Views.Header->PanelsVisible);  // as the view was given it
    EXPECT_TRUE(Views.Header->MyMarketsEnabled);
    // The refresh re-arms the timer for "Refresh Time".
    EXPECT_EQ(Views.TimerArmedMs, static_cast<int>(Options.ManualTimeInterval * 1000));

    // The book as the practice exchange holds it, side by side with the grid's row.
    TContender* row = Desk->Model().Contenders(0);
    ASSERT_NE(row, nullptr);
    const TPracticeBook book = Control.Book(row->SelectionId);
    ASSERT_FALSE(book.ToBack.empty());
    const double bestBack = row->BackPrice(1);
    ASSERT_GT(bestBack, 1.0);
    EXPECT_DOUBLE_EQ(bestBack, book.ToBack[0].first);

    // A back of 2 at the best back price is matched and shows in the figures.
    Desk->GridCellClick(2, 0, bestBack);
    Settle();
    ASSERT_TRUE(WaitFor([this] { return Views.Rows(TBetList::Matched) == 1; }, 20000));
    EXPECT_TRUE(Views.Errors.empty()) << Views.Errors.front();
    const TBetRowView& m = Views.Lists[TBetList::Matched].Rows[0];
    EXPECT_EQ(m.Odds, FormatDecimal(bestBack));
    EXPECT_EQ(m.Stake, "\xC2\xA3" "2");
    EXPECT_EQ(m.Drawing.Caption, row->Name);
    // Win market: the backed selection wins 2 x (price - 1), every other loses the 2.
    EXPECT_NEAR(Desk->Model().Contenders(0)->ProfitLoss, 2 * (bestBack - 1), 0.005);
    EXPECT_NEAR(Desk->Model().Contenders(1)->ProfitLoss, -2, 0.005);

    // A back at 1000 rests unmatched; selected and cancelled it goes.
    Desk->GridCellClick(2, 1, 1000);
    Settle();
    ASSERT_TRUE(WaitFor([this] { return Views.Rows(TBetList::Unmatched) == 1; }, 20000));
    Desk->SetBetsFocus(TBetsFocus::Unmatched);
    Desk->SetSelectedBets(TBetList::Unmatched, {0});
    ASSERT_TRUE(Desk->CanCancelSelected());
    Desk->CancelSelected();
    Settle();
    ASSERT_TRUE(WaitFor([this] { return Views.Rows(TBetList::Unmatched) == 0; }, 20000));
    EXPECT_TRUE(Views.Errors.empty()) << Views.Errors.front();
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_DOUBLE_EQ(orders[1].Unmatched, 0);
    EXPECT_DOUBLE_EQ(orders[1].Cancelled, 2);

    // Logout: the session's lists, balance and market go with it.
    Desk->Logout();
    ASSERT_TRUE(WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    EXPECT_EQ(Views.Rows(TBetList::Matched), 0u);
    EXPECT_EQ(Views.Balance, "Total balance:");
    EXPECT_EQ(Views.Status[0], TTradingDesk::IdleStatus);
    EXPECT_EQ(Views.TimerArmedMs, -1);
    EXPECT_FALSE(Desk->Display().RequestedMarket());
    EXPECT_EQ(Desk->Requests().Queue(), nullptr);
}

// Logged out, the Trading Bets frame shows no trade and offers no command
// (each would end in "Queue has terminated."); the book keeps the pairs.
TEST_F(TradingDeskTest, LogoutEmptiesTheTradingBetsAndTurnsTheirCommandsOff) {
    Options.ManualTrading = true;
    LogIn();
    ChooseMarket();
    const std::int64_t marketId = Desk->Model().MarketId;
    Desk->GridCellClick(2, 0, Desk->Model().Contenders(0)->BackPrice(1));
    Settle();
    ASSERT_TRUE(WaitFor([this] { return Views.Pairs.size() == 1; }, 20000));
    Desk->SetBetsFocus(TBetsFocus::TradingBets);
    Desk->SetSelectedPair(Views.Pairs[0].PairId);
    // The back is matched at once; its offset lay rests.
    ASSERT_TRUE(WaitFor([this] { return Desk->CanCloseTrade() && Desk->CanCancelSelected(); }, 20000));

    Desk->Logout();
    ASSERT_TRUE(WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    EXPECT_TRUE(Views.Pairs.empty());
    EXPECT_FALSE(Desk->CanCloseTrade());
    EXPECT_FALSE(Desk->CanCancelSelected());
    ASSERT_NE(Desk->Book().FindTradingPairs(marketId), nullptr);
    EXPECT_EQ(Desk->Book().FindTradingPairs(marketId)->Count(), 1);
}

// After a market refresh the figures are applied (and the grid repainted)
// before the ladders are fed: a ladder's P&L is never a refresh behind.
TEST_F(TradingDeskTest, AMarketRefreshAppliesTheFiguresBeforeItFeedsTheLadders) {
    // No traded volume: its answers feed the ladders too, whenever they come.
    Options.TradedVolumeLadder1 = Options.TradedVolumeLadder2 = Options.TradedVolumeLadder3 = false;
    LogIn();
    Desk->SetLadderTabActive(true);
    ChooseMarket();
    Views.Order.clear();
    Desk->RefreshMarketClicked();
    ASSERT_TRUE(WaitFor([this] {
        return std::count(Views.Order.begin(), Views.Order.end(), "ladder") > 0 &&
               !Desk->Display().MarketRefreshRunning();
    }, 20000));
    const auto figures = std::find(Views.Order.begin(), Views.Order.end(), "figures");
    const auto ladder = std::find(Views.Order.begin(), Views.Order.end(), "ladder");
    ASSERT_NE(figures, Views.Order.end());
    EXPECT_LT(figures - Views.Order.begin(), ladder - Views.Order.begin());
}

// The countdown tick repaints the unmatched list only for rows it shows.
TEST_F(TradingDeskTest, AFillOrKillWatchOfAMarketNotShownRepaintsNothing) {
    Desk->Guards().StartFillOrKillWatch(0, 99999, TDateTime::Encode(2026, 1, 1), 3000000001);
    const int before = Views.ListPushes;
    for (int i = 0; i < 4; ++i)
        Desk->FillOrKillTick();
    EXPECT_EQ(Views.ListPushes, before);
}

TEST_F(TradingDeskTest, AFailedPlacementIsShownToTheUserAndPlacesNothing) {
    LogIn();
    ChooseMarket();
    Control.AddFault("PlaceOrdersNoReceipt", {.Kind = "http500"});
    Desk->GridCellClick(2, 0, 1000);
    Settle();
    ASSERT_EQ(Views.Errors.size(), 1u);
    EXPECT_NE(Views.Errors[0].find("500"), std::string::npos) << Views.Errors[0];
    EXPECT_TRUE(Orders().empty());
}

TEST_F(TradingDeskTest, TheSameMarketChosenAfterANewLoginIsShownAgain) {
    LogIn();
    ChooseMarket();
    const int fetches = Desk->Display().FetchCount();
    Desk->Logout();
    ASSERT_TRUE(WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
    ASSERT_TRUE(Views.Header);
    EXPECT_FALSE(Views.Header->PanelsVisible);
    EXPECT_FALSE(Views.Header->MyMarketsEnabled);
    LogIn();
    ChooseMarket();
    EXPECT_EQ(Desk->Display().FetchCount(), fetches + 1);
    EXPECT_TRUE(Views.Header->PanelsVisible);
}
