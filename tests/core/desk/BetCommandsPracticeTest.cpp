// The bet commands against the practice exchange: what arrives there from a
// click, an offset bet, a consecutive trade, an amendment, a move, cancels,
// and what a refused or broken placement leaves behind.

#include "BetCommandsFixture.h"

#include "support/PracticeControl.h"
#include "core/exchange/BFParseUtils.h"

#include <QJsonDocument>

using namespace torvex;
using namespace torvex::test;

namespace {

// Drives the real queue against a practice server, so every check reads what the exchange holds
// rather than what the commands meant to send. A test clicks, waits until nothing is in flight,
// then compares the exchange's orders and calls with what the recording book and the refresh
// counters saw.
class BetCommandsPracticeTest : public BetCommandsFixture {
protected:
    void SetUp() override {
        // Two selections are needed: the first is the one clicked, the second gives the grid
        // another row for the back all test. A failed ASSERT in SetUp keeps the test body from
        // running, so no test bets on market 0.
        const TOpenMarket m = FindOpenMarket(Server, 2);
        ASSERT_NE(m.Market, 0);
        Model.MarketId = m.Market;
        Selection = m.Selections[0];
        Other = m.Selections[1];
        Row = AddRow(Selection, "First");
        AddRow(Other, "Second");
        // Small, equal stakes keep the offset arithmetic in the tests below easy to redo by hand.
        Options.ManualBackStake = 2;
        Options.ManualLayStake = 2;
        StartQueue(Server.BaseUrl());
    }

    // ASSERT leaves only this helper, not the test that called it. After a timeout the failure is
    // recorded and the caller's next checks still run.
    void WaitAllDone() { ASSERT_TRUE(WaitFor([this] { return AllDone(); })); }

    std::vector<TPracticeOrder> Orders() { return Control.Orders(); }
    // Asks the exchange again on every call, so a check made after an amendment or cancel sees the
    // present state. An unknown id fails the test and yields a default order instead of ending it.
    TPracticeOrder Order(std::int64_t id) {
        for (const auto& o : Orders())
            if (o.Id == id)
                return o;
        ADD_FAILURE() << "no order " << id;
        return {};
    }
    // The request fields of each call of an operation, oldest first, as JSON text.
    std::vector<std::string> Calls(const std::string& operation) {
        std::vector<std::string> out;
        for (const TPracticeCall& c : Control.Calls(operation))
            out.push_back(QJsonDocument(c.Fields).toJson().toStdString());
        return out;
    }
    // Lines that do not parse are dropped without a failure, so the size of the result counts only
    // well-formed placed bets.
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
    TListedBet RowOf(const TPracticeOrder& o, TBetPersistence persistence = bpNone) {
        // The stake shown is the unmatched part, not the stake first asked for. Persistence comes
        // from the caller, because a test may want the row to say something different from the
        // default.
        TListedBet r;
        r.BetId = o.Id;
        r.SelectionId = o.SelectionId;
        r.PriceText = FormatDecimal(o.Price);
        r.StakeText = "\xC2\xA3" + FormatDecimal(o.Unmatched);
        r.Side = o.Polarity == 2 ? btLay : btBack;
        r.Persistence = persistence;
        return r;
    }
    // Places one resting back bet at 1000 and returns its order.
    TPracticeOrder RestingBack() {
        // The count taken beforehand proves that this click added exactly one order, which lets a
        // test call the helper twice. The newest order is taken from the end of the list. The
        // guard for an empty list is needed because EXPECT does not stop the helper and back() on
        // an empty vector is undefined.
        const size_t before = Orders().size();
        Commands.GridCellClick(2, Row, 1000);
        WaitAllDone();
        auto orders = Orders();
        EXPECT_EQ(orders.size(), before + 1);
        return orders.empty() ? TPracticeOrder() : orders.back();
    }

