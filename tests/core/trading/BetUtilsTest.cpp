/*
 * Checks the arithmetic and the containers behind paired back and lay bets. A pair owns a list of
 * bets for each side, a bet owns its parts, and the profit figures count matched parts only. The
 * closing stake is the gap between the two outcomes divided by the closing odds, rounded to cents
 * with ties to even, and it is given only for the side that evens the position out. Copying goes
 * deep but leaves some state behind, so the copy tests check what stays as well as what moves.
 * Expected figures are worked by hand.
 */
#include "core/trading/BetUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace torvex;

namespace {

// The returned part lives in the bet's own list. The default selection and line serve tests in
// which identity plays no role.
TSingleBet& AddPart(TExistingBet& bet, std::int64_t ref, TBidType side, double odds, double stake,
                    bool matched, std::int64_t selection = 7, std::int64_t line = 0) {
    TSingleBet& part = bet.SingleBets.Add();
    part.BetRefId = ref;
    part.EventId = 100;
    part.ContenderId = selection;
    part.SubEventId = line;
    part.BidType = side;
    part.Odds = odds;
    part.Stake = stake;
    part.Matched = matched;
    return part;
}

// One bet of one part on the pair's own side.
void AddBet(TTradingPair& pair, std::int64_t ref, TBidType side, double odds, double stake, bool matched) {
    // The side both picks the list and is stored in the part, so the two agree.
    AddPart(pair.BetsOfSide(side).Add(), ref, side, odds, stake, matched);
}

}  // namespace

// Stakes come to whole cents; ties are decided on the decimal value, not on
// its binary neighbour, and the two roundings differ only on ties.
TEST(RoundQuotientToCents, RoundsTiesEvenOrUpAndEverythingElseToNearest) {
    // Half to even keeps an even cent on a tie: 12.5 cents gives 12 and 152.5 gives 152, where
    // half up gives 13 and 153. When the lower cent is odd both modes agree, so 1.5 cents gives 2
    // either way.
    struct Case {
        double amount, divisor, halfEven, halfUp;
    } cases[] = {
        {30, 2.5, 12.00, 12.00},      // exact
        {10, 3, 3.33, 3.33},          // 3.333...
        {20, 3, 6.67, 6.67},          // 6.666...
        {0.25, 2, 0.12, 0.13},        // 12.5 cents
        {3.05, 2, 1.52, 1.53},        // 152.5 cents
        {3.03, 2, 1.52, 1.52},        // 151.5 cents: even is up
        {10, 3.2, 3.12, 3.13},        // 312.5 cents
        {5, 1000, 0.00, 0.01},        // half a cent at the top of the ladder
        {15, 1000, 0.02, 0.02},
        {10, 1.01, 9.90, 9.90},       // 990.099 cents
        {0.004, 2, 0.00, 0.00},
        {1.005, 1, 1.00, 1.01},       // 100.49999999999999 in binary: still a tie
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " / " << c.divisor);
        EXPECT_DOUBLE_EQ(RoundQuotientToCents(c.amount, c.divisor, TCentRounding::HalfEven), c.halfEven);
        EXPECT_DOUBLE_EQ(RoundQuotientToCents(c.amount, c.divisor, TCentRounding::HalfUp), c.halfUp);
    }
    // Half up means away from zero, so -12.5 cents becomes -13 and not -12.
    EXPECT_DOUBLE_EQ(RoundQuotientToCents(-0.25, 2, TCentRounding::HalfUp), -0.13);
    // A zero divisor or a NaN amount raises an exception, so no infinite or NaN stake can come
    // back as a result.
    EXPECT_THROW(RoundQuotientToCents(1, 0, TCentRounding::HalfUp), std::domain_error);
    EXPECT_THROW(RoundQuotientToCents(NAN, 2, TCentRounding::HalfUp), std::domain_error);
}

TEST(CleanMoney, DropsBinaryNoiseAndNegativeZero) {
    // The comparison is exact on purpose: as doubles 0.1 + 0.2 is 0.30000000000000004, and the
    // cleaned result must be the very double written as 0.3.
    EXPECT_EQ(CleanMoney(0.1 + 0.2), 0.3);
    EXPECT_EQ(CleanMoney(0.22999999999999998 - 0.23), 0.0);
    // Negative zero equals zero in a comparison, so only the sign bit can show that it is gone.
    EXPECT_FALSE(std::signbit(CleanMoney(-1e-12)));
    EXPECT_EQ(CleanMoney(-2.5), -2.5);
    // An amount far below a cent is still an amount; cleaning removes noise and does not round to
    // cents.
    EXPECT_EQ(CleanMoney(0.0005), 0.0005);
}

