#pragma once

// Round-trip times of exchange calls per operation, for the statistics
// window: how many calls, and the median and worst time of the last minute.
//
// Recording must never hold up an order: the order call records from its
// worker thread while data polls record from theirs and the window reads on
// the UI thread. So there is no lock at all. Each record claims the next slot
// of a ring with one atomic increment and publishes it with a sequence number
// (a seqlock per slot); the reader takes a slot only when its sequence number
// says it was completely written for that turn of the ring and was not
// rewritten while being read. A writer never waits for anyone.

#include "core/platform/DateTime.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// The operations of the exchange's two services that the client calls, in
// the order the statistics list them.
inline constexpr std::array<const char*, 11> TimedOperations = {
    "GetPrices",           "ListOrdersChangedSince", "ListBootstrapOrders",
    "PlaceOrdersNoReceipt", "UpdateOrdersNoReceipt", "CancelOrders",
    "ListSelectionTrades", "GetAccountBalances",     "ListTopLevelEvents",
    "GetEventSubTreeNoSelections", "GetOddsLadder"};
// The index of an operation in TimedOperations; TimedOperations.size() for
// any other name (kept as "Other").
std::size_t TimedOperationIndex(std::string_view operation);

// One operation's figures.
struct TOperationTiming final {
    std::string Operation;
    std::uint64_t Calls = 0;     // since the program started
    int RecentCalls = 0;         // ended within the span asked for
    int RecentFailures = 0;      // of those, the ones that got no answer
    double MedianMs = 0;         // of the recent calls; 0 when there are none
    double WorstMs = 0;
};

class TCallTimings final {
public:
    // Enough for a minute at the throttle's 20 data requests a second with
    // every order on top; older records are overwritten first.
    static constexpr std::size_t Capacity = 4096;

    TCallTimings();
    TCallTimings(const TCallTimings&) = delete;
    TCallTimings& operator=(const TCallTimings&) = delete;

    // One finished call: its operation, when it ended (the injected clock's
    // time) and how long the round trip took. `failed`: no answer (time-out,
    // refused connection). Lock-free and wait-free; any thread.
    void Record(std::string_view operation, TDateTime ended, std::int64_t micros, bool failed = false);
    void Record(std::size_t operationIndex, TDateTime ended, std::int64_t micros, bool failed);

    // The figures of every operation called so far, in TimedOperations order
    // ("Other" last): recent figures over calls that ended in (now - span, now].
    std::vector<TOperationTiming> Summary(TDateTime now, double spanDays) const;

    // Records made so far (the ring keeps the newest Capacity of them).
    std::uint64_t Recorded() const { return Head.load(std::memory_order_relaxed); }

private:
    struct alignas(64) TSlot {
        std::atomic<std::uint64_t> Seq{0};      // 2n+1 while turn n is written, 2n+2 once it is
        std::atomic<std::int64_t> EndedMs{0};
        std::atomic<std::uint64_t> Packed{0};   // operation (8 bits), failed (1), microseconds (55)
    };
    static constexpr std::size_t OperationSlots = TimedOperations.size() + 1;

    std::atomic<std::uint64_t> Head{0};
    std::array<std::atomic<std::uint64_t>, OperationSlots> Totals{};
    std::vector<TSlot> Ring;
};

// The median of a set of values (the mean of the two middle ones for an even
// count); 0 for none. Reorders `values`.
double Median(std::vector<double>& values);

}  // namespace torvex
