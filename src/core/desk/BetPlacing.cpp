/*
 * Turns clicks and drags on the grid and ladder into place, cancel and amend requests, and enters
 * the answers in the bet book. A price click is planned in BetFromPrice, confirmed by the user if
 * required, and sent through PlaceBetsFor; PlaceDone then records what was placed. MoveBets sends
 * amendments that ModifyDone matches to their results. Both completion handlers call AfterRequest
 * first and update the book before they show an error about it.
 */
#include "core/desk/BetPlacing.h"

#include "core/desk/GridColumns.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

namespace torvex {

using namespace betcmd;

// ---- Gestures

void TBetPlacing::GridCellClick(int column, int row, double price) {
    if (!Ctx.Model.Contenders(row))
        return;
    TBidType side;
    // The column decides the side; a column that holds no price ends the click without a bet.
    if (IsBackPriceColumn(column))
        side = btBack;
    else if (IsLayPriceColumn(column))
        side = btLay;
    else
        return;
    if (Ctx.Opts.ManualSwap)
        side = side == btBack ? btLay : btBack;
    BetFromPrice(row, side, nullptr, price);
}

void TBetPlacing::LadderClick(const TLadderClick& click, const std::vector<TListedBet>& unmatched) {
    if (!click.HasSelection)
        return;
    // The ladder identifies its selection by ids and not by row, so the current row is looked up
    // at the time of the click.
    TContender* c = Ctx.Model.FindContender(click.SelectionId, click.AsianLineId);
    if (!c)
        return;  // the selection left the grid
    const int row = Ctx.Model.IndexOfContender(c);
    if (click.Column == 1 || click.Column == 3) {
        // The inequality flips the side on a reversed ladder. Column 1 gives back normally (true
        // != false) and lay when reversed (true != true); column 3 does the opposite.
        TBidType side = (click.Column == 1) != click.Reversed ? btBack : btLay;
        if (Ctx.Opts.ManualSwap)
            side = side == btBack ? btLay : btBack;
        BetFromPrice(row, side, &click.Stake, click.Price);
        return;
    }
    if (click.Column != 0 && click.Column != 4)
        return;
    // Columns 0 and 4 hold the user's own bets. The manual swap is not applied here, because the
    // side must be that of the bets already standing.
    const TBidType side = (click.Column == 0) != click.Reversed ? btBack : btLay;
    if (!click.OwnAmountShown)
        return;
    std::string lines;
    // Each unmatched bet on this selection, line, side and price joins one cancel request, so
    // three bets at 2.5 go with a single click.
    for (const auto& r : unmatched)
        if (r.Kind == TListedBetKind::Unmatched && r.SelectionId == click.SelectionId &&
            r.AsianLineId == click.AsianLineId && r.Side == side &&
            CompareOdds(RowPrice(r), click.Price) == 0)
            AddLine(lines, CancelLineOf(r));
    if (lines.empty())
        return;  // the list has not caught up with the ladder: nothing to cancel
    auto req = Ctx.NewRequest<TCancelBetsReq>(Ctx.CurrentMarket());
    req->Bets = lines;
    Ctx.SubmitCancel(req, false);
}

void TBetPlacing::GreenUpClick(int row) {
    TContender* c = Ctx.Model.Contenders(row);
    TGreenUpInfo info;
    // The event handler fills in odds, stake and side; when it returns false there is nothing to
    // green up and no bet is made.
    if (!c || !Ctx.Events.GreenUpInfo(row, info))
        return;
    // Taken before the dialog opens, so the bet is sent for the market that was shown at the
    // click.
    const TMarketRef market = Ctx.CurrentMarket();
    std::string line = Ctx.BuildOrderLine(c->SelectionId, c->AsianLineId(), info.Odds,
                                          info.Stake, info.Side);
    if (Ctx.Opts.ConfirmGreeningUp) {
        TSingleConfirm s = Ctx.SingleConfirm(TConfirmMode::Normal, row, line, c->DisplayName());
        if (!Ctx.Ask(&IDeskDialogs::ConfirmSingle, s))
            return;
        // The dialog returns the line with the user's edits, and that line is sent.
        line = s.OrderLine;
    }
    // Not a trading pair, and never killed by fill-or-kill.
    PlaceBetsFor(market, line, info.Side, "", false, false);
}

// Moves all unmatched bets of one selection, line and side from one price to another. With bets of
// 5 and 10 at 3.0 dragged to 3.1, two amend lines go out in one request, each with its stake
// unchanged.
void TBetPlacing::MoveBets(std::int64_t selectionId, std::int64_t asianLineId, TBidType side,
                           double oldPrice, double newPrice,
                           const std::vector<TListedBet>& unmatched) {
    if (CompareOdds(oldPrice, newPrice) == 0)
        return;
    std::string lines;
    for (const auto& r : unmatched) {
        if (r.Kind != TListedBetKind::Unmatched || r.SelectionId != selectionId ||
            r.AsianLineId != asianLineId || r.Side != side ||
            CompareOdds(RowPrice(r), oldPrice) != 0)
            continue;
        TAmendLine a;
        a.BetId = r.BetId;
        a.SelectionId = r.SelectionId;
        a.CurrentPrice = RowPrice(r);
        a.CurrentStake = RowStake(r);
        // A move changes the price only: the bet keeps what it does at the off.
        a.CurrentPersistence = r.Persistence;
        a.Side = side;
        a.NewPrice = newPrice;
        // The stake must stay equal: ModifyDone stops with an error on a line whose stakes differ.
        a.NewStake = a.CurrentStake;
        a.NewPersistence = r.Persistence;
        // This field carries the row's Asian line id, narrowed to int.
        a.ExpectedSelectionResetCount = static_cast<int>(r.AsianLineId);
        AddLine(lines, WriteAmendLine(a));
    }
    if (lines.empty())
        return;
    const TMarketRef market = Ctx.CurrentMarket();
    auto req = Ctx.NewRequest<TModifyOddsReq>(market);
    req->Bets = lines;
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    // The callback holds a plain this pointer, so this object must still exist when the request
    // completes.
    Ctx.Send(req, [this](TModifyOddsReq& q, std::exception_ptr e) { ModifyDone(q, e); });
}

// ---- Placing

void TBetPlacing::BetFromPrice(int row, TBidType side, const TLadderStake* ladder, double price) {
    TContender* c = Ctx.Model.Contenders(row);
    if (!c)
        return;
    const TOptions& o = Ctx.Opts;
    // The market as the user saw it when clicking: a withdrawal that comes in
    // while the dialog is open still reprices the bet at the exchange.
    const TMarketRef market = Ctx.CurrentMarket();
    // Ids and name are copied out before the dialog opens, so nothing after it relies on the
    // contender pointer.
    const std::int64_t selectionId = c->SelectionId;
    const std::int64_t asianLineId = c->AsianLineId();
    const std::string name = c->DisplayName();

    // The plan may hold a back bet, a lay bet or both. A null ladder means the click came from the
    // grid and brings no stake of its own.
    const TBetPlan plan = PlanBetFromPrice(side, price, StakeSettingsOf(o), ladder);
    const bool trading = o.ManualTrading;
    std::string backLine, layLine;
    if (plan.HasBack)
        backLine =
            Ctx.BuildOrderLine(selectionId, asianLineId, plan.BackPrice, plan.BackStake, btBack);
    if (plan.HasLay)
        layLine = Ctx.BuildOrderLine(selectionId, asianLineId, plan.LayPrice, plan.LayStake, btLay);
    std::string orderText;
    AddLine(orderText, backLine);
    AddLine(orderText, layLine);

    bool consecutive = o.PlaceBetsConsecutively;
    int option = o.ConsecutivelyOption;
    // The plan can demand a confirmation even when the user has switched confirmations off.
    if (o.ManualConfirm || plan.ForceConfirm) {
        if (trading) {
            TDualConfirm d;
            d.Row = row;
            d.BackLine = backLine;
            d.LayLine = layLine;
            d.ClickedLay = side == btLay;
            d.AsianHandicap = Ctx.Model.AHMarket;
            d.SelectionName = name;
            d.EventName = Ctx.Model.EventName;
            d.PlaceConsecutively = consecutive;
            d.ConsecutiveOption = option;
            if (!Ctx.Ask(&IDeskDialogs::ConfirmDual, d))
                return;
            // The edited lines come back separately. orderText is left stale here, which does no
            // harm because the trading branches below build from backLine and layLine.
            backLine = d.BackLine;
            layLine = d.LayLine;
            consecutive = d.PlaceConsecutively;
            option = d.ConsecutiveOption;
        } else {
            TSingleConfirm s = Ctx.SingleConfirm(TConfirmMode::Normal, row, orderText, name);
            if (!Ctx.Ask(&IDeskDialogs::ConfirmSingle, s))
                return;
            orderText = s.OrderLine;
        }
    }

    if (!trading) {
        PlaceBetsFor(market, orderText, side, "", false, true);
        return;
    }
    // Both bets go in one request with no pending line, so neither waits for the other.
    if (!consecutive) {
        std::string both;
        AddLine(both, backLine);
        AddLine(both, layLine);
        PlaceBetsFor(market, both, side, "", true, true);
        return;
    }
    // The clicked side goes first unless the option fixes the order. For a lay click with
    // tcPlaceLayIfBackMatched, the back line is sent and the lay line waits; with neither fixed
    // option, the lay line is sent and the back line waits.
    TBidType first = side;
    if (option == tcPlaceLayIfBackMatched)
        first = btBack;
    else if (option == tcPlaceBackIfLayMatched)
        first = btLay;
    // The second line is not placed now. It travels with the request as its pending line, and
    // PlaceDone records it once the first bet has an id.
    if (first == btBack)
        PlaceBetsFor(market, backLine, side, layLine, true, true);
    else
        PlaceBetsFor(market, layLine, side, backLine, true, true);
}

bool TBetPlacing::PlaceBets(const std::string& lines, TBidType clickedSide,
                            const std::string& pendingLine, bool trading, bool fillOrKill) {
    // This entry uses the market current at the call; code that opens a dialog first calls
    // PlaceBetsFor with the market it captured earlier.
    return PlaceBetsFor(Ctx.CurrentMarket(), lines, clickedSide, pendingLine, trading, fillOrKill);
}

bool TBetPlacing::PlaceBetsFor(const TMarketRef& market, const std::string& lines,
                               TBidType clickedSide, const std::string& pendingLine, bool trading,
                               bool fillOrKill) {
    auto req = Ctx.NewRequest<TPlaceBetsReq>(market);
    req->Bets = Ctx.Desk.ApplyInPlayPersistence(lines);
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    req->PendingLine = pendingLine;
    req->Trading = trading;
    req->FillOrKill = fillOrKill;
    req->ClickedSide = clickedSide;
    return Ctx.Send(req, [this](TPlaceBetsReq& q, std::exception_ptr e) { PlaceDone(q, e); });
}

void TBetPlacing::PlaceDone(TPlaceBetsReq& q, std::exception_ptr error) {
    Ctx.AfterRequest();
    const std::string failure = error ? ExceptionText(error) : std::string();
    // The result is parsed even when there is an error, because a request can be partly accepted.
    const auto placed = ParsePlacedBetLines(q.Result);
    // Bets the exchange took are recorded even when it refused others of the
    // same request: they are live and their offset and fill-or-kill watch count.
    if (error && placed.empty()) {
        Ctx.Error(failure);
        return;
    }
    if (q.Trading) {
        Ctx.Book->RecordPlacedBets(q, !q.PendingLine.empty());
    } else if (q.FillOrKill && Ctx.Opts.FillOrKill && placed.size() == 1) {
        Ctx.Events.FillOrKillPlaced(q.MarketKey1, q.MarketKey2, Clock().Now(), placed[0].BetId);
    }

    std::string pendingError;
    TOrderLine pending;
    // After an error no pending bet is recorded, even if part of the request was accepted.
    if (!error && !q.PendingLine.empty() && TryParseOrderLine(q.PendingLine, pending)) {
        const auto lines = SplitLines(q.Result);
        TPlacedBetLine first;
        if (lines.empty() || !TryParsePlacedBetLine(lines[0], first))
            pendingError = "Cannot parse place bet result!\n\n" + q.Result;
        else if (first.BetId == 0)
            pendingError = "Cannot add pening bet, BetRef of first bet is 0";
        else
            Ctx.Book->RecordPendingBet(q, q.PendingLine, first);
    }
    // Messages come after this call, so bets that were accepted are already in the book when the
    // user reads about the failure. pendingError is set just when the request had no error, so the
    // two messages cannot compete.
    Ctx.BookChanged();
    if (!failure.empty())
        Ctx.Error(failure);
    else if (!pendingError.empty())
        Ctx.Error(pendingError);
}

void TBetPlacing::ModifyDone(TModifyOddsReq& q, std::exception_ptr error) {
    Ctx.AfterRequest();
    if (error) {
        Ctx.Error(ExceptionText(error));
        return;
    }
    struct TSent {
        std::string Line;
        TAmendLine Amend;
        bool Used = false;
    };
    std::vector<TSent> sent;
    // All sent lines are parsed and checked before a result is applied, so a bad line leaves the
    // book as it was.
    for (const auto& l : SplitLines(q.Bets)) {
        if (Blank(l))
            continue;
        TSent s{l, {}, false};
        if (!TryParseAmendLine(l, s.Amend)) {
            Ctx.Error("Unable to parse source bet on ModifyOdds operation");
            return;
        }
        if (!SameStake(s.Amend.CurrentStake, s.Amend.NewStake)) {
            Ctx.Error("Internal error on ModifyOdds operation");
            return;
        }
        sent.push_back(s);
    }
    bool unknown = false;
    for (const auto& placed : ParsePlacedBetLines(q.Result)) {
        TSent* match = nullptr;
        // Results are paired with sent lines by selection, side, new price and stake. Used keeps
        // twins apart: if two bets of 5 both move to 3.1, the first result takes the first line
        // and the second result takes the other.
        for (auto& s : sent)
            if (!s.Used && s.Amend.SelectionId == placed.SelectionId &&
                s.Amend.Side == placed.Side && CompareOdds(s.Amend.NewPrice, placed.Price) == 0 &&
                SameStake(s.Amend.NewStake, placed.Stake)) {
                match = &s;
                break;
            }
        // A result without a partner is skipped while the rest are still applied; one message at
        // the end covers all such results.
        if (!match) {
            unknown = true;
            continue;
        }
        match->Used = true;
        Ctx.Book->ApplyAmendResult(q.MarketKey2, match->Line, WritePlacedBetLine(placed));
    }
    Ctx.BookChanged();
    if (unknown)
        Ctx.Error("Can't find source bet.");
}

}  // namespace torvex
