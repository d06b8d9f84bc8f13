#pragma once

// Plays a wave file through the audio output on a playing thread and reports
// the end on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace torvex {

class TWavePlayer final {
public:
    TWavePlayer();
    // Stops the sound without firing OnComplete: the owner is going away.
    ~TWavePlayer();
    TWavePlayer(const TWavePlayer&) = delete;
    TWavePlayer& operator=(const TWavePlayer&) = delete;

    std::string FileName;

    // Plays FileName from the start; while playing, stops and plays again
    // once the stop has completed. Throws EWaveError / EAudioError with the
    // text of the step that failed; the file is closed either way.
    void Play();
    // Ends the sound; OnComplete follows on the UI thread. Cancels a pending play-again.
    void Stop();
    // A device is open: from Play until the completion has been handled.
    bool IsPlaying() const { return Current != nullptr; }
    // Why the play-again after a stop failed (there was no caller to throw to).
    const std::string& ErrorText() const { return Error; }

    // On the UI thread when a sound has ended or was stopped.
    std::function<void(TWavePlayer&)> OnComplete;

private:
    struct TPlayback;
    void Abort();
    void Done();

    std::unique_ptr<TPlayback> Current;
    bool PlayAgain = false;
    std::string Error;
    std::shared_ptr<char> Alive = std::make_shared<char>();
};

}  // namespace torvex
