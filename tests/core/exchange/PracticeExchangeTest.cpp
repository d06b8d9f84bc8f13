// The exchange client against the practice exchange: what the exchange sees
// of our requests and what we make of its answers.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::TPracticeServer;

namespace {

QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

class Practice : public ::testing::Test {
protected:
    void SetUp() override {
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = Server.BaseUrl();
        Api.SetEndpoints(e);
        ASSERT_TRUE(Api.Login("demo", "demo", 0));
    }

    QJsonArray Log() {
        return Json(Server.Control("log", "{\"from\":0}")).object()["entries"].toArray();
    }

    // The first market of a type under an event, from the control interface.
    QJsonObject FindMarket(int type) {
        for (auto m : Json(Server.Control("markets")).array())
            if (m.toObject()["type"].toInt() == type)
                return m.toObject();
        ADD_FAILURE() << "no market of type " << type;
        return {};
    }

    std::int64_t Id(const QJsonValue& v) { return static_cast<std::int64_t>(v.toDouble()); }

    TPracticeServer Server;
    TBetfairAPI Api;
};

}  // namespace

TEST_F(Practice, ExchangeSeesOurHeaderOnBothServices) {
    std::string text;
    ASSERT_TRUE(Api.GetTopLevelEvents(text));
    const auto log = Log();
    ASSERT_EQ(log.size(), 2);
    const auto login = log[0].toObject();
    EXPECT_EQ(login["operation"].toString(), "GetAccountBalances");
    EXPECT_EQ(login["service"].toString().toLower().contains("secure"), true);
    EXPECT_EQ(login["username"].toString(), "demo");
    EXPECT_EQ(login["applicationIdentifier"].toString(), "Torvex 1.65");
    EXPECT_TRUE(login["passwordPresent"].toBool());
    EXPECT_EQ(login["code"].toInt(), 0);
    const auto events = log[1].toObject();
    EXPECT_EQ(events["operation"].toString(), "ListTopLevelEvents");
    EXPECT_FALSE(events["passwordPresent"].toBool());  // sent empty on the read-only service
    EXPECT_EQ(events["code"].toInt(), 0);
    EXPECT_EQ(Api.CurrencyCode(), "GBP");
    EXPECT_DOUBLE_EQ(Api.MinStake(), 0.5);
}

TEST_F(Practice, WrongPasswordFailsWithTheExchangesText) {
    TBetfairAPI other;
    other.SetEndpoints(Api.Endpoints());
    try {
        other.Login("demo", "wrong", 0);
        FAIL() << "no exception";
    } catch (const EExchangeError& e) {
        EXPECT_EQ(e.Code(), 1000);
        EXPECT_NE(std::string(e.what()).find(". Error code: 1000"), std::string::npos) << e.what();
    }
}

TEST_F(Practice, EventTreeFromTopToMarkets) {
    std::string top;
    ASSERT_TRUE(Api.GetTopLevelEvents(top));
    EXPECT_NE(top.find("100004;Horse Racing;0;0"), std::string::npos) << top;
    std::string markets, events;
    ASSERT_TRUE(Api.GetEventSubTree(100003, false, markets, events));
    const auto eventLines = SplitLines(events);
    const auto marketLines = SplitLines(markets);
    ASSERT_FALSE(eventLines.empty());
    ASSERT_FALSE(marketLines.empty());
    // Every market hangs under the requested event or one of the listed events.
    std::set<std::int64_t> known{100003};
    for (const auto& l : eventLines) {
        TMenuEventLine e;
        ASSERT_TRUE(ParseMenuEventLine(l, e)) << l;
        EXPECT_TRUE(known.count(e.ParentId)) << l;
        known.insert(e.Id);
    }
    const auto all = Json(Server.Control("markets")).array();
    int football = 0;
    for (const auto& l : marketLines) {
        TMenuMarketLine m;
        ASSERT_TRUE(ParseMenuMarketLine(l, m)) << l;
        EXPECT_TRUE(known.count(m.EventId)) << l;
        ++football;
    }
    int expected = 0;
    for (auto m : all)
        if (known.count(Id(m.toObject()["eventId"])))
            ++expected;
    EXPECT_EQ(football, expected);

    std::string direct, directEvents;
    ASSERT_TRUE(Api.GetEventSubTree(100003, true, direct, directEvents));
    EXPECT_LT(SplitLines(directEvents).size(), eventLines.size());
}

