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

#include <chrono>
#include <thread>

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
    // The exchange's log shows `n` calls of the operation (sent ahead, they come on their own).
    bool WaitLogged(const char* operation, int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Logged(operation) < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Logged(operation) == n;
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

// An order call sent ahead reaches the exchange before the call that follows
// it is made; that call takes its answer and sends nothing again, also when
// the connection dies after the exchange acted.
TEST_F(SendOnceTest, OrderCallsSentAheadGoOutOnceAndAnswerTheCallThatFollows) {
    std::string text;
    ASSERT_TRUE(Api.PlaceBets(Line(4.0), 0, text));  // opens the connection a send ahead uses
    EXPECT_TRUE(Api.SendPlaceAhead(Line(5.0), 0));
    ASSERT_TRUE(WaitLogged("PlaceOrdersNoReceipt", 2));
    EXPECT_EQ(Orders(), 2);
    ASSERT_TRUE(Api.PlaceBets(Line(5.0), 0, text));
    TPlacedBetLine placed;
    ASSERT_TRUE(ParsePlacedBetLine(text, placed)) << text;
    EXPECT_GT(placed.BetId, 0);
    EXPECT_EQ(placed.Price, 5.0);
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 2);

    EXPECT_TRUE(Api.SendCancelAhead(std::to_string(placed.BetId)));
    EXPECT_FALSE(Api.SendCancelAhead(std::to_string(placed.BetId))) << "one call ahead at a time";
    ASSERT_TRUE(WaitLogged("CancelOrders", 1));
    ASSERT_TRUE(Api.CancelBets(std::to_string(placed.BetId), text));
    EXPECT_NE(text.find(std::to_string(placed.BetId)), std::string::npos) << text;
    EXPECT_EQ(Logged("CancelOrders"), 1);

    DropAfterRunning("PlaceOrdersNoReceipt");
    Api.SendPlaceAhead(Line(6.0), 0);
    try {
        Api.PlaceBets(Line(6.0), 0, text);
        ADD_FAILURE() << "a lost answer was reported as an answer";
    } catch (const ETransportError& e) {
        EXPECT_NE(std::string(e.what()).find("may still have taken the bets"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Orders(), 3);
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 3);

    // A call that does not follow its send ahead still goes out, once, after it.
    Api.SendPlaceAhead(Line(8.0), 0);
    ASSERT_TRUE(Api.PlaceBets(Line(9.0), 0, text));
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 5);
    EXPECT_EQ(Orders(), 5);

    // A call in progress on the session: the send ahead (the UI thread's)
    // does not wait for it, and the call that follows sends, once.
    Server.Control("faults/add", R"({"operation":"GetPrices","kind":"delay","ms":1000})");
    std::thread slow([&] {
        std::string selections, market, prices;
        Api.GetMarketPrices(Market, "GBP", selections, market, prices);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the call is under way
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(Api.SendPlaceAhead(Line(10.0), 0));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500))
        << "the send ahead waited for the call in progress";
    EXPECT_EQ(Logged("GetPrices"), 0) << "the call had already ended";  // logged when it answers
    slow.join();
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 5);
    ASSERT_TRUE(Api.PlaceBets(Line(10.0), 0, text));
    EXPECT_EQ(Logged("PlaceOrdersNoReceipt"), 6);
}

}  // namespace
