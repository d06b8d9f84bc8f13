// The automatic stop loss and fill-or-kill on hand-made pairs and prices:
// when a stop triggers and where its closing bet goes, cancel before close,
// nothing twice while a request is in flight or a close may be at the
// exchange unseen, and fill-or-kill's cancel and its pending leg.

#include "GuardsFixture.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"

using namespace torvex;
using namespace torvex::test;

namespace {

// Drives the stop loss and fill-or-kill step by step. A test puts pairs and waiting legs in the
// book, sets prices or listed bets, then calls a check or scan. What that sends stays in the
// desk's in-flight list until the test completes it with a result text or an exception, and the
// completion may itself send the next request. The tests move the clock themselves, so each
// waiting time is checked on both sides of its limit. Pair flags, uncertain closes and
// fill-or-kill watches carry the state from one call to the next.
class GuardsTest : public GuardsFixture {};

// Runs every case through the whole life of a stop: quiet prices, trigger, one request in flight,
// the placed bet joining the pair, and a last check that must send nothing.
TEST_F(GuardsTest, StopTriggersAtTheSafetyDistanceAndClosesAtTheStopDistance) {
    struct TStep {
        double BestBack, BestLay;
    };
    struct TCase {
        const char* Name;
        TBidType Side;
        double Price;
        bool Trailing, Smart;
        std::vector<TStep> Quiet;  // prices that trigger nothing, in order
        TStep Trigger;
        double ClosePrice, CloseStake;
    };
    // A back is judged by the best lay, a lay by the best back. Fixed stops count from the bet's
    // own price: for a back at 3.0, 3.05 is one tick and quiet, 3.10 is two and triggers, and the
    // close goes five ticks away at 3.25. Trailing stops count from the best price seen: a low of
    // 2.80 triggers at 2.84 and closes at 2.90. The smart stake is 10 x 3.0 / 3.10 = 9.68, in the
    // trailing case too although the market is then at 2.84; for the lay it is 10 x 5.0 / 4.8 =
    // 10.42.
    const std::vector<TCase> cases = {
        {"back, fixed", btBack, 3.0, false, false, {{3.0, 3.05}}, {3.05, 3.10}, 3.25, 10},
        {"back, fixed, smart", btBack, 3.0, false, true, {{3.0, 3.05}}, {3.05, 3.10}, 3.25, 9.68},
        {"back, trailing", btBack, 3.0, true, false,
         {{2.98, 3.0}, {2.78, 2.80}, {2.8, 2.82}}, {2.82, 2.84}, 2.90, 10},
        {"back, trailing, smart", btBack, 3.0, true, true,
         {{2.78, 2.80}, {2.8, 2.82}}, {2.82, 2.84}, 2.90, 9.68},
        {"lay, fixed", btLay, 5.0, false, false, {{4.9, 5.0}}, {4.8, 4.9}, 4.5, 10},
        {"lay, fixed, smart", btLay, 5.0, false, true, {{4.9, 5.0}}, {4.8, 4.9}, 4.5, 10.42},
        {"lay, trailing", btLay, 5.0, true, false, {{5.3, 5.4}, {5.2, 5.3}}, {5.1, 5.2}, 4.8, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearBook();
        Options.TrailingSL = c.Trailing;
        Options.AutoSLSmartBets = c.Smart;
        // Beeps pile up across cases, and the comparison below expects exactly one for this case.
        Beeps.clear();
        TTradingPair& pair = AddPair({{101, c.Side, c.Price, 10, true}});
        // The order matters for trailing stops: each check may move the best price seen, from
        // which the trigger is then measured.
        for (const TStep& q : c.Quiet) {
            Prices(q.BestBack, q.BestLay);
            Guards.CheckStopLoss();
        }
        // One look after all the quiet steps is enough: nothing was completed in between, so a
        // request from any of them would still be in flight.
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        EXPECT_TRUE(Beeps.empty());

        Prices(c.Trigger.BestBack, c.Trigger.BestLay);
        Guards.CheckStopLoss();
        auto* q = Only<TPlaceAutoSLBetsReq>();
        ASSERT_TRUE(q);
        // The pair has no unmatched part, so the close goes out without a cancel before it.
        EXPECT_TRUE(InFlight<TAutoSLCancelBetsReq>().empty());
        const TOrderLine o = Order(q->Bets);
        EXPECT_EQ(o.SelectionId, Sel);
        EXPECT_EQ(o.Side, c.Side == btBack ? btLay : btBack);
        EXPECT_DOUBLE_EQ(o.Price, c.ClosePrice);
        EXPECT_DOUBLE_EQ(o.Stake, c.CloseStake);
        EXPECT_EQ(q->MarketKey2, Market);
        EXPECT_EQ(q->MarketKey1, Key);
        EXPECT_EQ(q->WithdrawalSequenceNumber, 3);
        ASSERT_EQ(q->BetInfos.size(), 1u);
        EXPECT_EQ(q->BetInfos[0].PairId, pair.Id);
        EXPECT_EQ(Beeps, (std::vector<std::pair<int, int>>{{2000, 25}}));

        // Nothing more for the pair while its close is on its way.
        Guards.CheckStopLoss();
        EXPECT_EQ(Desk.InFlightRequests().size(), 1u);

        // The reported bet 201 goes to the pair's other side and is awaited until the bet lists
        // show it.
        Complete(q, PlacedLine(201, o.Price, o.Stake, o.Side));
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        EXPECT_TRUE(pair.StopLossPlaced);
        // No cancel was needed on this path, so this flag stays down while StopLossPlaced goes up.
        EXPECT_FALSE(pair.StopLossCancelDone);
        TExistingBets& closing = pair.BetsOfSide(o.Side);
        ASSERT_EQ(closing.Count(), 1);
        EXPECT_EQ(closing[0].BetRefId(), 201);
        EXPECT_TRUE(Book.IsAwaited(&closing[0]));
        Guards.CheckStopLoss();
        EXPECT_TRUE(Desk.InFlightRequests().empty());  // a pair gets one stop
    }
}

// Two checks send only one cancel between them. The close then comes out of the cancel's
// completion, with no further check called.
TEST_F(GuardsTest, TriggeredPairWithAnUnmatchedPartIsCancelledFirstAndClosedAfterTheCancel) {
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}, {102, btLay, 2.98, 10, false}});
    // This lay is not at the exchange yet: it waits for bet 101 to match. Left in the book it
    // could still be placed after the stop had closed the pair.
    TPendingBet& leg = AddPending(101, btLay, 2.96, 10, 10);
    (void)leg;
    Prices(3.05, 3.10);
    Guards.CheckStopLoss();
    auto* cancel = Only<TAutoSLCancelBetsReq>();
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(InFlight<TPlaceAutoSLBetsReq>().empty());
    TPlacedBetLine line;
    ASSERT_TRUE(ParsePlacedBetLine(cancel->Bets, line)) << cancel->Bets;
    // Only the resting lay 102 is named; the matched back 101 has nothing left to cancel.
    EXPECT_EQ(line.BetId, 102);
    EXPECT_DOUBLE_EQ(line.Stake, 10);
    ASSERT_EQ(cancel->BetInfos.size(), 1u);
    EXPECT_EQ(cancel->BetInfos[0].PairId, pair.Id);
    EXPECT_TRUE(Book.PendingBets(Market).empty());  // the pair's waiting leg goes
    EXPECT_EQ(PendingRefills, 1);  // and its row with it: the list names no freed leg
    // The beep belongs to the close, not to the cancel that prepares it.
    EXPECT_TRUE(Beeps.empty());

    Guards.CheckStopLoss();
    EXPECT_EQ(Desk.InFlightRequests().size(), 1u);

    // The prices come back meanwhile: the close still follows the cancel.
    Prices(3.0, 3.05);
    // The result has to name the bet, price, stake and side of the resting part so that it can be
    // taken out of the pair.
    Complete(cancel, CancelResult(102, true, 2.98, 10, btLay));
    auto* close = Only<TPlaceAutoSLBetsReq>();
    ASSERT_TRUE(close);
    const TOrderLine o = Order(close->Bets);
    EXPECT_EQ(o.Side, btLay);
    // Still five ticks from the back's 3.0, so the lower market at this moment does not change the
    // closing price.
    EXPECT_DOUBLE_EQ(o.Price, 3.25);
    EXPECT_DOUBLE_EQ(o.Stake, 10);
    EXPECT_TRUE(pair.StopLossCancelDone);
    // The cancelled lay has left the pair, and the close joins only when its own request
    // completes.
    EXPECT_TRUE(pair.LayBets.Empty());
    EXPECT_GE(ForcedRefreshes, 1);
}

