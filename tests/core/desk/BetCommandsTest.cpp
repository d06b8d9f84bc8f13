// The bet commands without an exchange: the stake and price rules of a
// click, the side a gesture means, what each placement mode hands to the
// queue, the confirmation decisions, the cancel and amend lines, and the
// commands' enabling rules.

#include "BetCommandsFixture.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/SilentExchange.h"

using namespace torvex;
using namespace torvex::test;

namespace {

// One row of the table below: a click with its settings and the whole plan it should give. Legs
// that are not expected keep their default values and are compared as well, so a stray price or
// stake fails the case.
struct TPlanCase {
    const char* Name;
    TBidType Side;
    double Price;
    TStakeSettings Settings;
    bool Button;  // a ladder with its stake panel expanded, button stake 4
    TBetPlan Expected;
};

// Both stakes default to 10, so a case names only the setting it is about and the expected numbers
// follow from 10.
TStakeSettings Settings(bool trading, int offset, bool smart, bool liability = false,
                        double back = 10, double lay = 10) {
    TStakeSettings s;
    s.BackStake = back;
    s.LayStake = lay;
    s.LayStakeIsLiability = liability;
    s.Trading = trading;
    s.Offset = offset;
    s.SmartBets = smart;
    return s;
}

TBetPlan Back(double price, double stake) {
    TBetPlan p;
    p.HasBack = true;
    p.BackPrice = price;
    p.BackStake = stake;
    return p;
}

// Adds the lay leg to a plan passed in, so Lay(2.96, 10.14, Back(3.0, 10)) describes a trade with
// both legs, while without the last argument it describes a lay alone.
TBetPlan Lay(double price, double stake, TBetPlan p = {}) {
    p.HasLay = true;
    p.LayPrice = price;
    p.LayStake = stake;
    return p;
}

}  // namespace

