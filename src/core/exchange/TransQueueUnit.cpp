#include "core/exchange/TransQueueUnit.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/UiThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace torvex {

namespace {

std::atomic<int> WorkersRunning{0};

}  // namespace

// A session and the one thread that runs its requests. The thread lives as
// long as the session, so a request costs a wake-up rather than a new thread.
// Every field but Session is guarded by the core's lock.
struct TSessionWorker {
    std::shared_ptr<TBetfairAPI> Session;
    std::condition_variable Wake;
    std::shared_ptr<TRequest> Job;  // handed over once OnStarted has run
    bool Busy = false;     // from dispatch until the report has run on the UI thread
    bool Calling = false;  // from dispatch until the call has returned and its report is queued
    bool Stop = false;     // the thread ends once it is not busy
};

// Shared by the queue thread, the UI thread's dispatch and the workers, so
// that a worker which outlives the queue (stuck in a call past the shutdown
// limit) still has it.
//
// Requests are dispatched on the UI thread: OnStarted runs there anyway, and
// an order call is sent from there too (SendAhead), so that no thread hop lies
// between a click and the send; the worker waits for the answer.
struct TTransQueueThread::TCore : std::enable_shared_from_this<TTransQueueThread::TCore> {
    explicit TCore(TQueueLogin login) : Login(std::move(login)) {}

    const TQueueLogin Login;

    mutable std::mutex Lock;
    std::condition_variable QueueWake;  // the queue thread: termination, sessions done calling
    std::condition_variable UiWake;     // a UI thread in WaitFor: UI calls, the end
    std::deque<std::shared_ptr<TRequest>> Pending;
    std::vector<std::shared_ptr<TSessionWorker>> Sessions;
    bool StartedFlag = false;
    bool TerminateFlag = false;
    TDateTime ShutdownDeadline;  // counted from the moment the queue is told to stop
    bool FinishedFlag = false;
    bool DispatchPosted = false;
    unsigned UiCallsPosted = 0;
    // Set on the UI thread once nobody waits for callbacks any more; read there too.
    std::atomic<bool> Closed{false};

    // A session no worker uses, a logged-in one first; null when none.
    std::shared_ptr<TSessionWorker> FreeSession() const {
        std::shared_ptr<TSessionWorker> any;
        for (const auto& w : Sessions) {
            if (w->Busy)
                continue;
            if (w->Session->IsLoggedIn())
                return w;
            if (!any)
                any = w;
        }
        return any;
    }
    void DropSession(const TSessionWorker* w) {
        Sessions.erase(std::remove_if(Sessions.begin(), Sessions.end(),
                                      [w](const auto& p) { return p.get() == w; }),
                       Sessions.end());
    }

    // Has the UI thread run DispatchPending soon; many requests, one call.
    void PostDispatch() {
        {
            std::scoped_lock lock(Lock);
            if (DispatchPosted || !StartedFlag || TerminateFlag || Pending.empty())
                return;
            DispatchPosted = true;
        }
        auto self = shared_from_this();
        RunOnUiThread([self] { self->DispatchPending(); });
    }

