/*
 * Drives a practice exchange over SOAP and checks the life of an order: placing, matching,
 * queueing, repricing, cancelling, refusal and paging. Each test picks a market, in most cases
 * sets its synthetic money with Book, then sends calls as named users and reads the outcome back
 * through separate calls for balances, orders and price levels. In the assertions polarity 1 is a
 * back, which risks its stake, and polarity 2 a lay, which risks stake x (price - 1). Order status
 * reads 1 while partly matched, 2 once fully matched and 3 after a cancel.
 */
#include "PracticeFixture.h"

namespace torvex::test {
namespace {

// Figures are kept as the reply's own text, so expectations are strings such as "990" and no
// rounding enters the comparison.
struct TFunds {
    std::string Balance, Exposure, Available;
};

// The user is named on each secure call, so one test can act as both sides of a match. Place,
// Cancel and Update hand back the reply unjudged, because many tests want a failure code; Funds,
// OrderOf and Levels expect code 0 themselves.
class OrdersTest : public TPracticeFixture {
protected:
    // With allOrNothing false, a refused order gets its own ReturnCode while the others are placed
    // and the call answers 0. With true, one refused order stops the batch and its code becomes
    // the call's code. A malformed order is different: it fails the whole call even with false.
    TReply Place(const std::string& user, const std::string& password, const std::string& orders,
                 bool allOrNothing = false) {
        return Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(orders, allOrNothing), Header(user, password));
    }
    // Sends the ids exactly as given. Repeated and unknown ones stay in, since the tests rely on
    // the server to refuse them.
    TReply Cancel(const std::string& user, const std::string& password, const std::vector<int64_t>& ids) {
        std::string inner = "<cancelOrdersRequest>";
        for (int64_t id : ids)
            inner += "<OrderHandle>" + std::to_string(id) + "</OrderHandle>";
        return Soap->Secure("CancelOrders", inner + "</cancelOrdersRequest>", Header(user, password));
    }
    // Takes ready-made Order elements. The number that Place returns as OrderHandle goes in as
    // BetId here, and comes back as Id in ListBootstrapOrders.
    TReply Update(const std::string& user, const std::string& password, const std::string& orders) {
        return Soap->Secure("UpdateOrdersNoReceipt",
                            "<updateOrdersNoReceiptRequest><Orders>" + orders + "</Orders></updateOrdersNoReceiptRequest>",
                            Header(user, password));
    }
    // Each call is a new request, so the figures are those of the moment it is made. A failing
    // reply is reported, but the test carries on.
    TFunds Funds(const std::string& user, const std::string& password) {
        const TReply r = Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>", Header(user, password));
        EXPECT_EQ(r.Code, 0);
        return {Attr(r.Result, "Balance"), Attr(r.Result, "Exposure"), Attr(r.Result, "AvailableFunds")};
    }
    // The user's order with this id, from a full bootstrap.
    pugi::xml_node OrderOf(const std::string& user, const std::string& password, int64_t id, TReply& keep) {
        // The returned node is just a handle into a parsed document, so the reply it came from is
        // stored in the caller's keep and has to outlive it. Once keep is reused for another call,
        // nodes taken from it earlier must not be read again.
        keep = Soap->Secure("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>-1</SequenceNumber>"
                                                   "</listBootstrapOrdersRequest>",
                            Header(user, password));
        EXPECT_EQ(keep.Code, 0);
        // One reply is searched, so the order has to be on the first bootstrap page.
        for (auto o : keep.All("Order"))
            if (o.attribute("Id").as_llong() == id)
                return o;
        // ADD_FAILURE does not stop the test. The caller gets a null node, on which pugixml
        // lookups find nothing.
        ADD_FAILURE() << "order " << id << " not found";
        return {};
    }
    // Gives 0 both when there is no i-th order and when that order was refused and so lacks the
    // attribute. A value above 0 therefore means that the order was placed.
    static int64_t Handle(const TReply& r, size_t i = 0) {
        const auto orders = r.All("Order");
        return i < orders.size() ? orders[i].attribute("OrderHandle").as_llong() : 0;
    }
    // GetPrices levels of one selection: {"F:3@10", "A:3.05@20", ...}.
    std::vector<std::string> Levels(int64_t market, int64_t selection) {
        // Asks for the whole market and filters here, keeping the order of levels in the reply. An
        // empty result means no prices for the selection; an id that is not in the market looks
        // the same.
        const TReply r = Soap->ReadOnly("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"-1\" "
                                                     "NumberAgainstPricesRequired=\"-1\"><MarketIds>" +
                                                         std::to_string(market) + "</MarketIds></getPricesRequest>");
        EXPECT_EQ(r.Code, 0);
        std::vector<std::string> out;
        for (auto s : r.All("Selections")) {
            if (s.attribute("Id").as_llong() != selection)
                continue;
            for (auto p : s.children()) {
                const std::string name = p.name();
                // F levels are money a backer can take and A levels money a layer can take. A
                // resting back of 10 at 3 therefore shows as "A:3@10", and a resting lay shows as
                // F. Any child not named ForSidePrices is written as A.
                out.push_back(std::string(name == "ForSidePrices" ? "F:" : "A:") + Attr(p, "Price") + "@" +
                              Attr(p, "Stake"));
            }
        }
        return out;
    }
};

TEST_F(OrdersTest, BackAndLayMatchPartlyThenTheRestIsCancelled) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // With both sides emptied, the levels and matches below come from Alice's and Bob's orders
    // alone.
    Book(sel, "[]", "[]");

