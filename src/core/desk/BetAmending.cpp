/*
 * Turns amend and cancel commands on the bet lists into exchange requests or direct edits of the
 * trade book. Unmatched bets take the first way: the row becomes an order line, the user confirms
 * it, a request goes out through Ctx, and the book changes only when the completion runs. Pending
 * bets are changed or deleted in the book at once, unless a request for them is under way.
 * AmendBet, CancelSelected and CancelAll repeat their own permission test first, so calling one
 * when it is not allowed does nothing.
 */
#include "core/desk/BetAmending.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

namespace torvex {

using namespace betcmd;

// ---- Amend

bool TBetAmending::CanAmendBet(const TBetListsState& lists) {
    if (lists.Selected.size() != 1)
        return false;
    const TListedBet& row = lists.Selected[0];
    // Focus and row kind must agree, so a row of another kind in the focused list is refused. A
    // pending row also needs a nonzero id, because AmendPending finds the leg by it.
    if (lists.Focus == TBetsFocus::Unmatched)
        return row.Kind == TListedBetKind::Unmatched;
    if (lists.Focus == TBetsFocus::Pending)
        return row.Kind == TListedBetKind::Pending && row.PendingId != 0;
    return false;
}

void TBetAmending::AmendBet(const TBetListsState& lists) {
    if (!CanAmendBet(lists))
        return;
    const TListedBet& row = lists.Selected[0];
    if (row.Kind == TListedBetKind::Pending)
        AmendPending(row.PendingId);
    else
        AmendUnmatched(row);
}

void TBetAmending::AmendUnmatched(const TListedBet& row) {
    TContender* c = Ctx.Model.FindContender(row.SelectionId, row.AsianLineId);
    if (!c)
        return;
    // Taken before the dialog opens: the model may move on while the user decides, and the request
    // must still name the market the bet was on.
    const TMarketRef market = Ctx.CurrentMarket();
    TOrderLine o;
    o.SelectionId = row.SelectionId;
    o.Price = RowPrice(row);
    o.Stake = RowStake(row);
    o.Side = row.Side;
    // The Asian line id travels in the reset count field, narrowed to int. The amend line below
    // carries it the same way.
    o.ExpectedSelectionResetCount = static_cast<int>(row.AsianLineId);
    o.Persistence = row.Persistence;
    o.WithdrawalBehaviour = static_cast<TWithdrawalBehaviour>(
        row.Side == btBack ? Ctx.Opts.WithdrawalBackBets : Ctx.Opts.WithdrawalLayBets);
    o.CancelIfSelectionReset = Ctx.InPlay();
    const std::string line = WriteOrderLine(o);

    TSingleConfirm s = Ctx.SingleConfirm(TConfirmMode::Amend, Ctx.Model.IndexOfContender(c), line,
                                         c->DisplayName());
    if (!Ctx.Ask(&IDeskDialogs::ConfirmSingle, s))
        return;
    // The original line and the confirmed one go through the same parser, so old and new values
    // are compared in the same text form. If either cannot be read, nothing is sent.
    TOrderLine before, after;
    if (!TryParseOrderLine(line, before) || !TryParseOrderLine(s.OrderLine, after))
        return;

    TAmendLine a;
    a.BetId = row.BetId;
    a.SelectionId = row.SelectionId;
    // Current values come from the line before the dialog, new ones from the line after it.
    // Raising a bet of 10 from 3.0 to 3.5 gives CurrentPrice 3.0, NewPrice 3.5 and 10 for both
    // stakes.
    a.CurrentPrice = before.Price;
    a.CurrentStake = before.Stake;
    a.CurrentPersistence = before.Persistence;
    a.Side = before.Side;  // an amendment never turns a bet round
    a.NewPrice = after.Price;
    a.NewStake = after.Stake;
    a.NewPersistence = after.Persistence;
    a.ExpectedSelectionResetCount = static_cast<int>(row.AsianLineId);
    auto req = Ctx.NewRequest<TAmendBetReq>(market);
    req->Bets = WriteAmendLine(a);
    // NewRequest fills in only the two market keys, so the sequence number is copied here from the
    // same snapshot.
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    Ctx.Send(req, [this](TAmendBetReq& q, std::exception_ptr e) { AmendDone(q, e); });
}

void TBetAmending::AmendPending(TBookId betId) {
    // The row may be older than the leg: placed, cancelled or dropped by the
    // stop loss since the list was filled.
    const TPendingBet* found = Ctx.Book->FindPendingBet(betId);
    if (!found) {
        Ctx.Error("The pending bet was placed or dropped meanwhile; nothing was changed.");
        return;
    }
    // Editing a pending bet while it is being placed would let the placement
    // miss it, and the next check would place it a second time.
    if (Ctx.Desk.HasPendingBetsRequestFor(betId)) {
        Ctx.Error("The pending bet is being placed now and cannot be changed.");
        return;
    }
    // Read only until the dialog opens. The leg may be deleted while it is up, so the code after
    // it looks the bet up again instead of using this reference.
    const TPendingBet& bet = *found;
    TOrderLine o;
    o.SelectionId = bet.ContenderId;
    o.Price = bet.Odds;
    o.Stake = bet.Stake;
    o.Side = bet.BidType;
    o.ExpectedSelectionResetCount = static_cast<int>(bet.SubEventId);
    o.Persistence = bet.BetPersistence;
    o.WithdrawalBehaviour = bet.BetWithdrawal;
    o.CancelIfSelectionReset = bet.BetCancelIfSelectionReset;

    TContender* c = Ctx.Model.FindContender(bet.ContenderId, bet.SubEventId);
    // A pending bet can be amended without its contender in the model; the dialog then gets row -1
    // and an empty name.
    const int row = c ? Ctx.Model.IndexOfContender(c) : -1;
    TSingleConfirm s = Ctx.SingleConfirm(TConfirmMode::Pending, row, WriteOrderLine(o),
                                         c ? c->DisplayName() : std::string());
    if (!Ctx.Ask(&IDeskDialogs::ConfirmSingle, s))
        return;
    // The dialog waited for the user while refreshes ran: the bet may be gone or on its way.
    TPendingBet* live = Ctx.Book->FindPendingBet(betId);
    if (!live || Ctx.Desk.HasPendingBetsRequestFor(betId)) {
        Ctx.Error("The pending bet was placed or dropped meanwhile; nothing was changed.");
        return;
    }
    TOrderLine after;
    if (!TryParseOrderLine(s.OrderLine, after))
        return;
    // Written straight into the book's own record, with no request. Unlike an unmatched bet, a
    // pending one may change sides here.
    live->Odds = after.Price;
    live->Stake = after.Stake;
    live->BidType = after.Side;
    live->BetPersistence = after.Persistence;
    Ctx.BookChanged();
    Ctx.Events.BetsWanted();
}

// AfterRequest comes first so that it runs on failure too. MarketKey2 is the market id stored when
// the request was made, so the result reaches that market even if another is on display by now.
void TBetAmending::AmendDone(TAmendBetReq& q, std::exception_ptr error) {
    Ctx.AfterRequest();
    if (error) {
        Ctx.Error(ExceptionText(error));
        return;
    }
    Ctx.Book->ApplyAmendResult(q.MarketKey2, q.Bets, q.Result);
    Ctx.BookChanged();
}

// ---- Cancel

bool TBetAmending::CanCancelSelected(const TBetListsState& lists) const {
    switch (lists.Focus) {
        case TBetsFocus::Unmatched:
            // One unmatched row is enough; CancelSelected passes over the others in a mixed
            // selection.
            for (const auto& r : lists.Selected)
                if (r.Kind == TListedBetKind::Unmatched)
                    return true;
            return false;
        case TBetsFocus::Pending:
            return !lists.Selected.empty();
        case TBetsFocus::TradingBets:
            if (const TTradingPair* pair =
                    Ctx.Book->FindPair(Ctx.Model.MarketId, lists.SelectedPairId))
                return pair->BackBets.HasUnmatched() || pair->LayBets.HasUnmatched();
            return false;
        case TBetsFocus::None:
            break;
    }
    return false;
}

void TBetAmending::CancelSelected(const TBetListsState& lists) {
    if (!CanCancelSelected(lists))
        return;
    if (lists.Focus == TBetsFocus::Unmatched) {
        std::string lines;
        for (const auto& r : lists.Selected)
            if (r.Kind == TListedBetKind::Unmatched)
                AddLine(lines, CancelLineOf(r));
        auto req = Ctx.NewRequest<TCancelSelectedBetsReq>(Ctx.CurrentMarket());
        req->Bets = lines;
        Ctx.SubmitCancel(req, false);
    } else if (lists.Focus == TBetsFocus::Pending) {
        // A leg being placed stays: deleting it would leave its request
        // pointing at nothing while the exchange may take the bet.
        bool busy = false;
        // A busy leg does not stop the loop. With three legs selected and the second being placed,
        // the first and third are deleted and one message is shown at the end.
        for (const auto& r : lists.Selected) {
            if (!r.PendingId)
                continue;
            if (Ctx.Desk.HasPendingBetsRequestFor(r.PendingId))
                busy = true;
            else
                Ctx.Book->DeletePendingBet(r.PendingId);
        }
        if (busy)
            Ctx.Error("A pending bet is being placed now and cannot be cancelled.");
        Ctx.BookChanged();
    } else {
        // Dereferenced below without a null test, because CanCancelSelected has just found this
        // pair with the same ids. Nothing that could remove it may come between the two.
        const TTradingPair* pair = Ctx.Book->FindPair(Ctx.Model.MarketId, lists.SelectedPairId);
        auto req = Ctx.NewRequest<TCancelSelectedTradingBets>(Ctx.CurrentMarket());
        req->Bets = UnmatchedCancelLines(*pair);
        Ctx.SubmitCancel(req, false);
    }
}

bool TBetAmending::CanCancelAll() const {
    // Asks only for a market on display, not for bets to cancel, since CancelAll also sends an
    // empty list.
    return Ctx.Events.MarketOnDisplay();
}

void TBetAmending::CancelAll(const std::vector<TListedBet>& unmatched) {
    if (!CanCancelAll())
        return;
    std::string lines;
    for (const auto& r : unmatched)
        if (r.Kind == TListedBetKind::Unmatched)
            AddLine(lines, CancelLineOf(r));
    // Sent even without lines: the queue answers that there is nothing to cancel.
    auto req = Ctx.NewRequest<TCancelAllBetsReq>(Ctx.CurrentMarket());
    req->Bets = lines;
    // True makes a blank result an error. The selected cancels pass false, so theirs goes on to
    // the book.
    Ctx.SubmitCancel(req, true);
}

}  // namespace torvex
