// The exchange client against the practice exchange: what the exchange sees
// of our requests and what we make of its answers.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/StubExchange.h"
#include "core/exchange/TradedVolumeCache.h"
#include "core/platform/Clock.h"
#include "support/ClockScope.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::TPracticeServer;
using torvex::test::TStubExchange;

namespace {

// A manual clock that reports every wait and the moment waited for, so a
// test can see a call wait without sleeping.
class TWaitWatchingClock final : public IClock {
public:
    TDateTime Now() const override { return Manual.Now(); }
    TDateTime NowUtc() const override { return Manual.NowUtc(); }
    // The target is recorded even if its time has already come, so an empty list means that
    // WaitUntil was not called at all. The time is checked again after each wake-up, because a
    // move may fall short of the target.
    void WaitUntil(TDateTime t) override {
        std::unique_lock lock(Lock);
        Targets.push_back(t.ToUnixMs());
        ++Waiting;
        while (Manual.Now() < t) {
            // Tells AdvanceMs that the present time has been seen and was too early. Lock is held
            // from this line until wait() releases it, so the next move cannot slip in between.
            Looked = Moves;
            Settled.notify_all();
            Moved.wait(lock);
        }
        --Waiting;
        // AdvanceMs may be waiting for the last waiter to leave, so leaving has to wake it as
        // well.
        Settled.notify_all();
    }
    // Moves the time, then returns once every waiter has looked at it: a
    // waiter still waiting afterwards has seen the new time and waits on.
    void AdvanceMs(std::int64_t ms) {
        // Time and Moves change under the lock. Otherwise a waiter could compare with the old
        // time, miss the notification and sleep on.
        std::unique_lock lock(Lock);
        Manual.AdvanceMs(static_cast<double>(ms));
        ++Moves;
        Moved.notify_all();
        // Example: a call waits for +500 and the clock goes from +100 to +499. The waiter wakes,
        // finds it too early, sets Looked to Moves and sleeps again, so this returns with one
        // waiter left.
        Settled.wait(lock, [&] { return Waiting == 0 || Looked == Moves; });
    }
    int Waiters() const {
        std::scoped_lock lock(Lock);
        return Waiting;
    }
    std::vector<std::int64_t> WaitTargets() const {
        std::scoped_lock lock(Lock);
        return Targets;
    }

private:
    TManualClock Manual;
    mutable std::mutex Lock;
    std::condition_variable Moved, Settled;
    int Waiting = 0;
    // Moves counts the calls of AdvanceMs; Looked is the value of Moves a waiter last saw before
    // it went back to sleep.
    std::int64_t Moves = 0, Looked = 0;
    std::vector<std::int64_t> Targets;
};

// Text that is not valid JSON gives a null document, whose array and object are empty, so a bad
// answer shows up as missing data in the tests.
QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

class Practice : public ::testing::Test {
protected:
    // Both service addresses lead to the one practice server. The login is a real request, so it
    // is the first entry in the server's log. If it fails, the test body is not run.
    void SetUp() override {
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = Server.BaseUrl();
        Api.SetEndpoints(e);
        ASSERT_TRUE(Api.Login("demo", "demo", 0));
    }

    // Asks from entry 0, so the answer holds everything since the server started, the login
    // included. Tests therefore compare sizes or look at the last entry.
    QJsonArray Log() {
        return Json(Server.Control("log", "{\"from\":0}")).object()["entries"].toArray();
    }

    // The first market of a type under an event, from the control interface.
    QJsonObject FindMarket(int type) {
        for (auto m : Json(Server.Control("markets")).array())
            if (m.toObject()["type"].toInt() == type)
                return m.toObject();
        // ADD_FAILURE records the failure but does not end the test. The caller goes on with an
        // empty object, whose ids read as 0.
        ADD_FAILURE() << "no market of type " << type;
        return {};
    }

    // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53. A value that is
    // not a number reads as 0.
    std::int64_t Id(const QJsonValue& v) { return static_cast<std::int64_t>(v.toDouble()); }

    // The logged requests of one operation, oldest first.
    std::vector<QJsonObject> Requests(const QString& operation) {
        // The list is fetched anew on each call, so a test can take its size before an action and
        // compare afterwards.
        std::vector<QJsonObject> out;
        for (auto e : Log())
            if (e.toObject()["operation"].toString() == operation)
                out.push_back(e.toObject());
        return out;
    }

    // Both sides are passed as JSON text, a list of price and stake pairs given as strings, such
    // as [["2.5","100"]]. An empty list leaves that side without offers.
    void SetBook(std::int64_t sel, const std::string& toBack, const std::string& toLay) {
        Server.Control("selection/book", "{\"selectionId\":" + std::to_string(sel) +
                                             ",\"toBack\":" + toBack + ",\"toLay\":" + toLay + "}");
    }

    // Returns one line without a line end; callers joining several orders put CR LF between them.
    static std::string Order(std::int64_t sel, TBidType side, double price, double stake) {
        TOrderLine o;
        o.SelectionId = sel;
        o.Side = side;
        o.Price = price;
        o.Stake = stake;
        o.Persistence = bpNone;
        o.WithdrawalBehaviour = wbCancel;
        return WriteOrderLine(o);
    }

    // Declared before Api, so it is destroyed after it and the client goes away while its server
    // still exists.
    TPracticeServer Server;
    TBetfairAPI Api;
};

}  // namespace

