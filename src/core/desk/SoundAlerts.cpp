/*
 * Compares each check with the one before it and calls OnSound when a moment or a market state was
 * passed in between. Both checks end by storing what they saw, sound or no sound.
 */
#include "core/desk/SoundAlerts.h"

#include "core/exchange/CallLog.h"
#include "core/platform/Clock.h"

namespace torvex {

void TSoundAlerts::Sound(TSoundKind kind, const std::string& fileName, bool restart) {
    if (OnSound)
        OnSound({kind, fileName, restart});
}

void TSoundAlerts::CheckPrestart(bool marketShown, TDateTime startTime) {
    const TDateTime now = Clock().Now();
    if (Options.PlaySoundBeforeEventStart && marketShown && startTime.Value > 0) {
        const TDateTime moment =
            startTime - DurationToDateTime(Options.BeforeTimeValue, Options.BeforeTimeKind);
        // Whole milliseconds, so that a moment equal to a check time is not heard twice.
        const auto m = TimeMs(moment), n = TimeMs(now), last = TimeMs(LastCheck);
        // Moment 14:59:00.000, checks at 14:58:59.500 and 14:59:00.500: the second one sounds, the
        // next finds the moment behind last.
        if (m > last && m <= n && n - m < PrestartAlertGraceMs)
            Sound(Options.SoundKind1, Options.SoundFn1, true);
    }
    LastCheck = now;
}

void TSoundAlerts::CheckMarketState(std::int64_t marketId, bool inPlay, bool suspended) {
    // The first refresh of another market only stores its state, so one already in-play stays
    // silent.
    const bool same = marketId != 0 && marketId == PrevMarket;
    if (same && inPlay && !PrevInPlay && Options.PlaySoundOnInPlay)
        Sound(Options.SoundKind2, Options.SoundFn2, false);
    if (same && PrevInPlay && inPlay && suspended && !PrevSuspended && Options.PlaySoundOnSuspended)
        Sound(Options.SoundKind3, Options.SoundFn3, false);
    PrevMarket = marketId;
    PrevInPlay = inPlay;
    PrevSuspended = suspended;
}

}  // namespace torvex
