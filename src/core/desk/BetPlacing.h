#pragma once

// Placing: what a click on a price, a ladder's columns, the green-up cell and
// a drag of bets on a ladder turn into, and what the place completion records.

#include "core/desk/BetCommandContext.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace torvex {

class TBetPlacing final {
public:
    explicit TBetPlacing(TBetCommandContext& context) : Ctx(context) {}
    TBetPlacing(const TBetPlacing&) = delete;
    TBetPlacing& operator=(const TBetPlacing&) = delete;

    void GridCellClick(int column, int row, double price);
    void LadderClick(const TLadderClick& click, const std::vector<TListedBet>& unmatched);
    void GreenUpClick(int row);
    void MoveBets(std::int64_t selectionId, std::int64_t asianLineId, TBidType side,
                  double oldPrice, double newPrice, const std::vector<TListedBet>& unmatched);

    void BetFromPrice(int row, TBidType side, const TLadderStake* ladder, double price);
    bool PlaceBets(const std::string& lines, TBidType clickedSide, const std::string& pendingLine,
                   bool trading, bool fillOrKill);

private:
    using TMarketRef = TBetCommandContext::TMarketRef;

    TBetCommandContext& Ctx;

    bool PlaceBetsFor(const TMarketRef& market, const std::string& lines, TBidType clickedSide,
                      const std::string& pendingLine, bool trading, bool fillOrKill);
    void PlaceDone(TPlaceBetsReq& request, std::exception_ptr error);
    void ModifyDone(TModifyOddsReq& request, std::exception_ptr error);
};

}  // namespace torvex
