/*
 * Keeps samples oldest first in blocks of packed integers, while callers index them newest first.
 * push_front rounds a sample to integers and stores it relative to the base of the last block, or
 * opens a new block with that sample as its base. A read reverses the index, finds the block by
 * division or binary search and adds the base back, so it yields a fresh value and not a
 * reference.
 */
#include "core/charts/PriceHistory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace torvex {

namespace {

constexpr std::uint32_t kInPlayBit = 0x80000000u;
constexpr double kPriceScale = 10000.0;
constexpr double kMaxPriceUnits = 0x7FFFFFFF;
constexpr double kMaxCents = 9.0e15;  // well inside int64 and exact in a double

std::int64_t ToMs(TDateTime t) {
    const double ms = t.Value * TDateTime::MsPerDay;
    return std::isfinite(ms) && std::fabs(ms) < 9.0e15 ? std::llround(ms) : 0;
}

std::int64_t ToCents(double amount) {
    const double c = amount * 100;
    return std::isfinite(c) ? std::llround(std::clamp(c, -kMaxCents, kMaxCents)) : 0;
}

std::uint32_t ToPriceUnits(double price) {
    const double u = price * kPriceScale;
    if (!(u > 0))  // also NaN
        return 0;
    // The cap of 31 bits keeps bit 31 free for the in-play flag that push_front adds.
    return static_cast<std::uint32_t>(std::llround(std::min(u, kMaxPriceUnits)));
}

float ToFloat(double v) {
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))) : 0.0f;
}

}  // namespace

const TPriceValues::TBlock& TPriceValues::BlockOf(std::size_t oldestIndex) const {
    if (Uniform)
        return Blocks[oldestIndex / BlockSize];
    // Finds the first block starting after the index, then steps back one. With blocks starting at
    // 0, 10 and 4106, index 12 stops at 4106 and gives the block at 10. The first block starts at
    // 0, so there is always one to step back to.
    auto it = std::upper_bound(Blocks.begin(), Blocks.end(), oldestIndex,
                               [](std::size_t k, const TBlock& b) { return k < b.First; });
    return *(it - 1);
}

TPriceValue TPriceValues::operator[](std::size_t i) const {
    const std::size_t k = Count - 1 - i;
    const TBlock& b = BlockOf(k);
    const TPacked& p = b.Items[k - b.First];
    TPriceValue v;
    v.Price = static_cast<double>(p.PriceFlags & ~kInPlayBit) / kPriceScale;
    v.InPlay = (p.PriceFlags & kInPlayBit) != 0;
    v.Time = TDateTime(static_cast<double>(b.BaseMs + p.OffsetMs) / TDateTime::MsPerDay);
    v.TotalMatched = static_cast<double>(b.BaseCents + p.TotalCents) / 100.0;
    v.WoM = p.WoM;
    return v;
}

// The time offset is unsigned, so a sample older than the base never fits; the money offset is
// signed, so a total may fall within a block.
bool TPriceValues::Fits(const TBlock& b, std::int64_t ms, std::int64_t cents) const {
    const std::int64_t dt = ms - b.BaseMs, dc = cents - b.BaseCents;
    return b.Items.size() < BlockSize && dt >= 0 && dt <= std::numeric_limits<std::uint32_t>::max() &&
           dc >= std::numeric_limits<std::int32_t>::min() && dc <= std::numeric_limits<std::int32_t>::max();
}

void TPriceValues::push_front(const TPriceValue& v) {
    const std::int64_t ms = ToMs(v.Time), cents = ToCents(v.TotalMatched);
    // A clock set back or a jump in the money starts a block of its own.
    if (Blocks.empty() || !Fits(Blocks.back(), ms, cents)) {
        // A block left short breaks the division in BlockOf, so lookups use the search until
        // clear().
        if (!Blocks.empty() && Blocks.back().Items.size() < BlockSize)
            Uniform = false;
        TBlock b;
        b.BaseMs = ms;
        b.BaseCents = cents;
        b.First = Count;
        Blocks.push_back(std::move(b));
    }
    TBlock& b = Blocks.back();
    // The first block grows by doubling up to BlockSize, so a market looked at
    // briefly costs little; later blocks fill the same way.
    b.Items.push_back({static_cast<std::uint32_t>(ms - b.BaseMs),
                       ToPriceUnits(v.Price) | (v.InPlay ? kInPlayBit : 0u),
                       static_cast<std::int32_t>(cents - b.BaseCents), ToFloat(v.WoM)});
    ++Count;
}

void TPriceValues::clear() {
    Blocks.clear();
    Count = 0;
    Uniform = true;
}

std::size_t TPriceValues::MemoryBytes() const {
    std::size_t n = Blocks.capacity() * sizeof(TBlock);
    for (const TBlock& b : Blocks)
        n += b.Items.capacity() * sizeof(TPacked);
    return n;
}

TPriceData* TEventPriceData::Find(std::int64_t selectionId, std::int64_t asianLineId) const {
    for (const auto& p : Selections)
        if (p->SelectionId == selectionId && p->AsianLineId == asianLineId)
            return p.get();
    return nullptr;
}

// Does not look for an existing pair; Find would go on returning the earlier one. The pointer
// stays valid while the list grows, as only the unique_ptrs move.
TPriceData* TEventPriceData::Add(std::int64_t selectionId, std::int64_t asianLineId) {
    auto p = std::make_unique<TPriceData>();
    p->SelectionId = selectionId;
    p->AsianLineId = asianLineId;
    Selections.push_back(std::move(p));
    return Selections.back().get();
}

}  // namespace torvex
