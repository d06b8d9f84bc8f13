#pragma once

#include "core/exchange/BaseContender.h"

#include <cstddef>

namespace torvex {

// Amounts by price, sorted ascending by the price key (price x 100 rounded).
class TPriceList final {
public:
    // The amount at a price, 0 when there is none.
    double Get(double price) const;
    // Stores an amount; one not above 0 (within 0.001) is ignored.
    void Set(double price, double amount);
    // Adds to the amount at a price.
    void Add(double price, double amount) { Set(price, Get(price) + amount); }

    int Count() const { return static_cast<int>(Items.size()); }
    double PriceAt(int index) const { return Items[static_cast<std::size_t>(index)].Key / 100.0; }
    double AmountAt(int index) const { return Items[static_cast<std::size_t>(index)].Amount; }
    void Assign(const TPriceList& source) { Items = source.Items; }
    void Clear() { Items.clear(); }

private:
    TPriceItems Items;
};

}  // namespace torvex
