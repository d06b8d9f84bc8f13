/*
 * Computes the figures shown for a market and keeps the state behind them. The free functions work
 * on rows handed to them, and TMarketModel passes its own rows through them. The model owns rows
 * and histories, so a row pointer it gives out lasts until that row is deleted or the rows are
 * cleared. A snapshot runs from the rows into the history of the given market and then out to the
 * callbacks and listeners. Prospective bets become two outcomes each, then deltas per row, which
 * GetWhatIfPL adds to the row's own figures; the rows must be there before the deltas are
 * calculated.
 */
#include "core/desk/MarketModel.h"

#include "core/platform/Clock.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cmath>

namespace torvex {

// ---- Weight of money

void WoMSums(const double back[3], const double lay[3], TWoMType type, double& backSum,
             double& laySum) {
    // The first index is the type's value, the second the price level, best first. Index 1 skips
    // the best level, so amounts 10, 20 and 30 sum to 50. Both sides use the same levels.
    static constexpr bool levels[7][3] = {
        {true, true, true},  {false, true, true}, {true, false, true}, {true, true, false},
        {true, false, false}, {false, true, false}, {false, false, true},
    };
    // The type is an index here, so a value outside the table is pulled to the nearest end: 9
    // would read as 6, the third level alone.
    const int t = std::clamp(static_cast<int>(type), 0, 6);
    backSum = laySum = 0;
    for (int d = 0; d < 3; ++d) {
        if (!levels[t][d])
            continue;
        backSum += back[d];
        laySum += lay[d];
    }
}

void WoMSums(const TBaseContender& c, TWoMType type, double& backSum, double& laySum) {
    const double back[3] = {c.BackAmount(1), c.BackAmount(2), c.BackAmount(3)};
    const double lay[3] = {c.LayAmount(1), c.LayAmount(2), c.LayAmount(3)};
    WoMSums(back, lay, type, backSum, laySum);
}

TWoMValue CalcWoM(const TBaseContender& c, TWoMType type, bool oldStyle) {
    double b = 0, l = 0;
    WoMSums(c, type, b, l);
    TWoMValue v;
    if (!oldStyle) {
        if (b > l && l > 0) {
            v.HasValue = true;
            // Back 300 against lay 200 gives 300 * 100 / 200 - 100 = 50; with the sums swapped the
            // other branch gives -50. Equal sums or an empty side leave HasValue false, which also
            // keeps the division off zero.
            v.W = b * 100 / l - 100;
        } else if (b < l && b > 0) {
            v.HasValue = true;
            v.W = -(l * 100 / b - 100);
        }
        return v;
    }
    if (b > l && l > 0) {
        v.HasValue = true;
        v.R = b / l;
    } else if (l > b && b > 0) {
        v.HasValue = true;
        v.R = l / b;
    }
    // R is at least 1 whichever side is heavier, so only the sign of D tells them apart: 300
    // against 200 gives R 1.5 and D 100, the reverse R 1.5 and D -100.
    if (v.HasValue)
        v.D = b - l;
    return v;
}

// ---- Favourite ranks

std::vector<int> FavouriteRanks(const std::vector<TContender*>& rows, bool jointCoFavs) {
    std::vector<int> ranks(rows.size(), -1);
    // A row without a back price is nobody's favourite: ranking it would put
    // an empty book at the top and push the real favourite down.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] && rows[i]->BackPrice(1) > 0)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double pa = rows[a]->BackPrice(1), pb = rows[b]->BackPrice(1);
        if (std::fabs(pa - pb) > 0.001)
            return pa < pb;
        return rows[a]->RowIndex < rows[b]->RowIndex;
    });
    auto price = [&](std::size_t k) { return rows[order[k]]->BackPrice(1); };
    // Compares with the next row in price order, so k + 1 must be below n. Prices within 0.001
    // count as equal.
    auto strictlyLower = [&](std::size_t k) { return price(k) < price(k + 1) - 0.001; };
    const std::size_t n = order.size();
    if (jointCoFavs) {
        // Equal prices share a rank and the next price takes the following number without a gap:
        // 2.0, 2.0, 3.0 rank 0, 0, 1.
        int rank = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0 && price(k - 1) < price(k) - 0.001)
                ++rank;
            ranks[order[k]] = rank;
        }
        return ranks;
    }
    // Once set this stays set: after the first tie no later row has a rank, even one with a price
    // of its own. Prices 2.0, 3.0, 3.0, 4.0 give 0, -1, -1, -1.
    bool tieBefore = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && !strictlyLower(k - 1))
            tieBefore = true;
        const bool tieAfter = k + 1 < n && !strictlyLower(k);
        ranks[order[k]] = (tieBefore || tieAfter) ? -1 : static_cast<int>(k);
    }
    return ranks;
}

