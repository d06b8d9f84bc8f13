// Weight of money, favourite ranks, book percentages and the price history.
#include "core/desk/MarketModel.h"

#include "core/platform/Clock.h"
#include "support/ClockScope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvex;

namespace {

// A price of 0 leaves that side of the row empty. The amount is 10 on both sides, so a row with
// both prices is evenly weighted. The caller owns the row, and AddContender takes it over.
std::unique_ptr<TContender> Row(std::int64_t id, double back, double lay, int rowIndex = 0) {
    auto c = std::make_unique<TContender>();
    c->SelectionId = id;
    c->RowIndex = rowIndex;
    if (back > 0)
        c->SetBackPrice(back, 10);
    if (lay > 0)
        c->SetLayPrice(lay, 10);
    return c;
}

// Back amounts 100/200/300 (best first), lay amounts 10/20/40.
TContender Book() {
    TContender c;
    c.SetBackPrice(3.0, 100);
    c.SetBackPrice(2.98, 200);
    c.SetBackPrice(2.96, 300);
    c.SetLayPrice(3.05, 10);
    c.SetLayPrice(3.1, 20);
    c.SetLayPrice(3.15, 40);
    return c;
}

}  // namespace

TEST(MarketModel, WeightOfMoneySumsTheLevelsOfEachType) {
    // The expected sums show which levels a type counts, with 1 as the best. Type 1 takes all
    // three (100+200+300 = 600 against 10+20+40 = 70), type 2 takes levels 2 and 3, type 3 takes 1
    // and 3, type 4 takes 1 and 2, and types 5 to 7 take one level each: the first, second and
    // third.
    struct Case {
        TWoMType Type;
        double Back, Lay;
    } cases[] = {
        {wmType1, 600, 70}, {wmType2, 500, 60}, {wmType3, 400, 50}, {wmType4, 300, 30},
        {wmType5, 100, 10}, {wmType6, 200, 20}, {wmType7, 300, 40},
    };
    const TContender c = Book();
    for (const auto& k : cases) {
        double b = 0, l = 0;
        WoMSums(c, k.Type, b, l);
        EXPECT_DOUBLE_EQ(b, k.Back) << "type " << int(k.Type);
        EXPECT_DOUBLE_EQ(l, k.Lay) << "type " << int(k.Type);
        const TWoMValue w = CalcWoM(c, k.Type, false);
        ASSERT_TRUE(w.HasValue);
        // The value is how far, in percent, the back money exceeds the lay money: 500 against 60
        // gives 500 * 100 / 60 - 100, about 733.3. Back is heavier in each case here; the sign for
        // the other direction is covered by the next test.
        EXPECT_NEAR(w.W, k.Back * 100 / k.Lay - 100, 1e-9);
    }
}

TEST(MarketModel, WeightOfMoneyNewAndOldStyle) {
    // W belongs to the new style, R and D to the old. R is the larger amount over the smaller, so
    // it is 3 for 300/100 and for 100/300 alike, and the direction shows in the sign of D and W.
    // For 100/300, W is -(300 * 100 / 100 - 100) = -200. Where there is no value the numbers must
    // still be 0, not left unset.
    struct Case {
        double Back, Lay;
        bool Has;
        double W, R, D;
    } cases[] = {
        {300, 100, true, 200, 3, 200},      // backers heavier
        {100, 300, true, -200, 3, -200},    // layers heavier
        {100, 100, false, 0, 0, 0},         // level: no value
        {100, 0, false, 0, 0, 0},           // one side empty
        {0, 50, false, 0, 0, 0},
    };
    for (const auto& k : cases) {
        TContender c;
        if (k.Back > 0)
            c.SetBackPrice(2, k.Back);
        if (k.Lay > 0)
            c.SetLayPrice(2.02, k.Lay);
        // Type 5 looks at the best level alone, which is the one level filled here. The last
        // argument picks the style: false for W, true for R and D.
        const TWoMValue n = CalcWoM(c, wmType5, false);
        EXPECT_EQ(n.HasValue, k.Has) << k.Back << "/" << k.Lay;
        EXPECT_NEAR(n.W, k.W, 1e-9);
        const TWoMValue o = CalcWoM(c, wmType5, true);
        EXPECT_EQ(o.HasValue, k.Has);
        EXPECT_NEAR(o.R, k.R, 1e-9);
        EXPECT_NEAR(o.D, k.D, 1e-9);
    }
}

