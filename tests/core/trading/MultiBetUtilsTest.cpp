/*
 * Feeds small bet lists through the back-all and lay-all calculations and compares the texts a
 * user would read with sums done by hand. Rows builds the items, Market supplies the currency
 * sign, the minimum stake and the place flag, and RecalcMultiBet turns both into totals, outcomes,
 * refusal and what-if bets. MultiBetOrderText then writes the order lines from the same items,
 * independently of that result.
 */
#include "core/exchange/BFParseUtils.h"
#include "core/trading/MultiBetUtils.h"

#include "core/exchange/OddsRangeUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torvex;

namespace {

// Numbers the items from 1 and names them from 'A', so a refusal that speaks of B means the second
// price. The prices set the number of rows: where the stakes run out, the stake is 0.
TBetItems Rows(std::initializer_list<double> prices, std::initializer_list<double> stakes, TBidType side = btBack) {
    TBetItems items;
    auto stake = stakes.begin();
    std::int64_t id = 1;
    for (const double p : prices) {
        TBetItem i;
        i.SelectionId = id;
        i.Name = std::string(1, static_cast<char>('A' + id - 1));
        i.Side = side;
        i.Included = true;
        i.Price = p;
        i.BasePrice = p;
        i.Stake = stake != stakes.end() ? *stake++ : 0;
        items.push_back(i);
        ++id;
    }
    return items;
}

TMultiBetMarket Market(double minStake = 0.5, bool place = false) {
    TMultiBetMarket m;
    m.CurrencySign = "£";
    m.MinStake = minStake;
    m.PlaceMarket = place;
    return m;
}

// Pulls out the outcome texts in row order, so a whole case compares as one vector.
std::vector<std::string> Texts(const TMultiBetResult& r) {
    std::vector<std::string> t;
    for (const TItemOutcome& o : r.Outcomes) t.push_back(o.Text);
    return t;
}

}  // namespace

// Win-market outcomes over the typed stakes, worked by hand, with what the
// dialog enables and the order lines it would send.
TEST(MultiBet, StakesAsTypedGiveOutcomesAndOrderLines) {
    struct Case {
        const char* name;
        TBetItems items;
        double minStake;
        const char* total;
        std::vector<std::string> outcomes;
        bool submit;
        std::string refusal;
        int lines;
    } cases[] = {
        // 2 wins: 10 - 20; 3 wins: 20 - 20; 4 wins: 30 - 20.
        {"back all at 2, 3, 4 with 10 each", Rows({2, 3, 4}, {10, 10, 10}), 0.5, "£30", {"-£10", "£0", "£10"}, true,
         "", 3},
        {"lay all at 2, 3, 4 with 10 each", Rows({2, 3, 4}, {10, 10, 10}, btLay), 0.5, "£30", {"£10", "£0", "-£10"},
         true, "", 3},
        {"every stake 0", Rows({2, 3}, {0, 0}), 0.5, "£0", {"£0", "£0"}, false, "", 0},
        // 4 wins: 3 x 5 = 15; 2 wins: -5.
        {"a stake of 0 next to one of 5", Rows({2, 4}, {0, 5}), 0.5, "£5", {"-£5", "£15"}, true, "", 1},
        // 1000 wins: 999 x 0.5 - 100; 1.01 wins: 1 - 0.5.
        {"1.01 and 1000", Rows({1.01, 1000}, {100, 0.5}), 0.5, "£100.5", {"£0.5", "£399.5"}, true, "", 2},
        // 2 wins: 5 - 0.3; 4 wins: 3 x 0.3 - 5.
        {"a stake under the minimum", Rows({2, 4}, {5, 0.3}), 0.5, "£5.3", {"£4.7", "-£4.1"}, false,
         "The stake on B is below the minimum stake of £0.5.", 2},
        {"0.499 counts as a minimum of 0.50", Rows({2, 4}, {5, 0.499}), 0.5, "£5.5", {"£4.5", "-£3.5"}, true, "", 2},
        // Typed stakes go out as "0.##" writes them; a negative stake counts 0.
        {"cents as written, negative as 0", Rows({2, 4}, {5.555, -3}), 0.5, "£5.56", {"£5.56", "-£5.56"}, true, "",
         1},
        // A price of 0 loses the stake even when it "wins": -5 - 5.
        {"a stake on a row without a price", Rows({2, 0}, {5, 5}), 0.5, "£10", {"£0", "-£10"}, false,
         "Please, adjust Odds: B has no valid price.", 2},
    };
    for (const Case& c : cases) {
        const TMultiBetResult r = RecalcMultiBet(c.items, Market(c.minStake));
        EXPECT_EQ(r.TotalStakeText, c.total) << c.name;
        EXPECT_EQ(Texts(r), c.outcomes) << c.name;
        EXPECT_EQ(r.SubmitEnabled, c.submit) << c.name;
        EXPECT_EQ(r.Refusal, c.refusal) << c.name;
        // What-if bets and order lines have to agree on whether there is anything to place.
        EXPECT_EQ(r.WhatIf.empty(), c.lines == 0) << c.name;
        // The order text does not look at the refusal: a stake of 0.3 under a minimum of 0.5
        // disables submitting and still gives two lines.
        const std::string text = MultiBetOrderText(c.items, TOrderWords{});
        EXPECT_EQ(static_cast<int>(SplitLines(text).size()), c.lines) << c.name;
    }
}

