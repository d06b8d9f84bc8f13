// The system output: ALSA's "default" device (which converts rates and
// formats and mixes with other programs where the machine is set up so).
#include "gui/monitoring/AudioOut.h"

#ifdef TORVEX_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace torvex {

namespace {

// ALSA reports every failed open on stderr; our caller reports it once, in words.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t AlsaFormat(const TWaveFormat& f) {
    if (f.SampleEncoding() == wfIeeeFloat)
        return f.BitsPerSample == 64 ? SND_PCM_FORMAT_FLOAT64_LE : SND_PCM_FORMAT_FLOAT_LE;
    switch (f.BitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

class TAlsaStream final : public IAudioStream {
public:
    TAlsaStream(snd_pcm_t* pcm, const TWaveFormat& f)
        : Pcm(pcm), FrameBytes(f.BlockAlign), Rate(f.SamplesPerSec) {}
    ~TAlsaStream() override {
        snd_pcm_drop(Pcm);
        snd_pcm_close(Pcm);
    }

    void Write(const void* data, std::size_t bytes) override {
        auto* p = static_cast<const unsigned char*>(data);
        snd_pcm_uframes_t frames = bytes / FrameBytes;
        // Small pieces, so that an abort is noticed within one piece.
        const snd_pcm_uframes_t piece = std::max<snd_pcm_uframes_t>(Rate / 50, 64);
        while (frames > 0 && !Aborted) {
            snd_pcm_sframes_t n = snd_pcm_writei(Pcm, p, std::min(piece, frames));
            if (n == -EAGAIN)
                continue;
            if (n < 0) {
                if (snd_pcm_recover(Pcm, static_cast<int>(n), 1) < 0)
                    throw EAudioError("Failed to write to device");
                continue;
            }
            p += static_cast<std::size_t>(n) * FrameBytes;
            frames -= static_cast<snd_pcm_uframes_t>(n);
        }
        if (Aborted)
            snd_pcm_drop(Pcm);
    }

    void Drain() override {
        // A short sound may not fill the start threshold: start it by hand.
        if (!Aborted && snd_pcm_state(Pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(Pcm);
        // Wait in small steps rather than snd_pcm_drain, which an abort could not cut short.
        while (!Aborted && snd_pcm_state(Pcm) == SND_PCM_STATE_RUNNING) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(Pcm, &delay) < 0 || delay <= 0)
                break;
            const auto ms = std::clamp<long>(static_cast<long>(delay * 1000 / Rate), 1, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        // Ready for the next write (the tune's next note).
        snd_pcm_drop(Pcm);
        snd_pcm_prepare(Pcm);
    }

    void Abort() override { Aborted = true; }

private:
    snd_pcm_t* Pcm;
    unsigned FrameBytes;
    unsigned Rate;
    std::atomic<bool> Aborted{false};
};

class TAlsaAudioOut final : public IAudioOut {
public:
    TAlsaAudioOut() {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsa); });
    }

    bool CanPlay(const TWaveFormat& format) override { return IsPlayableWaveFormat(format); }

    std::unique_ptr<IAudioStream> Open(const TWaveFormat& f) override {
        if (!IsPlayableWaveFormat(f))
            throw EAudioError(OpenDeviceFailed);
        snd_pcm_t* pcm = nullptr;
        // Opened non-blocking so that a device held by another program fails
        // instead of freezing the window; writes block as usual afterwards.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            throw EAudioError(OpenDeviceFailed);
        if (snd_pcm_nonblock(pcm, 0) < 0 ||
            snd_pcm_set_params(pcm, AlsaFormat(f), SND_PCM_ACCESS_RW_INTERLEAVED, f.Channels,
                               f.SamplesPerSec, 1, 100000) < 0) {
            snd_pcm_close(pcm);
            throw EAudioError(OpenDeviceFailed);
        }
        return std::make_unique<TAlsaStream>(pcm, f);
    }
};

}  // namespace

std::shared_ptr<IAudioOut> MakeSystemAudioOut() { return std::make_shared<TAlsaAudioOut>(); }
const char* SystemAudioName() { return "ALSA"; }

}  // namespace torvex

#else

namespace torvex {
std::shared_ptr<IAudioOut> MakeSystemAudioOut() { return std::make_shared<TNullAudioOut>(); }
const char* SystemAudioName() { return "none"; }
}  // namespace torvex

#endif
