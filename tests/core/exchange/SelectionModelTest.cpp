/*
 * Exercises the in-memory model of a selection: back, lay and traded prices with their amounts,
 * the handicap text shown after a name, copying between contenders, and two stores for traded
 * volume. Values go in unsorted and come out ordered, and asking for a depth or price that isn't
 * there gives 0 instead of an error. Several tests build up state step by step, so the order of
 * their lines matters.
 */
#include "core/exchange/ContenderTypes.h"
#include "core/exchange/PriceList.h"
#include "core/exchange/TradedVolumeCache.h"

#include <gtest/gtest.h>

using namespace torvex;

TEST(SelectionModel, PriceListsStaySortedAndGettersReadTheBestFirst) {
    TContender c;
    // Amounts are ten times the price, so a wrong pairing shows: the third best back, 2.2, must
    // give 22.
    for (double p : {2.5, 2.1, 3.0, 2.2})
        c.SetBackPrice(p, p * 10);
    for (double p : {2.6, 2.56, 3.05})
        c.SetLayPrice(p, 1);
    // Depth counts from 1. The best back is the highest price and the best lay the lowest, so over
    // lists sorted upwards the back getters count from the end and the lay getters from the start.
    EXPECT_DOUBLE_EQ(c.BackPrice(1), 3.0);
    EXPECT_DOUBLE_EQ(c.BackPrice(2), 2.5);
    EXPECT_DOUBLE_EQ(c.BackPrice(3), 2.2);
    EXPECT_DOUBLE_EQ(c.BackAmount(3), 22);
    EXPECT_DOUBLE_EQ(c.LayPrice(1), 2.56);
    EXPECT_DOUBLE_EQ(c.LayPrice(3), 3.05);
    EXPECT_EQ(c.BackPrices().size(), 4u);
    for (size_t i = 1; i < c.BackPrices().size(); ++i)
        EXPECT_LT(c.BackPrices()[i - 1].Key, c.BackPrices()[i].Key);

    c.SetBackPrice(2.5, 0);       // removes
    c.SetBackPrice(3.0, 0.0004);  // zero within 0.001: removes
    c.SetLayPrice(1.0, 10);       // not above 1: ignored
    c.SetLayPrice(2.56, -1);      // negative: ignored
    c.SetLayPrice(2.6, 7);        // replaces
    // With 2.5 and 3.0 gone, 2.1 and 2.2 remain: 2.2 is now the best, and depth 3 has nothing
    // behind it.
    EXPECT_DOUBLE_EQ(c.BackPrice(1), 2.2);
    EXPECT_DOUBLE_EQ(c.BackPrice(3), 0);  // missing depth
    EXPECT_EQ(c.LayPrices().size(), 3u);
    EXPECT_DOUBLE_EQ(c.LayAmount(2), 7);
    EXPECT_DOUBLE_EQ(c.LayPrice(4), 0);
    EXPECT_DOUBLE_EQ(c.BackPrice(0), 0);
}

TEST(SelectionModel, TradedVolumeSumsAndClearsWithItsTime) {
    TBaseContender c;
    c.SetTraded(2.02, 10);
    c.SetTraded(2.0, 5.5);
    c.TradedUpdated = TDateTime(46000.5);
    double price = 0, amount = 0;
    ASSERT_EQ(c.TradedCount(), 2);
    // Items count from 0, unlike the depths of the price getters, and are sorted: 2.0 was added
    // last and comes first.
    ASSERT_TRUE(c.TradedItem(0, price, amount));
    EXPECT_DOUBLE_EQ(price, 2.0);
    EXPECT_FALSE(c.TradedItem(2, price, amount));
    EXPECT_DOUBLE_EQ(c.TradedSum(), 15.5);
    c.ClearTraded();
    EXPECT_EQ(c.TradedCount(), 0);
    // The time goes back to 0 with the prices, so an emptied list doesn't look freshly updated.
    EXPECT_EQ(c.TradedUpdated.Value, 0);
}

