// "Close Trade" on hand-made pairs: the closing bet's side, price and stake,
// cancel first and place only once every unmatched part is cancelled in full,
// when the command is enabled, its confirmation, and a close that may be at
// the exchange unseen.

#include "GuardsFixture.h"

#include "core/desk/BetConfirm.h"
#include "core/exchange/BFParseUtils.h"

using namespace torvex;
using namespace torvex::test;

namespace {

class CloseTradeTest : public GuardsFixture {
protected:
    TBetListsState Focused(const TTradingPair* pair) {
        TBetListsState s;
        s.Focus = TBetsFocus::TradingBets;
        s.SelectedPairId = pair ? TBookId(pair->Id) : 0;
        return s;
    }
};

TEST_F(CloseTradeTest, ClosingBetEvensTheMatchedStakesOneTickInsideTheBestPrice) {
    struct TCase {
        const char* Name;
        std::vector<TPart> Parts;
        double BestBack, BestLay;
        TBidType Side;
        double Price, Stake;
    };
    const std::vector<TCase> cases = {
        {"back 10 and lay 4 matched: lay 6 a tick above the best back",
         {{101, btBack, 3.0, 10, true}, {102, btLay, 2.5, 4, true}}, 2.9, 2.94, btLay, 2.92, 6},
        {"no best back: at the best lay", {{101, btBack, 3.0, 10, true}}, 0, 3.1, btLay, 3.1, 10},
        {"lay 10 matched: back 10 a tick below the best lay",
         {{101, btLay, 5.0, 10, true}}, 5.0, 5.2, btBack, 5.1, 10},
        {"no best lay: at the best back", {{101, btLay, 5.0, 10, true}}, 4.8, 0, btBack, 4.8, 10},
        {"stakes in cents", {{101, btBack, 2.0, 3.33, true}, {101, btBack, 2.02, 3.34, true}}, 2.0,
         2.02, btLay, 2.02, 6.67},
        {"a tick above 1000 is 1000", {{101, btBack, 900, 1, true}}, 1000, 0, btLay, 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearBook();
        const TTradingPair& pair = AddPair(c.Parts);
        Prices(c.BestBack, c.BestLay);
        ASSERT_TRUE(Commands.CanCloseTrade(Focused(&pair)));
        Commands.CloseTrade(pair.Id);
        auto* q = Only<TPlaceSLBetReq>();
        ASSERT_TRUE(q);
        EXPECT_TRUE(InFlight<TSLCancelBetReq>().empty());
        EXPECT_EQ(q->PairId, pair.Id);
        EXPECT_EQ(q->MarketKey2, Market);
        EXPECT_EQ(q->WithdrawalSequenceNumber, 3);
        const TOrderLine o = Order(q->Bets);
        EXPECT_EQ(o.SelectionId, Sel);
        EXPECT_EQ(o.Side, c.Side);
        EXPECT_DOUBLE_EQ(o.Price, c.Price);
        EXPECT_DOUBLE_EQ(o.Stake, c.Stake);
        // Pressed again while it travels: nothing more.
        EXPECT_FALSE(Commands.CanCloseTrade(Focused(&pair)));
        Commands.CloseTrade(pair.Id);
        EXPECT_EQ(Desk.InFlightRequests().size(), 1u);
        Complete(q, "", Refused());
        ASSERT_EQ(Errors.size(), 1u);
        Errors.clear();
    }
}

TEST_F(CloseTradeTest, EnabledOnlyForAnOpenPairOfTheFocusedFrame) {
    TTradingPair& open = AddPair({{101, btBack, 3.0, 10, true}, {102, btLay, 2.9, 10, false}});
    TTradingPair& unmatchedOnly = AddPair({{103, btBack, 3.0, 10, false}});
    TTradingPair& closed = AddPair({{104, btBack, 3.0, 10, true}, {105, btLay, 2.8, 10, true}});
    Prices(3.0, 3.05);
    EXPECT_TRUE(Commands.CanCloseTrade(Focused(&open)));
    TBetListsState other = Focused(&open);
    other.Focus = TBetsFocus::Unmatched;
    EXPECT_FALSE(Commands.CanCloseTrade(other));
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(nullptr)));
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&unmatchedOnly)));
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&closed)));
    TTradingPair stranger;  // not in the book: never followed
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&stranger)));
    Commands.CloseTrade(stranger.Id);
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    // A pending leg of the pair on its way would not be in the stake.
    TPendingBet& leg = AddPending(101, btLay, 2.96, 10, 10);
    auto req = std::make_shared<TPlacePendingBetsReq>();
    req->PendingBetIds = {leg.Id};
    Desk.SubmitRequest(req);
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&open)));
    Desk.ReleaseRequest(req.get());
    EXPECT_TRUE(Commands.CanCloseTrade(Focused(&open)));

    // A close that may be at the exchange unseen.
    TUncertainClose u;
    u.PairId = open.Id;
    u.MarketId = Market;
    Guards.AddUncertainClose(u);
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&open)));
}

