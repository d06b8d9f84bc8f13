/*
 * Cancels bets whose allowed time has run out and closes trading pairs when the price has moved
 * too far against them. Each scan turns the market's state into order lines and sends them as a
 * request, whose completion writes the outcome back to the trade book. A stop loss on a pair with
 * unmatched bets takes two stages: a cancel first, then the closing bet from the check that
 * follows it. A close with an unknown outcome blocks its pair until a bet refresh finds the bet or
 * enough time has passed. Pairs and bets may vanish while a request is out, so completions look
 * them up again by id.
 */
#include "core/desk/Guards.h"

#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/TradeBook.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/BetUtils.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

constexpr double MinPrice = 1.01;
constexpr double MaxPrice = 1000;

bool Same(double a, double b) { return CompareOdds(a, b) == 0; }

void AddLine(std::string& text, const std::string& line) {
    if (!text.empty())
        text += "\r\n";
    text += line;
}

double RowPrice(const TListedBet& row) { return StrToFloatLenient(row.PriceText); }
double RowStake(const TListedBet& row) { return StrToFloatLenient(DigitsOnly(row.StakeText)); }

// Each line is parsed on its own into a new record, so one that is refused or throws costs only
// itself and the rest of the answer is still applied.
template <class TRec, class TParse>
std::vector<TRec> Records(const std::string& text, TParse parse) {
    std::vector<TRec> out;
    for (const auto& l : SplitLines(text)) {
        TRec r;
        try {
            if (parse(l, r))
                out.push_back(r);
        } catch (const EConvertError&) {
            // an unreadable line names no bet
        }
    }
    return out;
}

bool ListsHold(const std::vector<TListedBet>& rows, std::int64_t betId) {
    return std::any_of(rows.begin(), rows.end(),
                       [betId](const TListedBet& r) { return r.BetId == betId; });
}

// Clears the flag on each way out of the scope, early returns and exceptions included. A flag left
// set would keep the scan or check it protects from running again.
struct TFlagOnExit {
    bool& Flag;
    ~TFlagOnExit() { Flag = false; }
};

}  // namespace

TGuards::TGuards(TMarketModel& model, TRequestDesk& desk, TTradeBook& book, const TOptions& options,
                 IDeskEvents& events)
    : Model(model), Desk(desk), Book(book), Opts(options), Events(events),
      Alive(std::make_shared<bool>(true)) {}

TGuards::~TGuards() = default;

TDateTime TGuards::LastBetsFetch() const { return Events.BetsFetchStarted(); }

template <class TReq>
void TGuards::Send(const std::shared_ptr<TReq>& request, void (TGuards::*done)(TReq&, std::exception_ptr)) {
    // The completion gets the general request type back. The cast holds because the handler's
    // parameter type is the type of the request submitted here.
    Desk.Submit(request, Alive, [this, done](TRequest& sender, std::exception_ptr error) {
        (this->*done)(static_cast<TReq&>(sender), error);
    });
}

// ---- Fill-or-kill

void TGuards::StartFillOrKillWatch(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                                   std::int64_t betId) {
    TFillOrKillBetInfo w;
    w.MarketKey = marketKey;
    w.MarketId = marketId;
    w.BetId = betId;
    w.PlacedTime = at;
    // The expiry is fixed when the watch starts, so a later change of the delay option does not
    // move it. With a delay of 10 the bet is due ten seconds after `at`.
    w.Expiry = at + SecondsToDays(Opts.FillOrKillDelay);
    Watches.push_back(w);
}

// The pointer leads into the Watches vector, so it must not be kept across anything that adds or
// removes a watch.
const TFillOrKillBetInfo* TGuards::FindWatch(std::int64_t betId) const {
    for (const auto& w : Watches)
        if (w.BetId == betId)
            return &w;
    return nullptr;
}

namespace {
// Whole milliseconds: a 10 s delay read 10 s later is due, not 1e-10 s short of it.
std::int64_t LeftMs(const TFillOrKillBetInfo& w) {
    return std::llround((w.Expiry - Clock().Now()) * TDateTime::MsPerDay);
}
}  // namespace

bool TGuards::FillOrKillLeft(std::int64_t betId, double& seconds) const {
    const TFillOrKillBetInfo* w = FindWatch(betId);
    if (!w)
        return false;
    // Goes negative once the bet is overdue: 2.5 s past its expiry gives -2.5.
    seconds = static_cast<double>(LeftMs(*w)) / 1000.0;
    return true;
}

