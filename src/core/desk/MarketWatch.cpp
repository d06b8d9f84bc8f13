/*
 * Keeps prices and bets of markets no longer on display current by fetching them in batches. Tick
 * picks the markets that are due and starts one job; the job only collects texts, and Completed
 * parses them into each market's model and bet lists, then reports to the desk. One batch runs at
 * a time, and the job works on copies rather than on the watch's own members. A market must be
 * remembered before it can be watched, and its model exists only while it is. Late answers are
 * dropped by the shared Alive flag after destruction and by the generation number after a logout.
 */
#include "core/desk/MarketWatch.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace torvex {

namespace {

// The orders polls a second the displayed market's bets refresh may make
// (its pacing is half a second), and what is left for the rest: balance,
// traded volume, the event tree.
constexpr int OrdersPollsPerSecond = 2;
constexpr int OtherRequestsPerSecond = 2;

// Rows already there are only renamed, so their prices and addresses survive each fetch. A line
// that cannot be parsed is skipped alone, and a row missing from the answer stays.
void ApplyRows(TMarketModel& model, const std::string& selections) {
    ForEachLine(selections, [&](std::string_view line) {
        TSelectionLine s;
        try {
            if (!ParseSelectionLine(line, s))
                return;
        } catch (const EConvertError&) {
            return;
        }
        if (TContender* c = model.FindContender(s.SelectionId, s.AsianLineId)) {
            c->Name = s.Name;
            return;
        }
        auto c = std::make_unique<TContender>();
        c->SelectionId = s.SelectionId;
        c->SetAsianLineId(s.AsianLineId);
        c->Name = s.Name;
        model.AddContender(std::move(c));
    });
}

// What the guards read of a market: its state, and each selection's prices
// and reset count. The grid's extras (history, book, runner details) are
// the displayed market's alone.
void ApplyAnswer(TMarketModel& model, const TBFMenuItem& item, const std::string& selections,
                 const std::string& market, const std::string& prices) {
    model.MarketId = item.MarketId;
    model.MarketKey = item.MarketKey;
    model.AHMarket = item.MarketType == mtAH;
    // The name is taken once and later answers leave it alone.
    if (model.EventName.empty())
        model.EventName = item.Name;
    TMarketRecord rec;
    bool parsed = false;
    try {
        parsed = ParseMarketRecord(Trim(market), rec);
    } catch (const EConvertError&) {
        parsed = false;
    }
    // If the record cannot be read the model keeps its last state, while rows and prices below are
    // still applied.
    if (parsed) {
        const std::string status = UpperCase(rec.Status);
        // Any other status clears both flags, so a market that resumes is no longer suspended.
        model.Suspended = status == "SUSPENDED";
        model.UnAvailable = status == "CLOSED";
        model.InplayDelay = rec.InRunningDelay;
        model.WithdrawalSequenceNumber = rec.WithdrawalSequenceNumber;
        model.NumberOfWinners = rec.NumberOfWinners;
        model.PlaceMarket = rec.NumberOfWinners > 1;
        model.Comission = rec.Commission;
        model.TotalMatched = rec.TotalMatched;
    }
    // Must come before the prices: a price line finds its row by ids and is dropped if there is
    // none.
    ApplyRows(model, selections);
    ForEachLine(prices, [&](std::string_view line) {
        TPriceLine p;
        try {
            if (!ParsePriceLine(line, p))
                return;
        } catch (const EConvertError&) {
            return;
        }
        TContender* c = model.FindContender(p.SelectionId, p.AsianLineId);
        if (!c)
            return;
        // Cleared first, or a level that has gone from the book would stay beside the new ones.
        c->ClearBack();
        c->ClearLay();
        // Stakes lose their decimals, so 12.9 is kept as 12.
        for (const TPriceLevel& lv : p.Back)
            if (lv.Price > 0)
                c->SetBackPrice(lv.Price, std::trunc(lv.Stake));
        for (const TPriceLevel& lv : p.Lay)
            if (lv.Price > 0)
                c->SetLayPrice(lv.Price, std::trunc(lv.Stake));
        c->TotalMatched = p.TotalMatched;
        c->LastMatchedPrice = p.LastMatchedPrice;
        c->DeductionFactor = p.DeductionFactor;
        c->ResetCount = p.ResetCount;
    });
}

}  // namespace

