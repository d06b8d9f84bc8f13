/*
 * Checks price queries, the odds ladder, trade paging and clock-driven market movement against a
 * running practice server. The tests send SOAP requests through the fixture's client, and set up
 * or inspect the server's state through its control interface. Prices builds the usual request,
 * Rungs reads the ladder's legal prices, and ExpectSaneBook applies the same book rules to a reply
 * before and after the market moves. Refusal cases change one part of a request at a time and
 * compare the return code. Tests that advance the clock take their starting values first, since
 * those cannot be read again afterwards.
 */
#include "PracticeFixture.h"

#include <set>

namespace torvex::test {
namespace {

// The body without its CallId, which counts the server's calls.
std::string WithoutCallId(std::string body) {
    // The search key is 8 characters long, so p + 8 is where the value starts. For CallId="17" at
    // position 0 the closing quote is at 10 and 11 characters go, quotes included. A body without
    // the attribute is returned unchanged.
    const auto p = body.find("CallId=\"");
    if (p != std::string::npos)
        body.erase(p, body.find('"', p + 8) - p + 1);
    return body;
}

class PricesTest : public TPracticeFixture {
protected:
    // The same depth goes to both sides: -1 asks for all levels and 0 for none. The flags are
    // appended straight after a closing quote, so a non-empty value must begin with a space.
    TReply Prices(int64_t market, int depth, const std::string& flags = " WantMarketMatchedAmount=\"true\" "
                                                                       "WantSelectionsMatchedAmounts=\"true\" "
                                                                       "WantSelectionMatchedDetails=\"true\"",
                  const std::string& threshold = "0") {
        return Soap->ReadOnly("GetPrices", "<getPricesRequest ThresholdAmount=\"" + threshold +
                                               "\" NumberForPricesRequired=\"" + std::to_string(depth) +
                                               "\" NumberAgainstPricesRequired=\"" + std::to_string(depth) + "\"" +
                                               flags + "><MarketIds>" + std::to_string(market) +
                                               "</MarketIds></getPricesRequest>");
    }
    // Keeps the prices as text, and ExpectSaneBook looks them up as text. A price therefore has to
    // be written exactly as the ladder writes it, not merely be equal in number.
    std::set<std::string> Rungs() {
        std::set<std::string> out;
        const TReply ladder = Soap->ReadOnly("GetOddsLadder", "<getOddsLadderRequest PriceFormat=\"1\"/>");
        for (auto l : ladder.All("Ladder"))
            out.insert(Attr(l, "price"));
        return out;
    }
    // Best back below best lay, prices on rungs, depth ordered and thinning out.
    void ExpectSaneBook(const TReply& r, const std::set<std::string>& rungs) {
        for (auto s : r.All("Selections")) {
            // The starting values let the first level on either side pass. From then on For prices
            // must strictly fall and Against prices strictly rise, so a price listed twice also
            // fails.
            double lastFor = 1e9, lastAgainst = 0;
            for (auto p : s.children("ForSidePrices")) {
                EXPECT_TRUE(rungs.count(Attr(p, "Price"))) << Attr(p, "Price");
                EXPECT_LT(p.attribute("Price").as_double(), lastFor);
                EXPECT_GT(p.attribute("Stake").as_double(), 0);
                lastFor = p.attribute("Price").as_double();
            }
            for (auto p : s.children("AgainstSidePrices")) {
                EXPECT_TRUE(rungs.count(Attr(p, "Price"))) << Attr(p, "Price");
                EXPECT_GT(p.attribute("Price").as_double(), lastAgainst);
                lastAgainst = p.attribute("Price").as_double();
            }
            const auto bestFor = s.child("ForSidePrices"), bestAgainst = s.child("AgainstSidePrices");
            // child() returns the first element of that name, which is the best price given the
            // ordering checked above. With one side empty there is no spread to compare.
            if (bestFor && bestAgainst) {
                EXPECT_LT(bestFor.attribute("Price").as_double(), bestAgainst.attribute("Price").as_double());
            }
            // Every For price comes before every Against price.
            bool seenAgainst = false;
            for (auto c : s.children()) {
                if (std::string(c.name()) == "AgainstSidePrices")
                    seenAgainst = true;
                else
                    EXPECT_FALSE(seenAgainst && std::string(c.name()) == "ForSidePrices");
            }
        }
    }
};

TEST_F(PricesTest, TwentyRunnerMarketAtThreeLevelsAndFullDepth) {
    const TMarketIds m = Market(1, 20);
    // Stops the test here if the market has another size, because the counts below rely on twenty.
    ASSERT_EQ(m.Selections.size(), 20u);
    const auto rungs = Rungs();
    const TReply three = Prices(m.Market, 3);
    ASSERT_EQ(three.Code, 0) << three.Body;
    EXPECT_EQ(three.All("Selections").size(), 20u);
    ExpectSaneBook(three, rungs);
    for (auto s : three.All("Selections")) {
        // pugixml's named child ranges have no size(), so the levels are counted by walking them.
        // Each selection must have exactly three For levels, not just at most three.
        const auto n = std::distance(s.children("ForSidePrices").begin(), s.children("ForSidePrices").end());
        EXPECT_EQ(n, 3);
    }
    const TReply all = Prices(m.Market, -1);
    ExpectSaneBook(all, rungs);
    // Finds the deepest For side over all selections. At least one must go beyond three levels,
    // otherwise the request for full depth could not be told from the request for three.
    size_t deep = 0;
    for (auto s : all.All("Selections"))
        deep = std::max<size_t>(deep, std::distance(s.children("ForSidePrices").begin(), s.children("ForSidePrices").end()));
    EXPECT_GT(deep, 3u);

    const pugi::xml_node market = all.One("MarketPrices");
    EXPECT_EQ(Attr(market, "Id"), std::to_string(m.Market));
    EXPECT_EQ(Attr(market, "Type"), "1");
    EXPECT_EQ(Attr(market, "Status"), "2");
    EXPECT_EQ(Attr(market, "IsCurrentlyInRunning"), "false");
    EXPECT_TRUE(market.attribute("InRunningDelaySeconds"));
    // TotalMatchedAmount is the two sides together.
    EXPECT_NEAR(market.attribute("TotalMatchedAmount").as_double(),
                market.attribute("MatchedMarketForStake").as_double() +
                    market.attribute("MatchedMarketAgainstStake").as_double(),
                1e-6);
    const pugi::xml_node sel = all.One("Selections");
    for (const char* a : {"MatchedSelectionForStake", "MatchedSelectionAgainstStake", "LastMatchedPrice",
                          "LastMatchedOccurredAt", "NumberOrders"})
        EXPECT_TRUE(sel.attribute(a)) << a;
    // Without the flags the optional groups stay out.
    const TReply bare = Prices(m.Market, 1, "");
    EXPECT_FALSE(bare.One("MarketPrices").attribute("TotalMatchedAmount"));
    EXPECT_FALSE(bare.One("Selections").attribute("MatchedSelectionForStake"));
    EXPECT_FALSE(bare.One("Selections").attribute("LastMatchedPrice"));
    // No levels asked, none given.
    EXPECT_TRUE(Prices(m.Market, 0).All("ForSidePrices").empty());
}

TEST_F(PricesTest, ThresholdLeavesOutSmallLevels) {
    const TMarketIds m = Market(3, 3);
    // The best levels hold stakes of 5 and 3, both below the threshold of 10 used next. They drop
    // out, and the second levels, 1.99 with 50 and 2.04 with 40, become the first ones listed.
    Book(m.Selections[0], "[[\"2\",5],[\"1.99\",50]]", "[[\"2.02\",3],[\"2.04\",40]]");
    const TReply r = Prices(m.Market, -1, "", "10");
    // The threshold request covers the whole market, but only the first selection had its book set
    // by hand, so the others are passed over.
    for (auto s : r.All("Selections")) {
        if (s.attribute("Id").as_llong() != m.Selections[0])
            continue;
        EXPECT_EQ(Attr(s.child("ForSidePrices"), "Price"), "1.99");
        EXPECT_EQ(Attr(s.child("AgainstSidePrices"), "Price"), "2.04");
    }
}

TEST_F(PricesTest, UnknownOrTooManyMarketsAreRefused) {
    EXPECT_EQ(Prices(123, 3).Code, 8);
    std::string ids;
    // The 51 ids are all different, so code 137 comes from their number and not from the rule
    // against repeated ids, which answers 310.
    for (int i = 0; i < 51; ++i)
        ids += "<MarketIds>" + std::to_string(11000001 + i) + "</MarketIds>";
    // Leaves attributes and inner XML to the caller, because Prices can only build well-formed
    // requests for a single market.
    auto call = [&](const std::string& attrs, const std::string& inner) {
        return Soap->ReadOnly("GetPrices", "<getPricesRequest " + attrs + ">" + inner + "</getPricesRequest>").Code;
    };
    const std::string ok = "ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" NumberAgainstPricesRequired=\"3\"";
    EXPECT_EQ(call(ok, ids), 137);
    // Code 310 covers requests that are wrong in themselves: here a repeated id, then no id at
    // all, then an id that is not a number. After that come a missing threshold, a depth that is
    // not a number, and a flag that is not a boolean.
    EXPECT_EQ(call(ok, "<MarketIds>11000001</MarketIds><MarketIds>11000001</MarketIds>"), 310);
    EXPECT_EQ(call(ok, ""), 310);
    EXPECT_EQ(call(ok, "<MarketIds>eleven</MarketIds>"), 310);
    EXPECT_EQ(call("NumberForPricesRequired=\"3\" NumberAgainstPricesRequired=\"3\"", "<MarketIds>11000001</MarketIds>"), 310);
    EXPECT_EQ(call("ThresholdAmount=\"0\" NumberForPricesRequired=\"x\" NumberAgainstPricesRequired=\"3\"",
                   "<MarketIds>11000001</MarketIds>"),
              310);
    // -1 is the one negative depth used as a valid value, meaning full depth. -2 must be refused
    // rather than treated the same way.
    EXPECT_EQ(call("ThresholdAmount=\"0\" NumberForPricesRequired=\"-2\" NumberAgainstPricesRequired=\"3\"",
                   "<MarketIds>11000001</MarketIds>"),
              310);
    EXPECT_EQ(call(ok + " WantMarketMatchedAmount=\"maybe\"", "<MarketIds>11000001</MarketIds>"), 310);
    // Two different markets with the same attributes succeed. This shows that the refusals above
    // came from the part that was changed, not from the shared attributes or the id 11000001.
    EXPECT_EQ(call(ok, "<MarketIds>11000001</MarketIds><MarketIds>11000002</MarketIds>"), 0);
}

TEST_F(PricesTest, ClockStepsMoveTheMarketAndKeepItSane) {
    const TMarketIds m = Market(3, 3);
    const auto rungs = Rungs();
    const TReply before = Prices(m.Market, -1);
    // Read before the clock moves, so that the comparison at the end shows trades were added by
    // the steps.
    const std::string tradesBefore = JsonField(Selection(m.Selections[0]), "trades");
    // A resting order joins the flow; its sequence numbers only grow.
    const std::string best = Attr(before.One("Selections").child("AgainstSidePrices"), "Price");
    const TReply placed = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(m.Selections[0], "20", best, 1)));
    ASSERT_EQ(placed.Code, 0);
    int64_t lastSeq = 0;
    for (int step = 0; step < 10; ++step) {
        // Ten steps of 60 seconds make 600 seconds, which is why the clock must read 12:10:00
        // after the loop.
        Control("clock/advance", "{\"seconds\":60}");
        const TReply r = Prices(m.Market, -1);
        ASSERT_EQ(r.Code, 0);
        ExpectSaneBook(r, rungs);
        const TReply orders = Soap->Secure("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>-1"
                                                                  "</SequenceNumber></listBootstrapOrdersRequest>");
        const pugi::xml_node o = orders.One("Order");
        // Equal numbers are accepted because a step may leave the order untouched. Only a step
        // backwards fails.
        EXPECT_GE(o.attribute("SequenceNumber").as_llong(), lastSeq);
        lastSeq = o.attribute("SequenceNumber").as_llong();
        // Stake may move from unmatched to matched as the market trades, but the two must still
        // add up to the 20 that was placed.
        EXPECT_NEAR(o.attribute("MatchedStake").as_double() + o.attribute("UnmatchedStake").as_double(), 20, 1e-9);
    }
    EXPECT_EQ(JsonField(Control("clock"), "time"), "2026-01-01T12:10:00.0000000+00:00");
    EXPECT_GT(std::stoi(JsonField(Selection(m.Selections[0]), "trades")), std::stoi(tradesBefore));
    EXPECT_NE(Prices(m.Market, -1).Body, before.Body);
}

