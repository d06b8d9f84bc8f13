// The data site's chart page and the trades its script reads.
#include "PracticeFixture.h"

namespace torvex::test {
namespace {

class DataSiteTest : public TPracticeFixture {
protected:
    httplib::Result Get(const std::string& path) {
        // A new client for each request, so no connection is carried over. A request that fails on
        // the way gives an empty result, which is why callers assert it before reading it.
        httplib::Client client(Server->BaseUrl());
        return client.Get(path.c_str());
    }
};

TEST_F(DataSiteTest, TheRootPageIsSelfContainedAndReadsTheFragment) {
    auto res = Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos);
    const std::string& page = res->body;
    // The backslashes are part of the text looked for: the page holds this name as a regular
    // expression.
    EXPECT_NE(page.find("gbe\\.exchange\\.datasite"), std::string::npos);  // the fragment's form
    EXPECT_NE(page.find("/datasite/trades?selectionId="), std::string::npos);
    // Nothing from elsewhere: no other host, no script or style files.
    for (const char* outside : {"http://", "https://", "src=", "<link", "@import", "//cdn"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST_F(DataSiteTest, TradesOfTheSelectionComeOldestFirst) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[1];
    // The object is left open here; each call below adds its own fields and the closing brace.
    const std::string body = "{\"selectionId\":" + std::to_string(sel);
    Control("selection/trade", body + ",\"price\":\"2.5\",\"stake\":\"10\",\"tradeType\":1}");
    Control("clock/advance", "{\"seconds\":30}");
    Control("selection/trade", body + ",\"price\":\"2.56\",\"stake\":\"4.5\",\"tradeType\":2}");

    auto res = Get("/datasite/trades?selectionId=" + std::to_string(sel));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    const auto j = practice::TJson::Parse(res->body);
    EXPECT_EQ(j.Long("selectionId"), sel);
    EXPECT_EQ(j.Long("marketId"), m.Market);
    EXPECT_FALSE(j.String("name").empty());
    // The synthetic flow trades too: find the test's two among them.
    const auto& trades = j.At("trades").Items;
    // Compares the texts as sent, so a price of "2.50" would not match "2.5". Gives the first
    // match, or -1.
    auto find = [&](const char* price, const char* stake) {
        for (size_t i = 0; i < trades.size(); ++i)
            if (trades[i].Items[1].Text == price && trades[i].Items[2].Text == stake)
                return static_cast<int>(i);
        return -1;
    };
    const int a = find("2.5", "10"), b = find("2.56", "4.5");
    // Both asserts guard the casts below, where -1 would become a huge index.
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    for (size_t i = 1; i < trades.size(); ++i)
        EXPECT_LE(trades[i - 1].Items[0].AsLong(), trades[i].Items[0].AsLong());
    // The clock was moved 30 seconds between the two trades, and times are in milliseconds.
    EXPECT_EQ(trades[static_cast<size_t>(b)].Items[0].AsLong() - trades[static_cast<size_t>(a)].Items[0].AsLong(),
              30000);

    // "1e3" is a number, but not plain digits, and is refused like the rest.
    for (const std::string& bad : {std::string("abc"), std::string(""), std::string("1e3")}) {
        auto r = Get("/datasite/trades?selectionId=" + bad);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
    }
    // A well-formed id that no selection has is answered 404, not 400.
    auto none = Get("/datasite/trades?selectionId=12345");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
}

}  // namespace
}  // namespace torvex::test
