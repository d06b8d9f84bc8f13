/*
 * Keeps, for each market, the trading pairs with their bets and the pending legs that wait for a
 * trigger bet to be matched in full. Placement answers create both; CheckPendingBets sends the
 * legs that fall due and PendingBetsDone moves the placed ones into their pairs. ReconcilePairs
 * then replaces the recorded parts by what the exchange's bet lists show, while cancel and amend
 * answers are applied directly. Awaited holds raw pointers to bets, and Uncertain and
 * ShownFailures hold ids of pending legs, so removals go through DeleteExistingBet, DeletePair and
 * DeletePending, which clear these first.
 */
#include "core/desk/TradeBook.h"

#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// Serves stakes and sums of stakes as well as prices, so none of them is compared with == on
// doubles.
bool Same(double a, double b) { return CompareOdds(a, b) == 0; }

// Turns only EConvertError into false; other exceptions pass through. After false the callers skip
// the line and do not read out.
template <class TRec, class TParse>
bool TryParse(std::string_view line, TRec& out, TParse parse) {
    try {
        return parse(line, out);
    } catch (const EConvertError&) {
        return false;
    }
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

void AddLine(std::string& text, const std::string& line) {
    if (!text.empty())
        text += "\r\n";
    text += line;
}

void SetSingle(TSingleBet& s, std::int64_t marketId, const TBetRecord& r, bool matched) {
    s.BetRefId = r.BetId;
    s.Matched = matched;
    s.EventId = marketId;
    s.ContenderId = r.SelectionId;
    s.SubEventId = r.AsianLineId;
    s.Odds = r.Price;
    s.Stake = r.Stake;
    s.BidType = r.Side;
    s.BetPersistence = r.Persistence;
    s.PlacedDate = r.PlacedTime;
    s.MatchedDate = r.SecondTime;
    s.Handicap = r.Handicap;
}

// Fills a part from a placement or amend answer, which has no dates. Persistence, handicap and
// matched date are left as they are; SetSingle supplies them once the bet lists show the bet.
void SetUnmatched(TSingleBet& s, std::int64_t marketId, std::int64_t betId,
                  std::int64_t selectionId, std::int64_t asianLineId, double price, double stake,
                  TBidType side) {
    s.BetRefId = betId;
    s.Matched = false;
    s.PlacedDate = TDateTime();
    s.EventId = marketId;
    s.ContenderId = selectionId;
    s.SubEventId = asianLineId;
    s.Odds = price;
    s.Stake = stake;
    s.BidType = side;
}

}  // namespace

// The book keeps references, so model, desk, options and events must outlive it. Alive goes along
// with each request whose callback uses this book.
TTradeBook::TTradeBook(TMarketModel& model, TRequestDesk& desk, const TOptions& options,
                       IDeskEvents& events)
    : Model(model), Desk(desk), Opts(options), Events(events), Alive(std::make_shared<bool>(true)) {}

TTradeBook::~TTradeBook() = default;

TDateTime TTradeBook::LastBetsFetch() const { return Events.BetsFetchStarted(); }

// ---- Lookups

TTradingPairs* TTradeBook::FindTradingPairs(std::int64_t marketId) {
    for (auto& p : TradingPairsList)
        if (p->MarketId == marketId)
            return p.get();
    return nullptr;
}

const TTradingPairs* TTradeBook::FindTradingPairs(std::int64_t marketId) const {
    return const_cast<TTradeBook*>(this)->FindTradingPairs(marketId);
}

// Creates the entry on first use. The entries are held by unique_ptr, so a returned reference
// stays good when the vector grows for another market.
TTradingPairs& TTradeBook::TradingPairsOf(std::int64_t marketId) {
    if (TTradingPairs* p = FindTradingPairs(marketId))
        return *p;
    TradingPairsList.push_back(std::make_unique<TTradingPairs>());
    TradingPairsList.back()->MarketId = marketId;
    return *TradingPairsList.back();
}

TPendingBets* TTradeBook::FindPendingBets(std::int64_t marketId) {
    for (auto& p : PendingBetsList)
        if (p->MarketId == marketId)
            return &p->PendingBets;
    return nullptr;
}

const TPendingBets* TTradeBook::FindPendingBets(std::int64_t marketId) const {
    return const_cast<TTradeBook*>(this)->FindPendingBets(marketId);
}