// With trading on, the other leg lies the offset away: a lay below a clicked back, a back above a
// clicked lay. Smart stakes make price times stake equal on both legs. A back of 10 at 3.0 with
// offset 2 gives a lay at 2.96 of 30 / 2.96 = 10.14; a lay of 10 at 2.0 gives a back at 2.02 of 20
// / 2.02 = 9.9. At 1.01 and 1000 the offset has nowhere to go, so both legs share the price and
// the stake.
TEST(BetPlanTest, StakesAndPricesOfAClick) {
    // A liability of 10 becomes a stake of 10 / (price - 1): 5 at 3.0, 1000 at 1.01 and 33.33 at
    // 1.3. Without smart stakes each leg uses its own setting, except after a liability lay, where
    // the back takes the lay's computed 5 and not the configured 20. A stake from a ladder button
    // replaces both settings and is never read as a liability, so 4 stays 4; with smart stakes the
    // back is then 12 / 3.05 = 3.93.
    const TPlanCase cases[] = {
        {"plain back", btBack, 2.5, Settings(false, 1, true, false, 12.5), false, Back(2.5, 12.5)},
        {"plain lay", btLay, 2.5, Settings(false, 1, true, false, 10, 7), false, Lay(2.5, 7)},
        {"liability at 3", btLay, 3.0, Settings(false, 1, true, true), false, Lay(3.0, 5)},
        {"liability at 1.01", btLay, 1.01, Settings(false, 1, true, true), false, Lay(1.01, 1000)},
        {"liability in cents", btLay, 1.3, Settings(false, 1, true, true), false, Lay(1.3, 33.33)},
        {"back, offset 2, smart", btBack, 3.0, Settings(true, 2, true), false,
         Lay(2.96, 10.14, Back(3.0, 10))},
        {"back at the bottom", btBack, 1.01, Settings(true, 2, true), false,
         Lay(1.01, 10, Back(1.01, 10))},
        {"back, not smart", btBack, 3.0, Settings(true, 1, false, false, 10, 6), false,
         Lay(2.98, 6, Back(3.0, 10))},
        {"lay, offset 1, smart", btLay, 2.0, Settings(true, 1, true), false,
         Lay(2.0, 10, Back(2.02, 9.9))},
        {"lay at the top", btLay, 1000, Settings(true, 3, true), false,
         Lay(1000, 10, Back(1000, 10))},
        {"lay liability, not smart", btLay, 3.0, Settings(true, 1, false, true, 20), false,
         Lay(3.0, 5, Back(3.05, 5))},
        {"lay, not smart", btLay, 3.0, Settings(true, 1, false, false, 20), false,
         Lay(3.0, 10, Back(3.05, 20))},
        {"ladder button, back", btBack, 4.0, Settings(true, 1, false), true,
         Lay(3.95, 4, Back(4.0, 4))},
        {"ladder button ignores liability", btLay, 3.0, Settings(true, 1, false, true), true,
         Lay(3.0, 4, Back(3.05, 4))},
        {"ladder button, smart", btLay, 3.0, Settings(true, 1, true), true,
         Lay(3.0, 4, Back(3.05, 3.93))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLadderStake ladder{true, 4};
        // A null ladder means the click did not come from an expanded stake panel, and the stakes
        // are then taken from the settings.
        const TBetPlan p = PlanBetFromPrice(c.Side, c.Price, c.Settings, c.Button ? &ladder : nullptr);
        EXPECT_FALSE(p.ForceConfirm);
        EXPECT_EQ(p.HasBack, c.Expected.HasBack);
        EXPECT_EQ(p.HasLay, c.Expected.HasLay);
        // Prices and stakes are the result of rounding, so they are compared within a tiny
        // tolerance rather than bit by bit.
        EXPECT_NEAR(p.BackPrice, c.Expected.BackPrice, 1e-9);
        EXPECT_NEAR(p.BackStake, c.Expected.BackStake, 1e-9);
        EXPECT_NEAR(p.LayPrice, c.Expected.LayPrice, 1e-9);
        EXPECT_NEAR(p.LayStake, c.Expected.LayStake, 1e-9);
    }
}

TEST(BetPlanTest, EmptyCellBetsAtTheBottomAndForcesTheConfirmation) {
    TLadderStake collapsed{false, 4};  // a collapsed panel leaves the top bar in charge
    // A price of 0 stands for the empty cell. The plan moves it to 1.01, the lowest price, and
    // demands a confirmation, since the user never saw that price. The stake is 3 from the
    // settings and not the 4 of the collapsed panel.
    const TBetPlan p = PlanBetFromPrice(btBack, 0, Settings(false, 1, true, false, 3), &collapsed);
    EXPECT_TRUE(p.ForceConfirm);
    EXPECT_DOUBLE_EQ(p.Price, 1.01);
    EXPECT_DOUBLE_EQ(p.BackPrice, 1.01);
    EXPECT_DOUBLE_EQ(p.BackStake, 3);
}

TEST(BetPlanTest, StakeButtonsAndCancelLines) {
    TOptions o(std::make_shared<TRegistryStore>(TempDir("betplan") + "/s.reg"), nullptr);
    EXPECT_DOUBLE_EQ(StakeButtonValue(sb1, o, 7), o.Stake1);
    EXPECT_DOUBLE_EQ(StakeButtonValue(sb6, o, 7), o.Stake6);
    // The net button has no stored stake, so it returns the net amount passed in by the caller.
    // The numbered buttons ignore that amount and read the options.
    EXPECT_DOUBLE_EQ(StakeButtonValue(sbNET, o, 7), 7);

    TListedBet row;
    // Larger than a signed 32-bit number can hold, so an id that is narrowed on the way would show
    // up in the line.
    row.BetId = 3000000007;
    row.SelectionId = 50000001;
    row.PriceText = "2.5";
    // The literal is split because a hex escape takes in every hex digit that follows. Written in
    // one piece, the 1 of 12.5 would become part of the escape.
    row.StakeText = "\xC2\xA3" "12.5";
    row.Side = btLay;
    EXPECT_EQ(CancelLineOf(row), "3000000007;50000001;2.5;12.5;L;0");
    row.AsianLineId = 42;
    row.StakeText = "HK$3";
    // The fields are bet, selection, price, stake, side and Asian line. Whatever currency sign the
    // list shows is dropped, be it one symbol or several letters, and only the number is sent.
    EXPECT_EQ(CancelLineOf(row), "3000000007;50000001;2.5;3;L;42");
}

// Amending needs exactly one selected row in the unmatched or pending list, whereas cancelling
// takes one or more. CanAmendBet is static and judges from the lists' state alone;
// CanCancelSelected is asked on the object, since for a trading pair it has to look into the book.
TEST_F(BetCommandsFixture, AmendAndCancelFollowTheFocusedList) {
    TListedBet unmatched, pendingRow;
    pendingRow.Kind = TListedBetKind::Pending;
    // This leg is not added to the book. Whether the commands are enabled for a pending row
    // depends on the selection, not on finding the leg.
    TPendingBet pending;
    pendingRow.PendingId = pending.Id;

    TBetListsState s;
    s.Focus = TBetsFocus::Unmatched;
    s.Selected = {unmatched};
    EXPECT_TRUE(TBetCommands::CanAmendBet(s));
    EXPECT_TRUE(Commands.CanCancelSelected(s));
    s.Selected = {unmatched, unmatched};
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));  // two bets selected
    EXPECT_TRUE(Commands.CanCancelSelected(s));
    s.Selected = {};
    EXPECT_FALSE(Commands.CanCancelSelected(s));
    s.Focus = TBetsFocus::Pending;
    s.Selected = {pendingRow};
    EXPECT_TRUE(TBetCommands::CanAmendBet(s));
    EXPECT_TRUE(Commands.CanCancelSelected(s));
    s.Focus = TBetsFocus::None;
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));
    EXPECT_FALSE(Commands.CanCancelSelected(s));

    Book.Pairs.MarketId = Model.MarketId;
    TTradingPair& pair = Book.Pairs.Add();
    TSingleBet& matched = pair.BackBets.Add().SingleBets.Add();
    matched.Matched = true;
    s.Focus = TBetsFocus::TradingBets;
    s.Selected = {};
    // The frame names its pair by id and not by a selected row, so Selected stays empty and the id
    // decides.
    s.SelectedPairId = pair.Id;
    // All of the pair is matched so far, and a matched part cannot be cancelled.
    EXPECT_FALSE(Commands.CanCancelSelected(s));
    // One unmatched part on either side is enough to enable the cancel, even though the back bet
    // is matched.
    pair.LayBets.Add().SingleBets.Add().Matched = false;
    EXPECT_TRUE(Commands.CanCancelSelected(s));
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));
    // A pair the book no longer holds offers nothing to cancel.
    Book.Pairs.Clear();
    EXPECT_FALSE(Commands.CanCancelSelected(s));
}

// ---- Gestures, read through the confirmation that shows their order

class BetGestureTest : public BetCommandsFixture {
protected:
    // Every order is shown in the confirmation and then declined. The tests can read the side,
    // price and stake a gesture produced from the recorded dialogs without needing a queue.
    BetGestureTest() {
        Options.ManualConfirm = true;
        ConfirmAnswer = false;  // look, never send
        Row = AddRow(50000001, "Red Rum");
    }
    // Requires that a dialog has been recorded, because back() on an empty list is undefined. The
    // tests assert this before they call it.
    TOrderLine LastSingle() { return ReadOrder(Singles.back().OrderLine); }
    int Row = 0;
};

// Columns 2 to 4 back and 6 to 8 lay, and the swap option turns each into the other. The columns
// around and between them do not bet at all.
TEST_F(BetGestureTest, GridColumnsAndSwapChooseTheSide) {
    struct {
        int Column;
        bool Swap;
        TBidType Side;
    } const cases[] = {{2, false, btBack}, {4, false, btBack}, {6, false, btLay},
                       {8, false, btLay},  {3, true, btLay},   {7, true, btBack}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Column);
        Options.ManualSwap = c.Swap;
        Commands.GridCellClick(c.Column, Row, 2.5);
        ASSERT_FALSE(Singles.empty());
        EXPECT_EQ(LastSingle().Side, c.Side);
        EXPECT_DOUBLE_EQ(LastSingle().Price, 2.5);
        // Emptied after each case, so that the assertion at the top of the loop can be met only by
        // the click of its own round.
        Singles.clear();
    }
    for (int column : {0, 1, 5, 9}) {
        Commands.GridCellClick(column, Row, 2.5);
        EXPECT_TRUE(Singles.empty()) << column;
    }
    // A row past the end may arrive from a click below the last selection. It is ignored without a
    // dialog or an error.
    Commands.GridCellClick(2, Row + 1, 2.5);  // no such row
    EXPECT_TRUE(Singles.empty());
    EXPECT_TRUE(Errors.empty());
}

