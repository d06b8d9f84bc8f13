#pragma once

#include "core/platform/Clock.h"

#include <memory>
#include <utility>

namespace torvex::test {

// Puts `clock` in as the process clock for one scope and the system clock back
// at its end, however the scope is left: a failed ASSERT returns from the test
// body early, and the next test must not wait on a frozen clock.
class TClockScope final {
public:
    explicit TClockScope(std::shared_ptr<IClock> clock) { SetClock(std::move(clock)); }
    ~TClockScope() { SetClock(nullptr); }
    TClockScope(const TClockScope&) = delete;
    TClockScope& operator=(const TClockScope&) = delete;
};

}  // namespace torvex::test
