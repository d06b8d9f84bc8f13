#pragma once

// Profit and loss: the outcome of bets, commission and net figures, the
// market P&L of every selection, the position on one selection, what-if
// figures, and the texts and colours that the P&L labels, the grid's P&L
// line and the green-up button show.

#include "core/exchange/BFParseUtils.h"
#include "core/trading/BetUtils.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvex {

enum class TMarketKind { mkWinOnly, mkPlace };

// Commission is taken only from a positive amount; a loss shows unchanged.
double NetAmount(double Amount, double Commission, double Discount);

// One part of a bet as the P&L arithmetic sees it.
struct TBetPart final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TBidType Side = TBidType::btBack;
    double Price = 0;
    double Stake = 0;
    bool Matched = true;
};

// What the whole market returns per selection: Win in a market with one
// winner, Placed / NotPlaced in a place market (the other figures stay 0).
struct TSelectionPL final {
    std::int64_t SelectionId = 0;
    double Win = 0;
    double Placed = 0;
    double NotPlaced = 0;
    bool operator==(const TSelectionPL&) const = default;
};

// A position on one selection: the result if it wins and if it loses.
struct TPosition final {
    double PLW = 0;
    double PLL = 0;
};

// Market P&L of the given selections (one entry each, in the given order)
// from the matched parts; unmatched parts never count. With one winner a bet
// moves every selection (its own by the win outcome, the others by the lose
// outcome); with any other number of winners only its own pair. Selections
// are told apart by id only.
std::vector<TSelectionPL> MarketPL(std::span<const std::int64_t> SelectionIds,
                                   std::span<const TBetPart> Parts, int NumberOfWinners);

// The user's matched parts on one selection and Asian line.
TPosition SelectionPosition(std::int64_t SelectionId, std::int64_t AsianLineId,
                            std::span<const TBetPart> Parts);

// The parts of matched bets.
std::vector<TBetPart> MatchedParts(std::span<const TBetRecord> Matched);
// The parts of a matched bets text (bet records); unparsable lines are skipped.
std::vector<TBetPart> MatchedPartsFromText(const std::string& MatchedText);

// The grid's profit figures of the displayed market from the order poll's
// matched text: MarketPL over its records for the grid's selections.
std::vector<TSelectionPL> ProfitFigures(const std::string& MatchedText,
                                        std::span<const std::int64_t> SelectionIds,
                                        int NumberOfWinners);

// The figures as profit-and-loss lines, each ended by CR LF: selection id,
// name, Win (Placed in a place market), 0, 0, NotPlaced, 0, 0. Names[i]
// belongs to Figures[i]; a missing name is written empty.
std::string ProfitLossLines(std::span<const TSelectionPL> Figures,
                            std::span<const std::string> Names, bool PlaceMarket);

// The outcome of one row of the matched bets list, read from its texts: the
// price, the stake with everything but digits, "," and "." dropped (so the
// currency symbol goes), and the side ("B" is back, anything else lay).
// False when price or stake does not read as a number.
bool MatchedRowOutcome(const std::string& PriceText, const std::string& StakeText,
                       const std::string& SideText, TBetPL& Outcome);

// A prospective order's effect on the figures, accumulated the way matched
// bets move them. In a place market only a selection of Asian line 0 that
// is in the list moves.
struct TWhatIfDelta final {
    std::int64_t SelectionId = 0;
    double Win = 0;
    double Placed = 0;
    double NotPlaced = 0;
};
struct TWhatIfBet final {
    std::int64_t SelectionId = 0;
    TBidType Side = TBidType::btBack;
    double Odds = 0;
    double Stake = 0;
};
struct TSelectionKey final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
};
// One delta per touched selection, in the order of Selections.
std::vector<TWhatIfDelta> WhatIfDeltas(std::span<const TSelectionKey> Selections,
                                       std::span<const TWhatIfBet> Bets, bool PlaceMarket);

// ---- Texts and colours

// Colours of P&L text; the painter maps them to the screen.
enum class TPLColour { Green, Red, WindowText, Black, GrayText };
constexpr std::uint32_t clPLGreen = 0x008000;  // RGB (0,128,0) as 0x00BBGGRR
constexpr std::uint32_t clPLRed = 0x0000FF;    // RGB (255,0,0)

struct TPLRun final {
    std::string Text;
    TPLColour Colour = TPLColour::WindowText;
    bool operator==(const TPLRun&) const = default;
};
using TPLRuns = std::vector<TPLRun>;
std::string CaptionOf(const TPLRuns& Runs);

// Money text: symbol then the amount with two decimals ("0.00"), or with
// trailing zeros dropped ("0.##"); a negative amount as "-", symbol, amount.
// Cents are rounded half away from zero, as the figures are written.
std::string FormatMoney(double Amount, const std::string& Sign);
std::string FormatMoneyShort(double Amount, const std::string& Sign);

// Green at zero and above, red below.
TPLColour PLColour(double Amount);

// The currency symbol when it is a single character (UTF-8 aware), else
// empty: only such a symbol fits before an amount on a button.
std::string SingleCharSymbol(const std::string& Symbol);

// A bet's two outcomes: "win,loss", each red below zero, green above and in
// the window-text colour at zero, where it shows as the symbol and "0".
TPLRuns ProfitLossLabelRuns(double PLIfWin, double PLIfLoss, const std::string& CurrencySign);

// A selection's P&L and, optionally, what it would be after a prospective
// order. Also the grid's P&L line: ForceShowPL there means "some row of the
// win market has a non-zero P&L".
struct TWhatIfPLFigures final {
    TMarketKind MarketKind = TMarketKind::mkWinOnly;
    double PL = 0;
    double PLIfWin = 0;
    double PLIfLose = 0;
    bool ShowFuturePL = false;
    double FuturePL = 0;
    double FuturePLIfWin = 0;
    double FuturePLIfLose = 0;
    bool ForceShowPL = false;
    bool NetPL = false;
    double Commission = 0;
    double CommissionDiscount = 0;
    std::string CurrencySign;
    bool operator==(const TWhatIfPLFigures&) const = default;
};
TPLRuns WhatIfPLLabelRuns(const TWhatIfPLFigures& Figures);

}  // namespace torvex
