#pragma once

// The transaction queue: bet operations run off the UI thread, in arrival
// order, over exchange sessions of the queue's own; each request's callbacks
// come back synchronously on the UI thread.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/TransCommandsUnit.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvex {

class TDataRequestManager;

// What the queue's sessions log in with.
struct TQueueLogin final {
    std::string UserName;
    std::string Password;
    std::string CurrencyCode;
    int Site = 0;
    bool UseProxy = false;
    std::string ProxyHost;
    int ProxyPort = 0;
    bool UseProxyAuth = false;
    std::string ProxyUser;
    std::string ProxyPassword;
    std::optional<TEndpoints> Endpoints;  // none: the exchange's (ExchangeEndpoints)
    TDataRequestManager* Manager = nullptr;  // null: the shared one
};

// Requests run in arrival order, each on the worker thread of a free session;
// a session serves one request at a time, and with the one session the queue
// makes, requests run one after another. A session's worker lives as long as
// the session. The UI thread hands requests to workers (OnStarted runs there
// first, and an order call is sent there as it is handed over: the worker
// waits for its answer); the queue's own thread logs the sessions out at the end.
//
// Created, started, waited for and destroyed on the UI thread. Lock order:
// the queue's lock is taken alone, never while a session's call lock is held.
class TTransQueueThread final {
public:
    // A shutdown waits this long for sessions stuck in a call.
    static constexpr int ShutdownLimitMs = 5000;

    explicit TTransQueueThread(TQueueLogin login);
    // Terminates and waits when that was not done yet; frees what is left.
    ~TTransQueueThread();
    TTransQueueThread(const TTransQueueThread&) = delete;
    TTransQueueThread& operator=(const TTransQueueThread&) = delete;

    void Start();

    // Appends a request; throws ETorvexError "Queue has terminated." once the
    // queue has been told to stop. The request is started from the UI
    // thread's loop, never inside Enqueue: its OnStarted comes later. A
    // caller that dispatches at once passes `callerDispatches` and must call
    // DispatchNow next, which leaves to the loop what it cannot start.
    void Enqueue(std::shared_ptr<TRequest> request, bool callerDispatches = false);
    // On the UI thread, once the caller is done with what it enqueued: hands
    // waiting requests to free sessions now, so that a bet does not wait
    // behind the loop's other events. OnStarted runs inside this call, and
    // an order call over a logged-in session is sent before it returns; a
    // request that needs a new session, or whose OnStarted fails, is left to
    // the loop (as is everything when called on another thread).
    void DispatchNow();

    // Tells the queue to stop: no new requests; requests not yet started are
    // never run; sessions are logged out once their workers return, for at
    // most ShutdownLimitMs (on the process clock).
    void Terminate();
    bool Terminated() const;
    // The queue thread has ended.
    bool Finished() const;

    // On the UI thread: waits for the queue thread to end while serving the
    // callbacks that the queue and its workers deliver meanwhile. Afterwards
    // a worker still stuck in a call keeps its session and request alive
    // until it returns, and its callbacks are dropped.
    void WaitFor();

    // Requests that were not started (yet); after WaitFor, those never run.
    std::vector<std::shared_ptr<TRequest>> PendingRequests() const;
    int SessionCount() const;

    // Worker threads of every queue not ended yet, stuck ones included; a
    // stopped queue's idle workers end at once.
    static int RunningWorkers();

    struct TCore;  // shared with the workers; defined in the .cpp only

private:
    std::shared_ptr<TCore> C;
    std::thread Thread;
};

}  // namespace torvex
