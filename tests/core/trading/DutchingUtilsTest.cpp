#include "core/exchange/BFParseUtils.h"
#include "core/trading/DutchingUtils.h"

#include "core/exchange/OddsRangeUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace torvex;

namespace {

TBetItem Item(std::int64_t id, const char* name, double price, TBidType side = btBack, bool included = true,
              double stake = 0) {
    TBetItem i;
    i.SelectionId = id;
    i.Name = name;
    i.Side = side;
    i.Price = price;
    i.BasePrice = price;
    i.Included = included;
    i.Stake = stake;
    return i;
}

TBetItems Items(std::initializer_list<double> prices, TBidType side = btBack) {
    TBetItems items;
    std::int64_t id = 1;
    for (const double p : prices) {
        const std::string name(1, static_cast<char>('A' + id - 1));
        items.push_back(Item(id++, name.c_str(), p, side));
    }
    return items;
}

TDutchingMarket WinMarket(double minStake = 0.5) {
    TDutchingMarket m;
    m.CurrencySign = "£";
    m.MinStake = minStake;
    return m;
}

TDutchingInput Profit(double r) {
    TDutchingInput in;
    in.RequiredProfit = true;
    in.RequiredProfitValue = r;
    return in;
}

TDutchingInput Total(double t, TBidType side = btBack) {
    TDutchingInput in;
    in.Side = side;
    in.StakeAvailable = t;
    return in;
}

std::vector<double> Stakes(const TBetItems& items) {
    std::vector<double> s;
    for (const TBetItem& i : items) s.push_back(i.Stake);
    return s;
}

std::vector<std::string> OutcomeTexts(const TDutchingResult& r) {
    std::vector<std::string> t;
    for (const TItemOutcome& o : r.Outcomes) t.push_back(o.Text);
    return t;
}

class Dutching : public ::testing::Test {
protected:
    void SetUp() override { OddsLadder().ResetToBuiltIn(); }
};

}  // namespace

// Exact stakes before any rounding.
TEST_F(Dutching, ExactStakesForAProfitOrATotal) {
    const double p345[] = {3.0, 4.0, 5.0};
    // B = 47/60; S = 10 x 47/13; (R + S) = 600/13 over each price.
    const std::vector<double> profit = RequiredProfitStakes(p345, 10);
    ASSERT_EQ(profit.size(), 3u);
    EXPECT_NEAR(profit[0], 200.0 / 13, 1e-9);
    EXPECT_NEAR(profit[1], 150.0 / 13, 1e-9);
    EXPECT_NEAR(profit[2], 120.0 / 13, 1e-9);
    // Cramer's rule over the same system gives the same stakes.
    const std::vector<double> cramer = RequiredProfitStakesByCramer(p345, 10);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(cramer[k], profit[k], 1e-9);
    // T x (1/o) / B = 6000 / (47 o).
    const std::vector<double> total = StakeAvailableStakes(p345, 100);
    EXPECT_NEAR(total[0], 2000.0 / 47, 1e-9);
    EXPECT_NEAR(total[1], 1500.0 / 47, 1e-9);
    EXPECT_NEAR(total[2], 1200.0 / 47, 1e-9);

    // Two selections at 2.0 and 4.0: B = 0.75, S = 30, stakes 20 and 10.
    const double p24[] = {2.0, 4.0};
    const std::vector<double> two = RequiredProfitStakesByCramer(p24, 10);
    EXPECT_NEAR(two[0], 20, 1e-9);
    EXPECT_NEAR(two[1], 10, 1e-9);

    // No book under 100%, or a price that is not one: no stakes at all.
    const double over[] = {2.0, 2.0, 3.0};
    EXPECT_EQ(RequiredProfitStakes(over, 10), std::vector<double>(3, 0.0));
    const double zero[] = {2.0, 0.0};
    EXPECT_EQ(StakeAvailableStakes(zero, 10), std::vector<double>(2, 0.0));
    // Fifty selections at 1000: products of prices would overflow; 1/o does not.
    const std::vector<double> many(50, 1000.0);
    for (const double s : StakeAvailableStakes(many, 100)) EXPECT_NEAR(s, 2.0, 1e-9);
}

