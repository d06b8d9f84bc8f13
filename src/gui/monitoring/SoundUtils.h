#pragma once

// The alert tune player: six notes on a playing thread, through the audio
// output, with the end reported on the UI thread.

#include "core/platform/Tune.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvex {

class TBeepPlayer final {
public:
    TBeepPlayer();
    // Stops a tune in progress without firing OnComplete: the owner is going away.
    ~TBeepPlayer();
    TBeepPlayer(const TBeepPlayer&) = delete;
    TBeepPlayer& operator=(const TBeepPlayer&) = delete;

    // Stops a tune in progress (OnComplete fires for it), then starts the tune.
    void Play();
    // The same with notes of the caller's (a single short beep, say).
    void Play(std::vector<TToneNote> notes);
    // Asks the tune to end, wakes it and waits for it, then cleans up and
    // fires OnComplete as when it ends by itself. Nothing when idle.
    void Stop();
    bool IsPlaying() const { return Thread.joinable(); }
    // The error that ended the last tune, empty if none.
    const std::string& ErrorText() const { return Error; }

    // On the UI thread, after the tune ended or was stopped.
    std::function<void(TBeepPlayer&)> OnComplete;

private:
    struct TPlay;
    void Finished();

    std::shared_ptr<TPlay> Current;
    std::thread Thread;
    std::string Error;
    std::shared_ptr<char> Alive = std::make_shared<char>();
};

}  // namespace torvex
