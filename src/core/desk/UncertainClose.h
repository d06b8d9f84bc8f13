#pragma once

// A closing bet (the automatic stop loss's or Close Trade's) whose placement
// failed in a way that may still have left it at the exchange. Until a bets
// refresh shows it or shows its absence, nothing closes that pair again:
// two closing bets would turn the position round.

#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"
#include "core/trading/BetUtils.h"

#include <cstdint>
#include <exception>

namespace torvex {

struct TUncertainClose final {
    TBookId PairId = 0;  // the trade book's id of the pair
    std::int64_t MarketId = 0;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;
    bool Automatic = false;  // the stop loss's; else Close Trade's
    TDateTime Since;         // when the failure came back
};

// A refusal by the exchange (a ReturnStatus, a refused order, a request that
// never left) placed nothing; a lost connection, a time-out or an order the
// exchange did not confirm either way may have placed it.
bool MayHaveReachedExchange(std::exception_ptr error);

// Some part of the pair's bets has that bet id.
bool PairHoldsBet(const TTradingPair& pair, std::int64_t betId);

}  // namespace torvex
