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

namespace torvex {

namespace {

std::atomic<int> WorkersRunning{0};

}  // namespace

// Shared by the queue thread and its workers, so that a worker which outlives
// the queue (stuck in a call past the shutdown limit) still has it.
struct TTransQueueThread::TCore {
    explicit TCore(TQueueLogin login) : Login(std::move(login)) {}

    const TQueueLogin Login;

    mutable std::mutex Lock;
    std::condition_variable Wake;  // requests, free sessions, UI calls, the end
    std::deque<std::shared_ptr<TRequest>> Pending;
    std::vector<std::shared_ptr<TBetfairAPI>> Sessions;
    std::vector<const TBetfairAPI*> Busy;
    bool TerminateFlag = false;
    TDateTime ShutdownDeadline;  // counted from the moment the queue is told to stop
    bool FinishedFlag = false;
    unsigned UiCallsPosted = 0;
    // Set on the UI thread once nobody waits for callbacks any more; read there too.
    std::atomic<bool> Closed{false};

    bool IsBusy(const TBetfairAPI* s) const {
        return std::find(Busy.begin(), Busy.end(), s) != Busy.end();
    }
    void Release(const TBetfairAPI* s) {
        Busy.erase(std::remove(Busy.begin(), Busy.end(), s), Busy.end());
    }
    void DropSession(const TBetfairAPI* s) {
        Sessions.erase(std::remove_if(Sessions.begin(), Sessions.end(),
                                      [s](const auto& p) { return p.get() == s; }),
                       Sessions.end());
    }
    // A session no worker uses, a logged-in one first; null when none.
    std::shared_ptr<TBetfairAPI> FreeSession() const {
        std::shared_ptr<TBetfairAPI> any;
        for (const auto& s : Sessions) {
            if (IsBusy(s.get()))
                continue;
            if (s->IsLoggedIn())
                return s;
            if (!any)
                any = s;
        }
        return any;
    }

