#include "PracticeFixture.h"

namespace torvex::test {
namespace {

class GarbageTest : public TPracticeFixture {};

// Whatever arrives, the answer is an error, the process lives on and the
// book and the orders are as they were.
TEST_F(GarbageTest, GarbageGetsAnErrorAndChangesNothing) {
    const TMarketIds m = Market(1, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[[\"2\",10],[\"1.98\",5]]", "[[\"2.04\",10]]");
    ASSERT_EQ(Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "3", "2.5", 1))).Code, 0);
    const std::string bookBefore = Selection(sel);
    const std::string ordersBefore = Control("orders");
    const std::string s = std::to_string(sel);

    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    std::string wide = "<Orders>";
    for (int i = 0; i < 5000; ++i)
        wide += OrderXml(sel, "2", "2", 1, i);
    wide += "</Orders>";
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"empty", ""},
        {"text", "hello exchange"},
        {"binary", std::string("\x00\xff\xfe\x01<\x02", 6)},
        {"unclosed", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"},
        {"deeply nested", deep},
        {"doctype with entities",
         "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>&b;</soap:Body></soap:Envelope>"},
        {"empty body element", Envelope("", "").replace(Envelope("", "").find("<soap:Body>"), std::string::npos,
                                                          "<soap:Body/></soap:Envelope>")},
        {"body holding text", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "PlaceOrdersNoReceipt</soap:Body></soap:Envelope>"},
        {"too many orders", Envelope("PlaceOrdersNoReceipt", "<placeOrdersNoReceiptRequest>" + wide +
                                                                 "<WantAllOrNothingBehaviour>false"
                                                                 "</WantAllOrNothingBehaviour></placeOrdersNoReceiptRequest>")},
        {"orders without wrapper", Envelope("PlaceOrdersNoReceipt", "<placeOrdersNoReceiptRequest>" +
                                                                        OrderXml(sel, "2", "2", 1) +
                                                                        "</placeOrdersNoReceiptRequest>")},
        {"no request element", Envelope("PlaceOrdersNoReceipt", "")},
        {"request in another namespace",
         Envelope("PlaceOrdersNoReceipt", "<placeOrdersNoReceiptRequest xmlns=\"urn:x\"><Orders>" + OrderXml(sel, "2", "2", 1) +
                                              "</Orders><WantAllOrNothingBehaviour>false</WantAllOrNothingBehaviour>"
                                              "</placeOrdersNoReceiptRequest>")},
        {"huge stake", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "99999999999999999999", "2", 1)))},
        {"stake at the limit", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "999999999999", "1000", 2)))},
        {"infinite price", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "2", "INF", 1)))},
        {"NaN stake", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "NaN", "2", 1)))},
        {"negative price", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "2", "-2", 1)))},
        {"hex stake", Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "0x10", "2", 1)))},
        {"update with huge delta",
         Envelope("UpdateOrdersNoReceipt", "<updateOrdersNoReceiptRequest><Orders><Order BetId=\"3000000001\" "
                                           "DeltaStake=\"-999999999999\" Price=\"2.5\" ExpectedSelectionResetCount=\"0\" "
                                           "ExpectedWithdrawalSequenceNumber=\"0\"/></Orders></updateOrdersNoReceiptRequest>")},
        {"cancel unknown", Envelope("CancelOrders", "<cancelOrdersRequest><OrderHandle>1</OrderHandle></cancelOrdersRequest>")},
        {"cancel text", Envelope("CancelOrders", "<cancelOrdersRequest><OrderHandle>one</OrderHandle></cancelOrdersRequest>")},
        {"cancel duplicates", Envelope("CancelOrders", "<cancelOrdersRequest><OrderHandle>3000000001</OrderHandle>"
                                                       "<OrderHandle>3000000001</OrderHandle></cancelOrdersRequest>")},
        {"bootstrap with text", Envelope("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>x"
                                                                "</SequenceNumber></listBootstrapOrdersRequest>")},
        {"bootstrap beyond 64 bits", Envelope("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>"
                                                                     "99999999999999999999999</SequenceNumber>"
                                                                     "</listBootstrapOrdersRequest>")},
    };
    for (const auto& [what, body] : bodies) {
        SCOPED_TRACE(what);
        const TReply r = Soap->Post(kSecure, body);
        // An error answer: a fault, a failed call, or every order refused on its own.
        bool refused = r.Status == 500 || (r.Status == 200 && r.Code > 0);
        if (r.Status == 200 && r.Code == 0) {
            refused = !r.All("Order").empty();
            for (auto o : r.All("Order"))
                refused = refused && o.attribute("ReturnCode").as_int() > 0;
        }
        EXPECT_TRUE(refused) << r.Status << " " << r.Body.substr(0, 400);
        ASSERT_TRUE(Server->Running());
    }
    // Wrong types and unknown ids on the read-only side.
    const std::vector<std::string> readOnly = {
        Envelope("GetPrices", "<getPricesRequest ThresholdAmount=\"NaN\" NumberForPricesRequired=\"3\" "
                              "NumberAgainstPricesRequired=\"3\"><MarketIds>" + std::to_string(m.Market) +
                                  "</MarketIds></getPricesRequest>"),
        Envelope("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3.5\" "
                              "NumberAgainstPricesRequired=\"3\"><MarketIds>1</MarketIds></getPricesRequest>"),
        Envelope("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" "
                              "NumberAgainstPricesRequired=\"3\"><MarketIds>-1</MarketIds></getPricesRequest>"),
        Envelope("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\"><selectionRequests selectionId=\"" +
                                            s + "\" fromTradeId=\"soon\"/></listSelectionTradesRequest>"),
        Envelope("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\"><selectionRequests selectionId=\"" +
                                            s + "\"/><selectionRequests selectionId=\"" + s +
                                            "\"/></listSelectionTradesRequest>"),
        Envelope("GetEventSubTreeNoSelections", "<getEventSubTreeNoSelectionsRequest WantDirectDescendentsOnly=\"perhaps\">"
                                                "<EventClassifierIds>100004</EventClassifierIds>"
                                                "</getEventSubTreeNoSelectionsRequest>"),
        Envelope("GetOddsLadder", "<getOddsLadderRequest PriceFormat=\"300\"/>"),
    };
    for (const auto& body : readOnly) {
        const TReply r = Soap->Post(kReadOnly, body);
        EXPECT_EQ(r.Status, 200);
        EXPECT_GT(r.Code, 0) << body;
    }
    // 50 MB: refused before it is read.
    const std::string huge = Envelope("GetPrices", std::string(50 * 1024 * 1024, ' '));
    httplib::Client big(Server->BaseUrl());
    auto res = big.Post(kReadOnly, huge, "text/xml");
    if (res) {
        EXPECT_GE(res->status, 400);
    }
    ASSERT_TRUE(Server->Running());

    EXPECT_EQ(Selection(sel), bookBefore);
    EXPECT_EQ(Control("orders"), ordersBefore);
    // And it still serves.
    EXPECT_EQ(Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>").Code, 0);
}

