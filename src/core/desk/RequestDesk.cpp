#include "core/desk/RequestDesk.h"

#include "core/exchange/BFParseUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/Errors.h"
#include "core/platform/Text.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>
#include <cctype>

namespace torvex {

namespace {

// Rewrites the lines `edit` accepts, keeps the others; joined and trimmed.
template <class TEdit>
std::string RewriteLines(const std::string& text, TEdit edit) {
    std::string out, written;
    out.reserve(text.size() + 16);
    ForEachLine(text, [&](std::string_view line) {
        written.clear();
        try {
            if (!edit(line, written))
                written = line;
        } catch (const EConvertError&) {
            written = line;  // the exchange client reports it when sending
        }
        if (!out.empty())
            out += "\r\n";
        out += written;
    });
    return Trim(out);
}

template <class T>
bool AnyInFlight(const std::vector<std::shared_ptr<TRequest>>& list, T pred) {
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return pred(*r); });
}

}  // namespace

TRequestDesk::TRequestDesk(const TOptions& options, IDeskEvents& events)
    : FOptions(options), Events(events) {}

TRequestDesk::~TRequestDesk() {
    StopQueue();
    Progress.OnChanged = nullptr;
}

void TRequestDesk::StartQueue(TQueueLogin login) {
    BeginStopQueue();
    auto queue = std::make_unique<TTransQueueThread>(std::move(login));
    queue->Start();
    QueueThread = std::move(queue);
}

void TRequestDesk::StopQueue() {
    // Moved out first: a callback served while waiting may log out again.
    std::unique_ptr<TTransQueueThread> queue = std::move(QueueThread);
    std::vector<std::unique_ptr<TTransQueueThread>> stopping = std::move(Stopping);
    Stopping.clear();
    if (queue) {
        queue->Terminate();
        stopping.push_back(std::move(queue));
    }
    if (stopping.empty())
        return;
    for (auto& q : stopping)
        q->WaitFor();
    stopping.clear();
    ForgetUnfinished();
}

void TRequestDesk::BeginStopQueue() {
    std::unique_ptr<TTransQueueThread> queue = std::move(QueueThread);
    if (!queue)
        return;
    queue->Terminate();
    Stopping.push_back(std::move(queue));
    CheckStopping();
}

void TRequestDesk::CheckStopping() {
    StopCheckPosted = false;
    for (auto it = Stopping.begin(); it != Stopping.end();) {
        if ((*it)->Finished()) {
            // Its thread has ended: this serves what it posted last and joins.
            std::unique_ptr<TTransQueueThread> done = std::move(*it);
            it = Stopping.erase(it);
            done->WaitFor();
            ForgetUnfinished(done.get());
        } else {
            ++it;
        }
    }
    if (!Stopping.empty()) {
        if (!StopCheckPosted) {
            StopCheckPosted = true;
            RunOnUiThreadAfter(20, [this, alive = std::weak_ptr<bool>(Alive)] {
                if (alive.lock())
                    CheckStopping();
            });
        }
        return;
    }
    // A new session's queue keeps its own requests.
    if (!QueueThread)
        ForgetUnfinished();
}

void TRequestDesk::ForgetUnfinished(const TTransQueueThread* of) {
    // What is still listed was never started or is stuck past the limit: no
    // completion will come for it, and closing must not wait for it.
    std::vector<std::shared_ptr<TRequest>> left;
    if (!of) {
        left = std::move(InFlight);
        InFlight.clear();
        QueueOf.clear();
        Progress.Clear();
    } else {
        const auto mine = [&](const TRequest* r) {
            return std::any_of(QueueOf.begin(), QueueOf.end(),
                               [&](const auto& q) { return q.first == r && q.second == of; });
        };
        std::erase_if(InFlight, [&](const std::shared_ptr<TRequest>& r) {
            if (!mine(r.get()))
                return false;
            left.push_back(r);
            Progress.RemoveLine(r.get());
            return true;
        });
        std::erase_if(QueueOf, [of](const auto& q) { return q.second == of; });
    }
    for (const auto& r : left)
        if (r->Started())
            Events.RequestAbandoned(*r);
}