TPendingBets& TTradeBook::PendingBetsOf(std::int64_t marketId) {
    if (TPendingBets* p = FindPendingBets(marketId))
        return *p;
    PendingBetsList.push_back(std::make_unique<TPendingBetsInfo>());
    PendingBetsList.back()->MarketId = marketId;
    return PendingBetsList.back()->PendingBets;
}

// The pointers lead into the book's own list and allow changes there. They must not be kept across
// a deletion of a pending bet.
std::vector<TPendingBet*> TTradeBook::PendingBets(std::int64_t marketId) const {
    std::vector<TPendingBet*> out;
    if (const TPendingBets* list = FindPendingBets(marketId))
        for (const auto& b : *list)
            out.push_back(const_cast<TPendingBet*>(&b));
    return out;
}

// A pending leg stores no pair id: the pair is found through the trigger bet, on the trigger's
// side. The result is null when no pair of the market holds that bet any more.
TTradingPair* TTradeBook::PairOfPendingBet(std::int64_t marketId, const TPendingBet& bet) {
    TTradingPairs* pairs = FindTradingPairs(marketId);
    return pairs ? pairs->FindByBetRefId(bet.FirstBetBidType == btLay, bet.FirstBetRef) : nullptr;
}

TTradingPair* TTradeBook::FindPair(std::int64_t marketId, TBookId pairId) {
    TTradingPairs* pairs = FindTradingPairs(marketId);
    return pairs && pairId ? pairs->FindById(pairId) : nullptr;
}

// Searches all markets, since the caller gives only the id.
TPendingBet* TTradeBook::FindPendingBet(TBookId betId) {
    for (auto& info : PendingBetsList)
        for (auto& p : info->PendingBets)
            if (p.Id == betId)
                return &p;
    return nullptr;
}

bool TTradeBook::DeletePendingBet(TBookId betId) {
    for (auto& info : PendingBetsList)
        for (int i = 0; i < info->PendingBets.Count(); ++i)
            if (info->PendingBets.Items(i).Id == betId) {
                DeletePending(info->PendingBets, i);
                return true;
            }
    return false;
}

// The id is copied first because the entry is gone after Delete. The uncertain mark and the shown
// failures of the leg go with it, otherwise they would stay behind with no leg to belong to.
void TTradeBook::DeletePending(TPendingBets& bets, int index) {
    const TBookId id = bets.Items(index).Id;
    ForgetUncertain(id);
    std::erase_if(ShownFailures, [id](const TShownFailure& f) { return f.BetId == id; });
    bets.Delete(index);
}

// Tells whether a failure is worth showing and remembers it. The last text is kept per leg and
// trigger, so a leg that fails at every retry with the same words is reported once; another text
// or a new trigger makes it news again. The loop does not stop at the first fresh leg, because
// each leg of the request must get its text noted.
bool TTradeBook::NewFailureFor(const TPlacePendingBetsReq& q, const std::string& text) {
    bool held = false, fresh = false;
    for (auto& info : PendingBetsList)
        for (auto& p : info->PendingBets) {
            if (!q.HoldsPendingBet(p.Id))
                continue;
            held = true;
            auto it = std::find_if(ShownFailures.begin(), ShownFailures.end(), [&p](const TShownFailure& f) {
                return f.BetId == p.Id && f.Trigger == p.FirstBetRef;
            });
            if (it == ShownFailures.end()) {
                ShownFailures.push_back({p.Id, p.FirstBetRef, text});
                fresh = true;
            } else if (it->Text != text) {
                it->Text = text;
                fresh = true;
            }
        }
    // A failure that left no leg waiting is news whatever it says.
    return fresh || !held;
}

void TTradeBook::ForgetUncertain(TBookId betId) {
    std::erase_if(Uncertain, [betId](const TUncertainPlacement& u) { return u.BetId == betId; });
}

const TTradeBook::TUncertainPlacement* TTradeBook::FindUncertain(TBookId betId) const {
    for (const auto& u : Uncertain)
        if (u.BetId == betId)
            return &u;
    return nullptr;
}

bool TTradeBook::PlacementUncertain(TBookId betId) const { return FindUncertain(betId); }

// Marks the legs of the request that are still waiting as perhaps placed. A leg already marked
// keeps its earlier time, so its wait is not prolonged.
void TTradeBook::PlacementAbandoned(const TPlacePendingBetsReq& q) {
    for (auto& info : PendingBetsList)
        for (auto& p : info->PendingBets)
            if (q.HoldsPendingBet(p.Id) && !FindUncertain(p.Id))
                Uncertain.push_back({p.Id, Clock().Now()});
}