void TGuards::FillOrKillScan(const std::vector<TListedBet>& unmatched) {
    FillOrKillScan(Model.MarketKey, Model.MarketId, unmatched);
}

bool TGuards::HasFillOrKillWatchIn(std::int64_t marketId) const {
    return std::any_of(Watches.begin(), Watches.end(),
                       [marketId](const TFillOrKillBetInfo& w) { return w.MarketId == marketId; });
}

// Collects the due bets among the given rows into one cancel request. The watches stay in place
// until an answer confirms the cancel, which is what makes a failed one go out again on a later
// scan.
void TGuards::FillOrKillScan(std::int64_t marketKey, std::int64_t marketId,
                             const std::vector<TListedBet>& unmatched) {
    if (FillOrKillScanRunning || Watches.empty())
        return;
    FillOrKillScanRunning = true;
    TFlagOnExit clear{FillOrKillScanRunning};
    std::string lines;
    std::vector<std::int64_t> sent;
    for (const TListedBet& row : unmatched) {
        if (row.Kind != TListedBetKind::Unmatched || row.BetId == 0)
            continue;
        const TFillOrKillBetInfo* w = FindWatch(row.BetId);
        if (!w || LeftMs(*w) > 0)
            continue;
        // One cancel in flight per bet; the next scan sends again if it failed.
        if (Desk.HasFillOrKillCancelFor(row.BetId) ||
            std::find(sent.begin(), sent.end(), row.BetId) != sent.end())
            continue;
        // The desk knows only of requests already submitted, so this list catches a second row of
        // the same bet within this scan.
        sent.push_back(row.BetId);
        AddLine(lines, CancelLineOf(row));
    }
    if (lines.empty())
        return;
    auto req = std::make_shared<TCancelFoKBetsReq>();
    // The first key carries the market key and the second the market id. The completion reads them
    // in the same order, because the displayed market may have changed by then.
    req->MarketKey1 = marketKey;
    req->MarketKey2 = marketId;
    req->Bets = lines;
    try {
        Send(req, &TGuards::FillOrKillCancelDone);
    } catch (const std::exception&) {
        // The automation shows nothing: the next scan sends it again.
    }
}

// A successful answer first updates the book, then ends the watches of the bets it names as
// cancelled. On an error the watches are left alone, and as they are still due, the next scan
// picks the bets up again.
void TGuards::FillOrKillCancelDone(TCancelFoKBetsReq& q, std::exception_ptr error) {
    try {
        if (!error) {
            ApplyFillOrKillCancel(q.MarketKey2, q.Result);
            for (const auto& c : Records<TCancelResultLine>(q.Result, ParseCancelResultLine))
                if (c.Cancelled)
                    std::erase_if(Watches, [&](const TFillOrKillBetInfo& w) {
                        return w.MarketKey == q.MarketKey1 && w.MarketId == q.MarketKey2 &&
                               w.BetId == c.BetId;
                    });
            Events.BookChanged();
        }
        Events.OrderCallCompleted();
    } catch (const std::exception&) {
        // Errors of the automation's own requests are not shown; the scans retry.
    }
}

void TGuards::ApplyFillOrKillCancel(std::int64_t marketId, const std::string& text) {
    // The last pending bet of the market waiting on the bet, unless a
    // placement of it is on its way (that one must find it unchanged).
    auto pendingOf = [&](std::int64_t betId) -> TPendingBet* {
        const std::vector<TPendingBet*> pending = Book.PendingBets(marketId);
        // Goes from the back so that the newest entry in the list wins. If that one has a
        // placement on its way the search ends with nothing, and no older leg is tried.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            if ((*it)->FirstBetRef == betId)
                return Desk.HasPendingBetsRequestFor((*it)->Id) ? nullptr : *it;
        return nullptr;
    };
    Book.RemoveCancelledParts(marketId, text, [&](const TCancelResultLine& c, TExistingBet& bet) {
        TPendingBet* p = pendingOf(c.BetId);
        if (!p)
            return;
        // Nothing of the first bet is left, so the leg waiting on it has nothing to follow and
        // goes too.
        if (bet.SingleBets.Empty()) {
            Book.DeletePendingBet(p->Id);
            return;
        }
        // The leg waits for the part that was matched, in proportion.
        const double remaining = CleanMoney(bet.TotalStake());
        p->FirstBetStake = remaining;
        // c.Stake is the cancelled part and remaining the matched one. With 60 cancelled, 40
        // remaining and a leg of 20, the leg becomes 20 * 40 / 100 = 8.00. A result that rounds to
        // nothing deletes the leg.
        const double stake =
            RoundQuotientToCents(p->Stake * remaining, c.Stake + remaining, TCentRounding::HalfEven);
        if (stake <= 0.001)
            Book.DeletePendingBet(p->Id);
        else
            p->Stake = stake;
    });
}

