/*
 * Checks the arithmetic that closes an open position so that a win and a loss on the selection pay
 * nearly the same. A position is a pair of figures, the result if the selection wins and the
 * result if it loses. The price rule turns the best back and lay into closing odds, the gap
 * between the figures over those odds gives the stake in cents, and the lower outcome after that
 * bet is the result shown. The tests take these steps both singly and joined in GetGreenUpInfo,
 * then cover where a grid row gets its position and how its caption is written.
 */
#include "core/trading/GreeningUpUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace torvex;

namespace {

// The defaults are the ordinary case: minimum stake 0.50, the available price and ladder steps.
// Suspended keeps its own default, so the suspended test sets it after this call.
TGreenUpMarket Market(double minStake = 0.5, TGreeningUpPrice rule = gpAvailable, bool ah = false) {
    TGreenUpMarket m;
    m.MinStake = minStake;
    m.GreeningUpPrice = rule;
    m.AHMarket = ah;
    return m;
}

}  // namespace

// The side follows the sign of the gap: a larger winning figure is closed by a lay, a larger
// losing figure by a back. 1.005 against 1.0 is only half a cent apart, so there is nothing to
// even out.
TEST(GreenUp, CloseSideAndCanGreenNeedACentBetweenTheOutcomes) {
    // Starts as the opposite of the first expected answer, so the btLay check below can pass only
    // if CloseSide wrote to it.
    TBidType side = btBack;
    EXPECT_FALSE(CanGreen(1.005, 1.0));
    EXPECT_FALSE(CloseSide(1.005, 1.0, side));
    EXPECT_TRUE(CanGreen(20, -10));
    ASSERT_TRUE(CloseSide(20, -10, side));
    EXPECT_EQ(side, btLay);
    ASSERT_TRUE(CloseSide(-20, 10, side));
    EXPECT_EQ(side, btBack);
    // Comparisons with NaN are false, so a missing figure has to end in a refusal and not in a
    // side picked by default.
    EXPECT_FALSE(CloseSide(NAN, 10, side));
}

