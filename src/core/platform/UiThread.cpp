/*
 * Carries calls from any thread to the UI thread through a replaceable dispatcher. The free
 * functions ask UiDispatcher for the current one, which is Qt's event loop unless another was set.
 * TQueueDispatcher needs no event loop: it collects calls under a lock, and they run only when
 * RunFor or ProcessPending is called.
 */
#include "core/platform/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace torvex {

namespace {

class TQtDispatcher final : public IUiDispatcher {
public:
    void Post(std::function<void()> fn) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;  // no UI thread any more: the application is shutting down
        // Queued even when already on the UI thread, so `fn` never runs inside Post itself.
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }

    void PostDelayed(int ms, std::function<void()> fn) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (!IsUiThread()) {
            // The timer belongs to the thread that starts it.
            Post([this, ms, fn = std::move(fn)]() mutable { PostDelayed(ms, std::move(fn)); });
            return;
        }
        QTimer::singleShot(ms, app, std::move(fn));
    }

    bool IsUiThread() const override {
        QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    void ProcessPending() override {
        if (IsUiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

TQtDispatcher& QtDispatcher() {
    static TQtDispatcher d;
    return d;
}

// Not owned: whoever sets a dispatcher must keep it alive while it can still be used. Null selects
// Qt's.
std::atomic<IUiDispatcher*> CurrentDispatcher{nullptr};

}  // namespace

IUiDispatcher& UiDispatcher() {
    // Pairs with the release store, so a thread that sees the pointer also sees the finished
    // object behind it.
    IUiDispatcher* d = CurrentDispatcher.load(std::memory_order_acquire);
    return d ? *d : QtDispatcher();
}

void SetUiDispatcher(IUiDispatcher* dispatcher) {
    CurrentDispatcher.store(dispatcher, std::memory_order_release);
}

void RunOnUiThread(std::function<void()> fn) { UiDispatcher().Post(std::move(fn)); }

void RunOnUiThreadAfter(int ms, std::function<void()> fn) {
    UiDispatcher().PostDelayed(ms, std::move(fn));
}

void RunOnUiThreadAndWait(const std::function<void()>& fn) {
    IUiDispatcher& d = UiDispatcher();
    // Waiting here for a call queued to this same thread would block forever, so it runs directly.
    if (d.IsUiThread()) {
        fn();
        return;
    }
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    d.Post([fn, done] {
        try {
            fn();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Blocks until the call has run, and rethrows here what `fn` threw there.
    result.get();
}

void ProcessUiCalls() { UiDispatcher().ProcessPending(); }

struct TQueueDispatcher::TImpl {
    using TTime = std::chrono::steady_clock::time_point;

    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::function<void()>> Calls;
    std::multimap<TTime, std::function<void()>> Delayed;  // by due time, then order posted
    // The thread that constructs the dispatcher counts as its UI thread.
    std::thread::id Owner = std::this_thread::get_id();

    // Under Lock: delayed calls that are due join the posted ones.
    void TakeDue(TTime now) {
        while (!Delayed.empty() && Delayed.begin()->first <= now) {
            Calls.push_back(std::move(Delayed.begin()->second));
            Delayed.erase(Delayed.begin());
        }
    }
};

TQueueDispatcher::TQueueDispatcher() : Impl(new TImpl) {}

TQueueDispatcher::~TQueueDispatcher() { delete Impl; }

void TQueueDispatcher::Post(std::function<void()> fn) {
    // Notified under the lock: once the owner has drained the queue it may
    // destroy the dispatcher, and a poster must not touch it after that.
    std::scoped_lock lock(Impl->Lock);
    Impl->Calls.push_back(std::move(fn));
    Impl->Ready.notify_all();
}

void TQueueDispatcher::PostDelayed(int ms, std::function<void()> fn) {
    std::scoped_lock lock(Impl->Lock);
    Impl->Delayed.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                          std::move(fn));
    // The new call may be due before the moment a waiting RunFor had planned to wake, so it must
    // work that out again.
    Impl->Ready.notify_all();
}

bool TQueueDispatcher::IsUiThread() const { return std::this_thread::get_id() == Impl->Owner; }

void TQueueDispatcher::ProcessPending() { RunFor(0); }

// Waits at most `ms` for something to run, runs one batch and returns its size. It does not stay
// for the full time: with a call already queued, RunFor(1000) returns as soon as the batch is
// done. Zero or less takes only what is ready now.
int TQueueDispatcher::RunFor(int ms) {
    std::deque<std::function<void()>> batch;
    {
        using namespace std::chrono;
        std::unique_lock lock(Impl->Lock);
        const auto until = steady_clock::now() + milliseconds(std::max(ms, 0));
        for (;;) {
            const auto now = steady_clock::now();
            Impl->TakeDue(now);
            // Due calls are collected before the deadline is tested, so one due exactly at the end
            // still runs.
            if (!Impl->Calls.empty() || now >= until)
                break;
            // Sleeps until the deadline or the next delayed call, whichever is sooner; an early or
            // false wake just goes round the loop again.
            auto wake = until;
            if (!Impl->Delayed.empty())
                wake = std::min(wake, Impl->Delayed.begin()->first);
            Impl->Ready.wait_until(lock, wake);
        }
        // Taken out so that the calls run without the lock and may post again themselves. What
        // they post waits for the next RunFor, so a call that reposts itself can't keep this one
        // going.
        batch.swap(Impl->Calls);
    }
    for (auto& fn : batch)
        fn();
    return static_cast<int>(batch.size());
}

}  // namespace torvex
