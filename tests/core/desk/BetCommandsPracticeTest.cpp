// The bet commands against the practice exchange: what arrives there from a
// click, an offset bet, a consecutive trade, an amendment, a move, cancels,
// and what a refused or broken placement leaves behind.

#include "BetCommandsFixture.h"

#include "support/PracticeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace torvex;
using namespace torvex::test;

namespace {

QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

double Num(const QJsonValue& v) {
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

class BetCommandsPracticeTest : public BetCommandsFixture {
protected:
    void SetUp() override {
        const TOpenMarket m = FindOpenMarket(Server, 2);
        ASSERT_NE(m.Market, 0);
        Model.MarketId = m.Market;
        Selection = m.Selections[0];
        Other = m.Selections[1];
        Row = AddRow(Selection, "First");
        AddRow(Other, "Second");
        Options.ManualBackStake = 2;
        Options.ManualLayStake = 2;
        StartQueue(Server.BaseUrl());
    }

    void WaitAllDone() { ASSERT_TRUE(WaitFor([this] { return AllDone(); })); }

    std::vector<QJsonObject> Orders() {
        std::vector<QJsonObject> out;
        for (auto o : Json(Server.Control("orders", "{\"user\":\"demo\"}")).array())
            out.push_back(o.toObject());
        return out;
    }
    QJsonObject Order(std::int64_t id) {
        for (const auto& o : Orders())
            if (static_cast<std::int64_t>(o["id"].toDouble()) == id)
                return o;
        ADD_FAILURE() << "no order " << id;
        return {};
    }
    // The request fields of each call of an operation, oldest first, as JSON text.
    std::vector<std::string> Calls(const QString& operation) {
        std::vector<std::string> out;
        for (auto e : Json(Server.Control("log", "{\"from\":0}")).object()["entries"].toArray()) {
            const auto entry = e.toObject();
            if (entry["operation"].toString() == operation)
                out.push_back(QJsonDocument(entry["fields"].toObject()).toJson().toStdString());
        }
        return out;
    }
    std::vector<TPlacedBetLine> PlacedOf(const std::string& text) {
        std::vector<TPlacedBetLine> out;
        for (const auto& l : SplitLines(text)) {
            TPlacedBetLine p;
            if (ParsePlacedBetLine(l, p))
                out.push_back(p);
        }
        return out;
    }
    // The unmatched list's row of an exchange order.
    TListedBet RowOf(const QJsonObject& o, TBetPersistence persistence = bpNone) {
        TListedBet r;
        r.BetId = static_cast<std::int64_t>(o["id"].toDouble());
        r.SelectionId = static_cast<std::int64_t>(o["selectionId"].toDouble());
        r.PriceText = FormatDecimal(Num(o["price"]));
        r.StakeText = "\xC2\xA3" + FormatDecimal(Num(o["unmatched"]));
        r.Side = o["polarity"].toInt() == 2 ? btLay : btBack;
        r.Persistence = persistence;
        return r;
    }
    // Places one resting back bet at 1000 and returns its order.
    QJsonObject RestingBack() {
        const size_t before = Orders().size();
        Commands.GridCellClick(2, Row, 1000);
        WaitAllDone();
        auto orders = Orders();
        EXPECT_EQ(orders.size(), before + 1);
        return orders.empty() ? QJsonObject() : orders.back();
    }

    TPracticeServer Server;
    std::int64_t Selection = 0, Other = 0;
    int Row = 0;
};

}  // namespace

TEST_F(BetCommandsPracticeTest, BackAndLayFromAPriceArriveAsClicked) {
    Options.FillOrKill = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    TLadderClick click;
    click.Column = 3;
    click.Price = 1.01;
    click.HasSelection = true;
    click.SelectionId = Selection;
    click.Stake = {true, 3};
    Options.UseKeepBets = true;
    Commands.LadderClick(click, {});
    WaitAllDone();
    EXPECT_TRUE(Errors.empty()) << Errors[0];

    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]["polarity"].toInt(), 1);
    EXPECT_DOUBLE_EQ(Num(orders[0]["price"]), 1000);
    EXPECT_DOUBLE_EQ(Num(orders[0]["unmatched"]), 2);
    EXPECT_EQ(static_cast<std::int64_t>(orders[0]["selectionId"].toDouble()), Selection);
    EXPECT_EQ(orders[1]["polarity"].toInt(), 2);
    EXPECT_DOUBLE_EQ(Num(orders[1]["price"]), 1.01);
    EXPECT_DOUBLE_EQ(Num(orders[1]["unmatched"]), 3);

    const auto calls = Calls("PlaceOrdersNoReceipt");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("\"CancelOnInRunning\": \"true\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("\"WithdrawalRepriceOption\": \"1\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("\"CancelOnInRunning\": \"false\""), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("\"WithdrawalRepriceOption\": \"3\""), std::string::npos) << calls[1];

    // Each completion asked for fresh bets and ladders and watched its single bet.
    EXPECT_EQ(BetsRefreshes, 2);
    EXPECT_EQ(LadderRefreshes, 2);
    const std::vector<std::int64_t> watched = {
        static_cast<std::int64_t>(orders[0]["id"].toDouble()),
        static_cast<std::int64_t>(orders[1]["id"].toDouble())};
    EXPECT_EQ(FoKWatches, watched);
    EXPECT_TRUE(Book.Placed.empty());  // not a trading placement
}

