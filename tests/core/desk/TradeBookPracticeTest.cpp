// The trade book behind the bet commands against the practice exchange: a
// consecutive trade whose first leg is matched in two fragments by other
// punters, its second leg placed once, and the pair as the bet lists show it.

#include "BetCommandsFixture.h"

#include "core/desk/TradeBook.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeControl.h"

using namespace torvex;
using namespace torvex::test;

namespace {

class TradeBookPracticeTest : public BetCommandsFixture {
protected:
    void SetUp() override {
        const TOpenMarket m = FindOpenMarket(Server);
        ASSERT_NE(m.Market, 0);
        Model.MarketId = m.Market;
        Selection = m.Selections[0];
        Row = AddRow(Selection, "First");
        // Only our own bets in the book: other punters' money comes when the test says.
        Control.SetBook(Selection, {}, {});
        Options.ManualBackStake = 2;
        Options.ManualLayStake = 2;
        Commands.SetTradeBook(&Book2);
        BookEvents.OnOrderCallCompleted = [this] { ++BookRefreshes; };
        BookEvents.OnShowError = [this](const std::string& e) { Errors.push_back(e); };
        StartQueue(Server.BaseUrl());
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = Server.BaseUrl();
        Api.SetEndpoints(e);
        ASSERT_TRUE(Api.LoginLocal("demo", "demo", "GBP", 0));
    }
    void TearDown() override {
        Desk.StopQueue();
        Commands.SetTradeBook(nullptr);
    }

    void WaitAllDone() { ASSERT_TRUE(WaitFor([this] { return AllDone(); })); }

    // A bets refresh as the desk runs it: fetch, then pending bets and pairs.
    void RefreshBook() {
        std::string matched, unmatched;
        ASSERT_TRUE(Api.GetBets(Model.MarketId, true, matched, unmatched));
        Book2.CheckPendingBets(Model.MarketId, Model.MarketKey, ParseBetRecords(matched), ParseBetRecords(unmatched));
        Book2.ReconcilePairs(Model.MarketId, ParseBetRecords(unmatched), ParseBetRecords(matched));
    }

    std::vector<TPracticeOrder> Orders() { return Control.Orders(); }

    void LayMoney(const char* price, const char* stake) { Control.AddMoney(Selection, 2, price, stake); }

    TPracticeServer Server;
    TPracticeControl Control{Server};
    TBetfairAPI Api;
    TDeskEventsStub BookEvents;  // the book's own: its grace counts from now
    TTradeBook Book2{Model, Desk, Options, BookEvents};
    std::int64_t Selection = 0;
    int Row = 0;
    int BookRefreshes = 0;
};

}  // namespace

TEST_F(TradeBookPracticeTest, SecondLegIsPlacedOnceWhenTheFirstIsMatchedInFragments) {
    Options.ManualTrading = true;
    Options.ManualOffset = 1;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceOppositeIfMatched;
    Commands.GridCellClick(2, Row, 5.0);  // back 2 at 5, lay to follow one tick lower
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    ASSERT_EQ(Orders().size(), 1u);
    const std::int64_t backId = Orders()[0].Id;
    ASSERT_EQ(Book2.PendingBets(Model.MarketId).size(), 1u);
    ASSERT_EQ(Book2.FindTradingPairs(Model.MarketId)->Count(), 1);

    RefreshBook();
    LayMoney("5", "1.2");
    RefreshBook();  // 1.2 of 2 matched: the lay waits
    EXPECT_TRUE(AllDone());
    EXPECT_EQ(Orders().size(), 1u);

    LayMoney("5", "0.8");
    RefreshBook();
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_EQ(BookRefreshes, 1);
    auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1].Polarity, 2);
    EXPECT_DOUBLE_EQ(orders[1].Price, 4.9);
    EXPECT_TRUE(Book2.PendingBets(Model.MarketId).empty());

    const TTradingPair& pair = Book2.FindTradingPairs(Model.MarketId)->Items(0);
    ASSERT_EQ(pair.LayBets.Count(), 1);
    EXPECT_EQ(pair.LayBets[0].BetRefId(), orders[1].Id);
    EXPECT_TRUE(Book2.AwaitsBetIn(Model.MarketId));

    // Later refreshes reconcile the leg and never place it again.
    RefreshBook();
    RefreshBook();
    WaitAllDone();
    EXPECT_EQ(Orders().size(), 2u);
    EXPECT_FALSE(Book2.AwaitsBetIn(Model.MarketId));
    ASSERT_EQ(Book2.FindTradingPairs(Model.MarketId)->Count(), 1);
    const TExistingBet& back = pair.BackBets[0];
    EXPECT_EQ(back.BetRefId(), backId);
    EXPECT_TRUE(pair.BackBets.HasMatched());
    EXPECT_FALSE(pair.BackBets.HasUnmatched());
    EXPECT_DOUBLE_EQ(back.TotalStake(), 2);
    EXPECT_TRUE(pair.LayBets.HasUnmatched());
}