TEST_F(Practice, PricesOfABookWeSet) {
    const auto market = FindMarket(3);
    const auto sels = market["selections"].toArray();
    ASSERT_GE(sels.size(), 2);
    const std::int64_t sel = Id(sels[0].toObject()["id"]);
    Server.Control("selection/book",
                   "{\"selectionId\":" + std::to_string(sel) +
                       ",\"toBack\":[[\"2.5\",\"100\"],[\"2.48\",\"50.5\"]],"
                       "\"toLay\":[[\"2.52\",\"80\"]]}");
    std::string selections, marketText, prices;
    ASSERT_TRUE(Api.GetMarketPrices(Id(market["id"]), "GBP", selections, marketText, prices));
    const auto priceLines = SplitLines(prices);
    ASSERT_EQ(priceLines.size(), SplitLines(selections).size());
    ASSERT_EQ(static_cast<int>(priceLines.size()), sels.size());
    TPriceLine line;
    ASSERT_TRUE(ParsePriceLine(priceLines[0], line));
    EXPECT_EQ(line.SelectionId, sel);
    EXPECT_EQ(priceLines[0].rfind(std::to_string(sel) + ";0;;;2.48;50.5;2.5;100;2.52;80;;;;;", 0), 0u)
        << priceLines[0];
    TMarketRecord rec;
    ASSERT_TRUE(ParseMarketRecord(marketText, rec)) << marketText;
    EXPECT_EQ(rec.MarketId, Id(market["id"]));
    EXPECT_EQ(rec.Status, "ACTIVE");
    EXPECT_EQ(rec.Currency, "GBP");
    TSelectionLine s;
    ASSERT_TRUE(ParseSelectionLine(SplitLines(selections)[0], s));
    EXPECT_EQ(s.Name, sels[0].toObject()["name"].toString().toStdString());

    ASSERT_TRUE(Api.GetMarketPricesFull(Id(market["id"]), "GBP", selections, marketText, prices));
    TFullPriceLine full;
    ASSERT_TRUE(ParseFullPriceLine(SplitLines(prices)[0], full));
    EXPECT_EQ(full.Ladder, "2.48~50.5~0~0~0~2.5~100~0~0~0~2.52~0~80~0~0");

    const auto log = Log();
    const auto last = log[log.size() - 1].toObject();
    EXPECT_EQ(last["operation"].toString(), "GetPrices");
    const auto fields = QJsonDocument(last["fields"].toObject()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(fields.contains("\"NumberForPricesRequired\":\"-1\"") ||
                fields.contains("\"NumberForPricesRequired\":-1"))
        << fields.toStdString();
}

TEST_F(Practice, TradedVolumeIsFetchedOnceAndThenOnlyNewTrades) {
    const auto market = FindMarket(3);
    const std::int64_t sel = Id(market["selections"].toArray()[1].toObject()["id"]);
    // Keys of our own, so that the process-wide cache starts empty for this test.
    const std::int64_t key1 = 900000 + sel % 1000;
    auto amountAt = [](const std::string& text, double at) {
        for (const auto& l : SplitLines(text)) {
            double price = 0, amount = 0;
            if (ParseTradedVolumeLine(l, price, amount) && std::abs(price - at) < 0.001)
                return amount;
        }
        return 0.0;
    };
    std::string first;
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", first));

    Server.Control("config", "{\"tradesPageSize\":2}");
    for (const char* t : {"2.5", "2.5", "1.01", "3.05", "2.5"})
        Server.Control("selection/trade", "{\"selectionId\":" + std::to_string(sel) +
                                              ",\"price\":\"" + t +
                                              "\",\"stake\":\"10\",\"tradeType\":1}");
    std::string second;
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", second));
    // Backers' stake plus layers' liability: 10 + 15 for each trade at 2.5.
    EXPECT_NEAR(amountAt(second, 2.5) - amountAt(first, 2.5), 75, 0.001) << second;
    EXPECT_NEAR(amountAt(second, 3.05) - amountAt(first, 3.05), 30.5, 0.001) << second;
    EXPECT_NEAR(amountAt(second, 1.01) - amountAt(first, 1.01), 10.1, 0.001) << second;
    const auto lines = SplitLines(second);
    for (size_t i = 1; i < lines.size(); ++i) {
        double p0, a0, p1, a1;
        ASSERT_TRUE(ParseTradedVolumeLine(lines[i - 1], p0, a0));
        ASSERT_TRUE(ParseTradedVolumeLine(lines[i], p1, a1));
        EXPECT_LT(p0, p1);
    }

    std::string again;  // no new trades: the same text, nothing counted twice
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", again));
    EXPECT_EQ(again, second);
}

TEST_F(Practice, PlacePollChangeAndCancelABet) {
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[0].toObject()["id"]);
    Server.Control("selection/book", "{\"selectionId\":" + std::to_string(sel) +
                                         ",\"toBack\":[[\"2.5\",\"100\"]],\"toLay\":[[\"2.6\",\"80\"]]}");
    TOrderLine o;
    o.SelectionId = sel;
    o.Price = 3.0;  // rests unmatched
    o.Stake = 5;
    o.Side = btBack;
    o.Persistence = bpNone;
    o.WithdrawalBehaviour = wbCancel;
    std::string placed;
    ASSERT_TRUE(Api.PlaceBets(WriteOrderLine(o) + "\r\n", 0, placed));
    TPlacedBetLine p;
    ASSERT_TRUE(ParsePlacedBetLine(placed, p)) << placed;
    EXPECT_GT(p.BetId, 2147483647LL);  // 64-bit on the wire
    EXPECT_EQ(p.SelectionId, sel);
    EXPECT_DOUBLE_EQ(p.Price, 3.0);
    EXPECT_DOUBLE_EQ(p.Stake, 5);
    EXPECT_EQ(Api.TransactionLog().Size(), 1u);

    const auto log = Log();
    const auto fields = QJsonDocument(log[log.size() - 1].toObject()["fields"].toObject())
                            .toJson(QJsonDocument::Compact)
                            .toStdString();
    EXPECT_NE(fields.find("WithdrawalRepriceOption"), std::string::npos) << fields;
    EXPECT_NE(fields.find("ExpectedWithdrawalSequenceNumber"), std::string::npos) << fields;

    std::string matched, unmatched;
    ASSERT_TRUE(Api.GetBets(marketId, true, matched, unmatched));
    EXPECT_EQ(matched, "");
    TBetRecord b;
    ASSERT_TRUE(ParseBetRecord(unmatched, b)) << unmatched;
    EXPECT_EQ(b.BetId, p.BetId);
    EXPECT_DOUBLE_EQ(b.Price, 3.0);
    EXPECT_DOUBLE_EQ(b.Stake, 5);
    EXPECT_EQ(b.Persistence, bpNone);

    TAmendLine a;
    a.BetId = p.BetId;
    a.SelectionId = sel;
    a.CurrentPrice = 3.0;
    a.CurrentStake = 5;
    a.Side = btBack;
    a.NewPrice = 3.05;
    a.NewStake = 7;
    a.NewPersistence = bpIP;
    std::string changed;
    ASSERT_TRUE(Api.UpdateBets(WriteAmendLine(a), 0, changed));
    ASSERT_TRUE(ParsePlacedBetLine(changed, p)) << changed;
    EXPECT_DOUBLE_EQ(p.Price, 3.05);
    EXPECT_DOUBLE_EQ(p.Stake, 7);

    ASSERT_TRUE(Api.GetBets(marketId, true, matched, unmatched));
    ASSERT_TRUE(ParseBetRecord(unmatched, b)) << unmatched;
    EXPECT_DOUBLE_EQ(b.Stake, 7);
    EXPECT_DOUBLE_EQ(b.Price, 3.05);
    EXPECT_EQ(b.Persistence, bpIP);

    std::string cancelled;
    ASSERT_TRUE(Api.CancelBets(std::to_string(p.BetId) + "\r\n", cancelled));
    TCancelAnswerLine c;
    ASSERT_TRUE(ParseCancelAnswerLine(cancelled, c)) << cancelled;
    EXPECT_EQ(c.OrderHandle, p.BetId);
    EXPECT_TRUE(c.Cancelled);
    EXPECT_DOUBLE_EQ(c.CancelledStake, 7);

    ASSERT_TRUE(Api.GetBets(marketId, true, matched, unmatched));
    EXPECT_EQ(unmatched, "");
}