// At odds 3.0 a back of 10 gains (3 - 1) * 10 = 20 or loses its stake, and a lay has both signs
// turned.
TEST(BetPL, BackWinsPriceLessOneTimesStakeLayTheOpposite) {
    EXPECT_DOUBLE_EQ(BetPL(btBack, 3.0, 10).IfWins, 20);
    EXPECT_DOUBLE_EQ(BetPL(btBack, 3.0, 10).IfLoses, -10);
    EXPECT_DOUBLE_EQ(BetPL(btLay, 3.0, 10).IfWins, -20);
    EXPECT_DOUBLE_EQ(BetPL(btLay, 3.0, 10).IfLoses, 10);
}

// With no first part to ask, the numbers answer -1 but the side answers btBack. A caller therefore
// has to test a number, not the side, to learn whether there is a bet.
TEST(ExistingBet, WithoutPartsReportsNoBet) {
    TExistingBet bet;
    EXPECT_EQ(bet.BetRefId(), -1);
    EXPECT_EQ(bet.ContenderId(), -1);
    EXPECT_EQ(bet.SubEventId(), -1);
    EXPECT_EQ(bet.BidType(), btBack);
    EXPECT_EQ(bet.TotalStake(), 0);
    EXPECT_FALSE(bet.Partial());
    EXPECT_FALSE(bet.Missing);
    EXPECT_EQ(bet.MissingSince.Value, 0);
}

// The parts differ in every identity field, so reading the wrong one would show. Stakes add up
// whether matched or not: 4 + 6.5 = 10.5.
TEST(ExistingBet, TakesItsIdentityFromTheFirstPartAndSumsAllStakes) {
    TExistingBet bet;
    AddPart(bet, 55, btLay, 2.5, 4, true, 9, 3);
    AddPart(bet, 56, btBack, 2.6, 6.5, false, 10, 4);
    EXPECT_EQ(bet.BetRefId(), 55);
    EXPECT_EQ(bet.ContenderId(), 9);
    EXPECT_EQ(bet.SubEventId(), 3);
    EXPECT_EQ(bet.BidType(), btLay);
    EXPECT_DOUBLE_EQ(bet.TotalStake(), 10.5);
    EXPECT_TRUE(bet.Partial());
}

TEST(ExistingBets, MatchedQueriesLookOnlyAtMatchedParts) {
    TExistingBets bets;
    EXPECT_FALSE(bets.HasMatched());
    EXPECT_FALSE(bets.HasUnmatched());
    TExistingBet& first = bets.Add();
    AddPart(first, 1, btBack, 1.5, 2, false);
    EXPECT_FALSE(bets.HasMatched());
    EXPECT_TRUE(bets.HasUnmatched());
    // A result of 0 means that nothing is matched; the unmatched 1.5 must not appear.
    EXPECT_EQ(bets.LowestMatchedOdds(), 0);
    EXPECT_EQ(bets.HighestMatchedOdds(), 0);

    // The unmatched odds, 1.5 and 9.0, lie outside the matched range of 3.0 to 4.2 at either end,
    // so counting one of them would spoil the lowest or the highest figure. The first bet now
    // holds an unmatched and a matched part at once.
    AddPart(first, 1, btBack, 3.0, 2, true);
    AddPart(bets.Add(), 2, btBack, 4.2, 2, true);
    AddPart(bets.Add(), 3, btBack, 9.0, 2, false);
    EXPECT_TRUE(bets.HasMatched());
    EXPECT_DOUBLE_EQ(bets.LowestMatchedOdds(), 3.0);
    EXPECT_DOUBLE_EQ(bets.HighestMatchedOdds(), 4.2);

    EXPECT_EQ(bets.FindByBetRefId(2), &bets[1]);
    EXPECT_EQ(bets.FindByBetRefId(4), nullptr);
}