// A bet of the lists that is the pending leg as placed: same selection, side,
// price and stake, and no pair of the market knows its id.
std::int64_t TTradeBook::FindUnknownLeg(std::int64_t marketId, const TPendingBet& p,
                                        const std::vector<TBetRecord>& matched,
                                        const std::vector<TBetRecord>& unmatched) const {
    const TTradingPairs* pairs = FindTradingPairs(marketId);
    auto known = [pairs](std::int64_t id) {
        return pairs && (pairs->FindByBetRefId(false, id) || pairs->FindByBetRefId(true, id));
    };
    // Each candidate id is taken once, though a bet can appear in several records. The trigger
    // itself is left out, as it could have the same selection, side and price as the leg.
    std::vector<std::int64_t> ids;
    for (const auto* list : {&matched, &unmatched})
        for (const auto& r : *list)
            if (r.BetId != p.FirstBetRef && r.SelectionId == p.ContenderId &&
                r.Side == p.BidType && Same(r.Price, p.Odds) && !known(r.BetId) &&
                std::find(ids.begin(), ids.end(), r.BetId) == ids.end())
                ids.push_back(r.BetId);
    // The stake of a bet may be split over both lists, so it is summed by id before comparing. For
    // a leg of 10, records of 4 matched and 6 unmatched under one id give 10 and are a hit; a lone
    // record of 4 is not.
    for (std::int64_t id : ids) {
        double stake = 0;
        for (const auto* list : {&matched, &unmatched})
            for (const auto& r : *list)
                if (r.BetId == id)
                    stake += r.Stake;
        if (Same(stake, p.Stake))
            return id;
    }
    // 0 means not found; CheckPendingBets tests the result as a condition.
    return 0;
}

// Adds the placed leg to the pair of its trigger and marks it as awaited until the next
// reconciliation. Without such a pair nothing is added. It reads the pending leg, so it has to run
// before that leg is deleted.
void TTradeBook::JoinPlacedLeg(std::int64_t marketId, const TPendingBet& p, std::int64_t betId) {
    if (TTradingPair* pair = PairOfPendingBet(marketId, p)) {
        TExistingBet& bet = pair->BetsOfSide(p.BidType).Add();
        SetUnmatched(bet.SingleBets.Add(), marketId, betId, p.ContenderId, p.SubEventId, p.Odds,
                     p.Stake, p.BidType);
        AddAwaitedBet(&bet);
    }
}

// ---- Destroying bets and pairs

void TTradeBook::DeleteExistingBet(TExistingBets& bets, int index) {
    // Must come before Delete: a pointer left in Awaited would lead to a destroyed bet.
    ForgetAwaited(&bets.Items(index));
    bets.Delete(index);
}

// The pair takes its bets with it, so both sides are removed from Awaited while the bets still
// exist.
void TTradeBook::DeletePair(TTradingPairs& pairs, int index) {
    TTradingPair& pair = pairs.Items(index);
    ForgetAwaitedIn(pair.BackBets);
    ForgetAwaitedIn(pair.LayBets);
    pairs.Delete(index);
}

void TTradeBook::ForgetAwaited(const TExistingBet* bet) {
    Awaited.erase(std::remove(Awaited.begin(), Awaited.end(), bet), Awaited.end());
}

void TTradeBook::ForgetAwaitedIn(const TExistingBets& bets) {
    for (const auto& b : bets)
        ForgetAwaited(&b);
}

// ---- AwaitedBets and RecentlyAmendedBets

void TTradeBook::AddAwaitedBet(TExistingBet* bet) {
    // Null is ignored and a bet is entered once.
    if (bet && !IsAwaited(bet))
        Awaited.push_back(bet);
}

bool TTradeBook::IsAwaited(const TExistingBet* bet) const {
    return std::find(Awaited.begin(), Awaited.end(), bet) != Awaited.end();
}

bool TTradeBook::AwaitsBetIn(std::int64_t marketId) const {
    const TTradingPairs* pairs = FindTradingPairs(marketId);
    if (!pairs)
        return false;
    for (const auto& pair : *pairs)
        for (const TExistingBets* bets : {&pair.BackBets, &pair.LayBets})
            for (const auto& b : *bets)
                if (IsAwaited(&b))
                    return true;
    return false;
}