    const TReply placed = Place("alice", "a", OrderXml(sel, "10", "3.0", 1, 11));
    ASSERT_EQ(placed.Code, 0) << placed.Body;
    const int64_t aliceOrder = Handle(placed);
    ASSERT_GT(aliceOrder, 0);
    EXPECT_EQ(placed.One("OrderHandle").text().as_llong(), aliceOrder);
    EXPECT_EQ(Attr(placed.One("Order"), "PunterReferenceNumber"), "11");
    // A back holds its whole stake: 10 of 1000, which leaves 990.
    EXPECT_EQ(Funds("alice", "a").Exposure, "10");
    EXPECT_EQ(Funds("alice", "a").Available, "990");
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"A:3@10"}));

    // Bob lays 6 into Alice's back: she is matched in part.
    const TReply laid = Place("bob", "b", OrderXml(sel, "6", "3", 2, 1));
    ASSERT_EQ(laid.Code, 0);
    const int64_t bobOrder = Handle(laid);
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"A:3@4"}));
    const TFunds bob = Funds("bob", "b");
    // Bob holds what he would pay if the selection won: 6 x (3 - 1) = 12, and 1000 - 12 = 988.
    EXPECT_EQ(bob.Exposure, "12");
    EXPECT_EQ(bob.Available, "988");
    EXPECT_EQ(Funds("alice", "a").Exposure, "10");  // 6 matched at risk, 4 unmatched

    TReply keep;
    pugi::xml_node a = OrderOf("alice", "a", aliceOrder, keep);
    EXPECT_EQ(Attr(a, "Status"), "1");
    EXPECT_EQ(Attr(a, "UnmatchedStake"), "4");
    EXPECT_EQ(Attr(a, "MatchedStake"), "6");
    EXPECT_EQ(Attr(a, "MatchedPrice"), "3");
    // Alice's 6 at price 3 stands to win 6 x 2 = 12. Her order was resting when the match came, so
    // the 6 counts as make stake; for Bob, who came in against it, the same 6 is take stake.
    EXPECT_EQ(Attr(a, "MatchedAgainstStake"), "12");
    EXPECT_EQ(Attr(a, "TotalForSideMakeStake"), "6");
    EXPECT_EQ(Attr(a, "RequestedPrice"), "3");
    TReply keepBob;
    pugi::xml_node b = OrderOf("bob", "b", bobOrder, keepBob);
    EXPECT_EQ(Attr(b, "Status"), "2");
    EXPECT_EQ(Attr(b, "UnmatchedStake"), "0");
    EXPECT_EQ(Attr(b, "TotalForSideTakeStake"), "6");
    EXPECT_EQ(Attr(b, "Polarity"), "2");

    // The match is a trade: price, backers' stake, layers' liability, the taker laid.
    const TReply trades = Soap->ReadOnly("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\">"
                                                                "<selectionRequests selectionId=\"" +
                                                                    std::to_string(sel) + "\"/></listSelectionTradesRequest>");
    ASSERT_EQ(trades.Code, 0);
    const auto items = trades.All("TradeItems");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(Attr(items.back(), "price"), "3");
    EXPECT_EQ(Attr(items.back(), "backersStake"), "6");
    EXPECT_EQ(Attr(items.back(), "layersLiability"), "12");
    EXPECT_EQ(Attr(items.back(), "tradeType"), "2");

    // The rest of Alice's back is cancelled.
    const TReply cancelled = Cancel("alice", "a", {aliceOrder});
    ASSERT_EQ(cancelled.Code, 0) << cancelled.Body;
    EXPECT_EQ(cancelled.One("CancelledOrdersHandles").first_child().text().as_llong(), aliceOrder);
    EXPECT_EQ(Attr(cancelled.One("Order"), "cancelledForSideStake"), "4");
    EXPECT_EQ(Attr(cancelled.One("Order"), "PunterReferenceNumber"), "11");
    // The cancel reaches just the open 4. The matched 6 stays at risk, so Alice falls from 10 to 6
    // while Bob's 12 does not move.
    EXPECT_EQ(Funds("alice", "a").Exposure, "6");
    EXPECT_EQ(Funds("alice", "a").Available, "994");
    EXPECT_EQ(Funds("bob", "b").Exposure, "12");
    EXPECT_TRUE(Levels(m.Market, sel).empty());
    a = OrderOf("alice", "a", aliceOrder, keep);
    // Status 3 applies even though 6 of the order had matched. With nothing left open, a second
    // cancel of the handle answers 22, unlike an unknown handle, which answers 21.
    EXPECT_EQ(Attr(a, "Status"), "3");
    EXPECT_EQ(Attr(a, "MatchedStake"), "6");
    EXPECT_EQ(Cancel("alice", "a", {aliceOrder}).Code, 22);
}