// References are held across later additions and removals, so an item must keep its address while
// the list changes around it. Removal destroys the item, and a reference to it must not be read
// afterwards.
TEST(OwnedList, RemovingAnItemFreesItAndKeepsTheOthersInPlace) {
    TPendingBets list;
    TPendingBet& a = list.Add();
    TPendingBet& b = list.Add();
    TPendingBet& c = list.Add();
    a.FirstBetRef = 1;
    b.FirstBetRef = 2;
    c.FirstBetRef = 3;
    EXPECT_TRUE(list.Remove(&b));
    // An address that is no longer in the list gives false rather than an exception, unlike a bad
    // index.
    EXPECT_FALSE(list.Remove(&b));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(&list[0], &a);
    EXPECT_EQ(&list[1], &c);
    // This drops the first item, so the third moves from index 1 to index 0 and index 1 is past
    // the end.
    list.Delete(0);
    EXPECT_EQ(list[0].FirstBetRef, 3);
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    EXPECT_THROW(list.Items(5), std::out_of_range);
}

TEST(TradingPair, NewPairIsEmptyAndOff) {
    TTradingPair pair;
    EXPECT_TRUE(pair.BackBets.Empty());
    EXPECT_TRUE(pair.LayBets.Empty());
    EXPECT_FALSE(pair.Closed || pair.StopLossPlaced || pair.StopLossCancelDone);
    EXPECT_EQ(pair.TrailBackHigh, 0);
    EXPECT_EQ(pair.TrailLayLow, 0);
    std::int64_t sel = 0, line = 0;
    // With both lists empty there is no bet to take a selection from, which the return value
    // reports.
    EXPECT_FALSE(pair.GetSelection(sel, line));
}

// The lay bet answers only while there is no back bet. It is added first here, so the change to 9
// shows that the side decides and not the order of arrival.
TEST(TradingPair, SelectionComesFromTheBackBetsFirst) {
    TTradingPair pair;
    AddPart(pair.LayBets.Add(), 2, btLay, 2, 5, true, 8, 2);
    std::int64_t sel = 0, line = 0;
    ASSERT_TRUE(pair.GetSelection(sel, line));
    EXPECT_EQ(sel, 8);
    EXPECT_EQ(line, 2);
    AddPart(pair.BackBets.Add(), 1, btBack, 2, 5, true, 9, 0);
    ASSERT_TRUE(pair.GetSelection(sel, line));
    EXPECT_EQ(sel, 9);
    EXPECT_EQ(line, 0);
}

// Positions worked by hand: outcome if the selection wins (PLW) and if it
// loses (PLL) over the matched parts, the closing side, and the stakes that
// even them out (halves to even).
TEST(TradingPair, FiguresOfBackOnlyLayOnlyAndMixedPositions) {
    {
        SCOPED_TRACE("back 10 at 3.0 matched, back 5 at 2.8 unmatched");
        TTradingPair pair;
        AddBet(pair, 1, btBack, 3.0, 10, true);
        AddBet(pair, 2, btBack, 2.8, 5, false);
        double plw, pll, stake = -1;
        // Only the matched part counts: (3 - 1) * 10 = 20 against -10. The unmatched 5 at 2.8
        // changes neither figure.
        ASSERT_TRUE(pair.GetPL(plw, pll));
        EXPECT_DOUBLE_EQ(plw, 20);
        EXPECT_DOUBLE_EQ(pll, -10);
        TBidType side;
        // The better outcome is the win, so the position is closed by a lay; in the next block it
        // is the loss, and a back closes it.
        ASSERT_TRUE(pair.GreenSide(side));
        EXPECT_EQ(side, btLay);
        // Laying 12 at 2.5 costs 18 on a win and brings 12 on a loss, so 20 - 18 and -10 + 12 both
        // leave +2.
        ASSERT_TRUE(pair.GreenLayStake(2.5, stake));
        EXPECT_DOUBLE_EQ(stake, 12.00);  // 30 / 2.5
        // Backing would widen the gap, so the stake for that side is refused whatever the odds.
        EXPECT_FALSE(pair.GreenBackStake(2.5, stake));
    }
    {
        SCOPED_TRACE("lay 10 at 3.0 matched");
        TTradingPair pair;
        AddBet(pair, 1, btLay, 3.0, 10, true);
        double plw, pll, stake = -1;
        pair.GetPL(plw, pll);
        EXPECT_DOUBLE_EQ(plw, -20);
        EXPECT_DOUBLE_EQ(pll, 10);
        TBidType side;
        ASSERT_TRUE(pair.GreenSide(side));
        EXPECT_EQ(side, btBack);
        // Backing 7.50 at 4.0 adds 22.50 on a win and takes 7.50 on a loss, so both outcomes end
        // at +2.50.
        ASSERT_TRUE(pair.GreenBackStake(4.0, stake));
        EXPECT_DOUBLE_EQ(stake, 7.50);  // 30 / 4
        EXPECT_FALSE(pair.GreenLayStake(4.0, stake));
    }
    {
        SCOPED_TRACE("back 10 at 3.0, lay 4 at 2.5, both matched");
        TTradingPair pair;
        AddBet(pair, 1, btBack, 3.0, 10, true);
        AddBet(pair, 2, btLay, 2.5, 4, true);
        double plw, pll, stake = -1;
        pair.GetPL(plw, pll);
        EXPECT_DOUBLE_EQ(plw, 14);  // 20 - 6
        EXPECT_DOUBLE_EQ(pll, -6);  // -10 + 4
        // The gap runs from -6 to 14, which is 20. The rounded stake leaves the outcomes level
        // only to within a cent or so.
        ASSERT_TRUE(pair.GreenLayStake(3.0, stake));
        EXPECT_DOUBLE_EQ(stake, 6.67);  // 20 / 3
    }
    {
        SCOPED_TRACE("back 0.05 at 5.0: 0.25 apart, closed at 2.0 is a tie of 12.5 cents");
        TTradingPair pair;
        AddBet(pair, 1, btBack, 5.0, 0.05, true);
        double stake = -1;
        // The outcomes are +0.20 and -0.05. Half up would give 0.13 here, so this case fixes the
        // rounding mode.
        ASSERT_TRUE(pair.GreenLayStake(2.0, stake));
        EXPECT_DOUBLE_EQ(stake, 0.12);
    }
    {
        SCOPED_TRACE("lay 0.61 at 5.0: 3.05 apart, closed at 2.0 is a tie of 152.5 cents");
        TTradingPair pair;
        AddBet(pair, 1, btLay, 5.0, 0.61, true);
        double stake = -1;
        // The outcomes are -2.44 and +0.61; of 152 and 153 cents the even one is taken.
        ASSERT_TRUE(pair.GreenBackStake(2.0, stake));
        EXPECT_DOUBLE_EQ(stake, 1.52);
    }
}