    TPracticeServer Server;
    // Control is built from Server, and members are initialised in the order they are declared, so
    // Server has to stay above it.
    TPracticeControl Control{Server};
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
    // Switched on only after the first bet has gone through, so the two requests differ in what
    // they ask for when the market turns in-play.
    Options.UseKeepBets = true;
    Commands.LadderClick(click, {});
    WaitAllDone();
    // The message operand is evaluated only when the check fails, so Errors[0] is not touched
    // while the list is empty. The same form is used throughout these tests.
    EXPECT_TRUE(Errors.empty()) << Errors[0];

    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].Polarity, 1);
    EXPECT_DOUBLE_EQ(orders[0].Price, 1000);
    EXPECT_DOUBLE_EQ(orders[0].Unmatched, 2);
    EXPECT_EQ(orders[0].SelectionId, Selection);
    EXPECT_EQ(orders[1].Polarity, 2);
    EXPECT_DOUBLE_EQ(orders[1].Price, 1.01);
    EXPECT_DOUBLE_EQ(orders[1].Unmatched, 3);

    const auto calls = Calls("PlaceOrdersNoReceipt");
    ASSERT_EQ(calls.size(), 2u);
    // The fields are compared as indented JSON text, where Qt puts one space after the colon. The
    // patterns depend on that spacing and on the values being sent as strings.
    EXPECT_NE(calls[0].find("\"CancelOnInRunning\": \"true\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("\"WithdrawalRepriceOption\": \"1\""), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("\"CancelOnInRunning\": \"false\""), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("\"WithdrawalRepriceOption\": \"3\""), std::string::npos) << calls[1];

    // Each completion asked for fresh bets and ladders and watched its single bet.
    EXPECT_EQ(BetsRefreshes, 2);
    EXPECT_EQ(LadderRefreshes, 2);
    // The watches are expected in click order, which is certain here because each click was waited
    // for before the next one.
    const std::vector<std::int64_t> watched = {orders[0].Id, orders[1].Id};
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
    EXPECT_EQ(orders[0].Polarity, 1);
    EXPECT_DOUBLE_EQ(orders[0].Price, 20);
    // Matched and unmatched parts are added together, so the check on the stake holds whether or
    // not the practice market takes some of the bet at this price.
    EXPECT_DOUBLE_EQ(orders[0].Unmatched + orders[0].Matched, 2);
    EXPECT_EQ(orders[1].Polarity, 2);
    EXPECT_DOUBLE_EQ(orders[1].Price, 19);  // two ticks below
    EXPECT_DOUBLE_EQ(orders[1].Unmatched + orders[1].Matched, 2.11);  // 20 x 2 / 19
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
    // With this option the clicked side goes first and the opposite side waits. The lay at 1.01
    // therefore reaches the exchange and the back, one tick higher at 1.02, is only handed to the
    // book.
    Options.ConsecutivelyOption = tcPlaceOppositeIfMatched;
    Commands.GridCellClick(6, Row, 1.01);
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].Polarity, 2);
    ASSERT_EQ(Book.Placed.size(), 1u);
    EXPECT_TRUE(Book.Placed[0].Consecutive);
    ASSERT_EQ(Book.PendingCalls.size(), 1u);
    const TOrderLine pending = ReadOrder(Book.PendingCalls[0].PendingLine);
    EXPECT_EQ(pending.Side, btBack);
    EXPECT_DOUBLE_EQ(pending.Price, 1.02);
    EXPECT_DOUBLE_EQ(pending.Stake, 1.98);  // 1.01 x 2 / 1.02
    // The pending bet is tied to the first one by its exchange id. This can be filled in only
    // after the placement has been answered.
    EXPECT_EQ(Book.PendingCalls[0].Trigger.BetId, orders[0].Id);
    // Only a lower bound is checked, so further refreshes do not break the test.
    EXPECT_GE(PendingRefills, 1);
    EXPECT_GE(TradingRefreshes, 1);
}

TEST_F(BetCommandsPracticeTest, AmendChangesThePriceOfTheBet) {
    const TPracticeOrder order = RestingBack();
    const std::int64_t id = order.Id;
    // Switched on after the resting bet is placed. Earlier, that click would have opened a
    // confirmation too, and Singles would no longer hold just the amendment's dialog.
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
    // Checked before waiting, because the dialog runs inside AmendBet and has already been
    // answered when the call returns.
    ASSERT_EQ(Singles.size(), 1u);
    EXPECT_EQ(Singles[0].Mode, TConfirmMode::Amend);
    EXPECT_EQ(Singles[0].SelectionName, "First");
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    // The order is looked up by its old id, so the amendment must change the bet in place and not
    // replace it with a new one.
    EXPECT_DOUBLE_EQ(Order(id).Price, 950);
    EXPECT_DOUBLE_EQ(Order(id).Unmatched, 2);
    ASSERT_EQ(Book.Amends.size(), 1u);
    TAmendLine sent;
    // The amend line carries the old and the new terms side by side: from 1000 to 950 with the
    // stake left at 2.
    ASSERT_TRUE(ParseAmendLine(Book.Amends[0].AmendLine, sent));
    EXPECT_EQ(sent.BetId, id);
    EXPECT_DOUBLE_EQ(sent.CurrentPrice, 1000);
    EXPECT_DOUBLE_EQ(sent.NewPrice, 950);
    EXPECT_DOUBLE_EQ(sent.NewStake, 2);
    const auto result = PlacedOf(Book.Amends[0].Result);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_DOUBLE_EQ(result[0].Price, 950);
    // Still the one call that placed the resting bet, so the amendment did not go out as another
    // placement.
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 1u);
}

TEST_F(BetCommandsPracticeTest, MovingABetKeepsItsStakeAndWhatItDoesAtTheOff) {
    Options.UseKeepBets = true;
    const TPracticeOrder order = RestingBack();
    const std::int64_t id = order.Id;
    // The row says the bet stays in-play, and the move has to carry that over. The update request
    // must therefore not ask for a cancel at the off.
    Commands.MoveBets(Selection, 0, btBack, 1000, 900, {RowOf(order, bpIP)});
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    EXPECT_DOUBLE_EQ(Order(id).Price, 900);
    EXPECT_DOUBLE_EQ(Order(id).Unmatched, 2);
    const auto updates = Calls("UpdateOrdersNoReceipt");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("\"CancelOnInRunning\": \"false\""), std::string::npos) << updates[0];
    ASSERT_EQ(Book.Amends.size(), 1u);

    // Same price: nothing to send.
    Commands.MoveBets(Selection, 0, btBack, 900, 900, {RowOf(Order(id), bpIP)});
    // No wait comes first. A request sent by the second move would still be counted as outstanding
    // here.
    EXPECT_TRUE(AllDone());
}