TEST(MultiBet, SetStakeOnFiveRowsWithTwoExcluded) {
    TBetItems items = Rows({2, 3, 4, 5, 6}, {});
    items[1].Included = false;
    items[3].Included = false;
    // The stakes start at 0 because none were passed; the total of £30 shows that the two excluded
    // rows add nothing.
    SetAllStakes(items, 10);
    SetAllPrices(items, 2.5);
    const TMultiBetResult r = RecalcMultiBet(items, Market());
    EXPECT_EQ(r.TotalStakeText, "£30");
    // An included row adds 1 / 2.5 = 40%, hence 3 x 40 = 120%.
    EXPECT_EQ(r.Book.Text, "120%");  // three included at 2.5
    EXPECT_EQ(r.WhatIf.size(), 3u);
    TOrderWords words;
    words.WithdrawalBack = wbDoNothing;
    EXPECT_EQ(MultiBetOrderText(items, words),
              "1;2.5;10;B;0;NONE;NONE;0\r\n3;2.5;10;B;0;NONE;NONE;0\r\n5;2.5;10;B;0;NONE;NONE;0");
    // An included winner: 1.5 x 10 - 20; an excluded one loses all three stakes.
    EXPECT_EQ(r.Outcomes[0].Text, "-£5");
    EXPECT_EQ(r.Outcomes[1].Text, "-£30");
}

TEST(MultiBet, PlaceMarketRowsShowTheirOwnOutcomes) {
    TBetItems items = Rows({3, 5}, {10, 4}, btLay);
    items[1].Included = false;
    const TMultiBetResult r = RecalcMultiBet(items, Market(0.5, true));
    // Laying 10 at 3.0 costs 2 x 10 if the selection is placed and earns the stake of 10
    // otherwise; the excluded row stays at 0 both ways.
    EXPECT_DOUBLE_EQ(r.Outcomes[0].Place.IfWins, -20);
    EXPECT_DOUBLE_EQ(r.Outcomes[0].Place.IfLoses, 10);
    EXPECT_DOUBLE_EQ(r.Outcomes[1].Place.IfWins, 0);
    EXPECT_DOUBLE_EQ(r.Outcomes[1].Place.IfLoses, 0);
    EXPECT_EQ(r.TotalStakeText, "£10");
}

TEST(MultiBet, LayAllWithoutLayPricesPricesEveryRowAt101AndLeavesThemOut) {
    // Puts the shared odds ladder back to its built-in steps, so the price of 1.01 does not hang
    // on what ran earlier.
    OddsLadder().ResetToBuiltIn();
    // The last figure of each row is its lay price, 0 here; the back prices of A and C must not
    // stand in for it.
    const std::vector<TBetItemRow> rows = {{1, 0, "A", 2.0, 0}, {2, 0, "B", 0, 0}, {3, 0, "C", 7.0, 0}};
    TBetItems items;
    RefreshBetItemPrices(items, rows, btLay, TBetItemsDialog::MultiBet);
    ASSERT_EQ(items.size(), 3u);
    for (const TBetItem& i : items) {
        EXPECT_DOUBLE_EQ(i.Price, 1.01) << i.Name;
        EXPECT_FALSE(i.Included) << i.Name;
    }
    // Setting stakes must not bring the left-out rows back in.
    SetAllStakes(items, 10);
    const TMultiBetResult r = RecalcMultiBet(items, Market());
    EXPECT_FALSE(r.SubmitEnabled);
    EXPECT_EQ(MultiBetOrderText(items, TOrderWords{}), "");
}