TEST_F(Practice, ExchangeSeesOurHeaderOnBothServices) {
    std::string text;
    ASSERT_TRUE(Api.GetTopLevelEvents(text));
    const auto log = Log();
    // The fixture's login is the first entry and the call above the second.
    ASSERT_EQ(log.size(), 2);
    const auto login = log[0].toObject();
    // The login is done by asking for the account balances on the secure service, which is the one
    // that gets the password.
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

// Uses a second client, so the fixture's logged-in session plays no part. The exchange's own text
// must reach the caller with the code added at the end.
TEST_F(Practice, WrongPasswordFailsWithTheExchangesText) {
    TBetfairAPI other;
    other.SetEndpoints(Api.Endpoints());
    try {
        other.Login("demo", "wrong", 0);
        // Reached only if the login does not throw; FAIL then ends the test here.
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
        // The parent is looked up before the event's own id is added, so this also checks the
        // order: a parent has to be listed before its children. The set starts with the requested
        // event, which has no line itself.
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
    // Counts the same markets from the server's own list. The loop above shows that no line is out
    // of place, and this shows that none is missing.
    int expected = 0;
    for (auto m : all)
        if (known.count(Id(m.toObject()["eventId"])))
            ++expected;
    EXPECT_EQ(football, expected);

    std::string direct, directEvents;
    ASSERT_TRUE(Api.GetEventSubTree(100003, true, direct, directEvents));
    // With true only the direct children are listed, so there must be fewer lines than for the
    // whole tree.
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
    // Selections and prices are matched by position, so both texts need the same number of lines.
    ASSERT_EQ(priceLines.size(), SplitLines(selections).size());
    ASSERT_EQ(static_cast<int>(priceLines.size()), sels.size());
    TPriceLine line;
    ASSERT_TRUE(ParsePriceLine(priceLines[0], line));
    EXPECT_EQ(line.SelectionId, sel);
    // rfind with position 0 tests whether the line starts with this text. The back prices run from
    // low to high, so the best one, 2.5, stands next to the first lay price, 2.52. Depths without
    // an offer leave empty fields.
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
    // Each price takes five fields: the price, the amount to back, the amount to lay and two more.
    // So 2.48 has 50.5 in the second field, and 2.52 has 80 in the third.
    EXPECT_EQ(full.Ladder, "2.48~50.5~0~0~0~2.5~100~0~0~0~2.52~0~80~0~0");

    const auto log = Log();
    const auto last = log[log.size() - 1].toObject();
    EXPECT_EQ(last["operation"].toString(), "GetPrices");
    const auto fields = QJsonDocument(last["fields"].toObject()).toJson(QJsonDocument::Compact);
    // The log may show the number as text or as a plain number; both are accepted. The -1 is what
    // the full-depth call sends.
    EXPECT_TRUE(fields.contains("\"NumberForPricesRequired\":\"-1\"") ||
                fields.contains("\"NumberForPricesRequired\":-1"))
        << fields.toStdString();
}

TEST_F(Practice, TradedVolumeIsFetchedOnceAndThenOnlyNewTrades) {
    const auto market = FindMarket(3);
    const std::int64_t sel = Id(market["selections"].toArray()[1].toObject()["id"]);
    // Keys of our own, so that the process-wide cache starts empty for this test.
    const std::int64_t key1 = 900000 + sel % 1000;
    // A price that is not in the text counts as 0, so the differences below also work for prices
    // not traded before.
    auto amountAt = [](const std::string& text, double at) {
        for (const auto& l : SplitLines(text)) {
            double price = 0, amount = 0;
            if (ParseTradedVolumeLine(l, price, amount) && std::abs(price - at) < 0.001)
                return amount;
        }
        return 0.0;
    };
    std::string first;
    // The practice market may have trades already, so this first reading is the base and only the
    // increase is checked later.
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", first));

    // Five trades at two to a page need at least three pages, so reading only the first would give
    // too little.
    Server.Control("config", "{\"tradesPageSize\":2}");
    for (const char* t : {"2.5", "2.5", "1.01", "3.05", "2.5"})
        Server.Control("selection/trade", "{\"selectionId\":" + std::to_string(sel) +
                                              ",\"price\":\"" + t +
                                              "\",\"stake\":\"10\",\"tradeType\":1}");
    std::string second;
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", second));
    // Backers' stake plus layers' liability: 10 + 15 for each trade at 2.5.
    EXPECT_NEAR(amountAt(second, 2.5) - amountAt(first, 2.5), 75, 0.001) << second;
    // At 3.05 the liability is 10 x 2.05 = 20.5, which with the stake makes 30.5. At 1.01 it is
    // 0.1, which makes 10.1.
    EXPECT_NEAR(amountAt(second, 3.05) - amountAt(first, 3.05), 30.5, 0.001) << second;
    EXPECT_NEAR(amountAt(second, 1.01) - amountAt(first, 1.01), 10.1, 0.001) << second;
    const auto lines = SplitLines(second);
    for (size_t i = 1; i < lines.size(); ++i) {
        double p0, a0, p1, a1;
        ASSERT_TRUE(ParseTradedVolumeLine(lines[i - 1], p0, a0));
        ASSERT_TRUE(ParseTradedVolumeLine(lines[i], p1, a1));
        // Strictly rising prices also mean that each price has one line, with its trades added up.
        EXPECT_LT(p0, p1);
    }

    auto cached = TradedVolume()->Find(key1, Id(market["id"]));
    ASSERT_TRUE(cached);
    std::int64_t lastBefore = 0;
    TPriceList before;
    ASSERT_TRUE(cached->GetSelection(sel, lastBefore, before));
    const auto lastTrade = Id(Json(Server.Control("selection", "{\"selectionId\":" +
                                                                   std::to_string(sel) + "}"))
                                  .object()["lastTradeId"]);
    // The cache must stand at the exchange's newest trade, since the next request starts from
    // there.
    EXPECT_EQ(lastBefore, lastTrade);

    std::string again;  // no new trades: the same text, nothing counted twice
    ASSERT_TRUE(Api.GetTradedVolume(key1, Id(market["id"]), sel, "GBP", again));
    EXPECT_EQ(again, second);
    const auto asked = Requests("ListSelectionTrades").back()["fields"].toObject();
    // Asking from the id after the last one known keeps that trade from being counted a second
    // time.
    EXPECT_EQ(asked["selectionRequests"].toObject()["fromTradeId"].toString().toStdString(),
              std::to_string(lastTrade + 1));
    std::int64_t lastAfter = 0;
    TPriceList after;
    ASSERT_TRUE(cached->GetSelection(sel, lastAfter, after));
    EXPECT_EQ(lastAfter, lastBefore);
    // The text above could match by rounding alone, so the cached amounts are compared as well.
    ASSERT_EQ(after.Count(), before.Count());
    for (int i = 0; i < after.Count(); ++i) {
        EXPECT_DOUBLE_EQ(after.PriceAt(i), before.PriceAt(i));
        EXPECT_DOUBLE_EQ(after.AmountAt(i), before.AmountAt(i));
    }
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
    // The line end after the last order must not be read as a second, empty order.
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
    // The poll is forced, so it does not wait for the half second between order polls; the same
    // goes for the later polls in this test.
    ASSERT_TRUE(Api.GetBets(marketId, true, matched, unmatched));
    // Nothing matched means an empty text, not an empty line.
    EXPECT_EQ(matched, "");
    TBetRecord b;
    ASSERT_TRUE(ParseBetRecord(unmatched, b)) << unmatched;
    EXPECT_EQ(b.BetId, p.BetId);
    EXPECT_DOUBLE_EQ(b.Price, 3.0);
    EXPECT_DOUBLE_EQ(b.Stake, 5);
    EXPECT_EQ(b.Persistence, bpNone);

    // An amend line carries the present price and stake beside the new ones. NewStake is the new
    // total, not an addition: 5 becomes 7, as the answer confirms.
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
    // Reads into the same p, so the cancel below uses the bet id from this answer.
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
    // The cancelled stake is the amended 7, not the 5 first placed.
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
    // A copy of the good order, with the reset count as the reason for refusal and another price
    // to tell the two apart in the message.
    TOrderLine stale = good;
    stale.ExpectedSelectionResetCount = 7;  // not the selection's reset count
    stale.Price = 6.0;
    std::string text;
    try {
        // Both orders go in one call. The call throws because of the second, but text must still
        // hold the line of the first: that bet exists on the exchange, and the caller has to learn
        // its id.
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
    // Only the accepted order has a line. The refused one is named in the message by side, stake,
    // price and selection.
    ASSERT_EQ(lines.size(), 1u) << text;
    TPlacedBetLine p;
    ASSERT_TRUE(ParsePlacedBetLine(lines[0], p));
    EXPECT_DOUBLE_EQ(p.Price, 5.0);
    EXPECT_GT(p.BetId, 0);
    // One request for both orders also shows that the refused order was not sent again.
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
    // With two orders to a page the five bets below need at least three pages.
    Server.Control("config", "{\"bootstrapPageSize\":2}");
    Server.Control("selection/book", "{\"selectionId\":" + std::to_string(sel) +
                                         ",\"toBack\":[[\"2.5\",\"100\"]],\"toLay\":[[\"2.6\",\"80\"]]}");
    std::string bets;
    // All these prices are above the 2.5 on offer in the book, so the bets stay unmatched and must
    // all turn up in the first poll.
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

    // Placed by the other client, so the polling session can learn of it only from the exchange.
    TOrderLine o;
    o.SelectionId = sel;
    o.Price = 4.5;
    o.Stake = 1;
    ASSERT_TRUE(Api.PlaceBets(WriteOrderLine(o), 0, placed));
    ASSERT_TRUE(orders.GetBets(marketId, true, matched, unmatched));
    const auto lines = SplitLines(unmatched);
    // Five bets from the bootstrap and one from the change poll. A bootstrap repeated on top of
    // the stored bets would show more.
    ASSERT_EQ(lines.size(), 6u) << unmatched;
    TBetRecord newest;
    ASSERT_TRUE(ParseBetRecord(lines[0], newest));  // last stored first
    EXPECT_DOUBLE_EQ(newest.Price, 4.5);

    // After logging out, the session must read its bets afresh. Had the old ones been kept, the
    // new bootstrap could list them twice; six lines show that it does not.
    orders.Logout();
    ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
    ASSERT_TRUE(orders.GetBets(marketId, true, matched, unmatched));
    EXPECT_EQ(SplitLines(unmatched).size(), 6u);
}

TEST_F(Practice, TwoClientsCallSideBySideWhileSettingsChange) {
    TBetfairAPI orders;
    orders.SetEndpoints(Api.Endpoints());
    ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
    // Looked up before the threads start; it goes through the control interface and so adds
    // nothing to the call logs checked below.
    const std::int64_t marketId = Id(FindMarket(3)["id"]);
    std::atomic<int> failures{0};
    // Ten polls each: twenty data requests fit the exchange's limit for one
    // second, and no request manager throttles these two clients.
    std::thread prices([&] {
        // Each thread has its own result strings, so the two clients and their settings are what
        // the threads share.
        std::string s, m, p;
        for (int i = 0; i < 10; ++i)
            if (!Api.GetMarketPrices(marketId, "GBP", s, m, p) || p.empty())
                ++failures;
    });
    std::thread bets([&] {
        std::string matched, unmatched;
        for (int i = 0; i < 10; ++i)
            if (!orders.GetBets(marketId, true, matched, unmatched))
                ++failures;
    });
    // Sets the proxy and reads settings while requests are under way. The values do not change the
    // proxy; the point is that the access overlaps with the calls.
    for (int i = 0; i < 200; ++i) {  // the UI thread reads and sets meanwhile
        Api.SetProxy(false, "", 0, false, "", "");
        (void)Api.MinStake();
        (void)Api.CurrencySymbol();
        (void)orders.IsLoggedIn();
    }
    prices.join();
    bets.join();
    EXPECT_EQ(failures.load(), 0);
    // Api logged in with a real request, which makes 1 + 10. The other client used LoginLocal,
    // which is not logged as a call, and so has 10.
    EXPECT_EQ(Api.CallLog().Size(), 11u);  // login and ten price polls
    EXPECT_EQ(orders.CallLog().Size(), 10u);
}

TEST_F(Practice, SuspendedSelectionsAreLeftOutAndWithdrawnOnesOnlyListedAsRemoved) {
    const auto market = FindMarket(1);  // a race's Win market
    const std::int64_t marketId = Id(market["id"]);
    const auto sels = market["selections"].toArray();
    // Three selections are given a part below, and at least one more must remain untouched.
    ASSERT_GE(sels.size(), 4);
    const std::int64_t priced = Id(sels[0].toObject()["id"]);
    const std::int64_t suspended = Id(sels[1].toObject()["id"]);
    const std::int64_t withdrawn = Id(sels[2].toObject()["id"]);
    const std::string withdrawnName = sels[2].toObject()["name"].toString().toStdString();
    Server.Control("selection/status",
                   "{\"selectionId\":" + std::to_string(suspended) + ",\"status\":3}");
    Server.Control("selection/withdraw", "{\"selectionId\":" + std::to_string(withdrawn) +
                                             ",\"deductionFactor\":\"12.5\"}");
    // After the withdrawal, which reprices the rest of the field.
    SetBook(priced, "[[\"2.5\",\"100\"],[\"2.48\",\"50.5\"]]",
            "[[\"2.52\",\"80\"],[\"2.54\",\"20\"],[\"2.56\",\"10\"]]");

    // Both calls must leave out the same selections, though they write prices in different forms.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full depth" : "three deep");
        std::string selections, marketText, prices;
        ASSERT_TRUE(full ? Api.GetMarketPricesFull(marketId, "GBP", selections, marketText, prices)
                         : Api.GetMarketPrices(marketId, "GBP", selections, marketText, prices));
        const auto priceLines = SplitLines(prices);
        const auto selectionLines = SplitLines(selections);
        // The suspended and the withdrawn selection are both missing from the prices and from the
        // selection list.
        EXPECT_EQ(static_cast<int>(priceLines.size()), sels.size() - 2);
        EXPECT_EQ(selectionLines.size(), priceLines.size());
        std::set<std::int64_t> listed;
        for (const auto& l : selectionLines) {
            TSelectionLine s;
            ASSERT_TRUE(ParseSelectionLine(l, s)) << l;
            listed.insert(s.SelectionId);
        }
        EXPECT_TRUE(listed.count(priced));
        EXPECT_FALSE(listed.count(suspended));
        EXPECT_FALSE(listed.count(withdrawn));
        for (const auto& l : priceLines) {
            // The semicolon belongs to the search text, so an id that merely begins with the same
            // digits does not match.
            EXPECT_NE(l.rfind(std::to_string(suspended) + ";", 0), 0u) << l;
            EXPECT_NE(l.rfind(std::to_string(withdrawn) + ";", 0), 0u) << l;
        }
        // Two back prices: the third depth is two empty fields.
        std::string first;
        for (const auto& l : priceLines)
            if (l.rfind(std::to_string(priced) + ";", 0) == 0)
                first = l;
        if (full) {
            TFullPriceLine line;
            ASSERT_TRUE(ParseFullPriceLine(first, line));
            EXPECT_EQ(line.SelectionId, priced);
            // Five prices with five fields each: two to back, then three to lay, with the unused
            // fields as 0.
            EXPECT_EQ(line.Ladder,
                      "2.48~50.5~0~0~0~2.5~100~0~0~0~2.52~0~80~0~0~2.54~0~20~0~0~2.56~0~10~0~0");
        } else {
            EXPECT_EQ(first.rfind(std::to_string(priced) +
                                      ";0;;;2.48;50.5;2.5;100;2.52;80;2.54;20;2.56;10;",
                                  0),
                      0u)
                << first;
        }
        TMarketRecord rec;
        ASSERT_TRUE(ParseMarketRecord(marketText, rec)) << marketText;
        // The withdrawn runner appears only here, with its name and the deduction of 12.5. The
        // sequence number has gone up to 1 for the one withdrawal.
        EXPECT_EQ(rec.RemovedSelections, withdrawnName + ",n/a,12.5");
        EXPECT_EQ(rec.WithdrawalSequenceNumber, 1);
        EXPECT_EQ(rec.Status, "ACTIVE");
    }
}

TEST_F(Practice, TradesAtOneOrBelowAreNotCounted) {
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[2].toObject()["id"]);
    // Starts from 910000, away from the 900000 used by the other volume test, because the cache is
    // shared by the whole program.
    const std::int64_t key1 = 910000 + sel % 1000;
    // The practice exchange records no trade at 1 or below, so this page is canned.
    auto trade = [](const char* price) {
        return std::string("<TradeItems occurredAt=\"2026-01-01T12:00:00.0000000+00:00\" price=\"") +
               price + "\" backersStake=\"10\" layersLiability=\"15\" tradeType=\"1\"/>";
    };
    // The highest trade id and the highest one returned are both 5, so the page is complete and
    // there is nothing more to fetch.
    const std::string answer = TStubExchange::Envelope(
        "ListSelectionTrades", "<SelectionTrades selectionId=\"" + std::to_string(sel) +
                                   "\" maxTradeId=\"5\" maxTradeIdReturned=\"5\">" + trade("1.0") +
                                   trade("1") + trade("1.00") + trade("0.5") + trade("2.5") +
                                   "</SelectionTrades>");
    const QJsonObject fault{{"operation", "ListSelectionTrades"},
                            {"kind", "canned"},
                            {"body", QString::fromStdString(answer)}};
    Server.Control("faults/add", QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString());

    std::string text;
    ASSERT_TRUE(Api.GetTradedVolume(key1, marketId, sel, "GBP", text));
    // Four of the five trades are dropped. The one at 2.5 gives 10 + 15 = 25.
    EXPECT_EQ(text, "2.5;25");
    std::int64_t last = 0;
    TPriceList cached;
    ASSERT_TRUE(TradedVolume()->Find(key1, marketId)->GetSelection(sel, last, cached));
    // The last trade id moves on past the dropped trades too; otherwise they would be asked for
    // again each time.
    EXPECT_EQ(last, 5);
    EXPECT_EQ(cached.Count(), 1);
}

TEST_F(Practice, OrderPollsCloserThanHalfASecondWaitOnTheClockUnlessForced) {
    // Installed after the fixture's login, so only the polls below run on it.
    auto clock = std::make_shared<TWaitWatchingClock>();
    test::TClockScope clockScope(clock);
    const std::int64_t marketId = Id(FindMarket(3)["id"]);
    std::string matched, unmatched;
    ASSERT_TRUE(Api.GetBets(marketId, false, matched, unmatched));  // bootstrap
    ASSERT_TRUE(Api.GetBets(marketId, false, matched, unmatched));  // first change poll
    // Neither the bootstrap nor the first change poll has to wait; pacing starts with the change
    // poll just made.
    EXPECT_TRUE(clock->WaitTargets().empty());
    // The clock moves only when told to, so this is exactly the time of that poll.
    const std::int64_t firstPoll = clock->Now().ToUnixMs();
    const size_t polls = Requests("ListOrdersChangedSince").size();

    clock->AdvanceMs(100);
    std::atomic<bool> done{false};
    std::thread second([&] {
        std::string m, u;
        Api.GetBets(marketId, false, m, u);
        done = true;
    });
    // The check on done ends the loop even if the poll returns without waiting; the checks below
    // then fail instead of the loop running on.
    while (clock->Waiters() == 0 && !done)
        std::this_thread::yield();
    const auto targets = clock->WaitTargets();
    EXPECT_EQ(targets.size(), 1u);
    // The half second is measured from the last poll and not from this call. Asked at +100 ms, it
    // waits until +500, not +600.
    EXPECT_EQ(targets.back(), firstPoll + 500);
    EXPECT_EQ(Requests("ListOrdersChangedSince").size(), polls);  // nothing sent while waiting
    // A millisecond short of the half second the poll still waits, and nothing has gone out.
    clock->AdvanceMs(399);
    EXPECT_EQ(clock->Waiters(), 1);
    EXPECT_EQ(Requests("ListOrdersChangedSince").size(), polls);
    // 100 + 399 + 1 = 500 ms, the first moment at which the poll may go out.
    clock->AdvanceMs(1);
    second.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(Requests("ListOrdersChangedSince").size(), polls + 1);

    // Forced, right after: no wait at all.
    auto forced = std::async(std::launch::async, [&] {
        std::string m, u;
        return Api.GetBets(marketId, true, m, u);
    });
    // If the forced poll does wait, time is moved on so that it can end. Otherwise get() below
    // would block the whole run.
    if (forced.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "a forced poll waited";
        clock->AdvanceMs(1000);
    }
    EXPECT_TRUE(forced.get());
    // Still the single target from the second poll, so the forced one did not call WaitUntil.
    EXPECT_EQ(clock->WaitTargets().size(), 1u);
    EXPECT_EQ(Requests("ListOrdersChangedSince").size(), polls + 2);
}

// The markets guarded off screen read their bets from the last poll: no
// call of their own, and no waiting behind a poll that waits for its pacing.
TEST_F(Practice, StoredBetsAreTheLastPollsWithoutACallEvenWhileAPollWaits) {
    auto clock = std::make_shared<TWaitWatchingClock>();
    test::TClockScope clockScope(clock);
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[0].toObject()["id"]);
    std::string matched, unmatched;
    // Before the first poll nothing is known, and false says so. An empty text with true would
    // mean that there are no bets.
    EXPECT_FALSE(Api.StoredBets(marketId, matched, unmatched)) << "no poll yet";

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
    std::string polledMatched, polledUnmatched;
    ASSERT_TRUE(Api.GetBets(marketId, false, polledMatched, polledUnmatched));  // bootstrap
    // The first poll uses one operation and later polls the other, so only their sum shows that no
    // call was made.
    const std::size_t calls = Requests("ListBootstrapOrders").size() + Requests("ListOrdersChangedSince").size();
    ASSERT_TRUE(Api.StoredBets(marketId, matched, unmatched));
    EXPECT_EQ(unmatched, polledUnmatched);
    EXPECT_EQ(matched, polledMatched);
    const auto bets = ParseBetRecords(unmatched);
    ASSERT_EQ(bets.size(), 1u);
    EXPECT_EQ(bets[0].BetId, p.BetId);
    EXPECT_EQ(Requests("ListBootstrapOrders").size() + Requests("ListOrdersChangedSince").size(), calls);
    std::string other1, other2;
    // For a market without bets the answer is true with empty texts, because a poll has been made.
    ASSERT_TRUE(Api.StoredBets(marketId + 1, other1, other2));
    EXPECT_TRUE(other1.empty() && other2.empty()) << "another market's bets";

    // A poll waits for its half second: the stored bets come at once meanwhile.
    ASSERT_TRUE(Api.GetBets(marketId, false, polledMatched, polledUnmatched));
    clock->AdvanceMs(100);
    std::atomic<bool> polled{false};
    std::thread waiting([&] {
        std::string m, u;
        Api.GetBets(marketId, false, m, u);
        polled = true;
    });
    while (clock->Waiters() == 0 && !polled)
        std::this_thread::yield();
    // Not an ASSERT: leaving the test here would destroy a thread that is still joinable, which
    // ends the program.
    EXPECT_FALSE(polled) << "the poll did not wait";
    // Runs on its own thread, so that a call stuck behind the poll gives a failure and does not
    // block the test.
    auto stored = std::async(std::launch::async, [&] {
        std::string m, u;
        return Api.StoredBets(marketId, m, u) && !u.empty();
    });
    // Decided before the clock moves, while the poll still waits; later it would say nothing.
    const bool atOnce = stored.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // 100 + 400 = 500 ms lets the poll go, so the join can finish. If the stored bets had been
    // waiting for it, they would come free as well.
    clock->AdvanceMs(400);
    waiting.join();
    EXPECT_TRUE(atOnce) << "the stored bets waited for the poll";
    EXPECT_TRUE(stored.get());
}

