#pragma once

#include <functional>

namespace torvex {

// Hands work to the UI thread. The Qt dispatcher posts to the application's
// event loop; tests without an event loop (or under ThreadSanitizer) install a
// TQueueDispatcher and drain it themselves.
class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;
    virtual void Post(std::function<void()> fn) = 0;
    // Runs `fn` on the UI thread once `ms` milliseconds have passed: a timer,
    // not a thread that sleeps.
    virtual void PostDelayed(int ms, std::function<void()> fn) = 0;
    virtual bool IsUiThread() const = 0;
    // Runs what has been posted so far; called by UI-thread code that must wait
    // for a worker which in turn waits for the UI thread.
    virtual void ProcessPending() = 0;
};

// The dispatcher in use: the Qt one (bound to the thread of QCoreApplication)
// unless a test installed another.
IUiDispatcher& UiDispatcher();
void SetUiDispatcher(IUiDispatcher* dispatcher);  // nullptr restores the Qt dispatcher

// Queued: returns at once, `fn` runs later on the UI thread.
void RunOnUiThread(std::function<void()> fn);

// Queued for later: `fn` runs on the UI thread after `ms` milliseconds.
void RunOnUiThreadAfter(int ms, std::function<void()> fn);

// Synchronous: runs `fn` on the UI thread and returns when it has run; an
// exception thrown by `fn` is rethrown here. On the UI thread it runs inline.
void RunOnUiThreadAndWait(const std::function<void()>& fn);

// Runs the UI thread's pending calls (posted work and, with Qt, events) once.
void ProcessUiCalls();

// A plain, thread-safe queue of calls, drained by whoever owns it.
class TQueueDispatcher final : public IUiDispatcher {
public:
    TQueueDispatcher();
    ~TQueueDispatcher() override;
    void Post(std::function<void()> fn) override;
    void PostDelayed(int ms, std::function<void()> fn) override;
    bool IsUiThread() const override;
    void ProcessPending() override;
    // Waits up to `ms` for work (posted calls, delayed ones that fall due),
    // then runs it; returns how many calls ran.
    int RunFor(int ms);

private:
    struct TImpl;
    TImpl* Impl;
};

}  // namespace torvex