// Column 1 backs and column 3 lays on a normal ladder. Reversing the ladder and swapping the sides
// each turn that round, so with both on they cancel out and column 1 backs again.
TEST_F(BetGestureTest, LadderColumnsReversedAndSwapped) {
    struct {
        int Column;
        bool Reversed, Swap;
        TBidType Side;
    } const cases[] = {{1, false, false, btBack}, {3, false, false, btLay},
                       {1, true, false, btLay},   {3, true, false, btBack},
                       {1, false, true, btLay},   {1, true, true, btBack}};
    for (const auto& c : cases) {
        Options.ManualSwap = c.Swap;
        TLadderClick click;
        click.Column = c.Column;
        click.Price = 4.1;
        click.HasSelection = true;
        click.SelectionId = 50000001;
        click.Reversed = c.Reversed;
        click.Stake = {true, 6};
        Commands.LadderClick(click, {});
        ASSERT_EQ(Singles.size(), 1u);
        EXPECT_EQ(LastSingle().Side, c.Side);
        EXPECT_DOUBLE_EQ(LastSingle().Stake, 6);  // the ladder's button
        Singles.clear();
    }
    // Prices column, a ladder without a selection, a selection gone from the grid.
    TLadderClick click;
    click.Column = 2;
    click.HasSelection = true;
    click.SelectionId = 50000001;
    Commands.LadderClick(click, {});
    click.Column = 1;
    click.HasSelection = false;
    Commands.LadderClick(click, {});
    click.HasSelection = true;
    click.SelectionId = 50000099;
    // The selection id is looked up among the grid's rows, so a ladder left open for a selection
    // that has gone can no longer place a bet.
    Commands.LadderClick(click, {});
    EXPECT_TRUE(Singles.empty());
}

TEST_F(BetGestureTest, OrderLineCarriesKeepBetsWithdrawalAndInPlay) {
    Options.UseKeepBets = true;
    // Set together with keep bets, so this half shows the line with everything switched on. The
    // half below clears both, since an in-play market alone is enough to keep bets at the off.
    Model.InplayDelay = 5;
    Commands.GridCellClick(6, Row, 3.5);
    TOrderLine lay = LastSingle();
    EXPECT_EQ(lay.SelectionId, 50000001);
    EXPECT_EQ(lay.Persistence, bpIP);
    EXPECT_EQ(lay.WithdrawalBehaviour, wbDoNothing);
    EXPECT_TRUE(lay.CancelIfSelectionReset);
    EXPECT_EQ(Singles.back().SelectionName, "Red Rum");
    EXPECT_EQ(Singles.back().EventName, "14:30 Ascot");
    EXPECT_EQ(Singles.back().Mode, TConfirmMode::Normal);

    Options.UseKeepBets = false;
    Model.InplayDelay = 0;
    Commands.GridCellClick(2, Row, 3.5);
    TOrderLine back = LastSingle();
    EXPECT_EQ(back.Persistence, bpNone);
    EXPECT_EQ(back.WithdrawalBehaviour, wbReprice);
    EXPECT_FALSE(back.CancelIfSelectionReset);
}

TEST_F(BetGestureTest, ConfirmationDecisions) {
    // An empty cell is shown even with "Confirm" off, at 1.01.
    Options.ManualConfirm = false;
    Commands.GridCellClick(2, Row, 0);
    ASSERT_EQ(Singles.size(), 1u);
    // The confirmation carries the price the bet would really have, not the 0 of the empty cell.
    EXPECT_DOUBLE_EQ(LastSingle().Price, 1.01);

    // "Trading" asks the dual confirmation with both lines and the option's choice.
    Options.ManualConfirm = true;
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceBackIfLayMatched;
    Commands.GridCellClick(7, Row, 3.0);
    // The clicked lay at 3.0 comes with a back one tick higher at 3.05. Both lines are in the same
    // dialog, along with the consecutive choice taken from the options, so the user decides on the
    // trade as a whole.
    ASSERT_EQ(Duals.size(), 1u);
    EXPECT_TRUE(Duals[0].ClickedLay);
    EXPECT_TRUE(Duals[0].PlaceConsecutively);
    EXPECT_EQ(Duals[0].ConsecutiveOption, tcPlaceBackIfLayMatched);
    EXPECT_EQ(ReadOrder(Duals[0].LayLine).Side, btLay);
    EXPECT_DOUBLE_EQ(ReadOrder(Duals[0].BackLine).Price, 3.05);
    // Still the one from the empty cell above. A trade opens the dual dialog instead of the single
    // one, not in addition to it.
    EXPECT_EQ(Singles.size(), 1u);

    // A window that wires no dialog places nothing unconfirmed.
    Events.Dual = nullptr;
    Commands.GridCellClick(7, Row, 3.0);
    EXPECT_TRUE(Errors.empty());
}

// ---- What each placement mode hands to the queue (an exchange that never answers)

class BetPlacementTest : public BetCommandsFixture {
protected:
    // The exchange accepts requests and never answers, so each one stays in flight and its fields
    // can be read at leisure.
    BetPlacementTest() {
        Row = AddRow(50000001, "Red Rum");
        StartQueue(Exchange.BaseUrl());
    }
    // The queue has to be stopped here, because Exchange is a member of this class and is
    // destroyed before the fixture beneath it. Terminate comes first, then the test clock is moved
    // on by the whole shutdown limit, so that stopping does not wait in real time for an answer
    // that will not come. The exchange is released last.
    ~BetPlacementTest() override {
        Desk.Queue()->Terminate();
        ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
        Desk.StopQueue();
        Exchange.Release();
    }
    // Gives a reference to the newest request, which is good only while that request is in flight.
    // The cast throws std::bad_cast if the newest request is not a placement, which fails the test
    // at that point.
    const TPlaceBetsReq& Last() {
        EXPECT_FALSE(Desk.InFlightRequests().empty());
        return dynamic_cast<const TPlaceBetsReq&>(*Desk.InFlightRequests().back());
    }
    std::vector<TOrderLine> Lines(const std::string& text) {
        std::vector<TOrderLine> out;
        for (const auto& l : SplitLines(text))
            out.push_back(ReadOrder(l));
        return out;
    }
    TSilentExchange Exchange;
    int Row = 0;
};