TEST_F(CloseTradeTest, UnmatchedPartsAreCancelledFirstAndTheCloseFollowsOnlyAFullCancel) {
    struct TCase {
        const char* Name;
        std::string Result;
        std::exception_ptr Error;
        bool Placed;
    };
    const std::vector<TCase> cases = {
        {"cancelled in full", CancelResult(102, true, 2.9, 10, btLay), nullptr, true},
        {"failed", "", ConnectionLost(), false},
        {"not cancelled (matched meanwhile)", CancelResult(102, false, 2.9, 10, btLay), nullptr,
         false},
        {"cancelled in part (4 matched meanwhile)", CancelResult(102, true, 2.9, 6, btLay), nullptr,
         false},
        {"not reported", "", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearBook();
        Errors.clear();
        const TTradingPair& pair =
            AddPair({{101, btBack, 3.0, 10, true}, {102, btLay, 2.9, 10, false}});
        AddPending(101, btLay, 2.88, 10, 10);
        Prices(3.0, 3.05);
        Commands.CloseTrade(pair.Id);
        auto* cancel = Only<TSLCancelBetReq>();
        ASSERT_TRUE(cancel);
        EXPECT_TRUE(InFlight<TPlaceSLBetReq>().empty());
        TPlacedBetLine line;
        ASSERT_TRUE(ParsePlacedBetLine(cancel->Bets, line));
        EXPECT_EQ(line.BetId, 102);
        EXPECT_EQ(cancel->PairId, pair.Id);
        EXPECT_NE(cancel->PendingBetId, 0u);
        EXPECT_EQ(cancel->WithdrawalSequenceNumber, 3);
        EXPECT_DOUBLE_EQ(Order(cancel->ClosingLine).Stake, 10);
        // The automatic stop loss leaves the pair alone meanwhile.
        Prices(3.0, 3.3);
        Guards.CheckStopLoss();
        EXPECT_EQ(Desk.InFlightRequests().size(), 1u);
        Prices(3.0, 3.05);

        Complete(cancel, c.Result, c.Error);
        EXPECT_TRUE(InFlight<TSLCancelBetReq>().empty());
        EXPECT_EQ(InFlight<TPlaceSLBetReq>().size(), c.Placed ? 1u : 0u);
        EXPECT_EQ(Errors.size(), c.Error ? 1u : 0u);
        if (!c.Error) {
            EXPECT_TRUE(Book.PendingBets(Market).empty());
        }
        if (c.Placed) {
            const TOrderLine o = Order(InFlight<TPlaceSLBetReq>()[0]->Bets);
            EXPECT_EQ(o.Side, btLay);
            EXPECT_DOUBLE_EQ(o.Price, 3.05);
            EXPECT_DOUBLE_EQ(o.Stake, 10);
            Complete(InFlight<TPlaceSLBetReq>()[0], PlacedLine(301, 3.05, 10, btLay));
            ASSERT_EQ(pair.LayBets.Count(), 1);  // the cancelled lay left, the close came
            EXPECT_EQ(pair.LayBets[0].BetRefId(), 301);
            EXPECT_FALSE(Book.IsAwaited(&pair.LayBets[0]));
        }
    }
}

TEST_F(CloseTradeTest, ConfirmationCanEditOrStopTheCloseAndAChangedTradeIsNotClosed) {
    Options.ConfirmStopLoss = true;
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}});
    Prices(3.0, 3.05);
    std::vector<TCloseTradeConfirm> asked;
    bool answer = false;
    std::function<void(TCloseTradeConfirm&)> edit;
    Events.CloseTrade = [&](TCloseTradeConfirm& d) {
        asked.push_back(d);
        if (edit)
            edit(d);
        return answer;
    };
    Commands.CloseTrade(pair.Id);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Row, 0);
    ASSERT_TRUE(asked[0].Pair);
    EXPECT_EQ(asked[0].Pair(), &pair);
    EXPECT_EQ(asked[0].SelectionName, "Lucky Star");
    EXPECT_EQ(asked[0].EventName, "14:30 Ascot");
    EXPECT_DOUBLE_EQ(Order(asked[0].OrderLine).Stake, 10);
    EXPECT_TRUE(Desk.InFlightRequests().empty());  // cancelled: nothing sent, nothing shown
    EXPECT_TRUE(Errors.empty());

    answer = true;
    edit = [](TCloseTradeConfirm& d) {
        TOrderLine o = Order(d.OrderLine);
        o.Price = 3.1;
        d.OrderLine = WriteOrderLine(o);
    };
    Commands.CloseTrade(pair.Id);
    ASSERT_EQ(InFlight<TPlaceSLBetReq>().size(), 1u);
    EXPECT_DOUBLE_EQ(Order(InFlight<TPlaceSLBetReq>()[0]->Bets).Price, 3.1);
    Complete(InFlight<TPlaceSLBetReq>()[0], "", Refused());
    Errors.clear();

    // More of the position matched while the dialog was open: not this close.
    edit = [&](TCloseTradeConfirm&) { pair.BackBets[0].SingleBets[0].Stake = 15; };
    Commands.CloseTrade(pair.Id);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    ASSERT_EQ(Errors.size(), 1u);
}