// The closing bet and the locked-in result worked by hand for each position,
// through the same path as the grid's button: price rule, stake rounded to
// cents with halves up, acceptance, minimum stake.
TEST(GreenUp, ClosingBetsWorkedByHand) {
    // plw and pll are the position before closing, and futurePL is the lower outcome afterwards.
    // In rows where ok is false the side, odds, stake and futurePL are fillers that are not
    // compared.
    struct Case {
        const char* name;
        double plw, pll, bestBack, bestLay;
        TGreenUpMarket market;
        bool ok;
        TBidType side;
        double odds, stake, futurePL;
    } cases[] = {
        {"back 10 at 3.0 (+20/-10), best lay 2.5", 20, -10, 2.4, 2.5, Market(), true, btLay, 2.5, 12.00, 2},
        {"lay 10 at 3.0 (-20/+10), best back 4.0", -20, 10, 4.0, 4.1, Market(), true, btBack, 4.0, 7.50, 2.5},
        // 10 / 3.2 = 3.125: halves up give 3.13 (the pair's own rounding 3.12).
        // W' = 10 - 3.13 x 2.2 = 3.114, L' = 0 + 3.13.
        {"back 10 at 4.0 and lay 10 at 3.0 (+10/0), best lay 3.2", 10, 0, 3.15, 3.2, Market(), true, btLay,
         3.2, 3.13, 3.114},
        // 0.25 / 2 = 0.125 -> 0.13: W' = 0.2 - 0.13 = 0.07, L' = -0.05 + 0.13 = 0.08.
        {"back 0.05 at 5.0 (+0.2/-0.05), best lay 2.0", 0.2, -0.05, 1.99, 2.0, Market(), true, btLay, 2.0,
         0.13, 0.07},
        // 15 / 1.01 = 14.851 -> 14.85: W' = 5 - 0.1485 = 4.8515, L' = 4.85.
        {"back 10 at 1.5 (+5/-10), best lay 1.01", 5, -10, 0, 1.01, Market(), true, btLay, 1.01, 14.85, 4.85},
        // 20 / 1000 = 0.02: W' = -10 + 0.02 x 999 = 9.98, L' = 10 - 0.02.
        {"lay 10 at 2.0 (-10/+10), best back 1000, minimum 0.01", -10, 10, 1000, 0, Market(0.01), true, btBack,
         1000, 0.02, 9.98},
        {"the same under a minimum of 0.50: no room above 1000", -10, 10, 1000, 0, Market(0.5), false, btBack,
         0, 0, 0},
        // 5 / 1000 = 0.005 -> 0.01, which swings W' to -2.5 + 9.99 = 7.49, past +2.5.
        {"-2.5/+2.5 at 1000: the rounded stake overshoots", -2.5, 2.5, 1000, 0, Market(0.01), false, btBack, 0, 0,
         0},
        {"half a cent apart", 1.005, 1.0, 2.0, 2.02, Market(0.01), false, btLay, 0, 0, 0},
        // 0.0152 / 1.01 = 0.01505 -> 0.02 would lift L' to 0.02, above +0.0152.
        {"a lay close that would push L' past the larger outcome", 0.0152, 0, 1.0, 1.01, Market(0.01), false,
         btLay, 0, 0, 0},
        // 0.45 / 1.5 = 0.30, below the minimum of 0.50, with room below 1.5.
        {"0.30 under a minimum of 0.50, best lay 1.5", 0.35, -0.10, 1.45, 1.5, Market(0.5), true, btLay, 1.5,
         0.30, 0.2},
        {"0.45 under a minimum of 0.50, best lay 1.01", 0.35, -0.10, 0, 1.01, Market(0.5), false, btLay, 0, 0, 0},
        // 0.75 / 1.01 = 0.7426 -> 0.74; W' = 0.5 - 0.0074, L' = -0.25 + 0.74 = 0.49.
        {"0.74 against a minimum of 0.741 counts as the minimum", 0.5, -0.25, 0, 1.01, Market(0.741), true, btLay,
         1.01, 0.74, 0.49},
        {"0.74 against a minimum of 0.742 is below it", 0.5, -0.25, 0, 1.01, Market(0.742), false, btLay, 0, 0, 0},
        // Best possible: one tick inside the spread. 30 / 2.02 = 14.85;
        // W' = 20 - 14.85 x 1.02 = 4.853, L' = 4.85.
        {"best possible lay close, back 2.0 / lay 2.04", 20, -10, 2.0, 2.04, Market(0.5, gpTheBestPossible), true,
         btLay, 2.02, 14.85, 4.85},
        {"best possible back close, back 2.0 / lay 2.04", -20, 10, 2.0, 2.04, Market(0.5, gpTheBestPossible), true,
         btBack, 2.02, 14.85, -4.853},
        // 30 / 2.01 = 14.925 -> 14.93: W' = 20 - 15.0793 = 4.9207, L' = 4.93.
        {"Asian handicap steps by 0.01", 20, -10, 2.0, 2.04, Market(0.5, gpTheBestPossible, true), true, btLay,
         2.01, 14.93, 4.9207},
        // No prices: a back close at 1.01 (30 / 1.01 = 29.70), a lay close at 0.01 fails.
        {"no prices, back close", -20, 10, 0, 0, Market(), true, btBack, 1.01, 29.70, -19.703},
        {"no prices, lay close", 20, -10, 0, 0, Market(), false, btLay, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner braces are the position, win figure first. Swapping the two would turn a lay
        // close into a back close.
        const TGreenUpRow row{{c.plw, c.pll}, c.bestBack, c.bestLay};
        TGreenUpInfo info;
        // Odds of -1 cannot come out of a calculation, so finding it again after a refusal shows
        // that the field was not written.
        info.Odds = -1;
        // CanGreenUp has to agree with GetGreenUpInfo on each row; otherwise a row could offer a
        // close that then yields no bet.
        EXPECT_EQ(CanGreenUp(row, c.market), c.ok);
        // A stake under the minimum still passes while the price has room to move: 0.30 at a lay
        // of 1.5 does, but 0.45 at a lay of 1.01 and 0.02 at a back of 1000 sit at the end of the
        // range and are refused. ASSERT leaves the whole test at the first mismatch, so later rows
        // do not run.
        ASSERT_EQ(GetGreenUpInfo(row, c.market, info), c.ok);
        if (!c.ok) {
            EXPECT_EQ(info.Odds, -1);  // untouched
            continue;
        }
        EXPECT_EQ(info.Side, c.side);
        // The expected figures are decimals with no exact binary form, hence a tolerance far below
        // a cent.
        EXPECT_NEAR(info.Odds, c.odds, 1e-9);
        EXPECT_NEAR(info.Stake, c.stake, 1e-9);
        EXPECT_NEAR(info.FuturePL, c.futurePL, 1e-9);
    }
}

TEST(GreenUp, SuspendedMarketNeverGreens) {
    TGreenUpMarket m = Market();
    m.Suspended = true;
    // This is the first row of the table above, which closes with a lay of 12.00 at 2.5, so
    // suspension is the only reason left to refuse it.
    const TGreenUpRow row{{20, -10}, 2.4, 2.5};
    TGreenUpInfo info;
    EXPECT_FALSE(CanGreenUp(row, m));
    EXPECT_FALSE(GetGreenUpInfo(row, m, info));
}

// The accepted range starts above 1 and includes 1000. A refusal leaves the stake as the caller
// had it, which the -1 shows.
TEST(GreenUp, StakeNeedsOddsAboveOneAndNotAboveAThousand) {
    double stake = -1;
    TBidType side = btBack;
    EXPECT_FALSE(GreenStake(20, -10, 1.0, stake, side));
    EXPECT_FALSE(GreenStake(20, -10, 1000.01, stake, side));
    EXPECT_FALSE(GreenStake(20, -10, NAN, stake, side));
    EXPECT_EQ(stake, -1);
    ASSERT_TRUE(GreenStake(20, -10, 1.01, stake, side));
    EXPECT_DOUBLE_EQ(stake, 29.70);  // 30 / 1.01 = 29.703
    EXPECT_EQ(side, btLay);
}

// For a lay close W' = plw - stake x (odds - 1) and L' = pll + stake. With 3.12 at 3.2 that is 10
// - 6.864 = 3.136 against 3.12, a gap wide enough for the lower one to count. In the last line the
// gap is 0.0008, so L' is returned although W' is lower.
TEST(GreenUp, ResultIsTheLowerOutcomeUnlessWithinAThousandth) {
    EXPECT_NEAR(GreenResult(btLay, 10, 0, 3.2, 3.13), 3.114, 1e-12);   // W' below L'
    EXPECT_NEAR(GreenResult(btLay, 10, 0, 3.2, 3.12), 3.12, 1e-12);    // L' = 3.12 below W' = 3.136
    EXPECT_NEAR(GreenResult(btLay, 20, -10, 2.5, 12), 2, 1e-12);       // equal
    EXPECT_NEAR(GreenResult(btLay, 1, 0, 2.0, 0.5004), 0.5004, 1e-12); // W' 0.4996 within 0.001 of L'
}

// Halves up for greening, halves to even for the pair's own closing stake:
// the same position and price give 3.13 and 3.12.
TEST(GreenUp, TieRoundsUpWhereThePairRoundsToEven) {
    TTradingPair pair;
    // Each call adds a new bet on the given side holding one matched part, so the pair ends with
    // one back and one lay.
    auto add = [&](TBidType side, double odds, double stake) {
        TSingleBet& part = pair.BetsOfSide(side).Add().SingleBets.Add();
        part.BidType = side;
        part.Odds = odds;
        part.Stake = stake;
        part.Matched = true;
    };
    add(btBack, 4.0, 10);
    add(btLay, 3.0, 10);
    // These start without values. The ASSERTs below leave the test if a stake is refused, so an
    // unset stake is not compared.
    double plw, pll, pairStake, greenStake;
    // The back gives +30/-10 and the lay -20/+10, together +10/0. 10 / 3.2 = 3.125 is then an
    // exact tie between 3.12 and 3.13, the only kind of amount on which the two roundings differ.
    pair.GetPL(plw, pll);
    ASSERT_TRUE(pair.GreenLayStake(3.2, pairStake));
    TBidType side;
    ASSERT_TRUE(GreenStake(plw, pll, 3.2, greenStake, side));
    EXPECT_DOUBLE_EQ(pairStake, 3.12);
    EXPECT_DOUBLE_EQ(greenStake, 3.13);
}

// The best possible back close steps down from the lay price and the lay close steps up from the
// back price. Ladder steps of 0.02 hide this between 2.0 and 2.04, as both reach 2.02; steps of
// 0.01 show it as 2.03 and 2.01. A step that would leave the range stops at 1.01 or 1000.
TEST(GreenUpOdds, PriceRuleTable) {
    struct Case {
        TGreeningUpPrice rule;
        TBidType side;
        double bestBack, bestLay;
        bool fine;
        double odds;
    } cases[] = {
        {gpAvailable, btBack, 2.0, 2.04, false, 2.0},
        {gpAvailable, btLay, 2.0, 2.04, false, 2.04},
        {gpAvailable, btBack, 0, 2.04, false, 2.02},   // no back price: below the lay
        {gpAvailable, btLay, 2.0, 0, false, 2.02},     // no lay price: above the back
        {gpAvailable, btBack, 0, 1.01, false, 1.01},   // never below 1.01
        {gpAvailable, btLay, 1000, 0, false, 1000},    // never above 1000
        {gpAvailable, btBack, 0, 0, false, 1.01},
        {gpAvailable, btLay, 0, 0, false, 0.01},
        {gpTheBestPossible, btBack, 2.0, 2.04, false, 2.02},
        {gpTheBestPossible, btLay, 2.0, 2.04, false, 2.02},
        {gpTheBestPossible, btBack, 2.0, 0, false, 2.0},  // no lay price: the back price
        {gpTheBestPossible, btLay, 0, 2.04, false, 2.04},
        {gpTheBestPossible, btBack, 2.0, 1.01, false, 1.01},
        {gpTheBestPossible, btLay, 1000, 1000, false, 1000},
        {gpTheBestPossible, btBack, 4.0, 4.2, false, 4.1},
        {gpTheBestPossible, btBack, 2.0, 2.04, true, 2.03},
        {gpTheBestPossible, btLay, 2.0, 2.04, true, 2.01},
    };
    for (const Case& c : cases) {
        // The casts print the enum values as numbers, so a failure names the row by its inputs.
        SCOPED_TRACE(testing::Message() << "rule " << int(c.rule) << " side " << int(c.side) << " back "
                                        << c.bestBack << " lay " << c.bestLay << " fine " << c.fine);
        EXPECT_NEAR(GreenUpOdds(c.bestBack, c.bestLay, c.side, c.rule, c.fine), c.odds, 1e-9);
    }
}

// Two selections with one winner: each is the other's losing outcome, so the
// market's own figures are the position, bets on the other selection included.
TEST(GreenUpRowPosition, TwoSelectionsUseTheMarketFiguresOthersAskTheOwner) {
    constexpr std::int64_t A = 1, B = 2, C = 3;
    // A alone stands at +20/-10 and B alone at -5/+5.
    const std::vector<TBetPart> parts = {{A, 0, btBack, 3.0, 10, true}, {B, 0, btLay, 2.0, 5, true}};
    const std::array<std::int64_t, 2> two = {A, B};
    const auto figures = MarketPL(two, parts, 1);  // A: 20 + 5 = 25, B: -10 - 5 = -15
    const std::array<double, 2> winPL = {figures[0].Win, figures[1].Win};
    int asked = 0;
    // Stands in for the grid's owner. It gives the position from one selection's own bets and
    // counts its calls, so the test can tell which source was used.
    const TSelectionPLHandler owner = [&](int row, double& plw, double& pll) {
        ++asked;
        const TPosition p = SelectionPosition(row == 0 ? A : row == 1 ? B : C, 0, parts);
        plw = p.PLW;
        pll = p.PLL;
    };

    const TPosition a = GreenUpRowPosition(winPL, 0, true, owner);
    EXPECT_EQ(a.PLW, 25);
    // The losing figure is the other row's win figure, -15, not the -10 that A's own bet would
    // lose.
    EXPECT_EQ(a.PLL, -15);
    EXPECT_EQ(asked, 0);
    TGreenUpInfo info;
    ASSERT_TRUE(GetGreenUpInfo({a, 2.4, 2.5}, Market(), info));
    EXPECT_DOUBLE_EQ(info.Stake, 16);  // 40 / 2.5
    EXPECT_NEAR(info.FuturePL, 1, 1e-12);  // 25 - 24, -15 + 16

    // A place market keeps no win figures: its position comes from the owner.
    const TPosition placed = GreenUpRowPosition(std::array<double, 2>{0, 0}, 0, false, owner);
    EXPECT_EQ(asked, 1);
    // Only A's own back bet counts here; the 5 from the lay on B is gone, so the stake falls from
    // 16 to 12.
    EXPECT_EQ(placed.PLW, 20);
    EXPECT_EQ(placed.PLL, -10);
    ASSERT_TRUE(GetGreenUpInfo({placed, 2.4, 2.5}, Market(), info));
    EXPECT_DOUBLE_EQ(info.Stake, 12);
    EXPECT_NEAR(info.FuturePL, 2, 1e-12);

    // With three rows a losing outcome no longer belongs to one other selection, so the owner is
    // asked even though win figures are at hand.
    const std::array<double, 3> three = {25, -15, -15};
    const TPosition b = GreenUpRowPosition(three, 1, true, owner);
    EXPECT_EQ(b.PLW, -5);  // lay 5 at 2.0 alone
    EXPECT_EQ(b.PLL, 5);
    // With no owner to ask the position is 0/0, which has no gap and so nothing to close.
    const TPosition none = GreenUpRowPosition(three, 1, true, nullptr);
    EXPECT_EQ(none.PLW, 0);
    EXPECT_EQ(none.PLL, 0);
    // Rows count from 0, so 3 is one past the end. It gives zeros without reaching the owner.
    const TPosition outside = GreenUpRowPosition(three, 3, true, owner);
    EXPECT_EQ(outside.PLW, 0);
    // The two calls are the place market and row 1 of three.
    EXPECT_EQ(asked, 2);
}

// Amounts are cut to cents without trailing zeros, the minus goes before the currency sign, and
// zero counts as green.
TEST(GreenUpCaption, ShortMoneyColouredByResultGreyWhenDisabled) {
    EXPECT_EQ(GreenUpCaption(2, "$", true), (TPLRun{"$2", TPLColour::Green}));
    EXPECT_EQ(GreenUpCaption(0, "$", true), (TPLRun{"$0", TPLColour::Green}));
    EXPECT_EQ(GreenUpCaption(-4.853, "", true), (TPLRun{"-4.85", TPLColour::Red}));
    // Grey replaces the result's colour when disabled: the same profit would otherwise be green.
    EXPECT_EQ(GreenUpCaption(3.114, "$", false), (TPLRun{"$3.11", TPLColour::GrayText}));
    // Shown net of 5% commission: 3.114 - 0.1557 = 2.9583; a loss is not netted.
    EXPECT_EQ(GreenUpCaption(NetAmount(3.114, 5, 0), "$", true).Text, "$2.96");
    EXPECT_EQ(GreenUpCaption(NetAmount(-4.853, 5, 0), "$", true).Text, "-$4.85");
}
