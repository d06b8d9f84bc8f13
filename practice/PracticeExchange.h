#pragma once

#include "PracticeModel.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace torvex::practice {

// The practice exchange's whole state: accounts, event tree, books, orders,
// trades and its clock. One mutex guards all of it; every method named
// ...Locked expects the caller to hold Lock(), the rest take it themselves.
class TPracticeExchange {
public:
    struct TOptions {
        uint64_t Seed = 1;
        bool ManualClock = false;
        // Start of a manual clock (Unix ms); the real clock ignores it.
        int64_t ManualStartMs = 1767268800000;  // 2026-01-01T12:00:00Z
        int64_t RealNowMs = 0;  // for tests: the "real" start; 0 reads the system clock
    };

    explicit TPracticeExchange(const TOptions& options);

    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(Mutex); }

    // Accounts. Without a file the exchange has the one demo account.
    void SetAccounts(std::vector<TAccount> accounts);
    static std::vector<TAccount> ReadAccountsFile(const std::string& path);  // throws
    const TAccount* FindAccountLocked(std::string_view user) const;

    // Clock. A manual clock moves only by these; a real one is shifted.
    int64_t NowMsLocked() const;
    bool IsManualClock() const { return Options.ManualClock; }
    void SetClockLocked(int64_t unixMs);       // runs the flow up to the new time
    void AdvanceClockLocked(int64_t deltaMs);
    // Runs the synthetic flow of the live markets in one-second steps up to now.
    void RunFlowLocked();

    // Tree.
    const std::map<int64_t, TEvent>& EventsLocked() const { return Events; }
    const std::vector<int64_t>& TopLevelLocked() const { return TopLevel; }
    const TEvent* FindEventLocked(int64_t id) const;
    TMarket* FindMarketLocked(int64_t id);
    TSelection* FindSelectionLocked(int64_t id);
    const std::map<int64_t, TMarket>& MarketsLocked() const { return Markets; }
    // Builds the market's books on first use and starts its flow.
    void MakeLiveLocked(TMarket& market);

    // Orders. Check... answers a return code without changing anything;
    // the rest apply a checked request.
    int CheckPlaceLocked(const TAccount& account, const TPlaceRequest& request,
                         int64_t extraExposureT, int64_t* liabilityT) const;
    int64_t PlaceLocked(const TAccount& account, const TPlaceRequest& request);
    int UpdateLocked(const TAccount& account, const TUpdateRequest& request);
    // Cancels the unmatched part; answers the stake cancelled or -1 with code.
    int CancelLocked(const TAccount& account, int64_t orderId, int64_t& cancelledC);
    const TOrder* FindOrderLocked(int64_t id) const;
    // The user's orders with SequenceNumber above `after`, in sequence order.
    std::vector<const TOrder*> OrdersChangedLocked(std::string_view user, int64_t after) const;
    int64_t MaxSequenceLocked(std::string_view user) const;
    std::vector<const TOrder*> UserOrdersLocked(std::string_view user) const;

    int64_t ExposureLocked(std::string_view user) const;

    // Money and trades outside a user's order: control calls and the flow.
    // Polarity 1 backs (takes ToBack money at the price or better), 2 lays;
    // what is not matched rests as synthetic money. Answers the stake matched.
    int64_t AddMoneyLocked(TSelection& selection, int polarity, int64_t priceC, int64_t stakeC);
    void RecordTradeLocked(TSelection& selection, int64_t priceC, int64_t backersStakeC, int type);
    // Replaces the synthetic money of a selection; user orders stay queued.
    void SetBookLocked(TSelection& selection, const std::vector<std::pair<int64_t, int64_t>>& toBack,
                       const std::vector<std::pair<int64_t, int64_t>>& toLay);
    void SetFairLocked(TSelection& selection, int ladderIndex);

    // Lifecycle. Each call forces its step at once; the clock runs the same
    // steps by itself (see RunLifeLocked). `atMs` is when the step happens.
    // Any status; 2 also ends a brief suspension, 3 suspends until resumed.
    void SetMarketStatusLocked(TMarket& market, int status);
    // Suspends for `forMs` (0: until resumed); the book stays.
    void SuspendLocked(TMarket& market, int64_t forMs);
    // Turning in-running cancels the unmatched orders that asked for it and
    // holds new orders and amendments back for the delay; `suspendMs` keeps
    // the market suspended while it turns.
    void SetInRunningLocked(TMarket& market, bool inRunning, int delaySeconds, int64_t suspendMs = 0);
    // Status 4 with its deduction factor (percent, ten-thousandths); the
    // market's withdrawal number grows; the selection's unmatched orders are
    // cancelled and its matched ones void; the other selections' unmatched
    // orders follow their WithdrawalRepriceOption and their matched prices
    // are reduced by the factor.
    void WithdrawLocked(TSelection& selection, int64_t deductionFactorT, int64_t suspendMs = 0);
    void SetSelectionStatusLocked(TSelection& selection, int status);
    // ResetCount + 1; unmatched orders with CancelIfSelectionReset are cancelled.
    void ResetSelectionLocked(TSelection& selection);
    // Status 4: every unmatched order of the market is cancelled.
    void CompleteLocked(TMarket& market);
    // Completes it if needed, then status 6: matched orders become status 4,
    // balances move by the net market winnings less commission.
    struct TSettlement {
        std::string User;
        int64_t NetC = 0;
        int64_t CommissionC = 0;
    };
    std::vector<TSettlement> SettleLocked(TMarket& market, const std::vector<int64_t>& winners);
    // Winners drawn from the fair prices; the markets of one race agree.
    std::vector<int64_t> DrawWinnersLocked(TMarket& market);
    // When the clock next changes the market by itself (0: never).
    int64_t NextLifeStepLocked(const TMarket& market) const;
    // Runs the market's next step now, whatever its planned time.
    void StepLifeLocked(TMarket& market, int64_t atMs);

    // Settings: commission on positive net market winnings, in basis points;
    // Life off stops the clock's own steps and random events (control calls
    // and timed resumes still work); flow off stops the synthetic money's
    // steps (drift, takers, refills, withdrawals), so that a book set by hand
    // stays as it was while the clock runs.
    int64_t CommissionBasisPoints = 500;
    bool LifeEnabled = true;
    bool FlowEnabled = true;

    int64_t NextCallIdLocked() { return ++CallCounter; }
    uint64_t Seed() const { return Options.Seed; }

    // Paging of ListBootstrapOrders and ListSelectionTrades (changeable for tests).
    int BootstrapPageSize = 500;
    int TradesPageSize = 1000;