// The confirmation stays open while refreshes run. A trade freed meanwhile
// is asked for, never read, and a new trade (at the same address, as like as
// not) is not taken for it: nothing is sent.
TEST_F(CloseTradeTest, ATradeFreedWhileItsConfirmationIsOpenIsNeitherReadNorClosed) {
    Options.ConfirmStopLoss = true;
    Options.SLSmartBets = true;
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}});
    Prices(3.0, 3.05);
    int asked = 0;
    Events.CloseTrade = [&](TCloseTradeConfirm& d) {
        ++asked;
        TStopLossConfirmModel m(d, Options, "\xC2\xA3");  // as the dialog builds it
        EXPECT_FALSE(m.TradeGone());
        m.SetOdds(3.2);  // Smart Bets sizes the close from the live pair: 10 x 3.0 / 3.2
        EXPECT_NEAR(m.Stake(), 9.375, 0.006);
        ClearBook();  // a bets refresh frees the trade
        AddPair({{201, btBack, 3.0, 10, true}});
        EXPECT_TRUE(m.TradeGone());
        const double stake = m.Stake();
        m.SetOdds(3.4);
        m.SetSmartBets(true);
        EXPECT_DOUBLE_EQ(m.Stake(), stake);  // nothing left to size it from
        d.OrderLine = m.ResultLine();
        return true;
    };
    Commands.CloseTrade(pair.Id);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], TradeClosedText);
}

TEST_F(CloseTradeTest, CloseThatMayHaveReachedTheExchangeKeepsTheCommandOffUntilTheListsSay) {
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}});
    Prices(3.0, 3.05);
    Commands.CloseTrade(pair.Id);
    Complete(Only<TPlaceSLBetReq>(), "", ConnectionLost());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("may have reached the exchange"), std::string::npos);
    EXPECT_TRUE(Guards.CloseUncertain(pair.Id));
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&pair)));
    // Nor does the stop loss close it meanwhile.
    Prices(3.05, 3.3);
    Guards.CheckStopLoss();
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    // The lists show it: it joins the pair, which is then closed.
    FetchStart = ClockRef->Now();
    Prices(3.0, 3.05);
    Guards.AfterBetsRefresh(Key, Market, {},
                            {Row(TListedBetKind::Matched, 101, 3.0, 10, btBack),
                             Row(TListedBetKind::Matched, 301, 3.05, 10, btLay)});
    EXPECT_FALSE(Guards.CloseUncertain(pair.Id));
    ASSERT_EQ(pair.LayBets.Count(), 1);
    EXPECT_FALSE(pair.StopLossPlaced);  // Close Trade's, not the stop loss's
    EXPECT_FALSE(Commands.CanCloseTrade(Focused(&pair)));  // closed now
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

}  // namespace
