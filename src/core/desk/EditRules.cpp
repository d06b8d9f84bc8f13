/*
 * Keeps one edited number legal, whatever route changes it. Typed text is parsed strictly, and
 * after construction each new value goes through the same rounding and clamping before it is
 * stored. A step commits the typed text first and moves from the result, so the caller gets one
 * answer covering both changes. The bounds can change at any time and pull the stored value along
 * with them.
 */
#include "core/desk/EditRules.h"

#include "core/charts/MyChartMath.h"
#include "core/exchange/OddsRangeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvex {

namespace {
constexpr double OddsMin = 1.01;
constexpr double OddsMax = 1000;
// Sums of hundredths leave binary noise (2 + 0.01 = 2.0099999...); a
// micro-rounding drops it and keeps a typed 2.031 stepping to 2.041.
double Hundredths(double x) { return std::round(x * 1e6) / 1e6; }
}  // namespace

TNumericEditValue::TNumericEditValue(TEditKind kind) : FKind(kind) {
    // The default value 0 lies below the odds range, so an odds edit starts at its minimum of
    // 1.01.
    if (kind == TEditKind::Odds) {
        FMin = OddsMin;
        FMax = OddsMax;
        FValue = OddsMin;
    }
}

bool ParseEditNumber(const std::string& text, double& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (b == e)
        return false;
    std::string t;
    int points = 0, digits = 0;
    for (std::size_t i = b; i < e; ++i) {
        char c = text[i];
        if (c == ',')
            c = '.';
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
        t += c;
    }
    // Without a digit there is no number, so a lone "." stops here. The length limit counts the
    // trimmed text.
    if (points > 1 || digits == 0 || t.size() > 40)
        return false;
    value = std::strtod(t.c_str(), nullptr);
    return std::isfinite(value);
}

double TNumericEditValue::Normalised(double value) const {
    if (!std::isfinite(value))
        return FValue;
    if (FKind == TEditKind::Int)
        value = std::round(value);
    if (FKind == TEditKind::Odds && !UseCustomIncrement)
        value = RoundToTick(value);
    // std::clamp needs its low bound to be no higher than its high one. With a minimum of 150 set
    // while the maximum is still 100, the upper bound becomes 150 and so does the value.
    return std::clamp(value, FMin, std::max(FMin, FMax));
}

bool TNumericEditValue::Assign(double value) {
    const double v = Normalised(value);
    if (FKind == TEditKind::Int) {
        FValue = v;
        return true;
    }
    if (v == FValue)
        return false;
    FValue = v;
    return true;
}

bool TNumericEditValue::SetMin(double value) {
    FMin = value;
    return Assign(FValue);
}

bool TNumericEditValue::SetMax(double value) {
    FMax = value;
    return Assign(FValue);
}

bool TNumericEditValue::ParseText(const std::string& text, bool& changed) {
    changed = false;
    double v = 0;
    if (!ParseEditNumber(text, v))
        return false;
    // "12.5" is refused here, although Assign would round such a number.
    if (FKind == TEditKind::Int && v != std::floor(v))
        return false;
    changed = Assign(v);
    return true;
}

std::string TNumericEditValue::Text() const {
    if (FKind == TEditKind::Int) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", FValue);
        return buf;
    }
    return FormatFloat(FFormat, FValue);
}

double TNumericEditValue::NextValue(double x) const {
    if (FKind == TEditKind::Odds)
        return UseCustomIncrement ? Hundredths(x + CustomIncrement) : NextTick(false, x);
    return x + Increment;
}

double TNumericEditValue::PrevValue(double x) const {
    if (FKind == TEditKind::Odds)
        return UseCustomIncrement ? Hundredths(x - CustomIncrement) : PrevTick(false, x);
    return x - Increment;
}

bool TNumericEditValue::StepUp(const std::string& text) {
    bool changed = false;
    ParseText(text, changed);
    // The step stands first because || would skip it if the text had already changed the value.
    // With 50 stored in a float edit, a maximum of 100 and "100" typed, the step clamps back to
    // 100 and reports nothing, but the commit still counts.
    return Assign(NextValue(FValue)) || changed;
}

bool TNumericEditValue::StepDown(const std::string& text) {
    bool changed = false;
    ParseText(text, changed);
    return Assign(PrevValue(FValue)) || changed;
}

bool TNumericEditValue::AcceptsChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || c == U'.' || c == U',';
}

}  // namespace torvex
