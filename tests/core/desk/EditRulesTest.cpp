// The numeric edits' values: what a typed text commits, clamping, and the
// steps of a price edit along the odds ladder.
#include "core/desk/EditRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torvex;

namespace {

// Starts an odds edit at v through Assign, leaving its other settings as constructed.
TNumericEditValue Odds(double v) {
    TNumericEditValue e(TEditKind::Odds);
    e.Assign(v);
    return e;
}

}  // namespace

// At a boundary the step depends on the direction: from 2, up uses the 0.02 of the range above and
// gives 2.02, while down uses the 0.01 of the range below and gives 1.99. The ends of the ladder
// hold, so 1.01 down and 1000 up stay put.
TEST(EditRules, OddsStepAcrossEveryRangeOfTheLadder) {
    // (price, one step up, one step down) at each end of every range.
    struct Case {
        double Price, Up, Down;
    };
    const std::vector<Case> cases = {
        {1.01, 1.02, 1.01},  {1.99, 2, 1.98},       {2, 2.02, 1.99},   {2.98, 3, 2.96},
        {3, 3.05, 2.98},     {3.95, 4, 3.9},        {4, 4.1, 3.95},    {5.9, 6, 5.8},
        {6, 6.2, 5.9},       {9.8, 10, 9.6},        {10, 10.5, 9.8},   {19.5, 20, 19},
        {20, 21, 19.5},      {49, 50, 48},          {50, 52, 49},      {198, 200, 196},
        {200, 205, 198},     {995, 1000, 990},      {1000, 1000, 995},
    };
    for (const Case& c : cases) {
        TNumericEditValue up = Odds(c.Price);
        ASSERT_DOUBLE_EQ(up.Value(), c.Price);
        up.StepUp(up.Text());
        EXPECT_DOUBLE_EQ(up.Value(), c.Up) << "up from " << c.Price;
        // A second edit, so that the step down starts from the listed price and not from the
        // result of the step up.
        TNumericEditValue down = Odds(c.Price);
        down.StepDown(down.Text());
        EXPECT_DOUBLE_EQ(down.Value(), c.Down) << "down from " << c.Price;
    }
}

TEST(EditRules, TypedPricesRoundToTheLadderAndBadTextKeepsTheValue) {
    struct Case {
        std::string Text;
        bool Accepted;
        double Value;
        std::string Shown;
    };
    // Out-of-range numbers are accepted and clamped, 1500 to 1000 and 0.5 to 1.01, but a minus
    // sign makes the text bad, so -3 is refused rather than raised to 1.01. A comma serves as the
    // decimal point and outer spaces are ignored.
    const std::vector<Case> cases = {
        {"2.03", true, 2.02, "2.02"},   // a tie in the 0.02 range goes down
        {"2.031", true, 2.04, "2.04"},  {"1500", true, 1000, "1000"}, {"0.5", true, 1.01, "1.01"},
        {" 3,05 ", true, 3.05, "3.05"}, {"abc", false, 4.1, "4.1"},   {"", false, 4.1, "4.1"},
        {"1.2.3", false, 4.1, "4.1"},   {".", false, 4.1, "4.1"},     {"2a5", false, 4.1, "4.1"},
        {"-3", false, 4.1, "4.1"},
    };
    for (const Case& c : cases) {
        TNumericEditValue e = Odds(4.1);
        bool changed = false;
        EXPECT_EQ(e.ParseText(c.Text, changed), c.Accepted) << c.Text;
        EXPECT_DOUBLE_EQ(e.Value(), c.Value) << c.Text;
        EXPECT_EQ(e.Text(), c.Shown) << c.Text;
        // Comparing doubles exactly works here because the refused rows repeat the same literal
        // 4.1 that the edit starts from.
        EXPECT_EQ(changed, c.Value != 4.1) << c.Text;
    }
}