// Ends the watches of bets that are no longer unmatched. A bet in both lists is only partly
// matched and stays watched. A bet in neither list may just be late in showing up, so it is given
// a number of misses before its watch is dropped.
void TGuards::ReconcileFillOrKill(std::int64_t marketKey, std::int64_t marketId,
                                  const std::vector<TListedBet>& unmatched,
                                  const std::vector<TListedBet>& matched) {
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (int i = static_cast<int>(Watches.size()) - 1; i >= 0; --i) {
        TFillOrKillBetInfo& w = Watches[static_cast<std::size_t>(i)];
        if (w.MarketKey != marketKey || w.MarketId != marketId)
            continue;
        const bool inU = ListsHold(unmatched, w.BetId);
        const bool inM = ListsHold(matched, w.BetId);
        bool drop = false;
        if (inU)
            continue;
        // The limit is the number of misses forgiven: with a limit of 2 the third miss drops the
        // watch. Being seen as unmatched in between does not set the count back.
        if (inM)
            drop = true;  // fully matched
        else if (w.MissCount < FillOrKillMissLimit)
            ++w.MissCount;
        else
            drop = true;
        if (drop)
            Watches.erase(Watches.begin() + i);
    }
}

// ---- Stop loss

void TGuards::CheckStopLoss() { CheckStopLoss(Model.MarketId); }

// Runs the pass for one market and then for the markets that asked for a check meanwhile. Calls
// made during a pass only leave their market id, so passes never nest and a pair is not evaluated
// while an outer pass is working on it.
void TGuards::CheckStopLoss(std::int64_t marketId) {
    if (StopLossRunning) {
        // A price or a completion came in while a check ran: it is looked at
        // once the running check is done, not dropped.
        if (std::find(StopLossAgain.begin(), StopLossAgain.end(), marketId) == StopLossAgain.end())
            StopLossAgain.push_back(marketId);
        return;
    }
    std::vector<std::int64_t> markets{marketId};
    // Three rounds at most, so that passes which keep causing new checks cannot hold the UI thread
    // for ever.
    for (int round = 0; round < 3 && !markets.empty(); ++round) {
        // Emptied before the passes, so that afterwards it holds just the markets noted during
        // this round.
        StopLossAgain.clear();
        StopLossRunning = true;
        TFlagOnExit clear{StopLossRunning};
        for (std::int64_t id : markets)
            StopLossPass(id);
        markets = StopLossAgain;
    }
}

// The displayed market is answered from its own model, other markets through the events interface.
// A null result makes the pass do nothing.
const TMarketModel* TGuards::ModelOf(std::int64_t marketId) const {
    if (marketId == Model.MarketId)
        return &Model;
    return Events.MarketModelOf(marketId);
}