// Takes one pair through a lost cancel, a refused one, one answered as not cancelled and one that
// succeeds. Only the last may let a close out.
TEST_F(GuardsTest, NoCloseGoesOutUntilACancelOfTheUnmatchedPartComesBack) {
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}, {102, btLay, 2.98, 10, false}});
    Prices(3.05, 3.10);

    // A failed cancel (error, or refused by the exchange) leaves the part in
    // its pair: a check a second later cancels again, none sooner.
    Guards.CheckStopLoss();
    // Holds the cancel now in flight; each pass completes it with an error and then stores its
    // successor.
    std::vector<TAutoSLCancelBetsReq*> again = {Only<TAutoSLCancelBetsReq>()};
    for (auto error : {ConnectionLost(), Refused()}) {
        Complete(again[0], "", error);
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        EXPECT_FALSE(pair.StopLossCancelDone);
        // Pins the edge of the wait: at 999 ms the check stays silent, at 1000 ms it cancels
        // again.
        ClockRef->AdvanceMs(999);
        Guards.CheckStopLoss();
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        ClockRef->AdvanceMs(1);
        Guards.CheckStopLoss();
        again = InFlight<TAutoSLCancelBetsReq>();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_TRUE(InFlight<TPlaceAutoSLBetsReq>().empty());
    }

    // Reported as not cancelled (matched meanwhile): still no close while the
    // pair shows the part unmatched; the prices gone back, nothing more is sent.
    Prices(3.0, 3.05);
    Complete(again[0], CancelResult(102, false, 2.98, 10, btLay));
    // The flag says that a cancel was answered, not that the part is gone. A close therefore also
    // needs the pair to have no unmatched part.
    EXPECT_TRUE(pair.StopLossCancelDone);
    // This cancel was sent by the completion itself: the clock has not moved and no check was
    // called, so the one-second wait after a failure does not apply here.
    again = InFlight<TAutoSLCancelBetsReq>();
    ASSERT_EQ(again.size(), 1u);  // done-but-not-gone cancels again, before any close
    EXPECT_TRUE(InFlight<TPlaceAutoSLBetsReq>().empty());

    // It went through at last: the close follows at once.
    Complete(again[0], CancelResult(102, true, 2.98, 10, btLay));
    EXPECT_TRUE(InFlight<TAutoSLCancelBetsReq>().empty());
    ASSERT_EQ(InFlight<TPlaceAutoSLBetsReq>().size(), 1u);
}

