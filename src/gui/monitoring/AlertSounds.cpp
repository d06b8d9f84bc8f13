#include "gui/monitoring/AlertSounds.h"

namespace torvex {

TAlertSounds::TAlertSounds(const TOptions& options) : Alerts(options) {
    Alerts.OnSound = [this](const TAlertSound& s) { Play(s); };
}

void TAlertSounds::Play(const TAlertSound& sound) {
    try {
        if (sound.Kind == skSoundFn) {
            Wave.FileName = sound.FileName;
            Wave.Play();
        } else if (sound.Restart || !Beeper.IsPlaying()) {
            Beeper.Play();
        }
    } catch (const std::exception&) {
        // An alert is a courtesy: a missing file or a busy device must not
        // interrupt the refresh or the timer that raised it.
    }
}

}  // namespace torvex
