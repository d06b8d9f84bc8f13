#pragma once

// The two automatic guards of the displayed market's positions: fill-or-kill
// (a bet still unmatched some seconds after it was placed is cancelled) and
// the automatic stop loss (a matched position the price has moved against is
// closed by one bet, after its unmatched bets are cancelled). Both act on the
// trade book's pairs and pending bets, send their own requests through the
// request desk, and never act on a pair or bet that has a request in flight.
// A closing bet whose placement may have reached the exchange unseen is
// remembered here until a bets refresh settles it, for the stop loss and for
// Close Trade alike. UI thread only; time from Clock().

#include "core/desk/BetCommands.h"
#include "core/desk/DeskEvents.h"
#include "core/desk/UncertainClose.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TMarketModel;
class TOptions;
class TRequestDesk;
class TTradeBook;
class TTradingPairs;

// One watched bet of fill-or-kill.
struct TFillOrKillBetInfo final {
    std::int64_t MarketId = 0;
    std::int64_t MarketKey = 0;
    std::int64_t BetId = 0;
    TDateTime PlacedTime;
    TDateTime Expiry;   // PlacedTime + FillOrKillDelay seconds
    int MissCount = 0;  // refreshes of its market that showed the bet in neither list
};

class TGuards final {
public:
    // Refreshes that showed a watched bet in neither list before the watch goes.
    static constexpr int FillOrKillMissLimit = 10;
    // After a stop-loss request of a pair failed, the pair waits this long
    // before the next one: each completion forces a bets refresh that runs
    // the check again, and a lasting failure must not become a busy loop.
    static constexpr int RetryAfterFailureMs = 1000;

    // The options are read when the guards run (the fill-or-kill delay when a
    // watch starts). What the guards did goes to `events`; their graces count
    // from its BetsFetchStarted.
    TGuards(TMarketModel& model, TRequestDesk& desk, TTradeBook& book, const TOptions& options,
            IDeskEvents& events);
    ~TGuards();
    TGuards(const TGuards&) = delete;
    TGuards& operator=(const TGuards&) = delete;

    // ---- Fill-or-kill
    // The place completions' hook (TBetCommands and TTradeBook StartFillOrKillWatch).
    void StartFillOrKillWatch(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                              std::int64_t betId);
    // The 250 ms timer, with the unmatched list's rows: each watched bet past
    // its time gets a cancel, one in flight at a time; later scans send again
    // while it stays unmatched.
    void FillOrKillScan(const std::vector<TListedBet>& unmatched);
    // The same for a market's own unmatched bets (one not on display).
    void FillOrKillScan(std::int64_t marketKey, std::int64_t marketId,
                        const std::vector<TListedBet>& unmatched);
    bool HasFillOrKillWatchIn(std::int64_t marketId) const;
    // Seconds left of the bet's watch (0 or below once due); false without one.
    bool FillOrKillLeft(std::int64_t betId, double& seconds) const;
    // The cancel's results: the cancelled part leaves its pair, and the
    // pending leg waiting on the bet shrinks to the matched part (or goes).
    void ApplyFillOrKillCancel(std::int64_t marketId, const std::string& cancelResults);
    // After each bets refresh of the market: a bet seen fully matched ends its
    // watch; one seen in neither list for more than FillOrKillMissLimit
    // refreshes ends it too. Watches of other markets are kept.
    void ReconcileFillOrKill(std::int64_t marketKey, std::int64_t marketId,
                             const std::vector<TListedBet>& unmatched,
                             const std::vector<TListedBet>& matched);
    // At logout: the watches belong to the session.
    void DiscardFillOrKillWatches() { Watches.clear(); }
    const std::vector<TFillOrKillBetInfo>& FillOrKillWatches() const { return Watches; }