TEST(TradingPair, ClosingStakeNeedsOddsAboveOneAndSomethingToClose) {
    TTradingPair pair;
    AddBet(pair, 1, btLay, 3.0, 10, true);
    double stake = -1;
    // This pair does need a back to close it, so the refusals below come from the odds alone.
    EXPECT_FALSE(pair.GreenBackStake(1.0, stake));
    EXPECT_FALSE(pair.GreenBackStake(0, stake));
    // Every ordered comparison with NaN is false, so a check that merely rejects odds of 1 or less
    // would let it through.
    EXPECT_FALSE(pair.GreenBackStake(NAN, stake));
    // A refused call leaves the caller's variable untouched.
    EXPECT_EQ(stake, -1);

    // Even at the top of the ladder a stake that rounds to nothing is refused:
    // 0.004 apart at 2.0 would be a stake of 0.00.
    TTradingPair tiny;
    AddBet(tiny, 1, btBack, 1.4, 0.01, true);
    AddBet(tiny, 2, btLay, 1.4, 0.01, true);  // even: 0, 0
    EXPECT_FALSE(tiny.GreenLayStake(2.0, stake));
    EXPECT_FALSE(tiny.GreenBackStake(2.0, stake));
    TTradingPair almost;
    AddBet(almost, 1, btBack, 1.4, 0.01, true);  // +0.004, -0.01
    // The gap is 0.004 + 0.01 = 0.014, and 0.014 / 1000 comes to 0.00 after rounding. The position
    // is open, but no stake can be placed for it.
    EXPECT_FALSE(almost.GreenLayStake(1000, stake));
}

TEST(TradingPair, GreenSideFailsOnlyWhenTheFiguresCannotBeCompared) {
    TTradingPair pair;
    TBidType side = btBack;
    ASSERT_TRUE(pair.GreenSide(side));
    EXPECT_EQ(side, btLay);  // 0 >= 0
    // The winning figure becomes NaN, which is neither above, below nor equal to the other, so no
    // side can be named.
    AddBet(pair, 1, btBack, NAN, 10, true);
    EXPECT_FALSE(pair.GreenSide(side));
}