// Whole recalculations of a win market, figures worked by hand. Stakes go to
// the nearest cent; outcomes are over the rounded stakes.
TEST_F(Dutching, WinMarketStakesTotalsAndOutcomes) {
    struct Case {
        const char* name;
        TBetItems items;
        TDutchingInput input;
        double minStake;
        std::vector<double> stakes;
        const char* total;
        std::vector<std::string> outcomes;
        const char* book;
        bool submit;
        std::string refusal;
    } cases[] = {
        // 15.3846, 11.5385, 9.2308; 3 x 15.38 - 36.15 = 9.99, 4 x 11.54 - 36.15 = 10.01, 5 x 9.23 - 36.15 = 10.
        {"profit 10 at 3, 4, 5", Items({3, 4, 5}), Profit(10), 0.5, {15.38, 11.54, 9.23}, "£36.15",
         {"£9.99", "£10.01", "£10"}, "78.3%", true, ""},
        // 42.553, 31.915, 25.532; 127.65 - 99.99, 127.64 - 99.99, 127.65 - 99.99.
        {"total 100 at 3, 4, 5", Items({3, 4, 5}), Total(100), 0.5, {42.55, 31.91, 25.53}, "£99.99",
         {"£27.66", "£27.65", "£27.66"}, "78.3%", true, ""},
        {"profit 10 at 2 and 4", Items({2, 4}), Profit(10), 0.5, {20, 10}, "£30", {"£10", "£10"}, "75%", true, ""},
        // B = 1/1.01 + 1/1000 = 0.991099: 99.899 -> 99.90 and 0.1009 -> 0.10;
        // 1.01 x 99.90 - 100 = 0.899, 1000 x 0.10 - 100 = 0.
        {"total 100 at 1.01 and 1000", Items({1.01, 1000}), Total(100), 0.01, {99.90, 0.10}, "£100",
         {"£0.9", "£0"}, "99.1%", true, ""},
        {"the same under a minimum of 0.50", Items({1.01, 1000}), Total(100), 0.5, {99.90, 0.10}, "£100",
         {"£0.9", "£0"}, "99.1%", false, "The stake on B is below the minimum stake of £0.5."},
        // 0.10 against a minimum of 0.101 is within 0.001 of it.
        {"a stake within 0.001 of the minimum", Items({1.01, 1000}), Total(100), 0.101, {99.90, 0.10}, "£100",
         {"£0.9", "£0"}, "99.1%", true, ""},
        {"and one just below it", Items({1.01, 1000}), Total(100), 0.1011, {99.90, 0.10}, "£100", {"£0.9", "£0"},
         "99.1%", false, "The stake on B is below the minimum stake of £0.1."},
        // R + S = 6.018: 4.012 -> 4.01 and 0.006 -> 0.01; 6.015 - 4.02, 10 - 4.02.
        {"profit 2 at 1.5 and 1000", Items({1.5, 1000}), Profit(2), 0.01, {4.01, 0.01}, "£4.02",
         {"£2", "£5.98"}, "66.8%", true, ""},
        {"nothing to win", Items({3, 4, 5}), Profit(0), 0.5, {0, 0, 0}, "£0", {"£0", "£0", "£0"}, "78.3%", false,
         NothingToStakeText},
        {"a negative profit stakes nothing", Items({3, 4, 5}), Profit(-5), 0.5, {0, 0, 0}, "£0",
         {"£0", "£0", "£0"}, "78.3%", false, NothingToStakeText},
    };
    for (Case& c : cases) {
        const TDutchingResult r = RecalcDutching(c.items, c.input, WinMarket(c.minStake));
        EXPECT_TRUE(r.Valid) << c.name;
        EXPECT_EQ(r.Notice, TNotice::Hidden) << c.name;
        EXPECT_TRUE(r.StakesComputed) << c.name;
        const std::vector<double> stakes = Stakes(c.items);
        ASSERT_EQ(stakes.size(), c.stakes.size()) << c.name;
        for (std::size_t i = 0; i < stakes.size(); ++i) EXPECT_DOUBLE_EQ(stakes[i], c.stakes[i]) << c.name << " #" << i;
        EXPECT_EQ(r.TotalStakeText, c.total) << c.name;
        EXPECT_EQ(OutcomeTexts(r), c.outcomes) << c.name;
        EXPECT_EQ(r.Book.Text, c.book) << c.name;
        EXPECT_EQ(r.SubmitEnabled, c.submit) << c.name;
        EXPECT_EQ(r.Refusal, c.refusal) << c.name;
        EXPECT_EQ(r.WhatIf.size(), c.items.size()) << c.name;
    }
}

