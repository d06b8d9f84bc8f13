#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvex::practice {

// Money and prices are exact integers: prices and backers' stakes in
// hundredths, liabilities (stake x (price - 1)) in ten-thousandths.
constexpr int64_t kCents = 100;
constexpr int64_t kTenThousandths = 10000;
// No stake, balance or delta beyond a billion: keeps every product in 64 bits.
constexpr int64_t kMaxAmountC = 100000000000;

// Reads an xsd:decimal strictly (optional sign, digits, optional fraction;
// surrounding blanks allowed, nothing else) scaled to 10^-scale. `exact` is
// false when non-zero digits fall below that scale. Empty, "NaN", "1e3" and
// values with more than 12 integer digits are refused, so
// that any scale up to 4 fits with room for products.
bool ParseDecimal(std::string_view text, int scale, int64_t& value, bool& exact);
// Writes value x 10^-scale with trailing zeros trimmed ("2.14", "10", "0.0055").
std::string FormatDecimal(int64_t value, int scale);

bool ParseLong(std::string_view text, int64_t& value);
bool ParseBool(std::string_view text, bool& value);   // true/false/1/0

// Milliseconds since the Unix epoch <-> xsd:dateTime. Writing gives seven
// fractional digits and "+00:00"; reading takes any offset or none (UTC).
std::string FormatDateTime(int64_t unixMs);
bool ParseDateTime(std::string_view text, int64_t& unixMs);
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);

std::string XmlEscape(std::string_view text);
std::string JsonEscape(std::string_view text);   // with the quotes

// Small deterministic generator (splitmix64), so one seed gives the same
// tree and flow on every platform.
class TRng {
public:
    explicit TRng(uint64_t seed = 0) : State(seed) {}
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int64_t Range(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // True with probability permille / 1000.
    bool Chance(int permille) { return static_cast<int>(Next() % 1000) < permille; }

private:
    uint64_t State;
};

uint64_t MixSeed(uint64_t a, uint64_t b);

}  // namespace torvex::practice
