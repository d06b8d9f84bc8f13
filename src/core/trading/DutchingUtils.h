#pragma once

// Dutching: one order spread over several selections so that the result is
// the same whichever of them wins; back dutching for a required profit or a
// total stake, lay dutching for a total stake. Also the bet rows that the
// dutching and the back all / lay all dialogs share (one per selection:
// include box, Swap, price, stake) and what both show from them: book value,
// total stake, outcomes, the place-market table, what-if bets, order lines.
// The dialogs hold a TBetItems, call these after every change and paint the
// result; nothing here touches a widget.
//
// Money is worked in whole cents: a stake counts as the "0.##" text it is
// written with, so what the dialog shows, what the outcomes assume and what
// goes into the order line are the same amount.

#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/PLUtils.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvex {

// ---- Bet rows shared by both dialogs

// One selection of a dialog: what its bet item frame holds.
struct TBetItem final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    std::string Name;
    TBidType Side = btBack;
    bool Included = false;
    bool Swap = false;
    double Price = 0;      // the price edit
    double Stake = 0;      // the stake edit, typed or computed; kept while excluded
    double BasePrice = 0;  // the best price on the dialog's side at the last refresh, 0 when missing
};
using TBetItems = std::vector<TBetItem>;

// A grid row as the price refresh reads it; a missing price is 0.
struct TBetItemRow final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    std::string Name;
    double BestBack = 0;  // highest back price
    double BestLay = 0;   // lowest lay price
};

enum class TBetItemsDialog { Dutching, MultiBet };

// Finds each row's item by selection id and Asian line (appending a new one
// in row order when there is none) and sets its base price and price from
// the row's best prices; with Swap the price is the neighbouring rung (one
// tick up for back, one down for lay). A new item is included
// for back and excluded for lay, and stays excluded when the row has no
// price on the dialog's side. Items of rows that went away are kept.
void RefreshBetItemPrices(TBetItems& Items, std::span<const TBetItemRow> Rows, TBidType Side,
                          TBetItemsDialog Dialog);

// Swap on: one tick above the base price for back, below for lay; off: the
// base price. Without a base price the price stays as the refresh chose it.
void SetItemSwap(TBetItem& Item, bool Swap);

enum class TSwapAllState { None, Some, All };
TSwapAllState SwapAllState(const TBetItems& Items);
void SetAllSwap(TBetItems& Items, bool Swap);
void SetAllIncluded(TBetItems& Items, bool Included);
bool SelectAllEnabled(const TBetItems& Items);   // some item is excluded
bool SelectNoneEnabled(const TBetItems& Items);  // some item is included
bool AnyIncluded(const TBetItems& Items);

// Whole cents of an amount as "0.##" writes it (halves away from zero);
// 0 for what is not a number.
long long MoneyCents(double Amount);
// The stake an item bets: 0 while excluded or below 0, else its cents.
long long ItemStakeCents(const TBetItem& Item);
// A price is worked as the whole hundredths it is written with.
long long PriceHundredths(double Price);
// A price that can be bet and divided by: above 1 as written.
bool IsBettablePrice(double Price);

struct TBookValue final {
    bool Computed = false;  // false: an included price is no price
    double Value = 0;       // sum of 1 / price over the included items
    std::string Text;       // Value x 100 as "0.#" and "%", or "n/a"
};
TBookValue BookValue(const TBetItems& Items);

long long TotalStakeCents(const TBetItems& Items);
std::string TotalStakeText(const TBetItems& Items, const std::string& CurrencySign);

// What a row's labels show. Win market: the market's result if this
// selection wins, over every included item's stake (green above 0, red
// below, window text at 0). Place market: the item's own two outcomes, 0 and
// 0 while excluded.
struct TItemOutcome final {
    double IfWins = 0;
    std::string Text;
    TPLColour Colour = TPLColour::WindowText;
    TBetPL Place;
};
std::vector<TItemOutcome> ItemOutcomes(const TBetItems& Items, bool PlaceMarket,
                                       const std::string& CurrencySign);

// The place market's "Total P/L" row: one column per number of placed
// selections, 0 to NumberOfWinners. A column is "-" when nothing is
// included, when fewer items are included than it counts, or when the
// excluded items alone cannot fill the other places; otherwise the sum with
// the first k included items (list order) placed and the others not.
struct TPlacedColumn final {
    std::string Caption;  // "0 selections placed", "1 selection placed", ...
    std::string Text;
    TPLColour Colour = TPLColour::WindowText;  // window text under 2 characters, red with "-", else green
};
std::vector<TPlacedColumn> PlacedTotals(const TBetItems& Items, int NumberOfWinners,
                                        const std::string& CurrencySign);

