#pragma once

// The exchange's ladder of valid prices and the price arithmetic on it.
// Prices are doubles at the interface; inside, ladder prices are whole
// hundredths, so that steps compare exactly (1.02 - 1.01 and 1.13 - 1.12
// differ as doubles) and results are the nearest double of their decimal.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

struct TOddsRange {
    double Low = 0;
    double High = 0;
    double Increment = 0;
};

// -1, 0 or 1; prices within 0.001 of each other are equal.
int CompareOdds(double a, double b);

// An ordered list of ranges, ascending, adjacent ranges sharing their
// boundary price. Readers on any thread see either the old or the new ladder
// whole: LoadFromText builds a new immutable snapshot and swaps it in.
class TOddsData final {
public:
    TOddsData();  // the built-in ladder
    explicit TOddsData(const std::vector<TOddsRange>& ranges);
    ~TOddsData();
    TOddsData(const TOddsData&) = delete;
    TOddsData& operator=(const TOddsData&) = delete;

    int Count() const;
    TOddsRange Items(int index) const;  // index out of range: a zero range
    std::vector<TOddsRange> Ranges() const;

    // Rebuilds the ranges from `ladder line` records (price up to the first
    // ";"), where the increment changes. Throws EConvertError on a bad price
    // and ETorvexError on a ladder that is not strictly ascending above 1 in
    // whole hundredths; then, or when the text yields no range, the ladder
    // stays as it was. Returns true when the ladder was replaced.
    bool LoadFromText(std::string_view text);
    void ResetToBuiltIn();

    bool FindRangeBelow(double price, TOddsRange& range) const;  // Low < price <= High
    bool FindRangeAbove(double price, TOddsRange& range) const;  // Low <= price < High

    double RoundToTick(double price) const;
    double PrevTick(bool fine, double price) const;
    double NextTick(bool fine, double price) const;
    double StepDown(int count, double price) const;
    double StepUp(int count, double price) const;
    // Signed ticks from b up to a (NextTick steps); computed in closed form
    // outside the ladder, so far-off prices cost no more than near ones.
    int TickDiff(double a, double b) const;
    // Side 0 (back) / 1 (lay): whether the prices leave room to step on the ladder.
    bool HasLadderRoom(int side, double priceA, double priceB) const;

    struct TSnapshot;

private:
    std::shared_ptr<const TSnapshot> Current() const;
    void Swap(std::shared_ptr<const TSnapshot> next);

    // Not std::atomic<std::shared_ptr>: libstdc++ 12 guards it with a lock bit
    // that a load releases with a relaxed store, so a load's read of the
    // pointer and the next store's write are not ordered (a data race by the
    // language's rules, which ThreadSanitizer reports). A mutex costs no more.
    mutable std::mutex LadderLock;
    std::shared_ptr<const TSnapshot> Ladder;
};

const std::vector<TOddsRange>& BuiltInOddsRanges();

// The program's ladder: built-in until a login loads the exchange's.
TOddsData& OddsLadder();

// The same operations on OddsLadder().
double RoundToTick(double price);
double PrevTick(bool fine, double price);
double NextTick(bool fine, double price);
double StepDown(int count, double price);
double StepUp(int count, double price);
int TickDiff(double a, double b);
bool HasLadderRoom(int side, double priceA, double priceB);

// Back: win = price x stake - stake, lose = -stake; lay: the negatives.
void BetOutcome(bool isLay, double price, double stake, double& ifWins, double& ifLoses);
// a x b x (100 - c) / 10000 when a > 0, else 0.
double CommissionAdjusted(double a, double b, double c);
// a x b / c in cents, halves to even (0 when c is 0).
double ScaleStake(double a, double b, double c);
// Only "0"-"9", "," and ".".
std::string DigitsOnly(std::string_view text);

}  // namespace torvex
