#pragma once

// The desk's own picture of the user's positions, per market: the trading
// pairs of "Trading" placements and the pending second legs of consecutive
// trades. Bet completions record into it, every bets refresh brings it in line
// with the exchange's bet lists, and a pending leg is placed once its trigger
// bet is fully matched. UI thread only.

#include "core/desk/BetCommands.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/DeskEvents.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TMarketModel;
class TOptions;
class TRequestDesk;

// One market's pending bets.
struct TPendingBetsInfo final {
    std::int64_t MarketId = 0;
    TPendingBets PendingBets;
};

class TTradeBook final : public ITradeBook, public IBetsBook {
public:
    // How long a bet may be missing from both bet lists before it is dropped.
    static constexpr double MissingGraceSeconds = 7;

    // What happens to the book is reported to `events` (a bet missing within
    // its grace, a fill-or-kill placement, a completion); the grace counts
    // from its BetsFetchStarted.
    TTradeBook(TMarketModel& model, TRequestDesk& desk, const TOptions& options, IDeskEvents& events);
    ~TTradeBook() override;
    TTradeBook(const TTradeBook&) = delete;
    TTradeBook& operator=(const TTradeBook&) = delete;

    // ---- Recording (the bet commands' completions)
    void RecordPlacedBets(const TPlaceBetsReq& request, bool consecutive) override;
    void RecordPendingBet(const TPlaceBetsReq& request, const std::string& pendingLine,
                          const TPlacedBetLine& trigger) override;
    void ApplyCancelResults(std::int64_t marketId, const std::string& cancelResults,
                            bool forceClose) override;
    // Takes the unmatched parts the cancel results name out of the market's
    // pairs; `cancelled` sees each bet a part was cancelled from, after the
    // part went. Bets and pairs left empty are freed; with forceClose every
    // pair a result names is marked StopLossCancelDone.
    void RemoveCancelledParts(
        std::int64_t marketId, const std::string& cancelResults,
        const std::function<void(const TCancelResultLine&, TExistingBet&)>& cancelled,
        bool forceClose = false);
    void ApplyAmendResult(std::int64_t marketId, const std::string& amendLine,
                          const std::string& result) override;
    TPendingBet* FindPendingBet(TBookId betId) override;
    bool DeletePendingBet(TBookId betId) override;
    TTradingPair* FindPair(std::int64_t marketId, TBookId pairId) override;
    // Its last placement failed in a way that may have left the bet placed.
    bool PlacementUncertain(TBookId betId) const;
    // A placement of pending legs that was sent (or being sent) when the
    // queue stopped: its legs are placed again only once the bet lists show
    // they are not at the exchange.
    void PlacementAbandoned(const TPlacePendingBetsReq& request);

    // ---- After each bets refresh (and market refresh with the bets cache)
    // Places the pending bets whose trigger is fully matched, drops those whose
    // trigger changed or vanished.
    void CheckPendingBets(std::int64_t marketId, std::int64_t marketKey,
                          const std::vector<TBetRecord>& matched,
                          const std::vector<TBetRecord>& unmatched) override;
    // Brings the market's pairs in line with the bet lists.
    void ReconcilePairs(std::int64_t marketId, const std::vector<TBetRecord>& unmatched,
                        const std::vector<TBetRecord>& matched) override;

    // ---- The market's pairs and pending bets
    // The markets the book holds pairs or pending legs of.
    std::vector<std::int64_t> MarketIds() const;
    TTradingPairs* FindTradingPairs(std::int64_t marketId);
    const TTradingPairs* FindTradingPairs(std::int64_t marketId) const;
    TTradingPairs& TradingPairsOf(std::int64_t marketId);  // created when absent
    TPendingBets* FindPendingBets(std::int64_t marketId);
    const TPendingBets* FindPendingBets(std::int64_t marketId) const;
    TPendingBets& PendingBetsOf(std::int64_t marketId);  // created when absent
    // The market's pending bets in the order they were recorded.
    std::vector<TPendingBet*> PendingBets(std::int64_t marketId) const override;
    // The pair that holds a pending bet's trigger, if any.
    TTradingPair* PairOfPendingBet(std::int64_t marketId, const TPendingBet& bet);

    // Frees a bet of a pair (and forgets it in AwaitedBets).
    void DeleteExistingBet(TExistingBets& bets, int index);
    // Frees a pair with its bets.
    void DeletePair(TTradingPairs& pairs, int index);

    // ---- AwaitedBets: bets the automation added to a pair that no bets
    // refresh has reconciled yet. Not owned.
    const std::vector<TExistingBet*>& AwaitedBets() const { return Awaited; }
    void AddAwaitedBet(TExistingBet* bet);
    bool IsAwaited(const TExistingBet* bet) const;
    // Some awaited bet belongs to a pair of the market.
    bool AwaitsBetIn(std::int64_t marketId) const override;

    // ---- RecentlyAmendedBets: ids made by amendments, until a bets refresh shows them.
    void AddRecentlyAmendedBet(std::int64_t betId);  // no duplicates
    bool IsRecentlyAmended(std::int64_t betId) const;
    void ForgetAmendedBet(std::int64_t betId) override;
    std::vector<std::int64_t> RecentlyAmendedBets() const override { return RecentlyAmended; }

private:
    TMarketModel& Model;
    TRequestDesk& Desk;
    const TOptions& Opts;
    IDeskEvents& Events;
    std::vector<std::unique_ptr<TTradingPairs>> TradingPairsList;
    std::vector<std::unique_ptr<TPendingBetsInfo>> PendingBetsList;
    std::vector<TExistingBet*> Awaited;
    std::vector<std::int64_t> RecentlyAmended;
    // Pending bets whose placement failed after it may have reached the exchange.
    struct TUncertainPlacement {
        TBookId BetId = 0;
        TDateTime Since;
    };
    std::vector<TUncertainPlacement> Uncertain;
    // The failure last shown for a pending bet's placement: the checks retry
    // a refused leg at every bets refresh, and the same box each time would
    // bury the window in them.
    struct TShownFailure {
        TBookId BetId = 0;
        std::int64_t Trigger = 0;  // the bet's FirstBetRef when shown
        std::string Text;
    };
    std::vector<TShownFailure> ShownFailures;
    // Notes `text` for the request's pending bets; false when each of them
    // has shown it already.
    bool NewFailureFor(const TPlacePendingBetsReq& request, const std::string& text);
    // Its requests' completions run only while the book lives.
    std::shared_ptr<bool> Alive;

    TDateTime LastBetsFetch() const;
    // The start of the last bets fetch is more than the grace after `since`.
    bool GraceOver(TDateTime since) const;
    void ForgetAwaited(const TExistingBet* bet);
    void ForgetAwaitedIn(const TExistingBets& bets);
    void DeletePending(TPendingBets& bets, int index);
    void ForgetUncertain(TBookId betId);
    const TUncertainPlacement* FindUncertain(TBookId betId) const;
    std::int64_t FindUnknownLeg(std::int64_t marketId, const TPendingBet& bet,
                                const std::vector<TBetRecord>& matched,
                                const std::vector<TBetRecord>& unmatched) const;
    void JoinPlacedLeg(std::int64_t marketId, const TPendingBet& bet, std::int64_t betId);
    // Marks a missing bet, or says it has been missing past its grace.
    template <class TBet>
    bool MissingTooLong(TBet& bet);
    const TMarketModel& ModelOf(std::int64_t marketId) const;
    std::string PendingOrderLine(const TMarketModel& model, const TPendingBet& bet) const;
    void PendingBetsDone(TPlacePendingBetsReq& request, std::exception_ptr error);
};

}  // namespace torvex