    // Runs `fn` on the UI thread and waits for it. A UI thread blocked in
    // WaitFor is woken to serve it. Dropped once the queue is closed.
    // `posted` runs once the call is queued, before the wait.
    void CallOnUi(const std::function<void()>& fn, const std::function<void()>& posted = {}) {
        if (UiDispatcher().IsUiThread()) {
            if (posted)
                posted();
            if (!Closed)
                fn();
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> result = done->get_future();
        RunOnUiThread([this, fn, done] {
            try {
                if (!Closed)
                    fn();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        {
            std::scoped_lock lock(Lock);
            ++UiCallsPosted;
        }
        UiWake.notify_all();
        if (posted)
            posted();
        result.get();
    }

    // On the UI thread: the result text, OnFinished (its exceptions ignored),
    // then OnDone.
    static void Deliver(TRequest& req, std::exception_ptr error, const std::string& text) {
        try {
            if (auto* t = dynamic_cast<TTransReq*>(&req))
                t->Result = text;
            if (req.OnFinished) {
                try {
                    req.OnFinished(req, error);
                } catch (...) {
                    // The request's outcome is OnDone's to handle.
                }
            }
            if (req.OnDone)
                req.OnDone(req, error);
        } catch (...) {
            // OnDone's own failure has nobody to go to.
        }
    }

    // The session is free for the next request; the worker ends here when stopped.
    void Release(TSessionWorker& w) {
        {
            std::scoped_lock lock(Lock);
            w.Busy = false;
            w.Calling = false;
        }
        w.Wake.notify_one();
        QueueWake.notify_all();
    }

    std::shared_ptr<TSessionWorker> NewSession();
    // `now`: called from the code that enqueued, not from the loop.
    void DispatchPending(bool now = false);
};

namespace {

// The bet ids of a cancel request's placed-bet lines, one per line.
std::string CancelIds(const std::string& bets) {
    std::string ids;
    for (const auto& l : SplitLines(bets)) {
        TPlacedBetLine bet;
        if (ParsePlacedBetLine(l, bet)) {
            if (!ids.empty())
                ids += "\r\n";
            ids += std::to_string(bet.BetId);
        }
    }
    return ids;
}

// On the UI thread, as the request is handed to its worker: the request goes
// out from here, the thread that took the trader's click, whose core is awake
// (a worker's wakes cold and sends slower), and the worker's call only waits
// for the answer. A session that must log in first sends on its worker.
// True when something went out.
bool SendAhead(TRequest& req, TBetfairAPI& session) {
    if (!session.IsLoggedIn())
        return false;
    if (auto* p = dynamic_cast<TPlaceReq*>(&req))
        return session.SendPlaceAhead(p->Bets, p->WithdrawalSequenceNumber);
    if (auto* c = dynamic_cast<TCancelReq*>(&req))
        return session.SendCancelAhead(CancelIds(c->Bets));
    if (auto* a = dynamic_cast<TAmendReq*>(&req))
        return session.SendUpdateAhead(a->Bets, a->WithdrawalSequenceNumber);
    return false;
}

void Execute(TRequest& req, TBetfairAPI& session, std::string& text) {
    if (auto* p = dynamic_cast<TPlaceReq*>(&req)) {
        if (!session.PlaceBets(p->Bets, p->WithdrawalSequenceNumber, text))
            throw ETorvexError("Unable to place bet(s)!");
    } else if (auto* c = dynamic_cast<TCancelReq*>(&req)) {
        const std::string ids = CancelIds(c->Bets);
        if (ids.empty() && dynamic_cast<TCancelAllBetsReq*>(&req))
            throw ETorvexError("There are no Unmatched Bets for this event");
        std::string answer;
        if (!session.CancelBets(ids, answer))
            throw ETorvexError("Unable to cancel bet(s)!");
        text = MergeCancelResult(c->Bets, answer);
    } else if (auto* a = dynamic_cast<TAmendReq*>(&req)) {
        if (!session.UpdateBets(a->Bets, a->WithdrawalSequenceNumber, text))
            throw ETorvexError("Unable to amend bet(s)!");
    } else if (dynamic_cast<TLogoutReq*>(&req)) {
        session.Logout();
    } else {
        throw ETorvexError("Unknown request class!");
    }
}

// One request over the worker's session, then the report on the UI thread.
void RunRequest(TTransQueueThread::TCore& core, TSessionWorker& w,
                const std::shared_ptr<TRequest>& req) {
    TBetfairAPI& session = *w.Session;
    std::string text;
    std::exception_ptr error;
    try {
        if (!session.IsLoggedIn()) {
            try {
                const TQueueLogin& l = core.Login;
                session.LoginLocal(l.UserName, l.Password, l.CurrencyCode, l.Site);
            } catch (...) {
                // The next request makes a fresh session; this worker ends.
                std::scoped_lock lock(core.Lock);
                core.DropSession(&w);
                w.Stop = true;
                throw;
            }
        }
        Execute(*req, session, text);
    } catch (...) {
        error = std::current_exception();
    }
    // Once the report is queued on the UI thread, a shutdown may log the
    // session out: the UI thread serves the report before the queue closes,
    // and a completion that logs out itself does not wait for its own end.
    auto callDone = [&] {
        {
            std::scoped_lock lock(core.Lock);
            w.Calling = false;
        }
        core.QueueWake.notify_all();
    };
    bool reported = false;
    try {
        core.CallOnUi(
            [&] {
                reported = true;
                TTransQueueThread::TCore::Deliver(*req, error, text);
                core.Release(w);
                // Here, so that the next request's OnStarted follows this one's OnDone.
                core.DispatchPending();
            },
            callDone);
    } catch (...) {
        // Nothing is thrown out of the call; a failed post is handled below.
    }
    if (!reported)
        core.Release(w);  // the queue is closed: the callbacks were dropped
}

// The session's thread: waits for a request, runs it, until it is stopped.
void WorkerLoop(std::shared_ptr<TTransQueueThread::TCore> core, std::shared_ptr<TSessionWorker> w) {
    for (;;) {
        std::shared_ptr<TRequest> req;
        {
            std::unique_lock lock(core->Lock);
            w->Wake.wait(lock, [&] { return w->Job || (w->Stop && !w->Busy); });
            if (!w->Job)
                break;
            req = std::move(w->Job);
        }
        RunRequest(*core, *w, req);
    }
}

}  // namespace

std::shared_ptr<TSessionWorker> TTransQueueThread::TCore::NewSession() {
    auto w = std::make_shared<TSessionWorker>();
    auto s = std::make_shared<TBetfairAPI>();
    if (Login.Endpoints)
        s->SetEndpoints(*Login.Endpoints);
    s->SetDataRequestManager(Login.Manager ? Login.Manager : ExchangeRequestManager());
    s->SetProxy(Login.UseProxy, Login.ProxyHost, Login.ProxyPort, Login.UseProxyAuth,
                Login.ProxyUser, Login.ProxyPassword);
    w->Session = std::move(s);
    ++WorkersRunning;
    try {
        std::thread([core = shared_from_this(), w]() mutable {
            WorkerLoop(std::move(core), std::move(w));
            // Counted down only once the references are gone.
            --WorkersRunning;
        }).detach();
    } catch (...) {
        --WorkersRunning;
        throw;
    }
    return w;
}

// On the UI thread: hands waiting requests to free sessions in arrival order.
// OnStarted runs before the worker gets the request, so a failing OnStarted
// fails the request unsent. Dispatching `now`, nothing but OnStarted runs
// inside the caller's call: a request that needs a new session is left to the
// loop, and a failed start is reported from there.
void TTransQueueThread::TCore::DispatchPending(bool now) {
    for (;;) {
        std::shared_ptr<TRequest> req;
        std::shared_ptr<TSessionWorker> w;
        bool create = false;
        {
            std::scoped_lock lock(Lock);
            if (!now)
                DispatchPosted = false;
            if (!StartedFlag || TerminateFlag || Closed || Pending.empty())
                return;
            w = FreeSession();
            if (!w) {
                if (!Sessions.empty() || now)
                    return;  // the busy session's report dispatches again; the loop makes sessions
                create = true;
            }
            req = Pending.front();
            if (!create) {
                Pending.pop_front();
                w->Busy = true;
                w->Calling = true;
            }
        }
        if (create) {
            try {
                auto fresh = NewSession();
                std::scoped_lock lock(Lock);
                Sessions.push_back(std::move(fresh));
            } catch (...) {
                const auto error = std::current_exception();
                {
                    std::scoped_lock lock(Lock);
                    auto it = std::find(Pending.begin(), Pending.end(), req);
                    if (it != Pending.end())
                        Pending.erase(it);
                }
                Deliver(*req, error, std::string());
            }
            continue;
        }
        try {
            req->StartTime = Clock().Now();
            if (req->OnStarted)
                req->OnStarted(*req);
        } catch (...) {
            {
                std::scoped_lock lock(Lock);
                w->Calling = false;  // nothing was sent: a shutdown need not wait
            }
            QueueWake.notify_all();
            auto report = [self = shared_from_this(), req, w, error = std::current_exception()] {
                Deliver(*req, error, std::string());
                self->Release(*w);  // after OnDone, as for a request that ran
            };
            if (!now) {
                report();
                continue;
            }
            RunOnUiThread([report, self = shared_from_this(), w] {
                if (self->Closed) {
                    self->Release(*w);  // nobody waits for the callbacks any more
                    return;
                }
                report();
                self->DispatchPending();
            });
            return;
        }
        // What the send woke (an exchange on this computer) runs before the
        // worker is woken to wait for the answer.
        if (SendAhead(*req, *w->Session))
            std::this_thread::yield();
        {
            std::scoped_lock lock(Lock);
            w->Job = std::move(req);
        }
        w->Wake.notify_one();
        // The worker often wakes on this core: without a yield it waits for
        // the UI thread's repaint (a millisecond or more in one call of ten).
        std::this_thread::yield();
    }
}

namespace {

// Logs out every session once its call has returned, for at most the limit.
void Shutdown(TTransQueueThread::TCore& c) {
    const std::shared_ptr<IClock> clock = ClockPtr();
    std::unique_lock lock(c.Lock);
    const TDateTime deadline = c.ShutdownDeadline;
    for (;;) {
        std::vector<std::shared_ptr<TSessionWorker>> idle;
        for (size_t i = c.Sessions.size(); i-- > 0;)
            if (!c.Sessions[i]->Calling) {
                idle.push_back(c.Sessions[i]);
                idle.back()->Stop = true;
                c.Sessions.erase(c.Sessions.begin() + static_cast<std::ptrdiff_t>(i));
            }
        if (!idle.empty()) {
            lock.unlock();
            for (auto& w : idle) {
                w->Wake.notify_one();
                try {
                    w->Session->Logout();
                } catch (...) {
                    // Shutdown goes on whatever a session says.
                }
            }
            idle.clear();
            lock.lock();
        }
        if (c.Sessions.empty() || clock->Now() >= deadline)
            break;
        c.QueueWake.wait_for(lock, std::chrono::milliseconds(10));
    }
    // Sessions stuck in a call: their workers end when the call returns.
    for (auto& w : c.Sessions) {
        w->Stop = true;
        w->Wake.notify_one();
    }
}

void QueueLoop(TTransQueueThread::TCore& core) {
    {
        std::unique_lock lock(core.Lock);
        core.QueueWake.wait(lock, [&] { return core.TerminateFlag; });
    }
    try {
        Shutdown(core);
    } catch (...) {
        // Errors during shutdown are of no use to anybody.
    }
}

}  // namespace

TTransQueueThread::TTransQueueThread(TQueueLogin login)
    : C(std::make_shared<TCore>(std::move(login))) {}

TTransQueueThread::~TTransQueueThread() {
    Terminate();
    WaitFor();
    std::scoped_lock lock(C->Lock);
    C->Pending.clear();
    for (auto& w : C->Sessions) {
        w->Stop = true;
        w->Wake.notify_one();
    }
    C->Sessions.clear();
}

void TTransQueueThread::Start() {
    if (Thread.joinable())
        return;
    auto core = C;
    Thread = std::thread([core] {
        QueueLoop(*core);
        {
            std::scoped_lock lock(core->Lock);
            core->FinishedFlag = true;
        }
        core->UiWake.notify_all();
    });
    {
        std::scoped_lock lock(C->Lock);
        C->StartedFlag = true;
    }
    C->PostDispatch();  // requests enqueued before the start
}

void TTransQueueThread::Enqueue(std::shared_ptr<TRequest> request, bool callerDispatches) {
    {
        std::scoped_lock lock(C->Lock);
        if (C->TerminateFlag)
            throw ETorvexError("Queue has terminated.");
        C->Pending.push_back(std::move(request));
    }
    if (!callerDispatches)
        C->PostDispatch();
}

void TTransQueueThread::DispatchNow() {
    if (UiDispatcher().IsUiThread())
        C->DispatchPending(true);
    // What could not start here is the loop's: posted after the send, not before.
    C->PostDispatch();
}

void TTransQueueThread::Terminate() {
    {
        std::scoped_lock lock(C->Lock);
        if (!C->TerminateFlag)
            C->ShutdownDeadline = Clock().Now() + MsToDays(ShutdownLimitMs);
        C->TerminateFlag = true;
    }
    C->QueueWake.notify_all();
}

bool TTransQueueThread::Terminated() const {
    std::scoped_lock lock(C->Lock);
    return C->TerminateFlag;
}

bool TTransQueueThread::Finished() const {
    std::scoped_lock lock(C->Lock);
    return C->FinishedFlag;
}

void TTransQueueThread::WaitFor() {
    if (Thread.joinable()) {
        unsigned served = 0;
        for (;;) {
            {
                std::unique_lock lock(C->Lock);
                // The 50 ms cap only bounds how long a Qt event that is not
                // one of ours waits; our own calls wake this at once.
                C->UiWake.wait_for(lock, std::chrono::milliseconds(50), [&] {
                    return C->FinishedFlag || C->UiCallsPosted != served;
                });
                served = C->UiCallsPosted;
                if (C->FinishedFlag)
                    break;
            }
            ProcessUiCalls();
        }
        Thread.join();
    }
    // Calls posted by the workers before the queue thread ended are served; a
    // worker that returns later finds the queue closed.
    ProcessUiCalls();
    C->Closed = true;
}

std::vector<std::shared_ptr<TRequest>> TTransQueueThread::PendingRequests() const {
    std::scoped_lock lock(C->Lock);
    return {C->Pending.begin(), C->Pending.end()};
}

int TTransQueueThread::SessionCount() const {
    std::scoped_lock lock(C->Lock);
    return static_cast<int>(C->Sessions.size());
}

int TTransQueueThread::RunningWorkers() { return WorkersRunning.load(); }

}  // namespace torvex