TEST(MarketModel, FavouriteRanksWithAndWithoutJointFavourites) {
    // Ranks start at 0 for the lowest price and -1 means no rank. With joint favourites equal
    // prices share a rank and the next price takes the following number, so 1.5, 4, 4, 9 gives 0,
    // 1, 1, 2. Without them ranking stops at the first tie: the tied rows and those behind them
    // get -1, so the same prices give 0, -1, -1, -1.
    struct Case {
        const char* Name;
        std::vector<double> Prices;  // best back per row, 0 = none
        std::vector<int> Joint, Plain;
    } cases[] = {
        {"distinct", {3.0, 2.0, 5.0}, {1, 0, 2}, {1, 0, 2}},
        {"joint favourites", {2.0, 2.0, 5.0}, {0, 0, 1}, {-1, -1, -1}},
        {"co second", {1.5, 4.0, 4.0, 9.0}, {0, 1, 1, 2}, {0, -1, -1, -1}},
        {"tie at the back", {1.5, 2.5, 9.0, 9.0}, {0, 1, 2, 2}, {0, 1, -1, -1}},
        // An empty book is nobody's favourite.
        {"unpriced row", {0, 2.0, 3.0}, {-1, 0, 1}, {-1, 0, 1}},
        {"nothing priced", {0, 0}, {-1, -1}, {-1, -1}},
    };
    for (const auto& k : cases) {
        std::vector<std::unique_ptr<TContender>> own;
        std::vector<TContender*> rows;
        for (std::size_t i = 0; i < k.Prices.size(); ++i) {
            // The second vector holds plain pointers into the first, so own must live as long as
            // rows is used. Pushing more rows is fine, since the vector moves the unique_ptrs and
            // not the contenders they point to.
            own.push_back(Row(static_cast<std::int64_t>(i + 1), k.Prices[i], 0, static_cast<int>(i)));
            rows.push_back(own.back().get());
        }
        EXPECT_EQ(FavouriteRanks(rows, true), k.Joint) << k.Name;
        EXPECT_EQ(FavouriteRanks(rows, false), k.Plain) << k.Name;
    }
}

TEST(MarketModel, FavouriteTieAtTheSamePriceFollowsThePriceOrder) {
    // Same price: the earlier row of the price data ranks first, but without
    // joint favourites neither is ranked.
    auto a = Row(1, 2.0, 0, 1), b = Row(2, 2.0, 0, 0), c = Row(3, 1.5, 0, 2);
    EXPECT_EQ(FavouriteRanks({a.get(), b.get(), c.get()}, true), (std::vector<int>{1, 1, 0}));
}

TEST(MarketModel, BookPercentagesSkipMissingPrices) {
    // A row adds 100 / price to its side, so 2.0, 4.0 and 4.0 make 50 + 25 + 25 = 100. A missing
    // price adds nothing and does not divide by zero. The text has one decimal (33.3%), which is
    // dropped for a whole number (100%).
    struct Case {
        std::vector<std::pair<double, double>> Rows;  // back, lay
        double Back, Lay;
        const char* BackText;
    } cases[] = {
        {{{2.0, 2.02}, {4.0, 4.1}, {4.0, 4.2}}, 100, 100 / 2.02 + 100 / 4.1 + 100 / 4.2, "100%"},
        {{{3.0, 0}, {0, 3.05}}, 100 / 3.0, 100 / 3.05, "33.3%"},
        {{}, 0, 0, "0%"},
    };
    for (const auto& k : cases) {
        std::vector<std::unique_ptr<TContender>> own;
        std::vector<TContender*> rows;
        for (auto [b, l] : k.Rows) {
            own.push_back(Row(1, b, l));
            rows.push_back(own.back().get());
        }
        const auto p = BookPercentages(rows);
        EXPECT_NEAR(p.Back, k.Back, 1e-9);
        EXPECT_NEAR(p.Lay, k.Lay, 1e-9);
        EXPECT_EQ(BookPercentText(p.Back), k.BackText);
    }
}