    // ---- Stop loss
    // After every applied price refresh of the displayed market, after each
    // bets refresh, and (by itself) after its own cancel completes. A call
    // made while a check runs is not lost: the check runs again at its end.
    void CheckStopLoss();
    // The same for one market, displayed or guarded in the background, on
    // its own model (asked of the desk by id).
    void CheckStopLoss(std::int64_t marketId);
    // Stop-loss passes run per market so far (whether anything triggered).
    int StopLossEvaluations(std::int64_t marketId) const {
        auto it = Evaluations.find(marketId);
        return it == Evaluations.end() ? 0 : it->second;
    }

    // ---- Closes that may be at the exchange unseen
    void AddUncertainClose(const TUncertainClose& close);
    bool CloseUncertain(TBookId pairId) const;
    // After each bets refresh of the market: a bet of the lists that is such
    // a close joins its pair; a close the lists have not shown for the grace
    // of missing bets (from a fetch that started that long after the failure)
    // is forgotten, so that the pair may be closed again. True when a bet joined a pair.
    bool ReconcileCloses(std::int64_t marketId, const std::vector<TListedBet>& unmatched,
                         const std::vector<TListedBet>& matched);
    const std::vector<TUncertainClose>& UncertainCloses() const { return Uncertain; }

    // The bets refresh's part in one call, for every fetch of the displayed
    // market that came back (IDeskEvents::BetsFetched), after the trade
    // book's CheckPendingBets and ReconcilePairs: ReconcileFillOrKill when the
    // lists were applied (changed), ReconcileCloses, CheckStopLoss.
    void AfterBetsRefresh(std::int64_t marketKey, std::int64_t marketId,
                          const std::vector<TListedBet>& unmatched,
                          const std::vector<TListedBet>& matched, bool applied = true);

private:
    TMarketModel& Model;
    TRequestDesk& Desk;
    TTradeBook& Book;
    const TOptions& Opts;
    IDeskEvents& Events;
    std::vector<TFillOrKillBetInfo> Watches;
    std::vector<TUncertainClose> Uncertain;
    struct TRetry {
        TBookId PairId = 0;
        TDateTime NotBefore;
    };
    std::vector<TRetry> Retries;
    bool FillOrKillScanRunning = false;
    bool StopLossRunning = false;
    std::vector<std::int64_t> StopLossAgain;  // markets to look at once the running check ends
    std::map<std::int64_t, int> Evaluations;
    // Their requests' completions run only while the guards live.
    std::shared_ptr<bool> Alive;

    // What one stop-loss pass sends.
    struct TStopLossBatch {
        std::string CancelLines;
        std::vector<TCancelBetInfo> CancelInfos;
        std::string CloseLines;
        std::vector<TSLBetInfo> CloseInfos;
        bool DroppedPending = false;
    };

    TDateTime LastBetsFetch() const;
    const TFillOrKillBetInfo* FindWatch(std::int64_t betId) const;
    void FillOrKillCancelDone(TCancelFoKBetsReq& request, std::exception_ptr error);
    const TMarketModel* ModelOf(std::int64_t marketId) const;
    void StopLossPass(std::int64_t marketId);
    void EvaluatePair(const TMarketModel& model, TTradingPairs& pairs, int index, TStopLossBatch& batch);
    bool PairBusy(const TTradingPair& pair, std::int64_t marketId) const;
    void RetryLater(TBookId pairId);
    void ForgetRetry(TBookId pairId);
    // A failed request holds its pairs back for a while; one that went through frees them.
    template <class TInfo>
    void NoteOutcome(const std::vector<TInfo>& infos, std::exception_ptr error);
    // True when a leg went.
    bool DropPendingOf(const TTradingPair& pair, std::int64_t marketId);
    void AutoSLCancelDone(TAutoSLCancelBetsReq& request, std::exception_ptr error);
    void AutoSLPlaceDone(TPlaceAutoSLBetsReq& request, std::exception_ptr error);
    template <class TReq>
    void Send(const std::shared_ptr<TReq>& request, void (TGuards::*done)(TReq&, std::exception_ptr));
};

}  // namespace torvex
