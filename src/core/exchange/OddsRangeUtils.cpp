/*
 * Steps, rounds and compares betting prices on a ladder of ranges that each have their own step,
 * and does a few stake and payout sums. A TOddsData holds its ladder as an immutable snapshot: a
 * query takes a reference under LadderLock and calculates without the lock, while a load builds a
 * new snapshot completely before swapping it in. Tick arithmetic turns a price into hundredths
 * with ToX, works through the X helpers and returns with FromX. The free tick functions act on the
 * one ladder of OddsLadder, so a load there changes their results.
 */
#include "core/exchange/OddsRangeUtils.h"

#include "core/exchange/BFParseUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvex {

// Ranges in hundredths held as whole-valued doubles: arithmetic on them is
// exact, and a price of n hundredths converts back as n / 100.0, the nearest
// double of its decimal.
struct TOddsData::TSnapshot {
    // Inc is at least 1 in whatever MakeSnapshot or LoadFromText builds; the step counts divide by
    // it.
    struct TRung {
        double Low, High, Inc;
    };
    // Same ranges in the same order as Ranges, which holds them as prices for callers.
    std::vector<TRung> Rungs;
    std::vector<TOddsRange> Ranges;
};

namespace {

using TSnapshot = TOddsData::TSnapshot;

// CompareOdds's 0.001 in hundredths.
constexpr double kTol = 0.1;

// A price in hundredths, snapped to the whole hundredth it stands for.
double ToX(double price) {
    // 1.15 * 100 is 114.99999999999999 in binary and becomes 115; a price between hundredths, such
    // as 1.015, keeps its fraction. NaN and infinity pass through.
    const double x = price * 100.0;
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1e-6 ? r : x;
}

double FromX(double x) { return x / 100.0; }

int CmpX(double a, double b) {
    if (std::fabs(a - b) <= kTol)
        return 0;
    return a < b ? -1 : 1;
}

// The range that a step up from x uses: its start belongs to it, its end does not. On the built-in
// ladder 200 finds 2 to 3, and the top price finds nothing.
const TSnapshot::TRung* FindAboveX(const TSnapshot& s, double x) {
    for (const auto& r : s.Rungs)
        if (CmpX(x, r.Low) >= 0 && CmpX(x, r.High) < 0)
            return &r;
    return nullptr;
}

// The mirror for stepping down: the end belongs to the range, the start does not, so 200 finds
// 1.01 to 2 and steps by 1 instead of 2.
const TSnapshot::TRung* FindBelowX(const TSnapshot& s, double x) {
    for (const auto& r : s.Rungs)
        if (CmpX(x, r.Low) > 0 && CmpX(x, r.High) <= 0)
            return &r;
    return nullptr;
}

// The lowest range start above x (stepping up from below the ladder or
// across a gap), or null above the ladder.
const TSnapshot::TRung* NextRangeAboveX(const TSnapshot& s, double x) {
    // All ranges are searched because MakeSnapshot keeps the caller's order and does not sort.
    const TSnapshot::TRung* best = nullptr;
    for (const auto& r : s.Rungs)
        if (r.Low - kTol > x && (!best || r.Low < best->Low))
            best = &r;
    return best;
}

// Rounds to the nearest multiple of the step, counted from zero and not from the range's start; an
// exact half goes down. With a step of 5, 307 lies between 305 and 310 and gives 305; with a step
// of 2, 201 gives 200. Values outside the ranges come back unchanged.
double RoundX(const TSnapshot& s, double x) {
    if (!std::isfinite(x))
        return x;
    const auto* r = FindAboveX(s, x);
    if (!r)
        return x;
    const double k = std::floor(x / r->Inc);
    const double down = r->Inc * k;
    const double up = r->Inc * (k + 1);
    const double m = (down + up) / 2;
    // Keeps a half that binary error lifted slightly above the middle from rounding up.
    const double tol = std::max(1e-12 * std::min(std::fabs(x), std::fabs(m)), 1e-10);
    return x > m + tol ? up : down;
}

// Rounds first, then takes one step off, so 309 becomes 310 and then 305. The range is looked up
// after rounding, since rounding can land on a boundary where the smaller step applies.
double PrevX(const TSnapshot& s, double x) {
    const double p = RoundX(s, x);
    if (const auto* r = FindBelowX(s, p))
        return p - r->Inc;
    return p - 1;
}

// Unlike PrevX this does not round: 307 goes to 312 and keeps its offset from the ticks.
double NextX(const TSnapshot& s, double x) {
    if (const auto* r = FindAboveX(s, x))
        return x + r->Inc;
    return x + 1;
}

double Top(const TSnapshot& s) {
    double top = -std::numeric_limits<double>::infinity();
    for (const auto& r : s.Rungs)
        top = std::max(top, r.High);
    return top;
}

double Bottom(const TSnapshot& s) {
    double bottom = std::numeric_limits<double>::infinity();
    for (const auto& r : s.Rungs)
        bottom = std::min(bottom, r.Low);
    return bottom;
}

// NextTick steps from x while below t; outside the ladder and inside one
// range the steps are counted in closed form.
double StepsUpTo(const TSnapshot& s, double x, double t) {
    // Infinity would never be reached by stepping; TickDiff clamps the infinite count to the int
    // range.
    if (!std::isfinite(x) || !std::isfinite(t))
        return std::isnan(x) || std::isnan(t) ? 0 : std::numeric_limits<double>::infinity();
    double count = 0;
    while (x < t) {
        double step = 1, limit;
        if (const auto* r = FindAboveX(s, x)) {
            step = r->Inc;
            limit = r->High - kTol;
        } else if (const auto* next = NextRangeAboveX(s, x)) {
            limit = next->Low - kTol;
        } else {
            limit = std::numeric_limits<double>::infinity();
        }
        // Jumps to the target or the end of the range, whichever is nearer. From 198 to 204 that
        // is 2 steps of 1 to reach 200, then 2 steps of 2, together 4. A target between ticks
        // costs a whole step, and the minimum of 1 guarantees progress.
        const double toTarget = std::ceil((t - x) / step);
        const double toLimit = std::ceil((limit - x) / step);
        const double j = std::max(1.0, std::min(toTarget, toLimit));
        x += j * step;
        count += j;
    }
    return count;
}

std::shared_ptr<const TSnapshot> MakeSnapshot(const std::vector<TOddsRange>& ranges) {
    auto s = std::make_shared<TSnapshot>();
    for (const auto& r : ranges) {
        const double low = std::nearbyint(r.Low * 100), high = std::nearbyint(r.High * 100),
                     inc = std::nearbyint(r.Increment * 100);
        // The conditions are negated so that NaN fails them too. One bad range rejects the whole
        // list.
        if (!(inc >= 1) || !(high > low) || !std::isfinite(high))
            throw ETorvexError("Invalid odds range.");
        s->Rungs.push_back({low, high, inc});
        s->Ranges.push_back({FromX(low), FromX(high), FromX(inc)});
    }
    return s;
}

}  // namespace