TEST(SelectionModel, HandicapTexts) {
    struct {
        double Value;
        const char* Text;
    } cases[] = {{1, " +1.0"},       {-0.5, " -0.5"},       {0.75, " +0.5&+1.0"},
                 {-1.25, " -1.0&-1.5"}, {2.5, " +2.5"},     {0.25, " +0&+0.5"},
                 {-3, " -3.0"},      {10.75, " +10.5&+11.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(HandicapText(c.Value), c.Text) << c.Value;
}

TEST(SelectionModel, DisplayNameFollowsTheHandicap) {
    TContender c;
    c.Name = "Arsenal";
    EXPECT_EQ(c.DisplayName(), "Arsenal");
    c.SetHandicap(-0.75);
    // The name was already asked for once above, so SetHandicap has to renew the cached text.
    EXPECT_EQ(c.DisplayName(), "Arsenal -0.5&-1.0");
    c.SetHandicap(-0.7505);  // within 0.001: kept
    EXPECT_DOUBLE_EQ(c.Handicap(), -0.75);
    c.SetHandicap(0);
    EXPECT_EQ(c.DisplayName(), "Arsenal");
}

TEST(SelectionModel, AssignKeepsTheTargetsOwnFields) {
    TExtContender a;
    a.RowIndex = 3;
    a.SelectionId = 77;
    a.Name = "Red Rum";
    a.SetHandicap(1.5);
    a.TotalMatched = 120;
    a.ResetCount = 4;
    a.SetAsianLineId(9);
    a.SetBackPrice(2.5, 10);
    a.TradedUpdated = TDateTime(46000);
    a.Trainer = "McCain";
    a.DaysSinceLastRun = 21;
    a.SetPicture("png-bytes");

    TExtContender b;
    // Values that differ from those of a, to show which members Assign leaves alone.
    b.ResetCount = 1;
    b.SetAsianLineId(5);
    b.Name = "Old";
    (void)b.DisplayName();  // fills b's cache
    b.SetPicture("other");
    b.Assign(a);
    // Most members follow the source; the reset count, the Asian line id and the cached display
    // name remain b's own. Name itself is copied, so DisplayName can lag behind it after Assign.
    EXPECT_EQ(b.RowIndex, 3);
    EXPECT_EQ(b.SelectionId, 77);
    EXPECT_DOUBLE_EQ(b.Handicap(), 1.5);
    EXPECT_DOUBLE_EQ(b.TotalMatched, 120);
    EXPECT_EQ(b.ResetCount, 1);
    EXPECT_EQ(b.AsianLineId(), 5);
    EXPECT_EQ(b.DisplayName(), "Old");  // the cache stays
    EXPECT_DOUBLE_EQ(b.BackPrice(1), 2.5);
    EXPECT_EQ(b.TradedUpdated.Value, 46000);
    EXPECT_EQ(b.Trainer, "McCain");
    EXPECT_EQ(b.DaysSinceLastRun, 21);
    ASSERT_NE(b.Picture(), nullptr);
    EXPECT_EQ(*b.Picture(), "png-bytes");
    EXPECT_NE(b.Picture(), a.Picture());  // a copy of its own

    TExtContender none;
    // A source without a picture clears the target's; the old one must not stay with the new data.
    b.Assign(none);
    EXPECT_EQ(b.Picture(), nullptr);

    TContender plain;
    plain.Assign(a);  // a contender takes the contender part only
    EXPECT_EQ(plain.Name, "Red Rum");
}

TEST(PriceList, KeepsAmountsByPriceInOrder) {
    TPriceList l;
    l.Set(2.02, 10);
    l.Set(1.5, 3);
    l.Set(3.0, 0);       // not above 0: ignored
    l.Set(2.0, 0.0005);  // within tolerance of 0: ignored
    // Add sums with what is there, 10 + 5 = 15 at 2.02, where Set above stored a first amount.
    l.Add(2.02, 5);
    l.Add(1.995, 1);  // key 200
    ASSERT_EQ(l.Count(), 3);
    // Prices are keyed in hundredths, so 1.995 went to key 200 and reads back as 2.0, between 1.5
    // and 2.02.
    EXPECT_DOUBLE_EQ(l.PriceAt(0), 1.5);
    EXPECT_DOUBLE_EQ(l.PriceAt(1), 2.0);
    EXPECT_DOUBLE_EQ(l.AmountAt(2), 15);
    EXPECT_DOUBLE_EQ(l.Get(2.02), 15);
    EXPECT_DOUBLE_EQ(l.Get(4), 0);
    TPriceList copy;
    copy.Assign(l);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(TradedVolumeCache, OneEntryPerMarketAndSelection) {
    TTradedVolumeCache cache;
    EXPECT_EQ(cache.Find(1, 2), nullptr);
    auto m = cache.FindOrAdd(1, 2);
    EXPECT_EQ(cache.FindOrAdd(1, 2), m);
    // The order of the two numbers counts: (1, 2) and (2, 1) are separate entries, while asking
    // for the same pair again returns the same object.
    EXPECT_NE(cache.FindOrAdd(2, 1), m);
    EXPECT_EQ(cache.Count(), 2);
    TPriceList prices;
    std::int64_t last = -1;
    EXPECT_FALSE(m->GetSelection(9, last, prices));
    prices.Set(2.5, 10);
    m->SetSelection(9, 1234, prices);
    // A fresh list, so the amount found below can only come from the cache.
    TPriceList got;
    ASSERT_TRUE(m->GetSelection(9, last, got));
    EXPECT_EQ(last, 1234);
    EXPECT_DOUBLE_EQ(got.Get(2.5), 10);
}
