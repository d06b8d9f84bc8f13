/*
 * Supplies the current time through a replaceable clock. The system clock reads UTC milliseconds
 * and adds the zone's offset to get local time, while the manual clock holds a local time that
 * moves only through Set and Advance, which wake threads blocked in WaitUntil. The installed clock
 * sits in one shared slot, and ClockPtr and SetClock take the slot's mutex before they touch it.
 */
#include "core/platform/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <cmath>
#include <thread>

namespace torvex {

namespace {

std::int64_t SystemUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Built on first use, so it does not depend on the order in which static objects are initialised.
// Callers must hold ClockSlotLock.
std::shared_ptr<IClock>& ClockSlot() {
    static std::shared_ptr<IClock> slot = std::make_shared<TSystemClock>();
    return slot;
}

std::mutex& ClockSlotLock() {
    static std::mutex m;
    return m;
}

// The local offset at a UTC moment. Asking the system's zone costs several
// microseconds, too much for every order's time stamps, so the answer is kept
// for the quarter hour it belongs to: zones change their offsets only on
// whole quarter hours of UTC.
std::int64_t LocalOffsetMs(std::int64_t unixMs) {
    constexpr std::int64_t kQuarterMs = 15 * 60 * 1000;
    constexpr std::int64_t kBias = std::int64_t(1) << 31;  // keeps the packed offset positive
    // Quarter and offset share one atomic word, so a reader can't pair one quarter with another's
    // offset. Relaxed order is enough because no other data hangs on the word. An offset of +3600
    // s is stored as 2147483648 + 3600 = 2147487248 in the low half.
    static std::atomic<std::uint64_t> cached{0};            // quarter << 32 | (offset s + bias)
    // Times before 1970 get -1, which bypasses the cache for both reading and storing.
    const std::int64_t quarter = unixMs >= 0 ? unixMs / kQuarterMs : -1;
    const std::uint64_t packed = cached.load(std::memory_order_relaxed);
    if (quarter >= 0 && packed != 0 && static_cast<std::int64_t>(packed >> 32) == quarter)
        return (static_cast<std::int64_t>(packed & 0xffffffffu) - kBias) * 1000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(unixMs, QTimeZone::utc());
    const std::int64_t offsetS = QTimeZone::systemTimeZone().offsetFromUtc(utc);
    if (quarter >= 0)
        cached.store(static_cast<std::uint64_t>(quarter) << 32 | static_cast<std::uint64_t>(offsetS + kBias),
                     std::memory_order_relaxed);
    return offsetS * 1000;
}

}  // namespace

TDateTime TSystemClock::Now() const {
    const std::int64_t ms = SystemUnixMs();
    return TDateTime::FromUnixMs(ms + LocalOffsetMs(ms));
}

TDateTime TSystemClock::NowUtc() const { return TDateTime::FromUnixMs(SystemUnixMs()); }

void TSystemClock::WaitUntil(TDateTime t) {
    // The difference is in days. A time already reached gives zero or less and returns at once.
    const double ms = (t - Now()) * TDateTime::MsPerDay;
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000.0)));
}

TManualClock::TManualClock(TDateTime localNow, int utcOffsetMinutes)
    : CurrentMs(localNow.ToUnixMs()), OffsetMinutes(utcOffsetMinutes) {}

TDateTime TManualClock::Now() const {
    std::scoped_lock lock(Lock);
    return TDateTime::FromUnixMs(CurrentMs);
}

TDateTime TManualClock::NowUtc() const {
    std::scoped_lock lock(Lock);
    // Local 12:00 with an offset of 60 minutes gives 11:00 UTC.
    return TDateTime::FromUnixMs(CurrentMs - OffsetMinutes * 60000LL);
}

void TManualClock::WaitUntil(TDateTime t) {
    const std::int64_t target = t.ToUnixMs();
    std::unique_lock lock(Lock);
    // The condition is tested under the lock before sleeping, so a target already reached returns
    // at once and a move just before the wait is not missed.
    Moved.wait(lock, [&] { return CurrentMs >= target; });
}

void TManualClock::Set(TDateTime localNow) {
    {
        std::scoped_lock lock(Lock);
        CurrentMs = localNow.ToUnixMs();
    }
    Moved.notify_all();
}

void TManualClock::Advance(double seconds) {
    {
        std::scoped_lock lock(Lock);
        CurrentMs += std::llround(seconds * 1000.0);
    }
    Moved.notify_all();
}

IClock& Clock() { return *ClockPtr(); }

// Hands out a share of ownership, so the caller's clock stays alive even if SetClock replaces it
// meanwhile.
std::shared_ptr<IClock> ClockPtr() {
    std::scoped_lock lock(ClockSlotLock());
    return ClockSlot();
}

void SetClock(std::shared_ptr<IClock> clock) {
    std::scoped_lock lock(ClockSlotLock());
    ClockSlot() = clock ? std::move(clock) : std::make_shared<TSystemClock>();
}

}  // namespace torvex
