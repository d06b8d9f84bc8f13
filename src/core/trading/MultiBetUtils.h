#pragma once

// Back all and lay all: one bet per selection at a price and a stake the
// user sets per row or for all rows at once. No stakes are computed; the
// rows, book value, outcomes, what-if bets and order lines are those of the
// dutching dialog (DutchingUtils).

#include "core/trading/DutchingUtils.h"

#include <string>
#include <vector>

namespace torvex {

// "Set Odds" and "Set Stake": the value into every row, included or not.
// A price keeps its Swap box as it is; the next refresh prices the row anew.
void SetAllPrices(TBetItems& Items, double Price);
void SetAllStakes(TBetItems& Items, double Stake);

struct TMultiBetMarket final {
    bool PlaceMarket = false;
    std::string CurrencySign;
    double MinStake = 2.0;  // of the account currency
};

struct TMultiBetResult final {
    TBookValue Book;  // no validity rule and no notice
    long long TotalStakeCents = 0;
    std::string TotalStakeText;
    std::vector<TItemOutcome> Outcomes;
    std::string Refusal;  // why the rows with a stake cannot go out; empty when they can
    bool SubmitEnabled = false;
    std::vector<TWhatIfBet> WhatIf;  // empty: clear the grid's what-if bets only
};

// One recalculation of the dialog. Submit needs an included row with a
// stake above 0; rows with a stake of 0 are left out of the order. A row
// whose stake is above 0 but below the currency's minimum, or whose price is
// no price, refuses the whole order rather than letting the exchange take
// the other bets alone.
TMultiBetResult RecalcMultiBet(const TBetItems& Items, const TMultiBetMarket& Market);

// The order lines: BetItemsOrderText (rows with a stake above 0 only).
inline std::string MultiBetOrderText(const TBetItems& Items, const TOrderWords& Words) {
    return BetItemsOrderText(Items, Words);
}

}  // namespace torvex