TEST_F(Practice, BootstrapBrokenOffOnASecondPageStartsAgainAtTheNextPoll) {
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[0].toObject()["id"]);
    // Five bets at two to a page, so there is a second page to break off on.
    Server.Control("config", "{\"bootstrapPageSize\":2}");
    SetBook(sel, "[[\"2.5\",\"100\"]]", "[[\"2.6\",\"80\"]]");  // our backs stay unmatched
    std::string bets, placed;
    for (double price : {4.0, 4.1, 4.2, 4.3, 4.4})
        bets += Order(sel, btBack, price, 1) + "\r\n";
    ASSERT_TRUE(Api.PlaceBets(bets, 0, placed));

    TBetfairAPI orders;
    orders.SetEndpoints(Api.Endpoints());
    // A well-formed SOAP answer whose response element has no result in it. That is reported as
    // false and not as an exception.
    const std::string noResult =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<ListBootstrapOrdersResponse xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\"/>"
        "</soap:Body></soap:Envelope>";
    struct TCase {
        const char* Name;
        QJsonObject Fault;
        bool Throws;  // else the poll fails with false
    } cases[] = {
        {"http 500", {{"kind", "http500"}}, true},
        {"status", {{"kind", "status"}, {"code", 2}}, true},
        {"no answer", {{"kind", "canned"}, {"body", QString::fromStdString(noResult)}}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case logs in again and logs out at its end, so it begins without stored bets.
        ASSERT_TRUE(orders.LoginLocal("demo", "demo", "GBP", 0));
        // The first page goes through, the second meets the fault.
        Server.Control("faults/add",
                       "{\"operation\":\"ListBootstrapOrders\",\"kind\":\"delay\",\"ms\":0}");
        c.Fault["operation"] = "ListBootstrapOrders";
        // The delay of 0 ms added before this one changes nothing and uses up the first request.
        // This fault then meets the second page.
        Server.Control("faults/add",
                       QJsonDocument(c.Fault).toJson(QJsonDocument::Compact).toStdString());
        const size_t before = Requests("ListBootstrapOrders").size();
        // Filled beforehand, so that the check below shows the failed poll clearing the text
        // instead of leaving half a list.
        std::string matched = "x", unmatched = "x";
        if (c.Throws)
            EXPECT_THROW(orders.GetBets(marketId, false, matched, unmatched), ETorvexError);
        else
            EXPECT_FALSE(orders.GetBets(marketId, false, matched, unmatched));
        EXPECT_EQ(unmatched, "");
        // The first page and the failed second one. A third request would mean a retry within the
        // same poll.
        EXPECT_EQ(Requests("ListBootstrapOrders").size(), before + 2);  // nothing asked again

        // The next poll bootstraps from the start, and no order is kept twice.
        ASSERT_TRUE(orders.GetBets(marketId, false, matched, unmatched));
        // Keeping the two orders of the broken attempt and adding all five again would give seven
        // lines.
        EXPECT_EQ(SplitLines(unmatched).size(), 5u) << unmatched;
        const auto requests = Requests("ListBootstrapOrders");
        ASSERT_GT(requests.size(), before + 2);
        // The first request after the break asks from sequence number -1, which is the start, and
        // not from where the first page ended.
        EXPECT_EQ(requests[before + 2]["fields"].toObject()["SequenceNumber"].toString(), "-1");
        // A change poll here would mean that the broken bootstrap had been taken as finished, and
        // the orders on the unread pages would be missed.
        EXPECT_TRUE(Requests("ListOrdersChangedSince").empty());
        orders.Logout();
    }
}