// Gives one entry per record in the same order. The kind is the caller's word and is not checked
// against the record.
std::vector<TListedBet> ListedBets(const std::vector<TBetRecord>& bets, TListedBetKind kind,
                                   const std::string& currencySymbol) {
    std::vector<TListedBet> out;
    out.reserve(bets.size());
    for (const TBetRecord& r : bets) {
        TListedBet b;
        b.Kind = kind;
        b.PriceText = FormatDecimal(r.Price);
        b.StakeText = currencySymbol + FormatDecimal(r.Stake);
        b.BetId = r.BetId;
        b.Side = r.Side;
        b.SelectionId = r.SelectionId;
        b.AsianLineId = r.AsianLineId;
        b.Persistence = r.Persistence;
        out.push_back(std::move(b));
    }
    return out;
}

// What the fetch thread and the UI thread share: only whether we still exist.
struct TMarketWatch::TShared {
    std::mutex Lock;
    bool Alive = true;
};

// One market's answer of a background fetch.
struct TMarketWatch::TAnswer {
    std::int64_t MarketId = 0;
    bool Priced = false;
    bool Finished = false;  // the exchange says the market does not trade
    std::string Selections, Market, Prices;
    bool BetsRead = false;
    std::string Matched, Unmatched;
};

TMarketWatch::TMarketWatch(IDeskEvents& events)
    : GetPrices(ExchangeGetMarketPrices),
      GetStoredBets(ExchangeStoredBets),
      Events(events),
      Shared(std::make_shared<TShared>()) {}

// A job may outlive the watch. Its completion holds its own reference to Shared, sees Alive false
// and leaves without touching the destroyed object.
TMarketWatch::~TMarketWatch() {
    std::scoped_lock l(Shared->Lock);
    Shared->Alive = false;
}

int TMarketWatch::Allowance(int threshold, double refreshSeconds) {
    // The floor keeps a refresh time of zero out of the division and caps the displayed market's
    // share at 20 requests a second.
    const double refresh = std::max(refreshSeconds, 0.05);
    // The small subtraction stops rounding noise just above a whole number from costing an extra
    // request. With a refresh of 0.2 and a threshold of 20 this is 5, leaving 20 - 5 - 2 - 2 = 11.
    const int displayed = static_cast<int>(std::ceil(1.0 / refresh - 1e-9));
    return std::max(1, threshold - displayed - OrdersPollsPerSecond - OtherRequestsPerSecond);
}

double TMarketWatch::PeriodFor(int markets, int threshold, double refreshSeconds) {
    if (markets <= 0)
        return refreshSeconds;
    const double needed = static_cast<double>(markets) / Allowance(threshold, refreshSeconds);
    // Tenths of a second, rounded up: what the page bar says is what happens.
    return std::max(refreshSeconds, std::ceil(needed * 10 - 1e-9) / 10);
}

void TMarketWatch::Remember(const TBFMenuItem& item, const std::string& captionPath) {
    if (item.MarketId == 0)
        return;
    // A market already known is updated in place, keeping its watched state, model and bets. Id 0
    // is refused above because lookups go by id.
    if (TGuardedMarket* m = FindMutable(item.MarketId)) {
        m->Item = item;
        m->CaptionPath = captionPath;
        return;
    }
    auto m = std::make_unique<TGuardedMarket>();
    m->Item = item;
    m->CaptionPath = captionPath;
    Known.push_back(std::move(m));
}