TBookPercentages BookPercentages(const std::vector<TContender*>& rows) {
    TBookPercentages b;
    for (const TContender* c : rows) {
        if (!c)
            continue;
        // Each price adds its implied chance in percent: best backs of 2.0 and 4.0 make 50 + 25 =
        // 75. A row without a price on one side adds nothing to that side, and the check avoids
        // dividing by zero.
        if (c->BackPrice(1) > 0)
            b.Back += 100 / c->BackPrice(1);
        if (c->LayPrice(1) > 0)
            b.Lay += 100 / c->LayPrice(1);
    }
    return b;
}

std::string BookPercentText(double value) { return FormatFloat("0.#", value) + "%"; }

// ---- The model

TMarketModel::TMarketModel() = default;
TMarketModel::~TMarketModel() = default;

TContender* TMarketModel::Contenders(int index) const {
    if (index < 0 || index >= ContenderCount())
        return nullptr;
    return Rows[static_cast<std::size_t>(index)].get();
}

std::vector<TContender*> TMarketModel::ContenderList() const {
    std::vector<TContender*> out;
    out.reserve(Rows.size());
    for (const auto& r : Rows)
        out.push_back(r.get());
    return out;
}

void TMarketModel::AddContender(std::unique_ptr<TContender> c) { Rows.push_back(std::move(c)); }

void TMarketModel::ClearContenders() { Rows.clear(); }

void TMarketModel::DeleteContender(int index) {
    // Erasing destroys the row and moves later rows down by one, so indexes held from before no
    // longer fit.
    if (index >= 0 && index < ContenderCount())
        Rows.erase(Rows.begin() + index);
}

int TMarketModel::IndexOfContender(const TContender* c) const {
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].get() == c)
            return static_cast<int>(i);
    return -1;
}

// A selection can have a row for each Asian line, so both ids are needed to name one row.
TContender* TMarketModel::FindContender(std::int64_t selectionId, std::int64_t asianLineId) const {
    for (const auto& r : Rows)
        if (r->SelectionId == selectionId && r->AsianLineId() == asianLineId)
            return r.get();
    return nullptr;
}

TWoMValue TMarketModel::WoMOf(int index, TWoMType type, bool oldStyle) const {
    const TContender* c = Contenders(index);
    return c ? CalcWoM(*c, type, oldStyle) : TWoMValue{};
}

std::vector<int> TMarketModel::FavouritePositions(bool jointCoFavs) const {
    return FavouriteRanks(ContenderList(), jointCoFavs);
}

int TMarketModel::FavouritePosition(int index, bool jointCoFavs) const {
    // A rank depends on the other rows' prices, so the whole market is ranked for one answer. To
    // get several rows, call FavouritePositions once.
    const auto ranks = FavouritePositions(jointCoFavs);
    if (index < 0 || index >= static_cast<int>(ranks.size()))
        return -1;
    return ranks[static_cast<std::size_t>(index)];
}

// Each history sits in its own allocation, so the pointer stays good when Histories grows.
TEventPriceData* TMarketModel::History(std::int64_t marketId) const {
    for (const auto& h : Histories)
        if (h->MarketId == marketId)
            return h.get();
    return nullptr;
}

void TMarketModel::AddPriceSnapshot(std::int64_t marketId, std::int64_t marketKey) {
    // The given market becomes the current one even when no point is recorded, so CurrentHistory
    // follows it from here on.
    MarketId = marketId;
    MarketKey = marketKey;
    TEventPriceData* h = History(marketId);
    if (!h) {
        Histories.push_back(std::make_unique<TEventPriceData>());
        h = Histories.back().get();
        h->MarketId = marketId;
        h->MarketKey = marketKey;
    }
    // Leaves before the callbacks too: while suspended neither OnInvalidate nor the listeners hear
    // of the call.
    if (Suspended)
        return;
    // The first snapshot recorded makes the rows' records, so a market first
    // seen suspended gets its history once it resumes.
    if (h->Selections.empty())
        for (const auto& r : Rows)
            h->Add(r->SelectionId, r->AsianLineId());
    const TDateTime now = Clock().Now();
    bool added = false;
    for (const auto& r : Rows) {
        if (r->LastMatchedPrice <= 0)
            continue;
        TPriceData* p = h->Find(r->SelectionId, r->AsianLineId());
        if (!p)
            continue;
        const TWoMValue w = CalcWoM(*r, SnapshotWoMType, false);
        // The third value marks a point taken in play. Without a weight of money 0 is stored, the
        // same as for equal sums.
        p->Insert({r->LastMatchedPrice, now, InplayDelay > 0, r->TotalMatched, w.HasValue ? w.W : 0});
        added = true;
    }
    // Raised even if no row had a matched price; OnPricesUpdated and the listeners wait for at
    // least one stored point.
    if (OnInvalidate)
        OnInvalidate();
    if (!added)
        return;
    if (OnPricesUpdated)
        OnPricesUpdated();
    const auto listeners = Listeners;  // a listener may unregister itself
    for (const auto& l : listeners)
        l.second(marketId);
}