TEST_F(Practice, PlaceThatTimesOutIsSentOnceAndTellsTheTraderToCheck) {
    const std::int64_t sel = Id(FindMarket(3)["selections"].toArray()[0].toObject()["id"]);
    TEndpoints e = Api.Endpoints();
    // The answer is held back for 1500 ms, far beyond this limit, so the client gives up while the
    // exchange still has the order.
    e.OrderTimeoutMs = 200;
    Api.SetEndpoints(e);
    Server.Control("faults/add",
                   "{\"operation\":\"PlaceOrdersNoReceipt\",\"kind\":\"delay\",\"ms\":1500}");
    // Old content must be gone after the failure, or the caller could take it for a placed bet.
    std::string text = "old";
    try {
        Api.PlaceBets(Order(sel, btBack, 4.0, 2), 0, text);
        FAIL() << "no exception";
    } catch (const ETransportError& err) {
        const std::string msg = err.what();
        // The outcome is unknown to the client at this point, so the message has to name the time
        // limit and send the trader to the unmatched bets.
        EXPECT_NE(msg.find("did not answer within 200 ms"), std::string::npos) << msg;
        EXPECT_NE(msg.find("check the unmatched bets"), std::string::npos) << msg;
    }
    EXPECT_EQ(text, "");
    // The late call still lands on the exchange: one order, never a second.
    auto orders = [&] { return Json(Server.Control("orders", "{\"user\":\"demo\"}")).array(); };
    // The delayed order reaches the book only after the client has given up, so the test has to
    // wait for it.
    EXPECT_TRUE(test::WaitFor([&] { return !orders().isEmpty(); }));
    EXPECT_EQ(orders().size(), 1);
    EXPECT_EQ(Requests("PlaceOrdersNoReceipt").size(), 1u);
    // The placing counts as a transaction even though no answer came.
    EXPECT_EQ(Api.TransactionLog().Size(), 1u);
}