TEST_F(OrdersTest, LayRestsForBackersAndItsRestIsCancelled) {
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[1];
    Book(sel, "[]", "[]");
    const int64_t bobOrder = Handle(Place("bob", "b", OrderXml(sel, "10", "2.5", 2)));
    ASSERT_GT(bobOrder, 0);
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"F:2.5@10"}));
    // The whole lay holds 10 x 1.5 = 15. When 4 of it is matched, liability moves from open to
    // matched at the same price and the sum stays the same.
    EXPECT_EQ(Funds("bob", "b").Exposure, "15");
    ASSERT_EQ(Place("alice", "a", OrderXml(sel, "4", "2.5", 1)).Code, 0);
    EXPECT_EQ(Funds("alice", "a").Exposure, "4");
    EXPECT_EQ(Funds("bob", "b").Exposure, "15");  // 6 matched + 9 unmatched
    const TReply c = Cancel("bob", "b", {bobOrder});
    // The reply gives the cancelled stake, 6, not the liability of 6 x 1.5 = 9 that it frees.
    // Exposure drops by that 9, from 15 to 6.
    EXPECT_EQ(Attr(c.One("Order"), "cancelledForSideStake"), "6");
    EXPECT_EQ(Funds("bob", "b").Exposure, "6");
}

TEST_F(OrdersTest, BackTakesBestPriceFirstAcrossLevels) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // The first list is money to back, the second money to lay. Alice's limit of 2.9 lets her take
    // the first two levels; 2.8 is worse than her limit and must stay untouched.
    Book(sel, "[[\"3\",5],[\"2.9\",10],[\"2.8\",10]]", "[[\"3.05\",10]]");
    const TReply r = Place("alice", "a", OrderXml(sel, "12", "2.9", 1));
    ASSERT_EQ(r.Code, 0);
    TReply keep;
    const pugi::xml_node o = OrderOf("alice", "a", Handle(r), keep);
    EXPECT_EQ(Attr(o, "Status"), "2");
    EXPECT_EQ(Attr(o, "MatchedStake"), "12");
    // The stake-weighted mean is (5 x 3 + 7 x 2.9) / 12 = 35.3 / 12 = 2.9417, shown with two
    // decimals.
    EXPECT_EQ(Attr(o, "MatchedPrice"), "2.94");  // 5 at 3 and 7 at 2.9
    // Summed level by level: 5 x 2 + 7 x 1.9 = 23.3. Working from the rounded 2.94 would give 12 x
    // 1.94 = 23.28, so this also shows that the rounded price is not used.
    EXPECT_EQ(Attr(o, "MatchedAgainstStake"), "23.3");
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"F:2.9@3", "F:2.8@10", "A:3.05@10"}));
    // Back at a price better than any on offer rests and becomes the best lay price.
    ASSERT_EQ(Place("alice", "a", OrderXml(sel, "2", "3", 1, 2)).Code, 0);
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"F:2.9@3", "F:2.8@10", "A:3@2", "A:3.05@10"}));
}