TEST_F(GuardsTest, PairsThatAreClosedBusyOrNotOnDisplayAreLeftAlone) {
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
    };
    // Each arrangement runs after the standard pair was added, so it can reach that pair as item 0
    // or clear it away.
    const std::vector<TCase> cases = {
        {"stop loss unchecked", [this] { Options.StopLoss = false; }},
        {"market suspended", [this] { Model.Suspended = true; }},
        {"pair of another market", [this] {
             ClearBook();
             AddPair({{101, btBack, 3.0, 10, true}}, Market + 1);
         }},
        {"an awaited bet in the pair", [this] {
             Book.AddAwaitedBet(&Pairs()->Items(0).BackBets[0]);
         }},
        {"a close of the pair may be at the exchange", [this] {
             TUncertainClose u;
             u.PairId = Pairs()->Items(0).Id;
             u.MarketId = Market;
             Guards.AddUncertainClose(u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Undoes what earlier cases switched, so that each case is held back by its own reason
        // alone.
        Options.StopLoss = true;
        Model.Suspended = false;
        ClearBook();
        ClearBook(Market + 1);
        AddPair({{101, btBack, 3.0, 10, true}});
        c.Arrange();
        // The best lay is four ticks above 3.0, well past the two-tick trigger, so silence can
        // only come from the arranged condition.
        Prices(3.05, 3.20);
        Guards.CheckStopLoss();
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        if (Book.FindTradingPairs(Market + 1) && !Book.FindTradingPairs(Market + 1)->Empty()) {
            // Zero means the low was never recorded: prices of the market on display must not move
            // the trailing stop of a pair in another market.
            EXPECT_DOUBLE_EQ(Book.FindTradingPairs(Market + 1)->Items(0).TrailLayLow, 0);
        }
    }
}

// The first prices are short of a trigger in both passes, so the mark comes from the pair's own
// result and not from a stop.
TEST_F(GuardsTest, PairClosedAtEvenOrBetterIsMarkedClosedAndGetsNoStop) {
    // Back 10 at 3.0 and lay 10 at 2.8, both matched: +2 if it wins, 0 if it loses.
    for (const auto& [bb, bl] : std::vector<std::pair<double, double>>{{3.0, 3.05}, {2.7, 2.72}}) {
        SCOPED_TRACE(bb);
        ClearBook();
        TTradingPair& pair =
            AddPair({{101, btBack, 3.0, 10, true}, {102, btLay, 2.8, 10, true}});
        Prices(bb, bl);
        Guards.CheckStopLoss();
        EXPECT_TRUE(pair.Closed);
        // The best lay is now seven ticks above the back's price, which would trigger an open
        // pair; the mark holds it back.
        Prices(3.3, 3.35);
        Guards.CheckStopLoss();
        EXPECT_TRUE(Desk.InFlightRequests().empty());
    }
}

TEST_F(GuardsTest, ACheckAskedForWhileOneRunsIsRunAfterIt) {
    // A second pair on another selection triggers only once the first check is
    // under way; the check asked for meanwhile is not lost.
    auto other = std::make_unique<TContender>();
    other->SelectionId = Sel + 1;
    other->Name = "Other";
    other->SetBackPrice(6.0, 100);
    other->SetLayPrice(6.2, 100);
    Model.AddContender(std::move(other));
    AddPair({{101, btBack, 3.0, 10, true}});
    TTradingPair& second = AddPair({{111, btBack, 6.0, 5, true}});
    // Moves the bet to the other selection, so the second pair is judged by that one's prices.
    second.BackBets[0].SingleBets[0].ContenderId = Sel + 1;
    bool moved = false;
    // The beep sounds in the middle of the first pair's stop, which makes it a handy place to call
    // back into the check.
    OnBeep = [&] {
        if (moved)
            return;
        // Set before the nested call because the second pair's close beeps too and would come in
        // here again.
        moved = true;
        Model.Contenders(1)->ClearLay();
        // From 6.2, one tick above the bet and quiet, to 6.6, which is three ticks and past the
        // trigger.
        Model.Contenders(1)->SetLayPrice(6.6, 100);
        Guards.CheckStopLoss();  // as a completion or a refresh would, mid-check
    };
    Prices(3.05, 3.10);
    Guards.CheckStopLoss();
    const auto closes = InFlight<TPlaceAutoSLBetsReq>();
    // Exactly two: the second pair gets its close, and the repeated check does not close the first
    // pair again.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[1]->BetInfos[0].PairId, second.Id);
    EXPECT_DOUBLE_EQ(Order(closes[1]->Bets).Price, 7.0);  // five ticks above 6.0
}

// What counts is whether the bet may exist at the exchange. A clear refusal frees the pair for a
// new try; a lost answer or an unconfirmed order blocks it until the bet lists settle the matter.
TEST_F(GuardsTest, RefusedCloseIsTriedAgainAndOneThatMayHaveGoneWaitsForTheBetLists) {
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}});
    Prices(3.05, 3.10);

    // Refused in whole and refused per order: a check a second later sends it again.
    for (auto error : {Refused(), std::make_exception_ptr(EBetsRefused("no", {113}))}) {
        ClockRef->Advance(1);
        Guards.CheckStopLoss();
        Complete(Only<TPlaceAutoSLBetsReq>(), "", error);
        EXPECT_FALSE(pair.StopLossPlaced);
        EXPECT_FALSE(Guards.CloseUncertain(pair.Id));
    }

    // Lost on the way back, or not confirmed: nothing more until the lists say.
    for (auto error : {ConnectionLost(), std::make_exception_ptr(EBetsRefused("?", {-1}))}) {
        ClockRef->Advance(1);
        Guards.CheckStopLoss();
        auto* q = Only<TPlaceAutoSLBetsReq>();
        ASSERT_TRUE(q);
        const TOrderLine sent = Order(q->Bets);
        Complete(q, "", error);
        EXPECT_TRUE(Guards.CloseUncertain(pair.Id));
        for (int i = 0; i < 3; ++i)
            Guards.CheckStopLoss();
        EXPECT_TRUE(Desk.InFlightRequests().empty());

        // Lists that do not show it, fetched within the grace: still waiting.
        ClockRef->Advance(7);
        // Seven seconds is still within the grace, but long past the one-second wait between
        // tries, so only the uncertain close holds the pair back. The test sets when the lists
        // were fetched, as lists fetched too early could miss a late bet.
        FetchStart = ClockRef->Now();
        Guards.AfterBetsRefresh(Key, Market, {}, {Row(TListedBetKind::Matched, 101, 3.0, 10, btBack)});
        EXPECT_TRUE(Desk.InFlightRequests().empty());
        // Past it: the close is sent again.
        ClockRef->Advance(0.001);
        FetchStart = ClockRef->Now();
        // The refresh sends the close again by itself; no check is called here.
        Guards.AfterBetsRefresh(Key, Market, {}, {Row(TListedBetKind::Matched, 101, 3.0, 10, btBack)});
        ASSERT_EQ(InFlight<TPlaceAutoSLBetsReq>().size(), 1u);
        const TOrderLine resent = Order(InFlight<TPlaceAutoSLBetsReq>()[0]->Bets);
        EXPECT_DOUBLE_EQ(resent.Price, sent.Price);
        EXPECT_DOUBLE_EQ(resent.Stake, sent.Stake);
        EXPECT_EQ(resent.Side, sent.Side);
        // Ends the pass with a clear refusal, which leaves the pair free for the next error.
        Complete(InFlight<TPlaceAutoSLBetsReq>()[0], "", Refused());
    }
}