// Entries are allocated singly and no method removes one, so the pointer holds for the life of the
// watch.
TGuardedMarket* TMarketWatch::FindMutable(std::int64_t marketId) {
    for (auto& m : Known)
        if (m->Item.MarketId == marketId)
            return m.get();
    return nullptr;
}

const TGuardedMarket* TMarketWatch::Find(std::int64_t marketId) const {
    return const_cast<TMarketWatch*>(this)->FindMutable(marketId);
}

void TMarketWatch::Watch(std::int64_t marketId) {
    TGuardedMarket* m = FindMutable(marketId);
    // Watching twice changes nothing; otherwise the second call would throw away a model already
    // filled.
    if (!m || m->Watched)
        return;
    m->Watched = true;
    m->Finished = false;
    m->Fetches = 0;
    m->Model = std::make_unique<TMarketModel>();
    m->NextDue = Clock().Now();  // at once: it was guarded on display until now
}

void TMarketWatch::Unwatch(std::int64_t marketId) {
    TGuardedMarket* m = FindMutable(marketId);
    if (!m || !m->Watched)
        return;
    m->Watched = false;
    // Ends the life of any pointer ModelOf gave out. The bets stay until Logout.
    m->Model.reset();
}

bool TMarketWatch::Watching(std::int64_t marketId) const {
    const TGuardedMarket* m = Find(marketId);
    return m && m->Watched;
}

std::vector<std::int64_t> TMarketWatch::Watched() const {
    std::vector<std::int64_t> ids;
    for (const auto& m : Known)
        if (m->Watched)
            ids.push_back(m->Item.MarketId);
    return ids;
}

const TMarketModel* TMarketWatch::ModelOf(std::int64_t marketId) const {
    const TGuardedMarket* m = Find(marketId);
    // Before the first answer the model holds only defaults, such as not suspended, which a guard
    // could take for real state.
    return m && m->Watched && m->Model && m->Fetches > 0 ? m->Model.get() : nullptr;
}

void TMarketWatch::Tick(double refreshSeconds, int threshold) {
    std::vector<TGuardedMarket*> watched;
    for (auto& m : Known)
        if (m->Watched && !m->Finished)
            watched.push_back(m.get());
    // Worked out before the early returns, so Period is right even while a batch is running or
    // nothing is watched.
    CurrentPeriod = PeriodFor(static_cast<int>(watched.size()), threshold, refreshSeconds);
    if (FetchRunning || watched.empty())
        return;
    const TDateTime now = Clock().Now();
    const TDateTime second = TruncToSecond(now);
    // The count starts again with each calendar second, so several ticks within one second share a
    // single allowance: with 11 allowed and 8 used, 3 remain.
    if (CompareTimes(second, CountSecond) != 0) {
        CountSecond = second;
        CountInSecond = 0;
    }
    const int room = Allowance(threshold, refreshSeconds) - CountInSecond;
    if (room <= 0)
        return;
    // In turn: the market waiting longest first.
    std::vector<TGuardedMarket*> due;
    for (TGuardedMarket* m : watched)
        if (m->NextDue <= now)
            due.push_back(m);
    std::stable_sort(due.begin(), due.end(),
                     [](const TGuardedMarket* a, const TGuardedMarket* b) { return a->NextDue < b->NextDue; });
    // Markets cut off here keep their old due time and so come ahead of later ones at the next
    // tick.
    if (static_cast<int>(due.size()) > room)
        due.resize(static_cast<std::size_t>(room));
    if (due.empty())
        return;
    std::vector<TBFMenuItem> items;
    for (TGuardedMarket* m : due) {
        // Set before the answer is known, so a failed fetch also waits a full period.
        m->NextDue = now + SecondsToDays(CurrentPeriod);
        items.push_back(m->Item);
    }
    // Counts one request per market: the bets come from the last orders poll and are not charged.
    CountInSecond += static_cast<int>(items.size());
    Requests += static_cast<int>(items.size());
    FetchRunning = true;
    auto shared = Shared;
    auto prices = GetPrices;
    auto bets = GetStoredBets;
    auto answers = std::make_shared<std::vector<TAnswer>>();
    const int generation = Generation;
    try {
        RunJob(
            [items, prices, bets, answers] {
                for (const TBFMenuItem& m : items) {
                    TAnswer a;
                    a.MarketId = m.MarketId;
                    try {
                        a.Priced = prices && prices(m.MarketKey, m.MarketId, a.Selections, a.Market, a.Prices);
                    } catch (const EExchangeError& e) {
                        // Only this code ends the fetching. Other exchange errors leave Priced and
                        // Finished false, and the market is asked again.
                        a.Finished = e.Code() == MarketNeitherSuspendedNorActiveCode;
                    } catch (const std::exception&) {
                        // Silent: the next period asks again.
                        a.Priced = false;
                    }
                    try {
                        a.BetsRead = bets && bets(m.MarketKey, m.MarketId, a.Matched, a.Unmatched);
                    } catch (const std::exception&) {
                        a.BetsRead = false;
                    }
                    answers->push_back(std::move(a));
                }
            },
            [this, shared, answers, generation](const std::string&) {
                {
                    std::scoped_lock l(shared->Lock);
                    if (!shared->Alive)
                        return;
                }
                Completed(generation, *answers);
            });
    } catch (...) {
        // If the job cannot start no completion will come, and a flag left set would stop all
        // later fetches.
        FetchRunning = false;
        throw;
    }
}