TEST_F(OrdersTest, RestingOrderWaitsBehindMoneyQueuedAhead) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // The 50 is in place before Alice's order arrives at the same price, so her 10 queues behind
    // it.
    Book(sel, "[]", "[[\"3\",50]]");
    const int64_t order = Handle(Place("alice", "a", OrderXml(sel, "10", "3", 1)));
    ASSERT_GT(order, 0);
    const std::string first = Control("selection/money", "{\"selectionId\":" + std::to_string(sel) +
                                                             ",\"polarity\":2,\"price\":\"3\",\"stake\":45}");
    // All 45 come out of the 50 ahead, which leaves 5 in front of Alice.
    EXPECT_EQ(JsonField(first, "matched"), "45");
    TReply keep;
    EXPECT_EQ(Attr(OrderOf("alice", "a", order, keep), "MatchedStake"), "0");
    const std::string second = Control("selection/money", "{\"selectionId\":" + std::to_string(sel) +
                                                              ",\"polarity\":2,\"price\":\"3\",\"stake\":9}");
    // The 9 first uses up the 5 still ahead, then takes 4 of Alice's 10, so 6 of hers stay open.
    EXPECT_EQ(JsonField(second, "matched"), "9");
    const pugi::xml_node o = OrderOf("alice", "a", order, keep);
    EXPECT_EQ(Attr(o, "MatchedStake"), "4");
    EXPECT_EQ(Attr(o, "UnmatchedStake"), "6");
    // Nobody takes the same money twice.
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"A:3@6"}));
    // A lay for more than is there takes the rest and then rests itself.
    Control("selection/money", "{\"selectionId\":" + std::to_string(sel) + ",\"polarity\":2,\"price\":\"3\",\"stake\":8}");
    // Of the 8, 6 fill Alice's order and 2 are left over, which now stand on the other side of the
    // book.
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"F:3@2"}));
    EXPECT_EQ(Attr(OrderOf("alice", "a", order, keep), "Status"), "2");
}

TEST_F(OrdersTest, RefusedOrdersCarryTheirCodeAndNoHandle) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // The best price to back is 2, so the valid companion order at 5 used in each case cannot
    // match and can be cancelled whole afterwards.
    Book(sel, "[[\"2\",10]]", "[[\"2.02\",10]]");
    const std::string before = Selection(sel);
    struct TCase {
        const char* What;
        std::string Order;
        int Code;
    } cases[] = {
        {"unknown selection", OrderXml(99999999, "10", "2", 1), 11},
        {"price off the ladder", OrderXml(sel, "10", "2.03", 1), 131},
        {"price below the ladder", OrderXml(sel, "10", "1", 1), 131},
        {"stake below the minimum", OrderXml(sel, "0.49", "2.5", 1), 131},
        {"stake in part cents", OrderXml(sel, "10.001", "2.5", 1), 131},
        {"negative stake", OrderXml(sel, "-10", "2.5", 1), 131},
        {"stale reset count",
         "<Order SelectionId=\"" + std::to_string(sel) +
             "\" Stake=\"5\" Price=\"3\" Polarity=\"1\" ExpectedSelectionResetCount=\"1\" "
             "ExpectedWithdrawalSequenceNumber=\"0\" CancelOnInRunning=\"true\" CancelIfSelectionReset=\"false\"/>",
         114},
        {"withdrawal number ahead of the market",
         "<Order SelectionId=\"" + std::to_string(sel) +
             "\" Stake=\"5\" Price=\"3\" Polarity=\"1\" ExpectedSelectionResetCount=\"0\" "
             "ExpectedWithdrawalSequenceNumber=\"1\" CancelOnInRunning=\"true\" CancelIfSelectionReset=\"false\"/>",
         136},
        {"more than the funds", OrderXml(sel, "1000.01", "3", 1), 241},
        {"lay liability above the funds", OrderXml(sel, "500", "3.05", 2), 241},
    };
    // Code 131 is shared by price and stake refusals, so the trace is what tells those cases
    // apart. The two funds cases go just past demo's 1000: one by a cent, the other because a lay
    // of 500 at 3.05 needs 500 x 2.05 = 1025.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // With all-or-nothing off the call succeeds and the order carries the code.
        const TReply r = Place("demo", "demo", c.Order + OrderXml(sel, "2", "5", 1, 9));
        ASSERT_EQ(r.Code, 0) << r.Body;
        const auto orders = r.All("Order");
        ASSERT_EQ(orders.size(), 2u);
        EXPECT_EQ(orders[0].attribute("ReturnCode").as_int(), c.Code);
        // This tests whether the attribute is present: a refused order has no handle at all,
        // rather than a handle of 0.
        EXPECT_FALSE(orders[0].attribute("OrderHandle"));
        EXPECT_EQ(orders[1].attribute("ReturnCode").as_int(), 0);
        EXPECT_GT(orders[1].attribute("OrderHandle").as_llong(), 0);
        EXPECT_EQ(r.All("OrderHandle").size(), 1u);  // the handle list holds only the placed one
        // Without this cancel the companion's 2 would stay held, and the final check for an
        // exposure of 0 would fail.
        Cancel("demo", "demo", {orders[1].attribute("OrderHandle").as_llong()});
        // All-or-nothing: nothing is placed and the call answers the first failure.
        const TReply all = Place("demo", "demo", OrderXml(sel, "2", "5", 1, 9) + c.Order, true);
        EXPECT_EQ(all.Code, c.Code);
        EXPECT_TRUE(all.All("OrderHandles").empty());
        for (auto o : all.All("Order"))
            EXPECT_FALSE(o.attribute("OrderHandle"));
    }
    EXPECT_EQ(Funds("demo", "demo").Exposure, "0");
    // Cancelled orders left nothing behind; the synthetic money is as it was.
    EXPECT_EQ(JsonField(Selection(sel), "toBack"), JsonField(before, "toBack"));
    EXPECT_EQ(Levels(m.Market, sel), (std::vector<std::string>{"F:2@10", "A:2.02@10"}));
}