    // Runs `fn` on the UI thread and waits for it. A UI thread blocked in
    // WaitFor is woken to serve it. Dropped once the queue is closed.
    void CallOnUi(const std::function<void()>& fn) {
        if (UiDispatcher().IsUiThread()) {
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
        Wake.notify_all();
        result.get();
    }

    // OnFinished (its exceptions ignored), then OnDone, on the UI thread.
    void Report(const std::shared_ptr<TRequest>& req, std::exception_ptr error,
                const std::string& text) {
        try {
            CallOnUi([&] {
                if (auto* t = dynamic_cast<TTransReq*>(req.get()))
                    t->Result = text;
                if (req->OnFinished) {
                    try {
                        req->OnFinished(*req, error);
                    } catch (...) {
                        // The request's outcome is OnDone's to handle.
                    }
                }
                if (req->OnDone)
                    req->OnDone(*req, error);
            });
        } catch (...) {
            // OnDone's own failure has nobody to go to on this thread.
        }
    }

    std::shared_ptr<TBetfairAPI> NewSession() const {
        auto s = std::make_shared<TBetfairAPI>();
        if (Login.Endpoints)
            s->SetEndpoints(*Login.Endpoints);
        s->SetDataRequestManager(Login.Manager ? Login.Manager : ExchangeRequestManager());
        s->SetProxy(Login.UseProxy, Login.ProxyHost, Login.ProxyPort, Login.UseProxyAuth,
                    Login.ProxyUser, Login.ProxyPassword);
        return s;
    }
};

namespace {

void Execute(TRequest& req, TBetfairAPI& session, std::string& text) {
    if (auto* p = dynamic_cast<TPlaceReq*>(&req)) {
        if (!session.PlaceBets(p->Bets, p->WithdrawalSequenceNumber, text))
            throw ETorvexError("Unable to place bet(s)!");
    } else if (auto* c = dynamic_cast<TCancelReq*>(&req)) {
        std::string ids;
        for (const auto& l : SplitLines(c->Bets)) {
            TPlacedBetLine bet;
            if (ParsePlacedBetLine(l, bet)) {
                if (!ids.empty())
                    ids += "\r\n";
                ids += std::to_string(bet.BetId);
            }
        }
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

// The worker: one request over one session, then the report on the UI thread.
// Its own references keep the core, the session and the request alive for as
// long as a stuck call lasts.
void RunWorker(std::shared_ptr<TTransQueueThread::TCore> core, std::shared_ptr<TRequest> req,
               std::shared_ptr<TBetfairAPI> session) {
    std::string text;
    std::exception_ptr error;
    try {
        if (!session->IsLoggedIn()) {
            try {
                const TQueueLogin& l = core->Login;
                session->LoginLocal(l.UserName, l.Password, l.CurrencyCode, l.Site);
            } catch (...) {
                // The next request makes a fresh session.
                std::scoped_lock lock(core->Lock);
                core->DropSession(session.get());
                throw;
            }
        }
        Execute(*req, *session, text);
    } catch (...) {
        error = std::current_exception();
    }
    core->Report(req, error, text);
    {
        std::scoped_lock lock(core->Lock);
        core->Release(session.get());
    }
    core->Wake.notify_all();
}

void Dispatch(const std::shared_ptr<TTransQueueThread::TCore>& core,
              const std::shared_ptr<TRequest>& req, const std::shared_ptr<TBetfairAPI>& session) {
    {
        std::scoped_lock lock(core->Lock);
        core->Busy.push_back(session.get());
    }
    try {
        core->CallOnUi([&] {
            req->StartTime = Clock().Now();
            if (req->OnStarted)
                req->OnStarted(*req);
        });
        ++WorkersRunning;
        try {
            std::thread([core, req, session]() mutable {
                RunWorker(std::move(core), std::move(req), std::move(session));
                // Counted down only once the references are gone.
                --WorkersRunning;
            }).detach();
        } catch (...) {
            --WorkersRunning;
            throw;
        }
    } catch (...) {
        {
            std::scoped_lock lock(core->Lock);
            core->Release(session.get());
        }
        core->Report(req, std::current_exception(), std::string());
    }
}

// Logs out every session once its worker has returned, for at most the limit.
void Shutdown(TTransQueueThread::TCore& c) {
    const std::shared_ptr<IClock> clock = ClockPtr();
    std::unique_lock lock(c.Lock);
    const TDateTime deadline = c.ShutdownDeadline;
    for (;;) {
        std::vector<std::shared_ptr<TBetfairAPI>> idle;
        for (size_t i = c.Sessions.size(); i-- > 0;)
            if (!c.IsBusy(c.Sessions[i].get())) {
                idle.push_back(c.Sessions[i]);
                c.Sessions.erase(c.Sessions.begin() + static_cast<std::ptrdiff_t>(i));
            }
        if (!idle.empty()) {
            lock.unlock();
            for (auto& s : idle) {
                try {
                    s->Logout();
                } catch (...) {
                    // Shutdown goes on whatever a session says.
                }
            }
            idle.clear();
            lock.lock();
        }
        if (c.Sessions.empty() || clock->Now() >= deadline)
            return;
        c.Wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void QueueLoop(const std::shared_ptr<TTransQueueThread::TCore>& core) {
    for (;;) {
        std::shared_ptr<TRequest> req;
        std::shared_ptr<TBetfairAPI> session;
        {
            std::unique_lock lock(core->Lock);
            core->Wake.wait(lock, [&] {
                return core->TerminateFlag ||
                       (!core->Pending.empty() &&
                        (core->Sessions.empty() || core->FreeSession()));
            });
            if (core->TerminateFlag)
                break;
            req = core->Pending.front();
            session = core->FreeSession();
        }
        if (!session) {
            try {
                session = core->NewSession();
                std::scoped_lock lock(core->Lock);
                core->Sessions.push_back(session);
            } catch (...) {
                core->Report(req, std::current_exception(), std::string());
            }
        }
        if (session)
            Dispatch(core, req, session);
        std::scoped_lock lock(core->Lock);
        auto it = std::find(core->Pending.begin(), core->Pending.end(), req);
        if (it != core->Pending.end())
            core->Pending.erase(it);
    }
    try {
        Shutdown(*core);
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
    C->Sessions.clear();
}

void TTransQueueThread::Start() {
    if (Thread.joinable())
        return;
    auto core = C;
    Thread = std::thread([core] {
        QueueLoop(core);
        {
            std::scoped_lock lock(core->Lock);
            core->FinishedFlag = true;
        }
        core->Wake.notify_all();
    });
}

void TTransQueueThread::Enqueue(std::shared_ptr<TRequest> request) {
    {
        std::scoped_lock lock(C->Lock);
        if (C->TerminateFlag)
            throw ETorvexError("Queue has terminated.");
        C->Pending.push_back(std::move(request));
    }
    C->Wake.notify_all();
}

void TTransQueueThread::Terminate() {
    {
        std::scoped_lock lock(C->Lock);
        if (!C->TerminateFlag)
            C->ShutdownDeadline = Clock().Now() + MsToDays(ShutdownLimitMs);
        C->TerminateFlag = true;
    }
    C->Wake.notify_all();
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
                C->Wake.wait_for(lock, std::chrono::milliseconds(50), [&] {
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
    // Calls posted by the queue thread before it ended are served; a worker
    // that returns later finds the queue closed.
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
