/*
 * Fetches the user's bets and the account balance on job threads and turns the answers into the
 * rows, drawings and labels the window shows. RefreshBets starts a job, BetsDone discards failed,
 * foreign or unchanged answers, and ApplyBets refills the lists, then lets the profit figures and
 * the book work from the same bets before the desk is told. Row selection is carried over each
 * refill by key. The job lambdas hold copies and shared buffers rather than the object, and the
 * completions check a shared flag first, so the object may be destroyed while a fetch is still
 * running.
 */
#include "core/desk/BetsRefresh.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/BetUtils.h"
#include "core/trading/PLUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

namespace torvex {

// ---- Rows

std::string TBetRow::SelectionKey() const {
    // Price and stake are part of the key, so a row whose stake drops from 10 to 6 after a partial
    // match counts as a new row and loses its selection.
    return std::to_string(BetId) + "=" + FormatDecimal(Price) + ";" + FormatDecimal(Stake);
}

std::string BetTimeText(TDateTime t) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    t.Decode(y, mo, d, h, mi, s, ms);
    char buf[48];
    // The clamp keeps the month index inside the table whatever Decode yields. Adding 100 before
    // the second modulo keeps the two-digit year from going negative: 2026 gives 26, and -1 would
    // give 99.
    std::snprintf(buf, sizeof buf, "%02d:%02d %d-%s-%02d", h, mi, d,
                  months[std::clamp(mo, 1, 12) - 1], ((y % 100) + 100) % 100);
    return buf;
}

// With the symbol "Fr.", the text "Fr.12.50" becomes "12.50"; filtering alone would give ".12.50".
// A minus sign is filtered out as well, so the sign of a stake text is lost.
double StakeFromText(const std::string& text, const std::string& symbol) {
    // The symbol goes first: one such as "Fr." would otherwise leave its dot.
    std::string_view rest = text;
    if (!symbol.empty() && rest.substr(0, symbol.size()) == symbol)
        rest.remove_prefix(symbol.size());
    std::string digits;
    for (char c : rest)
        if ((c >= '0' && c <= '9') || c == '.' || c == ',')
            digits += c;
    return StrToFloatLenient(digits);
}

// Matched rows ignore the in-play state because they carry no persistence line. The other two
// lists are tallest, at 40, with bet info on before play, the case in which Drawing adds both an
// info line and an in-play line.
int BetRowHeight(TBetList list, bool betInfo, bool inPlay) {
    if (list == TBetList::Matched)
        return betInfo ? 27 : 16;
    if (betInfo)
        return inPlay ? 27 : 40;
    return inPlay ? 16 : 27;
}

namespace {

std::string MoneyShort(const std::string& symbol, double amount) {
    return symbol + FormatDecimal(amount);
}

// The grid row's name of a selection, "" when the grid does not hold it.
TContender* RowOf(const TMarketModel& model, std::int64_t selectionId, std::int64_t asianLineId) {
    // The result is a pointer which callers must test for null; they then leave the name out of
    // the caption but still list the bet.
    return model.FindContender(selectionId, asianLineId);
}

std::set<std::string> SelectedKeys(const std::vector<TBetRow>& rows) {
    std::set<std::string> keys;
    for (const TBetRow& r : rows)
        if (r.Selected)
            keys.insert(r.SelectionKey());
    return keys;
}

// With no keys the rows stay as they were built, unselected. Rows that share a key are selected
// together, which can happen when two unconsolidated fragments of one bet have equal price and
// stake.
void Reselect(std::vector<TBetRow>& rows, const std::set<std::string>& keys) {
    if (keys.empty())
        return;
    for (TBetRow& r : rows)
        r.Selected = keys.count(r.SelectionKey()) > 0;
}

}  // namespace

// ---- The refresher

// What the job threads and the UI thread share: only whether we still exist.
struct TBetsRefresh::TShared {
    // Completions release the lock before they touch any member. That is enough because they and
    // the destructor both run on the UI thread, so the object cannot vanish between the check and
    // the use.
    std::mutex Lock;
    bool Alive = true;
};