TEST_F(PricesTest, SameSeedGivesTheSameExchange) {
    const TMarketIds m = Market(1, 20);
    // Repeats seed 1 and the accounts file, and must give the same bodies as the fixture's server.
    // The server started next with seed 2 is the counterexample: without it, a server that ignored
    // its seed would also pass.
    TPracticeServer other({"--clock", "manual", "--seed", "1", "--accounts", AccountsFile});
    TSoapClient otherSoap(other.BaseUrl());
    TPracticeServer different({"--clock", "manual", "--seed", "2"});
    TSoapClient differentSoap(different.BaseUrl());
    const std::string tree = "<getEventSubTreeNoSelectionsRequest><EventClassifierIds>100004</EventClassifierIds>"
                             "</getEventSubTreeNoSelectionsRequest>";
    const std::string mine = WithoutCallId(Soap->ReadOnly("GetEventSubTreeNoSelections", tree).Body);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole response bodies.
    EXPECT_TRUE(mine == WithoutCallId(otherSoap.ReadOnly("GetEventSubTreeNoSelections", tree).Body));
    EXPECT_FALSE(mine == WithoutCallId(differentSoap.ReadOnly("GetEventSubTreeNoSelections", tree).Body));
    const std::string prices = "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"-1\" "
                               "NumberAgainstPricesRequired=\"-1\" WantSelectionMatchedDetails=\"true\"><MarketIds>" +
                               std::to_string(m.Market) + "</MarketIds></getPricesRequest>";
    // Both servers are asked for prices once and then moved on by the same 300 seconds. The bodies
    // compared below therefore show that the market's movement repeats too, not just its starting
    // state.
    Soap->ReadOnly("GetPrices", prices);
    otherSoap.ReadOnly("GetPrices", prices);
    Control("clock/advance", "{\"seconds\":300}");
    other.Control("clock/advance", "{\"seconds\":300}");
    const std::string a = WithoutCallId(Soap->ReadOnly("GetPrices", prices).Body);
    EXPECT_TRUE(a == WithoutCallId(otherSoap.ReadOnly("GetPrices", prices).Body));
}

