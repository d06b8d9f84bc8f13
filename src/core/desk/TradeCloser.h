#pragma once

// "Close Trade": cancels a pair's unmatched bets, then places the one bet
// that evens its matched stakes.

#include "core/desk/BetCommandContext.h"

#include <cstdint>
#include <exception>
#include <string>

namespace torvex {

class TTradeCloser final {
public:
    explicit TTradeCloser(TBetCommandContext& context) : Ctx(context) {}
    TTradeCloser(const TTradeCloser&) = delete;
    TTradeCloser& operator=(const TTradeCloser&) = delete;

    bool CanCloseTrade(const TBetListsState& lists) const;
    void CloseTrade(TBookId pairId);

private:
    using TMarketRef = TBetCommandContext::TMarketRef;

    TBetCommandContext& Ctx;

    struct TClosePlan {
        int Row = -1;
        std::int64_t SelectionId = 0, AsianLineId = 0;
        TBidType Side = btBack;
        std::string ClosingLine;
        std::string CancelLines;
        double BackSum = 0, LaySum = 0;  // matched stakes
        TPendingBet* Pending = nullptr;  // valid until the book changes
    };
    bool PlanClose(TTradingPair& pair, TClosePlan& plan) const;
    void SubmitClosingBet(const TMarketRef& market, TBookId pairId, const std::string& line);
    void CloseTradeCancelDone(TSLCancelBetReq& request, std::exception_ptr error);
    void CloseTradePlaceDone(TPlaceSLBetReq& request, std::exception_ptr error);
};

}  // namespace torvex
