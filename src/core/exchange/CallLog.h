#pragma once

#include "core/platform/DateTime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace torvex {

// Kinds of exchange calls as the rate accounting counts them.
enum : std::uint8_t {
    ckLogin = 0,
    ckEventSubTree = 2,
    ckBalance = 5,
    ckOrders = 6,
    ckPrices = 7,
    ckPricesFull = 9,
    ckTrades = 11,
    ckPlace = 13,
    ckCancel = 14,
    ckUpdate = 15,
};

// Order polls, price polls and trade polls; only these are throttled and counted.
constexpr bool IsDataRequestKind(std::uint8_t kind) { return kind >= 6 && kind <= 12; }

struct TAPICallInfo final {
    TDateTime Time;
    std::uint8_t Kind = 0;
};

struct TTransReqItem final {
    TDateTime Time;
    std::uint8_t Kind = 0;
    int Count = 0;  // bet lines in the request
};

// Whole milliseconds, so that two times read equal exactly when every
// component down to the millisecond is equal.
inline std::int64_t TimeMs(TDateTime t) { return t.ToUnixMs(); }

// A thread-safe list kept in time order, oldest first. Its lock is the last
// in the lock order (client call lock, accounting lock, counting lock, log).
template <class T>
class TTimeLog final {
public:
    void Append(const T& item) {
        std::scoped_lock lock(Lock);
        Items.push_back(item);
    }

    // Appends after dropping every entry more than maxAgeDays older than the new one.
    void AppendPruned(const T& item, double maxAgeDays) {
        std::scoped_lock lock(Lock);
        while (!Items.empty() && item.Time - Items.front().Time > maxAgeDays)
            Items.pop_front();
        Items.push_back(item);
    }

    // Visits entries newest first until `fn` returns false.
    void WalkBackwards(const std::function<bool(const T&)>& fn) const {
        std::scoped_lock lock(Lock);
        for (auto it = Items.rbegin(); it != Items.rend(); ++it)
            if (!fn(*it))
                break;
    }

    bool Oldest(T& out) const {
        std::scoped_lock lock(Lock);
        if (Items.empty())
            return false;
        out = Items.front();
        return true;
    }

    std::vector<T> Snapshot() const {
        std::scoped_lock lock(Lock);
        return {Items.begin(), Items.end()};
    }

    std::size_t Size() const {
        std::scoped_lock lock(Lock);
        return Items.size();
    }

    void Clear() {
        std::scoped_lock lock(Lock);
        Items.clear();
    }

private:
    mutable std::mutex Lock;
    std::deque<T> Items;
};

using TCallLog = TTimeLog<TAPICallInfo>;
using TTransactionLog = TTimeLog<TTransReqItem>;

// Data requests (kinds 6 to 12) with from <= time <= to, walking newest first
// and stopping at the first entry older than `from`.
inline int CountDataRequests(const TCallLog& log, TDateTime from, TDateTime to) {
    const auto f = TimeMs(from), t = TimeMs(to);
    int n = 0;
    log.WalkBackwards([&](const TAPICallInfo& c) {
        const auto ms = TimeMs(c.Time);
        if (ms < f)
            return false;
        if (ms <= t && IsDataRequestKind(c.Kind))
            ++n;
        return true;
    });
    return n;
}

// Sum of bet counts with from <= time <= to.
inline int SumBets(const TTransactionLog& log, TDateTime from, TDateTime to) {
    const auto f = TimeMs(from), t = TimeMs(to);
    int n = 0;
    log.WalkBackwards([&](const TTransReqItem& c) {
        const auto ms = TimeMs(c.Time);
        if (ms < f)
            return false;
        if (ms <= t)
            n += c.Count;
        return true;
    });
    return n;
}

}  // namespace torvex