TEST_F(OrdersTest, AllOrNothingCountsTheFundsOfTheWholeBatch) {
    const TMarketIds m = Market(1, 3);
    Book(m.Selections[0], "[]", "[]");
    // 12 + 10 fits in 20 EUR only one at a time.
    const std::string two = OrderXml(m.Selections[0], "12", "4", 1, 1) + OrderXml(m.Selections[0], "10", "4", 1, 2);
    // Either order alone fits in 20, so 241 can come only from a check on their sum of 22.
    const TReply all = Place("poor", "p", two, true);
    EXPECT_EQ(all.Code, 241);
    // The refused batch held no funds, so the same two orders start from 20 again: 12 is accepted,
    // and 10 does not fit in the remaining 8.
    const TReply each = Place("poor", "p", two, false);
    EXPECT_EQ(each.Code, 0);
    EXPECT_EQ(each.All("Order")[0].attribute("ReturnCode").as_int(), 0);
    EXPECT_EQ(each.All("Order")[1].attribute("ReturnCode").as_int(), 241);
    EXPECT_EQ(Funds("poor", "p").Available, "8");
}

TEST_F(OrdersTest, MalformedOrdersAreInvalidParametersAndPlaceNothing) {
    const TMarketIds m = Market(1, 3);
    const std::string s = std::to_string(m.Selections[0]);
    // The withdrawal number is left out, so that a case can add it misspelt while the rest of the
    // order stays valid.
    const std::string common = "ExpectedSelectionResetCount=\"0\" CancelOnInRunning=\"true\" CancelIfSelectionReset=\"false\"";
    // These values fail as request parameters, whereas a well-formed order with an unacceptable
    // value gets its own ReturnCode. The "yes" case builds the same text twice, once to edit and
    // once to search. The search has to hit, because replace throws on npos; 6 is the length of
    // "true" with its quotes.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"old spelling of the withdrawal number",
         "<Order SelectionId=\"" + s + "\" Stake=\"5\" Price=\"3\" Polarity=\"1\" ExpectedWithdrawlSequenceNumber=\"0\" " + common + "/>"},
        {"empty ExpiresAt", OrderXml(m.Selections[0], "5", "3", 1, 1, " ExpiresAt=\"\"")},
        {"NaN stake", OrderXml(m.Selections[0], "NaN", "3", 1)},
        {"text for a price", OrderXml(m.Selections[0], "5", "three", 1)},
        {"exponent", OrderXml(m.Selections[0], "5e1", "3", 1)},
        {"polarity 3", OrderXml(m.Selections[0], "5", "3", 3)},
        {"reset count above a byte",
         "<Order SelectionId=\"" + s + "\" Stake=\"5\" Price=\"3\" Polarity=\"1\" ExpectedSelectionResetCount=\"256\" "
         "ExpectedWithdrawalSequenceNumber=\"0\" CancelOnInRunning=\"true\" CancelIfSelectionReset=\"false\"/>"},
        {"boolean as yes", OrderXml(m.Selections[0], "5", "3", 1, 1, "").replace(
                               OrderXml(m.Selections[0], "5", "3", 1, 1, "").find("\"true\""), 6, "\"yes\"")},
        {"selection id as text", "<Order SelectionId=\"abc\" Stake=\"5\" Price=\"3\" Polarity=\"1\" "
                                 "ExpectedWithdrawalSequenceNumber=\"0\" " + common + "/>"},
        {"selection id beyond 64 bits", "<Order SelectionId=\"99999999999999999999999\" Stake=\"5\" Price=\"3\" "
                                        "Polarity=\"1\" ExpectedWithdrawalSequenceNumber=\"0\" " + common + "/>"},
    };
    for (const auto& [what, order] : cases) {
        SCOPED_TRACE(what);
        // A valid order stands in front, so one malformed element is shown to cost the whole call
        // even with all-or-nothing off. HTTP still answers 200; the failure is in the reply code.
        const TReply r = Place("demo", "demo", OrderXml(m.Selections[0], "2", "900", 1, 7) + order);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Code, 310) << r.Body;
        EXPECT_TRUE(r.All("OrderHandle").empty());
    }
    // Written by hand to leave out the all-or-nothing flag that PlaceInner is given. A missing
    // flag is refused, not read as false.
    const TReply noFlag = Soap->Secure("PlaceOrdersNoReceipt", "<placeOrdersNoReceiptRequest><Orders>" +
                                                                   OrderXml(m.Selections[0], "2", "900", 1) +
                                                                   "</Orders></placeOrdersNoReceiptRequest>");
    EXPECT_EQ(noFlag.Code, 310);
    // Asks the server for its orders directly, so one that was placed without being mentioned in a
    // reply would still show up.
    EXPECT_EQ(Control("orders"), "[]");
    // A valid ExpiresAt in the past is its own refusal.
    const TReply past = Place("demo", "demo", OrderXml(m.Selections[0], "2", "900", 1, 1,
                                                       " ExpiresAt=\"2020-01-01T00:00:00.0000000+00:00\""));
    EXPECT_EQ(past.All("Order")[0].attribute("ReturnCode").as_int(), 305);
}