// Nearest cents can turn a winner of the exact stakes into a loser, worst at
// long prices where a cent is worth the price. Then the cents are placed again.
TEST_F(Dutching, RoundingNeverTurnsAProfitIntoALoss) {
    struct Case {
        const char* name;
        TBetItems items;
        TDutchingInput input;
        std::vector<double> stakes;
        std::vector<std::string> outcomes;
        bool submit;
    } cases[] = {
        // R + S = 11.122: nearest 10.11 and 0.01 lose 0.12 if the 1000 shot
        // wins. The least total whose stakes each return R + total: 10.22
        // (10.20 x 1.1 = 11.22 and 0.02 x 1000 = 20).
        {"profit 1 at 1.1 and 1000", Items({1.1, 1000}), Profit(1), {10.20, 0.02}, {"£1", "£9.78"}, true},
        // 6.985 -> 6.99 and 0.0147 -> 0.01 lose 2 if the 500 shot wins.
        // The 7.00 again, a cent at a time to the lowest return: 6.98 and 0.02.
        {"total 7 at 1.05 and 500", Items({1.05, 500}), Total(7), {6.98, 0.02}, {"£0.33", "£3"}, true},
        // 0.999 and 0.001: 1.00 and 0.00 lose the whole pound if the 1000
        // shot wins; 0.99 and 0.01 lose a hundredth of a cent on the favourite.
        {"total 1 at 1.01 and 1000", Items({1.01, 1000}), Total(1), {0.99, 0.01}, {"£0", "£9"}, false},
    };
    for (Case& c : cases) {
        const TDutchingResult r = RecalcDutching(c.items, c.input, WinMarket(0.01));
        EXPECT_EQ(Stakes(c.items), c.stakes) << c.name;
        EXPECT_EQ(OutcomeTexts(r), c.outcomes) << c.name;
        EXPECT_EQ(r.SubmitEnabled, c.submit) << c.name;
        EXPECT_EQ(r.Refusal, c.submit ? "" : RoundingLossText) << c.name;
    }

    // Over a spread of prices and amounts, nothing that can be submitted
    // loses on an included winner, and a total stake is spent to the cent
    // or two that rounding three stakes can add or drop.
    const double prices[] = {1.01, 1.05, 1.5, 2.0, 3.35, 7.2, 19.5, 95, 480, 1000};
    const double amounts[] = {0.37, 1, 7, 10, 55.55, 100};
    int submitted = 0;
    for (const double a : prices)
        for (const double b : prices)
            for (const double c : prices)
                for (const double amount : amounts)
                    for (const TBidType side : {btBack, btLay})
                        for (const bool profit : {false, true}) {
                            if (profit && side == btLay) continue;
                            TBetItems items = Items({a, b, c}, side);
                            const TDutchingInput in = profit ? Profit(amount) : Total(amount, side);
                            const TDutchingResult r = RecalcDutching(items, in, WinMarket(0.01));
                            if (!r.SubmitEnabled) continue;
                            ++submitted;
                            for (const TItemOutcome& o : r.Outcomes)
                                ASSERT_GE(o.IfWins, 0) << a << " " << b << " " << c << " " << amount << " " << side;
                            if (!profit) {
                                ASSERT_LE(std::llabs(r.TotalStakeCents - MoneyCents(amount)), 1);
                            }
                        }
    EXPECT_GT(submitted, 1000);
}

TEST_F(Dutching, LayDutchingForATotalStake) {
    // B = 1/1.5 + 1/2 = 1.1667: 5.714 -> 5.71 and 4.286 -> 4.29.
    // 1.5 wins: -0.5 x 5.71 + 4.29 = 1.435; 2.0 wins: -4.29 + 5.71 = 1.42.
    TBetItems all = Items({1.5, 2.0}, btLay);
    TDutchingResult r = RecalcDutching(all, Total(10, btLay), WinMarket());
    EXPECT_TRUE(r.Valid);
    EXPECT_EQ(Stakes(all), (std::vector<double>{5.71, 4.29}));
    EXPECT_DOUBLE_EQ(r.Outcomes[0].IfWins, 1.435);
    EXPECT_EQ(OutcomeTexts(r), (std::vector<std::string>{"£1.44", "£1.42"}));
    EXPECT_EQ(r.Book.Text, "116.7%");
    EXPECT_TRUE(r.SubmitEnabled);

    // Some selections left out: valid whatever the book. 6 and 4; each
    // included winner costs 2, the excluded one pays the 10.
    TBetItems some = Items({2.0, 3.0, 4.0}, btLay);
    some[2].Included = false;
    r = RecalcDutching(some, Total(10, btLay), WinMarket());
    EXPECT_TRUE(r.Valid);
    EXPECT_EQ(Stakes(some), (std::vector<double>{6, 4, 0}));
    EXPECT_EQ(OutcomeTexts(r), (std::vector<std::string>{"-£2", "-£2", "£10"}));
    EXPECT_TRUE(r.SubmitEnabled);
}