TEST_F(GarbageTest, ControlRefusesWhatItCannotRead) {
    const TMarketIds m = Market(1, 3);
    const std::string s = std::to_string(m.Selections[0]);
    const std::string before = Selection(m.Selections[0]);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"clock/advance", "{\"seconds\":-5}"},
        {"clock/advance", "{\"seconds\":\"soon\"}"},
        {"clock/advance", "{\"seconds\":99999999999999999}"},
        {"clock/set", "{\"time\":\"2020-01-01T00:00:00Z\"}"},
        {"clock/set", "{\"time\":\"tomorrow\"}"},
        {"selection/book", "{\"selectionId\":" + s + ",\"toBack\":[[\"2.03\",5]]}"},
        {"selection/book", "{\"selectionId\":" + s + ",\"toBack\":[[\"2.1\",5]],\"toLay\":[[\"2\",5]]}"},
        {"selection/book", "{\"selectionId\":" + s + ",\"toBack\":[[\"2\",-5]]}"},
        {"selection/book", "{\"selectionId\":" + s + ",\"toBack\":\"lots\"}"},
        {"selection/money", "{\"selectionId\":" + s + ",\"polarity\":3,\"price\":2,\"stake\":5}"},
        {"selection/money", "{\"selectionId\":" + s + ",\"polarity\":1,\"price\":2,\"stake\":1e400}"},
        {"selection/trade", "{\"selectionId\":" + s + ",\"price\":\"0.5\",\"stake\":5}"},
        {"selection/fair", "{\"selectionId\":1,\"price\":2}"},
        {"selection", "{\"selectionId\":\"x\"}"},
        {"nothing/here", "{}"},
        {"clock", "[1,2"},
        {"clock", "{\"a\":1,}"},
        {"orders", std::string(40, '[')},
    };
    for (const auto& [path, body] : bad) {
        SCOPED_TRACE(path + " " + body);
        EXPECT_THROW(Control(path, body), std::runtime_error);
    }
    EXPECT_TRUE(Server->Running());
    EXPECT_EQ(Selection(m.Selections[0]), before);
}

}  // namespace
}  // namespace torvex::test