// A null book is replaced by the member NullBook, so Book can be called without a check anywhere.
// Figures has no such substitute and must be tested before use.
TBetsRefresh::TBetsRefresh(TMarketModel& model, TOptions& options, IDeskEvents& events,
                           IBetsBook* book, TProfitFigures* figures)
    : GetBets(ExchangeGetBets),
      GetBalance(ExchangeGetBalance),
      Model(model),
      FOptions(options),
      Events(events),
      Book(book ? book : &NullBook),
      Figures(figures),
      Shared(std::make_shared<TShared>()) {}

// Running jobs are not waited for. Their completions, and a held refresh still on its timer, find
// the flag cleared and return without touching the object.
TBetsRefresh::~TBetsRefresh() {
    std::scoped_lock l(Shared->Lock);
    Shared->Alive = false;
}

void TBetsRefresh::SetBook(IBetsBook* book) { Book = book ? book : &NullBook; }

bool TBetsRefresh::MarketInPlay() const { return Model.InplayDelay > 0; }

std::vector<TBetRow>& TBetsRefresh::RowsOf(TBetList list) {
    switch (list) {
        case TBetList::Pending: return PendingRows;
        case TBetList::Unmatched: return UnmatchedRows;
        case TBetList::Matched: break;
    }
    return MatchedRows;
}

const std::vector<TBetRow>& TBetsRefresh::Rows(TBetList list) const {
    // The cast only saves a second switch: RowsOf changes nothing, and the rows go out as const
    // again.
    return const_cast<TBetsRefresh*>(this)->RowsOf(list);
}

void TBetsRefresh::Changed(TBetList list) {
    Events.BetListChanged(list);
}

// What the job thread hands to the completion: the texts, to see whether
// anything changed, and the bets read from them once.
struct TBetsRefresh::TFetched {
    // The job thread fills this and the completion reads it afterwards, so the two do not overlap
    // and it needs no lock. The shared pointer in both lambdas keeps it alive.
    std::string UnmatchedText, MatchedText;
    std::vector<TBetRecord> Unmatched, Matched;
};

void TBetsRefresh::HoldFor(int ms) {
    const TDateTime until = Clock().Now() + MsToDays(ms);
    // A hold can only be lengthened: asking for 1000 ms while 3000 ms are left changes nothing.
    if (until > HoldUntil)
        HoldUntil = until;
}