TEST_F(OrdersTest, UpdateChangesTheStakeByDeltaAndMovesThePrice) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[[\"2.5\",20]]", "[[\"3\",20]]");
    // A back at 3.5 asks for more than the 2.5 on offer, so the order rests and can be updated.
    const int64_t id = Handle(Place("demo", "demo", OrderXml(sel, "10", "3.5", 1)));
    ASSERT_GT(id, 0);
    // A bet of 0 selects the order under test; another value aims the update at a different id.
    auto upd = [&](const std::string& delta, const std::string& price, int64_t bet = 0) {
        return "<Order BetId=\"" + std::to_string(bet ? bet : id) + "\" DeltaStake=\"" + delta + "\" Price=\"" + price +
               "\" ExpectedSelectionResetCount=\"0\" ExpectedWithdrawalSequenceNumber=\"0\"/>";
    };
    // DeltaStake is added to the open stake: 10 + 5 = 15 here, then 15 - 3 = 12 in the next
    // update.
    TReply r = Update("demo", "demo", upd("5", "3.5"));
    ASSERT_EQ(r.Code, 0);
    EXPECT_EQ(Attr(r.One("Order"), "BetId"), std::to_string(id));
    EXPECT_EQ(Attr(r.One("Order"), "ReturnCode"), "0");
    TReply keep;
    EXPECT_EQ(Attr(OrderOf("demo", "demo", id, keep), "UnmatchedStake"), "15");
    EXPECT_EQ(Funds("demo", "demo").Exposure, "15");
    r = Update("demo", "demo", upd("-3", "3.5"));
    EXPECT_EQ(Attr(OrderOf("demo", "demo", id, keep), "UnmatchedStake"), "12");
    // Per-order refusals; the call itself succeeds.
    struct TCase {
        const char* What;
        std::string Order;
        int Code;
    } cases[] = {
        {"no change", upd("0", "3.5"), 306},
        {"off the ladder", upd("0", "3.33"), 131},
        {"below the minimum", upd("-11.6", "3.5"), 131},
        {"unknown order", upd("1", "3.5", 123456), 21},
        {"more than the funds", upd("2000", "3.5"), 241},
    };
    // The cases can share one order because a refused update changes nothing, so each starts from
    // 12 open. That makes -11.6 leave 0.4, which is under the minimum, and 2000 more go beyond the
    // 1000 in the account.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        r = Update("demo", "demo", c.Order);
        EXPECT_EQ(r.Code, 0);
        EXPECT_EQ(Attr(r.One("Order"), "ReturnCode"), std::to_string(c.Code));
    }
    EXPECT_EQ(Attr(OrderOf("demo", "demo", id, keep), "UnmatchedStake"), "12");
    // Someone else's order is unknown to this user.
    EXPECT_EQ(Attr(Update("alice", "a", upd("1", "3.5")).One("Order"), "ReturnCode"), "21");
    // The old spelling of the withdrawal number is a malformed call.
    EXPECT_EQ(Update("demo", "demo",
                     "<Order BetId=\"" + std::to_string(id) +
                         "\" DeltaStake=\"1\" Price=\"3.5\" ExpectedSelectionResetCount=\"0\" "
                         "ExpectedWithdrawlSequenceNumber=\"0\"/>")
                  .Code,
              310);
    // Two updates of one order in the same call fail together, and neither is applied: the order
    // still has 12 open for the next step.
    EXPECT_EQ(Update("demo", "demo", upd("1", "3.5") + upd("2", "3.5")).Code, 299);
    // A new price that crosses the book matches at once.
    r = Update("demo", "demo", upd("0", "2.5"));
    // A delta of 0 is accepted when the price changes. The new limit of 2.5 meets the 20 on offer
    // there, so all 12 match.
    EXPECT_EQ(Attr(r.One("Order"), "ReturnCode"), "0");
    const pugi::xml_node o = OrderOf("demo", "demo", id, keep);
    EXPECT_EQ(Attr(o, "Status"), "2");
    EXPECT_EQ(Attr(o, "MatchedStake"), "12");
    EXPECT_EQ(Attr(o, "MatchedPrice"), "2.5");
    // A fully matched order has nothing open to change and answers 22, the code a repeated cancel
    // gets.
    EXPECT_EQ(Attr(Update("demo", "demo", upd("1", "2.5")).One("Order"), "ReturnCode"), "22");
}