TEST_F(BetCommandsPracticeTest, CancelSelectedThenCancelAll) {
    const TPracticeOrder a = RestingBack();
    const TPracticeOrder b = RestingBack();
    TBetListsState lists;
    lists.Focus = TBetsFocus::Unmatched;
    lists.Selected = {RowOf(a)};
    Commands.CancelSelected(lists);
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    // b was read while it was resting, so its status stands for an open bet. The cancelled bet
    // must now show something else.
    EXPECT_NE(Order(a.Id).Status, b.Status);
    ASSERT_EQ(Book.CancelResults.size(), 1u);
    TCancelResultLine r;
    ASSERT_TRUE(ParseCancelResultLine(Book.CancelResults[0], r));
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.BetId, a.Id);
    EXPECT_DOUBLE_EQ(r.Price, 1000);

    Commands.CancelAll({RowOf(b)});
    WaitAllDone();
    ASSERT_TRUE(Errors.empty()) << Errors[0];
    // What counts for a cancelled bet is that nothing of it is left open to be matched.
    EXPECT_DOUBLE_EQ(Order(b.Id).Unmatched, 0);
    EXPECT_EQ(Book.CancelResults.size(), 2u);

    // Nothing left: the queue says so and the exchange is not asked.
    const size_t cancelCalls = Calls("CancelOrders").size();
    Commands.CancelAll({});
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "There are no Unmatched Bets for this event");
    // The count is compared with the one taken just before, so the earlier cancels do not matter
    // and only a new call would fail the check.
    EXPECT_EQ(Calls("CancelOrders").size(), cancelCalls);
    EXPECT_EQ(Book.CancelResults.size(), 2u);
}

TEST_F(BetCommandsPracticeTest, RefusedOrderIsReportedAndRecordsNothing) {
    Control.SetSelectionStatus(Selection, 3);
    Options.FillOrKill = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    // Finding the text with rfind at position 0 tests for a prefix. The exchange's own reason
    // follows it and is left out of the comparison.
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
    // Both placements did reach the exchange and were refused there, so the empty order list is
    // not the result of a click that was ignored.
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 2u);
}

TEST_F(BetCommandsPracticeTest, PartlyRefusedTradingKeepsTheBetThatWasPlaced) {
    const std::string good = Commands.BuildOrderLine(Selection, 0, 1000, 2, btBack);
    const std::string tooSmall = Commands.BuildOrderLine(Selection, 0, 1.01, 0.1, btLay);
    // Both lines travel in one trading request with no pending line. The second one asks for a
    // stake of only 0.1, so the answer is a mixture of one placed and one refused bet.
    ASSERT_TRUE(Commands.PlaceBets(good + "\r\n" + tooSmall, btBack, "", true, true));
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("The exchange did not place 1 of 2 bet(s):", 0), 0u) << Errors[0];
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_EQ(Book.Placed.size(), 1u);
    const auto recorded = PlacedOf(Book.Placed[0].Result);
    ASSERT_EQ(recorded.size(), 1u);
    // The error must not hide the bet that exists: the book records the id the exchange gave it,
    // and only that one.
    EXPECT_EQ(recorded[0].BetId, orders[0].Id);
}

TEST_F(BetCommandsPracticeTest, BrokenAnswerIsReportedAndNothingIsSentAgain) {
    // The connection is closed instead of answered, so the desk cannot know whether the bet was
    // taken.
    Control.AddFault("PlaceOrdersNoReceipt", {.Kind = "close"});
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Commands.GridCellClick(2, Row, 1000);
    WaitAllDone();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_FALSE(Errors[0].empty());
    // One call only. Sending the placement again could put a second bet on the market if the first
    // had been taken.
    EXPECT_EQ(Calls("PlaceOrdersNoReceipt").size(), 1u);
    // Zero or one order is accepted, because the break may come before or after the exchange has
    // acted on the request.
    EXPECT_LE(Orders().size(), 1u);
    EXPECT_TRUE(Book.Placed.empty());
    EXPECT_TRUE(Book.PendingCalls.empty());
}

TEST_F(BetCommandsPracticeTest, BackAllSendsTheDialogsOrders) {
    Events.MultiBet = [this](TMultiBetDialog& d) {
        EXPECT_EQ(d.Side, btBack);
        EXPECT_EQ(d.EventName, "14:30 Ascot");
        // One order line for each selection, joined by CRLF. The dialog's text is what gets
        // placed, and returning true is what lets it go.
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