// When the side's book rule fails nothing is staked, Submit stays off and
// the notice says why; the stakes typed earlier stay in the rows.
TEST_F(Dutching, InvalidBooksComputeNoStakes) {
    struct Case {
        const char* name;
        TBetItems items;
        TDutchingInput input;
        TDutchingMarket market;
        bool red;
        TNotice notice;
        std::string text;
        const char* book;
    } cases[] = {
        {"back at 2, 2, 3", Items({2, 2, 3}), Total(100), WinMarket(), true, TNotice::Shown,
         "Book Value exceeded!\nPlease, adjust Odds to make it less than 100% or unselect some contender(s).",
         "133.3%"},
        {"back over three places", Items({1.5, 1.5, 1.5, 1.5, 2}), Total(100),
         TDutchingMarket{true, 3, "£", 0.5}, true, TNotice::Shown,
         "Book Value exceeded!\nPlease, adjust Odds to make it less than 300% or unselect some contender(s).",
         "316.7%"},
        // 1/2.5 + 1/2 + 1/20 = 0.95
        {"lay with all in and B = 0.95", Items({2.5, 2, 20}, btLay), Total(10, btLay), WinMarket(), true,
         TNotice::Shown, DutchingTooSmallText, "95%"},
        {"lay with nothing in", Items({2.5, 2}, btLay), Total(10, btLay), WinMarket(), false, TNotice::Hidden, "",
         "0%"},
        {"a price of 0", Items({2.5, 0}), Total(10), WinMarket(), false, TNotice::Unchanged, "", "n/a"},
        {"a price written as 1", Items({2.5, 1.004}), Total(10), WinMarket(), false, TNotice::Unchanged, "", "n/a"},
    };
    for (Case& c : cases) {
        if (std::string(c.name) == "lay with nothing in") SetAllIncluded(c.items, false);
        for (TBetItem& i : c.items) i.Stake = 7;
        const TDutchingResult r = RecalcDutching(c.items, c.input, c.market);
        EXPECT_FALSE(r.Valid) << c.name;
        EXPECT_EQ(r.BookRed, c.red) << c.name;
        EXPECT_EQ(r.Notice, c.notice) << c.name;
        EXPECT_EQ(r.NoticeText, c.text) << c.name;
        EXPECT_EQ(r.Book.Text, c.book) << c.name;
        EXPECT_FALSE(r.StakesComputed) << c.name;
        EXPECT_FALSE(r.SubmitEnabled) << c.name;
        EXPECT_TRUE(r.WhatIf.empty()) << c.name;
        for (const TBetItem& i : c.items) EXPECT_EQ(i.Stake, 7) << c.name;
    }
    // Excluded rows keep their last stakes but count 0.
    TBetItems items = Items({3, 4});
    RecalcDutching(items, Total(10), WinMarket());
    SetAllIncluded(items, false);
    const TDutchingResult r = RecalcDutching(items, Total(10), WinMarket());
    EXPECT_EQ(Stakes(items), (std::vector<double>{5.71, 4.29}));
    EXPECT_EQ(r.TotalStakeText, "£0");
    EXPECT_FALSE(r.SubmitEnabled);
}