int CompareOdds(double a, double b) {
    if (std::fabs(a - b) <= 0.001)
        return 0;
    return a < b ? -1 : 1;
}

const std::vector<TOddsRange>& BuiltInOddsRanges() {
    static const std::vector<TOddsRange> ranges = {
        {1.01, 2, 0.01}, {2, 3, 0.02},   {3, 4, 0.05},   {4, 6, 0.1},     {6, 10, 0.2},
        {10, 20, 0.5},   {20, 50, 1},    {50, 200, 2},   {200, 1000, 5},
    };
    return ranges;
}

TOddsData::TOddsData() : TOddsData(BuiltInOddsRanges()) {}

TOddsData::TOddsData(const std::vector<TOddsRange>& ranges) : Ladder(MakeSnapshot(ranges)) {}

TOddsData::~TOddsData() = default;

// Call this once per calculation and keep the result: the reference keeps that ladder alive, and a
// second call could return a different one after a swap.
std::shared_ptr<const TOddsData::TSnapshot> TOddsData::Current() const {
    std::lock_guard lock(LadderLock);
    return Ladder;
}

// The old ladder is freed outside the lock, so no reader waits on that.
void TOddsData::Swap(std::shared_ptr<const TSnapshot> next) {
    {
        std::lock_guard lock(LadderLock);
        Ladder.swap(next);
    }
}

int TOddsData::Count() const { return static_cast<int>(Current()->Ranges.size()); }

// An index out of range yields a default range. Count and Items each take their own snapshot, so a
// caller that needs a consistent list should use Ranges.
TOddsRange TOddsData::Items(int index) const {
    const auto s = Current();
    if (index < 0 || index >= static_cast<int>(s->Ranges.size()))
        return {};
    return s->Ranges[index];
}

std::vector<TOddsRange> TOddsData::Ranges() const { return Current()->Ranges; }

void TOddsData::ResetToBuiltIn() { Swap(MakeSnapshot(BuiltInOddsRanges())); }

