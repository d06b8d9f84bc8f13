// The refresh cycle against the practice exchange: the real client and wire.
// Closing a market is not something the practice exchange can show (a closed
// market answers GetPrices with an error), so that case is in the stubbed test.
#include "DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/PracticeControl.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

// Runs the display against a real practice server. SetUp starts the server, points the endpoints
// at it, logs in and picks a market to choose. TearDown waits for jobs before it drops the display
// and restores the endpoints.
class MarketDisplayPracticeTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TPracticeControl> Control;
    // Read while the fixture is constructed, before SetUp points the endpoints at the practice
    // server, so TearDown can put the old ones back.
    TEndpoints Saved = ExchangeEndpoints();
    TMarketModel Model;
    test::TDeskEventsStub Events;
    std::unique_ptr<TMarketDisplay> D;
    TPracticeMarket Market;  // a football match-odds market of the practice tree

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        // A skip here leaves SetUp and skips the test body, but TearDown still runs, with the
        // pointers null.
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        Control = std::make_unique<TPracticeControl>(*Server);
        TEndpoints e = Saved;
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server->BaseUrl();
        ExchangeSetEndpoints(e);
        double minStake = 0;
        std::string code, symbol;
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, code, symbol));
        D = std::make_unique<TMarketDisplay>(Model, Events);
        D->LoggedIn = true;
        D->CurrencySymbol = symbol;
        for (const TPracticeMarket& m : Control->Markets()) {
            if (m.Name == "Match Odds") {
                Market = m;
                break;
            }
        }
        // Market stays default-constructed when no name matches, so a non-zero id is the sign that
        // the loop found one.
        ASSERT_NE(Market.Id, 0);
    }
    void TearDown() override {
        // Waiting comes before the endpoint switch, since a job still out would otherwise run
        // against the restored addresses.
        WaitFor([] { return RunningJobCount() == 0; });
        D.reset();
        ExchangeLogout();
        ExchangeSetEndpoints(Saved);
    }
    TBFMenuItem Descriptor(const TPracticeMarket& m) const {
        TBFMenuItem d;
        d.MarketId = m.Id;
        d.MarketKey = 1;
        d.Name = m.Name;
        d.MarketType = mtOdds;
        return d;
    }
    // A failed ASSERT leaves this helper alone; the calling test runs on with the failure
    // recorded.
    void Settle() { ASSERT_TRUE(WaitFor([this] { return !D->MarketRefreshRunning(); }, 20000)); }
};

}  // namespace

TEST_F(MarketDisplayPracticeTest, LoadsWithdrawsGoesInRunningAndSurvivesAFault) {
    const TBFMenuItem d = Descriptor(Market);
    D->ChooseMarket(d, "Football / Match Odds");
    Settle();
    ASSERT_TRUE(D->DisplayedMarket());
    const int runners = static_cast<int>(Market.Selections.size());
    ASSERT_EQ(Model.ContenderCount(), runners);
    EXPECT_EQ(D->Header().SelectionCount, "(" + std::to_string(runners) + ")");
    // Finding the prefix at position 0 means "starts with"; the amount after the pound sign is
    // left open because it comes from the server.
    EXPECT_EQ(D->Header().TotalMatched.rfind("Total Matched: \xC2\xA3", 0), 0u);

    // The same market again: no fetch.
    D->ChooseMarket(d, "Football / Match Odds");
    EXPECT_EQ(D->FetchCount(), 1);

    // Withdrawn by the exchange: the row goes.
    const std::int64_t gone = Market.Selections.at(1);
    Control->Withdraw(gone, "12.5");
    D->TimerTick();
    Settle();
    EXPECT_EQ(Model.ContenderCount(), runners - 1);
    EXPECT_EQ(Model.FindContender(gone, 0), nullptr);
    EXPECT_EQ(Model.WithdrawalSequenceNumber, 1);

    // In running with each delay.
    for (int delay : {1, 3, 6}) {
        Control->SetInRunning(d.MarketId, delay);
        D->TimerTick();
        Settle();
        EXPECT_EQ(Model.InplayDelay, delay);
        EXPECT_EQ(D->Header().Delay.Background, DelayLabelFor(delay).Background) << delay;
    }

    // A failing fetch keeps the rows; the next tick recovers.
    Control->AddFault("GetPrices", {.Kind = "http500"});
    D->TimerTick();
    Settle();
    EXPECT_EQ(Model.ContenderCount(), runners - 1);
    // The row count would be the same whether or not the next fetch worked, so suspending the
    // market gives the recovered fetch something to show.
    Control->Suspend(d.MarketId);
    D->TimerTick();
    Settle();
    EXPECT_TRUE(Model.Suspended);
}

TEST_F(MarketDisplayPracticeTest, AnotherMarketChosenDuringAFetchWins) {
    TPracticeMarket other;
    // There is no break, so the last other match-odds market wins; SetUp took the first.
    for (const TPracticeMarket& m : Control->Markets())
        if (m.Name == "Match Odds" && m.Id != Market.Id)
            other = m;
    ASSERT_NE(other.Id, 0);
    // The delay holds the first answer back, so the second choice falls inside the first fetch.
    Control->AddFault("GetPrices", {.Kind = "delay", .Ms = 300});
    D->ChooseMarket(Descriptor(Market), "a");
    D->ChooseMarket(Descriptor(other), "b");
    // Both conditions are needed, because an idle display with nothing displayed is not the end
    // state wanted here.
    ASSERT_TRUE(WaitFor([this] { return D->DisplayedMarket() && !D->MarketRefreshRunning(); }, 20000));
    EXPECT_EQ(D->DisplayedMarket()->MarketId, other.Id);
    const std::int64_t sel = other.Selections.at(0);
    EXPECT_NE(Model.FindContender(sel, 0), nullptr);
    // One fetch for each choice: the first is not taken back, its answer is just not shown.
    EXPECT_EQ(D->FetchCount(), 2);
}