std::int64_t TRequestDesk::MarketOf(const TRequest& request) {
    const auto* trans = dynamic_cast<const TTransReq*>(&request);
    return trans ? trans->MarketKey2 : 0;
}

std::string TRequestDesk::ApplyInPlayPersistence(const std::string& lines, std::int64_t marketId) const {
    if (CurrentInplayDelay(marketId) <= 0)
        return lines;
    return RewriteLines(lines, [](std::string_view line, std::string& out) {
        TOrderLine o;
        if (!ParseOrderLine(line, o))
            return false;
        o.Persistence = bpIP;
        out = WriteOrderLine(o);
        return true;
    });
}

void TRequestDesk::PrepareLines(TRequest& request) const {
    if (auto* place = dynamic_cast<TPlaceReq*>(&request)) {
        const auto back = static_cast<TWithdrawalBehaviour>(Options().WithdrawalBackBets);
        const auto lay = static_cast<TWithdrawalBehaviour>(Options().WithdrawalLayBets);
        const std::int64_t marketId = MarketOf(request);
        const bool inPlay = CurrentInplayDelay(marketId) > 0;
        place->Bets = RewriteLines(place->Bets, [&](std::string_view line, std::string& out) {
            TOrderLine o;
            if (!ParseOrderLine(line, o))
                return false;
            int resetCount = 0;
            if (Events.ResetCount(marketId, o.SelectionId, resetCount))
                o.ExpectedSelectionResetCount = resetCount;
            o.WithdrawalBehaviour = o.Side == btBack ? back : lay;
            o.CancelIfSelectionReset = inPlay;
            out = WriteOrderLine(o);
            return true;
        });
    } else if (auto* amend = dynamic_cast<TAmendReq*>(&request)) {
        amend->Bets = RewriteLines(amend->Bets, [&](std::string_view line, std::string& out) {
            TAmendLine a;
            if (!ParseAmendLine(line, a))
                return false;
            int resetCount = 0;
            if (Events.ResetCount(MarketOf(request), a.SelectionId, resetCount))
                a.ExpectedSelectionResetCount = resetCount;
            out = WriteAmendLine(a);
            return true;
        });
    }
}

void TRequestDesk::Submit(std::shared_ptr<TRequest> request, std::weak_ptr<const void> owner,
                          TCompletion done) {
    if (!request)
        return;
    std::weak_ptr<bool> alive = Alive;
    request->OnDone = [this, alive, owner = std::move(owner), done = std::move(done)](
                          TRequest& sender, std::exception_ptr error) {
        if (!alive.lock())
            return;  // the desk is gone, and its list with it
        if (owner.lock() && done) {
            try {
                done(sender, error);
            } catch (...) {
                // The part's own errors are its to show; the release below must happen.
            }
        }
        ReleaseRequest(&sender);
    };
    SubmitRequest(std::move(request));
}

void TRequestDesk::SubmitRequest(std::shared_ptr<TRequest> request) {
    if (!request)
        return;
    if (!QueueThread)
        throw ETorvexError("Queue has terminated.");
    PrepareLines(*request);

    // The progress lines follow every request, whatever handlers it brings.
    TRequest* raw = request.get();
    auto started = std::move(request->OnStarted);
    request->OnStarted = [this, started](TRequest& r) {
        // The queue has just read the clock for StartTime; reading it again
        // is not free, and this runs just before the send.
        if (Progress.Active())
            Progress.RefreshCaptions(r.Started() ? r.StartTime : Clock().Now());
        if (started)
            started(r);
    };
    auto finished = std::move(request->OnFinished);
    request->OnFinished = [this, raw, finished](TRequest& r, std::exception_ptr e) {
        Progress.RemoveLine(raw);
        if (finished)
            finished(r, e);
    };

    // Everything here runs before the send, so it stays short.
    QueueThread->Enqueue(request, true);
    try {
        InFlight.push_back(request);
        QueueOf.emplace_back(raw, QueueThread.get());
        if (const int delay = CurrentInplayDelay(MarketOf(*raw)); delay > 0)
            Progress.AddLine(request, delay);
    } catch (...) {
        QueueThread->DispatchNow();  // enqueued: it must still go
        throw;
    }
    // Sent now rather than behind the loop's other events; the cursor can wait.
    QueueThread->DispatchNow();
    StartWaitCursor();
}