private:
    TOptions Options;
    mutable std::mutex Mutex;

    std::map<std::string, TAccount, std::less<>> Accounts;
    int64_t ManualNowMs = 0;
    int64_t OffsetMs = 0;
    int64_t FlowMs = 0;  // time the flow has run up to
    int64_t StepNowMs = 0;  // while the flow catches up: the time of the step it is at

    std::map<int64_t, TEvent> Events;
    std::vector<int64_t> TopLevel;
    std::map<int64_t, TMarket> Markets;
    std::map<int64_t, TSelection> Selections;

    std::map<int64_t, TOrder> Orders;
    std::map<std::string, std::vector<int64_t>, std::less<>> UserOrders;
    std::map<std::string, std::map<int64_t, TPosition>, std::less<>> Positions;
    int64_t NextOrderId = 3000000001;  // above 2^31: order ids are 64-bit on the wire
    int64_t SequenceCounter = 1000;
    int64_t TradeCounter = 700000;
    int64_t CallCounter = 0;
    std::vector<int64_t> Pending;  // orders under an in-running delay, oldest first
    std::map<int64_t, THeldUpdate> HeldUpdates;  // amendments under an in-running delay, by order id
    std::map<int64_t, std::vector<std::string>> FinishOrders;  // by event: names, winner first

    // The manual clock's fixed day starts at dayStartMs; with a real clock
    // (firstStartMs not 0) the day is laid out from that moment instead.
    void BuildTree(int64_t dayStartMs, int64_t firstStartMs);
    void ReleasePendingLocked(int64_t upToMs);
    void EnterBookLocked(TOrder& order);
    void CancelUnmatchedLocked(TOrder& order);
    void StepSelectionLocked(TSelection& s, TMarket& m);
    // Steps of the markets' lives due by `upToMs`, in time order.
    void RunLifeLocked(int64_t upToMs);
    int64_t LifeNowLocked() const { return StepNowMs ? StepNowMs : NowMsLocked(); }
    void RandomEventsLocked(TMarket& m, int64_t atMs);
    void TakeSyntheticLocked(TSelection& s, TRng& rng);
    void RepriceLocked(TOrder& order, int64_t newPriceC);
    int64_t RepricedLocked(const TMarket& m, int fromSequence, int64_t priceC) const;
    int CheckUpdateLocked(const TAccount& account, const TUpdateRequest& r) const;
    void ApplyUpdateLocked(TOrder& o, const TUpdateRequest& r);
    void RefillLocked(TSelection& s);

    // Takes money from the book for an incoming order; `takerOrder` is null for synthetic flow.
    int64_t TakeLocked(TSelection& s, int polarity, int64_t limitC, int64_t stakeC, TOrder* takerOrder);
    void RestLocked(TSelection& s, int polarity, int64_t priceC, int64_t stakeC, int64_t orderId);
    void RemoveFromBookLocked(TSelection& s, const TOrder& order);
    void FillLocked(TOrder& order, int64_t stakeC, int64_t priceC, bool maker);
    void TouchLocked(TOrder& order) { order.SequenceNumber = ++SequenceCounter; }

    TPosition& PositionLocked(const std::string& user, int64_t marketId);
    void UpdateExposureLocked(const std::string& user, int64_t marketId);
    int64_t MarketExposureLocked(const TPosition& p, const TMarket& m) const;
};

// Liability of an unmatched order: a back risks its stake, a lay stake x (price - 1).
int64_t LiabilityT(int polarity, int64_t priceC, int64_t stakeC);

}  // namespace torvex::practice
