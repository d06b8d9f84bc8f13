/*
 * Checks the arithmetic behind chart axes: rounding to nice numbers, choosing a step and its
 * ticks, thinning ticks until labels fit, and the small colour and text helpers. The larger tests
 * run a table of cases through one function and print the failing input. Date-time values count in
 * days, so tables hold seconds and convert on the way in and out. ExpectSaneTicks holds the rules
 * common to numeric and date-time ticks, while each table adds the exact step it expects.
 */
#include "core/charts/MyChartMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace torvex;

namespace {

// One second as a fraction of a day, the unit of date-time values.
constexpr double kSec = 1.0 / 86400;

TEST(ChartMath, NiceNumbers) {
    // NiceCeil moves strictly up even from a nice number, while NiceFloor keeps it: 1 gives 2 and
    // 1, and 1000 below gives 2000 and 1000.
    EXPECT_DOUBLE_EQ(NiceCeil(1), 2);
    EXPECT_DOUBLE_EQ(NiceFloor(1), 1);
    EXPECT_DOUBLE_EQ(NiceFloor(0.3), 0.25);
    // The neighbours are 5 and 10: 7 is nearer to 5, 8 nearer to 10.
    EXPECT_DOUBLE_EQ(NiceRound(7), 5);
    EXPECT_DOUBLE_EQ(NiceRound(8), 10);
    // Zero has no power of ten to scale by, so it has to come back unchanged.
    EXPECT_DOUBLE_EQ(NiceCeil(0), 0);
    EXPECT_DOUBLE_EQ(NiceFloor(0), 0);
    EXPECT_DOUBLE_EQ(NiceCeil(-3), -2.5);   // -NiceFloor(3)
    EXPECT_DOUBLE_EQ(NiceFloor(-3), -5);    // -NiceCeil(3)
    EXPECT_DOUBLE_EQ(NiceFloor(1000), 1000);
    EXPECT_DOUBLE_EQ(NiceCeil(1000), 2000);
    EXPECT_DOUBLE_EQ(NiceFloor(0.0556), 0.05);
    EXPECT_NEAR(NiceFloor(3.7e-7), 2.5e-7, 1e-20);
}

TEST(ChartMath, DateTimeStepPicksTheNearestTableStep) {
    struct Case {
        // Both columns are in seconds. The nearest step wins by plain distance: 40 is 10 from 30
        // but 20 from 60, and 5 days is 2 from a week but 4 from a day. Below a second and beyond
        // a year nice numbers apply: three years, about 9.47e7 s, become 1e8.
        double seconds, step;
    } cases[] = {
        {40, 30},        {50, 60},          {1, 1},          {1.4, 1},
        {1.6, 2},        {700, 600},        {800, 900},      {3000, 3600},
        {5 * 3600, 6 * 3600}, {86400 * 3, 86400}, {86400 * 5, 7 * 86400},
        {86400 * 40, 30 * 86400}, {86400 * 300, 365.2425 * 86400},
        {0.5, 0.5},      {0.07, 0.05},      {3 * 365.2425 * 86400, 1e8},
    };
    // The tolerance is relative because the expected steps run from 0.05 s to 1e8 s.
    for (const auto& c : cases)
        EXPECT_NEAR(DateTimeStep(c.seconds * kSec) * 86400, c.step, 1e-6 * c.step) << c.seconds;
}

// The ticks cover the range, sit on multiples of the step and number about n.
void ExpectSaneTicks(const TTicks& t, double min, double max, int n, const char* what) {
    SCOPED_TRACE(what);
    // Stops the helper before the division by Step below; the caller's loop still goes on to its
    // next case.
    ASSERT_GT(t.Step, 0);
    // Day counts near 46000 leave about 1e-11 days of noise: 1e-4 of a 0.1 s step.
    EXPECT_LE(t.First, min + t.Step * 1e-4);
    // First lies less than about one step below min, so no spare tick precedes the range.
    EXPECT_GT(t.First, min - t.Step * (1 + 1e-4));
    EXPECT_GE(t.Last, max - t.Step * 1e-4);
    const double count = (t.Last - t.First) / t.Step;
    EXPECT_NEAR(count, std::round(count), 1e-4);
    // Rounding the step down to a nice number can about double the number of gaps, hence the
    // slack: n = 5 allows 12 steps, not 4.
    EXPECT_LE(count, 2.5 * (n - 1) + 2);
}

TEST(ChartMath, NumericTicksOverATableOfRanges) {
    struct Case {
        double min, max;
        int n;
        // The step is the range over n - 1 gaps, taken down to a nice number: 0..1 with n = 19
        // gives 1/18, about 0.0556, so 0.05. In doubles 1000.001 - 1000 falls just short of 0.001,
        // so half of it drops past 0.0005 to 0.00025.
        double step, first;
    } cases[] = {
        {0, 1, 11, 0.1, 0},
        {0, 1, 19, 0.05, 0},
        {0, 1, 2, 1, 0},
        {1.52, 1.58, 7, 0.01, 1.52},
        {-5, 5, 5, 2.5, -5},
        {1e-9, 2e-9, 6, 2e-10, 1e-9},
        {0, 1e12, 6, 2e11, 0},
        {-1e12, 3e12, 5, 1e12, -1e12},
        {1000, 1000.001, 3, 0.00025, 1000},
        {3.3, 3.3, 5, 0.5, 2.5},   // zero width: widened to nice neighbours 2.5..5
        {0, 0, 3, 1, -1},          // zero at zero: -1..1
    };
    for (const auto& c : cases) {
        const TTicks t = NumericTicks(c.min, c.max, c.n);
        EXPECT_NEAR(t.Step, c.step, c.step * 1e-9) << c.min << ".." << c.max;
        EXPECT_NEAR(t.First, c.first, c.step * 1e-6) << c.min << ".." << c.max;
        // A widened range may start more than a step below min, which the helper rejects: 2.5 is
        // 0.8 below 3.3 with a step of 0.5.
        if (c.min != c.max)
            ExpectSaneTicks(t, c.min, c.max, c.n, "numeric");
    }
}

TEST(ChartMath, DateTimeTicksFallOnRoundTimes) {
    const double day = TDateTime::Encode(2026, 3, 14).Value;
    struct Case {
        double from, to;  // seconds after midnight
        int n;
        // The range over n - 1 gaps, taken to the nearest time step: 10:02:00 to 11:00:10 is 3490
        // s, a quarter is 872.5 s, so 900 s.
        double stepSeconds;
    } cases[] = {
        {10 * 3600 + 7, 10 * 3600 + 17, 6, 2},                // 10 s
        {10 * 3600 + 3, 10 * 3600 + 303, 6, 60},              // 5 min
        {10 * 3600 + 120, 11 * 3600 + 10, 5, 900},            // ~1 h: 15 min
        {9 * 3600 + 13, 13 * 3600 + 1, 5, 3600},              // 4 h
        {3600, 2 * 86400 + 3600, 6, 43200},                   // 2 days
        {0, 90 * 86400, 4, 30 * 86400},                       // ~3 months
        {0, 10 * 365 * 86400.0, 3, 2e8},                      // years: nice seconds
        {10 * 3600 + 0.1, 10 * 3600 + 0.4, 4, 0.1},           // sub-second
    };
    for (const auto& c : cases) {
        const double min = day + c.from * kSec, max = day + c.to * kSec;
        const TTicks t = DateTimeTicks(min, max, c.n);
        EXPECT_NEAR(t.Step * 86400, c.stepSeconds, c.stepSeconds * 1e-6) << c.from;
        ExpectSaneTicks(t, min, max, c.n, "datetime");
        // Counted from midnight of the first day.
        const double k = (t.First - day) / t.Step;
        // For 10:00:07 to 10:00:17 the first tick is 10:00:06, which is 36006 s or 18003 steps of
        // 2 s.
        EXPECT_NEAR(k, std::round(k), 1e-4) << c.from;
    }
    // A 15-minute step lands on :00, :15, :30, :45.
    const TTicks q = DateTimeTicks(day + (10 * 3600 + 120) * kSec, day + (11 * 3600 + 10) * kSec, 5);
    // The extra 1e-9 days, about 0.1 ms, keeps summed rounding errors from dropping the last tick.
    for (double v = q.First; v <= q.Last + 1e-9; v += q.Step) {
        int y, mo, d, h, mi, s, ms;
        TDateTime(v).Decode(y, mo, d, h, mi, s, ms);
        EXPECT_EQ(mi % 15, 0);
        EXPECT_EQ(s, 0);
    }
}

TEST(ChartMath, ZeroWidthDateTimeRangeWidensByASecond) {
    const double t = TDateTime::Encode(2026, 3, 14, 15, 30, 0).Value;
    const TTicks ticks = DateTimeTicks(t, t, 5);
    EXPECT_LE(ticks.First, t - kSec * 0.999);
    EXPECT_GE(ticks.Last, t + kSec * 0.999);
    EXPECT_LT(ticks.Step * 86400, 2.0);
    // At midnight, too.
    const double midnight = TDateTime::Encode(2026, 3, 14).Value;
    const TTicks m = DateTimeTicks(midnight, midnight, 3);
    // Two seconds over the two gaps of n = 3 make a step of one second.
    EXPECT_NEAR(m.Step * 86400, 1, 1e-6);
}

TEST(ChartMath, ComputeTicksThinsOutUntilLabelsFit) {
    // 0..1 on 300 pixels (top at 0) with 16-pixel labels: starts at 19 ticks,
    // 15 pixels apart, and settles at 11 ticks of 0.1.
    auto pix = [](double v) { return 300 - v * 300; };
    int n = 0;
    TTicks t = ComputeTicks(0, 1, false, 300, 16, pix, &n);
    EXPECT_EQ(n, 11);
    EXPECT_NEAR(t.Step, 0.1, 1e-12);
    EXPECT_NEAR(t.First, 0, 1e-12);
    EXPECT_NEAR(t.Last, 1, 1e-12);

    // Twenty pixels hold just two labels 20 pixels apart, one at each end. This mapping rises with
    // the value where the one above falls, so the spacing must not depend on direction.
    auto pix20 = [](double v) { return v * 20; };
    t = ComputeTicks(0, 1, false, 20, 20, pix20, &n);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(t.Step, 1, 1e-12);
}

TEST(ChartMath, ComputeTicksNeverPlacesLabelsCloserThanTheirSize) {
    struct Case {
        double min, max, usable;
        int label;
        bool dt;
    } cases[] = {
        {0, 1, 300, 16, false},     {1.5, 1.62, 180, 14, false}, {0, 1e9, 500, 60, false},
        {-3, 7, 97, 13, false},     {0, 0.001, 40, 13, false},   {45000.5, 45000.52, 600, 60, true},
        {45000, 45030, 400, 70, true}, {45000.1, 45000.1001, 250, 55, true},
    };
    for (const auto& c : cases) {
        auto pix = [&](double v) { return (v - c.min) / (c.max - c.min) * c.usable; };
        int n = 0;
        const TTicks t = ComputeTicks(c.min, c.max, c.dt, c.usable, c.label, pix, &n);
        const double dist = pix(t.First + t.Step) - pix(t.First);
        // Two ticks are the floor, so at that count the labels may stand closer than their size.
        if (n > 2) {
            EXPECT_GE(dist, c.label) << c.min << ".." << c.max;
        }
        EXPECT_GE(n, 2);
    }
}

TEST(ChartMath, ColourHelpers) {
    // Half way from 0 to 255 is 127.5, which lightening takes up to 128; darkening 255 by half,
    // below, ends at 127.
    EXPECT_EQ(LightenColor(0x000000, 50), 0x808080u);
    // Red sits in the low byte, so 0x0000FF is pure red and its full channel stays at 255.
    EXPECT_EQ(LightenColor(0x0000FF, 50), RGBColor(255, 128, 128));
    EXPECT_EQ(DarkenColor(0xFFFFFF, 50), RGBColor(127, 127, 127));
    EXPECT_EQ(DarkenColor(RGBColor(200, 100, 10), 10), RGBColor(180, 90, 9));
    // The channels are weighted: a plain mean of 255, 0 and 0 would give 85.
    EXPECT_EQ(GrayColor(RGBColor(255, 0, 0)), RGBColor(76, 76, 76));
    EXPECT_EQ(GrayColor(clWhite), clWhite);
    EXPECT_EQ(ContrastColor(clWhite), clBlack);
    EXPECT_EQ(ContrastColor(clNavy), clWhite);
    EXPECT_EQ(ContrastColor(clLime), clBlack);
    EXPECT_EQ(ContrastColor(clMaroon), clWhite);
    EXPECT_EQ(GetRValue(0x00123456), 0x56);
    EXPECT_EQ(GetGValue(0x00123456), 0x34);
    EXPECT_EQ(GetBValue(0x00123456), 0x12);
}

TEST(ChartMath, FormatFloatPatterns) {
    struct Case {
        // A # digit is dropped when it is a trailing zero, a 0 digit is kept, and % is plain text
        // without scaling by 100. Halves round away from zero in decimal: 1.005 is stored slightly
        // below that value yet must give 1.01. A negative number that rounds to zero loses its
        // sign.
        const char* fmt;
        double v;
        const char* out;
    } cases[] = {
        {"0.###", 1.5, "1.5"},       {"0.###", 2, "2"},          {"0.###", 0.30000000000000004, "0.3"},
        {"0.###", -0.0001, "0"},     {"0.###", 1.23456, "1.235"}, {"0.##", 1.005, "1.01"},
        {"0.00", 3, "3.00"},         {"0.##", -2.5, "-2.5"},     {"0.####", 0.015, "0.015"},
        {",£0.##", 1234567.891, "£1,234,567.89"},                {"0.##%", 12.5, "12.5%"},
        {"0.###", 1e12, "1000000000000"},                        {"0", 2.5, "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.fmt, c.v), c.out) << c.fmt << " " << c.v;
}

TEST(ChartMath, FormatDateTimePatterns) {
    const TDateTime t = TDateTime::Encode(2026, 3, 4, 9, 5, 7, 42);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", t), "09:05:07");
    // mm means the month after dd but the minutes after hh.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:mm", t), "04/03/2026 09:05");
    EXPECT_EQ(FormatDateTime("h:n:s.zzz", t), "9:5:7.042");
    EXPECT_EQ(FormatDateTime("d mmm yy", t), "4 Mar 26");
    EXPECT_EQ(FormatDateTime("ddd", t), "Wed");
}

}  // namespace

namespace {

TEST(ChartMath, BrokenRangesGiveNoTicksInsteadOfGarbage) {
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(NiceFloor(nan)));
    EXPECT_TRUE(std::isinf(NiceCeil(INFINITY)));
    // NaN fails every ordered comparison, so swapping or widening the ends cannot repair it; the
    // result must stay recognisably non-finite.
    const TTicks t = NumericTicks(nan, 1, 5);
    EXPECT_FALSE(std::isfinite(t.First));
    auto pix = [](double v) { return v; };
    const TTicks c = ComputeTicks(0, INFINITY, false, 300, 16, pix);
    EXPECT_FALSE(std::isfinite(c.Last));
}

}  // namespace