// Evaluates each free pair of the market and gathers the results in one batch, which leaves as at
// most one cancel and one placement request. A pair adds to only one of the two in a pass, since
// its close has to wait for its cancel.
void TGuards::StopLossPass(std::int64_t marketId) {
    // Everything an order takes comes from its own market's state.
    const TMarketModel* model = ModelOf(marketId);
    if (!model || model->Suspended || !Opts.StopLoss)
        return;
    TTradingPairs* pairs = Book.FindTradingPairs(marketId);
    if (!pairs || pairs->Empty())
        return;
    TStopLossBatch batch;
    // Backwards, because evaluating an empty pair deletes it from this list.
    for (int i = pairs->Count() - 1; i >= 0; --i) {
        TTradingPair& pair = pairs->Items(i);
        if (Desk.HasAutoSLCancelFor(pair.Id) || Desk.HasAutoSLPlaceFor(pair.Id) ||
            Desk.HasCloseTradeFor(pair.Id))
            continue;
        if (pair.Closed || pair.StopLossPlaced)
            continue;
        EvaluatePair(*model, *pairs, i, batch);
    }
    // Counts only passes that got as far as the pairs. A suspended market, a disabled stop loss or
    // a market without pairs returns earlier.
    ++Evaluations[marketId];
    // The legs the pass dropped leave the pending list at once: its rows
    // name them, and a command on a row must find what the row shows.
    if (batch.DroppedPending)
        Events.BookChanged();

    if (!batch.CancelLines.empty()) {
        auto req = std::make_shared<TAutoSLCancelBetsReq>();
        req->MarketKey1 = model->MarketKey;
        req->MarketKey2 = marketId;
        req->Bets = batch.CancelLines;
        req->AssignBetInfos(batch.CancelInfos);
        try {
            Send(req, &TGuards::AutoSLCancelDone);
        } catch (const std::exception&) {
            // Nothing shown; the pairs stay triggered and the next check sends again.
        }
    }
    // Comes after the cancel block, but does not depend on it: these lines belong to pairs that
    // had nothing unmatched. A failed cancel of one pair therefore does not hold back the close of
    // another.
    if (!batch.CloseLines.empty()) {
        auto req = std::make_shared<TPlaceAutoSLBetsReq>();
        req->MarketKey1 = model->MarketKey;
        req->MarketKey2 = marketId;
        req->Bets = Desk.ApplyInPlayPersistence(batch.CloseLines, marketId);
        req->WithdrawalSequenceNumber = model->WithdrawalSequenceNumber;
        req->AssignBetInfos(batch.CloseInfos);
        try {
            Send(req, &TGuards::AutoSLPlaceDone);
            Events.StopLossSent();
        } catch (const std::exception&) {
            // As above: nothing went out, the next check tries again.
        }
    }
}

// True while the pair's true position is not settled: a leg is being placed, a bet is still
// awaited, a failure was too recent, a stop loss request is out or a close has an unknown outcome.
// An order sized in that state could close the same stake twice.
bool TGuards::PairBusy(const TTradingPair& pair, std::int64_t marketId) const {
    for (TPendingBet* p : Book.PendingBets(marketId))
        if (PairHoldsBet(pair, p->FirstBetRef) && Desk.HasPendingBetsRequestFor(p->Id))
            return true;
    for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
        for (const TExistingBet& b : *bets)
            if (Book.IsAwaited(&b))
                return true;
    const TDateTime now = Clock().Now();
    // The wait is over at zero milliseconds left, with the same rounding as the fill-or-kill
    // expiry.
    for (const TRetry& r : Retries)
        if (r.PairId == pair.Id && std::llround((r.NotBefore - now) * TDateTime::MsPerDay) > 0)
            return true;
    return Desk.HasAutoSLCancelFor(pair.Id) || Desk.HasAutoSLPlaceFor(pair.Id) ||
           CloseUncertain(pair.Id);
}

void TGuards::RetryLater(TBookId pairId) {
    // Keeps one entry per pair, so that a new failure restarts the wait.
    ForgetRetry(pairId);
    Retries.push_back({pairId, Clock().Now() + MsToDays(RetryAfterFailureMs)});
}

void TGuards::ForgetRetry(TBookId pairId) {
    std::erase_if(Retries, [pairId](const TRetry& r) { return r.PairId == pairId; });
}

// A failure makes each pair of the request wait before its next try, a success lifts the wait at
// once. A pair may appear several times, once per cancelled bet, which changes nothing in the
// result.
template <class TInfo>
void TGuards::NoteOutcome(const std::vector<TInfo>& infos, std::exception_ptr error) {
    for (const TInfo& info : infos) {
        if (error)
            RetryLater(info.PairId);
        else
            ForgetRetry(info.PairId);
    }
}

// Removes the legs still waiting on a bet of the pair, since they would add to a position that is
// being closed. Legs already on their way to the exchange are left alone.
bool TGuards::DropPendingOf(const TTradingPair& pair, std::int64_t marketId) {
    bool dropped = false;
    // The delete stands before the || so that it runs for each leg, not just until the first
    // success.
    for (TPendingBet* p : Book.PendingBets(marketId))
        if (PairHoldsBet(pair, p->FirstBetRef) && !Desk.HasPendingBetsRequestFor(p->Id))
            dropped = Book.DeletePendingBet(p->Id) || dropped;
    return dropped;
}

