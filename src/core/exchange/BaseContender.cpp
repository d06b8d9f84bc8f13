/*
 * Keeps one selection's back, lay and traded prices in vectors sorted by integer price key.
 * SetPriceItem finds each place by binary search, so the depth reads are plain indexing from one
 * end. SetOffers stores its lists as given, so they must arrive already sorted.
 */
#include "core/exchange/BaseContender.h"

#include <algorithm>
#include <cmath>

namespace torvex {

// Rounds because 1.15 * 100 is 114.99999999999999 in a double: truncation would give key 114, not
// 115.
int PriceKey(double price) { return static_cast<int>(std::lround(price * 100.0)); }

void SetPriceItem(TPriceItems& list, double price, double amount) {
    // The negated test also turns away a NaN price, which `price <= 1` would let through.
    if (amount < 0 || !(price > 1))
        return;
    const int key = PriceKey(price);
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const TPriceItem& item, int k) { return item.Key < k; });
    if (it != list.end() && it->Key == key) {
        if (std::fabs(amount) <= 0.001)
            list.erase(it);
        else
            it->Amount = amount;
        return;
    }
    list.insert(it, TPriceItem{key, price, amount});
}

void TBaseContender::Assign(const TBaseContender& source) {
    if (&source == this)
        return;
    Back = source.Back;
    Lay = source.Lay;
    Traded = source.Traded;
    TradedUpdated = source.TradedUpdated;
}

void TBaseContender::ClearTraded() {
    Traded.clear();
    TradedUpdated = TDateTime();
}

const TPriceItem* TBaseContender::BackAt(int depth) const {
    // Ascending order puts the highest back last: with five prices depth 1 is index 4 and depth 3
    // index 2; with two, depth 3 gives -1 and so null.
    const int i = static_cast<int>(Back.size()) - depth;
    return depth >= 1 && depth <= 3 && i >= 0 ? &Back[static_cast<size_t>(i)] : nullptr;
}

const TPriceItem* TBaseContender::LayAt(int depth) const {
    const int i = depth - 1;
    return depth >= 1 && depth <= 3 && i < static_cast<int>(Lay.size())
               ? &Lay[static_cast<size_t>(i)]
               : nullptr;
}

double TBaseContender::BackPrice(int depth) const {
    const auto* p = BackAt(depth);
    return p ? p->Price : 0;
}
double TBaseContender::BackAmount(int depth) const {
    const auto* p = BackAt(depth);
    return p ? p->Amount : 0;
}
double TBaseContender::LayPrice(int depth) const {
    const auto* p = LayAt(depth);
    return p ? p->Price : 0;
}
double TBaseContender::LayAmount(int depth) const {
    const auto* p = LayAt(depth);
    return p ? p->Amount : 0;
}

bool TBaseContender::TradedItem(int index, double& price, double& amount) const {
    // Out of range leaves price and amount untouched.
    if (index < 0 || index >= TradedCount())
        return false;
    price = Traded[static_cast<size_t>(index)].Price;
    amount = Traded[static_cast<size_t>(index)].Amount;
    return true;
}

double TBaseContender::TradedSum() const {
    double sum = 0;
    for (const auto& t : Traded)
        sum += t.Amount;
    return sum;
}

}  // namespace torvex