TEST_F(BetCommandsPracticeTest, OffsetBetGoesWithTheFirstAndFormsOnePair) {
    Options.ManualTrading = true;
    Options.ManualOffset = 2;
    Options.PlaceBetsConsecutively = false;
    Options.FillOrKill = true;
    Commands.GridCellClick(2, Row, 20);
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 1u);  // both in one request
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]["polarity"].toInt(), 1);
    EXPECT_DOUBLE_EQ(Num(orders[0]["price"]), 20);
    EXPECT_DOUBLE_EQ(Num(orders[0]["unmatched"]) + Num(orders[0]["matched"]), 2);
    EXPECT_EQ(orders[1]["polarity"].toInt(), 2);
    EXPECT_DOUBLE_EQ(Num(orders[1]["price"]), 19);  // two ticks below
    EXPECT_DOUBLE_EQ(Num(orders[1]["unmatched"]) + Num(orders[1]["matched"]), 2.11);  // 20 x 2 / 19
    ASSERT_EQ(Book.Placed.size(), 1u);
    EXPECT_FALSE(Book.Placed[0].Consecutive);
    EXPECT_EQ(PlacedOf(Book.Placed[0].Result).size(), 2u);
    EXPECT_TRUE(FoKWatches.empty());  // a pair's watches are the book's
    EXPECT_TRUE(Book.PendingCalls.empty());
}

TEST_F(BetCommandsPracticeTest, ConsecutiveLayClickKeepsTheBackPending) {
    Options.ManualTrading = true;
    Options.ManualOffset = 1;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceOppositeIfMatched;
    Commands.GridCellClick(6, Row, 1.01);
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["polarity"].toInt(), 2);
    ASSERT_EQ(Book.Placed.size(), 1u);
    EXPECT_TRUE(Book.Placed[0].Consecutive);
    ASSERT_EQ(Book.PendingCalls.size(), 1u);
    const TOrderLine pending = ReadOrder(Book.PendingCalls[0].PendingLine);
    EXPECT_EQ(pending.Side, btBack);
    EXPECT_DOUBLE_EQ(pending.Price, 1.02);
    EXPECT_DOUBLE_EQ(pending.Stake, 1.98);  // 1.01 x 2 / 1.02
    EXPECT_EQ(Book.PendingCalls[0].Trigger.BetId,
              static_cast<std::int64_t>(orders[0]["id"].toDouble()));
    EXPECT_GE(PendingRefills, 1);
    EXPECT_GE(TradingRefreshes, 1);
}

TEST_F(BetCommandsPracticeTest, AmendChangesThePriceOfTheBet) {
    const QJsonObject order = RestingBack();
    const std::int64_t id = static_cast<std::int64_t>(order["id"].toDouble());
    Options.ManualConfirm = true;
    EditSingle = [](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
        o.Price = 950;
        s.OrderLine = WriteOrderLine(o);
    };
    TBetListsState lists;
    lists.Focus = TBetsFocus::Unmatched;
    lists.Selected = {RowOf(order)};
    Commands.AmendBet(lists);
    ASSERT_EQ(Singles.size(), 1u);
    EXPECT_EQ(Singles[0].Mode, TConfirmMode::Amend);
    EXPECT_EQ(Singles[0].SelectionName, "First");
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_DOUBLE_EQ(Num(Order(id)["price"]), 950);
    EXPECT_DOUBLE_EQ(Num(Order(id)["unmatched"]), 2);
    ASSERT_EQ(Book.Amends.size(), 1u);
    TAmendLine sent;
    ASSERT_TRUE(ParseAmendLine(Book.Amends[0].AmendLine, sent));
    EXPECT_EQ(sent.BetId, id);
    EXPECT_DOUBLE_EQ(sent.CurrentPrice, 1000);
    EXPECT_DOUBLE_EQ(sent.NewPrice, 950);
    EXPECT_DOUBLE_EQ(sent.NewStake, 2);
    const auto result = PlacedOf(Book.Amends[0].Result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_DOUBLE_EQ(result[0].Price, 950);
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 1u);
}