// While an id is in this list, CheckPendingBets does not drop a leg because its trigger's stake or
// side looks different. The id stays until ForgetAmendedBet is called.
void TTradeBook::AddRecentlyAmendedBet(std::int64_t betId) {
    if (!IsRecentlyAmended(betId))
        RecentlyAmended.push_back(betId);
}

bool TTradeBook::IsRecentlyAmended(std::int64_t betId) const {
    return std::find(RecentlyAmended.begin(), RecentlyAmended.end(), betId) !=
           RecentlyAmended.end();
}

void TTradeBook::ForgetAmendedBet(std::int64_t betId) {
    RecentlyAmended.erase(std::remove(RecentlyAmended.begin(), RecentlyAmended.end(), betId),
                          RecentlyAmended.end());
}

// ---- Recording

void TTradeBook::RecordPlacedBets(const TPlaceBetsReq& request, bool consecutive) {
    const std::int64_t marketId = request.MarketKey2;
    TTradingPairs& pairs = TradingPairsOf(marketId);
    // The pair is added before the answer is parsed, so one is made even when no bet can be read
    // from it.
    TTradingPair& pair = pairs.Add();

    std::vector<TPlacedBetLine> placed = ParsePlacedBetLines(request.Result);
    // A consecutive trade places its first leg alone; anything more is not ours.
    if (consecutive && placed.size() > 1)
        placed.resize(1);
    const bool watch = request.FillOrKill && Opts.FillOrKill;
    // Each bet starts as one unmatched part, even if the exchange has matched it at once;
    // ReconcilePairs puts that right from the lists.
    for (const auto& p : placed) {
        TExistingBet& bet = pair.BetsOfSide(p.Side).Add();
        SetUnmatched(bet.SingleBets.Add(), marketId, p.BetId, p.SelectionId, p.AsianLineId,
                     p.Price, p.Stake, p.Side);
        if (watch)
            Events.FillOrKillPlaced(request.MarketKey1, marketId, Clock().Now(), p.BetId);
    }
    // A pair that got no bet stays empty until the next reconciliation drops it.
}

// Stores the second leg together with the id, price, stake and side of its trigger. A line that
// cannot be parsed records nothing.
void TTradeBook::RecordPendingBet(const TPlaceBetsReq& request, const std::string& pendingLine,
                                  const TPlacedBetLine& trigger) {
    TOrderLine line;
    if (!TryParse(pendingLine, line, ParseOrderLine))
        return;
    const std::int64_t marketId = request.MarketKey2;
    TPendingBet& p = PendingBetsOf(marketId).Add();
    p.EventId = marketId;
    p.ContenderId = line.SelectionId;
    p.Odds = line.Price;
    p.Stake = line.Stake;
    p.BidType = line.Side;
    // The AsianLineId travels in the reset-count field of a line not yet handed over.
    p.SubEventId = line.ExpectedSelectionResetCount;
    p.BetPersistence = line.Persistence;
    p.BetWithdrawal = line.WithdrawalBehaviour;
    p.BetCancelIfSelectionReset = line.CancelIfSelectionReset;
    // CheckPendingBets measures the listed trigger against this stake and side, and
    // PairOfPendingBet needs the id and side to find the pair.
    p.FirstBetRef = trigger.BetId;
    p.FirstBetOdds = trigger.Price;
    p.FirstBetStake = trigger.Stake;
    p.FirstBetBidType = trigger.Side;
    p.Missing = false;
}

// ---- Missing bets

// Counted in whole milliseconds: days as a double would put 7 s a hair above or below 7.
bool TTradeBook::GraceOver(TDateTime since) const {
    // Measured up to the last fetch of the bets, not up to now: without a new fetch, passing time
    // proves nothing about a bet. With a grace of 7 s, a fetch 7000 ms after since is still within
    // it and one at 7001 ms is past it.
    const auto ms = std::llround((LastBetsFetch() - since) * TDateTime::MsPerDay);
    return ms > std::llround(MissingGraceSeconds * 1000);
}

// Serves both existing and pending bets. The first absence only notes the time; later ones within
// the grace report BetMissing and return false; true tells the caller to drop the bet. Callers
// clear Missing when the bet is seen again, so separate absences do not add up.
template <class TBet>
bool TTradeBook::MissingTooLong(TBet& bet) {
    if (!bet.Missing) {
        bet.Missing = true;
        bet.MissingSince = Clock().Now();
        return false;
    }
    if (GraceOver(bet.MissingSince))
        return true;
    Events.BetMissing();
    return false;
}

