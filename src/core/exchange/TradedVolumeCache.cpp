/*
 * Keeps traded volume per market for use by several threads: the cache's lock guards the list of
 * markets, and each market's own lock guards its selections. A caller gets a shared market from
 * the cache, then reads or replaces a selection's prices and last trade id together, under one
 * hold of that market's lock.
 */
#include "core/exchange/TradedVolumeCache.h"

namespace torvex {

bool TMarketData::GetSelection(std::int64_t selectionId, std::int64_t& lastTradeId,
                               TPriceList& prices) const {
    std::scoped_lock lock(Lock);
    for (const auto& s : Selections)
        if (s.SelectionId == selectionId) {
            lastTradeId = s.LastTradeId;
            prices.Assign(s.Prices);
            return true;
        }
    // Both outputs are left as the caller passed them.
    return false;
}

void TMarketData::SetSelection(std::int64_t selectionId, std::int64_t lastTradeId,
                               const TPriceList& prices) {
    std::scoped_lock lock(Lock);
    for (auto& s : Selections)
        if (s.SelectionId == selectionId) {
            s.LastTradeId = lastTradeId;
            s.Prices.Assign(prices);
            return;
        }
    TSelectionData s;
    s.SelectionId = selectionId;
    s.LastTradeId = lastTradeId;
    s.Prices.Assign(prices);
    Selections.push_back(std::move(s));
}

std::shared_ptr<IMarketData> TTradedVolumeCache::Find(std::int64_t key1, std::int64_t key2) const {
    std::scoped_lock lock(Lock);
    // The keys are const in TMarketData, so no market lock is needed here.
    for (const auto& m : Markets)
        if (m->Key1() == key1 && m->Key2() == key2)
            return m;
    return nullptr;
}

std::shared_ptr<IMarketData> TTradedVolumeCache::FindOrAdd(std::int64_t key1, std::int64_t key2) {
    // Held across search and insert, so two threads asking for the same new key pair share one
    // market.
    std::scoped_lock lock(Lock);
    for (const auto& m : Markets)
        if (m->Key1() == key1 && m->Key2() == key2)
            return m;
    Markets.push_back(std::make_shared<TMarketData>(key1, key2));
    return Markets.back();
}

int TTradedVolumeCache::Count() const {
    std::scoped_lock lock(Lock);
    return static_cast<int>(Markets.size());
}

}  // namespace torvex
