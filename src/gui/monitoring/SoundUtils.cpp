#include "gui/monitoring/SoundUtils.h"

#include "core/exchange/CallLog.h"
#include "core/platform/Clock.h"
#include "core/platform/Tune.h"
#include "core/platform/UiThread.h"
#include "gui/monitoring/AudioOut.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace torvex {

// What the playing thread shares with the player.
struct TBeepPlayer::TPlay {
    std::mutex Lock;
    std::condition_variable Wake;
    std::vector<TToneNote> Notes;
    bool StopRequested = false;
    IAudioStream* Stream = nullptr;  // while open, so that Stop can cut a note short
    std::string Error;

    bool Stopping() {
        std::scoped_lock l(Lock);
        return StopRequested;
    }

    void RequestStop() {
        std::scoped_lock l(Lock);
        StopRequested = true;
        if (Stream)
            Stream->Abort();
        Wake.notify_all();
    }

    // The rest between notes, by the program's clock, cut short by Stop.
    void Pause(int ms) {
        const auto end = TimeMs(Clock().Now()) + ms;
        std::unique_lock l(Lock);
        while (!StopRequested) {
            const auto left = end - TimeMs(Clock().Now());
            if (left <= 0)
                break;
            // Polled in short steps: a test's manual clock moves without notice.
            Wake.wait_for(l, std::chrono::milliseconds(std::min<std::int64_t>(left, 5)));
        }
    }

    // Owns the open stream and shows it to Stop. The pointer is taken back
    // under the lock before the stream goes, on every way out (a device error
    // included), so that a Stop never aborts a stream already freed.
    class TOpenStream final {
    public:
        TOpenStream(TPlay& play, std::unique_ptr<IAudioStream> stream) : Play(play), Stream(std::move(stream)) {
            std::scoped_lock l(Play.Lock);
            if (Play.StopRequested)
                Stream->Abort();
            Play.Stream = Stream.get();
        }
        ~TOpenStream() {
            std::unique_ptr<IAudioStream> gone;
            {
                std::scoped_lock l(Play.Lock);
                Play.Stream = nullptr;
                gone = std::move(Stream);
            }
            // Closed here, out of the lock: closing a device can take a while.
        }
        TOpenStream(const TOpenStream&) = delete;
        TOpenStream& operator=(const TOpenStream&) = delete;
        IAudioStream* operator->() const { return Stream.get(); }

    private:
        TPlay& Play;
        std::unique_ptr<IAudioStream> Stream;
    };

    void Run(const std::shared_ptr<IAudioOut>& out) {
        try {
            const TOpenStream stream(*this, out->Open(ToneFormat()));
            for (std::size_t i = 0; i < Notes.size() && !Stopping(); ++i) {
                const TToneNote& note = Notes[i];
                const auto pcm = SynthesizeTone(note.Frequency, note.DurationMs);
                stream->Write(pcm.data(), pcm.size() * sizeof(pcm[0]));
                stream->Drain();
                if (note.PauseMs > 0 && i + 1 < Notes.size())
                    Pause(note.PauseMs);
            }
        } catch (const std::exception& e) {
            std::scoped_lock l(Lock);
            Error = e.what();
        }
    }
};

TBeepPlayer::TBeepPlayer() = default;

TBeepPlayer::~TBeepPlayer() {
    Alive.reset();
    if (Thread.joinable()) {
        Current->RequestStop();
        Thread.join();
    }
}

void TBeepPlayer::Play() { Play({AlertTune.begin(), AlertTune.end()}); }

void TBeepPlayer::Play(std::vector<TToneNote> notes) {
    Stop();
    auto play = std::make_shared<TPlay>();
    play->Notes = std::move(notes);
    Current = play;
    std::weak_ptr<char> alive = Alive;
    Thread = std::thread([this, play, alive, out = AudioOut()] {
        play->Run(out);
        // The notice: the player may have been stopped, restarted or destroyed meanwhile.
        RunOnUiThread([this, play, alive] {
            if (alive.lock() && Current == play)
                Finished();
        });
    });
}

void TBeepPlayer::Stop() {
    if (!Thread.joinable())
        return;
    Current->RequestStop();
    Finished();
}

void TBeepPlayer::Finished() {
    Thread.join();
    Error = Current->Error;
    Current.reset();
    if (OnComplete)
        OnComplete(*this);
}

}  // namespace torvex
