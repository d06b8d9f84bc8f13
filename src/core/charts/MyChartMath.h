#pragma once

#include "core/platform/Color.h"
#include "core/platform/DateTime.h"
#include "core/platform/Text.h"

#include <cstdint>
#include <string>

// The chart engine's arithmetic: colours kept as 0x00BBGGRR integers, the
// nice-number tick placement and the label formats. No painting here.
namespace torvex {

constexpr TColor RGBColor(int r, int g, int b) {
    return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

TColor LightenColor(TColor c, int percent);
TColor DarkenColor(TColor c, int percent);
TColor GrayColor(TColor c);
// Black on light colours, white on dark ones: text that stays readable.
TColor ContrastColor(TColor c);

// Comparisons with the tolerance the chart uses for axis values.
bool SameValue(double a, double b);
// -1, 0 or 1, equal within SameValue's tolerance.
int CompareValue(double a, double b);

// Nice numbers with the multipliers 1, 2, 2.5, 5, 10.
double NiceCeil(double x);
double NiceFloor(double x);
double NiceRound(double x);

// The tick step, in days, for a span of `spanDays` per interval.
double DateTimeStep(double spanDays);

struct TTicks final {
    double First = 0;
    double Step = 1;
    double Last = 0;
};

// `n` ticks wanted over min..max.
TTicks NumericTicks(double min, double max, int n);
TTicks DateTimeTicks(double min, double max, int n);

// The tick placement of an axis: `usable` pixels, labels `labelSize` pixels
// apart at least; `pixelOf` maps a value to its pixel on the axis.
template <class PixelOf>
TTicks ComputeTicks(double min, double max, bool dateTime, double usable, int labelSize,
                    PixelOf pixelOf, int* ticksWanted = nullptr);


// ---- template body ----

template <class PixelOf>
TTicks ComputeTicks(double min, double max, bool dateTime, double usable, int labelSize,
                    PixelOf pixelOf, int* ticksWanted) {
    if (labelSize < 1)
        labelSize = 1;
    int n = static_cast<int>(usable) / labelSize + 1;
    if (n < 2)
        n = 2;
    // A huge axis does not need more ticks than a screen can hold.
    if (n > 1000)
        n = 1000;
    auto compute = [&](int count) {
        return dateTime ? DateTimeTicks(min, max, count) : NumericTicks(min, max, count);
    };
    TTicks t = compute(n);
    // Down to two ticks, so that labels never overlap.
    while (n > 2) {
        const double dist = pixelOf(t.First + t.Step) - pixelOf(t.First);
        if (!(dist < 0 ? -dist < labelSize : dist < labelSize))
            break;
        --n;
        t = compute(n);
    }
    if (ticksWanted)
        *ticksWanted = n;
    return t;
}

}  // namespace torvex
