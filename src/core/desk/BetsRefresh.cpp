#include "core/desk/BetsRefresh.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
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

const std::string& TBetRow::Sub(std::size_t i) const {
    static const std::string empty;
    return i < SubItems.size() ? SubItems[i] : empty;
}

TListedBet TBetRow::Listed() const {
    TListedBet b;
    b.Kind = Kind;
    b.PriceText = Sub(0);
    b.StakeText = Sub(1);
    std::int64_t v = 0;
    b.BetId = TryStrToInt64(Sub(2), v) ? v : 0;
    b.Side = Sub(3) == "B" ? btBack : btLay;
    b.SelectionId = TryStrToInt64(Sub(4), v) ? v : 0;
    b.AsianLineId = TryStrToInt64(Sub(6), v) ? v : 0;
    TBetPersistence p = bpNone;
    if (PersistenceFromText(Sub(7), p))
        b.Persistence = p;
    b.Pending = Pending;
    return b;
}

std::string TBetRow::SelectionKey() const { return Sub(2) + "=" + Sub(0) + ";" + Sub(1); }

std::string BetTimeText(TDateTime t) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    t.Decode(y, mo, d, h, mi, s, ms);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d %d-%s-%02d", h, mi, d,
                  months[std::clamp(mo, 1, 12) - 1], ((y % 100) + 100) % 100);
    return buf;
}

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
    return model.FindContender(selectionId, asianLineId);
}

std::set<std::string> SelectedKeys(const std::vector<TBetRow>& rows) {
    std::set<std::string> keys;
    for (const TBetRow& r : rows)
        if (r.Selected)
            keys.insert(r.SelectionKey());
    return keys;
}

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
    std::mutex Lock;
    bool Alive = true;
};

TBetsRefresh::TBetsRefresh(TMarketModel& model, TOptions* options, IBetsBook* book,
                           TProfitFigures* figures)
    : GetBets(ExchangeGetBets),
      GetBalance(ExchangeGetBalance),
      Model(model),
      OptionsPtr(options),
      Book(book ? book : &NullBook),
      Figures(figures),
      Shared(std::make_shared<TShared>()) {}

TBetsRefresh::~TBetsRefresh() {
    std::scoped_lock l(Shared->Lock);
    Shared->Alive = false;
}

void TBetsRefresh::SetBook(IBetsBook* book) { Book = book ? book : &NullBook; }

void TBetsRefresh::FollowDisplay(const TMarketDisplay& display) {
    const TMarketDisplay* d = &display;
    RequestedMarket = [d](std::int64_t& id, std::int64_t& key) {
        const auto& m = d->RequestedMarket();
        if (!m)
            return false;
        id = m->MarketId;
        key = m->MarketKey;
        return true;
    };
}

const TOptions& TBetsRefresh::Options() const { return OptionsPtr ? *OptionsPtr : *AppOptions; }

bool TBetsRefresh::MarketInPlay() const { return InPlay ? InPlay() : Model.InplayDelay > 0; }

std::vector<TBetRow>& TBetsRefresh::RowsOf(TBetList list) {
    switch (list) {
        case TBetList::Pending: return PendingRows;
        case TBetList::Unmatched: return UnmatchedRows;
        case TBetList::Matched: break;
    }
    return MatchedRows;
}

const std::vector<TBetRow>& TBetsRefresh::Rows(TBetList list) const {
    return const_cast<TBetsRefresh*>(this)->RowsOf(list);
}

void TBetsRefresh::Changed(TBetList list) {
    if (OnListChanged)
        OnListChanged(list);
}

