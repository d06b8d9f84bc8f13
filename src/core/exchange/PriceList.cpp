/*
 * Keeps amounts in a vector sorted by integer price key, so reading and storing share one binary
 * search.
 */
#include "core/exchange/PriceList.h"

#include <algorithm>

namespace torvex {

namespace {
auto Find(const TPriceItems& items, int key) {
    return std::lower_bound(items.begin(), items.end(), key,
                            [](const TPriceItem& item, int k) { return item.Key < k; });
}
}  // namespace

double TPriceList::Get(double price) const {
    const int key = PriceKey(price);
    auto it = Find(Items, key);
    return it != Items.end() && it->Key == key ? it->Amount : 0.0;
}

void TPriceList::Set(double price, double amount) {
    if (amount <= 0.001)
        return;
    const int key = PriceKey(price);
    auto pos = Find(Items, key);
    // Find returns a const iterator; the offset gives a mutable one at the same place, where
    // inserting a new key keeps the order.
    auto it = Items.begin() + (pos - Items.cbegin());
    if (it != Items.end() && it->Key == key)
        it->Amount = amount;
    else
        Items.insert(it, TPriceItem{key, key / 100.0, amount});
}

}  // namespace torvex
