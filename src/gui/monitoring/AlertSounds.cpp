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

void TAlertSounds::Beep(int hz, int ms) {
    try {
        ToneBeeper.Play({TToneNote{hz, ms, 0}});
    } catch (const std::exception&) {
        // A missing device must not stop the automation that beeped.
    }
}

}  // namespace torvex