TEST_F(Dutching, PlaceMarketTotalsByNumberOfPlacedSelections) {
    // Three places, four selections, all in: B = 1/2 + 1/3 + 1/4 + 1/5 = 1.2833.
    // 100 x (1/o) / B: 38.961, 25.974, 19.481, 15.584.
    TBetItems items = Items({2, 3, 4, 5});
    TDutchingInput in = Total(100);
    in.RequiredProfit = true;  // not offered in a place market: the total counts
    const TDutchingResult r = RecalcDutching(items, in, TDutchingMarket{true, 3, "£", 0.5});
    ASSERT_TRUE(r.Valid);
    EXPECT_EQ(Stakes(items), (std::vector<double>{38.96, 25.97, 19.48, 15.58}));
    ASSERT_TRUE(r.ShowPlacedTotals);
    ASSERT_EQ(r.PlacedTotals.size(), 4u);
    EXPECT_EQ(r.PlacedTotals[0].Caption, "0 selections placed");
    EXPECT_EQ(r.PlacedTotals[1].Caption, "1 selection placed");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.PlacedTotals[k].Text, "-");
        EXPECT_EQ(r.PlacedTotals[k].Colour, TPLColour::WindowText);
    }
    // The first three placed, the last not: 38.96 + 2 x 25.97 + 3 x 19.48 - 15.58.
    EXPECT_EQ(r.PlacedTotals[3].Text, "£133.76");
    EXPECT_EQ(r.PlacedTotals[3].Colour, TPLColour::Green);
    EXPECT_DOUBLE_EQ(r.Outcomes[1].Place.IfWins, 51.94);
    EXPECT_DOUBLE_EQ(r.Outcomes[1].Place.IfLoses, -25.97);

    // With one selection out, one place may go to it: 2 and 3 placed count.
    items[3].Included = false;
    const std::vector<TPlacedColumn> cols = PlacedTotals(items, 3, "£");
    EXPECT_EQ(cols[0].Text, "-");
    EXPECT_EQ(cols[1].Text, "-");
    // 2 placed: 38.96 + 51.94 - 19.48; 3 placed: + 3 x 19.48 instead.
    EXPECT_EQ(cols[2].Text, "£71.42");
    EXPECT_EQ(cols[3].Text, "£149.34");
    EXPECT_DOUBLE_EQ(ItemOutcomes(items, true, "£")[3].Place.IfWins, 0);
    // A loss shows red.
    TBetItems lay = Items({2, 3}, btLay);
    lay[0].Stake = 10;
    lay[1].Stake = 5;
    const std::vector<TPlacedColumn> layCols = PlacedTotals(lay, 1, "£");
    EXPECT_EQ(layCols[1].Text, "-£5");  // -10 + 5
    EXPECT_EQ(layCols[1].Colour, TPLColour::Red);
}

TEST_F(Dutching, TypeChoiceAndControls) {
    EXPECT_TRUE(RequiredProfitChosen(dtRequiredProfit, btBack, false));
    EXPECT_FALSE(RequiredProfitChosen(dtRequiredProfit, btBack, true));
    EXPECT_FALSE(RequiredProfitChosen(dtRequiredProfit, btLay, false));
    EXPECT_FALSE(RequiredProfitChosen(dtStakeAvailable, btBack, false));
    const TDutchingTypeControls back = DutchingTypeControls(true, btBack, false);
    EXPECT_TRUE(back.RequiredProfitEnabled);
    EXPECT_TRUE(back.RequiredProfitEditEnabled);
    EXPECT_FALSE(back.StakeAvailableEditEnabled);
    const TDutchingTypeControls lay = DutchingTypeControls(false, btLay, false);
    EXPECT_FALSE(lay.RequiredProfitEnabled);
    EXPECT_FALSE(lay.RequiredProfitEditEnabled);
    EXPECT_TRUE(lay.StakeAvailableEditEnabled);
    EXPECT_FALSE(DutchingTypeControls(false, btBack, true).RequiredProfitEnabled);
    EXPECT_EQ(ExceededNotice(true, 2),
              "Book Value exceeded!\nPlease, adjust Odds to make it less than 200% or unselect some contender(s).");
}

