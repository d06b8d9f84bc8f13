#pragma once

// Amend and cancel: "Amend Bet..." on an unmatched or a pending bet,
// "Cancel Selected" and "Cancel All", and what their completions apply.

#include "core/desk/BetCommandContext.h"

#include <exception>
#include <vector>

namespace torvex {

class TBetAmending final {
public:
    explicit TBetAmending(TBetCommandContext& context) : Ctx(context) {}
    TBetAmending(const TBetAmending&) = delete;
    TBetAmending& operator=(const TBetAmending&) = delete;

    static bool CanAmendBet(const TBetListsState& lists);
    bool CanCancelSelected(const TBetListsState& lists) const;
    bool CanCancelAll() const;

    void AmendBet(const TBetListsState& lists);
    void CancelSelected(const TBetListsState& lists);
    void CancelAll(const std::vector<TListedBet>& unmatched);

private:
    using TMarketRef = TBetCommandContext::TMarketRef;

    TBetCommandContext& Ctx;

    void AmendUnmatched(const TListedBet& row);
    void AmendPending(TBookId betId);
    void AmendDone(TAmendBetReq& request, std::exception_ptr error);
};

}  // namespace torvex