// ---- Pending bets

// The market's own state when the desk guards it off display; the grid's otherwise.
const TMarketModel& TTradeBook::ModelOf(std::int64_t marketId) const {
    if (marketId != Model.MarketId)
        if (const TMarketModel* m = Events.MarketModelOf(marketId))
            return *m;
    return Model;
}

// Markets whose lists have become empty are left out, and a market with both pairs and pending
// bets is given once.
std::vector<std::int64_t> TTradeBook::MarketIds() const {
    std::vector<std::int64_t> ids;
    auto add = [&ids](std::int64_t id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const auto& p : TradingPairsList)
        if (!p->Empty())
            add(p->MarketId);
    for (const auto& p : PendingBetsList)
        if (!p->PendingBets.Empty())
            add(p->MarketId);
    return ids;
}

std::string TTradeBook::PendingOrderLine(const TMarketModel& model, const TPendingBet& bet) const {
    const TOptions& o = Opts;
    TOrderLine line;
    line.SelectionId = bet.ContenderId;
    line.Price = bet.Odds;
    line.Stake = bet.Stake;
    line.Side = bet.BidType;
    // The AsianLineId travels in the reset-count field until the hand-over fills it.
    line.ExpectedSelectionResetCount = static_cast<int>(bet.SubEventId);
    // Use "Keep Bets" as it is now, not as it was when the bet was recorded.
    line.Persistence = o.UseKeepBets ? bpIP : bpNone;
    // Withdrawal behaviour and the reset flag also follow the present options and market state,
    // not the values stored with the leg.
    line.WithdrawalBehaviour = static_cast<TWithdrawalBehaviour>(
        bet.BidType == btBack ? o.WithdrawalBackBets : o.WithdrawalLayBets);
    line.CancelIfSelectionReset = model.InplayDelay > 0;
    return WriteOrderLine(line);
}

