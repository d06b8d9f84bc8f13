#pragma once

#include "core/platform/DateTime.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace torvex {

// The one source of time. Grace periods, fill-or-kill, start times and the
// request throttle read it, so tests move time instead of sleeping.
class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() const = 0;     // local wall-clock time
    virtual TDateTime NowUtc() const = 0;
    // Blocks until Now() reaches `t` (local). A manual clock waits until it is advanced.
    virtual void WaitUntil(TDateTime t) = 0;
};

class TSystemClock final : public IClock {
public:
    TDateTime Now() const override;
    TDateTime NowUtc() const override;
    void WaitUntil(TDateTime t) override;
};

// Time stands still until a test sets or advances it. The local time zone is
// taken as a fixed offset so that tests do not depend on the machine's zone.
class TManualClock final : public IClock {
public:
    explicit TManualClock(TDateTime localNow = TDateTime::Encode(2026, 1, 1, 12),
                          int utcOffsetMinutes = 0);
    TDateTime Now() const override;
    TDateTime NowUtc() const override;
    void WaitUntil(TDateTime t) override;

    void Set(TDateTime localNow);
    void Advance(double seconds);
    void AdvanceMs(double ms) { Advance(ms / 1000.0); }

private:
    // Whole milliseconds, so that advancing by 7 s then 3 s lands exactly on +10 s.
    mutable std::mutex Lock;
    std::condition_variable Moved;
    std::int64_t CurrentMs;
    int OffsetMinutes;
};

// The process-wide clock; the system clock unless a test installs another.
IClock& Clock();
void SetClock(std::shared_ptr<IClock> clock);  // nullptr restores the system clock
std::shared_ptr<IClock> ClockPtr();

}  // namespace torvex