void TBetsRefresh::RefreshBets(bool force) {
    // The request is dropped rather than queued, and its force flag with it.
    if (Running)
        return;  // the next market refresh or request completion asks again
    const double heldMs = (HoldUntil - Clock().Now()) * TDateTime::MsPerDay;
    if (heldMs > 0) {
        // One fetch waits for the hold to end, forced if any asker wanted it.
        HeldForce = HeldForce || force;
        // Later requests during the hold only add their force flag to the timer already set, so
        // five requests still lead to one fetch.
        if (!HeldRefresh) {
            HeldRefresh = true;
            auto shared = Shared;
            // Rounding up keeps the timer from firing before the hold ends: 0.4 ms left becomes 1,
            // where a plain cast would give 0.
            RunOnUiThreadAfter(static_cast<int>(std::ceil(heldMs)), [this, shared] {
                {
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                HeldRefresh = false;
                // The flag is copied and cleared before the call, so that a forced request does
                // not also force the next held one. Clearing HoldUntil lets the call go on to the
                // fetch instead of setting another timer.
                const bool f = HeldForce;
                HeldForce = false;
                HoldUntil = TDateTime();
                RefreshBets(f);
            });
        }
        return;
    }
    Running = true;
    // The market is captured by value because the user may switch while the job runs; BetsDone
    // needs to know which market the answer belongs to.
    const std::int64_t id = Model.MarketId, key = Model.MarketKey;
    Force = force;
    auto shared = Shared;
    // The job gets its own copy of the function, so it does not reach through this from another
    // thread.
    auto fetch = GetBets;
    auto fetched = std::make_shared<TFetched>();
    // Counts fetches attempted, so failed ones are included.
    ++Fetches;
    try {
        RunJob(
            [fetch, id, key, force, fetched] {
                TFetched& f = *fetched;
                // The function takes the matched text before the unmatched one, the reverse of the
                // order used by ApplyBets. Swapping them would compile and fill the wrong lists.
                // An unset function counts as a failed fetch.
                if (!fetch || !fetch(key, id, force, f.MatchedText, f.UnmatchedText))
                    throw ETorvexError("The bets could not be fetched.");
                // Parsing here keeps that work off the UI thread.
                f.Unmatched = ParseBetRecords(f.UnmatchedText);
                f.Matched = ParseBetRecords(f.MatchedText);
            },
            [this, shared, id, key, fetched](const std::string& error) {
                {
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                BetsDone(error, id, key, *fetched);
            });
    } catch (...) {
        // If the job could not be started no completion will come, and a Running left true would
        // block every later refresh.
        Running = Force = false;
        throw;
    }
    // This is the start of the fetch, not the arrival of its bets, and it stays unchanged when the
    // job could not be started.
    RefreshTime = Clock().Now();
}

void TBetsRefresh::BetsDone(const std::string& error, std::int64_t id, std::int64_t key,
                            const TFetched& f) {
    Running = false;
    Force = false;
    if (!error.empty())
        return;  // silent: the lists keep their rows and the next refresh tries again
    // The cache is filled before the market is checked, so it can hold bets of a market the user
    // has already left. Readers must compare its MarketId.
    BetsCache.Valid = true;
    BetsCache.MarketId = id;
    BetsCache.MarketKey = key;
    BetsCache.Unmatched = f.Unmatched;
    BetsCache.Matched = f.Matched;
    // The model's market goes in as the default and RequestedMarket may replace it with the one
    // the user has chosen since.
    std::int64_t requestedId = Model.MarketId, requestedKey = Model.MarketKey;
    if (!Events.RequestedMarket(requestedId, requestedKey))
        return;
    if (requestedId != id)
        return;
    // Equal texts are not enough to skip the work. After a market change both remembered texts are
    // empty, so an empty answer for a market without bets would look unchanged; Applied forces it
    // through. A bet the book awaits also forces it, because the book's checks run only inside
    // ApplyBets.
    if (Applied && f.UnmatchedText == LastUnmatched && f.MatchedText == LastMatched &&
        !Book->AwaitsBetIn(id)) {
        Events.BetsFetched(false);
        return;
    }
    LastUnmatched = f.UnmatchedText;
    LastMatched = f.MatchedText;
    ApplyBets(id, key, f.Unmatched, f.Matched);
    Events.BetsFetched(true);
}

// The order matters: the rows come first, so that grid questions asked from the later steps are
// answered from the new bets, and the book is brought up to date before the pending list is read
// from it. BetsApplied comes last, when all of this is done.
void TBetsRefresh::ApplyBets(std::int64_t marketId, std::int64_t marketKey,
                             const std::vector<TBetRecord>& unmatched,
                             const std::vector<TBetRecord>& matched) {
    Applied = true;
    // Copies are kept so that the matched list can be rebuilt without a fetch when consolidation
    // is switched.
    LastUnmatchedBets = unmatched;
    LastMatchedBets = matched;

    FillUnmatched(unmatched);
    FillMatched(matched);

    if (Figures)
        Figures->SetMatchedBets(matched);

    const std::vector<std::int64_t> amended = Book->RecentlyAmendedBets();
    if (!amended.empty()) {
        std::set<std::int64_t> seen;
        for (const auto* bets : {&unmatched, &matched})
            for (const TBetRecord& r : *bets)
                seen.insert(r.BetId);
        // An amended bet is forgotten once either list shows its id; one found in neither stays
        // with the book for a later fetch. The loop runs over a returned copy, so forgetting does
        // not disturb it.
        for (std::int64_t id : amended)
            if (seen.count(id))
                Book->ForgetAmendedBet(id);
    }

    Book->CheckPendingBets(marketId, marketKey, matched, unmatched);
    Book->ReconcilePairs(marketId, unmatched, matched);
    RefillPendingList();
    Events.BetsApplied();
}

void TBetsRefresh::FillUnmatched(const std::vector<TBetRecord>& bets) {
    // The keys must be taken before the rows are cleared, as the selection is stored only in the
    // rows.
    const std::set<std::string> keys = SelectedKeys(UnmatchedRows);
    UnmatchedRows.clear();
    for (const TBetRecord& r : bets) {
        TBetRow row;
        row.Kind = TListedBetKind::Unmatched;
        if (const TContender* c = RowOf(Model, r.SelectionId, r.AsianLineId))
            row.Caption = c->Name;
        // The tolerance treats a handicap of zero with floating-point noise as none. The handicap
        // is added even when the name was not found.
        if (std::fabs(r.Handicap) > 0.001)
            row.Caption += HandicapText(r.Handicap);
        row.Price = r.Price;
        row.Stake = r.Stake;
        row.BetId = r.BetId;
        row.Side = r.Side;
        row.SelectionId = r.SelectionId;
        row.AsianLineId = r.AsianLineId;
        row.Time = r.PlacedTime;
        row.Persistence = r.Persistence;
        UnmatchedRows.push_back(std::move(row));
    }
    Reselect(UnmatchedRows, keys);
    Changed(TBetList::Unmatched);
}

void TBetsRefresh::FillMatched(const std::vector<TBetRecord>& bets) {
    const std::set<std::string> keys = SelectedKeys(MatchedRows);
    MatchedRows.clear();
    const bool consolidated = Options().ManualConsolidated;
    for (const TBetRecord& r : bets) {
        if (consolidated) {
            // Fragments of one bet at one price show as one row; the price
            // is compared as the list shows it.
            const std::string price = FormatDecimal(r.Price);
            auto same = std::find_if(MatchedRows.begin(), MatchedRows.end(), [&](const TBetRow& m) {
                return m.BetId == r.BetId && m.Side == r.Side && FormatDecimal(m.Price) == price;
            });
            // The merged row keeps the price and time of its first fragment. As its stake grows
            // its selection key changes, so a selected row is deselected when another fragment
            // arrives.
            if (same != MatchedRows.end()) {
                // Fragments of whole cents add up to whole cents.
                same->Stake = std::round((same->Stake + r.Stake) * 100) / 100;
                continue;
            }
        }
        TBetRow row;
        row.Kind = TListedBetKind::Matched;
        if (TContender* c = RowOf(Model, r.SelectionId, r.AsianLineId))
            row.Caption = c->DisplayName();
        row.Price = r.Price;
        row.Stake = r.Stake;
        row.BetId = r.BetId;
        row.Side = r.Side;
        row.SelectionId = r.SelectionId;
        row.AsianLineId = r.AsianLineId;
        row.Time = r.SecondTime;
        MatchedRows.push_back(std::move(row));
    }
    Reselect(MatchedRows, keys);
    Changed(TBetList::Matched);
}

void TBetsRefresh::RefillPendingList() {
    std::vector<TBookId> selected;
    for (const TBetRow& r : PendingRows)
        if (r.Selected)
            selected.push_back(r.PendingId);
    PendingRows.clear();
    // The book's pointers are used only inside this loop; the rows keep copied values, so a leg
    // may be deleted later without leaving a row that points to it.
    for (TPendingBet* p : Book->PendingBets(Model.MarketId)) {
        if (!p)
            continue;
        TBetRow row;
        row.Kind = TListedBetKind::Pending;
        row.PendingId = p->Id;
        if (const TContender* c = RowOf(Model, p->ContenderId, p->SubEventId))
            row.Caption = c->Name;
        row.Price = p->Odds;
        row.Stake = p->Stake;
        row.Side = p->BidType;
        row.SelectionId = p->ContenderId;
        row.AsianLineId = p->SubEventId;
        row.TriggerBetId = p->FirstBetRef;
        row.Persistence = p->BetPersistence;
        // A pending row has no bet id to key on: the leg's own id keeps it selected.
        row.Selected = std::find(selected.begin(), selected.end(), row.PendingId) != selected.end();
        PendingRows.push_back(std::move(row));
    }
    Changed(TBetList::Pending);
}

// BetsCache and a running fetch are left alone: the fetch still fills the cache when it ends, and
// BetsDone keeps its bets out of the lists if they belong to another market.
void TBetsRefresh::MarketChanged() {
    PendingRows.clear();
    UnmatchedRows.clear();
    MatchedRows.clear();
    Applied = false;
    LastUnmatched.clear();
    LastMatched.clear();
    LastUnmatchedBets.clear();
    LastMatchedBets.clear();
    Changed(TBetList::Pending);
    Changed(TBetList::Unmatched);
    Changed(TBetList::Matched);
}

// Rows whose stake changes by merging or splitting lose their selection, since the stake is part
// of the key.
void TBetsRefresh::SetConsolidated(bool value) {
    FOptions.ManualConsolidated = value;
    FillMatched(LastMatchedBets);
}

// The given rows replace the old selection. Indexes outside the list are skipped, as the list may
// have shrunk since the caller read it. No change event is raised.
void TBetsRefresh::SetSelected(TBetList list, const std::vector<int>& rows) {
    std::vector<TBetRow>& all = RowsOf(list);
    for (TBetRow& r : all)
        r.Selected = false;
    for (int i : rows)
        if (i >= 0 && i < static_cast<int>(all.size()))
            all[static_cast<std::size_t>(i)].Selected = true;
}

TListedBet TBetsRefresh::ListedOf(const TBetRow& r) const {
    TListedBet b;
    b.Kind = r.Kind;
    b.PriceText = FormatDecimal(r.Price);
    b.StakeText = MoneyShort(CurrencySymbol, r.Stake);
    b.BetId = r.BetId;
    b.Side = r.Side;
    b.SelectionId = r.SelectionId;
    b.AsianLineId = r.AsianLineId;
    b.Persistence = r.Persistence;
    b.PendingId = r.PendingId;
    return b;
}

std::vector<TListedBet> TBetsRefresh::Listed(TBetList list) const {
    std::vector<TListedBet> out;
    for (const TBetRow& r : Rows(list))
        out.push_back(ListedOf(r));
    return out;
}

std::vector<TListedBet> TBetsRefresh::SelectedListed(TBetList list) const {
    std::vector<TListedBet> out;
    for (const TBetRow& r : Rows(list))
        if (r.Selected)
            out.push_back(ListedOf(r));
    return out;
}

// Sums the outcomes over the matched rows, for the case that the selection wins and that it loses.
// Two zeros can mean no bets or bets that cancel out; OnCheckMatched tells these apart.
void TBetsRefresh::OnGetSelectionPL(std::int64_t selectionId, std::int64_t asianLineId,
                                    double& PLW, double& PLL) const {
    PLW = PLL = 0;
    for (const TBetRow& r : MatchedRows) {
        if (r.SelectionId != selectionId || r.AsianLineId != asianLineId)
            continue;
        double win = 0, lose = 0;
        BetOutcome(r.Side != btBack, r.Price, r.Stake, win, lose);
        PLW += win;
        PLL += lose;
    }
}

bool TBetsRefresh::OnCheckMatched(std::int64_t selectionId, std::int64_t asianLineId) const {
    return std::any_of(MatchedRows.begin(), MatchedRows.end(), [&](const TBetRow& r) {
        return r.SelectionId == selectionId && r.AsianLineId == asianLineId;
    });
}

int TBetsRefresh::RowHeight(TBetList list) const {
    return BetRowHeight(list, Options().ManualBetInfo, MarketInPlay());
}

TBetRowDrawing TBetsRefresh::Drawing(TBetList list, int index) const {
    TBetRowDrawing d;
    const std::vector<TBetRow>& rows = Rows(list);
    // An index past the end yields a default drawing instead of an error.
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return d;
    const TBetRow& r = rows[static_cast<std::size_t>(index)];
    const TOptions& o = Options();
    d.Caption = r.Caption;
    d.Background = r.Side == btBack ? o.BackColor : o.LayColor;
    d.BoldCells = list != TBetList::Matched;
    d.UnderlinedCells = list == TBetList::Pending;
    double left = 0;
    // The seconds are rounded and held at zero, so 2.6 shows as 3 and an overdue -1.2 as 0.
    if (list == TBetList::Unmatched && Events.FillOrKillLeft(r.BetId, left))
        d.Seconds = std::to_string(static_cast<long long>(std::max(0.0, std::round(left))));
    if (o.ManualBetInfo) {
        const std::string ref = "Ref: " + std::to_string(r.BetId);
        switch (list) {
            case TBetList::Unmatched:
                d.InfoLine = ref + "  Bet placed: " + BetTimeText(r.Time);
                break;
            case TBetList::Matched:
                d.InfoLine = ref + "  Bet matched: " + BetTimeText(r.Time);
                break;
            // A pending row has no bet id of its own, so it names the bet it waits for.
            case TBetList::Pending:
                d.InfoLine = "waiting for bet #" + std::to_string(r.TriggerBetId) + " is matched";
                break;
        }
        ++d.Lines;
        if (list != TBetList::Matched && !MarketInPlay()) {
            d.InPlayLine = true;
            // Any persistence other than these two, bpNone included, reads as "Cancel".
            d.InPlayAction = r.Persistence == bpIP   ? "Keep"
                             : r.Persistence == bpSP ? "Take SP"
                                                     : "Cancel";
            ++d.Lines;
        }
    }
    return d;
}

TBetListView TBetsRefresh::View(TBetList list) const {
    TBetListView v;
    v.RowHeight = RowHeight(list);
    const std::vector<TBetRow>& rows = Rows(list);
    v.Rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TBetRowView row;
        row.Drawing = Drawing(list, static_cast<int>(i));
        row.Odds = FormatDecimal(rows[i].Price);
        row.Stake = MoneyShort(CurrencySymbol, rows[i].Stake);
        row.Selected = rows[i].Selected;
        v.Rows.push_back(std::move(row));
    }
    return v;
}

// ---- Balance

void TBetsRefresh::RefreshBalance(bool fromButton) {
    if (BalanceRunning)
        return;
    BalanceRunning = true;
    BalanceFromButton = fromButton;
    auto shared = Shared;
    // As with the bets, the job works on a copy of the function and a shared text, not on the
    // object.
    auto fetch = GetBalance;
    auto text = std::make_shared<std::string>();
    try {
        RunJob(
            [fetch, text] {
                if (!fetch || !fetch(*text))
                    throw ETorvexError("The balance could not be fetched.");
            },
            [this, shared, text](const std::string& error) {
                {
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                BalanceDone(error, *text);
            });
    } catch (...) {
        // Without this reset a failed start would leave the balance marked as refreshing, and
        // CanRefreshBalance would stay false.
        BalanceRunning = BalanceFromButton = false;
        throw;
    }
}

void TBetsRefresh::BalanceDone(const std::string& error, const std::string& text) {
    BalanceRunning = false;
    // This comes before the error check so that the wait cursor of the button also ends after a
    // failed fetch.
    if (BalanceFromButton)
        Events.BusyEnded();
    BalanceFromButton = false;
    if (!error.empty())
        return;  // silent: the old balance stays up
    // One line per market key with its funds; key 0 is the account.
    Funds.clear();
    double sum = 0;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> f = SplitFields(line);
        std::int64_t key = 0;
        // A line with fewer than two fields or a key that is not a number is left out of both the
        // list and the total.
        if (f.size() < 2 || !TryStrToInt64(f[0], key))
            continue;
        Funds.push_back({key, StrToFloatLenient(f[1])});
        // The total covers the account and all market keys: 100 under key 0 and 50 under key 12
        // show as 150.
        sum += Funds.back().second;
    }
    BalanceLabel = "Total balance: " + FormatMoney(sum, CurrencySymbol);
    Events.BalanceChanged();
}

TFundsLabel TBetsRefresh::FundsLabel() const {
    TFundsLabel l;
    std::int64_t id = Model.MarketId, key = Model.MarketKey;
    // RequestedMarket may overwrite id, so the zero test must come after the call; && guarantees
    // that order.
    const bool requested = Events.RequestedMarket(id, key) && id != 0;
    l.Visible = requested && MarketPanelsShown;
    double amount = 0;
    // The first line with the key counts, and a market without one shows an amount of zero.
    for (const auto& [k, funds] : Funds)
        if (k == key) {
            amount = funds;
            break;
        }
    l.Amount = FormatMoney(amount, CurrencySymbol);
    return l;
}

// Only the balance is reset here; the bet lists and the cache keep their contents.
void TBetsRefresh::Logout() {
    Funds.clear();
    BalanceLabel = "Total balance:";
    Events.BalanceChanged();
}

}  // namespace torvex
