/*
 * Fills rows with one price or stake, and derives the dialog's figures, refusal text and submit
 * state from the rows. RecalcMultiBet keeps nothing between calls, so it has to run again after an
 * edit to refresh them. The first staked row that fails a check supplies the refusal.
 */
#include "core/trading/MultiBetUtils.h"

#include "core/platform/Errors.h"

namespace torvex {

namespace {
// Slack in currency units for the minimum stake test: with a minimum of 2.00, a stake of 1.99 is
// refused and 2.00 passes.
constexpr double Tolerance = 0.001;
}  // namespace

void SetAllPrices(TBetItems& Items, double Price) {
    for (TBetItem& item : Items) item.Price = Price;
}

void SetAllStakes(TBetItems& Items, double Stake) {
    for (TBetItem& item : Items) item.Stake = Stake;
}

TMultiBetResult RecalcMultiBet(const TBetItems& Items, const TMultiBetMarket& Market) {
    TMultiBetResult r;
    r.Book = BookValue(Items);
    r.TotalStakeCents = TotalStakeCents(Items);
    r.TotalStakeText = TotalStakeText(Items, Market.CurrencySign);
    r.Outcomes = ItemOutcomes(Items, Market.PlaceMarket, Market.CurrencySign);
    bool anyStake = false;
    for (const TBetItem& item : Items) {
        const long long cents = ItemStakeCents(item);
        // Skipped before the price test, so a row without a stake refuses nothing, whatever its
        // price.
        if (cents <= 0) continue;
        anyStake = true;
        if (!r.Refusal.empty()) continue;
        if (!IsBettablePrice(item.Price))
            r.Refusal = Format(NoValidPriceText, item.Name.c_str());
        else if (static_cast<double>(cents) / 100.0 < Market.MinStake - Tolerance - 1e-9)
            r.Refusal = Format(StakeBelowMinimumText, item.Name.c_str(),
                               FormatMoneyShort(Market.MinStake, Market.CurrencySign).c_str());
    }
    // Filled even when the order is refused, so the effect of the stakes stays visible.
    if (anyStake) r.WhatIf = ItemWhatIfBets(Items);
    r.SubmitEnabled = anyStake && r.Refusal.empty();
    return r;
}

}  // namespace torvex
