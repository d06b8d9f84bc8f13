// The trading bets page's entries as data: the name, the lines of each side
// (pending legs first, underlined), consolidated parts, entry heights, and
// which pairs lose.

#include "core/desk/TradingPairRows.h"

#include "core/desk/MarketModel.h"
#include "core/trading/BetUtils.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

// Model, Pairs and the parts of bets all carry these two ids, so a test makes a mismatch just by
// shifting one, such as Market + 1 or Sel + 7.
constexpr std::int64_t Market = 9001;
constexpr std::int64_t Sel = 5001;

// Holds one market with a single runner, and empty pairs and pending lists that each test fills.
// Rows reads all three afresh, so a test may change prices or pairs and ask again.
class TradingPairRowsTest : public ::testing::Test {
protected:
    TradingPairRowsTest() {
        Model.MarketId = Market;
        auto c = std::make_unique<TContender>();
        c->SelectionId = Sel;
        c->Name = "Lucky Star";
        Model.AddContender(std::move(c));
        Pairs.MarketId = Market;
    }
    // Both sides are cleared first, so each call replaces the earlier prices, and passing 0 leaves
    // that side with no price at all.
    void Prices(double bestBack, double bestLay) {
        TContender* c = Model.Contenders(0);
        c->ClearBack();
        c->ClearLay();
        if (bestBack > 0)
            c->SetBackPrice(bestBack, 50);
        if (bestLay > 0)
            c->SetLayPrice(bestLay, 50);
    }
    // Parts given the same id join one existing bet as further single bets, so one bet can be
    // partly matched. The returned reference lets a caller bend one field, such as EventId,
    // afterwards.
    TSingleBet& Part(TTradingPair& pair, std::int64_t id, TBidType side, double price, double stake,
                     bool matched) {
        TExistingBets& bets = pair.BetsOfSide(side);
        TExistingBet* bet = bets.FindByBetRefId(id);
        if (!bet)
            bet = &bets.Add();
        TSingleBet& s = bet->SingleBets.Add();
        s.BetRefId = id;
        s.EventId = Market;
        s.ContenderId = Sel;
        s.BidType = side;
        s.Odds = price;
        s.Stake = stake;
        s.Matched = matched;
        return s;
    }
    std::vector<TTradingPairRow> Rows(bool consolidated = false) {
        return TradingPairRows(&Pairs, Pending, Model, consolidated, "\xC2\xA3");
    }

    TMarketModel Model;
    TTradingPairs Pairs;
    std::vector<TPendingBet*> Pending;
};

TEST_F(TradingPairRowsTest, EntryShowsPendingLegsFirstThenEveryPartOfItsSide) {
    TTradingPair& pair = Pairs.Add();
    Part(pair, 101, btBack, 3.0, 4, true);
    Part(pair, 101, btBack, 3.0, 6, false);
    TPendingBet leg;
    leg.BidType = btLay;
    leg.Odds = 2.98;
    leg.Stake = 10;
    // This reference ties the leg to the pair whose back bet is 101; the copy with 999 finds no
    // such bet and must not appear in the row.
    leg.FirstBetRef = 101;
    TPendingBet elsewhere = leg;  // waits on another pair's bet
    elsewhere.FirstBetRef = 999;
    Pending = {&leg, &elsewhere};
    Prices(3.0, 3.05);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const TTradingPairRow& r = rows[0];
    EXPECT_EQ(r.PairId, pair.Id);
    EXPECT_EQ(r.Name, "Lucky Star");
    // The flags are unmatched, then pending. The literal is split after \xA3 because a hex escape
    // runs on through following hex digits and would swallow the 4.
    EXPECT_EQ(r.Back, (std::vector<TPairBetLine>{{"3", "\xC2\xA3" "4", false, false},
                                                 {"3", "\xC2\xA3" "6", true, false}}));
    EXPECT_EQ(r.Lay, (std::vector<TPairBetLine>{{"2.98", "\xC2\xA3" "10", true, true}}));
    EXPECT_EQ(r.Lines(), 2);  // tall enough for the longer side
    EXPECT_TRUE(r.HasMatched);
    EXPECT_TRUE(r.HasUnmatched);
    EXPECT_FALSE(r.Closed);
}

// Parts merge only when both price and matched state agree: 2 and 3.33 at 3.0 become 5.33, while
// 4.67 at the same price stays apart because it is unmatched.
TEST_F(TradingPairRowsTest, ConsolidatedViewMergesPartsOfOnePriceAndState) {
    TTradingPair& pair = Pairs.Add();
    Part(pair, 101, btBack, 3.0, 2, true);
    Part(pair, 101, btBack, 3.0, 3.33, true);
    Part(pair, 101, btBack, 3.05, 1, true);
    Part(pair, 101, btBack, 3.0, 4.67, false);
    Prices(3.0, 3.05);
    EXPECT_EQ(Rows(false)[0].Back.size(), 4u);
    const auto merged = Rows(true)[0].Back;
    EXPECT_EQ(merged, (std::vector<TPairBetLine>{{"3", "\xC2\xA3" "5.33", false, false},
                                                 {"3.05", "\xC2\xA3" "1", false, false},
                                                 {"3", "\xC2\xA3" "4.67", true, false}}));
}

TEST_F(TradingPairRowsTest, PairLosesWhileThePriceIsATickOrMoreAgainstIt) {
    struct TCase {
        const char* Name;
        TBidType Side;
        double BestBack, BestLay;
        bool Losing;
    };
    const std::vector<TCase> cases = {
        {"back at 3.0, best back 3.05", btBack, 3.05, 3.1, true},
        {"back at 3.0, best back 3.0", btBack, 3.0, 3.05, false},
        {"back at 3.0, no best back", btBack, 0, 3.05, false},
        {"lay at 5.0, best lay 4.9", btLay, 4.8, 4.9, true},
        {"lay at 5.0, best lay 5.0", btLay, 4.9, 5.0, false},
        {"lay at 5.0, no best lay", btLay, 4.9, 0, true},  // a missing price counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this, Rows()[0] would still show the first case's pair.
        Pairs.Clear();
        TTradingPair& pair = Pairs.Add();
        Part(pair, 101, c.Side, c.Side == btBack ? 3.0 : 5.0, 10, true);
        Prices(c.BestBack, c.BestLay);
        EXPECT_EQ(PairIsLosing(pair, Model), c.Losing);
        EXPECT_EQ(Rows()[0].Losing, c.Losing);
    }

    // Never for a closed pair, another market's, or a selection not in the grid.
    Prices(3.05, 3.1);
    Pairs.Clear();
    TTradingPair& closed = Pairs.Add();
    Part(closed, 101, btBack, 3.0, 10, true);
    // Matched stakes of 10 on both sides close the pair. The back at 3.0 alone would be losing
    // here, as the best back is 3.05.
    Part(closed, 102, btLay, 2.8, 10, true);
    EXPECT_FALSE(PairIsLosing(closed, Model));
    EXPECT_TRUE(Rows()[0].Closed);
    TTradingPair other;
    // This pair never enters Pairs, so only PairIsLosing is asked about it; the price alone would
    // make it lose.
    Part(other, 103, btBack, 3.0, 10, true).EventId = Market + 1;
    EXPECT_FALSE(PairIsLosing(other, Model));
    TTradingPair gone;
    Part(gone, 104, btBack, 3.0, 10, true).ContenderId = Sel + 7;
    EXPECT_FALSE(PairIsLosing(gone, Model));
    EXPECT_TRUE(TradingPairRows(nullptr, {}, Model, false, "").empty());
}

}  // namespace