void TMarketWatch::Completed(int generation, const std::vector<TAnswer>& answers) {
    // Cleared before the generation check, or a logout during a fetch would block the next
    // session's ticks.
    FetchRunning = false;
    if (generation != Generation)
        return;  // of a session that has ended
    std::vector<std::int64_t> applied;
    for (const TAnswer& a : answers) {
        TGuardedMarket* m = FindMutable(a.MarketId);
        // The market may have been unwatched during the fetch, and then it has no model to apply
        // the answer to.
        if (!m || !m->Watched)
            continue;
        if (a.Finished) {
            m->Finished = true;
            continue;
        }
        if (!a.Priced)
            continue;
        ApplyAnswer(*m->Model, m->Item, a.Selections, a.Market, a.Prices);
        // A closed market is not fetched again, but this last answer still counts and is reported.
        // One finished by error code is left out of the report.
        if (m->Model->UnAvailable)
            m->Finished = true;
        m->LastFetched = Clock().Now();
        ++m->Fetches;
        // Before the session's first orders poll its bets cannot be read:
        // asked again at the next tick rather than a period later.
        if (!a.BetsRead)
            m->NextDue = Clock().Now();
        if (a.BetsRead) {
            // Compares the raw texts, so the lists are parsed again only when something differs.
            // The first read counts as a change even if both texts are empty.
            m->BetsChanged = !m->BetsKnown || a.Unmatched != m->UnmatchedText || a.Matched != m->MatchedText;
            m->BetsKnown = true;
            if (m->BetsChanged) {
                m->UnmatchedText = a.Unmatched;
                m->MatchedText = a.Matched;
                m->Unmatched = ParseBetRecords(a.Unmatched);
                m->Matched = ParseBetRecords(a.Matched);
            }
        }
        applied.push_back(a.MarketId);
    }
    // Raised once per batch after every answer is handled, with an empty list if none was applied.
    Events.GuardedMarketsFetched(applied);
}

void TMarketWatch::Logout() {
    // Makes a batch under way stale. FetchRunning is left alone, as that batch still has to end
    // and clears it itself.
    ++Generation;
    for (auto& m : Known) {
        m->Watched = false;
        m->Model.reset();
        // Makes the next session's first read count as a change. The markets themselves stay known
        // and can be watched again.
        m->BetsKnown = false;
        m->BetsChanged = false;
        m->UnmatchedText.clear();
        m->MatchedText.clear();
        m->Unmatched.clear();
        m->Matched.clear();
    }
}

}  // namespace torvex
