#pragma once

// Dutching and back all / lay all: the order text their dialogs return,
// sent as one request.

#include "core/desk/BetCommandContext.h"

#include <exception>

namespace torvex {

class TMultiBets final {
public:
    explicit TMultiBets(TBetCommandContext& context) : Ctx(context) {}
    TMultiBets(const TMultiBets&) = delete;
    TMultiBets& operator=(const TMultiBets&) = delete;

    bool CanDutch() const;  // also back all / lay all
    void Dutching(TBidType side);
    void MultiBets(TBidType side);  // "Back All..." / "Lay All..."

private:
    using TMarketRef = TBetCommandContext::TMarketRef;

    TBetCommandContext& Ctx;

    template <class TReq>
    void PlaceFromMultiDialog(TBidType side, bool (IDeskDialogs::*dialog)(TMultiBetDialog&),
                              const char* emptyText);
    void MultiDone(TPlaceReq& request, std::exception_ptr error, const char* emptyText);
};

}  // namespace torvex
