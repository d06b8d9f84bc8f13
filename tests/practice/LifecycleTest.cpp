#include "PracticeFixture.h"

namespace torvex::test {
namespace {

class LifecycleTest : public TPracticeFixture {
protected:
    TReply Prices(int64_t market) {
        return Soap->ReadOnly("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"-1\" "
                                           "NumberAgainstPricesRequired=\"-1\"><MarketIds>" +
                                               std::to_string(market) + "</MarketIds></getPricesRequest>");
    }
    int PlaceCode(const std::string& order) {
        const TReply r = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(order));
        EXPECT_EQ(r.Code, 0);
        return r.One("Order").attribute("ReturnCode").as_int(-1);
    }
    std::string MarketJson(int64_t market) const { return "{\"marketId\":" + std::to_string(market) + "}"; }
    pugi::xml_node Order(int64_t id, TReply& keep) {
        keep = Soap->Secure("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>-1</SequenceNumber>"
                                                   "</listBootstrapOrdersRequest>");
        for (auto o : keep.All("Order"))
            if (o.attribute("Id").as_llong() == id)
                return o;
        return {};
    }
};

TEST_F(LifecycleTest, SuspendedAndInactiveMarketsRefuseOrders) {
    const TMarketIds m = Market(3, 3);
    Control("market/suspend", MarketJson(m.Market));
    const TReply suspended = Prices(m.Market);
    EXPECT_EQ(suspended.Code, 0);
    EXPECT_EQ(Attr(suspended.One("MarketPrices"), "Status"), "3");
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[0], "2", "500", 1)), 15);
    Control("market/resume", MarketJson(m.Market));
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[0], "2", "500", 1)), 0);
    Control("market/status", "{\"marketId\":" + std::to_string(m.Market) + ",\"status\":1}");
    EXPECT_EQ(Prices(m.Market).Code, 16);
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[0], "2", "500", 1)), 15);
    Control("market/status", "{\"marketId\":" + std::to_string(m.Market) + ",\"status\":2}");
    Control("selection/status", "{\"selectionId\":" + std::to_string(m.Selections[1]) + ",\"status\":3}");
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[1], "2", "500", 1)), 17);
}

TEST_F(LifecycleTest, WithdrawingCancelsOrdersAndCountsTheWithdrawalNumber) {
    const TMarketIds m = Market(1, 5);
    Book(m.Selections[0], "[]", "[]");
    const TReply placed = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(m.Selections[0], "5", "4", 1)));
    const int64_t id = placed.One("Order").attribute("OrderHandle").as_llong();
    const std::string w = Control("selection/withdraw", "{\"selectionId\":" + std::to_string(m.Selections[0]) +
                                                            ",\"deductionFactor\":\"12.5\"}");
    EXPECT_EQ(JsonField(w, "withdrawalSequenceNumber"), "1");
    TReply keep;
    EXPECT_EQ(Attr(Order(id, keep), "Status"), "3");
    const TReply r = Prices(m.Market);
    EXPECT_EQ(Attr(r.One("MarketPrices"), "WithdrawalSequenceNumber"), "1");
    for (auto s : r.All("Selections"))
        if (s.attribute("Id").as_llong() == m.Selections[0]) {
            EXPECT_EQ(Attr(s, "Status"), "4");
            EXPECT_EQ(Attr(s, "DeductionFactor"), "12.5");
            EXPECT_FALSE(s.first_child());
        }
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[0], "2", "500", 1)), 17);
    // An older withdrawal number is still accepted; a newer one is not.
    EXPECT_EQ(PlaceCode(OrderXml(m.Selections[1], "2", "500", 1)), 0);
    const std::string ahead = "<Order SelectionId=\"" + std::to_string(m.Selections[1]) +
                              "\" Stake=\"2\" Price=\"500\" Polarity=\"1\" ExpectedSelectionResetCount=\"0\" "
                              "ExpectedWithdrawalSequenceNumber=\"2\" CancelOnInRunning=\"true\" "
                              "CancelIfSelectionReset=\"false\"/>";
    EXPECT_EQ(PlaceCode(ahead), 136);
}

