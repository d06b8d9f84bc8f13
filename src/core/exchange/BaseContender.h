#pragma once

#include "core/platform/DateTime.h"

#include <vector>

namespace torvex {

// One price of a selection: Key is the price in hundredths, the sort key.
struct TPriceItem final {
    int Key = 0;
    double Price = 0;
    double Amount = 0;
};

// The price key: price x 100 rounded to an integer.
int PriceKey(double price);

// A list of prices kept in ascending Key order and searched by Key.
using TPriceItems = std::vector<TPriceItem>;

// Sets the amount at a price: an amount of 0 (within 0.001) removes the
// price, a negative amount or a price not above 1 is ignored.
void SetPriceItem(TPriceItems& list, double price, double amount);

// The prices of one selection: back and lay offers and the traded volume.
class TBaseContender {
public:
    virtual ~TBaseContender() = default;

    // Copies the three lists and TradedUpdated.
    virtual void Assign(const TBaseContender& source);

    void SetBackPrice(double price, double amount) { SetPriceItem(Back, price, amount); }
    void SetLayPrice(double price, double amount) { SetPriceItem(Lay, price, amount); }
    void SetTraded(double price, double amount) { SetPriceItem(Traded, price, amount); }
    void ClearBack() { Back.clear(); }
    void ClearLay() { Lay.clear(); }
    // Both offer lists at once, as a price answer's row brings them (sorted by key).
    void SetOffers(const TPriceItems& back, const TPriceItems& lay) {
        Back = back;
        Lay = lay;
    }
    void ClearTraded();

    // Depth 1 is the best price: the highest back, the lowest lay. A missing
    // depth reads as 0.
    double BackPrice(int depth) const;
    double BackAmount(int depth) const;
    double LayPrice(int depth) const;
    double LayAmount(int depth) const;

    int TradedCount() const { return static_cast<int>(Traded.size()); }
    bool TradedItem(int index, double& price, double& amount) const;
    double TradedSum() const;

    const TPriceItems& BackPrices() const { return Back; }
    const TPriceItems& LayPrices() const { return Lay; }
    const TPriceItems& TradedVolume() const { return Traded; }

    TDateTime TradedUpdated;  // when the traded volume was last refilled; 0 when cleared

protected:
    TPriceItems Back, Lay, Traded;

private:
    const TPriceItem* BackAt(int depth) const;
    const TPriceItem* LayAt(int depth) const;
};

}  // namespace torvex