// The lost close is recognised by its total over both lists: 4 unmatched and 6 matched of bet 301
// make the 10 that was sent, while bet 302 has only 9.
TEST_F(GuardsTest, CloseThatReachedTheExchangeUnseenJoinsItsPairFromTheBetLists) {
    TTradingPair& pair = AddPair({{101, btBack, 3.0, 10, true}});
    Prices(3.05, 3.10);
    Guards.CheckStopLoss();
    Complete(Only<TPlaceAutoSLBetsReq>(), "", ConnectionLost());
    ASSERT_TRUE(Guards.CloseUncertain(pair.Id));

    // A bet of another size, and one the pairs know, are not it; the lay of
    // 10 resting at 3.25 and matched at 3.1 in part is.
    const std::vector<TListedBet> unmatched = {
        Row(TListedBetKind::Unmatched, 301, 3.25, 4, btLay),
        Row(TListedBetKind::Unmatched, 302, 3.25, 9, btLay),
    };
    const std::vector<TListedBet> matched = {
        Row(TListedBetKind::Matched, 101, 3.0, 10, btBack),
        Row(TListedBetKind::Matched, 301, 3.1, 6, btLay),
    };
    // Fetched at the very moment of the loss: finding the bet needs no grace, only concluding that
    // it is missing does.
    FetchStart = ClockRef->Now();
    Guards.AfterBetsRefresh(Key, Market, unmatched, matched);
    EXPECT_FALSE(Guards.CloseUncertain(pair.Id));
    EXPECT_TRUE(pair.StopLossPlaced);
    ASSERT_EQ(pair.LayBets.Count(), 1);
    EXPECT_EQ(pair.LayBets[0].BetRefId(), 301);
    EXPECT_DOUBLE_EQ(pair.LayBets[0].TotalStake(), 10);
    EXPECT_TRUE(pair.LayBets.HasMatched());
    // Well past the grace and the retry wait, so a close that was still wanted would go out now.
    ClockRef->Advance(30);
    FetchStart = ClockRef->Now();
    Guards.AfterBetsRefresh(Key, Market, unmatched, matched);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

// ---- Fill-or-kill

TEST_F(GuardsTest, FillOrKillCancelsTheUnmatchedRestOnceAtTheDelayAndScalesThePendingLeg) {
    Options.FillOrKillDelay = 10;
    // Back 10 with a pending lay 10; 4 matched by the time it is due.
    AddPair({{101, btBack, 3.0, 4, true}, {101, btBack, 3.0, 6, false}});
    TPendingBet& leg = AddPending(101, btLay, 2.9, 10, 10);
    Guards.StartFillOrKillWatch(Key, Market, ClockRef->Now(), 101);
    const std::vector<TListedBet> rows = {Row(TListedBetKind::Unmatched, 101, 3.0, 6, btBack)};

    double left = 0;
    ASSERT_TRUE(Guards.FillOrKillLeft(101, left));
    EXPECT_DOUBLE_EQ(left, 10);
    // False because no watch exists for that bet.
    EXPECT_FALSE(Guards.FillOrKillLeft(999, left));
    ClockRef->AdvanceMs(9750);
    Guards.FillOrKillScan(rows);
    ASSERT_TRUE(Guards.FillOrKillLeft(101, left));
    EXPECT_DOUBLE_EQ(left, 0.25);
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    ClockRef->AdvanceMs(250);
    Guards.FillOrKillScan(rows);
    auto* cancel = Only<TCancelFoKBetsReq>();
    ASSERT_TRUE(cancel);
    // The cancel asks for the unmatched 6, not the full 10.
    EXPECT_EQ(cancel->Bets, "101;5001;3;6;B;0");
    EXPECT_EQ(cancel->MarketKey1, Key);
    EXPECT_EQ(cancel->MarketKey2, Market);
    for (int i = 0; i < 4; ++i) {
        ClockRef->AdvanceMs(250);
        Guards.FillOrKillScan(rows);
    }
    EXPECT_EQ(Desk.InFlightRequests().size(), 1u);  // one cancel at a time

    // A failed cancel is sent again by a later scan.
    Complete(cancel, "", ConnectionLost());
    EXPECT_EQ(Guards.FillOrKillWatches().size(), 1u);
    // Unlike the stop loss, the scan tries again at once: the clock has not moved since the
    // failure.
    Guards.FillOrKillScan(rows);
    cancel = Only<TCancelFoKBetsReq>();
    ASSERT_TRUE(cancel);

    Complete(cancel, CancelResult(101, true, 3.0, 6, btBack));
    EXPECT_TRUE(Guards.FillOrKillWatches().empty());
    // Checked before the leg is read through its reference, which would dangle if the leg had been
    // dropped.
    ASSERT_EQ(Book.PendingBets(Market).size(), 1u);
    // The leg shrinks with its trigger bet, 10 x 4 / 10 = 4, and its trigger stake drops to 4 as
    // well, since the back can no longer reach 10.
    EXPECT_DOUBLE_EQ(leg.Stake, 4);
    EXPECT_DOUBLE_EQ(leg.FirstBetStake, 4);
    ASSERT_EQ(Pairs()->Items(0).BackBets[0].SingleBets.Count(), 1);
    EXPECT_TRUE(Pairs()->Items(0).BackBets[0].SingleBets[0].Matched);
}

// Feeds cancel results straight into the book, without a watch or a request.
TEST_F(GuardsTest, FillOrKillCancelResultsShrinkOrDropThePendingLeg) {
    struct TCase {
        const char* Name;
        std::vector<TPart> Parts;
        double LegStake;
        std::string Result;
        bool LegKept;
        // Compared only when the leg is kept; the zeros in the other cases are never read.
        double NewStake, NewTrigger;
        int PartsLeft;
    };
    // The share comes from the parts in the pair, not from the leg's trigger stake of 10: with 1
    // matched and 2 cancelled, a leg of 10 becomes 3.33. A leg of 0.01 would become 0.0033, which
    // rounds to nothing, so it is dropped; 0.05 halved is 0.025 and rounds to the even 0.02. A
    // result whose stake differs from the unmatched part, 5 against 6, changes nothing.
    const std::vector<TCase> cases = {
        {"none matched: the leg goes with its trigger", {{101, btBack, 3.0, 10, false}}, 10,
         CancelResult(101, true, 3.0, 10, btBack), false, 0, 0, 0},
        {"a leg too small to scale goes", {{101, btBack, 3.0, 1, true}, {101, btBack, 3.0, 2, false}},
         0.01, CancelResult(101, true, 3.0, 2, btBack), false, 0, 0, 1},
        {"half matched, halves to even", {{101, btBack, 3.0, 1, true}, {101, btBack, 3.0, 1, false}},
         0.05, CancelResult(101, true, 3.0, 1, btBack), true, 0.02, 1, 1},
        {"a third matched", {{101, btBack, 3.0, 1, true}, {101, btBack, 3.0, 2, false}}, 10,
         CancelResult(101, true, 3.0, 2, btBack), true, 3.33, 1, 1},
        {"not cancelled: nothing changes", {{101, btBack, 3.0, 4, true}, {101, btBack, 3.0, 6, false}},
         10, CancelResult(101, false, 3.0, 6, btBack), true, 10, 10, 2},
        {"another stake: not this part", {{101, btBack, 3.0, 4, true}, {101, btBack, 3.0, 6, false}},
         10, CancelResult(101, true, 3.0, 5, btBack), true, 10, 10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearBook();
        AddPair(c.Parts);
        AddPending(101, btLay, 2.9, c.LegStake, 10);
        Guards.ApplyFillOrKillCancel(Market, c.Result);
        const auto legs = Book.PendingBets(Market);
        ASSERT_EQ(legs.size(), c.LegKept ? 1u : 0u);
        if (c.LegKept) {
            EXPECT_DOUBLE_EQ(legs[0]->Stake, c.NewStake);
            EXPECT_DOUBLE_EQ(legs[0]->FirstBetStake, c.NewTrigger);
        }
        // The pair may be gone once its only part was cancelled, so a missing or empty list counts
        // as no parts.
        const int parts = Pairs() && !Pairs()->Empty() ? Pairs()->Items(0).BackBets[0].SingleBets.Count() : 0;
        EXPECT_EQ(parts, c.PartsLeft);
    }
}

TEST_F(GuardsTest, FillOrKillWatchEndsWhenFullyMatchedOrMissingElevenTimes) {
    Guards.StartFillOrKillWatch(Key, Market, ClockRef->Now(), 101);
    Guards.StartFillOrKillWatch(Key, Market, ClockRef->Now(), 102);
    Guards.StartFillOrKillWatch(Key, Market + 1, ClockRef->Now(), 103);  // not on display
    const auto u101 = Row(TListedBetKind::Unmatched, 101, 3.0, 6, btBack);
    const auto m101 = Row(TListedBetKind::Matched, 101, 3.0, 4, btBack);
    // Bet 102 is in neither list, so this pass is already its first miss.
    Guards.ReconcileFillOrKill(Key, Market, {u101}, {m101});  // part matched: kept
    ASSERT_EQ(Guards.FillOrKillWatches().size(), 3u);
    // Matched with no unmatched row left means there is nothing to kill, and the watch ends at
    // once without counting misses.
    Guards.ReconcileFillOrKill(Key, Market, {}, {m101});  // fully matched: gone
    ASSERT_EQ(Guards.FillOrKillWatches().size(), 2u);
    EXPECT_EQ(Guards.FillOrKillWatches()[0].BetId, 102);
    EXPECT_EQ(Guards.FillOrKillWatches()[0].MissCount, 2);
    for (int i = 3; i <= 10; ++i)
        Guards.ReconcileFillOrKill(Key, Market, {}, {});
    ASSERT_EQ(Guards.FillOrKillWatches().size(), 2u);
    EXPECT_EQ(Guards.FillOrKillWatches()[0].MissCount, 10);
    Guards.ReconcileFillOrKill(Key, Market, {}, {});  // the 11th
    // The watch of the other market outlives all eleven passes, because lists of this market say
    // nothing about its bet.
    ASSERT_EQ(Guards.FillOrKillWatches().size(), 1u);
    EXPECT_EQ(Guards.FillOrKillWatches()[0].BetId, 103);
    // Discarding takes the watches of every market, including the one not on display.
    Guards.DiscardFillOrKillWatches();
    EXPECT_TRUE(Guards.FillOrKillWatches().empty());
}

}  // namespace