TEST_F(PricesTest, TradesPageByTradeId) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // Recorded before the total is read, so the total includes this trade. It must also be the
    // newest one, as its id is compared with maxTradeId on each page.
    const std::string trade = Control("selection/trade", "{\"selectionId\":" + std::to_string(sel) +
                                                             ",\"price\":\"2.03\",\"stake\":\"7.5\",\"tradeType\":1}");
    const int64_t tradeId = std::stoll(JsonField(trade, "tradeId"));
    // A page of three forces the loop below to ask more than once when the selection has more than
    // three trades.
    Control("config", "{\"tradesPageSize\":3}");
    const int total = std::stoi(JsonField(Selection(sel), "trades"));
    auto page = [&](int64_t from) {
        return Soap->ReadOnly("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\"><selectionRequests "
                                                     "selectionId=\"" + std::to_string(sel) + "\" fromTradeId=\"" +
                                                         std::to_string(from) + "\"/></listSelectionTradesRequest>");
    };
    int64_t from = 0, lastId = 0;
    int seen = 0;
    std::string lastPrice;
    // The limit ends the test even if the server keeps returning pages. At three trades a page it
    // covers up to 300 trades, and stopping short shows up as a difference between seen and total.
    for (int i = 0; i < 100; ++i) {
        const TReply r = page(from);
        ASSERT_EQ(r.Code, 0);
        const pugi::xml_node st = r.One("SelectionTrades");
        EXPECT_EQ(st.attribute("maxTradeId").as_llong(), tradeId);
        for (auto t : st.children("TradeItems")) {
            ++seen;
            lastPrice = Attr(t, "price");
            EXPECT_TRUE(t.attribute("occurredAt"));
        }
        EXPECT_LE(std::distance(st.children("TradeItems").begin(), st.children("TradeItems").end()), 3);
        // The last id on this page. Zero means the page was empty, and reaching maxTradeId means
        // there is nothing left to fetch. Either one ends the paging.
        const int64_t returned = st.attribute("maxTradeIdReturned").as_llong();
        if (returned <= 0 || returned >= st.attribute("maxTradeId").as_llong())
            break;
        // Each further page must reach a higher id, otherwise the same trades would be counted
        // again.
        EXPECT_GT(returned, lastId);
        lastId = returned;
        // fromTradeId is inclusive, so the next page starts one past the last id returned.
        // Repeating that id would count its trade twice and break the comparison with total.
        from = returned + 1;
    }
    // Equality catches both a trade skipped between pages and one delivered twice.
    EXPECT_EQ(seen, total);
    EXPECT_EQ(lastPrice, "2.03");  // recorded off the ladder
    // Nothing newer: no items, maxTradeIdReturned 0.
    const TReply none = page(tradeId + 1);
    EXPECT_TRUE(none.All("TradeItems").empty());
    EXPECT_EQ(Attr(none.One("SelectionTrades"), "maxTradeIdReturned"), "0");

    auto call = [&](const std::string& inner) { return Soap->ReadOnly("ListSelectionTrades", inner).Code; };
    // An unknown currency, a missing currency and a request without selections all answer 310. An
    // unknown selection in an otherwise valid request has its own code, 11.
    EXPECT_EQ(call("<listSelectionTradesRequest currency=\"XYZ\"><selectionRequests selectionId=\"" +
                   std::to_string(sel) + "\"/></listSelectionTradesRequest>"),
              310);
    EXPECT_EQ(call("<listSelectionTradesRequest><selectionRequests selectionId=\"" + std::to_string(sel) +
                   "\"/></listSelectionTradesRequest>"),
              310);
    EXPECT_EQ(call("<listSelectionTradesRequest currency=\"GBP\"><selectionRequests selectionId=\"7\"/>"
                   "</listSelectionTradesRequest>"),
              11);
    EXPECT_EQ(call("<listSelectionTradesRequest currency=\"GBP\"/>"), 310);
}

}  // namespace
}  // namespace torvex::test