TEST_F(BetPlacementTest, PlacementModesSplitTheLinesAsChosen) {
    Model.WithdrawalSequenceNumber = 3;
    Model.MarketKey = 77;
    // Without "Trading": one line, fill-or-kill allowed, no pair.
    Commands.GridCellClick(2, Row, 2.5);
    {
        const auto& r = Last();
        ASSERT_EQ(Lines(r.Bets).size(), 1u);
        EXPECT_FALSE(r.Trading);
        // This flag says that the caller allows a watch; it is not a copy of the option. A
        // green-up bet carries false here even when the option is on.
        EXPECT_TRUE(r.FillOrKill);
        EXPECT_TRUE(r.PendingLine.empty());
        EXPECT_EQ(r.MarketKey1, 77);
        EXPECT_EQ(r.MarketKey2, 11000001);
        EXPECT_EQ(r.WithdrawalSequenceNumber, 3);
    }
    Options.ManualTrading = true;
    Options.ManualOffset = 2;
    Options.PlaceBetsConsecutively = false;
    Commands.GridCellClick(2, Row, 3.0);
    {
        const auto& r = Last();
        const auto lines = Lines(r.Bets);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].Side, btBack);
        EXPECT_EQ(lines[1].Side, btLay);
        EXPECT_DOUBLE_EQ(lines[1].Price, 2.96);
        // Smart stakes again: 3.0 x 10 / 2.96 = 10.14. Both legs go out in one request, with the
        // back first.
        EXPECT_DOUBLE_EQ(lines[1].Stake, 10.14);
        EXPECT_TRUE(r.Trading);
        EXPECT_TRUE(r.PendingLine.empty());
    }
    // The option may override the click. A click on lay column 7 with "lay if back matched" sends
    // the back now and holds the lay; the "opposite" option sends whichever side was clicked.
    struct {
        TTradeConsecutively Option;
        int Column;
        TBidType Now;
    } const cases[] = {{tcPlaceLayIfBackMatched, 7, btBack},
                       {tcPlaceBackIfLayMatched, 2, btLay},
                       {tcPlaceOppositeIfMatched, 7, btLay},
                       {tcPlaceOppositeIfMatched, 2, btBack}};
    Options.PlaceBetsConsecutively = true;
    for (const auto& c : cases) {
        Options.ConsecutivelyOption = c.Option;
        Commands.GridCellClick(c.Column, Row, 3.0);
        const auto& r = Last();
        const auto now = Lines(r.Bets);
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0].Side, c.Now);
        EXPECT_EQ(ReadOrder(r.PendingLine).Side, c.Now == btBack ? btLay : btBack);
        // The clicked side is kept as it was, even when the other leg is the one that goes first.
        EXPECT_EQ(r.ClickedSide, c.Column == 2 ? btBack : btLay);
        EXPECT_TRUE(r.Trading);
    }
    // One plain bet, one offset pair and four consecutive trades. Each trade is a single request,
    // because its second leg travels inside it as the pending line.
    EXPECT_EQ(Desk.InFlightRequests().size(), 6u);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(BetPlacementTest, DialogEditsAreWhatIsSent) {
    Options.ManualConfirm = true;
    EditSingle = [](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
        // Differs from the clicked 2.5, so a request built from the click instead of the dialog's
        // line would be noticed.
        o.Price = 4.2;
        o.Stake = 3;
        s.OrderLine = WriteOrderLine(o);
    };
    Commands.GridCellClick(2, Row, 2.5);
    auto sent = Lines(Last().Bets);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].Price, 4.2);
    EXPECT_DOUBLE_EQ(sent[0].Stake, 3);

    // The dual dialog may turn consecutive placement off and change the lines.
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    EditDual = [](TDualConfirm& d) {
        // The option is still on, but the dialog's answer wins. Both legs then go out together and
        // no pending line is left.
        d.PlaceConsecutively = false;
        TOrderLine lay = ReadOrder(d.LayLine);
        lay.Stake = 1.5;
        d.LayLine = WriteOrderLine(lay);
    };
    Commands.GridCellClick(2, Row, 2.5);
    sent = Lines(Last().Bets);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_DOUBLE_EQ(sent[1].Stake, 1.5);
    EXPECT_TRUE(Last().PendingLine.empty());

    // Cancel in the dialog sends nothing and says nothing.
    ConfirmAnswer = false;
    Commands.GridCellClick(2, Row, 2.5);
    // Only the two confirmed placements above. A declined dialog is not an error, so the user sees
    // no message either.
    EXPECT_EQ(Desk.InFlightRequests().size(), 2u);
    EXPECT_TRUE(Errors.empty());
}

// The number must be read before the dialog opens. It records the state of the market the user
// judged the price by, and reading it after the answer would claim knowledge of a withdrawal that
// the user had not seen.
TEST_F(BetPlacementTest, WithdrawalNumberIsTheOneTheUserSaw) {
    Options.ManualConfirm = true;
    Model.WithdrawalSequenceNumber = 1;
    // A withdrawal arrives while the dialog is open.
    EditSingle = [this](TSingleConfirm&) { Model.WithdrawalSequenceNumber = 2; };
    Commands.GridCellClick(2, Row, 2.5);
    EXPECT_EQ(Last().WithdrawalSequenceNumber, 1);
}

TEST_F(BetPlacementTest, InPlayLinesKeepTheirBetsAtTheOff) {
    // Keep bets is not set in this test, so it is the in-play delay alone that makes the bet
    // persist and adds the cancel on a selection reset.
    Model.InplayDelay = 3;
    Commands.GridCellClick(2, Row, 2.5);
    const TOrderLine o = ReadOrder(Last().Bets);
    EXPECT_EQ(o.Persistence, bpIP);
    EXPECT_TRUE(o.CancelIfSelectionReset);
}

