/*
 * Plays a wave file on a thread of its own. Play opens and reads the file on the calling thread,
 * then starts a worker that only writes and drains the stream. The worker's last act is to post a
 * completion to the UI thread, where Done joins it, frees the playback and fires OnComplete. The
 * worker uses raw pointers into the playback, so the destructor and Done both join before freeing
 * it.
 */
#include "gui/monitoring/WavePlayer.h"

#include "core/platform/UiThread.h"
#include "core/platform/WaveFile.h"
#include "gui/monitoring/AudioOut.h"

#include <thread>
#include <vector>

namespace torvex {

struct TWavePlayer::TPlayback {
    std::shared_ptr<IAudioOut> Out;  // keeps the output alive as long as its stream
    std::unique_ptr<IAudioStream> Stream;
    std::vector<std::uint8_t> Samples;
    std::thread Thread;
};

TWavePlayer::TWavePlayer() = default;

TWavePlayer::~TWavePlayer() {
    // Expires the weak pointers in completions already queued, which then do nothing instead of
    // reaching into a destroyed player.
    Alive.reset();
    if (Current) {
        Current->Stream->Abort();
        Current->Thread.join();
    }
}

void TWavePlayer::Play() {
    if (IsPlaying()) {
        // Only notes the wish and ends the current sound; Done calls Play again once the old
        // device is closed.
        PlayAgain = true;
        Abort();
        return;
    }
    Error.clear();
    auto p = std::make_unique<TPlayback>();
    p->Out = AudioOut();
    TWaveFile file(FileName);
    const TWaveFormat format = file.ReadFormat();
    if (!p->Out->CanPlay(format))
        throw EWaveError("Can't play format");
    file.FindData();
    p->Stream = p->Out->Open(format);
    p->Samples = file.ReadData();
    // A trailing part of a frame cannot be played.
    p->Samples.resize(p->Samples.size() - p->Samples.size() % format.BlockAlign);

    IAudioStream* stream = p->Stream.get();
    const std::uint8_t* data = p->Samples.data();
    const std::size_t size = p->Samples.size();
    // Tells the completion which playback it belongs to; it is compared with Current and not
    // dereferenced.
    TPlayback* self = p.get();
    std::weak_ptr<char> alive = Alive;
    try {
        p->Thread = std::thread([this, stream, data, size, self, alive] {
            try {
                stream->Write(data, size);
                stream->Drain();
            } catch (const std::exception&) {
                // A device that fails mid-sound just ends it; the completion follows as usual.
            }
            RunOnUiThread([this, self, alive] {
                if (alive.lock() && Current.get() == self)
                    Done();
            });
        });
    } catch (const std::system_error&) {
        throw EAudioError("Failed to write to device");
    }
    Current = std::move(p);
}

void TWavePlayer::Stop() {
    PlayAgain = false;
    Abort();
}

void TWavePlayer::Abort() {
    if (Current)
        Current->Stream->Abort();
}

void TWavePlayer::Done() {
    Current->Thread.join();
    Current.reset();  // closes the device, frees the samples
    if (OnComplete)
        OnComplete(*this);
    // Tested after OnComplete, so a Stop called from that handler still cancels the replay.
    if (PlayAgain) {
        PlayAgain = false;
        try {
            Play();
        } catch (const std::exception& e) {
            Error = e.what();
        }
    }
}

}  // namespace torvex
