/*
 * Checks the ladder of allowed odds: loading it from text, rounding a price to a rung, stepping up
 * and down, and counting the rungs between two prices. The expected rungs are computed here
 * independently, written out as the text the exchange would send, and loaded back, so the built-in
 * ranges and the loaded ones are held against the same source. Prices beyond the ladder's ends are
 * covered too, where steps of 0.01 take over. The last test reloads the ladder while other threads
 * read it.
 */
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace torvex;

namespace {

// The exchange's decimal ladder: 495 rungs from 1.01 to 1000, stepping 0.01 up
// to 2, 0.02 up to 3, 0.05 up to 4, 0.1 up to 6, 0.2 up to 10, 0.5 up to 20,
// 1 up to 50, 2 up to 200 and 5 up to 1000. Built in hundredths, as the
// exchange writes them.
std::vector<double> ExchangeRungs() {
    // Both columns are in hundredths: {300, 2} means steps of 0.02 until 3.00.
    const struct {
        int upTo, step;
    } table[] = {{200, 1},   {300, 2},    {400, 5},    {600, 10},    {1000, 20},
                 {2000, 50}, {5000, 100}, {20000, 200}, {100000, 500}};
    std::vector<double> rungs;
    int p = 101;
    rungs.push_back(p / 100.0);
    for (const auto& r : table)
        while (p < r.upTo) {
            // Adding whole numbers and dividing once per rung keeps rounding errors from piling
            // up, so each rung can be compared exactly. The steps are 99 + 50 + 20 + 20 + 20 + 20
            // + 30 + 75 + 160 = 494, which with 1.01 makes 495 rungs.
            p += r.step;
            rungs.push_back(p / 100.0);
        }
    return rungs;
}

// GetOddsLadder's text: one `ladder line` per rung, representation = price text.
std::string ExchangeLadderText() {
    std::vector<std::string> lines;
    for (double p : ExchangeRungs())
        lines.push_back(WriteLadderLine(p, FormatDecimal(p)));
    return JoinLines(lines);
}

void ExpectRanges(const std::vector<TOddsRange>& got, const std::vector<TOddsRange>& want) {
    // A wrong size must end the helper here, since the loop indexes both lists by it.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Low, want[i].Low) << i;
        EXPECT_EQ(got[i].High, want[i].High) << i;
        EXPECT_EQ(got[i].Increment, want[i].Increment) << i;
    }
}

TEST(OddsLadder, ExchangeLadderRebuildsTheBuiltInRanges) {
    const auto rungs = ExchangeRungs();
    ASSERT_EQ(rungs.size(), 495u);
    EXPECT_EQ(rungs.front(), 1.01);
    EXPECT_EQ(rungs.back(), 1000);

    // Starts from a made-up range, so the built-in result cannot simply be what was there before.
    TOddsData ladder(std::vector<TOddsRange>{{1, 5, 1}});
    ASSERT_TRUE(ladder.LoadFromText(ExchangeLadderText()));
    ExpectRanges(ladder.Ranges(), BuiltInOddsRanges());
    EXPECT_EQ(ladder.Count(), 9);
    EXPECT_EQ(ladder.Items(8).High, 1000);
    EXPECT_EQ(ladder.Items(9).High, 0);  // out of range reads as an empty range
}

TEST(OddsLadder, LoadFromTextBoundariesAreWhereTheIncrementChanges) {
    TOddsData ladder;
    // A change of step on the very last line adds no range for that step.
    ASSERT_TRUE(ladder.LoadFromText("1.01;1.01\r\n1.02;1.02\r\n1.03;1.03\r\n1.05;1.05"));
    // The steps are 0.01, 0.01 and 0.02. The range closes at 1.03 where the step changes, and 1.05
    // falls outside.
    ExpectRanges(ladder.Ranges(), {{1.01, 1.03, 0.01}});
    ASSERT_TRUE(ladder.LoadFromText("1.5\r\n1.6\r\n1.7\r\n1.9\r\n2.1\r\n2.3"));
    // Neighbouring ranges share their border: 1.7 ends the steps of 0.1 and starts those of 0.2.
    // The second load replaces the first ladder.
    ExpectRanges(ladder.Ranges(), {{1.5, 1.7, 0.1}, {1.7, 2.3, 0.2}});
}