TEST_F(Practice, RefusedOrderWritesNoLineAndNamesTheOrderAndCode) {
    const auto market = FindMarket(3);
    const std::int64_t sel = Id(market["selections"].toArray()[0].toObject()["id"]);
    TOrderLine good;
    good.SelectionId = sel;
    good.Price = 5.0;
    good.Stake = 2;
    good.Side = btLay;
    TOrderLine stale = good;
    stale.ExpectedSelectionResetCount = 7;  // not the selection's reset count
    stale.Price = 6.0;
    std::string text;
    try {
        Api.PlaceBets(WriteOrderLine(good) + "\r\n" + WriteOrderLine(stale), 0, text);
        FAIL() << "no exception";
    } catch (const EBetsRefused& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("1 of 2"), std::string::npos) << msg;
        EXPECT_NE(msg.find("Lay 2 at 6 on selection " + std::to_string(sel)), std::string::npos)
            << msg;
        EXPECT_NE(msg.find("Error code: 114"), std::string::npos) << msg;
        EXPECT_EQ(e.Codes(), std::vector<int>{114});
    }
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    TPlacedBetLine p;
    ASSERT_TRUE(ParsePlacedBetLine(lines[0], p));
    EXPECT_DOUBLE_EQ(p.Price, 5.0);
    EXPECT_GT(p.BetId, 0);
    int places = 0;
    for (auto entry : Log())
        if (entry.toObject()["operation"].toString() == "PlaceOrdersNoReceipt")
            ++places;
    EXPECT_EQ(places, 1);
}