TEST_F(Practice, BackAndLayThroughPartMatchAmendAndCancel) {
    const auto market = FindMarket(3);
    const std::int64_t marketId = Id(market["id"]);
    const std::int64_t sel = Id(market["selections"].toArray()[1].toObject()["id"]);
    // With an empty book nothing can match until the test itself sends money below.
    SetBook(sel, "[]", "[]");  // only our bets in the book
    std::string placed;
    ASSERT_TRUE(Api.PlaceBets(Order(sel, btBack, 4.0, 10) + "\r\n" + Order(sel, btLay, 2.0, 6), 0,
                              placed));
    const auto placedLines = SplitLines(placed);
    ASSERT_EQ(placedLines.size(), 2u) << placed;
    TPlacedBetLine back, lay;
    // Both orders went in one call, and the answer lines are read in the order they were sent.
    ASSERT_TRUE(ParsePlacedBetLine(placedLines[0], back));
    ASSERT_TRUE(ParsePlacedBetLine(placedLines[1], lay));
    EXPECT_EQ(back.Side, btBack);
    EXPECT_EQ(lay.Side, btLay);

    struct TSeen {
        std::vector<TBetRecord> Matched, Unmatched;
    };
    // Each poll is forced and starts with empty lists. Expectations do not stop it, because a
    // fatal assertion cannot be used in a lambda that returns a value.
    auto poll = [&] {
        TSeen seen;
        std::string matched, unmatched;
        EXPECT_TRUE(Api.GetBets(marketId, true, matched, unmatched));
        for (const auto& l : SplitLines(matched)) {
            TBetRecord r;
            EXPECT_TRUE(ParseBetRecord(l, r)) << l;
            seen.Matched.push_back(r);
        }
        for (const auto& l : SplitLines(unmatched)) {
            TBetRecord r;
            EXPECT_TRUE(ParseBetRecord(l, r)) << l;
            seen.Unmatched.push_back(r);
        }
        return seen;
    };
    auto find = [](const std::vector<TBetRecord>& records, std::int64_t id) {
        for (const auto& r : records)
            if (r.BetId == id)
                return r;
        // Reports the missing bet and returns a blank record, so the comparisons that follow fail
        // as well but nothing is read from outside the list.
        ADD_FAILURE() << "no record of bet " << id;
        return TBetRecord{};
    };

    TSeen seen = poll();
    EXPECT_TRUE(seen.Matched.empty());
    ASSERT_EQ(seen.Unmatched.size(), 2u);
    EXPECT_DOUBLE_EQ(find(seen.Unmatched, back.BetId).Stake, 10);
    EXPECT_EQ(find(seen.Unmatched, lay.BetId).Side, btLay);

    // A backer takes 4 of our lay.
    Server.Control("selection/money", "{\"selectionId\":" + std::to_string(sel) +
                                          ",\"polarity\":1,\"price\":\"2\",\"stake\":\"4\"}");
    seen = poll();
    ASSERT_EQ(seen.Matched.size(), 1u);
    // The lay is now in both lists under one bet id, 4 matched and 2 still open, and the back is
    // untouched.
    ASSERT_EQ(seen.Unmatched.size(), 2u);
    TBetRecord m = find(seen.Matched, lay.BetId), u = find(seen.Unmatched, lay.BetId);
    EXPECT_DOUBLE_EQ(m.Price, 2.0);
    EXPECT_DOUBLE_EQ(m.Stake, 4);
    EXPECT_EQ(m.Persistence, bpNone);
    EXPECT_DOUBLE_EQ(u.Price, 2.0);
    EXPECT_DOUBLE_EQ(u.Stake, 2);

    // The rest of the lay moves to 2.02 with 3 more: the exchange gets the change.
    TAmendLine a;
    a.BetId = lay.BetId;
    a.SelectionId = sel;
    a.CurrentPrice = 2.0;
    // The present stake is the open part, 2, not the 6 first placed. The new total of 5 is then 3
    // more.
    a.CurrentStake = 2;
    a.Side = btLay;
    a.NewPrice = 2.02;
    a.NewStake = 5;
    a.NewPersistence = bpNone;
    std::string changed;
    ASSERT_TRUE(Api.UpdateBets(WriteAmendLine(a), 0, changed));
    // The answer line shows the new total, while the request to the exchange, checked below,
    // carries only the difference, 5 - 2 = 3.
    EXPECT_EQ(changed, std::to_string(lay.BetId) + ";" + std::to_string(sel) + ";2.02;5;L;0");
    const auto updates = Requests("UpdateOrdersNoReceipt");
    ASSERT_EQ(updates.size(), 1u);
    const auto sent = QJsonDocument(updates[0]["fields"].toObject()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(sent.contains("\"DeltaStake\":\"3\"")) << sent.toStdString();
    seen = poll();
    u = find(seen.Unmatched, lay.BetId);
    EXPECT_DOUBLE_EQ(u.Price, 2.02);
    EXPECT_DOUBLE_EQ(u.Stake, 5);
    m = find(seen.Matched, lay.BetId);
    EXPECT_DOUBLE_EQ(m.Price, 2.0);  // the matched part stays where it was matched
    EXPECT_DOUBLE_EQ(m.Stake, 4);

    // A price off the ladder is refused: no line, and the bet is as it was.
    TAmendLine off = a;
    off.BetId = back.BetId;
    off.Side = btBack;
    off.CurrentPrice = 4.0;
    off.CurrentStake = 10;
    // From 4 to 6 the ladder goes in steps of 0.1, so 4.05 is not on it. The stake stays at 10,
    // which leaves the price as the only change.
    off.NewPrice = 4.05;
    off.NewStake = 10;
    changed = "old";
    try {
        Api.UpdateBets(WriteAmendLine(off), 0, changed);
        ADD_FAILURE() << "no exception";
    } catch (const EBetsRefused& e) {
        // The refusal comes with the exchange's own code, and the text filled beforehand must be
        // empty.
        EXPECT_EQ(e.Codes(), std::vector<int>{131});
    }
    EXPECT_EQ(changed, "");
    seen = poll();
    EXPECT_DOUBLE_EQ(find(seen.Unmatched, back.BetId).Price, 4.0);

    // Cancelling the lay leaves only its matched part.
    std::string cancelled;
    ASSERT_TRUE(Api.CancelBets(std::to_string(lay.BetId), cancelled));
    TCancelAnswerLine c;
    ASSERT_TRUE(ParseCancelAnswerLine(cancelled, c)) << cancelled;
    // Only the open 5 can be cancelled; the 4 already matched are not part of it.
    EXPECT_DOUBLE_EQ(c.CancelledStake, 5);
    seen = poll();
    ASSERT_EQ(seen.Unmatched.size(), 1u);
    EXPECT_EQ(seen.Unmatched[0].BetId, back.BetId);
    ASSERT_EQ(seen.Matched.size(), 1u);
    EXPECT_EQ(seen.Matched[0].BetId, lay.BetId);
    // The matched part stays at 4 and at 2.0 through the change of price and the cancel.
    EXPECT_DOUBLE_EQ(seen.Matched[0].Stake, 4);
    EXPECT_DOUBLE_EQ(seen.Matched[0].Price, 2.0);
}