int TMarketModel::AddPriceListener(TPriceListener l) {
    // Handles count up from 1 and are not reused, so removing an old handle again cannot hit a
    // newer listener.
    Listeners.emplace_back(NextListener, std::move(l));
    return NextListener++;
}

void TMarketModel::RemovePriceListener(int handle) {
    std::erase_if(Listeners, [handle](const auto& l) { return l.first == handle; });
}

// The reference is good only until the next call, since adding an entry may move the others.
TWhatIfDeltaRec& TMarketModel::TouchWhatIf(std::int64_t selectionId, std::int64_t asianLineId) {
    for (auto& e : WhatIf)
        if (e.SelectionId == selectionId && e.AsianLineId == asianLineId)
            return e.Delta;
    WhatIf.push_back({selectionId, asianLineId, {}});
    return WhatIf.back().Delta;
}

void TMarketModel::RecalcWhatIf(const std::vector<TWhatIfOutcome>& bets) {
    WhatIf.clear();
    for (const auto& b : bets) {
        // A place market can have several placed selections, so a bet changes only its own row.
        // Elsewhere each row stands for that selection winning: a bet of Win 10 and Lose -5 adds
        // 10 to its own row and -5 to the others.
        if (PlaceMarket) {
            if (TContender* c = FindContender(b.SelectionId, 0)) {
                auto& d = TouchWhatIf(c->SelectionId, 0);
                d.Placed += b.Win;
                d.NotPlaced += b.Lose;
            }
            continue;
        }
        for (const auto& r : Rows)
            TouchWhatIf(r->SelectionId, r->AsianLineId()).Win +=
                r->SelectionId == b.SelectionId ? b.Win : b.Lose;
    }
}

const TWhatIfDeltaRec* TMarketModel::WhatIfDelta(std::int64_t selectionId,
                                                 std::int64_t asianLineId) const {
    for (const auto& e : WhatIf)
        if (e.SelectionId == selectionId && e.AsianLineId == asianLineId)
            return &e.Delta;
    return nullptr;
}

void TMarketModel::AddWhatIfBet(std::int64_t selectionId, TBidType side, double odds, double stake) {
    PendingWhatIf.push_back({selectionId, side, odds, stake});
}

void TMarketModel::RecalcWhatIf() {
    std::vector<TWhatIfOutcome> outcomes;
    outcomes.reserve(PendingWhatIf.size());
    for (const TWhatIfBet& b : PendingWhatIf) {
        const TBetPL pl = BetPL(b.Side, b.Odds, b.Stake);
        outcomes.push_back({b.SelectionId, pl.IfWins, pl.IfLoses});
    }
    RecalcWhatIf(outcomes);
    if (OnWhatIfChanged)
        OnWhatIfChanged();
}

void TMarketModel::ClearWhatIfBets() {
    PendingWhatIf.clear();
    WhatIf.clear();
    if (OnWhatIfChanged)
        OnWhatIfChanged();
}

void TMarketModel::SetWhatIfBets(const std::vector<TWhatIfBet>& bets) {
    PendingWhatIf = bets;
    RecalcWhatIf();
}

bool TMarketModel::GetWhatIfPL(std::int64_t asianLineId, std::int64_t selectionId, double& PL,
                               double& PLIfWin, double& PLIfLose) const {
    const TContender* c = FindContender(selectionId, asianLineId);
    const TWhatIfDeltaRec* d = WhatIfDelta(selectionId, asianLineId);
    // The outputs are written only on success. On a place market a row without a prospective bet
    // has no delta and ends here.
    if (!c || !d)
        return false;
    if (PlaceMarket) {
        PL = 0;
        PLIfWin = CleanMoney(c->PlaceProfitLoss1 + d->Placed);
        PLIfLose = CleanMoney(c->PlaceProfitLoss2 + d->NotPlaced);
    } else {
        PL = CleanMoney(c->ProfitLoss + d->Win);
        PLIfWin = PLIfLose = 0;
    }
    return true;
}

}  // namespace torvex
