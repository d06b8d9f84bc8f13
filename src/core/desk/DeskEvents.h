#pragma once

// What the desk's parts report to the desk, and the little they ask of it.
// A part says what happened; TTradingDesk, which implements this, alone
// decides what follows and in what order. Tests give the parts a recorder.
// UI thread only.

#include "core/desk/UncertainClose.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

struct TGreenUpInfo;
class TMarketModel;
class TRequest;
enum class TBetList : std::uint8_t;

class IDeskEvents {
public:
    virtual ~IDeskEvents() = default;

    // ---- What happened
    // A bet call of the user's or of the automation came back, whatever its
    // outcome: the exchange's lists may now differ from the desk's picture.
    virtual void OrderCallCompleted() = 0;
    // The book's pairs or pending legs changed.
    virtual void BookChanged() = 0;
    // The book needs the exchange's lists now (a pending leg was edited).
    virtual void BetsWanted() = 0;
    // A bet was placed with "Fill or Kill" on.
    virtual void FillOrKillPlaced(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                                  std::int64_t betId) = 0;
    // A closing bet's placement failed in a way that may have placed it.
    virtual void CloseMayHaveReached(const TUncertainClose& close) = 0;
    // The stop loss sent a closing bet.
    virtual void StopLossSent() = 0;
    // A bet the book holds is missing from the lists within its grace.
    virtual void BetMissing() = 0;
    // A command's error, for the user.
    virtual void ShowError(const std::string& text) = 0;
    // A request had started when the queue stopped: it may have reached the
    // exchange, and its completion will never come.
    virtual void RequestAbandoned(TRequest& request) = 0;
    // Prices (and the bets of the last orders poll) of markets guarded in
    // the background were applied to their own models.
    virtual void GuardedMarketsFetched(const std::vector<std::int64_t>& marketIds) = 0;
    // Something the user waits for began or ended (the hourglass).
    virtual void BusyBegan() = 0;
    virtual void BusyEnded() = 0;

    // ---- The displayed market
    // An answer of the displayed market was applied to the model: its prices,
    // or its word that it does not trade.
    virtual void MarketApplied() = 0;
    virtual void MarketHeaderChanged() = 0;
    // Another market was chosen: its name, the path in the tree.
    virtual void MarketChosen(const std::string& caption) = 0;
    // The lists of the market shown so far no longer apply.
    virtual void MarketLeft() = 0;
    // The refresh button's state may have changed (a fetch began or ended).
    virtual void MarketRefreshStateChanged() = 0;
    // A fetch ended: the refresh timer runs again ("Refresh Time").
    virtual void MarketRefreshDue() = 0;

    // ---- The bets and the balance
    virtual void BetListChanged(TBetList list) = 0;
    // The exchange's lists were applied (figures, pending legs and pairs done).
    virtual void BetsApplied() = 0;
    // A fetch of the requested market came back, its lists applied first
    // (applied false: they had not changed). What waits for the lists to show
    // a bet counts fetches, changed or not.
    virtual void BetsFetched(bool applied) = 0;
    virtual void BalanceChanged() = 0;

    // ---- What the parts ask
    // When the last bets fetch started (the book's and the guards' graces count from it).
    virtual TDateTime BetsFetchStarted() const = 0;
    // A close of the pair may be at the exchange unseen.
    virtual bool CloseUncertain(TBookId pairId) const = 0;
    // The closing bet of a grid row (the profit figures' green-up); false: none.
    virtual bool GreenUpInfo(int row, TGreenUpInfo& info) const = 0;
    // A market is on display (the commands act on it).
    virtual bool MarketOnDisplay() const = 0;
    // The market the user chose; id and key come in as the grid's. False: none.
    virtual bool RequestedMarket(std::int64_t& id, std::int64_t& key) const = 0;
    virtual bool IsMyMarket(std::int64_t id, std::int64_t key) const = 0;
    // Seconds left of the bet's fill-or-kill watch; false when it has none.
    virtual bool FillOrKillLeft(std::int64_t betId, double& seconds) const = 0;
    // Of the market at sending time (0: the displayed one): its in-play
    // delay (above 0 while in play) and the reset count of a selection's row.
    virtual int InplayDelay(std::int64_t marketId) const = 0;
    virtual bool ResetCount(std::int64_t marketId, std::int64_t selectionId, int& resetCount) const = 0;
    // The model of a market the desk holds prices of: the displayed one, or
    // one it keeps guarding in the background; null for any other. Valid
    // for the call only: the next refresh may replace it.
    virtual const TMarketModel* MarketModelOf(std::int64_t marketId) const = 0;
};

}  // namespace torvex
