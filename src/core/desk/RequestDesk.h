#pragma once

// The desk's side of the transaction queue: the last rewriting of a request's
// lines at sending time, the requests in flight that the automation asks
// about, their release, and the in-play progress lines. Lives on the UI thread.

#include "core/desk/DeskEvents.h"
#include "core/desk/InPlayProgress.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/exchange/TransQueueUnit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TOptions;

class TRequestDesk final {
public:
    // The options are read at sending time.
    TRequestDesk(const TOptions& options, IDeskEvents& events);
    // Stops the queue (serving its callbacks meanwhile).
    ~TRequestDesk();
    TRequestDesk(const TRequestDesk&) = delete;
    TRequestDesk& operator=(const TRequestDesk&) = delete;

    // A new queue for a new session; a running one is stopped first.
    void StartQueue(TQueueLogin login);
    // Stops the queue and waits for it while serving its callbacks, at most
    // its shutdown limit beyond the calls in progress. Requests that will
    // never complete now leave InFlightRequests.
    void StopQueue();
    // Stops the queue without waiting: the UI thread goes on with its work
    // (and serves the queue's callbacks) while a call stuck at the exchange
    // holds the queue up to its shutdown limit; the end is checked on a UI
    // timer. StopQueue finishes any of these at once.
    void BeginStopQueue();
    bool QueueStopping() const { return !Stopping.empty(); }
    TTransQueueThread* Queue() const { return QueueThread.get(); }

    // Rewrites the request's lines, hands it to the queue and lists it as in
    // flight; while in play it gets a progress line. Throws "Queue has
    // terminated." without a running queue (the request is then not listed).
    void SubmitRequest(std::shared_ptr<TRequest> request);

    // SubmitRequest with the request's completion: `done` runs on the UI
    // thread when the request comes back, as long as `owner` (the part that
    // sent it) and this desk live; the request leaves InFlightRequests after
    // it, whatever `done` did. An exception out of `done` is dropped: a part
    // shows its own errors.
    using TCompletion = std::function<void(TRequest& request, std::exception_ptr error)>;
    void Submit(std::shared_ptr<TRequest> request, std::weak_ptr<const void> owner, TCompletion done);

    // Order lines get persistence "IP" while the market is in play; other
    // lines stay; the text comes back trimmed. Not in play: unchanged.
    // The market's state decides (0: the displayed market).
    std::string ApplyInPlayPersistence(const std::string& lines, std::int64_t marketId = 0) const;

    // The sending-time rewrite of SubmitRequest: order lines of a place
    // request get the grid's reset count (when the selection has a row), the
    // withdrawal word of their side and the in-play flag; amend lines the
    // reset count.
    void PrepareLines(TRequest& request) const;

    // Takes the request out of InFlightRequests (and its progress line) and
    // drops the desk's reference; a request not listed is fine. Never throws.
    void ReleaseRequest(TRequest* request) noexcept;
    // Runs for each listed request as it is released, its answer in hand: a
    // monitor's record of what the desk sent (torvex-day). Requests dropped
    // unanswered at a queue's stop do not pass here. Must not throw.
    std::function<void(const TRequest& request)> OnReleased;

    const std::vector<std::shared_ptr<TRequest>>& InFlightRequests() const { return InFlight; }
    // The market id a request carries; 0 for one of no market.
    static std::int64_t MarketOf(const TRequest& request);
    // By the trade book's ids of pairs and pending bets.
    bool HasAutoSLPlaceFor(std::uint64_t pairId) const;
    bool HasAutoSLCancelFor(std::uint64_t pairId) const;
    bool HasCloseTradeFor(std::uint64_t pairId) const;
    bool HasPendingBetsRequestFor(std::uint64_t pendingBetId) const;
    bool HasFillOrKillCancelFor(std::int64_t betId) const;

    TInPlayProgress& InPlayProgress() { return Progress; }

private:
    int CurrentInplayDelay(std::int64_t marketId) const { return Events.InplayDelay(marketId); }
    const TOptions& Options() const { return FOptions; }
    void StartWaitCursor();

    const TOptions& FOptions;
    IDeskEvents& Events;
    std::unique_ptr<TTransQueueThread> QueueThread;
    std::vector<std::unique_ptr<TTransQueueThread>> Stopping;
    bool StopCheckPosted = false;
    // Checked by the stop timer: the desk may be gone.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    void CheckStopping();
    // Requests that will never complete leave the list: those of the queue
    // `of` when given, else all.
    void ForgetUnfinished(const TTransQueueThread* of = nullptr);
    std::vector<std::shared_ptr<TRequest>> InFlight;
    // The queue each listed request went to: a queue that stops while the
    // next session's runs takes only its own requests with it.
    std::vector<std::pair<const TRequest*, const TTransQueueThread*>> QueueOf;
    TInPlayProgress Progress;
};

}  // namespace torvex
