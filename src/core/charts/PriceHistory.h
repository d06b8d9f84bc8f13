#pragma once

// The grid's price history: one sample per selection and refresh, newest
// first. The small charts of the grid and the selection chart window read it.
// A 0.2 s refresh makes hundreds of thousands of samples a selection in a
// day, so each sample is kept in 16 bytes: times as whole milliseconds and
// money as cents relative to a base per block of samples, prices to 1/10000.

#include "core/platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace torvex {

struct TPriceValue final {
    double Price = 0;  // last price matched
    TDateTime Time;
    bool InPlay = false;
    double TotalMatched = 0;
    double WoM = 0;
};

// The samples of one selection, [0] newest. Reads give back what was stored
// to the millisecond, the cent and 1/10000 of a price (a price above
// 214748 or a negative one is kept as the nearest it can hold).
class TPriceValues final {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TPriceValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TPriceValue;

        const_iterator() = default;
        const_iterator(const TPriceValues* v, std::size_t i) : V(v), I(i) {}
        TPriceValue operator*() const { return (*V)[I]; }
        TPriceValue operator[](difference_type n) const { return (*V)[I + n]; }
        const_iterator& operator++() { ++I; return *this; }
        const_iterator operator++(int) { auto t = *this; ++I; return t; }
        const_iterator& operator--() { --I; return *this; }
        const_iterator operator--(int) { auto t = *this; --I; return t; }
        const_iterator& operator+=(difference_type n) { I += n; return *this; }
        const_iterator& operator-=(difference_type n) { I -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.I) - static_cast<difference_type>(b.I);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.I == b.I; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.I <=> b.I; }

    private:
        const TPriceValues* V = nullptr;
        std::size_t I = 0;
    };
    using value_type = TPriceValue;
    using size_type = std::size_t;

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    TPriceValue operator[](std::size_t i) const;  // 0 = newest
    TPriceValue front() const { return (*this)[0]; }
    TPriceValue back() const { return (*this)[Count - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, Count}; }

    void push_front(const TPriceValue& v);
    void clear();

    // Heap bytes held, for the figures.
    std::size_t MemoryBytes() const;

    // Samples a block holds; blocks are allocated whole.
    static constexpr std::size_t BlockSize = 4096;

private:
    struct TPacked {
        std::uint32_t OffsetMs;    // since the block's base time
        std::uint32_t PriceFlags;  // bit 31: in play; the rest: price in 1/10000
        std::int32_t TotalCents;   // total matched relative to the block's base
        float WoM;
    };
    struct TBlock {
        std::int64_t BaseMs = 0;
        std::int64_t BaseCents = 0;
        std::size_t First = 0;  // oldest-first index of its first sample
        std::vector<TPacked> Items;
    };
    std::vector<TBlock> Blocks;  // oldest first
    std::size_t Count = 0;
    bool Uniform = true;  // every block but the last is full: an index is a division

    const TBlock& BlockOf(std::size_t oldestIndex) const;
    bool Fits(const TBlock& b, std::int64_t ms, std::int64_t cents) const;
};

// The history of one selection, newest first.
class TPriceData final {
public:
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TPriceValues Values;  // [0] newest

    void Insert(const TPriceValue& v) { Values.push_front(v); }
    int Count() const { return static_cast<int>(Values.size()); }
};

// The history of one market.
class TEventPriceData final {
public:
    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    std::vector<std::unique_ptr<TPriceData>> Selections;

    TPriceData* Find(std::int64_t selectionId, std::int64_t asianLineId) const;
    TPriceData* Add(std::int64_t selectionId, std::int64_t asianLineId);
};

// Told after each snapshot that added at least one value.
using TPriceListener = std::function<void(std::int64_t marketId)>;

}  // namespace torvex