TEST(TradingPair, ClosedAtLossOrInProfitOnlyWhenFullyMatched) {
    // Each name ends with the outcomes on a win and on a loss where both bets are matched. Closed
    // at a loss means that neither is above zero, closed in profit that neither is below, so 0 / 0
    // is both and +14 / -6 is neither. In the first row the win gives 10 - 12 = -2 and the loss
    // -10 + 10 = 0. The last row repeats the stakes of the second, which do not count as closed
    // while the lay is unmatched.
    struct Case {
        const char* name;
        double backOdds, backStake, layOdds, layStake;
        bool layMatched;
        bool atLoss, inProfit;
    } cases[] = {
        {"back 10 at 2.0, lay 10 at 2.2: -2 / 0", 2.0, 10, 2.2, 10, true, true, false},
        {"back 10 at 3.0, lay 12 at 2.5: +2 / +2", 3.0, 10, 2.5, 12, true, false, true},
        {"back 10 at 2.0, lay 10 at 2.0: 0 / 0", 2.0, 10, 2.0, 10, true, true, true},
        {"back 10 at 3.0, lay 4 at 2.5: +14 / -6", 3.0, 10, 2.5, 4, true, false, false},
        {"the same with the lay unmatched", 3.0, 10, 2.5, 4, false, false, false},
        {"back 10 at 3.0, lay 12 at 2.5 unmatched", 3.0, 10, 2.5, 12, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTradingPair pair;
        AddBet(pair, 1, btBack, c.backOdds, c.backStake, true);
        AddBet(pair, 2, btLay, c.layOdds, c.layStake, c.layMatched);
        EXPECT_EQ(pair.IsClosedAtLoss(), c.atLoss);
        EXPECT_EQ(pair.IsClosedInProfit(), c.inProfit);
    }
}

// Outcomes very close to zero are judged as zero. An amount of 0.0005 still falls within that
// tolerance and 0.002 does not, so the first pair passes both tests and the second passes neither.
TEST(TradingPair, HalfAThousandthEitherWayIsBothClosedAtLossAndInProfit) {
    TTradingPair pair;
    AddBet(pair, 1, btBack, 2.0, 0.0005, true);  // +0.0005 / -0.0005
    EXPECT_TRUE(pair.IsClosedAtLoss());
    EXPECT_TRUE(pair.IsClosedInProfit());
    TTradingPair wider;
    AddBet(wider, 1, btBack, 2.0, 0.002, true);  // +0.002 / -0.002
    EXPECT_FALSE(wider.IsClosedAtLoss());
    EXPECT_FALSE(wider.IsClosedInProfit());
}

TEST(Assign, CopiesWhatEachBetCarriesAndNoMore) {
    // The numbers all differ, so a field that was skipped or swapped in the copy would show.
    TSingleBet single;
    single.EventId = 1;
    single.ContenderId = 2;
    single.SubEventId = 3;
    single.Odds = 4.5;
    single.Stake = 6;
    single.BidType = btLay;
    single.BetPersistence = bpSP;
    single.BetWithdrawal = wbDoNothing;
    single.BetCancelIfSelectionReset = true;
    single.BetRefId = 77;
    single.Matched = true;
    single.PlacedDate = TDateTime(46000.5);
    single.MatchedDate = TDateTime(46000.75);
    single.Handicap = -1.5;

    TSingleBet copy;
    copy.Assign(single);
    EXPECT_EQ(copy.BetRefId, 77);
    EXPECT_TRUE(copy.Matched);
    EXPECT_EQ(copy.PlacedDate, single.PlacedDate);
    EXPECT_EQ(copy.MatchedDate, single.MatchedDate);
    EXPECT_EQ(copy.Handicap, -1.5);
    EXPECT_EQ(copy.EventId, 1);
    EXPECT_EQ(copy.ContenderId, 2);
    EXPECT_EQ(copy.SubEventId, 3);
    EXPECT_EQ(copy.Odds, 4.5);
    EXPECT_EQ(copy.Stake, 6);
    EXPECT_EQ(copy.BidType, btLay);
    EXPECT_EQ(copy.BetPersistence, bpSP);
    EXPECT_EQ(copy.BetWithdrawal, wbDoNothing);
    EXPECT_TRUE(copy.BetCancelIfSelectionReset);

    // A pending bet made from a single bet takes the nine common values only.
    TPendingBet pending;
    // Set before the assignment, so that finding 5 afterwards shows the trigger was left alone.
    pending.FirstBetRef = 5;
    pending.Assign(single);
    EXPECT_EQ(pending.ContenderId, 2);
    EXPECT_EQ(pending.BetWithdrawal, wbDoNothing);
    EXPECT_EQ(pending.FirstBetRef, 5);

    // A copied list of pending bets keeps each trigger.
    pending.FirstBetStake = 2;
    pending.FirstBetOdds = 3.5;
    pending.FirstBetBidType = btLay;
    pending.Missing = true;
    TPendingBets list;
    list.Add().Assign(pending);
    TPendingBets listCopy = list;
    EXPECT_EQ(listCopy[0].FirstBetRef, 5);
    EXPECT_EQ(listCopy[0].FirstBetStake, 2);
    EXPECT_EQ(listCopy[0].FirstBetOdds, 3.5);
    EXPECT_EQ(listCopy[0].FirstBetBidType, btLay);
    // The mark was set on the source, yet the copied bet starts without it.
    EXPECT_FALSE(listCopy[0].Missing);
}

TEST(Assign, PairCopyIsDeepAndTakesOnlyTheBetsAndClosed) {
    TTradingPairs pairs;
    pairs.MarketId = 900;
    TTradingPair& pair = pairs.Add();
    AddBet(pair, 11, btBack, 3.0, 10, true);
    AddBet(pair, 12, btLay, 2.5, 4, false);
    pair.Closed = true;
    // These are set on the source so that finding the defaults in the copy proves something: a
    // copied pair does not inherit a stop loss or trailing prices.
    pair.StopLossPlaced = true;
    pair.TrailBackHigh = 2.6;
    pair.TrailLayLow = 2.9;
    pair.StopLossCancelDone = true;
    pair.BackBets[0].Missing = true;

    TTradingPair copy;
    copy.Assign(pair);
    EXPECT_TRUE(copy.Closed);
    EXPECT_FALSE(copy.StopLossPlaced);
    EXPECT_EQ(copy.TrailBackHigh, 0);
    EXPECT_EQ(copy.TrailLayLow, 0);
    EXPECT_FALSE(copy.StopLossCancelDone);
    ASSERT_EQ(copy.BackBets.Count(), 1);
    ASSERT_EQ(copy.LayBets.Count(), 1);
    EXPECT_FALSE(copy.BackBets[0].Missing);
    EXPECT_EQ(copy.LayBets[0].BetRefId(), 12);

    // Changes made through the copy must not reach the source. A shared part would turn its stake
    // into 99, and a shared list would lose its lay bet.
    copy.BackBets[0].SingleBets[0].Stake = 99;
    copy.LayBets.Clear();
    EXPECT_EQ(pair.BackBets[0].SingleBets[0].Stake, 10);
    EXPECT_EQ(pair.LayBets.Count(), 1);

    TTradingPairs pairsCopy = pairs;
    EXPECT_EQ(pairsCopy.MarketId, 900);
    ASSERT_EQ(pairsCopy.Count(), 1);
    // The copied list holds pair objects of its own, and a search in it must return one of those,
    // never a pointer into the source.
    EXPECT_NE(&pairsCopy[0], &pairs[0]);
    EXPECT_EQ(pairsCopy.FindByBetRefId(false, 11), &pairsCopy[0]);
}

// The flag chooses the side: true searches the lay bets, false the back bets. Reference 1 exists
// only as a back bet, so asking for it among the lays finds nothing.
TEST(TradingPairs, FindByBetRefIdLooksOnTheNamedSideOnly) {
    TTradingPairs pairs;
    TTradingPair& a = pairs.Add();
    AddBet(a, 1, btBack, 3.0, 10, true);
    TTradingPair& b = pairs.Add();
    AddBet(b, 2, btLay, 3.0, 10, true);
    AddBet(b, 3, btBack, 3.0, 10, true);
    EXPECT_EQ(pairs.FindByBetRefId(false, 1), &a);
    EXPECT_EQ(pairs.FindByBetRefId(true, 1), nullptr);
    EXPECT_EQ(pairs.FindByBetRefId(true, 2), &b);
    EXPECT_EQ(pairs.FindByBetRefId(false, 3), &b);
    EXPECT_EQ(pairs.FindByBetRefId(false, 4), nullptr);
}

TEST(ExistingBet, SettingThePartsCopiesThem) {
    TSingleBets parts;
    parts.Add().BetRefId = 4;
    TExistingBet bet;
    bet.SetSingleBets(parts);
    // Altering the caller's list afterwards must leave the bet at 4; if the parts were shared it
    // would read 5.
    parts[0].BetRefId = 5;
    EXPECT_EQ(bet.BetRefId(), 4);
}