TEST(EditRules, CustomIncrementStepsByHundredthsAndKeepsTypedDecimals) {
    TNumericEditValue e = Odds(2.0);
    e.UseCustomIncrement = true;
    e.StepUp(e.Text());
    EXPECT_DOUBLE_EQ(e.Value(), 2.01);
    bool changed = false;
    ASSERT_TRUE(e.ParseText("2.031", changed));
    EXPECT_DOUBLE_EQ(e.Value(), 2.031);
    EXPECT_EQ(e.Text(), "2.03");
    // The typed text is passed because Text() shows only two decimals; 2.031 less 0.01 gives
    // 2.021.
    e.StepDown("2.031");
    EXPECT_DOUBLE_EQ(e.Value(), 2.021);
    e.Assign(1.01);
    e.StepDown(e.Text());
    // The lower limit of 1.01 holds with the custom increment too.
    EXPECT_DOUBLE_EQ(e.Value(), 1.01);
}

TEST(EditRules, FloatAndIntegerEditsClampAndReportChanges) {
    TNumericEditValue f(TEditKind::Float);
    f.SetMax(999999);
    EXPECT_TRUE(f.Assign(15));
    EXPECT_FALSE(f.Assign(15)) << "an equal value changes nothing";
    bool changed = true;
    // Clearing the box keeps 15: it neither stores 1 nor 0.
    EXPECT_FALSE(f.ParseText("", changed));
    EXPECT_FALSE(f.ParseText("1x", changed));
    EXPECT_DOUBLE_EQ(f.Value(), 15);
    EXPECT_TRUE(f.ParseText("1,5", changed));
    EXPECT_DOUBLE_EQ(f.Value(), 1.5);
    EXPECT_TRUE(f.ParseText("5000000", changed));
    // 5000000 is accepted but cut to the maximum set above.
    EXPECT_DOUBLE_EQ(f.Value(), 999999);
    f.Increment = 0.5;
    f.Assign(2);
    f.StepUp("2");
    EXPECT_DOUBLE_EQ(f.Value(), 2.5);
    f.StepDown("1");  // the typed text is read before the step
    // The step starts from the typed 1, not the stored 2.5: 1 - 0.5 = 0.5, where the stored value
    // would have given 2.
    EXPECT_DOUBLE_EQ(f.Value(), 0.5);
    f.Assign(0.2);
    f.StepDown(f.Text());
    // 0.2 - 0.5 would be -0.3, so the value stops at 0.
    EXPECT_DOUBLE_EQ(f.Value(), 0);

    TNumericEditValue i(TEditKind::Int);
    EXPECT_TRUE(i.Assign(5));
    EXPECT_TRUE(i.Assign(5)) << "an integer edit reports every assignment";
    // A fraction is refused outright, not rounded or cut to 5.
    EXPECT_FALSE(i.ParseText("5.5", changed));
    EXPECT_TRUE(i.ParseText("150", changed));
    // No maximum was set on this edit, so the limit of 100 is its default.
    EXPECT_EQ(i.Text(), "100");
    // Lowering the maximum below the current value pulls 100 down to 50, and the true result
    // reports that change.
    EXPECT_TRUE(i.SetMax(50));
    EXPECT_DOUBLE_EQ(i.Value(), 50);
    i.SetMin(1);
    i.Assign(1);
    i.StepDown(i.Text());
    EXPECT_EQ(i.Text(), "1");
}

// The key filter is narrower than the parser: a space is refused as a key, although ParseText
// accepts text with spaces around the number. The U literals hold one element per character, so
// the pound sign is tested as a single key.
TEST(EditRules, KeysTakenAreDigitsAndSeparators) {
    for (char32_t c : std::u32string(U"0123456789.,"))
        EXPECT_TRUE(TNumericEditValue::AcceptsChar(c));
    for (char32_t c : std::u32string(U"a-+ eE£"))
        EXPECT_FALSE(TNumericEditValue::AcceptsChar(c));
}