// Decides on each leg by where the lists show its trigger. Matched in full makes the leg due;
// unmatched or partly matched with the known total leaves it waiting; another total or side drops
// it; absence starts the grace. For a trigger of 10, 4 matched and 6 unmatched waits, 10 matched
// is due, and 4 matched alone drops the leg unless the trigger was just amended.
void TTradeBook::CheckPendingBets(std::int64_t marketId, std::int64_t marketKey,
                                  const std::vector<TBetRecord>& matched,
                                  const std::vector<TBetRecord>& unmatched) {
    const TMarketModel& model = ModelOf(marketId);
    // Nothing is placed or dropped during a suspension, and no absence is noted either.
    if (model.Suspended)
        return;
    TPendingBets* pending = FindPendingBets(marketId);
    if (!pending || pending->Empty())
        return;

    std::string lines;
    std::vector<TBookId> due;
    bool dropped = false;
    // Goes backwards because DeletePending shifts the entries behind the deleted one, which have
    // been visited by then.
    for (int i = pending->Count() - 1; i >= 0; --i) {
        TPendingBet& p = pending->Items(i);
        // A leg on its way is left alone: it must be neither sent twice nor deleted before
        // PendingBetsDone looks for it.
        if (Desk.HasPendingBetsRequestFor(p.Id))
            continue;
        const std::int64_t trigger = p.FirstBetRef;

        bool inM = false, inU = false;
        double s = 0, r = 0;
        TBidType sSide = btBack, rSide = btBack;
        // One bet can have several matched records, so their stakes are added up. Of the unmatched
        // ones the first record is enough.
        for (const auto& rec : matched)
            if (rec.BetId == trigger) {
                inM = true;
                s += rec.Stake;
                sSide = rec.Side;
            }
        for (const auto& rec : unmatched)
            if (rec.BetId == trigger) {
                inU = true;
                r = rec.Stake;
                rSide = rec.Side;
                break;
            }
        const bool sValid = s > 0;
        // A trigger changed by an amendment waits for the bets lists to show it.
        const bool keepIfChanged = IsRecentlyAmended(trigger);

        bool destroy = false;
        // Seeing the trigger in either list ends an absence, so the next one gets the full grace.
        if (inM || inU) {
            p.Missing = false;
            p.MissingSince = TDateTime();
        }
        if (inM && inU) {
            // A matched record without a positive stake drops the leg even when the trigger was
            // recently amended.
            if (!sValid)
                destroy = true;
            else if (!(Same(s + r, p.FirstBetStake) && sSide == p.FirstBetBidType &&
                       rSide == p.FirstBetBidType))
                destroy = !keepIfChanged;
        } else if (inU) {
            if (!Same(r, p.FirstBetStake) || rSide != p.FirstBetBidType)
                destroy = !keepIfChanged;
        } else if (inM) {
            if (!sValid)
                destroy = true;
            else if (!Same(s, p.FirstBetStake) || sSide != p.FirstBetBidType)
                destroy = !keepIfChanged;
            else if (const TUncertainPlacement* u = FindUncertain(p.Id)) {
                // An earlier placement may have reached the exchange: the leg
                // is placed again only when the lists show no such bet for a while.
                if (const std::int64_t id = FindUnknownLeg(marketId, p, matched, unmatched)) {
                    JoinPlacedLeg(marketId, p, id);
                    destroy = true;
                } else if (GraceOver(u->Since)) {
                    // The mark is cleared before the new attempt, because PendingBetsDone would
                    // otherwise keep it with its old time and the next wait would count as over at
                    // once.
                    ForgetUncertain(p.Id);
                    AddLine(lines, PendingOrderLine(model, p));
                    due.push_back(p.Id);
                }
            } else {
                AddLine(lines, PendingOrderLine(model, p));
                due.push_back(p.Id);
            }
        } else {
            destroy = MissingTooLong(p);
        }
        if (destroy) {
            // The reference p is no longer valid after this.
            DeletePending(*pending, i);
            dropped = true;
        }
    }

    // All due legs of the market go out in one request. Its PendingBetIds tell PendingBetsDone
    // which legs the answer may be matched with.
    if (!due.empty()) {
        auto req = std::make_shared<TPlacePendingBetsReq>();
        req->MarketKey1 = marketKey;
        req->MarketKey2 = marketId;
        req->WithdrawalSequenceNumber = model.WithdrawalSequenceNumber;
        req->Bets = Desk.ApplyInPlayPersistence(lines, marketId);
        req->PendingBetIds = std::move(due);
        try {
            // The legs stay in the list after Submit; they leave it when the answer names them.
            Desk.Submit(req, Alive, [this](TRequest& sender, std::exception_ptr error) {
                PendingBetsDone(static_cast<TPlacePendingBetsReq&>(sender), error);
            });
        } catch (const std::exception&) {
            // The automation shows nothing: the bets stay due and the next check retries.
        }
    }
    // Only dropped legs are reported here; PendingBetsDone reports the change for those that were
    // sent.
    if (dropped)
        Events.BookChanged();
}

// Collects at most one failure text and shows it at the end, after the book is up to date. An
// exception thrown on the way becomes that text only if there is none yet. The answer is read even
// when error is set.
void TTradeBook::PendingBetsDone(TPlacePendingBetsReq& q, std::exception_ptr error) {
    const std::int64_t marketId = q.MarketKey2;
    std::string failure;
    try {
        Events.OrderCallCompleted();
        if (error)
            failure = ExceptionText(error);
        else if (Blank(q.Result))
            failure = "Pending Bets place failed!";

        // Bets the exchange took are recorded even when it refused others of the
        // request: a pending bet left behind would be placed a second time.
        TPendingBets* pending = FindPendingBets(marketId);
        for (const auto& line : ParsePlacedBetLines(q.Result)) {
            if (!pending)
                break;
            TPendingBet* found = nullptr;
            int index = -1;
            // The answer names no leg, so the leg is recognised by selection, line, price, stake
            // and side. A leg found is deleted before the next answer line is read, so two equal
            // legs take one line each.
            for (int i = pending->Count() - 1; i >= 0; --i) {
                TPendingBet& p = pending->Items(i);
                // The placement answer carries no AsianLineId: 0 there matches any line.
                if (q.HoldsPendingBet(p.Id) && p.ContenderId == line.SelectionId &&
                    (line.AsianLineId == 0 || p.SubEventId == line.AsianLineId) &&
                    Same(p.Odds, line.Price) && Same(p.Stake, line.Stake) &&
                    p.BidType == line.Side) {
                    found = &p;
                    index = i;
                    break;
                }
            }
            if (!found)
                continue;
            // This order matters: JoinPlacedLeg reads the leg that DeletePending destroys.
            JoinPlacedLeg(marketId, *found, line.BetId);
            DeletePending(*pending, index);
        }
        // A failure other than a refusal may come after the exchange took the
        // bets: the legs it did not name are placed again only once the bet
        // lists have had the time to show them.
        bool unknownOutcome = false;
        // A refusal without the code -1 is a clear answer: the legs get no mark, and the next
        // check may send them again without waiting.
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const EBetsRefused& e) {
                // -1: an order the exchange did not confirm either way.
                unknownOutcome = std::find(e.Codes().begin(), e.Codes().end(), -1) !=
                                 e.Codes().end();
            } catch (...) {
                unknownOutcome = true;
            }
        }
        // Runs after the answer lines, so the legs they named are gone already and only the rest
        // are marked.
        if (unknownOutcome && pending)
            for (auto& p : *pending)
                if (q.HoldsPendingBet(p.Id) && !FindUncertain(p.Id))
                    Uncertain.push_back({p.Id, Clock().Now()});
        Events.BookChanged();
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = e.what();
    }
    // NewFailureFor also records the text, so it is asked only when there is a failure.
    if (!failure.empty() && NewFailureFor(q, failure))
        Events.ShowError(failure);
}