void TRequestDesk::StartWaitCursor() {
    Events.BusyBegan();
    // Ended by a UI timer (no thread that sleeps beside the send), which may
    // fire after this desk is gone.
    const auto end = [this, alive = std::weak_ptr<bool>(Alive)] {
        if (alive.lock())
            Events.BusyEnded();
    };
    try {
        RunOnUiThreadAfter(50, end);
    } catch (...) {
        end();
    }
}

void TRequestDesk::ReleaseRequest(TRequest* request) noexcept {
    if (!request)
        return;
    try {
        // Held until the end of this call, so that a handler running on it
        // is not pulled from under itself.
        std::shared_ptr<TRequest> keep;
        auto it = std::find_if(InFlight.begin(), InFlight.end(),
                               [request](const auto& r) { return r.get() == request; });
        if (it != InFlight.end()) {
            keep = *it;
            InFlight.erase(it);
            if (OnReleased)
                OnReleased(*keep);
        }
        QueueOf.erase(std::remove_if(QueueOf.begin(), QueueOf.end(),
                                     [request](const auto& q) { return q.first == request; }),
                      QueueOf.end());
        Progress.RemoveLine(request);
    } catch (...) {
        // Releasing is the last step of every completion; nothing may stop it.
    }
}

bool TRequestDesk::HasAutoSLPlaceFor(std::uint64_t pairId) const {
    return AnyInFlight(InFlight, [pairId](const TRequest& r) {
        auto* p = dynamic_cast<const TPlaceAutoSLBetsReq*>(&r);
        return p && p->RefersTo(pairId);
    });
}

bool TRequestDesk::HasAutoSLCancelFor(std::uint64_t pairId) const {
    return AnyInFlight(InFlight, [pairId](const TRequest& r) {
        auto* c = dynamic_cast<const TAutoSLCancelBetsReq*>(&r);
        return c && c->RefersTo(pairId);
    });
}

bool TRequestDesk::HasCloseTradeFor(std::uint64_t pairId) const {
    return AnyInFlight(InFlight, [pairId](const TRequest& r) {
        if (auto* c = dynamic_cast<const TSLCancelBetReq*>(&r))
            return c->PairId == pairId;
        if (auto* p = dynamic_cast<const TPlaceSLBetReq*>(&r))
            return p->PairId == pairId;
        return false;
    });
}

bool TRequestDesk::HasPendingBetsRequestFor(std::uint64_t pendingBetId) const {
    return AnyInFlight(InFlight, [pendingBetId](const TRequest& r) {
        auto* p = dynamic_cast<const TPlacePendingBetsReq*>(&r);
        return p && p->HoldsPendingBet(pendingBetId);
    });
}

bool TRequestDesk::HasFillOrKillCancelFor(std::int64_t betId) const {
    const std::string id = std::to_string(betId);
    return AnyInFlight(InFlight, [&id](const TRequest& r) {
        auto* c = dynamic_cast<const TCancelFoKBetsReq*>(&r);
        if (!c)
            return false;
        // The bet id is a line's first field; other fields hold digits too.
        bool found = false;
        ForEachLine(c->Bets, [&](std::string_view line) {
            found = found || line.substr(0, line.find(';')) == id;
        });
        return found;
    });
}

}  // namespace torvex
