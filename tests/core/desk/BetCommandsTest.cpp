// The bet commands without an exchange: the stake and price rules of a
// click, the side a gesture means, what each placement mode hands to the
// queue, the confirmation decisions, the cancel and amend lines, and the
// commands' enabling rules.

#include "BetCommandsFixture.h"

#include "core/exchange/SilentExchange.h"

using namespace torvex;
using namespace torvex::test;

namespace {

struct TPlanCase {
    const char* Name;
    TBidType Side;
    double Price;
    TStakeSettings Settings;
    bool Button;  // a ladder with its stake panel expanded, button stake 4
    TBetPlan Expected;
};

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

TBetPlan Lay(double price, double stake, TBetPlan p = {}) {
    p.HasLay = true;
    p.LayPrice = price;
    p.LayStake = stake;
    return p;
}

}  // namespace

TEST(BetPlanTest, StakesAndPricesOfAClick) {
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
        const TBetPlan p = PlanBetFromPrice(c.Side, c.Price, c.Settings, c.Button ? &ladder : nullptr);
        EXPECT_FALSE(p.ForceConfirm);
        EXPECT_EQ(p.HasBack, c.Expected.HasBack);
        EXPECT_EQ(p.HasLay, c.Expected.HasLay);
        EXPECT_NEAR(p.BackPrice, c.Expected.BackPrice, 1e-9);
        EXPECT_NEAR(p.BackStake, c.Expected.BackStake, 1e-9);
        EXPECT_NEAR(p.LayPrice, c.Expected.LayPrice, 1e-9);
        EXPECT_NEAR(p.LayStake, c.Expected.LayStake, 1e-9);
    }
}

TEST(BetPlanTest, EmptyCellBetsAtTheBottomAndForcesTheConfirmation) {
    TLadderStake collapsed{false, 4};  // a collapsed panel leaves the top bar in charge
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
    EXPECT_DOUBLE_EQ(StakeButtonValue(sbNET, o, 7), 7);

    TListedBet row;
    row.BetId = 3000000007;
    row.SelectionId = 50000001;
    row.PriceText = "2.5";
    row.StakeText = "\xC2\xA3" "12.5";
    row.Side = btLay;
    EXPECT_EQ(CancelLineOf(row), "3000000007;50000001;2.5;12.5;L;0");
    row.AsianLineId = 42;
    row.StakeText = "HK$3";
    EXPECT_EQ(CancelLineOf(row), "3000000007;50000001;2.5;3;L;42");
}

TEST(BetCommandsEnablingTest, AmendAndCancelFollowTheFocusedList) {
    TListedBet unmatched, pendingRow;
    pendingRow.Kind = TListedBetKind::Pending;
    TPendingBet pending;
    pendingRow.Pending = &pending;

    TBetListsState s;
    s.Focus = TBetsFocus::Unmatched;
    s.Selected = {unmatched};
    EXPECT_TRUE(TBetCommands::CanAmendBet(s));
    EXPECT_TRUE(TBetCommands::CanCancelSelected(s));
    s.Selected = {unmatched, unmatched};
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));  // two bets selected
    EXPECT_TRUE(TBetCommands::CanCancelSelected(s));
    s.Selected = {};
    EXPECT_FALSE(TBetCommands::CanCancelSelected(s));
    s.Focus = TBetsFocus::Pending;
    s.Selected = {pendingRow};
    EXPECT_TRUE(TBetCommands::CanAmendBet(s));
    EXPECT_TRUE(TBetCommands::CanCancelSelected(s));
    s.Focus = TBetsFocus::None;
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));
    EXPECT_FALSE(TBetCommands::CanCancelSelected(s));

    TTradingPair pair;
    TSingleBet& matched = pair.BackBets.Add().SingleBets.Add();
    matched.Matched = true;
    s.Focus = TBetsFocus::TradingBets;
    s.Selected = {};
    s.SelectedPair = &pair;
    EXPECT_FALSE(TBetCommands::CanCancelSelected(s));
    pair.LayBets.Add().SingleBets.Add().Matched = false;
    EXPECT_TRUE(TBetCommands::CanCancelSelected(s));
    EXPECT_FALSE(TBetCommands::CanAmendBet(s));
}