// ---- Reconciliation with the bet lists

void TTradeBook::ReconcilePairs(std::int64_t marketId, const std::vector<TBetRecord>& unmatched,
                                const std::vector<TBetRecord>& matched) {
    TTradingPairs* pairs = FindTradingPairs(marketId);
    if (!pairs)
        return;

    // Pairs and bets are walked backwards, as both may be deleted on the way.
    for (int pi = pairs->Count() - 1; pi >= 0; --pi) {
        TTradingPair& pair = pairs->Items(pi);
        for (TExistingBets* bets : {&pair.BackBets, &pair.LayBets}) {
            for (int bi = bets->Count() - 1; bi >= 0; --bi) {
                TExistingBet& bet = bets->Items(bi);
                // Any reconciliation ends the awaiting, whether or not the lists show the bet;
                // from here on its absence is judged by the grace.
                ForgetAwaited(&bet);
                const std::int64_t id = bet.BetRefId();
                // Collected apart from the bet, so that a bet missing from the lists keeps its
                // last known parts during the grace. A bet of 10 listed as 4 matched and 6
                // unmatched becomes two parts.
                TSingleBets parts;
                for (const auto& rec : matched)
                    if (rec.BetId == id)
                        SetSingle(parts.Add(), marketId, rec, true);
                for (const auto& rec : unmatched)
                    if (rec.BetId == id)
                        SetSingle(parts.Add(), marketId, rec, false);
                if (!parts.Empty()) {
                    bet.SingleBets = std::move(parts);
                    // A bet seen again is live: its next absence gets the full grace.
                    bet.Missing = false;
                    bet.MissingSince = TDateTime();
                } else if (MissingTooLong(bet)) {
                    DeleteExistingBet(*bets, bi);
                }
            }
        }
        // This also removes pairs that RecordPlacedBets left without a bet.
        if (pair.BackBets.Empty() && pair.LayBets.Empty())
            DeletePair(*pairs, pi);
    }
}

void TTradeBook::RemoveCancelledParts(
    std::int64_t marketId, const std::string& cancelResults,
    const std::function<void(const TCancelResultLine&, TExistingBet&)>& cancelled, bool forceClose) {
    TTradingPairs* pairs = FindTradingPairs(marketId);
    if (!pairs)
        return;
    // Each readable answer line is looked up by bet id in all pairs of the market; unreadable
    // lines are skipped.
    for (const auto& l : SplitLines(cancelResults)) {
        TCancelResultLine c;
        if (!TryParse(l, c, ParseCancelResultLine))
            continue;
        for (int pi = pairs->Count() - 1; pi >= 0; --pi) {
            TTradingPair& pair = pairs->Items(pi);
            for (TExistingBets* bets : {&pair.BackBets, &pair.LayBets}) {
                for (int bi = bets->Count() - 1; bi >= 0; --bi) {
                    TExistingBet& bet = bets->Items(bi);
                    if (bet.BetRefId() != c.BetId)
                        continue;
                    for (int si = bet.SingleBets.Count() - 1; si >= 0; --si) {
                        const TSingleBet& s = bet.SingleBets.Items(si);
                        if (s.Matched || !Same(s.Odds, c.Price) || !Same(s.Stake, c.Stake) ||
                            s.BidType != c.Side)
                            continue;
                        // A line that reports no cancellation leaves the part in place.
                        if (c.Cancelled) {
                            bet.SingleBets.Delete(si);
                            // Called while the bet still exists, though it may have no parts left;
                            // the bet is deleted further down.
                            if (cancelled)
                                cancelled(c, bet);
                        }
                        // One answer line stands for one part, so an equal second part of the bet
                        // stays.
                        break;
                    }
                    // A partly matched bet keeps its matched parts and lives on; only a bet with
                    // nothing left is deleted.
                    if (bet.SingleBets.Empty())
                        DeleteExistingBet(*bets, bi);
                    // Set as soon as a line names a bet of this pair, whether it was cancelled or
                    // not. It has to precede DeletePair below, which may destroy the pair.
                    if (forceClose)
                        pair.StopLossCancelDone = true;
                }
            }
            if (pair.BackBets.Empty() && pair.LayBets.Empty())
                DeletePair(*pairs, pi);
        }
    }
}