void TBetsRefresh::RefreshBets(bool force) {
    if (Running)
        return;  // the next market refresh or request completion asks again
    Running = true;
    const std::int64_t id = Model.MarketId, key = Model.MarketKey;
    Force = force;
    auto shared = Shared;
    auto fetch = GetBets;
    auto unmatched = std::make_shared<std::string>();
    auto matched = std::make_shared<std::string>();
    ++Fetches;
    try {
        RunJob(
            [fetch, id, key, force, unmatched, matched] {
                if (!fetch || !fetch(key, id, force, *matched, *unmatched))
                    throw ETorvexError("The bets could not be fetched.");
            },
            [this, shared, id, key, unmatched, matched](const std::string& error) {
                {
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                BetsDone(error, id, key, *unmatched, *matched);
            });
    } catch (...) {
        Running = Force = false;
        throw;
    }
    RefreshTime = Clock().Now();
}

void TBetsRefresh::BetsDone(const std::string& error, std::int64_t id, std::int64_t key,
                            const std::string& unmatched, const std::string& matched) {
    Running = false;
    Force = false;
    if (!error.empty())
        return;  // silent: the lists keep their rows and the next refresh tries again
    BetsCache.Valid = true;
    BetsCache.MarketId = id;
    BetsCache.MarketKey = key;
    BetsCache.Unmatched = unmatched;
    BetsCache.Matched = matched;
    std::int64_t requestedId = Model.MarketId, requestedKey = Model.MarketKey;
    if (RequestedMarket && !RequestedMarket(requestedId, requestedKey))
        return;
    if (requestedId != id)
        return;
    if (unmatched == LastUnmatched && matched == LastMatched && !Book->AwaitsBetIn(id)) {
        if (OnBetsFetched)
            OnBetsFetched(false);
        return;
    }
    ApplyBets(id, key, unmatched, matched);
    if (OnBetsFetched)
        OnBetsFetched(true);
}

void TBetsRefresh::ApplyBets(std::int64_t marketId, std::int64_t marketKey,
                             const std::string& unmatched, const std::string& matched) {
    LastUnmatched = unmatched;
    LastMatched = matched;

    FillUnmatched(unmatched);
    FillMatched(matched);

    if (Figures)
        Figures->SetMatchedBets(matched);

    const std::vector<std::int64_t> amended = Book->RecentlyAmendedBets();
    if (!amended.empty()) {
        std::set<std::int64_t> seen;
        for (const std::string* text : {&unmatched, &matched})
            for (const std::string& line : SplitLines(*text)) {
                TBetRecord r;
                try {
                    if (ParseBetRecord(line, r))
                        seen.insert(r.BetId);
                } catch (const EConvertError&) {
                }
            }
        for (std::int64_t id : amended)
            if (seen.count(id))
                Book->ForgetAmendedBet(id);
    }

    Book->CheckPendingBets(marketId, marketKey, matched, unmatched);
    Book->ReconcilePairs(marketId, unmatched, matched);
    RefillPendingList();
    if (RefreshTradingBets)
        RefreshTradingBets();
    if (ReconcileFillOrKill)
        ReconcileFillOrKill();
    if (CheckStopLoss)
        CheckStopLoss();

    if (RepaintGrid)
        RepaintGrid();
    if (RefreshLadders)
        RefreshLadders();
}

void TBetsRefresh::FillUnmatched(const std::string& text) {
    const std::set<std::string> keys = SelectedKeys(UnmatchedRows);
    UnmatchedRows.clear();
    for (const std::string& line : SplitLines(text)) {
        TBetRecord r;
        try {
            if (!ParseBetRecord(line, r))
                continue;
        } catch (const EConvertError&) {
            continue;  // an unreadable record is skipped, the others still show
        }
        TBetRow row;
        row.Kind = TListedBetKind::Unmatched;
        if (const TContender* c = RowOf(Model, r.SelectionId, r.AsianLineId))
            row.Caption = c->Name;
        if (std::fabs(r.Handicap) > 0.001)
            row.Caption += HandicapText(r.Handicap);
        row.SubItems = {FormatDecimal(r.Price),
                        MoneyShort(CurrencySymbol, r.Stake),
                        std::to_string(r.BetId),
                        SideText(r.Side),
                        std::to_string(r.SelectionId),
                        BetTimeText(r.PlacedTime),
                        std::to_string(r.AsianLineId),
                        PersistenceText(r.Persistence)};
        UnmatchedRows.push_back(std::move(row));
    }
    Reselect(UnmatchedRows, keys);
    Changed(TBetList::Unmatched);
}

void TBetsRefresh::FillMatched(const std::string& text) {
    const std::set<std::string> keys = SelectedKeys(MatchedRows);
    MatchedRows.clear();
    const bool consolidated = Options().ManualConsolidated;
    for (const std::string& line : SplitLines(text)) {
        TBetRecord r;
        try {
            if (!ParseBetRecord(line, r))
                continue;
        } catch (const EConvertError&) {
            continue;
        }
        const std::string price = FormatDecimal(r.Price);
        const std::string id = std::to_string(r.BetId);
        const char* side = SideText(r.Side);
        if (consolidated) {
            auto same = std::find_if(MatchedRows.begin(), MatchedRows.end(), [&](const TBetRow& m) {
                return m.Sub(2) == id && m.Sub(0) == price && m.Sub(3) == side;
            });
            if (same != MatchedRows.end()) {
                const double sum = StakeFromText(same->Sub(1), CurrencySymbol) + r.Stake;
                // Fragments of whole cents add up to whole cents.
                same->SubItems[1] = MoneyShort(CurrencySymbol, std::round(sum * 100) / 100);
                continue;
            }
        }
        TBetRow row;
        row.Kind = TListedBetKind::Matched;
        if (TContender* c = RowOf(Model, r.SelectionId, r.AsianLineId))
            row.Caption = c->DisplayName();
        row.SubItems = {price,
                        MoneyShort(CurrencySymbol, r.Stake),
                        id,
                        side,
                        std::to_string(r.SelectionId),
                        BetTimeText(r.SecondTime),
                        std::to_string(r.AsianLineId)};
        MatchedRows.push_back(std::move(row));
    }
    Reselect(MatchedRows, keys);
    Changed(TBetList::Matched);
    if (UpdateNetButtons)
        UpdateNetButtons();
}

void TBetsRefresh::RefillPendingList() {
    std::vector<const TPendingBet*> selected;
    for (const TBetRow& r : PendingRows)
        if (r.Selected)
            selected.push_back(r.Pending);
    PendingRows.clear();
    for (TPendingBet* p : Book->PendingBets(Model.MarketId)) {
        if (!p)
            continue;
        TBetRow row;
        row.Kind = TListedBetKind::Pending;
        row.Pending = p;
        if (const TContender* c = RowOf(Model, p->ContenderId, p->SubEventId))
            row.Caption = c->Name;
        row.SubItems = {FormatDecimal(p->Odds),
                        MoneyShort(CurrencySymbol, p->Stake),
                        "none",
                        SideText(p->BidType),
                        std::to_string(p->ContenderId),
                        "waiting for bet #" + std::to_string(p->FirstBetRef) + " is matched",
                        std::to_string(p->SubEventId),
                        PersistenceText(p->BetPersistence)};
        // A pending row has no bet id to key on: the bet itself keeps it selected.
        row.Selected = std::find(selected.begin(), selected.end(), p) != selected.end();
        PendingRows.push_back(std::move(row));
    }
    Changed(TBetList::Pending);
}

void TBetsRefresh::MarketChanged() {
    PendingRows.clear();
    UnmatchedRows.clear();
    MatchedRows.clear();
    LastUnmatched = LastMatched = "none";
    Changed(TBetList::Pending);
    Changed(TBetList::Unmatched);
    Changed(TBetList::Matched);
}

void TBetsRefresh::SetConsolidated(bool value) {
    if (OptionsPtr)
        OptionsPtr->ManualConsolidated = value;
    else if (AppOptions)
        AppOptions->ManualConsolidated = value;
    FillMatched(LastMatched == "none" ? std::string() : LastMatched);
}

void TBetsRefresh::SetSelected(TBetList list, const std::vector<int>& rows) {
    std::vector<TBetRow>& all = RowsOf(list);
    for (TBetRow& r : all)
        r.Selected = false;
    for (int i : rows)
        if (i >= 0 && i < static_cast<int>(all.size()))
            all[static_cast<std::size_t>(i)].Selected = true;
}

std::vector<TListedBet> TBetsRefresh::Listed(TBetList list) const {
    std::vector<TListedBet> out;
    for (const TBetRow& r : Rows(list))
        out.push_back(r.Listed());
    return out;
}

std::vector<TListedBet> TBetsRefresh::SelectedListed(TBetList list) const {
    std::vector<TListedBet> out;
    for (const TBetRow& r : Rows(list))
        if (r.Selected)
            out.push_back(r.Listed());
    return out;
}

void TBetsRefresh::OnGetSelectionPL(std::int64_t selectionId, std::int64_t asianLineId,
                                    double& PLW, double& PLL) const {
    PLW = PLL = 0;
    const std::string sel = std::to_string(selectionId), line = std::to_string(asianLineId);
    for (const TBetRow& r : MatchedRows) {
        if (r.Sub(4) != sel || r.Sub(6) != line)
            continue;
        double win = 0, lose = 0;
        BetOutcome(r.Sub(3) != "B", StrToFloatLenient(r.Sub(0)),
                   StakeFromText(r.Sub(1), CurrencySymbol), win, lose);
        PLW += win;
        PLL += lose;
    }
}

bool TBetsRefresh::OnCheckMatched(std::int64_t selectionId, std::int64_t asianLineId) const {
    const std::string sel = std::to_string(selectionId), line = std::to_string(asianLineId);
    return std::any_of(MatchedRows.begin(), MatchedRows.end(), [&](const TBetRow& r) {
        return r.SubItems.size() > 6 && r.Sub(4) == sel && r.Sub(6) == line;
    });
}

int TBetsRefresh::RowHeight(TBetList list) const {
    return BetRowHeight(list, Options().ManualBetInfo, MarketInPlay());
}

TBetRowDrawing TBetsRefresh::Drawing(TBetList list, int index) const {
    TBetRowDrawing d;
    const std::vector<TBetRow>& rows = Rows(list);
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return d;
    const TBetRow& r = rows[static_cast<std::size_t>(index)];
    const TOptions& o = Options();
    d.Caption = r.Caption;
    d.Background = r.Sub(3) == "B" ? o.BackColor : o.LayColor;
    d.BoldCells = list != TBetList::Matched;
    d.UnderlinedCells = list == TBetList::Pending;
    if (list == TBetList::Unmatched && FillOrKillLeft) {
        std::int64_t id = 0;
        double left = 0;
        if (TryStrToInt64(r.Sub(2), id) && FillOrKillLeft(id, left))
            d.Seconds = std::to_string(static_cast<long long>(std::max(0.0, std::round(left))));
    }
    if (o.ManualBetInfo) {
        switch (list) {
            case TBetList::Unmatched:
                d.InfoLine = "Ref: " + r.Sub(2) + "  Bet placed: " + r.Sub(5);
                break;
            case TBetList::Matched:
                d.InfoLine = "Ref: " + r.Sub(2) + "  Bet matched: " + r.Sub(5);
                break;
            case TBetList::Pending:
                d.InfoLine = r.Sub(5);
                break;
        }
        ++d.Lines;
        if (list != TBetList::Matched && !MarketInPlay()) {
            d.InPlayLine = true;
            const std::string& p = r.Sub(7);
            d.InPlayAction = p == "IP" ? "Keep" : p == "SP" ? "Take SP" : "Cancel";
            ++d.Lines;
        }
    }
    return d;
}

// ---- Balance

void TBetsRefresh::RefreshBalance(bool fromButton) {
    if (BalanceRunning)
        return;
    BalanceRunning = true;
    BalanceFromButton = fromButton;
    auto shared = Shared;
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
        BalanceRunning = BalanceFromButton = false;
        throw;
    }
}

