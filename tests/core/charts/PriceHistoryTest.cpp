// The grid's price history, kept packed: what goes in comes out to the
// millisecond, the cent and 1/10000 of a price, newest first.
#include "core/charts/PriceHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace torvex;

TEST(PriceHistory, SamplesComeBackNewestFirstAsTheyWereStored) {
    TPriceValues v;
    std::vector<TPriceValue> in;
    const TDateTime t0 = TDateTime::Encode(2026, 3, 14, 9, 0, 0, 0);
    // More than two blocks, a clock set back an hour, a jump in the money too
    // big for a block, prices over the whole ladder and the in-play flag.
    for (int i = 0; i < 2 * static_cast<int>(TPriceValues::BlockSize) + 700; ++i) {
        TPriceValue p;
        p.Time = t0 + MsToDays(200.0 * i - (i > 5000 ? 3600000 : 0));
        p.Price = std::round((1.01 + (i * 37 % 99900) / 100.0) * 100) / 100;
        p.InPlay = i % 3 == 0;
        p.TotalMatched = std::round((1234.56 + i * 10.01 + (i > 7000 ? 5e7 : 0)) * 100) / 100;  // cents
        p.WoM = (i % 7 - 3) * 12.5;
        in.push_back(p);
        v.push_front(p);
    }
    ASSERT_EQ(v.size(), in.size());
    for (size_t k = 0; k < in.size(); ++k) {
        const TPriceValue& want = in[in.size() - 1 - k];
        const TPriceValue got = v[k];
        ASSERT_EQ(got.Price, want.Price) << k;
        ASSERT_EQ(got.Time, want.Time) << k;
        ASSERT_EQ(got.InPlay, want.InPlay) << k;
        ASSERT_EQ(got.TotalMatched, want.TotalMatched) << k;
        ASSERT_EQ(got.WoM, want.WoM) << k;
    }
    // Walking with the iterator sees the same, in the same order.
    size_t k = 0;
    for (const auto& p : v)
        ASSERT_EQ(p.Time, in[in.size() - 1 - k++].Time);
    EXPECT_EQ(v.front().Time, in.back().Time);
    EXPECT_EQ(v.back().Time, in.front().Time);
    // 16 bytes a sample and little besides.
    EXPECT_LT(v.MemoryBytes(), v.size() * 16 + 64 * 1024);
}

TEST(PriceHistory, ValuesItCannotHoldBecomeTheNearestItCan) {
    TPriceValues v;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    v.push_front({-3, TDateTime(46000), false, nan, inf});
    v.push_front({1e9, TDateTime(46000.5), true, -2.5, nan});
    v.push_front({2.123456, TDateTime(nan), false, 1e300, -1e300});
    EXPECT_EQ(v[2].Price, 0);
    EXPECT_EQ(v[2].TotalMatched, 0);
    EXPECT_EQ(v[2].WoM, 0);
    EXPECT_NEAR(v[1].Price, 214748.3647, 1e-9);
    EXPECT_TRUE(v[1].InPlay);
    EXPECT_EQ(v[1].TotalMatched, -2.5);
    EXPECT_EQ(v[0].Price, 2.1235);
    EXPECT_GT(v[0].TotalMatched, 1e13);
    EXPECT_TRUE(std::isfinite(v[0].WoM));
    v.clear();
    EXPECT_TRUE(v.empty());
}