void TTradeBook::ApplyCancelResults(std::int64_t marketId, const std::string& text,
                                    bool forceClose) {
    // The callback runs for each part really cancelled, also when the trigger was partly matched:
    // with 4 of 10 matched and the other 6 cancelled, the full stake cannot be reached and the leg
    // is dropped.
    RemoveCancelledParts(
        marketId, text,
        [this, marketId](const TCancelResultLine& c, TExistingBet&) {
            // The trigger is gone: its pending leg goes with it, unless a
            // placement of it is already on its way.
            if (TPendingBets* pending = FindPendingBets(marketId))
                for (int i = pending->Count() - 1; i >= 0; --i)
                    if (pending->Items(i).FirstBetRef == c.BetId) {
                        // A leg whose request is under way is left for PendingBetsDone to settle.
                        if (!Desk.HasPendingBetsRequestFor(pending->Items(i).Id))
                            DeletePending(*pending, i);
                        break;
                    }
        },
        forceClose);
}

void TTradeBook::ApplyAmendResult(std::int64_t marketId, const std::string& amendLine,
                                  const std::string& result) {
    TAmendLine amend;
    if (!TryParse(amendLine, amend, ParseAmendLine))
        return;
    // An amendment yields one new bet, so the first answer line is used; with no readable line the
    // book stays as it was.
    const std::vector<TPlacedBetLine> placed = ParsePlacedBetLines(result);
    if (placed.empty())
        return;
    const TPlacedBetLine& n = placed.front();
    TTradingPairs* pairs = FindTradingPairs(marketId);
    if (!pairs)
        return;
    for (auto& pair : *pairs) {
        TExistingBets& bets = amend.Side == btLay ? pair.LayBets : pair.BackBets;
        for (auto& bet : bets) {
            if (bet.BetRefId() != amend.BetId)
                continue;
            // Only unmatched parts are replaced. Matched ones cannot be amended and stay in the
            // same bet next to the new part.
            for (int si = bet.SingleBets.Count() - 1; si >= 0; --si)
                if (!bet.SingleBets.Items(si).Matched)
                    bet.SingleBets.Delete(si);
            if (bet.SingleBets.Empty()) {
                // Nothing of the old bet is left: it starts afresh as the new one.
                ForgetAwaited(&bet);
                bet.Missing = false;
                bet.MissingSince = TDateTime();
            }
            // The side comes from the amend line, the rest from the answer.
            SetUnmatched(bet.SingleBets.Add(), marketId, n.BetId, n.SelectionId, n.AsianLineId,
                         n.Price, n.Stake, amend.Side);
            if (TPendingBets* pending = FindPendingBets(marketId))
                for (auto& p : *pending)
                    if (p.FirstBetRef == amend.BetId) {
                        // The trigger goes on under the new id. With the old one the leg would
                        // find its trigger missing and be dropped after the grace.
                        p.FirstBetRef = n.BetId;
                        p.FirstBetOdds = n.Price;
                        // Taken after the new part was added, so the amended stake is counted in.
                        p.FirstBetStake = bet.TotalStake();
                        p.FirstBetBidType = amend.Side;
                        break;
                    }
            // The new id is entered, since that is what the pending leg now refers to. Lists
            // fetched before the amendment could show other figures, and these must not drop the
            // leg.
            AddRecentlyAmendedBet(n.BetId);
            return;
        }
    }
}

}  // namespace torvex