void TBetsRefresh::BalanceDone(const std::string& error, const std::string& text) {
    BalanceRunning = false;
    if (BalanceFromButton && EndWaitCursor)
        EndWaitCursor();
    BalanceFromButton = false;
    if (!error.empty())
        return;  // silent: the old balance stays up
    Balance = text;
    double sum = 0;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> f = SplitFields(line);
        if (f.size() >= 2)
            sum += StrToFloatLenient(f[1]);
    }
    BalanceLabel = "Total balance: " + FormatMoney(sum, CurrencySymbol);
    if (OnBalanceChanged)
        OnBalanceChanged();
}

TFundsLabel TBetsRefresh::FundsLabel() const {
    TFundsLabel l;
    std::int64_t id = Model.MarketId, key = Model.MarketKey;
    const bool requested = RequestedMarket ? RequestedMarket(id, key) : id != 0;
    l.Visible = requested && MarketPanelsShown;
    double amount = 0;
    for (const std::string& line : SplitLines(Balance)) {
        const std::vector<std::string> f = SplitFields(line);
        std::int64_t k = 0;
        if (f.size() >= 2 && TryStrToInt64(f[0], k) && k == key) {
            amount = StrToFloatLenient(f[1]);
            break;
        }
    }
    l.Amount = FormatMoney(amount, CurrencySymbol);
    return l;
}

void TBetsRefresh::Logout() {
    BalanceLabel = "Total balance:";
    if (OnBalanceChanged)
        OnBalanceChanged();
}

}  // namespace torvex