// Prices taken from the grid rows, per side and dialog, on the built-in ladder.
TEST_F(Dutching, RefreshPricesFromTheRows) {
    const std::vector<TBetItemRow> rows = {
        {1, 0, "Both", 3.0, 3.1},
        {2, 0, "Lay only", 0, 2.5},
        {3, 0, "Back only", 4.0, 0},
        {4, 0, "None", 0, 0},
        {5, 0, "Lay at 1000", 0, 1000},
        {6, 0, "Back at 1000", 1000, 0},
    };
    struct Case {
        TBidType side;
        TBetItemsDialog dialog;
        std::vector<double> prices;
        std::vector<bool> included;
    } cases[] = {
        {btBack, TBetItemsDialog::Dutching, {3.0, 2.48, 4.0, 1000, 1000, 1000}, {1, 0, 1, 0, 0, 1}},
        {btLay, TBetItemsDialog::Dutching, {3.1, 2.5, 4.1, 1.01, 1000, 1000}, {0, 0, 0, 0, 0, 0}},
        {btBack, TBetItemsDialog::MultiBet, {3.0, 1000, 4.0, 1000, 1000, 1000}, {1, 0, 1, 0, 0, 1}},
        {btLay, TBetItemsDialog::MultiBet, {3.1, 2.5, 1.01, 1.01, 1000, 1.01}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TBetItems items;
        RefreshBetItemPrices(items, rows, c.side, c.dialog);
        ASSERT_EQ(items.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_DOUBLE_EQ(items[i].Price, c.prices[i]) << rows[i].Name << " side " << c.side;
            EXPECT_EQ(items[i].Included, c.included[i]) << rows[i].Name << " side " << c.side;
            EXPECT_EQ(items[i].Side, c.side);
            EXPECT_EQ(items[i].Name, rows[i].Name);
        }
    }

    // An existing row keeps its boxes; Swap steps one rung from the new base.
    TBetItems items;
    RefreshBetItemPrices(items, rows, btBack, TBetItemsDialog::Dutching);
    items[0].Included = false;
    SetItemSwap(items[0], true);
    EXPECT_DOUBLE_EQ(items[0].Price, 3.05);
    const std::vector<TBetItemRow> moved = {{1, 0, "Both", 2.0, 2.02}, {7, 5, "New line", 6.0, 6.2}};
    RefreshBetItemPrices(items, moved, btBack, TBetItemsDialog::Dutching);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_FALSE(items[0].Included);
    EXPECT_DOUBLE_EQ(items[0].Price, 2.02);
    EXPECT_DOUBLE_EQ(items[0].BasePrice, 2.0);
    SetItemSwap(items[0], false);
    EXPECT_DOUBLE_EQ(items[0].Price, 2.0);
    EXPECT_EQ(items[6].AsianLineId, 5);
    EXPECT_TRUE(items[6].Included);
    // Lay swap goes one rung down; a row without a base keeps its fallback.
    TBetItem lay = Item(1, "L", 3.0, btLay);
    SetItemSwap(lay, true);
    EXPECT_DOUBLE_EQ(lay.Price, 2.98);
    SetItemSwap(items[3], true);
    EXPECT_DOUBLE_EQ(items[3].Price, 1000);

    EXPECT_EQ(SwapAllState(items), TSwapAllState::Some);
    SetAllSwap(items, true);
    EXPECT_EQ(SwapAllState(items), TSwapAllState::All);
    EXPECT_DOUBLE_EQ(items[0].Price, 2.02);
    SetAllSwap(items, false);
    EXPECT_EQ(SwapAllState(items), TSwapAllState::None);
    EXPECT_TRUE(SelectAllEnabled(items));
    SetAllIncluded(items, true);
    EXPECT_FALSE(SelectAllEnabled(items));
    EXPECT_TRUE(SelectNoneEnabled(items));
}

TEST_F(Dutching, OrderLinesCarryTheRoundedStakes) {
    TBetItems items = Items({3, 4, 5});
    items[1].AsianLineId = 12;
    items.push_back(Item(9, "Out", 7, btBack, false, 50));
    const TDutchingResult r = RecalcDutching(items, Profit(10), WinMarket());
    ASSERT_TRUE(r.SubmitEnabled);
    TOrderWords words;
    words.Persistence = bpIP;
    words.WithdrawalBack = wbReprice;
    words.WithdrawalLay = wbDoNothing;
    words.InPlay = true;
    EXPECT_EQ(BetItemsOrderText(items, words),
              "1;3;15.38;B;0;IP;REPRICE;1\r\n2;4;11.54;B;12;IP;REPRICE;1\r\n3;5;9.23;B;0;IP;REPRICE;1");

    TBetItems lay = Items({1.5, 2.0}, btLay);
    RecalcDutching(lay, Total(10, btLay), WinMarket());
    EXPECT_EQ(BetItemsOrderText(lay, TOrderWords{}), "1;1.5;5.71;L;0;NONE;CANCEL;0\r\n2;2;4.29;L;0;NONE;CANCEL;0");
    // Each line reads back as the bet it stands for.
    TOrderLine line;
    ASSERT_TRUE(ParseOrderLine(SplitLines(BetItemsOrderText(lay, TOrderWords{}))[1], line));
    EXPECT_EQ(line.SelectionId, 2);
    EXPECT_DOUBLE_EQ(line.Stake, 4.29);
    EXPECT_EQ(line.Side, btLay);
}
