/*
 * Colour shading, tolerant comparison and tick placement for chart axes. The nice-number functions
 * scale a power of ten by a small set of multipliers and handle negative input by mirroring, so
 * NiceCeil and NiceFloor call each other. NumericTicks and DateTimeTicks turn a range and a wanted
 * count into a step, then move both ends outward to multiples of it. Non-finite bounds and
 * unusable steps get a fallback with a positive step, so callers can divide by it. Nothing here
 * keeps state between calls.
 */
#include "core/charts/MyChartMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace torvex {

namespace {

// Integer multiply-divide rounded to nearest, as the colour helpers need.
int MulDiv(int a, int b, int c) {
    // The product is formed in double, so it cannot overflow int; halves round away from zero.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

double Pow10(int e) { return std::pow(10.0, e); }

// x <= y, forgiving the noise of decimal multipliers such as 0.1 * 2.5.
bool NotGreater(double x, double y) { return x <= y + std::fabs(y) * 1e-12; }

}  // namespace

TColor LightenColor(TColor c, int p) {
    // Each channel moves p percent of its distance to 255: 100 at 50 percent gains 77.5, rounded
    // to 78, and becomes 178.
    auto ch = [p](int v) { return Clamp255(v + MulDiv(255 - v, p, 100)); };
    return RGBColor(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

TColor DarkenColor(TColor c, int p) {
    auto ch = [p](int v) { return Clamp255(v - MulDiv(v, p, 100)); };
    return RGBColor(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

TColor GrayColor(TColor c) {
    const int g = Clamp255(static_cast<int>(std::lround(
        0.2989 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c))));
    return RGBColor(g, g, g);
}

TColor ContrastColor(TColor c) { return GetRValue(GrayColor(c)) >= 128 ? clBlack : clWhite; }

bool SameValue(double a, double b) {
    // The tolerance is relative to the smaller magnitude, with an absolute floor of 1e-12 so that
    // values near zero can still match.
    const double eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= eps;
}

int CompareValue(double a, double b) {
    if (SameValue(a, b))
        return 0;
    return a < b ? -1 : 1;
}

// For positive x the result is strictly greater, even when x is already nice: 2 gives 2.5 and 5
// gives 10. NumericTicks relies on this to widen an empty range.
double NiceCeil(double x) {
    if (x == 0 || !std::isfinite(x))
        return x;
    if (x < 0)
        return -NiceFloor(-x);
    const double a = Pow10(static_cast<int>(std::floor(std::log10(x))));
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
        if (a * m > x && !SameValue(a * m, x))
            return a * m;
    }
    return a * 10;
}

double NiceFloor(double x) {
    if (x == 0 || !std::isfinite(x))
        return x;
    if (x < 0)
        return -NiceCeil(-x);
    // Takes the power of ten strictly below x, so an exact power is found through the multiplier
    // 10: x = 10 gives a = 1 and returns 10.
    const double a = Pow10(static_cast<int>(std::ceil(std::log10(x))) - 1);
    for (double m : {10.0, 5.0, 2.5, 2.0}) {
        if (NotGreater(a * m, x))
            return a * m;
    }
    return a;
}

double NiceRound(double x) {
    if (x == 0 || !std::isfinite(x))
        return x;
    if (x < 0)
        return -NiceRound(-x);
    const double a = Pow10(static_cast<int>(std::ceil(std::log10(x))) - 1);
    const double m[] = {1.0, 2.0, 2.5, 5.0, 10.0};
    for (int i = 0; i < 4; ++i) {
        // The boundary is the midpoint between neighbouring multipliers: 3 lies below 3.75 and
        // gives 2.5, while 4 gives 5.
        if (x < a * (m[i] + m[i + 1]) / 2)
            return a * m[i];
    }
    return a * 10;
}

double DateTimeStep(double spanDays) {
    const double s = spanDays * 86400.0;
    // Below a second and above two years the fixed ladder does not apply, and the step is a nice
    // number of seconds.
    if (s < 1 || s > 63113904)
        return NiceRound(s) / 86400.0;
    static const double kSteps[] = {
        1, 2, 5, 10, 15, 30,                                    // seconds
        60, 120, 300, 600, 900, 1800,                           // minutes
        3600, 7200, 10800, 14400, 21600, 43200,                 // hours
        86400, 7 * 86400, 15 * 86400,                           // days
        30 * 86400, 60 * 86400, 90 * 86400, 180 * 86400,        // months of 30 days
        365.2425 * 86400};                                      // a year
    constexpr int kCount = sizeof kSteps / sizeof kSteps[0];
    for (int i = 0; i + 1 < kCount; ++i) {
        if (s < (kSteps[i] + kSteps[i + 1]) / 2)
            return kSteps[i] / 86400.0;
    }
    return kSteps[kCount - 1] / 86400.0;
}

namespace {

// floor/ceil of a quotient, forgiving the last bits so that a tick exactly on
// a bound is not lost to rounding noise.
double FloorQ(double q) { return std::floor(q + 1e-9); }
double CeilQ(double q) { return std::ceil(q - 1e-9); }

}  // namespace

TTicks NumericTicks(double min, double max, int n) {
    if (!std::isfinite(min) || !std::isfinite(max))
        return {min, 1, max};
    if (n < 2)
        n = 2;
    if (SameValue(min, max)) {
        if (min != 0) {
            const double lo = NiceFloor(min), hi = NiceCeil(max);
            // Values as small as 1e-15 have bounds that still compare equal; they fall through to
            // -1..1, which keeps the recursion finite.
            if (!SameValue(lo, hi))
                return NumericTicks(lo, hi, n);
        }
        return NumericTicks(-1, 1, n);
    }
    TTicks t;
    // Rounding the step down may give more ticks than asked: 3..97 with n = 5 turns 23.5 into 20,
    // with ticks from 0 to 100.
    t.Step = NiceFloor((max - min) / (n - 1));
    if (!(t.Step > 0) || !std::isfinite(t.Step)) {
        t.Step = 1;
        t.First = min;
        t.Last = max;
        return t;
    }
    t.First = FloorQ(min / t.Step) * t.Step;
    t.Last = CeilQ(max / t.Step) * t.Step;
    return t;
}

TTicks DateTimeTicks(double min, double max, int n) {
    if (!std::isfinite(min) || !std::isfinite(max))
        return {min, 1, max};
    if (n < 2)
        n = 2;
    // A zero span widens to a second either way: nice numbers of a date's day
    // count would put the ticks years apart.
    if (SameValue(min, max))
        return DateTimeTicks(min - 1.0 / 86400, max + 1.0 / 86400, n);
    const double day0 = std::floor(min);
    TTicks t;
    t.Step = DateTimeStep((max - min) / (n - 1));
    if (!(t.Step > 0) || !std::isfinite(t.Step)) {
        t.Step = 1.0 / 86400;
        t.First = min;
        t.Last = max;
        return t;
    }
    // Counting from the start of min's day aligns steps within a day to the clock: 45000.4 with a
    // step of 0.25 starts at 45000.25.
    t.First = day0 + FloorQ((min - day0) / t.Step) * t.Step;
    t.Last = day0 + CeilQ((max - day0) / t.Step) * t.Step;
    return t;
}

}  // namespace torvex