// Takes one pair through the stop loss decision: update the trailing references, test the trigger,
// then add either cancel lines or one closing line to the batch. Returning without adding anything
// leaves the decision to a later check.
void TGuards::EvaluatePair(const TMarketModel& model, TTradingPairs& pairs, int index,
                           TStopLossBatch& batch) {
    TTradingPair& pair = pairs.Items(index);
    const std::int64_t marketId = pairs.MarketId;
    if (pair.BackBets.Empty() && pair.LayBets.Empty()) {
        // The deletion ends the life of `pair`, so nothing may touch it after this line.
        Book.DeletePair(pairs, index);
        return;
    }
    std::int64_t selectionId = 0, asianLineId = 0;
    if (!pair.GetSelection(selectionId, asianLineId))
        return;
    TContender* c = model.FindContender(selectionId, asianLineId);
    if (!c)
        return;
    const double bestLay = c->LayPrice(1);
    const double bestBack = c->BackPrice(1);
    const TOptions& o = Opts;
    const bool trailing = o.TrailingSL;
    const int safety = o.Safety;
    const int distance = o.PlaceStopAt;
    const bool backMatched = pair.BackBets.HasMatched();
    const bool layMatched = pair.LayBets.HasMatched();

    // The trailing references follow the best price while it moves our way.
    if (trailing && backMatched) {
        // Odds are never below 1, so a smaller value means that no reference is set yet, and the
        // lowest matched back price becomes the start.
        if (pair.TrailLayLow < 1)
            pair.TrailLayLow = pair.BackBets.LowestMatchedOdds();
        // A missing price must not become the low. With a back matched at 3.0 and the best lay
        // falling to 2.5, the reference becomes 2.5 and stays there when the lay returns to 2.8.
        if (bestLay > 1 && bestLay < pair.TrailLayLow)
            pair.TrailLayLow = bestLay;
    } else {
        // Cleared so that trailing starts afresh from the matched price when it applies again, not
        // from an old low.
        pair.TrailLayLow = 0;
    }
    if (trailing && layMatched) {
        if (pair.TrailBackHigh < 1)
            pair.TrailBackHigh = pair.LayBets.HighestMatchedOdds();
        if (bestBack > 1 && bestBack > pair.TrailBackHigh)
            pair.TrailBackHigh = bestBack;
    } else {
        pair.TrailBackHigh = 0;
    }

    if (!backMatched && !layMatched)
        return;
    // Stands after the trailing update on purpose: a busy pair sends nothing, but its references
    // keep following the market.
    if (PairBusy(pair, marketId))
        return;

    const double backRef = trailing ? pair.TrailLayLow : pair.BackBets.LowestMatchedOdds();
    const double layRef = trailing ? pair.TrailBackHigh : pair.LayBets.HighestMatchedOdds();
    // With a Safety of 5, backs trigger when the best lay is five or more ticks above backRef, and
    // lays when the best back is five or more below layRef. StopLossCancelDone counts as a trigger
    // by itself, so a close whose cancel already went through follows even if the price has come
    // back.
    const bool triggered =
        (backMatched && (pair.StopLossCancelDone ||
                         (bestLay > 1 && TickDiff(bestLay, backRef) >= safety))) ||
        (layMatched && (pair.StopLossCancelDone ||
                        (bestBack > 1 && TickDiff(layRef, bestBack) >= safety)));
    const bool closed = pair.IsClosedInProfit() || pair.IsClosedAtLoss();
    // Without a trigger a pair that is already level is marked closed, and later passes skip it.
    if (!triggered) {
        if (closed)
            pair.Closed = true;
        return;
    }

    // Unmatched bets could still match after the close was sized, so they are cancelled on both
    // sides first and the method returns without a closing line.
    if (pair.BackBets.HasUnmatched() || pair.LayBets.HasUnmatched()) {
        // The closing bet follows once the cancel has come back.
        for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
            for (const TExistingBet& e : *bets)
                for (const TSingleBet& b : e.SingleBets) {
                    if (b.Matched)
                        continue;
                    AddLine(batch.CancelLines,
                            WritePlacedBetLine({.BetId = b.BetRefId, .SelectionId = b.ContenderId,
                                                .Price = b.Odds, .Stake = b.Stake,
                                                .Side = b.BidType, .AsianLineId = b.SubEventId}));
                    batch.CancelInfos.push_back({pair.Id, b.BetRefId, b.ContenderId, b.SubEventId,
                                                 b.Odds, b.Stake, b.BidType});
                }
        batch.DroppedPending = DropPendingOf(pair, marketId) || batch.DroppedPending;
        return;
    }
    if (closed) {
        pair.Closed = true;
        return;
    }

    // Decides which side has to be bet to level the pair. When it names none, there is nothing to
    // close.
    TBidType side;
    if (!pair.GreenSide(side))
        return;
    batch.DroppedPending = DropPendingOf(pair, marketId) || batch.DroppedPending;
    double price = 0, stake = 0;
    const bool smart = o.AutoSLSmartBets;
    if (side == btLay) {
        const double lowest = pair.BackBets.LowestMatchedOdds();
        if (!(backRef > 1) || !(lowest > 1))
            return;  // no matched back price to stand on
        // A lay is placed above the reference, where it is more likely to be taken in a rising
        // market. The price is capped at the top of the odds range.
        price = std::min(StepUp(distance, backRef), MaxPrice);
        if (smart) {
            // At the trigger distance from the lowest matched price, even when trailing.
            const double at = std::min(StepUp(safety, lowest), MaxPrice);
            if (!pair.GreenLayStake(at, stake))
                return;
        } else {
            const double backs = MatchedStakeSum(pair.BackBets), lays = MatchedStakeSum(pair.LayBets);
            // Levels the stakes only, whatever the prices: backs of 50 against lays of 20 give a
            // lay of 30.00. When lays already cover backs the stake is 0 and the check below ends
            // the close.
            stake = lays >= backs ? 0 : RoundQuotientToCents(backs - lays, 1, TCentRounding::HalfEven);
        }
    } else {
        const double highest = pair.LayBets.HighestMatchedOdds();
        if (!(layRef > 1) || !(highest > 1))
            return;
        // The mirror of the lay case: a back goes below the reference, and no lower than 1.01.
        price = std::max(StepDown(distance, layRef), MinPrice);
        if (smart) {
            const double at = std::max(StepDown(safety, highest), MinPrice);
            if (!pair.GreenBackStake(at, stake))
                return;
        } else {
            const double backs = MatchedStakeSum(pair.BackBets), lays = MatchedStakeSum(pair.LayBets);
            // Lays of 35.50 against backs of 10 give a back of 25.50.
            stake = backs >= lays ? 0 : RoundQuotientToCents(lays - backs, 1, TCentRounding::HalfEven);
        }
    }
    if (!(stake > 0.001))
        return;
    const std::string line = MakeOrderLine(o, model.InplayDelay > 0, c->SelectionId,
                                           c->AsianLineId(), price, stake, side);
    AddLine(batch.CloseLines, line);
    // Price and stake as the line writes them, so that the answer finds them.
    TOrderLine written;
    if (!ParseOrderLine(line, written))
        return;
    batch.CloseInfos.push_back(
        {pair.Id, c->SelectionId, c->AsianLineId(), written.Price, written.Stake, side});
}

