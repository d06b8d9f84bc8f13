#pragma once

// Our own small audio layer: an output device that takes interleaved PCM in
// the formats a wave file holds. ALSA where the build has it; a null output
// (every open fails) for tests and machines without a sound device.

#include "core/platform/Errors.h"
#include "core/platform/WaveFile.h"

#include <cstddef>
#include <memory>

namespace torvex {

class EAudioError : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

// One open output. Write and Drain run on one playing thread; Abort may come
// from any thread while they run.
class IAudioStream {
public:
    virtual ~IAudioStream() = default;
    // Queues whole frames, blocking while the device's buffer is full; returns
    // early once aborted. Throws EAudioError when the device fails.
    virtual void Write(const void* data, std::size_t bytes) = 0;
    // Blocks until everything written has been heard, or until aborted.
    virtual void Drain() = 0;
    // Drops what is queued; Write and Drain return at once from then on.
    virtual void Abort() = 0;
};

class IAudioOut {
public:
    virtual ~IAudioOut() = default;
    virtual bool CanPlay(const TWaveFormat& format) = 0;
    // Failure: EAudioError "Failed to open output device".
    virtual std::unique_ptr<IAudioStream> Open(const TWaveFormat& format) = 0;
};

inline constexpr const char* OpenDeviceFailed = "Failed to open output device";

class TNullAudioOut final : public IAudioOut {
public:
    bool CanPlay(const TWaveFormat& format) override { return IsPlayableWaveFormat(format); }
    std::unique_ptr<IAudioStream> Open(const TWaveFormat&) override { throw EAudioError(OpenDeviceFailed); }
};

// The machine's sound output (ALSA's "default" device when built with ALSA).
std::shared_ptr<IAudioOut> MakeSystemAudioOut();
// "ALSA", or "none" for a build without it.
const char* SystemAudioName();

// The output the players use: the system's unless a test installed another.
std::shared_ptr<IAudioOut> AudioOut();
void SetAudioOut(std::shared_ptr<IAudioOut> out);  // nullptr: back to the system's

// The format the tune is played in: 16-bit mono PCM at ToneSampleRate.
TWaveFormat ToneFormat();

}  // namespace torvex