TEST_F(BetPlacementTest, LadderOwnBetsColumnCancelsThatPriceAndSide) {
    auto row = [](std::int64_t id, const char* price, TBidType side, std::int64_t sel = 50000001) {
        TListedBet r;
        r.BetId = id;
        r.SelectionId = sel;
        r.PriceText = price;
        r.StakeText = "\xC2\xA3" "2";
        r.Side = side;
        return r;
    };
    // For a click on the backs at 4.1 only the first and fourth rows fit. The second is a lay, the
    // third is at 4.2 and the fifth belongs to another selection.
    const std::vector<TListedBet> unmatched = {
        row(3000000001, "4.1", btBack), row(3000000002, "4.1", btLay),
        row(3000000003, "4.2", btBack), row(3000000004, "4.1", btBack),
        row(3000000005, "4.1", btBack, 50000002)};
    TLadderClick click;
    click.Column = 0;
    click.Price = 4.1;
    click.HasSelection = true;
    click.SelectionId = 50000001;
    click.OwnAmountShown = false;
    Commands.LadderClick(click, unmatched);
    EXPECT_TRUE(Desk.InFlightRequests().empty());  // no own amount shown there

    click.OwnAmountShown = true;
    Commands.LadderClick(click, unmatched);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    // The pointer form of the cast gives null for a wrong type, so the assertion can report it
    // before the pointer is used.
    auto* cancel = dynamic_cast<TCancelBetsReq*>(Desk.InFlightRequests()[0].get());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->Bets,
              "3000000001;50000001;4.1;2;B;0\r\n3000000004;50000001;4.1;2;B;0");

    click.Column = 0;
    click.Reversed = true;  // column 0 holds the lay bets on a reversed ladder
    Commands.LadderClick(click, unmatched);
    ASSERT_EQ(Desk.InFlightRequests().size(), 2u);
    EXPECT_EQ(dynamic_cast<TCancelBetsReq&>(*Desk.InFlightRequests()[1]).Bets,
              "3000000002;50000001;4.1;2;L;0");
}

// ---- Completions, driven by hand on requests the exchange never answers

class BetCompletionTest : public BetPlacementTest {
protected:
    // Runs the request's completion as the queue would, with this answer.
    void Complete(std::size_t index, const std::string& result, std::exception_ptr error = nullptr) {
        // A finished request leaves the in-flight list, so after each call the later ones move
        // down and index 0 is the next one waiting.
        ASSERT_LT(index, Desk.InFlightRequests().size());
        // A shared pointer of its own, because the completion releases the request from the list
        // and the callback would otherwise be running on a destroyed object.
        std::shared_ptr<TRequest> r = Desk.InFlightRequests()[index];
        // Only this kind of request has a result text. For others the answer is left out and the
        // completion still runs.
        if (auto* t = dynamic_cast<TTransReq*>(r.get()))
            t->Result = result;
        ASSERT_TRUE(r->OnDone);
        // A null error means success. With an error set, the completion is expected to report it
        // and not read the result.
        r->OnDone(*r, error);
    }
    static std::exception_ptr Failure(const char* text) {
        return std::make_exception_ptr(ETorvexError(text));
    }
    std::string Placed(std::int64_t id, double price, double stake, TBidType side) {
        TPlacedBetLine p;
        p.BetId = id;
        p.SelectionId = 50000001;
        p.Price = price;
        p.Stake = stake;
        p.Side = side;
        return WritePlacedBetLine(p);
    }
};

// Three equal trades get three different answers: text that is no bet, a bet with id 0, and a good
// bet. Only the last can carry a pending leg, since the leg needs a real id to wait for.
TEST_F(BetCompletionTest, PlaceCompletionRecordsThePendingLegOrSaysWhyNot) {
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceLayIfBackMatched;
    for (int i = 0; i < 3; ++i)
        Commands.GridCellClick(2, Row, 3.0);
    ASSERT_EQ(Desk.InFlightRequests().size(), 3u);

    Complete(0, "not a bet");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Cannot parse place bet result!\n\nnot a bet");
    Complete(0, Placed(0, 3.0, 10, btBack));
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1], "Cannot add pening bet, BetRef of first bet is 0");
    EXPECT_TRUE(Book.PendingCalls.empty());
    // The answer goes to the book before the pending leg is considered, so failing to arm the
    // second leg does not lose the record of the first.
    EXPECT_EQ(Book.Placed.size(), 2u);  // the placed bets stay

    Complete(0, Placed(3000000009, 3.0, 10, btBack));
    ASSERT_EQ(Book.PendingCalls.size(), 1u);
    EXPECT_EQ(Book.PendingCalls[0].Trigger.BetId, 3000000009);
    EXPECT_EQ(ReadOrder(Book.PendingCalls[0].PendingLine).Side, btLay);
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_TRUE(Desk.InFlightRequests().empty());  // released on every path
    // Three of each, so a completion that ended with a message refreshed the lists just as the
    // successful one did.
    EXPECT_EQ(BetsRefreshes, 3);
    EXPECT_EQ(LadderRefreshes, 3);
    EXPECT_EQ(PendingRefills, 3);
    EXPECT_EQ(TradingRefreshes, 3);
}

// A watch needs three things: the option on, a placement that allows it and exactly one bet in the
// answer. Each of the cases here takes one of them away.
TEST_F(BetCompletionTest, FillOrKillWatchOnlyForOneBetPlacedWithTheSwitch) {
    Options.FillOrKill = true;
    Commands.GridCellClick(2, Row, 3.0);
    Commands.PlaceBets(Commands.BuildOrderLine(50000001, 0, 3, 2, btBack), btBack, "", false, false);
    Commands.GridCellClick(2, Row, 3.0);
    Complete(0, Placed(3000000001, 3.0, 10, btBack));
    Complete(0, Placed(3000000002, 3.0, 2, btBack));  // green-up style: switch off
    // Two bets came back for one request. There is no single bet to watch, so neither id is taken.
    Complete(0, Placed(3000000003, 3.0, 10, btBack) + "\r\n" + Placed(3000000004, 3, 1, btBack));
    EXPECT_EQ(FoKWatches, std::vector<std::int64_t>{3000000001});

    Options.FillOrKill = false;
    Commands.GridCellClick(2, Row, 3.0);
    Complete(0, Placed(3000000005, 3.0, 10, btBack));
    EXPECT_EQ(FoKWatches.size(), 1u);
}