TEST_F(OrdersTest, CancelChecksEveryHandleFirst) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[]", "[]");
    const int64_t a = Handle(Place("demo", "demo", OrderXml(sel, "5", "4", 1, 1)));
    const int64_t b = Handle(Place("demo", "demo", OrderXml(sel, "5", "4.1", 1, 2)));
    // The first handle is a real open order, yet the unknown 42 beside it fails the whole call.
    // Another user's handle gets the same 21 as an unknown one, so the reply does not reveal that
    // the order exists.
    EXPECT_EQ(Cancel("demo", "demo", {a, 42}).Code, 21);
    EXPECT_EQ(Cancel("alice", "a", {a}).Code, 21);
    EXPECT_EQ(Cancel("demo", "demo", {a, a}).Code, 299);
    // Just two orders exist, so most of these 51 ids are unknown as well. The answer 137 instead
    // of 21 shows that the number of handles is judged before the handles themselves.
    std::vector<int64_t> many(51);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = a + static_cast<int64_t>(i);
    EXPECT_EQ(Cancel("demo", "demo", many).Code, 137);
    // A request without handles is malformed; it is not taken as a cancel of nothing or of
    // everything.
    EXPECT_EQ(Soap->Secure("CancelOrders", "<cancelOrdersRequest/>").Code, 310);
    EXPECT_EQ(Funds("demo", "demo").Exposure, "10");  // nothing was cancelled by those
    const TReply both = Cancel("demo", "demo", {a, b});
    EXPECT_EQ(both.Code, 0);
    EXPECT_EQ(both.All("Order").size(), 2u);
    EXPECT_EQ(Funds("demo", "demo").Exposure, "0");
}