// Derives the ranges from a rising price list, reading each line up to its first semicolon. A
// range closes where the step changes: 1.98, 1.99, 2.00, 2.02, 2.04 gives 1.98 to 2.00 by 0.01 and
// 2.00 to 2.04 by 0.02. If no range results or a price is refused, the current ladder stays in
// use.
bool TOddsData::LoadFromText(std::string_view text) {
    const auto lines = SplitLines(text);
    std::vector<double> prices;
    prices.reserve(lines.size());
    for (const auto& line : lines) {
        const std::string_view priceText = std::string_view(line).substr(0, line.find(';'));
        const double p = StrToFloatStrict(priceText);
        const double x = p * 100.0;
        const double n = std::nearbyint(x);
        // A ladder we cannot step on exactly would give wrong ticks or endless loops.
        if (!(p > 1.0) || p > 1e6 || std::fabs(x - n) > 1e-6 || (!prices.empty() && n <= prices.back()))
            throw ETorvexError("The exchange's odds ladder is not usable (price " +
                               std::string(priceText.substr(0, 20)) + ").");
        prices.push_back(n);
    }
    auto s = std::make_shared<TSnapshot>();
    double rangeLow = 0, previous = 0, previousStep = 0;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        const double p = prices[i];
        if (rangeLow == 0)
            rangeLow = p;
        if (previous > 100) {
            const double step = p - previous;
            if (previousStep > 0) {
                // Exact comparison works because both steps are differences of whole hundredths;
                // differences of decimal prices would vary in their last bits.
                if (step != previousStep) {
                    s->Rungs.push_back({rangeLow, previous, previousStep});
                    rangeLow = previous;
                } else if (i + 1 == prices.size()) {
                    s->Rungs.push_back({rangeLow, p, previousStep});
                }
            }
            previousStep = step;
        }
        previous = p;
    }
    if (s->Rungs.empty())
        return false;
    for (const auto& r : s->Rungs)
        s->Ranges.push_back({FromX(r.Low), FromX(r.High), FromX(r.Inc)});
    Swap(std::move(s));
    return true;
}

// Leaves range untouched when it returns false. A boundary price belongs to the lower range here
// and to the upper one in FindRangeAbove.
bool TOddsData::FindRangeBelow(double price, TOddsRange& range) const {
    const auto s = Current();
    for (std::size_t i = 0; i < s->Ranges.size(); ++i) {
        const auto& r = s->Ranges[i];
        if (CompareOdds(price, r.Low) > 0 && CompareOdds(price, r.High) <= 0) {
            range = r;
            return true;
        }
    }
    return false;
}

bool TOddsData::FindRangeAbove(double price, TOddsRange& range) const {
    const auto s = Current();
    for (std::size_t i = 0; i < s->Ranges.size(); ++i) {
        const auto& r = s->Ranges[i];
        if (CompareOdds(price, r.Low) >= 0 && CompareOdds(price, r.High) < 0) {
            range = r;
            return true;
        }
    }
    return false;
}

// Outside the ranges, the top price included, the argument is returned as it came, without the
// trip through hundredths.
double TOddsData::RoundToTick(double price) const {
    const auto s = Current();
    const double x = ToX(price);
    if (!std::isfinite(x) || !FindAboveX(*s, x))
        return price;
    return FromX(RoundX(*s, x));
}

// A fine step is 0.01 in every range and stops at 1.01: anything below 1.02 is returned unchanged.
double TOddsData::PrevTick(bool fine, double price) const {
    if (fine)
        return CompareOdds(price, 1.02) < 0 ? price : FromX(ToX(price) - 1);
    return FromX(PrevX(*Current(), ToX(price)));
}

// The fine step has its ceiling at 1000: 999.99 still moves, anything higher stays.
double TOddsData::NextTick(bool fine, double price) const {
    if (fine)
        return CompareOdds(price, 999.99) > 0 ? price : FromX(ToX(price) + 1);
    return FromX(NextX(*Current(), ToX(price)));
}

// Three steps from 1.99 pass 2.00 and 2.02 and end at 2.04. Below the ladder or in a gap the steps
// are 0.01 and are taken in one jump to the next range.
double TOddsData::StepUp(int count, double price) const {
    if (count <= 0 || !std::isfinite(price))
        return price;
    const auto s = Current();
    double x = ToX(price);
    double left = count;
    while (left > 0) {
        if (FindAboveX(*s, x)) {
            x = NextX(*s, x);
            left -= 1;
        } else if (const auto* next = NextRangeAboveX(*s, x)) {
            const double j = std::max(1.0, std::min(left, std::ceil(next->Low - kTol - x)));
            x += j;
            left -= j;
        } else {
            x += left;  // above the ladder every step is 0.01
            left = 0;
        }
    }
    return FromX(x);
}

