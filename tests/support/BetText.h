#pragma once

// A bet as the exchange's bet text carries it, for tests that feed the
// figures or the lists by hand.
#include "core/exchange/BFParseUtils.h"

#include <cstdint>
#include <string>

namespace torvex::test {

inline std::string Bet(std::int64_t betId, std::int64_t selectionId, double price, double stake, TBidType side,
                       std::int64_t marketId = 11000001) {
    TBetRecord r;
    r.BetId = betId;
    r.SelectionId = selectionId;
    r.Price = price;
    r.Stake = stake;
    r.Side = side;
    r.MarketId = marketId;
    return WriteBetRecord(r);
}

}  // namespace torvex::test