// The prospective bets for the grid's what-if figures: every included item
// at its price and counted stake.
std::vector<TWhatIfBet> ItemWhatIfBets(const TBetItems& Items);

// What every order line carries besides the bet itself.
struct TOrderWords final {
    TBetPersistence Persistence = bpNone;  // chosen by the caller (Use "Keep Bets")
    TWithdrawalBehaviour WithdrawalBack = wbCancel;
    TWithdrawalBehaviour WithdrawalLay = wbCancel;
    bool InPlay = false;  // the market's in-play delay is above 0
};
// One order line per included item with a stake above 0, in list order,
// joined by CR LF: selection id, price and stake as written, side, the Asian
// line (the reset count replaces it at submission), persistence, the
// withdrawal word of the side, "1" in play else "0". An item never goes out
// with a stake of 0.
std::string BetItemsOrderText(const TBetItems& Items, const TOrderWords& Words);

// ---- Dutching

extern const char* const DutchingExceededText;  // "... less than %s ..."
extern const char* const DutchingTooSmallText;
extern const char* const StakeBelowMinimumText;  // selection name, minimum stake
extern const char* const RoundingLossText;
extern const char* const NothingToStakeText;
extern const char* const NoValidPriceText;      // selection name

// The exceeded notice with its limit: "100%" in a win market, the number of
// winners x 100 in a place market.
std::string ExceededNotice(bool PlaceMarket, int NumberOfWinners);

// "Required Profit" is offered for back dutching in a win market only, and
// chosen there when stored so.
bool RequiredProfitChosen(TDutchingType Stored, TBidType Side, bool PlaceMarket);
struct TDutchingTypeControls final {
    bool RequiredProfitEnabled = false;      // the radio button
    bool RequiredProfitEditEnabled = false;
    bool StakeAvailableEditEnabled = false;
};
TDutchingTypeControls DutchingTypeControls(bool RequiredProfit, TBidType Side, bool PlaceMarket);

struct TDutchingMarket final {
    bool PlaceMarket = false;
    int NumberOfWinners = 1;
    std::string CurrencySign;
    double MinStake = 2.0;  // of the account currency; every stake must reach it
};

struct TDutchingInput final {
    TBidType Side = btBack;
    bool RequiredProfit = false;  // the radio choice; back in a win market only
    double RequiredProfitValue = 2.0;
    double StakeAvailable = 100.0;
};

// Exact stakes, in the order of Prices (all above 1). Required profit R:
// the same profit R whichever selection wins, sk = (R + S) / ok with the
// total S = R x B / (1 - B); needs B < 1. Stake available T: sk
// proportional to 1 / ok, adding up to T.
std::vector<double> RequiredProfitStakes(std::span<const double> Prices, double Profit);
std::vector<double> StakeAvailableStakes(std::span<const double> Prices, double Total);
// The required-profit system solved by Cramer's rule with Determinant, for
// checking the closed form; 0 stakes when the system is singular.
std::vector<double> RequiredProfitStakesByCramer(std::span<const double> Prices, double Profit);

enum class TNotice { Hidden, Shown, Unchanged };

struct TDutchingResult final {
    TBookValue Book;
    bool Valid = false;          // the side's book rule holds (and the book could be computed)
    bool BookRed = false;
    TNotice Notice = TNotice::Hidden;
    std::string NoticeText;      // ExceededNotice or DutchingTooSmallText while shown
    bool StakesComputed = false;
    std::string Refusal;         // why the computed stakes cannot go out; empty when they can
    bool SubmitEnabled = false;
    long long TotalStakeCents = 0;
    std::string TotalStakeText;
    std::vector<TItemOutcome> Outcomes;
    bool ShowPlacedTotals = false;
    std::vector<TPlacedColumn> PlacedTotals;
    std::vector<TWhatIfBet> WhatIf;  // empty: clear the grid's what-if bets only
};

// One recalculation of the dialog: book value and validity, the stakes of
// the included items (written into Items as whole cents) when valid, then
// totals, outcomes, the place-market row, the what-if bets and whether
// Submit is enabled. Stakes are rounded to the nearest cent; when that
// turns a winner the exact stakes profit on into a loss (win markets; a
// place market has no single result per winner), the cents are placed
// again so that none is lost (required profit: every outcome at least the
// profit asked for; a total stake: exactly that total), and refused when
// no placing does. A stake below the currency's minimum is refused, as the
// exchange would refuse that bet alone and leave the others unbalanced.
TDutchingResult RecalcDutching(TBetItems& Items, const TDutchingInput& Input, const TDutchingMarket& Market);

}  // namespace torvex
