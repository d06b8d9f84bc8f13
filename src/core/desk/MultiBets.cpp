/*
 * Both commands run one template: it checks the market, lets a dialog fill in the orders and sends
 * them as a single request, whose reply lands in MultiDone. They differ only in request type,
 * dialog and the text shown for an empty reply.
 */
#include "core/desk/MultiBets.h"

#include "core/desk/MarketModel.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

namespace torvex {

using namespace betcmd;

// As "Cancel All", and not on an Asian handicap market.
bool TMultiBets::CanDutch() const { return Ctx.Events.MarketOnDisplay() && !Ctx.Model.AHMarket; }

template <class TReq>
void TMultiBets::PlaceFromMultiDialog(TBidType side, bool (IDeskDialogs::*dialog)(TMultiBetDialog&),
                                      const char* emptyText) {
    if (!CanDutch())
        return;
    // Taken before the dialog opens, so the request and its withdrawal number both belong to the
    // market that was current when the orders were begun.
    const TMarketRef market = Ctx.CurrentMarket();
    TMultiBetDialog d;
    d.Side = side;
    d.PersistenceIndex = Ctx.Opts.UseKeepBets ? 1 : 0;
    d.EventName = Ctx.Model.EventName;
    if (!Ctx.Ask(dialog, d) || Blank(d.OrderText))
        return;
    auto req = Ctx.NewRequest<TReq>(market);
    req->Bets = Ctx.Desk.ApplyInPlayPersistence(d.OrderText);
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    Ctx.Send(req, [this, emptyText](TReq& q, std::exception_ptr e) { MultiDone(q, e, emptyText); });
}

void TMultiBets::Dutching(TBidType side) {
    PlaceFromMultiDialog<TPlaceDutchingBetsReq>(side, &IDeskDialogs::OpenDutching, "Dutching Bets place failed!");
}

void TMultiBets::MultiBets(TBidType side) {
    PlaceFromMultiDialog<TPlaceMultipleBetsReq>(side, &IDeskDialogs::OpenMultiBet, "Mutiple Bets operation failed!");
}

void TMultiBets::MultiDone(TPlaceReq& q, std::exception_ptr error, const char* emptyText) {
    Ctx.AfterRequest();
    // An exception takes precedence over emptyText; a reply whose Result is not blank raises no
    // message.
    if (error)
        Ctx.Error(ExceptionText(error));
    else if (Blank(q.Result))
        Ctx.Error(emptyText);
}

}  // namespace torvex