TEST_F(OrdersTest, BootstrapPagesAndChangesFollowSequenceNumbers) {
    const TMarketIds m = Market(1, 3);
    Book(m.Selections[0], "[]", "[]");
    // With two orders to a page, the five below fill three pages, and a fourth, empty reply ends
    // the loop.
    Control("config", "{\"bootstrapPageSize\":2}");
    std::vector<int64_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Handle(Place("demo", "demo", OrderXml(m.Selections[0], "2", "10", 1, i + 1))));
    auto boot = [&](int64_t seq) {
        return Soap->Secure("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>" + std::to_string(seq) +
                                                       "</SequenceNumber><wantSettledOrdersOnUnsettledMarkets>false"
                                                       "</wantSettledOrdersOnUnsettledMarkets></listBootstrapOrdersRequest>");
    };
    std::vector<int64_t> seen;
    // The next request starts from next, lastSeq is the last number seen, and max is the maximum
    // named by the latest reply. Starting lastSeq at -1 lets the first order pass the strict
    // comparison.
    int64_t next = -1, max = 0, lastSeq = -1;
    // Four calls are expected; the bound keeps the test from running forever if pages repeat.
    for (int page = 0; page < 10; ++page) {
        const TReply r = boot(next);
        ASSERT_EQ(r.Code, 0);
        max = r.Result.attribute("MaximumSequenceNumber").as_llong();
        const auto orders = r.All("Order");
        if (orders.empty()) {
            EXPECT_TRUE(r.All("Orders").empty());  // left out, not empty
            break;
        }
        EXPECT_LE(orders.size(), 2u);
        for (auto o : orders) {
            // Since lastSeq carries over from page to page, an order repeated on the next page
            // fails here. One that is skipped shows up when seen is compared with ids.
            EXPECT_GT(o.attribute("SequenceNumber").as_llong(), lastSeq);
            lastSeq = o.attribute("SequenceNumber").as_llong();
            seen.push_back(o.attribute("Id").as_llong());
        }
        next = lastSeq;
    }
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(lastSeq, max);

    // Changes since the maximum: only what moved afterwards.
    auto changed = [&](int64_t seq) {
        return Soap->Secure("ListOrdersChangedSince", "<listOrdersChangedSinceRequest><SequenceNumber>" +
                                                          std::to_string(seq) + "</SequenceNumber></listOrdersChangedSinceRequest>");
    };
    // The number given is an exclusive lower bound. Nothing has changed after max, so no order
    // comes back.
    TReply r = changed(max);
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(r.All("Order").empty());
    // Cancelling gives the order a new sequence number above max, and that is how the change is
    // found. The other four keep their numbers and stay out of the list.
    Cancel("demo", "demo", {ids[2]});
    r = changed(max);
    ASSERT_EQ(r.All("Order").size(), 1u);
    EXPECT_EQ(r.All("Order")[0].attribute("Id").as_llong(), ids[2]);
    EXPECT_GT(r.All("Order")[0].attribute("SequenceNumber").as_llong(), max);
    EXPECT_EQ(Attr(r.All("Order")[0], "Status"), "3");
    // The bootstrap takes -1 as its starting point, but this call refuses it.
    EXPECT_EQ(changed(-1).Code, 310);
    // Another user's orders never show.
    EXPECT_TRUE(Soap->Secure("ListOrdersChangedSince", "<listOrdersChangedSinceRequest><SequenceNumber>0"
                                                       "</SequenceNumber></listOrdersChangedSinceRequest>",
                             Header("alice", "a"))
                    .All("Order")
                    .empty());
}

TEST_F(OrdersTest, KillTypesDropOrKeepTheUnmatchedRest) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    // Just 4 can be matched at 3, so an order for 10 leaves 6 for the kill type to decide on.
    Book(sel, "[[\"3\",4]]", "[]");
    // Fill-and-kill: 4 matched, the rest dropped at once.
    const std::string fak = OrderXml(sel, "10", "3", 1, 1);
    // The edit is made on a copy, at a position found in the unchanged text. The 12 is the length
    // of KillType="4" with its quotes.
    const TReply r = Place("demo", "demo", std::string(fak).replace(fak.find("KillType=\"4\""), 12, "KillType=\"2\""));
    TReply keep;
    const pugi::xml_node o = OrderOf("demo", "demo", Handle(r), keep);
    EXPECT_EQ(Attr(o, "MatchedStake"), "4");
    EXPECT_EQ(Attr(o, "UnmatchedStake"), "0");
    EXPECT_EQ(Attr(o, "OrderFillType"), "2");
    EXPECT_EQ(Funds("demo", "demo").Exposure, "4");
    // Kill type 4 with threshold 0 rests like a normal order.
    const TReply rests = Place("demo", "demo", OrderXml(sel, "10", "3", 1, 2));
    // The first order used up the 4 on offer, so nothing can match and all 10 stay open.
    EXPECT_EQ(Attr(OrderOf("demo", "demo", Handle(rests), keep), "UnmatchedStake"), "10");
}

}  // namespace
}  // namespace torvex::test
