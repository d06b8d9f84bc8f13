/*
 * Closes a trade by evening its matched stakes. A close runs in stages: eligibility check, plan,
 * optional confirmation, cancel of the pair's unmatched bets, then one closing bet. When there is
 * nothing to cancel, the closing bet is sent straight away; otherwise its ready-made order line
 * travels inside the cancel request and is submitted from that request's completion. Between
 * stages the code carries pair and market ids and looks the pair up again, because refreshes may
 * free or change it while a dialog or request is pending. The trade book, request desk and
 * displayed market are shared with the other bet commands through the context.
 */
#include "core/desk/TradeCloser.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>

namespace torvex {

using namespace betcmd;

namespace {

// Every bet sent was reported cancelled, in full: nothing of it was matched
// while the cancel travelled, so the closing stake still holds.
bool CancelledInFull(const std::string& sentLines, const std::string& results) {
    // An answer that cannot be parsed is dropped, so the bet it was for finds no match below and
    // the result is false.
    std::vector<TCancelResultLine> answers;
    for (const auto& l : SplitLines(results)) {
        TCancelResultLine c;
        try {
            if (ParseCancelResultLine(l, c))
                answers.push_back(c);
        } catch (const EConvertError&) {
        }
    }
    for (const auto& l : SplitLines(sentLines)) {
        TPlacedBetLine sent;
        if (!TryParsePlacedBetLine(l, sent))
            continue;
        const auto it = std::find_if(answers.begin(), answers.end(), [&](const TCancelResultLine& c) {
            return c.BetId == sent.BetId;
        });
        // A partial cancel fails here: 10.00 sent and 6.00 reported cancelled means 4.00 may have
        // been matched, which changes the stake needed to close.
        if (it == answers.end() || !it->Cancelled || !SameStake(it->Stake, sent.Stake))
            return false;
    }
    return true;
}

}  // namespace

// Works out the close from the pair and the prices now in the displayed model, without changing
// the book. On false the plan may be half filled and must not be used; both calls in CloseTrade
// give up in that case.
bool TTradeCloser::PlanClose(TTradingPair& pair, TClosePlan& plan) const {
    if (!pair.GetSelection(plan.SelectionId, plan.AsianLineId))
        return false;
    TContender* c = Ctx.Model.FindContender(plan.SelectionId, plan.AsianLineId);
    if (!c)
        return false;
    plan.Row = Ctx.Model.IndexOfContender(c);
    // A pending leg belongs to the pair that holds its trigger bet. The first such leg is taken,
    // since it has to leave the book when the trade is closed.
    for (TPendingBet* p : Ctx.Book->PendingBets(Ctx.Model.MarketId))
        if (p && PairHoldsBet(pair, p->FirstBetRef)) {
            plan.Pending = p;
            break;
        }
    if (!pair.GreenSide(plan.Side))
        return false;
    // Just the matched stakes count towards the position. With 10.00 matched on the back side and
    // 4.00 on the lay side, a closing lay gets a stake of 6.00.
    plan.BackSum = MatchedStakeSum(pair.BackBets);
    plan.LaySum = MatchedStakeSum(pair.LayBets);
    const double bestBack = c->BackPrice(1), bestLay = c->LayPrice(1);
    double price = 0, stake = 0;
    if (plan.Side == btLay) {
        // The price starts from the opposite side's best price moved by StepUp, and falls back to
        // the best lay when there is no back price above 1. The cap keeps the step from leaving
        // the allowed odds range.
        price = bestBack > 1 ? StepUp(1, bestBack) : bestLay;
        if (CompareOdds(price, MaxPrice) > 0)
            price = MaxPrice;
        if (plan.BackSum > plan.LaySum)
            stake = RoundQuotientToCents(plan.BackSum - plan.LaySum, 1, TCentRounding::HalfEven);
    } else {
        // Mirror of the lay case. The lower limit is applied to positive prices, so a missing
        // price of 0 is not turned into MinPrice.
        price = bestLay > 1 ? StepDown(1, bestLay) : bestBack;
        if (price > 0 && CompareOdds(price, MinPrice) < 0)
            price = MinPrice;
        if (plan.LaySum > plan.BackSum)
            stake = RoundQuotientToCents(plan.LaySum - plan.BackSum, 1, TCentRounding::HalfEven);
    }
    plan.ClosingLine =
        Ctx.BuildOrderLine(plan.SelectionId, plan.AsianLineId, price, stake, plan.Side);
    plan.CancelLines = UnmatchedCancelLines(pair);
    return true;
}

bool TTradeCloser::CanCloseTrade(const TBetListsState& lists) const {
    if (lists.Focus != TBetsFocus::TradingBets)
        return false;
    // The pair is looked up in the displayed market, so a pair id from another market's list is
    // not found here. Without a matched stake there is no position to even out.
    TTradingPair* pair = Ctx.Book->FindPair(Ctx.Model.MarketId, lists.SelectedPairId);
    if (!pair || !(pair->BackBets.HasMatched() || pair->LayBets.HasMatched()))
        return false;
    if (pair->IsClosedInProfit() || pair->IsClosedAtLoss())
        return false;
    // Guards against closing twice: one close may still be in flight, and an earlier one may have
    // reached the exchange without a confirmed answer.
    if (Ctx.Desk.HasCloseTradeFor(pair->Id) || Ctx.Events.CloseUncertain(pair->Id))
        return false;
    // A pending leg on its way would not be in the closing stake.
    for (TPendingBet* p : Ctx.Book->PendingBets(Ctx.Model.MarketId))
        if (p && PairHoldsBet(*pair, p->FirstBetRef) && Ctx.Desk.HasPendingBetsRequestFor(p->Id))
            return false;
    return true;
}

// Runs the same eligibility test as the button, with a list state built for this pair, so callers
// need not have checked first.
void TTradeCloser::CloseTrade(TBookId pairId) {
    TBetListsState lists;
    lists.Focus = TBetsFocus::TradingBets;
    lists.SelectedPairId = pairId;
    if (!CanCloseTrade(lists))
        return;
    const TMarketRef market = Ctx.CurrentMarket();
    TClosePlan plan;
    if (!PlanClose(*Ctx.Book->FindPair(market.Id, pairId), plan))
        return;
    std::string line = plan.ClosingLine;
    if (Ctx.Opts.ConfirmStopLoss) {
        TContender* c = Ctx.Model.Contenders(plan.Row);
        TCloseTradeConfirm d;
        d.Row = plan.Row;
        d.OrderLine = line;
        d.AsianHandicap = Ctx.Model.AHMarket;
        // The dialog gets a copy of the leg and a lookup for the pair instead of pointers, because
        // the book may free either while the dialog is open.
        if (plan.Pending) {
            d.HasPendingBet = true;
            d.PendingBet.Assign(*plan.Pending);
        }
        d.SelectionName = c ? c->DisplayName() : std::string();
        d.EventName = Ctx.Model.EventName;
        ITradeBook* book = Ctx.Book;
        d.Pair = [book, market, pairId]() -> const TTradingPair* { return book->FindPair(market.Id, pairId); };
        if (!Ctx.Ask(&IDeskDialogs::ConfirmCloseTrade, d))
            return;
        // The dialog waited for the user while refreshes ran: the close goes
        // out only for the position the user saw, and only if it is still there.
        TTradingPair* pair = CanCloseTrade(lists) ? Ctx.Book->FindPair(market.Id, pairId) : nullptr;
        if (!pair) {
            Ctx.Error(TradeClosedText);
            return;
        }
        TClosePlan now;
        // Prices are not compared, so a price move alone does not stop the close. A matched back
        // stake going from 10.00 to 12.00 does, as the confirmed stake would no longer even the
        // trade.
        if (!PlanClose(*pair, now) || now.CancelLines != plan.CancelLines ||
            !SameStake(now.BackSum, plan.BackSum) || !SameStake(now.LaySum, plan.LaySum)) {
            Ctx.Error("The trade changed while the confirmation was open; nothing was sent. Press "
                      "\"Close Trade\" again to close it as it is now.");
            return;
        }
        // The earlier pointer may have died with a book change, so the leg comes from the new
        // plan. The order line is read back from the dialog's data.
        plan.Pending = now.Pending;
        line = d.OrderLine;
    }
    // Tested after the dialog, so an automatic stop loss that started meanwhile is seen too.
    if (Ctx.Desk.HasAutoSLPlaceFor(pairId) || Ctx.Desk.HasAutoSLCancelFor(pairId))
        return;
    const std::string closing = Ctx.Desk.ApplyInPlayPersistence(line);
    // The closing bet has to wait for the cancel's answer. The request keeps the leg's id, not its
    // pointer, with 0 for no leg.
    if (!plan.CancelLines.empty()) {
        auto req = Ctx.NewRequest<TSLCancelBetReq>(market);
        req->Bets = plan.CancelLines;
        req->PairId = pairId;
        req->PendingBetId = plan.Pending ? TBookId(plan.Pending->Id) : 0;
        req->ClosingLine = closing;
        req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
        Ctx.Send(req, [this](TSLCancelBetReq& q, std::exception_ptr e) { CloseTradeCancelDone(q, e); });
        return;
    }
    // The leg goes before the closing bet is sent; left in the book, it could still be placed once
    // its trigger is fully matched.
    if (plan.Pending) {
        Ctx.Book->DeletePendingBet(plan.Pending->Id);
        Ctx.BookChanged();
    }
    SubmitClosingBet(market, pairId, closing);
}

void TTradeCloser::SubmitClosingBet(const TMarketRef& market, TBookId pairId,
                                    const std::string& line) {
    auto req = Ctx.NewRequest<TPlaceSLBetReq>(market);
    req->Bets = line;
    req->WithdrawalSequenceNumber = market.WithdrawalSequenceNumber;
    req->PairId = pairId;
    Ctx.Send(req, [this](TPlaceSLBetReq& q, std::exception_ptr e) { CloseTradePlaceDone(q, e); });
}

void TTradeCloser::CloseTradeCancelDone(TSLCancelBetReq& q, std::exception_ptr error) {
    try {
        Ctx.AfterRequest();
    } catch (...) {
        // The forced refresh is a courtesy; the close goes on without it.
    }
    // After a failed cancel the book is left as it was and no closing bet is sent.
    if (error) {
        Ctx.Error(ExceptionText(error));
        return;
    }
    Ctx.Book->ApplyCancelResults(q.MarketKey2, q.Result, false);
    if (q.PendingBetId && !Ctx.Desk.HasPendingBetsRequestFor(q.PendingBetId))
        Ctx.Book->DeletePendingBet(q.PendingBetId);
    Ctx.BookChanged();
    // A bet matched before its cancel came through changes the position: the
    // stake worked out before is no longer the close. The user presses again.
    if (!CancelledInFull(q.Bets, q.Result))
        return;
    if (!Ctx.Book->FindPair(q.MarketKey2, q.PairId))
        return;
    // The market is rebuilt from the request, not the display, which may have moved on. MarketKey2
    // holds the market id and MarketKey1 the key.
    SubmitClosingBet({q.MarketKey2, q.MarketKey1, q.WithdrawalSequenceNumber}, q.PairId, q.ClosingLine);
}

void TTradeCloser::CloseTradePlaceDone(TPlaceSLBetReq& q, std::exception_ptr error) {
    try {
        Ctx.AfterRequest();
    } catch (...) {
        // As above: the result is applied whatever the refresh did.
    }
    TTradingPair* pair = Ctx.Book->FindPair(q.MarketKey2, q.PairId);
    std::int64_t selectionId = 0, asianLineId = 0;
    if (pair)
        pair->GetSelection(selectionId, asianLineId);
    const std::vector<TPlacedBetLine> placed = ParsePlacedBetLines(q.Result);
    if (error) {
        std::string text = ExceptionText(error);
        TOrderLine sent;
        // The close is recorded as uncertain if no placed bet came back, the error allows that the
        // order arrived, the pair still exists and the sent line can be read. CanCloseTrade then
        // refuses this pair while CloseUncertain holds.
        if (placed.empty() && MayHaveReachedExchange(error) && pair &&
            TryParseOrderLine(q.Bets, sent)) {
            TUncertainClose u;
            u.PairId = q.PairId;
            u.MarketId = q.MarketKey2;
            u.SelectionId = sent.SelectionId;
            u.AsianLineId = asianLineId;
            u.Price = sent.Price;
            u.Stake = sent.Stake;
            u.Side = sent.Side;
            u.Automatic = false;
            u.Since = Clock().Now();
            Ctx.Events.CloseMayHaveReached(u);
            text += "\n\nThe closing bet may have reached the exchange. \"Close Trade\" stays off "
                    "for this trade until the bet lists show whether it did.";
        }
        Ctx.Error(text);
        return;
    }
    // One order was sent, so the first placed line is the closing bet. It joins the pair as
    // unmatched, and later bets refreshes bring it in line with the exchange's lists.
    if (!placed.empty() && pair) {
        const TPlacedBetLine& p = placed[0];
        TSingleBet& s = pair->BetsOfSide(p.Side).Add().SingleBets.Add();
        s.BetRefId = p.BetId;
        s.Matched = false;
        s.PlacedDate = TDateTime();
        s.EventId = q.MarketKey2;
        s.ContenderId = p.SelectionId;
        // The placement answer carries no AsianLineId: the pair's selection has it.
        s.SubEventId = p.AsianLineId ? p.AsianLineId : asianLineId;
        s.Odds = p.Price;
        s.Stake = p.Stake;
        s.BidType = p.Side;
    }
    Ctx.BookChanged();
}

}  // namespace torvex
