// A kept-open connection that dies after the request went out: calls that
// change orders are not sent a second time (the exchange may have carried out
// the first), price calls still are.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::TPracticeServer;

namespace {

QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

class SendOnceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = Server.BaseUrl();
        Api.SetEndpoints(e);
        ASSERT_TRUE(Api.LoginLocal("demo", "demo", "GBP", 0));
        for (auto m : Json(Server.Control("markets")).array()) {
            const auto market = m.toObject();
            if (market["status"].toInt() != 2)
                continue;
            Market = market["id"].toInteger();
            Selection = market["selections"].toArray()[0].toObject()["id"].toInteger();
            break;
        }
        ASSERT_NE(Selection, 0);
        // Nobody to match: every bet rests.
        Server.Control("selection/book",
                       "{\"selectionId\":" + std::to_string(Selection) + ",\"toBack\":[],\"toLay\":[]}");
    }
    std::string Line(double price) const {
        TOrderLine o;
        o.SelectionId = Selection;
        o.Price = price;
        o.Stake = 2;
        o.Side = btBack;
        return WriteOrderLine(o);
    }
    int Orders() { return static_cast<int>(Json(Server.Control("orders", "{\"user\":\"demo\"}")).array().size()); }
    int Logged(const char* operation) {
        int n = 0;
        for (auto e : Json(Server.Control("log", "{\"from\":0}")).object()["entries"].toArray())
            n += e.toObject()["operation"].toString() == operation;
        return n;
    }
    void DropAfterRunning(const char* operation) {
        Server.Control("faults/add", std::string("{\"operation\":\"") + operation +
                                         "\",\"kind\":\"drop\",\"run\":true}");
    }

    TPracticeServer Server;
    TBetfairAPI Api;
    std::int64_t Market = 0, Selection = 0;
};

TEST_F(SendOnceTest, OrderCallsLostAfterSendingAreNotSentAgain) {
    std::string text;
    ASSERT_TRUE(Api.PlaceBets(Line(5.0), 0, text));  // the connection stays open after this
    TPlacedBetLine first;
    ASSERT_TRUE(ParsePlacedBetLine(text, first)) << text;

    DropAfterRunning("PlaceOrdersNoReceipt");
    EXPECT_THROW(Api.PlaceBets(Line(6.0), 0, text), ETransportError);
    EXPECT_EQ(Orders(), 2);  // the one the exchange carried out, and no copy
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 2);

    ASSERT_TRUE(Api.PlaceBets(Line(7.0), 0, text));  // a fresh connection works
    EXPECT_EQ(Orders(), 3);

    DropAfterRunning("CancelOrders");
    EXPECT_THROW(Api.CancelBets(std::to_string(first.BetId), text), ETransportError);
    EXPECT_EQ(Logged("CancelOrders"), 1);

    // A price call is read-only: sent again, it answers.
    std::string selections, market, prices;
    ASSERT_TRUE(Api.GetMarketPrices(Market, "GBP", selections, market, prices));
    Server.Control("faults/add", "{\"operation\":\"GetPrices\",\"kind\":\"drop\",\"run\":true}");
    EXPECT_TRUE(Api.GetMarketPrices(Market, "GBP", selections, market, prices));
}

}  // namespace