TEST_F(LifecycleTest, InRunningCancelsWhatAskedAndHoldsNewOrdersForTheDelay) {
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[[\"3\",10]]", "[]");
    const std::string asked = "CancelOnInRunning=\"true\"";
    std::string keepInPlay = OrderXml(sel, "2", "3.5", 1, 1);
    keepInPlay.replace(keepInPlay.find(asked), asked.size(), "CancelOnInRunning=\"false\"");
    const int64_t cancelled = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "2", "4", 1, 2)))
                                  .One("Order").attribute("OrderHandle").as_llong();
    const int64_t kept = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(keepInPlay))
                             .One("Order").attribute("OrderHandle").as_llong();
    Control("market/inrunning", "{\"marketId\":" + std::to_string(m.Market) + ",\"delaySeconds\":5}");
    TReply keep;
    EXPECT_EQ(Attr(Order(cancelled, keep), "Status"), "3");
    EXPECT_EQ(Attr(Order(kept, keep), "Status"), "1");
    const TReply r = Prices(m.Market);
    EXPECT_EQ(Attr(r.One("MarketPrices"), "IsCurrentlyInRunning"), "true");
    EXPECT_EQ(Attr(r.One("MarketPrices"), "InRunningDelaySeconds"), "5");

    // A new back is held: the money at 3 stays untouched until the delay has passed.
    const TReply held = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "4", "3", 1, 3)));
    ASSERT_EQ(held.Code, 0);
    const int64_t id = held.One("Order").attribute("OrderHandle").as_llong();
    EXPECT_EQ(JsonField(Selection(sel), "toBack"), "[[\"3\"");
    EXPECT_EQ(Soap->Secure("CancelOrders", "<cancelOrdersRequest><OrderHandle>" + std::to_string(id) +
                                               "</OrderHandle></cancelOrdersRequest>").Code,
              293);
    const TReply upd = Soap->Secure("UpdateOrdersNoReceipt",
                                    "<updateOrdersNoReceiptRequest><Orders><Order BetId=\"" + std::to_string(id) +
                                        "\" DeltaStake=\"1\" Price=\"3\" ExpectedSelectionResetCount=\"0\" "
                                        "ExpectedWithdrawalSequenceNumber=\"0\"/></Orders></updateOrdersNoReceiptRequest>");
    EXPECT_EQ(Attr(upd.One("Order"), "ReturnCode"), "293");
    Control("clock/advance", "{\"seconds\":4}");
    EXPECT_EQ(Attr(Order(id, keep), "MatchedStake"), "0");
    Control("clock/advance", "{\"seconds\":1}");
    // In running the flow moves fast, so the price it met is any at 3 or better.
    const pugi::xml_node o = Order(id, keep);
    EXPECT_EQ(Attr(o, "MatchedStake"), "4");
    EXPECT_GE(o.attribute("MatchedPrice").as_double(), 3.0);
}

TEST_F(LifecycleTest, InjectedFaultsHitTheNextCallsOfAnOperation) {
    const TMarketIds m = Market(3, 3);
    const std::string prices = "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" "
                               "NumberAgainstPricesRequired=\"3\"><MarketIds>" + std::to_string(m.Market) +
                               "</MarketIds></getPricesRequest>";
    Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"status\",\"code\":406,\"count\":2}");
    EXPECT_EQ(Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>").Code, 0);  // other operations pass
    EXPECT_EQ(Soap->ReadOnly("GetPrices", prices).Code, 406);
    EXPECT_EQ(Soap->ReadOnly("GetPrices", prices).Code, 406);
    EXPECT_EQ(Soap->ReadOnly("GetPrices", prices).Code, 0);
    EXPECT_EQ(Control("faults"), "[]");

    Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"http500\"}");
    const TReply http500 = Soap->ReadOnly("GetPrices", prices);
    EXPECT_EQ(http500.Status, 500);
    EXPECT_NE(http500.Body.find("soap:Server"), std::string::npos);

    Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"malformed\"}");
    const TReply malformed = Soap->ReadOnly("GetPrices", prices);
    EXPECT_EQ(malformed.Status, 200);
    pugi::xml_document d;
    EXPECT_FALSE(d.load_string(malformed.Body.c_str()));

    Control("faults/add", "{\"operation\":\"*\",\"kind\":\"canned\",\"body\":\"<x/>\"}");
    EXPECT_EQ(Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>").Body, "<x/>");

    Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"close\"}");
    TSoapClient fresh(Server->BaseUrl());
    const TReply closed = fresh.ReadOnly("GetPrices", prices);
    EXPECT_NE(closed.Code, 0);
    EXPECT_TRUE(closed.Body.size() < 100);
    EXPECT_EQ(fresh.ReadOnly("GetPrices", prices).Code, 0);  // the next call is served

    Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"delay\",\"ms\":20}");
    EXPECT_EQ(Soap->ReadOnly("GetPrices", prices).Code, 0);

    // A refused order call places nothing.
    Control("faults/add", "{\"operation\":\"PlaceOrdersNoReceipt\",\"kind\":\"status\",\"code\":271}");
    EXPECT_EQ(Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(m.Selections[0], "2", "500", 1))).Code, 271);
    EXPECT_EQ(Control("orders"), "[]");
    Control("faults/add", "{\"kind\":\"http500\",\"count\":5}");
    Control("faults/clear");
    EXPECT_EQ(Control("faults"), "[]");
    EXPECT_THROW(Control("faults/add", "{\"kind\":\"explode\"}"), std::runtime_error);
    EXPECT_THROW(Control("faults/add", "{\"kind\":\"status\"}"), std::runtime_error);
}

}  // namespace
}  // namespace torvex::test