TEST(MarketModel, SnapshotsRecordPricedRowsNewestFirstAndNotWhileSuspended) {
    auto clock = std::make_shared<TManualClock>();
    // With a manual clock installed, time moves only through Advance, so the times of the points
    // do not depend on how fast the test runs.
    test::TClockScope clockScope(clock);
    TMarketModel m;
    m.AddContender(Row(1, 2.0, 2.02));
    m.AddContender(Row(2, 3.0, 3.05));
    int notified = 0, listened = 0;
    m.OnPricesUpdated = [&] { ++notified; };
    // Any id other than 77 would add 100, so a total of 1 proves both a single call and the right
    // market.
    m.AddPriceListener([&](std::int64_t id) { listened += id == 77 ? 1 : 100; });

    m.Contenders(0)->LastMatchedPrice = 2.0;
    m.AddPriceSnapshot(77, 5);
    ASSERT_NE(m.History(77), nullptr);
    EXPECT_EQ(m.History(77)->Selections.size(), 2u);  // one per row on the first snapshot
    EXPECT_EQ(m.History(77)->Find(1, 0)->Count(), 1);
    // Row 2 has no last matched price. It still gets a series on the first snapshot, but an empty
    // one, unlike a row added later, for which Find returns null.
    EXPECT_EQ(m.History(77)->Find(2, 0)->Count(), 0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(listened, 1);

    m.Suspended = true;
    // The price changes during the suspension, so a point recorded by mistake would show up in the
    // count. The same 2.1 is then picked up by the first snapshot after the market resumes.
    m.Contenders(0)->LastMatchedPrice = 2.1;
    m.AddPriceSnapshot(77, 5);
    EXPECT_EQ(m.History(77)->Find(1, 0)->Count(), 1);
    EXPECT_EQ(notified, 1);

    m.Suspended = false;
    // A delay above zero is what marks new points as in play. The older point keeps the flag it
    // was recorded with, as v[1] shows.
    m.InplayDelay = 3;
    clock->Advance(5);
    m.AddPriceSnapshot(77, 5);
    const auto& v = m.History(77)->Find(1, 0)->Values;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[0].Price, 2.1);
    EXPECT_TRUE(v[0].InPlay);
    EXPECT_FALSE(v[1].InPlay);
    EXPECT_NEAR(v[0].WoM, 0, 1e-9);  // 10 against 10
    EXPECT_EQ(notified, 2);

    // A row first seen after the first snapshot has no history.
    m.AddContender(Row(3, 4, 4.1));
    m.Contenders(2)->LastMatchedPrice = 4;
    m.AddPriceSnapshot(77, 5);
    EXPECT_EQ(m.History(77)->Find(3, 0), nullptr);
}

// A market first shown while suspended starts its history once it resumes.
TEST(MarketModel, AMarketFirstSeenSuspendedRecordsOnceItResumes) {
    TMarketModel m;
    m.AddContender(Row(1, 2.0, 2.02));
    m.Contenders(0)->LastMatchedPrice = 2.0;
    int listened = 0;
    m.AddPriceListener([&](std::int64_t) { ++listened; });
    m.Suspended = true;
    // A snapshot taken while suspended must not count as the first one. If it did, it could fix
    // the set of series too early or wake the listeners, so two are taken here before the market
    // resumes.
    m.AddPriceSnapshot(78, 5);
    m.AddPriceSnapshot(78, 5);
    EXPECT_EQ(listened, 0);
    m.Suspended = false;
    m.AddPriceSnapshot(78, 5);
    ASSERT_NE(m.History(78)->Find(1, 0), nullptr);
    EXPECT_EQ(m.History(78)->Find(1, 0)->Count(), 1);
    EXPECT_EQ(listened, 1);
}

// A listener that closes another window (unregistering and freeing it)
// during a refresh: the freed one is not called.
TEST(MarketModel, AListenerRemovedByAnotherDuringARefreshIsNotCalled) {
    TMarketModel m;
    m.AddContender(Row(1, 2.0, 2.02));
    m.Contenders(0)->LastMatchedPrice = 2.0;
    auto second = std::make_unique<int>(0);
    // Declared before the first listener because that lambda captures it by reference. The real
    // handle is filled in by the second registration, before any snapshot makes the lambda run.
    int secondHandle = 0;
    m.AddPriceListener([&](std::int64_t) {
        m.RemovePriceListener(secondHandle);
        second.reset();
    });
    // Stands for a window that uses its own memory. Were it still called after the first listener
    // had reset the pointer, it would dereference null.
    secondHandle = m.AddPriceListener([&](std::int64_t) { ++*second; });
    m.AddPriceSnapshot(79, 5);
    // Null here also proves that the first listener ran, so the test cannot pass by calling
    // nobody.
    EXPECT_EQ(second, nullptr);
}

TEST(MarketModel, WhatIfDeltasForWinAndPlaceMarkets) {
    TMarketModel m;
    m.AddContender(Row(1, 2, 2.02));
    m.AddContender(Row(2, 3, 3.05));
    // A bet is given as selection, result if it comes in, result if it does not. In a win market
    // one winner means the others lost, so selection 2 carries the -5 of the bet on selection 1.
    m.RecalcWhatIf({{1, 10, -5}});
    ASSERT_TRUE(m.HasWhatIfBets());
    EXPECT_DOUBLE_EQ(m.WhatIfDelta(1, 0)->Win, 10);
    EXPECT_DOUBLE_EQ(m.WhatIfDelta(2, 0)->Win, -5);

    m.PlaceMarket = true;
    // In a place market several selections can succeed, so the two results stay with the selection
    // that was bet on and row 1 has no entry. That also shows the recalculation replaces the
    // earlier bets. The bet on 9 matches no row and must not alter the others.
    m.RecalcWhatIf({{2, 8, -4}, {9, 1, 1}});
    EXPECT_EQ(m.WhatIfDelta(1, 0), nullptr);
    EXPECT_DOUBLE_EQ(m.WhatIfDelta(2, 0)->Placed, 8);
    EXPECT_DOUBLE_EQ(m.WhatIfDelta(2, 0)->NotPlaced, -4);
}