// Text too short to give a range returns false, while text that is wrong throws. Either way the
// ladder in use stays, as the last check shows.
TEST(OddsLadder, UnusableLadderTextsKeepTheLadder) {
    TOddsData ladder;
    EXPECT_FALSE(ladder.LoadFromText(""));
    EXPECT_FALSE(ladder.LoadFromText("1.01;1.01\r\n1.02;1.02"));  // no step change, no last range
    EXPECT_THROW(ladder.LoadFromText("1.01\r\nabc\r\n1.03"), EConvertError);
    EXPECT_THROW(ladder.LoadFromText("1.01\r\n1.03\r\n1.02"), ETorvexError);  // not ascending
    EXPECT_THROW(ladder.LoadFromText("1.01\r\n1.01\r\n1.02"), ETorvexError);  // a zero step
    EXPECT_THROW(ladder.LoadFromText("1.01\r\n1.015\r\n1.02"), ETorvexError); // not a hundredth
    EXPECT_THROW(ladder.LoadFromText("0.5\r\n1.01\r\n1.02"), ETorvexError);
    ExpectRanges(ladder.Ranges(), BuiltInOddsRanges());
}

// A price halfway between two rungs goes to the lower one: 2.03 lies between 2.02 and 2.04 and
// becomes 2.02, while 2.031 becomes 2.04. Prices off the ladder, such as 0.5 and 1500.3, come back
// unchanged.
TEST(OddsLadder, RoundToTickNormalisesToTheLadder) {
    const TOddsData ladder;
    const struct {
        double in, out;
    } cases[] = {
        {2.031, 2.04}, {2.029, 2.02}, {2.03, 2.02}, {999.9, 1000}, {1.5, 1.5},  {1.13, 1.13},
        {4.05, 4.0},   {4.06, 4.1},   {3.025, 3.0}, {3.026, 3.05}, {2.0, 2.0},  {1.999, 2.0},
        {0.5, 0.5},    {1.0, 1.0},    {1000, 1000}, {1500.3, 1500.3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ladder.RoundToTick(c.in), c.out) << c.in;
    // NaN is not equal to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ladder.RoundToTick(std::nan(""))));
}

// At a border the direction picks the step: 2.0 goes up by 0.02 but down by 0.01. With fine set
// the step is 0.01 also above 2, and 1000 and 1.015 stay put. 999.9 takes a full step of 5 to
// 1004.9.
TEST(OddsLadder, TicksStepWithTheRangeAndOutsideByHundredths) {
    const TOddsData ladder;
    const struct {
        bool next, fine;
        double in, out;
    } cases[] = {
        {true, false, 2.0, 2.02},      {false, false, 2.0, 1.99},  {true, false, 1000, 1000.01},
        {false, false, 1.01, 1.0},     {false, true, 1.015, 1.015}, {true, true, 1000, 1000},
        {true, true, 2.0, 2.01},       {false, true, 2.0, 1.99},   {true, false, 999.9, 1004.9},
        {false, false, 2.031, 2.02},   {true, false, 19.5, 20},    {false, false, 20, 19.5},
        {false, false, 1000.5, 1000.49}, {true, false, 0.5, 0.51},
    };
    for (const auto& c : cases) {
        const double got = c.next ? ladder.NextTick(c.fine, c.in) : ladder.PrevTick(c.fine, c.in);
        EXPECT_DOUBLE_EQ(got, c.out) << (c.next ? "next " : "prev ") << c.fine << " " << c.in;
    }
    // A count of zero or less leaves the price alone.
    EXPECT_EQ(ladder.StepUp(0, 2.5), 2.5);
    EXPECT_EQ(ladder.StepDown(-3, 2.5), 2.5);
    // 1.99, 2.00, 2.02, 2.04: the step changes on the way. The next line comes back onto the
    // ladder from above: 1000.01, 1000, then 995.
    EXPECT_EQ(ladder.StepUp(3, 1.99), 2.04);
    EXPECT_EQ(ladder.StepDown(3, 1000.02), 995);
    EXPECT_EQ(ladder.StepDown(3, 1.02), 0.99);
    EXPECT_EQ(ladder.StepUp(494, 1.01), 1000);
    EXPECT_EQ(ladder.StepDown(494, 1000), 1.01);
    EXPECT_EQ(ladder.StepUp(5, 999), 1004.04);  // one step of 5, then 0.01 steps off the ladder
}

// The result is positive when the first price is higher. From 1.98 to 2.1 there are 2 steps of
// 0.01 and 5 of 0.02, so 7. Beyond the ends hundredths are counted: 1000.5 to 1000 is 50.
TEST(OddsLadder, TickDiffCountsRungsBetweenPrices) {
    const TOddsData ladder;
    const struct {
        double a, b;
        int ticks;
    } cases[] = {
        {1.5, 1.5, 0},     {2.1, 1.98, 7},     {1.98, 2.1, -7},   {3, 2, 50},
        {2, 3, -50},       {1000, 1.01, 494},  {2.031, 2.02, 1},  {1.5, 1.5005, 0},
        {1000.5, 1000, 50}, {1.01, 0.99, 2},   {2000, 1000, 100000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ladder.TickDiff(c.a, c.b), c.ticks) << c.a << " " << c.b;
    // The distance would be about 1e14 hundredths, more than an int holds, so the result stops at
    // the int's limits. NaN counts as no distance.
    EXPECT_EQ(ladder.TickDiff(1e12, 1000), std::numeric_limits<int>::max());
    EXPECT_EQ(ladder.TickDiff(-1e12, 1000), std::numeric_limits<int>::min());
    EXPECT_EQ(ladder.TickDiff(std::numeric_limits<double>::infinity(), 2),
              std::numeric_limits<int>::max());
    EXPECT_EQ(ladder.TickDiff(std::nan(""), 2), 0);
}

TEST(OddsLadder, EveryRungStepsToItsNeighbours) {
    TOddsData ladder;
    ASSERT_TRUE(ladder.LoadFromText(ExchangeLadderText()));
    const auto rungs = ExchangeRungs();
    for (std::size_t i = 0; i < rungs.size(); ++i) {
        const double r = rungs[i];
        EXPECT_EQ(ladder.RoundToTick(r), r);
        // The round trip holds at the ends as well: 1000 goes to 1000.01 and back, and 1.01 goes
        // to 1.00 and back. The comparison is exact, so stepping must give the very same double.
        EXPECT_EQ(ladder.StepDown(1, ladder.StepUp(1, r)), r) << r;
        EXPECT_EQ(ladder.StepUp(1, ladder.StepDown(1, r)), r) << r;
        if (i + 1 < rungs.size()) {
            EXPECT_EQ(ladder.StepUp(1, r), rungs[i + 1]) << r;
            EXPECT_EQ(ladder.StepDown(1, rungs[i + 1]), r) << r;
            EXPECT_EQ(ladder.TickDiff(rungs[i + 1], r), 1) << r;
            EXPECT_EQ(ladder.TickDiff(r, rungs[i + 1]), -1) << r;
        }
        EXPECT_EQ(ladder.TickDiff(r, 1.01), static_cast<int>(i)) << r;
    }
}

// With 0 as first argument the second price counts: 999 has a rung above it, 1000 has none. With 1
// the third does: 1.02 has a rung below it, 1.01 has none. The value 2 gives false.
TEST(OddsLadder, HasLadderRoomLooksAtBothEnds) {
    const TOddsData ladder;
    EXPECT_TRUE(ladder.HasLadderRoom(0, 999, 0));
    EXPECT_FALSE(ladder.HasLadderRoom(0, 1000, 0));
    EXPECT_TRUE(ladder.HasLadderRoom(0, 0, 1000));
    EXPECT_FALSE(ladder.HasLadderRoom(0, 1, 1));
    EXPECT_TRUE(ladder.HasLadderRoom(1, 0, 1.02));
    EXPECT_FALSE(ladder.HasLadderRoom(1, 0, 1.01));
    EXPECT_TRUE(ladder.HasLadderRoom(1, 1.01, 0));
    EXPECT_FALSE(ladder.HasLadderRoom(2, 5, 5));
}

// A difference of 0.0009 still counts as equal, one of 0.002 does not.
TEST(OddsLadder, CompareOddsUsesATolerance) {
    EXPECT_EQ(CompareOdds(2.0, 2.0009), 0);
    EXPECT_EQ(CompareOdds(2.0, 2.002), -1);
    EXPECT_EQ(CompareOdds(2.002, 2.0), 1);
}

TEST(OddsLadder, MoneyHelpers) {
    double win = 0, lose = 0;
    // Stake 10 at odds 3 wins 10 x (3 - 1) = 20 or loses 10; with true the signs turn round.
    BetOutcome(false, 3, 10, win, lose);
    EXPECT_EQ(win, 20);
    EXPECT_EQ(lose, -10);
    BetOutcome(true, 3, 10, win, lose);
    EXPECT_EQ(win, -20);
    EXPECT_EQ(lose, 10);
    EXPECT_EQ(CommissionAdjusted(100, 1, 5), 0.95);
    EXPECT_EQ(CommissionAdjusted(-100, 1, 5), 0);
    // The result is a x b / c rounded to hundredths, with halves going to the even digit: 2.01 / 2
    // = 1.005 gives 1.00, while 3.03 / 2 = 1.515 gives 1.52. A divisor of 0 gives 0.
    const struct {
        double a, b, c, out;
    } stakes[] = {{10, 1, 4, 2.5},     {2.01, 1, 2, 1.0},  {3.03, 1, 2, 1.52}, {0.125, 1, 1, 0.12},
                  {0.135, 1, 1, 0.14}, {10, 2, 3, 6.67},   {-0.125, 1, 1, -0.12}, {5, 1, 0, 0}};
    for (const auto& s : stakes)
        EXPECT_EQ(ScaleStake(s.a, s.b, s.c), s.out) << s.a << " " << s.b << " " << s.c;
    EXPECT_EQ(DigitsOnly("£1,234.50 GBP"), "1,234.50");
}

// Readers on other threads see one whole ladder or the other while a login reloads it.
TEST(OddsLadder, ReloadWhileReadingIsSafe) {
    TOddsData ladder;
    const std::string exchange = ExchangeLadderText();
    // The steps are 0.1, 0.1, 1, 1, 1, so this ladder has 2 ranges where the exchange's has 9.
    const std::string coarse = "1.1\r\n1.2\r\n1.3\r\n2.3\r\n3.3\r\n4.3";
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const auto r = ladder.Ranges();
                // The starting ladder has 9 ranges as well, so a reader that runs before the first
                // load passes too. Any other size, or a next tick other than 2.02 or 3.0, would
                // come from a half-replaced ladder.
                if (r.size() != 9 && r.size() != 2)
                    ++bad;
                const double n = ladder.NextTick(false, 2.0);
                if (n != 2.02 && n != 3.0)
                    ++bad;
            }
        });
    for (int i = 0; i < 300; ++i)
        ladder.LoadFromText(i % 2 ? exchange : coarse);
    // Readers run until this flag is set, so it must come before the joins.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