double TOddsData::StepDown(int count, double price) const {
    if (count <= 0 || !std::isfinite(price))
        return price;
    const auto s = Current();
    // Only a ladder constructed from an empty list gets here, as LoadFromText refuses to install
    // one.
    if (s->Rungs.empty())
        return FromX(ToX(price) - count);
    const double top = Top(*s), bottom = Bottom(*s);
    double x = ToX(price);
    double left = count;
    while (left > 0) {
        if (x > top + kTol) {
            // Above the ladder: 0.01 steps until its top is reached.
            const double j = std::max(1.0, std::min(left, std::ceil(x - (top + kTol))));
            x -= j;
            left -= j;
        } else if (x < bottom - kTol) {
            x -= left;
            left = 0;
        } else {
            // Ranges that do not meet could round a price up past its step.
            const double prev = PrevX(*s, x);
            x = prev < x ? prev : x - 1;
            left -= 1;
        }
    }
    return FromX(x);
}

// Positive when a is the higher price. Both signs count upwards from the lower price, so swapping
// the arguments only flips the sign: 2.04 against 1.98 is 4, the reverse is -4.
int TOddsData::TickDiff(double a, double b) const {
    const int c = CompareOdds(a, b);
    if (c == 0)
        return 0;
    const auto s = Current();
    const double n = c > 0 ? StepsUpTo(*s, ToX(b), ToX(a)) : -StepsUpTo(*s, ToX(a), ToX(b));
    // Converting a double outside the int range is undefined behaviour, hence the clamp before the
    // cast.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(n, lo, hi));
}

// Side 0 looks for room towards 1000, side 1 towards 1.01; one qualifying price is enough, and a
// price of 1 or less counts as absent. On side 0 priceB may stand at the limit itself, on side 1
// priceA may.
bool TOddsData::HasLadderRoom(int side, double priceA, double priceB) const {
    if (side == 0)
        return (priceA > 1 && TickDiff(priceA, 1000) < 0) ||
               (priceB > 1 && TickDiff(priceB, 1000) <= 0);
    if (side == 1)
        return (priceB > 1 && TickDiff(priceB, 1.01) > 0) ||
               (priceA > 1 && TickDiff(priceA, 1.01) >= 0);
    return false;
}

TOddsData& OddsLadder() {
    // Built on first use with the built-in ranges; C++ makes that initialisation thread-safe.
    static TOddsData ladder;
    return ladder;
}

double RoundToTick(double price) { return OddsLadder().RoundToTick(price); }
double PrevTick(bool fine, double price) { return OddsLadder().PrevTick(fine, price); }
double NextTick(bool fine, double price) { return OddsLadder().NextTick(fine, price); }
double StepDown(int count, double price) { return OddsLadder().StepDown(count, price); }
double StepUp(int count, double price) { return OddsLadder().StepUp(count, price); }
int TickDiff(double a, double b) { return OddsLadder().TickDiff(a, b); }
bool HasLadderRoom(int side, double priceA, double priceB) {
    return OddsLadder().HasLadderRoom(side, priceA, priceB);
}

// A stake of 10 at 3.0 gives 20 or -10 for a back, and -20 or 10 for a lay.
void BetOutcome(bool isLay, double price, double stake, double& ifWins, double& ifLoses) {
    if (isLay) {
        ifWins = stake - price * stake;
        ifLoses = stake;
    } else {
        ifWins = price * stake - stake;
        ifLoses = -stake;
    }
}

// Both b and c are percentages: 200, 50 and 5 give 200 * 50 * 95 / 10000 = 95. An a of zero or
// less gives 0.
double CommissionAdjusted(double a, double b, double c) {
    return a > 0 ? a * b * (100 - c) / 10000 : 0;
}

double ScaleStake(double a, double b, double c) {
    if (c == 0)
        return 0;
    const double v = a * b / c * 100;
    if (!std::isfinite(v))
        return v / 100;
    const double lower = std::floor(v);
    const double frac = v - lower;
    // A decimal half (1.005 is a hair below it in binary) goes to the even cent.
    double cents;
    // The tolerance grows with the amount, as binary error does. 1.005 becomes 1.00 and 1.015
    // becomes 1.02.
    if (std::fabs(frac - 0.5) <= std::max(std::fabs(v), 1.0) * 1e-12)
        cents = std::fmod(lower, 2) == 0 ? lower : lower + 1;
    else
        cents = std::round(v);
    return cents / 100;
}

// Signs are dropped and separators kept as they stand, so "-1,234.5" becomes "1,234.5"; the result
// need not be a valid number and may be empty.
std::string DigitsOnly(std::string_view text) {
    std::string r;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == ',' || c == '.')
            r += c;
    return r;
}

}  // namespace torvex
