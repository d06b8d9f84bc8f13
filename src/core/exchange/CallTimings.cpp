/*
 * Times calls without locks: Record claims a turn from Head and writes the figures into that
 * turn's slot of Ring, and Summary walks the ring back from Head and groups what it can read by
 * operation. Each slot's sequence number ties its contents to one turn, so the reader drops slots
 * that are half written or already reused. Totals are counted apart from the ring and so keep
 * growing after old records are overwritten.
 */
#include "core/exchange/CallTimings.h"

#include "core/exchange/CallLog.h"

#include <algorithm>

namespace torvex {

namespace {

// Layout of Packed: microseconds in bits 0 to 54, the failure flag in bit 55, the operation index
// from bit 56 up.
constexpr std::uint64_t MicrosMask = (std::uint64_t{1} << 55) - 1;
constexpr std::uint64_t FailedBit = std::uint64_t{1} << 55;

}  // namespace

std::size_t TimedOperationIndex(std::string_view operation) {
    for (std::size_t i = 0; i < TimedOperations.size(); ++i)
        if (operation == TimedOperations[i])
            return i;
    return TimedOperations.size();
}

TCallTimings::TCallTimings() : Ring(Capacity) {}

void TCallTimings::Record(std::string_view operation, TDateTime ended, std::int64_t micros, bool failed) {
    Record(TimedOperationIndex(operation), ended, micros, failed);
}

void TCallTimings::Record(std::size_t operationIndex, TDateTime ended, std::int64_t micros, bool failed) {
    // An unknown name arrives as 11, the last of the 12 slots; anything larger is pulled back to
    // it, so the index stays inside Totals.
    const std::size_t op = std::min(operationIndex, OperationSlots - 1);
    Totals[op].fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t n = Head.fetch_add(1, std::memory_order_relaxed);
    TSlot& s = Ring[n % Capacity];
    // Odd while written: a reader that sees it, or sees it change, skips the slot.
    s.Seq.store(2 * n + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the field writes: a reader that picks up a new field then also
    // finds the sequence changed on its second look.
    std::atomic_thread_fence(std::memory_order_release);
    s.EndedMs.store(TimeMs(ended), std::memory_order_relaxed);
    // A negative duration counts as 0, and the mask stops a huge one from spilling into the
    // failure bit.
    const std::uint64_t us = static_cast<std::uint64_t>(std::max<std::int64_t>(0, micros)) & MicrosMask;
    s.Packed.store((std::uint64_t{op} << 56) | (failed ? FailedBit : 0) | us, std::memory_order_relaxed);
    // Two writers meet in one slot only when one of them stalls for a whole
    // turn of the ring (4096 other calls); the sequence check then drops the
    // slot, or at worst one figure is wrong for a moment. Nothing ever blocks.
    s.Seq.store(2 * n + 2, std::memory_order_release);
}

std::vector<TOperationTiming> TCallTimings::Summary(TDateTime now, double spanDays) const {
    const std::int64_t to = TimeMs(now);
    const std::int64_t from = TimeMs(now - spanDays);
    std::array<std::vector<double>, OperationSlots> recent;
    std::array<int, OperationSlots> failures{};

    const std::uint64_t head = Head.load(std::memory_order_acquire);
    // With Head at 5000 the walk covers turns 4999 down to 904, exactly one ring's worth.
    const std::uint64_t oldest = head > Capacity ? head - Capacity : 0;
    for (std::uint64_t n = head; n-- > oldest;) {
        const TSlot& s = Ring[n % Capacity];
        const std::uint64_t seq = s.Seq.load(std::memory_order_acquire);
        if (seq != 2 * n + 2)
            continue;  // still being written, or already the next turn's
        const std::int64_t ended = s.EndedMs.load(std::memory_order_relaxed);
        const std::uint64_t packed = s.Packed.load(std::memory_order_relaxed);
        // Holds the second sequence read behind the two field reads; without it the check could
        // pass on figures that were being replaced.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.Seq.load(std::memory_order_relaxed) != seq)
            continue;  // rewritten while read
        // Skips rather than stops, because slots are in the order of claiming, which need not be
        // the order of end times.
        if (ended <= from || ended > to)
            continue;
        const std::size_t op = std::min<std::size_t>(packed >> 56, OperationSlots - 1);
        recent[op].push_back(static_cast<double>(packed & MicrosMask) / 1000.0);
        if (packed & FailedBit)
            ++failures[op];
    }

    std::vector<TOperationTiming> out;
    for (std::size_t op = 0; op < OperationSlots; ++op) {
        const std::uint64_t calls = Totals[op].load(std::memory_order_relaxed);
        // Leaves out operations never called; one with only older calls is still listed, with zero
        // recent figures.
        if (calls == 0 && recent[op].empty())
            continue;
        TOperationTiming t;
        t.Operation = op < TimedOperations.size() ? TimedOperations[op] : "Other";
        t.Calls = calls;
        t.RecentCalls = static_cast<int>(recent[op].size());
        t.RecentFailures = failures[op];
        if (!recent[op].empty()) {
            t.WorstMs = *std::max_element(recent[op].begin(), recent[op].end());
            t.MedianMs = Median(recent[op]);
        }
        out.push_back(std::move(t));
    }
    return out;
}

double Median(std::vector<double>& values) {
    if (values.empty())
        return 0;
    const std::size_t mid = values.size() / 2;
    // Afterwards nothing before `mid` is larger than values[mid], so for an even count the largest
    // of that front part is the lower middle value: {4, 1, 3, 2} gives 3 and 2, hence 2.5.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2;
}

}  // namespace torvex