TEST_F(Practice, BootstrapReadsEveryPageThenPollsChanges) {
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[0].toObject()["id"]);
    Server.Control("config", "{\"bootstrapPageSize\":2}");
    Server.Control("selection/book", "{\"selectionId\":" + std::to_string(sel) +
                                         ",\"toBack\":[[\"2.5\",\"100\"]],\"toLay\":[[\"2.6\",\"80\"]]}");
    std::string bets;
    for (double price : {4.0, 4.1, 4.2, 4.3, 4.4}) {
        TOrderLine o;
        o.SelectionId = sel;
        o.Price = price;
        o.Stake = 1;
        bets += WriteOrderLine(o) + "\r\n";
    }
    std::string placed;
    ASSERT_TRUE(Api.PlaceBets(bets, 0, placed));
    ASSERT_EQ(SplitLines(placed).size(), 5u);

    TBetfairAPI orders;  // a fresh session bootstraps
    orders.SetEndpoints(Api.Endpoints());
    ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
    std::string matched, unmatched;
    ASSERT_TRUE(orders.GetBets(marketId, true, matched, unmatched));
    EXPECT_EQ(SplitLines(unmatched).size(), 5u) << unmatched;

    TOrderLine o;
    o.SelectionId = sel;
    o.Price = 4.5;
    o.Stake = 1;
    ASSERT_TRUE(Api.PlaceBets(WriteOrderLine(o), 0, placed));
    ASSERT_TRUE(orders.GetBets(marketId, true, matched, unmatched));
    const auto lines = SplitLines(unmatched);
    ASSERT_EQ(lines.size(), 6u) << unmatched;
    TBetRecord newest;
    ASSERT_TRUE(ParseBetRecord(lines[0], newest));  // last stored first
    EXPECT_DOUBLE_EQ(newest.Price, 4.5);

    orders.Logout();
    ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
    ASSERT_TRUE(orders.GetBets(marketId, true, matched, unmatched));
    EXPECT_EQ(SplitLines(unmatched).size(), 6u);
}

TEST_F(Practice, TwoClientsCallSideBySideWhileSettingsChange) {
    TBetfairAPI orders;
    orders.SetEndpoints(Api.Endpoints());
    ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
    const std::int64_t marketId = Id(FindMarket(3)["id"]);
    std::atomic<int> failures{0};
    std::thread prices([&] {
        std::string s, m, p;
        for (int i = 0; i < 20; ++i)
            if (!Api.GetMarketPrices(marketId, "GBP", s, m, p) || p.empty())
                ++failures;
    });
    std::thread bets([&] {
        std::string matched, unmatched;
        for (int i = 0; i < 20; ++i)
            if (!orders.GetBets(marketId, true, matched, unmatched))
                ++failures;
    });
    for (int i = 0; i < 200; ++i) {  // the UI thread reads and sets meanwhile
        Api.SetProxy(false, "", 0, false, "", "");
        (void)Api.MinStake();
        (void)Api.CurrencySymbol();
        (void)orders.IsLoggedIn();
    }
    prices.join();
    bets.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Api.CallLog().Size(), 21u);  // login and twenty price polls
    EXPECT_EQ(orders.CallLog().Size(), 20u);
}