// The link between the two stages. A good answer takes the cancelled bets out of their pairs, and
// the check at the end then finds those pairs without unmatched bets and can send their closes.
void TGuards::AutoSLCancelDone(TAutoSLCancelBetsReq& q, std::exception_ptr error) {
    try {
        // A failed cancel leaves the bets in their pairs: no close goes out
        // until a later cancel of them comes back.
        NoteOutcome(q.BetInfos, error);
        if (!error)
            Book.ApplyCancelResults(q.MarketKey2, q.Result, true);
        Events.BookChanged();
        Events.OrderCallCompleted();
    } catch (const std::exception&) {
        // Not shown: the forced refresh and the next checks retry.
    }
    // Released before the check: a pair with this cancel in flight is skipped.
    Desk.ReleaseRequest(&q);
    // The closes of the pairs whose cancel went through. After a failure the
    // next refresh checks again: at once would only send the cancel again.
    if (!error)
        CheckStopLoss(q.MarketKey2);
}

// Ties each placed bet in the answer to the close that asked for it and enters it in that close's
// pair. Closes without an answer line are kept as uncertain if the error leaves open whether they
// arrived.
void TGuards::AutoSLPlaceDone(TPlaceAutoSLBetsReq& q, std::exception_ptr error) {
    const std::int64_t marketId = q.MarketKey2;
    try {
        // Marks the closes already answered. Two pairs that both close 10 at 3.0 have equal
        // entries, and without the marks both answer lines would go to the first pair.
        std::vector<bool> used(q.BetInfos.size(), false);
        NoteOutcome(q.BetInfos, error);
        for (const auto& line : Records<TPlacedBetLine>(q.Result, ParsePlacedBetLine)) {
            std::size_t found = q.BetInfos.size();
            for (std::size_t i = 0; i < q.BetInfos.size(); ++i) {
                const TSLBetInfo& info = q.BetInfos[i];
                // The placement answer carries no AsianLineId: 0 there matches any line.
                if (!used[i] && info.SelectionId == line.SelectionId &&
                    (line.AsianLineId == 0 || info.AsianLineId == line.AsianLineId) &&
                    Same(info.Price, line.Price) && Same(info.Stake, line.Stake) &&
                    info.Side == line.Side) {
                    found = i;
                    break;
                }
            }
            if (found == q.BetInfos.size())
                continue;
            used[found] = true;
            const TSLBetInfo& info = q.BetInfos[found];
            // The pair may have been deleted while the request was out, so it is looked up by id
            // and the line is skipped if it is gone.
            TTradingPair* pair = Book.FindPair(marketId, info.PairId);
            if (!pair)
                continue;
            pair->StopLossCancelDone = false;
            TExistingBet& bet = pair->BetsOfSide(info.Side).Add();
            TSingleBet& s = bet.SingleBets.Add();
            s.BetRefId = line.BetId;
            // Entered as unmatched; how much of it is matched is not taken from this answer.
            s.Matched = false;
            s.PlacedDate = TDateTime();
            s.EventId = marketId;
            s.ContenderId = line.SelectionId;
            // Taken from the sent close, as the line may hold 0 here.
            s.SubEventId = info.AsianLineId;
            s.Odds = line.Price;
            s.Stake = line.Stake;
            s.BidType = info.Side;
            // From here on the passes skip the pair, so one trigger does not send a second close.
            pair->StopLossPlaced = true;
            Book.AddAwaitedBet(&bet);
        }
        // A close that may be at the exchange is not sent again before the
        // bet lists have shown whether it is.
        if (error && MayHaveReachedExchange(error))
            for (std::size_t i = 0; i < q.BetInfos.size(); ++i) {
                // A close with an answer line is already in its pair and must not be looked for
                // again.
                if (used[i])
                    continue;
                const TSLBetInfo& info = q.BetInfos[i];
                if (!Book.FindPair(marketId, info.PairId))
                    continue;
                TUncertainClose u;
                u.PairId = info.PairId;
                u.MarketId = marketId;
                u.SelectionId = info.SelectionId;
                u.AsianLineId = info.AsianLineId;
                u.Price = info.Price;
                u.Stake = info.Stake;
                u.Side = info.Side;
                // Tells the later search to mark the pair as stopped when it finds the bet.
                u.Automatic = true;
                u.Since = Clock().Now();
                AddUncertainClose(u);
            }
        Events.BookChanged();
        Events.OrderCallCompleted();
    } catch (const std::exception&) {
        // Not shown: the forced refresh and the next checks retry.
    }
}

