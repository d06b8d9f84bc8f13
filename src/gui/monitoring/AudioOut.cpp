/*
 * Holds the output shared by the players behind a lock, making the system's on first use, and
 * describes the tune's format.
 */
#include "gui/monitoring/AudioOut.h"

#include "core/platform/Tune.h"

#include <mutex>

namespace torvex {

namespace {
std::mutex OutLock;
std::shared_ptr<IAudioOut> Installed;
}  // namespace

std::shared_ptr<IAudioOut> AudioOut() {
    std::scoped_lock lock(OutLock);
    if (!Installed)
        Installed = MakeSystemAudioOut();
    // A copy of the pointer: a play under way keeps its output alive after SetAudioOut replaces
    // it.
    return Installed;
}

void SetAudioOut(std::shared_ptr<IAudioOut> out) {
    std::scoped_lock lock(OutLock);
    Installed = std::move(out);
}

TWaveFormat ToneFormat() {
    TWaveFormat f;
    f.FormatTag = wfPcm;
    f.Channels = 1;
    f.SamplesPerSec = ToneSampleRate;
    f.BitsPerSample = 16;
    f.BlockAlign = 2;
    f.AvgBytesPerSec = ToneSampleRate * 2;
    f.Complete = true;
    return f;
}

}  // namespace torvex