TEST_F(BetCommandsPracticeTest, MovingABetKeepsItsStakeAndWhatItDoesAtTheOff) {
    Options.UseKeepBets = true;
    const QJsonObject order = RestingBack();
    const std::int64_t id = static_cast<std::int64_t>(order["id"].toDouble());
    Commands.MoveBets(Selection, 0, btBack, 1000, 900, {RowOf(order, bpIP)});
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_DOUBLE_EQ(Num(Order(id)["price"]), 900);
    EXPECT_DOUBLE_EQ(Num(Order(id)["unmatched"]), 2);
    const auto updates = Calls("UpdateOrdersNoReceipt");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("\"CancelOnInRunning\": \"false\""), std::string::npos) << updates[0];
    ASSERT_EQ(Book.Amends.size(), 1u);

    // Same price: nothing to send.
    Commands.MoveBets(Selection, 0, btBack, 900, 900, {RowOf(Order(id), bpIP)});
    EXPECT_TRUE(AllDone());
}

TEST_F(BetCommandsPracticeTest, CancelSelectedThenCancelAll) {
    const QJsonObject a = RestingBack();
    const QJsonObject b = RestingBack();
    TBetListsState lists;
    lists.Focus = TBetsFocus::Unmatched;
    lists.Selected = {RowOf(a)};
    Commands.CancelSelected(lists);
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_NE(Order(static_cast<std::int64_t>(a["id"].toDouble()))["status"].toInt(),
              b["status"].toInt());
    ASSERT_EQ(Book.CancelResults.size(), 1u);
    TCancelResultLine r;
    ASSERT_TRUE(ParseCancelResultLine(Book.CancelResults[0], r));
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.BetId, static_cast<std::int64_t>(a["id"].toDouble()));
    EXPECT_DOUBLE_EQ(r.Price, 1000);

    Commands.CancelAll({RowOf(b)});
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_DOUBLE_EQ(Num(Order(static_cast<std::int64_t>(b["id"].toDouble()))["unmatched"]), 0);
    EXPECT_EQ(Book.CancelResults.size(), 2u);

    // Nothing left: the queue says so and the exchange is not asked.
    const size_t cancelCalls = Calls("CancelOrders").size();
    Commands.CancelAll({});
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "There are no Unmatched Bets for this event");
    EXPECT_EQ(Calls("CancelOrders").size(), cancelCalls);
    EXPECT_EQ(Book.CancelResults.size(), 2u);
}

TEST_F(BetCommandsPracticeTest, RefusedOrderIsReportedAndRecordsNothing) {
    Server.Control("selection/status",
                   "{\"selectionId\":" + std::to_string(Selection) + ",\"status\":3}");
    Options.FillOrKill = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("The exchange did not place 1 of 1 bet(s):", 0), 0u) << Errors[0];
    EXPECT_TRUE(FoKWatches.empty());

    // A consecutive trade whose first bet is refused leaves no pending bet.
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_TRUE(Book.Placed.empty());
    EXPECT_TRUE(Book.PendingCalls.empty());
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 2u);
}

TEST_F(BetCommandsPracticeTest, PartlyRefusedTradingKeepsTheBetThatWasPlaced) {
    const std::string good = Commands.BuildOrderLine(Selection, 0, 1000, 2, btBack);
    const std::string tooSmall = Commands.BuildOrderLine(Selection, 0, 1.01, 0.1, btLay);
    ASSERT_TRUE(Commands.PlaceBets(good + "\r\n" + tooSmall, btBack, "", true, true));
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("The exchange did not place 1 of 2 bet(s):", 0), 0u) << Errors[0];
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_EQ(Book.Placed.size(), 1u);
    const auto recorded = PlacedOf(Book.Placed[0].Result);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].BetId, static_cast<std::int64_t>(orders[0]["id"].toDouble()));
}

TEST_F(BetCommandsPracticeTest, BrokenAnswerIsReportedAndNothingIsSentAgain) {
    Server.Control("faults/add", "{\"operation\":\"PlaceOrdersNoReceipt\",\"kind\":\"close\"}");
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_FALSE(Errors[0].empty());
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 1u);
    EXPECT_LE(Orders().size(), 1u);
    EXPECT_TRUE(Book.Placed.empty());
    EXPECT_TRUE(Book.PendingCalls.empty());
}

TEST_F(BetCommandsPracticeTest, BackAllSendsTheDialogsOrders) {
    Events.MultiBet = [this](TMultiBetDialog& d) {
        EXPECT_EQ(d.Side, btBack);
        EXPECT_EQ(d.EventName, "14:30 Ascot");
        d.OrderText = Commands.BuildOrderLine(Selection, 0, 1000, 2, btBack) + "\r\n" +
                      Commands.BuildOrderLine(Other, 0, 1000, 2, btBack);
        return true;
    };
    Commands.MultiBets(btBack);
    WaitAllDone();
    EXPECT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_EQ(Orders().size(), 2u);
    EXPECT_TRUE(Book.Placed.empty());

    Model.AHMarket = true;  // no dutching or back all on Asian handicap markets
    EXPECT_FALSE(Commands.CanDutch());
    Commands.MultiBets(btBack);
    EXPECT_TRUE(AllDone());
}