// ---- Closes that may be at the exchange unseen

void TGuards::AddUncertainClose(const TUncertainClose& close) { Uncertain.push_back(close); }

bool TGuards::CloseUncertain(TBookId pairId) const {
    return std::any_of(Uncertain.begin(), Uncertain.end(),
                       [pairId](const TUncertainClose& u) { return u.PairId == pairId; });
}

// Looks in fresh bet lists for closes whose outcome is unknown. One that is found joins its pair
// as if the answer had come; one still missing after the grace time is forgotten, which frees the
// pair for a new close. Returns true when a pair gained a bet.
bool TGuards::ReconcileCloses(std::int64_t marketId, const std::vector<TListedBet>& unmatched,
                              const std::vector<TListedBet>& matched) {
    const TTradingPairs* pairs = Book.FindTradingPairs(marketId);
    // Tells whether a pair of this market already holds the bet. Without pairs no bet is known.
    auto known = [pairs](std::int64_t id) {
        if (pairs)
            for (const TTradingPair& p : *pairs)
                if (PairHoldsBet(p, id))
                    return true;
        return false;
    };
    // Bets claimed in this call, so that two equal closes cannot both take the same one.
    std::vector<std::int64_t> taken;
    bool joined = false;
    for (int i = static_cast<int>(Uncertain.size()) - 1; i >= 0; --i) {
        // A copy, because the entry may be erased below while its values are still in use.
        const TUncertainClose u = Uncertain[static_cast<std::size_t>(i)];
        if (u.MarketId != marketId)
            continue;
        // A bet no pair knows, of the close's selection and side, as large as
        // the close, resting at its price or matched no worse.
        std::vector<std::int64_t> ids;
        // A partly matched bet has rows in both lists, so each id is collected once and its rows
        // are added up afterwards.
        for (const auto* rows : {&matched, &unmatched})
            for (const TListedBet& r : *rows)
                if (r.BetId != 0 && r.SelectionId == u.SelectionId &&
                    r.AsianLineId == u.AsianLineId && r.Side == u.Side && !known(r.BetId) &&
                    std::find(taken.begin(), taken.end(), r.BetId) == taken.end() &&
                    std::find(ids.begin(), ids.end(), r.BetId) == ids.end())
                    ids.push_back(r.BetId);
        std::int64_t found = 0;
        for (std::int64_t id : ids) {
            double stake = 0;
            bool fits = true;
            for (const auto* rows : {&matched, &unmatched})
                for (const TListedBet& r : *rows) {
                    if (r.BetId != id)
                        continue;
                    // The whole bet must be as large as the close: rows of 30 matched and 20
                    // unmatched fit a close of 50.
                    stake += RowStake(r);
                    const double price = RowPrice(r);
                    if (r.Kind == TListedBetKind::Unmatched)
                        fits = fits && Same(price, u.Price);
                    else if (u.Side == btLay)
                        fits = fits && CompareOdds(price, u.Price) <= 0;
                    else
                        fits = fits && CompareOdds(price, u.Price) >= 0;
                }
            if (fits && std::fabs(stake - u.Stake) < 0.001) {
                found = id;
                break;
            }
        }
        if (found) {
            taken.push_back(found);
            // If the pair is gone, the bet joins nothing, but the close is settled all the same
            // and its entry is erased.
            if (TTradingPair* pair = Book.FindPair(marketId, u.PairId)) {
                TExistingBet& bet = pair->BetsOfSide(u.Side).Add();
                for (const auto* rows : {&matched, &unmatched})
                    for (const TListedBet& r : *rows) {
                        if (r.BetId != found)
                            continue;
                        // One part per row keeps matched and unmatched stakes apart, each at its
                        // own price.
                        TSingleBet& s = bet.SingleBets.Add();
                        s.BetRefId = r.BetId;
                        s.Matched = r.Kind == TListedBetKind::Matched;
                        s.EventId = marketId;
                        s.ContenderId = r.SelectionId;
                        s.SubEventId = r.AsianLineId;
                        s.Odds = RowPrice(r);
                        s.Stake = RowStake(r);
                        s.BidType = r.Side;
                        s.BetPersistence = r.Persistence;
                    }
                // Only a stop loss close sets these marks. A close from elsewhere joins the pair
                // without stopping it.
                if (u.Automatic) {
                    pair->StopLossPlaced = true;
                    pair->StopLossCancelDone = false;
                }
                joined = true;
            }
            Uncertain.erase(Uncertain.begin() + i);
            continue;
        }
        // Counted in whole milliseconds, as the trade book counts its grace.
        const auto ms = std::llround((LastBetsFetch() - u.Since) * TDateTime::MsPerDay);
        if (ms > std::llround(TTradeBook::MissingGraceSeconds * 1000))
            Uncertain.erase(Uncertain.begin() + i);
    }
    return joined;
}

// The order matters: closes found in the lists must be in their pairs before the stop loss check,
// or it would judge positions that lack them. The fill-or-kill watches are reconciled only when
// the lists were applied, so that other calls do not add to the misses.
void TGuards::AfterBetsRefresh(std::int64_t marketKey, std::int64_t marketId,
                               const std::vector<TListedBet>& unmatched,
                               const std::vector<TListedBet>& matched, bool applied) {
    if (applied)
        ReconcileFillOrKill(marketKey, marketId, unmatched, matched);
    if (ReconcileCloses(marketId, unmatched, matched))
        Events.BookChanged();
    CheckStopLoss(marketId);
}

}  // namespace torvex
