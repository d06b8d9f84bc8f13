#pragma once

// When the market on display calls for a sound: a set time before the start,
// when it turns in-play, and when it is suspended during in-play. This class
// only decides; the window owns the players and makes the sound.

#include "core/platform/DateTime.h"
#include "core/settings/OptionsUnit.h"

#include <cstdint>
#include <functional>
#include <string>

namespace torvex {

struct TAlertSound final {
    TSoundKind Kind = skBeeps;
    std::string FileName;  // the wave file when Kind is skSoundFn
    // The tune restarts even when it is still playing (the prestart alert);
    // the other alerts leave a playing tune alone.
    bool Restart = false;
};

// How long after its moment a prestart alert may still sound: a moment
// missed by longer (the program was busy, the machine slept) stays silent.
inline constexpr std::int64_t PrestartAlertGraceMs = 2000;

class TSoundAlerts final {
public:
    // Reads the sound options at every check, so changes apply at once.
    explicit TSoundAlerts(const TOptions& options) : Options(options) {}

    // Asked to make the sound; the window swallows errors of starting it.
    std::function<void(const TAlertSound&)> OnSound;

    // The start-time timer's check, every second: whether a market is on
    // display and its start time (local; 0 when not known). Reads Clock().
    void CheckPrestart(bool marketShown, TDateTime startTime);

    // After each applied refresh of the market on display: its id, whether it
    // is in-play (in-play delay above 0) and whether it is suspended.
    void CheckMarketState(std::int64_t marketId, bool inPlay, bool suspended);

    // The moment of the previous prestart check (0 before the first).
    TDateTime LastPrestartCheck() const { return LastCheck; }

private:
    void Sound(TSoundKind kind, const std::string& fileName, bool restart);

    const TOptions& Options;
    TDateTime LastCheck;
    std::int64_t PrevMarket = 0;
    bool PrevInPlay = false;
    bool PrevSuspended = false;
};

}  // namespace torvex
