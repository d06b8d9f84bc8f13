#include "core/platform/Clock.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace torvex {

namespace {

std::int64_t SystemUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<IClock>& ClockSlot() {
    static std::shared_ptr<IClock> slot = std::make_shared<TSystemClock>();
    return slot;
}

std::mutex& ClockSlotLock() {
    static std::mutex m;
    return m;
}

}  // namespace

TDateTime TSystemClock::Now() const { return NowUtc().UtcToLocal(); }

TDateTime TSystemClock::NowUtc() const { return TDateTime::FromUnixMs(SystemUnixMs()); }

void TSystemClock::WaitUntil(TDateTime t) {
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
    return TDateTime::FromUnixMs(CurrentMs - OffsetMinutes * 60000LL);
}

void TManualClock::WaitUntil(TDateTime t) {
    const std::int64_t target = t.ToUnixMs();
    std::unique_lock lock(Lock);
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

std::shared_ptr<IClock> ClockPtr() {
    std::scoped_lock lock(ClockSlotLock());
    return ClockSlot();
}

void SetClock(std::shared_ptr<IClock> clock) {
    std::scoped_lock lock(ClockSlotLock());
    ClockSlot() = clock ? std::move(clock) : std::make_shared<TSystemClock>();
}

}  // namespace torvex
