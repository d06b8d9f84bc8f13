#pragma once

// The main window's alert sounds: the alert decisions wired to its one tune
// player and one wave player.

#include "core/desk/SoundAlerts.h"
#include "gui/monitoring/SoundUtils.h"
#include "gui/monitoring/WavePlayer.h"

namespace torvex {

class TAlertSounds final {
public:
    explicit TAlertSounds(const TOptions& options);
    TAlertSounds(const TAlertSounds&) = delete;
    TAlertSounds& operator=(const TAlertSounds&) = delete;

    // The start-time timer, every second: whether a market is on display and
    // its start time (local, 0 when not known).
    void CheckPrestart(bool marketShown, TDateTime startTime) { Alerts.CheckPrestart(marketShown, startTime); }
    // After each applied refresh of the market on display.
    void CheckMarketState(std::int64_t marketId, bool inPlay, bool suspended) {
        Alerts.CheckMarketState(marketId, inPlay, suspended);
    }

    // A wave sets the file and plays (restarting a wave in progress); the tune
    // starts only when idle unless the sound asks for a restart.
    void Play(const TAlertSound& sound);
    // One short tone (the stop loss's signal that a closing bet went out);
    // errors of the device are swallowed as for the alerts.
    void Beep(int hz, int ms);

    TSoundAlerts Alerts;
    TBeepPlayer Beeper;
    TBeepPlayer ToneBeeper;
    TWavePlayer Wave;
};

}  // namespace torvex