// A failed request skips the result altogether: nothing is recorded, no pending leg is added and
// the pending list is not refilled. The error text is shown unchanged.
TEST_F(BetCompletionTest, AnErrorIsShownAndEndsTheCompletion) {
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Commands.GridCellClick(2, Row, 3.0);
    Complete(0, "", Failure("Unable to place bet(s)!"));
    EXPECT_EQ(Errors, std::vector<std::string>{"Unable to place bet(s)!"});
    EXPECT_TRUE(Book.Placed.empty());
    EXPECT_TRUE(Book.PendingCalls.empty());
    EXPECT_EQ(PendingRefills, 0);
    EXPECT_EQ(BetsRefreshes, 1);  // the bets are fetched again all the same
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(BetCompletionTest, EmptyAnswersOfCancelAllDutchingAndBackAll) {
    // An empty list still makes a request at this level; the desk does not turn it away
    // beforehand.
    Commands.CancelAll({});
    Events.Dutching = [](TMultiBetDialog& d) {
        d.OrderText = "50000001;3;2;B;0;NONE;CANCEL;0";
        return true;
    };
    // Both dialogs share one handler, so the two commands differ only in the type of request they
    // create.
    Events.MultiBet = Events.Dutching;
    Commands.Dutching(btLay);
    Commands.MultiBets(btBack);
    ASSERT_EQ(Desk.InFlightRequests().size(), 3u);
    EXPECT_NE(dynamic_cast<TCancelAllBetsReq*>(Desk.InFlightRequests()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TPlaceDutchingBetsReq*>(Desk.InFlightRequests()[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<TPlaceMultipleBetsReq*>(Desk.InFlightRequests()[2].get()), nullptr);
    Complete(0, "");
    Complete(0, "");
    // A bare line break holds no bet line and counts as an empty answer, just like the empty text
    // in the other two.
    Complete(0, "\r\n");
    const std::vector<std::string> expected = {"Cancel bets failed!", "Dutching Bets place failed!",
                                               "Mutiple Bets operation failed!"};
    EXPECT_EQ(Errors, expected);
    EXPECT_TRUE(Book.CancelResults.empty());
    EXPECT_TRUE(Book.Placed.empty());

    // A dialog closed without orders sends nothing.
    Events.Dutching = [](TMultiBetDialog&) { return false; };
    Commands.Dutching(btBack);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(BetCompletionTest, ModifyCompletionMatchesEachNewBetToOneSentLine) {
    TListedBet a;
    a.BetId = 3000000001;
    a.SelectionId = 50000001;
    a.PriceText = "4";
    a.StakeText = "\xC2\xA3" "2";
    TListedBet b = a;
    b.BetId = 3000000002;
    // Both bets move from 4 to 4.5 in a single request that holds one amend line for each bet.
    Commands.MoveBets(50000001, 0, btBack, 4, 4.5, {a, b});
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    // Two bets of the same terms: each answer line takes its own sent line.
    Complete(0, Placed(3000000001, 4.5, 2, btBack) + "\r\n" + Placed(3000000002, 4.5, 2, btBack));
    ASSERT_EQ(Book.Amends.size(), 2u);
    // The two bets differ only in their id. Matching by price and stake alone could give the first
    // sent line to both answers, so a line must be used up once it has been matched.
    EXPECT_NE(Book.Amends[0].AmendLine, Book.Amends[1].AmendLine);
    EXPECT_TRUE(Errors.empty());

    Commands.MoveBets(50000001, 0, btBack, 4, 4.5, {a});
    // The bet came back at 4.6 while 4.5 was sent, so no sent line fits. The error is shown and
    // the book learns nothing about this amendment.
    Complete(0, Placed(3000000001, 4.6, 2, btBack));
    EXPECT_EQ(Errors, std::vector<std::string>{"Can't find source bet."});
    EXPECT_EQ(Book.Amends.size(), 2u);

    // A sent line that changes the stake is not a move.
    Commands.MoveBets(50000001, 0, btBack, 4, 4.5, {a});
    // The line is rewritten while the request is in flight. The answer with stake 3 then does find
    // its source line, which leads on to the check that a move has kept the stake at 2.
    auto& req = dynamic_cast<TAmendReq&>(*Desk.InFlightRequests()[0]);
    TAmendLine line;
    ASSERT_TRUE(ParseAmendLine(req.Bets, line));
    line.NewStake = 3;
    req.Bets = WriteAmendLine(line);
    Complete(0, Placed(3000000001, 4.5, 3, btBack));
    EXPECT_EQ(Errors.back(), "Internal error on ModifyOdds operation");
    EXPECT_EQ(Book.Amends.size(), 2u);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(BetCompletionTest, CancelSelectedFromEachList) {
    TListedBet unmatched;
    unmatched.BetId = 3000000001;
    unmatched.SelectionId = 50000001;
    unmatched.PriceText = "4";
    unmatched.StakeText = "\xC2\xA3" "2";
    TListedBet pendingRow;
    pendingRow.Kind = TListedBetKind::Pending;
    TBetListsState lists;
    lists.Focus = TBetsFocus::Unmatched;
    // A pending row has no bet at the exchange. Mixed into this selection it must not produce a
    // cancel line.
    lists.Selected = {unmatched, pendingRow};
    Commands.CancelSelected(lists);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    auto& selected = dynamic_cast<TCancelSelectedBetsReq&>(*Desk.InFlightRequests()[0]);
    EXPECT_EQ(selected.Bets, "3000000001;50000001;4;2;B;0");  // the pending row is skipped
    Complete(0, "3000000001;TRUE;Cancelled;4;2;B");
    ASSERT_EQ(Book.CancelResults.size(), 1u);
    EXPECT_EQ(PendingRefills, 1);
    EXPECT_EQ(TradingRefreshes, 1);

    // Pending list: deleted at once, no request.
    Book.PendingBets.push_back(std::make_unique<TPendingBet>());
    pendingRow.PendingId = Book.PendingBets.back()->Id;
    lists.Focus = TBetsFocus::Pending;
    lists.Selected = {pendingRow};
    Commands.CancelSelected(lists);
    EXPECT_TRUE(Book.PendingBets.empty());
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    // Trading bets frame: the pair's unmatched parts, back bets first.
    Book.Pairs.MarketId = Model.MarketId;
    TTradingPair& pair = Book.Pairs.Add();
    // Adds one part of a bet under the given side of the pair. Only the price, the side and
    // whether it is matched vary, so the expected lines can be read off the three calls below.
    auto part = [](TExistingBets& bets, std::int64_t id, double price, bool matched, TBidType side) {
        TSingleBet& b = bets.Add().SingleBets.Add();
        b.BetRefId = id;
        b.ContenderId = 50000001;
        b.Odds = price;
        b.Stake = 2;
        b.Matched = matched;
        b.BidType = side;
    };
    // The lay is added first on purpose: the order in the request then comes from the command and
    // not from the order in which the parts were created. The matched back is left out of the
    // cancel.
    part(pair.LayBets, 3000000005, 3.9, false, btLay);
    part(pair.BackBets, 3000000006, 4, true, btBack);
    part(pair.BackBets, 3000000007, 4.1, false, btBack);
    lists.Focus = TBetsFocus::TradingBets;
    lists.Selected = {};
    lists.SelectedPairId = pair.Id;
    Commands.CancelSelected(lists);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    EXPECT_EQ(dynamic_cast<TCancelSelectedTradingBets&>(*Desk.InFlightRequests()[0]).Bets,
              "3000000007;50000001;4.1;2;B;0\r\n3000000005;50000001;3.9;2;L;0");
}

TEST_F(BetCompletionTest, PendingBetIsEditedInPlaceButNotWhileItIsBeingPlaced) {
    Book.PendingBets.push_back(std::make_unique<TPendingBet>());
    TPendingBet& bet = *Book.PendingBets.back();
    bet.ContenderId = 50000001;
    bet.Odds = 3.05;
    bet.Stake = 9.84;
    bet.BidType = btLay;
    TListedBet row;
    row.Kind = TListedBetKind::Pending;
    row.PendingId = bet.Id;
    row.SelectionId = 50000001;
    TBetListsState lists;
    lists.Focus = TBetsFocus::Pending;
    lists.Selected = {row};

    // With the option off, the in-play persistence checked below can only have come from the
    // edited line.
    Options.UseKeepBets = false;
    EditSingle = [](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
        o.Price = 3.1;
        o.Stake = 5;
        o.Persistence = bpIP;
        s.OrderLine = WriteOrderLine(o);
    };
    Commands.AmendBet(lists);
    ASSERT_EQ(Singles.size(), 1u);
    EXPECT_EQ(Singles[0].Mode, TConfirmMode::Pending);
    EXPECT_EQ(ReadOrder(Singles[0].OrderLine).Side, btLay);
    // Read through the reference taken at the start, so the leg was changed where it stands and
    // not replaced by a new one.
    EXPECT_DOUBLE_EQ(bet.Odds, 3.1);
    EXPECT_DOUBLE_EQ(bet.Stake, 5);
    EXPECT_EQ(bet.BetPersistence, bpIP);
    EXPECT_EQ(bet.BidType, btLay);
    EXPECT_TRUE(Desk.InFlightRequests().empty());  // no request
    EXPECT_EQ(PendingRefills, 1);
    EXPECT_EQ(BetsRefreshes, 1);

    // Its placement is on the way: changing it now would let it be placed twice.
    auto placing = std::make_shared<TPlacePendingBetsReq>();
    // The queue's request names the leg by id, and this is what AmendBet has to look for among the
    // requests in flight before it opens a dialog.
    placing->PendingBetIds = {bet.Id};
    Desk.SubmitRequest(placing);
    Commands.AmendBet(lists);
    // Still one dialog: the refusal comes before the user is asked, with an error to say why.
    EXPECT_EQ(Singles.size(), 1u);
    ASSERT_EQ(Errors.size(), 1u);
    // Taken away again, so that the next steps are not turned down for the same reason.
    Desk.ReleaseRequest(placing.get());

    // Placed or dropped while the dialog was open: nothing is written to it.
    EditSingle = [this](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
        o.Stake = 1;
        s.OrderLine = WriteOrderLine(o);
        // This destroys the leg while its dialog is open, and from here on the reference bet must
        // not be used. The command has to find the leg again by id once the dialog returns, and
        // report an error when it is gone.
        Book.PendingBets.clear();
    };
    Commands.AmendBet(lists);
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_TRUE(Book.PendingBets.empty());

    // The row outlived its leg (the stop loss drops legs between refills),
    // and a new leg may sit where the old one was: the row names neither.
    Book.PendingBets.push_back(std::make_unique<TPendingBet>());
    EditSingle = nullptr;
    Commands.AmendBet(lists);
    EXPECT_EQ(Singles.size(), 2u);  // no dialog for a leg that is gone
    EXPECT_EQ(Errors.size(), 3u);
    Commands.CancelSelected(lists);
    // The row still carries the old id, which matches nothing in the book. Cancelling by position
    // instead would have removed the new leg.
    EXPECT_EQ(Book.PendingBets.size(), 1u);  // the new leg stays
}

TEST_F(BetCompletionTest, AmendOfAnUnmatchedBetSendsOneAmendLine) {
    TListedBet row;
    row.BetId = 3000000003;
    row.SelectionId = 50000001;
    row.PriceText = "4.1";
    row.StakeText = "\xC2\xA3" "12.5";
    row.Side = btLay;
    row.Persistence = bpIP;
    TBetListsState lists;
    lists.Focus = TBetsFocus::Unmatched;
    lists.Selected = {row};
    Model.WithdrawalSequenceNumber = 4;
    EditSingle = [](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
        // Only the stake is edited. The price of 4.1 and the persistence must come through as both
        // current and new terms, while the stake goes from 12.5 to 20.
        o.Stake = 20;
        s.OrderLine = WriteOrderLine(o);
    };
    Commands.AmendBet(lists);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    auto& req = dynamic_cast<TAmendBetReq&>(*Desk.InFlightRequests()[0]);
    EXPECT_EQ(req.WithdrawalSequenceNumber, 4);
    TAmendLine a;
    ASSERT_TRUE(ParseAmendLine(req.Bets, a));
    EXPECT_EQ(a.BetId, 3000000003);
    EXPECT_DOUBLE_EQ(a.CurrentPrice, 4.1);
    EXPECT_DOUBLE_EQ(a.CurrentStake, 12.5);
    EXPECT_EQ(a.CurrentPersistence, bpIP);
    EXPECT_EQ(a.Side, btLay);
    EXPECT_DOUBLE_EQ(a.NewPrice, 4.1);
    EXPECT_DOUBLE_EQ(a.NewStake, 20);
    EXPECT_EQ(a.NewPersistence, bpIP);
    Complete(0, "", Failure("The exchange did not change 1 of 1 bet(s):"));
    // A refused change leaves no trace in the book, which goes on holding the old terms.
    EXPECT_TRUE(Book.Amends.empty());
    EXPECT_EQ(Errors.size(), 1u);

    // A bet whose selection left the grid is not offered for amending.
    row.SelectionId = 50000077;
    lists.Selected = {row};
    Commands.AmendBet(lists);
    // Unchanged from the first amendment, so the second call ended before any dialog was opened.
    EXPECT_EQ(Singles.size(), 1u);
}

TEST_F(BetCompletionTest, AFailingBookStillReleasesTheRequest) {
    // Stands in for a book that fails partway through a completion. The exception must not escape
    // into the queue, and the request has to leave the in-flight list all the same, or it would
    // count as outstanding for good.
    struct TThrowingBook : TRecordingBook {
        void ApplyCancelResults(std::int64_t, const std::string&, bool) override {
            throw ETorvexError("book broke");
        }
    } book;
    Commands.SetTradeBook(&book);
    TListedBet row;
    row.BetId = 3000000001;
    row.SelectionId = 50000001;
    row.PriceText = "4";
    row.StakeText = "2";
    Commands.CancelAll({row});
    Complete(0, "3000000001;TRUE;Cancelled;4;2;B");
    EXPECT_EQ(Errors, std::vector<std::string>{"book broke"});
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    // The book is a local object and dies at the end of this test, before the commands do, so the
    // pointer is taken back first.
    Commands.SetTradeBook(nullptr);
}

TEST(NetStakeTest, MatchedLaysLessBacksOfTheSelection) {
    auto row = [](TBidType side, const char* stake, std::int64_t sel = 1, std::int64_t line = 0) {
        TListedBet r;
        r.Kind = TListedBetKind::Matched;
        r.Side = side;
        r.StakeText = std::string("\xC2\xA3") + stake;
        r.SelectionId = sel;
        r.AsianLineId = line;
        return r;
    };
    const std::vector<TListedBet> matched = {row(btBack, "10"), row(btLay, "4.3"),
                                             row(btBack, "0.1"), row(btLay, "50", 2),
                                             row(btLay, "7", 1, 9)};
    EXPECT_DOUBLE_EQ(NetStake(matched, 1, 0), 5.8);
    EXPECT_EQ(NetButtonCaption(matched, 1, 0), "5.8");
    // Selection 2 has only a lay, and its caption is still a plain 50: the amount is shown without
    // a sign whichever side is larger.
    EXPECT_EQ(NetButtonCaption(matched, 2, 0), "50");
    EXPECT_EQ(NetButtonCaption(matched, 3, 0), "NET");
    // A balanced selection shows 0, which is different from the caption NET of a selection that
    // has no matched bets.
    EXPECT_EQ(NetButtonCaption({row(btBack, "2"), row(btLay, "2")}, 1, 0), "0");
}

TEST_F(BetCompletionTest, GreenUpPlacesTheClosingBetOutsideAnyPairOrWatch) {
    Options.ConfirmGreeningUp = false;
    Options.FillOrKill = true;
    Commands.GreenUpClick(Row);  // no figures wired: nothing
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    bool canGreen = false;
    // The figures are filled in even when the answer is false. The command must go by the returned
    // value and not by whether the odds and stake look usable.
    Events.GreenUp = [&](int row, TGreenUpInfo& info) {
        EXPECT_EQ(row, Row);
        info.Odds = 2.98;
        info.Stake = 6.71;
        info.Side = btLay;
        return canGreen;
    };
    Commands.GreenUpClick(Row);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    canGreen = true;
    Commands.GreenUpClick(Row);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    const auto& r = Last();
    const TOrderLine o = ReadOrder(r.Bets);
    EXPECT_EQ(o.Side, btLay);
    EXPECT_DOUBLE_EQ(o.Price, 2.98);
    EXPECT_DOUBLE_EQ(o.Stake, 6.71);
    EXPECT_FALSE(r.Trading);
    // The closing bet stands alone. It must not start a new pair in the book, and it gets no watch
    // although the option is on, so it stays on the market until it is matched.
    EXPECT_FALSE(r.FillOrKill);
    EXPECT_TRUE(Singles.empty());

    Options.ConfirmGreeningUp = true;
    ConfirmAnswer = false;
    Commands.GreenUpClick(Row);
    EXPECT_EQ(Singles.size(), 1u);
    // Still only the bet from the previous click, since the confirmation was shown this time and
    // declined.
    EXPECT_EQ(Desk.InFlightRequests().size(), 1u);
}

TEST_F(BetCompletionTest, ADialogThatRefusesItsLinesEndsTheCommandWithItsText) {
    Options.ManualConfirm = true;
    Options.ManualTrading = true;
    // The return type is written out because a body that only throws would be deduced as void,
    // which cannot serve as a handler returning bool. The command catches the error and shows its
    // text, and nothing reaches the queue.
    Events.Dual = [](TDualConfirm&) -> bool { throw ETorvexError("Different Selection Ids!"); };
    Commands.GridCellClick(2, Row, 3.0);
    EXPECT_EQ(Errors, std::vector<std::string>{"Different Selection Ids!"});
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}
