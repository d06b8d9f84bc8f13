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

namespace torvex {

struct TGreenUpInfo;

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

    // ---- What the parts ask
    // When the last bets fetch started (the book's and the guards' graces count from it).
    virtual TDateTime BetsFetchStarted() const = 0;
    // A close of the pair may be at the exchange unseen.
    virtual bool CloseUncertain(TBookId pairId) const = 0;
    // The closing bet of a grid row (the profit figures' green-up); false: none.
    virtual bool GreenUpInfo(int row, TGreenUpInfo& info) const = 0;
    // A market is on display (the commands act on it).
    virtual bool MarketOnDisplay() const = 0;
};

}  // namespace torvex