// ---- Gestures, read through the confirmation that shows their order

class BetGestureTest : public BetCommandsFixture {
protected:
    BetGestureTest() {
        Options.ManualConfirm = true;
        ConfirmAnswer = false;  // look, never send
        Row = AddRow(50000001, "Red Rum");
    }
    TOrderLine LastSingle() { return ReadOrder(Singles.back().OrderLine); }
    int Row = 0;
};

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
        Singles.clear();
    }
    for (int column : {0, 1, 5, 9}) {
        Commands.GridCellClick(column, Row, 2.5);
        EXPECT_TRUE(Singles.empty()) << column;
    }
    Commands.GridCellClick(2, Row + 1, 2.5);  // no such row
    EXPECT_TRUE(Singles.empty());
    EXPECT_TRUE(Errors.empty());
}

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
    Commands.LadderClick(click, {});
    EXPECT_TRUE(Singles.empty());
}

TEST_F(BetGestureTest, OrderLineCarriesKeepBetsWithdrawalAndInPlay) {
    Options.UseKeepBets = true;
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
    EXPECT_DOUBLE_EQ(LastSingle().Price, 1.01);

    // "Trading" asks the dual confirmation with both lines and the option's choice.
    Options.ManualConfirm = true;
    Options.ManualTrading = true;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceBackIfLayMatched;
    Commands.GridCellClick(7, Row, 3.0);
    ASSERT_EQ(Duals.size(), 1u);
    EXPECT_TRUE(Duals[0].ClickedLay);
    EXPECT_TRUE(Duals[0].PlaceConsecutively);
    EXPECT_EQ(Duals[0].ConsecutiveOption, tcPlaceBackIfLayMatched);
    EXPECT_EQ(ReadOrder(Duals[0].LayLine).Side, btLay);
    EXPECT_DOUBLE_EQ(ReadOrder(Duals[0].BackLine).Price, 3.05);
    EXPECT_EQ(Singles.size(), 1u);

    // A window that wires no dialog places nothing unconfirmed.
    Commands.ConfirmDual = nullptr;
    Commands.GridCellClick(7, Row, 3.0);
    EXPECT_TRUE(Errors.empty());
}

// ---- What each placement mode hands to the queue (an exchange that never answers)

class BetPlacementTest : public BetCommandsFixture {
protected:
    BetPlacementTest() {
        Row = AddRow(50000001, "Red Rum");
        StartQueue(Exchange.BaseUrl());
    }
    ~BetPlacementTest() override {
        Desk.Queue()->Terminate();
        ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
        Desk.StopQueue();
        Exchange.Release();
    }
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
        EXPECT_DOUBLE_EQ(lines[1].Stake, 10.14);
        EXPECT_TRUE(r.Trading);
        EXPECT_TRUE(r.PendingLine.empty());
    }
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
        EXPECT_EQ(r.ClickedSide, c.Column == 2 ? btBack : btLay);
        EXPECT_TRUE(r.Trading);
    }
    EXPECT_EQ(Desk.InFlightRequests().size(), 6u);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(BetPlacementTest, DialogEditsAreWhatIsSent) {
    Options.ManualConfirm = true;
    EditSingle = [](TSingleConfirm& s) {
        TOrderLine o = ReadOrder(s.OrderLine);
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
    EXPECT_EQ(Desk.InFlightRequests().size(), 2u);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(BetPlacementTest, WithdrawalNumberIsTheOneTheUserSaw) {
    Options.ManualConfirm = true;
    Model.WithdrawalSequenceNumber = 1;
    // A withdrawal arrives while the dialog is open.
    EditSingle = [this](TSingleConfirm&) { Model.WithdrawalSequenceNumber = 2; };
    Commands.GridCellClick(2, Row, 2.5);
    EXPECT_EQ(Last().WithdrawalSequenceNumber, 1);
}

TEST_F(BetPlacementTest, InPlayLinesKeepTheirBetsAtTheOff) {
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
