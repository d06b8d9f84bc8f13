#pragma once

// What one price ladder shows, as typed rows: every rung of the odds ladder
// from 1000 down to 1.01 with the money waiting on both sides, the user's
// unmatched stakes, the traded volume and the best-price marks; the strip
// above it, the P&L, the green-up button and the stake source. The rules for
// each cell (colours, texts, which side a column stands for) live here too,
// so that a widget only paints and a test reads them without a window.

#include "core/desk/BetCommandTypes.h"
#include "core/desk/MarketModel.h"
#include "core/trading/PLUtils.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

// The rung prices, row 0 at the top (1000) down to 1.01, from the program's
// odds ladder: a new ladder after login gives new rows.
std::vector<double> LadderRungPrices();

struct TLadderRung final {
    double Price = 0;
    double Back = 0, Lay = 0;        // money waiting at this price
    double OwnBack = 0, OwnLay = 0;  // the user's unmatched stakes, summed per side
    double Traded = 0;               // volume matched at this price
    bool BestBack = false, BestLay = false;  // among the three best of its side
};

// One entry of the selection chooser.
struct TLadderChoice final {
    std::string Name;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    int FavouriteRank = -1;  // -1 while the market is suspended
    bool operator==(const TLadderChoice&) const = default;
};

// The information strip: back amounts in the grid's column order (BackAmt1
// third best, BackAmt3 best), lay amounts best first.
struct TInfoFigures final {
    double LastPriceMatched = 0;
    double TotalMatchedVolume = 0;
    double BackAmt1 = 0, BackAmt2 = 0, BackAmt3 = 0;
    double LayAmt1 = 0, LayAmt2 = 0, LayAmt3 = 0;
    bool operator==(const TInfoFigures&) const = default;
};

// A price and whether it was taken in play, newest first.
struct TLadderChartPoint final {
    double Price = 0;
    bool InPlay = false;
};

struct TLadderRows final {
    bool Visible = false;
    std::int64_t MarketId = 0, MarketKey = 0;
    std::int64_t SelectionId = 0, AsianLineId = 0;
    std::string Name;
    std::vector<TLadderChoice> Choices;  // every selection of the market, grid order
    int ChoiceIndex = -1;                // the entry of this ladder's selection

    bool Suspended = false;
    bool Reversed = false;    // ReverseLadder
    bool ShowTraded = false;  // "Traded Volume" ticked
    double LastPriceMatched = 0;
    double TradedTotal = 0, TradedMax = 0;
    std::vector<TLadderRung> Rungs;  // LadderRungPrices order

    TInfoFigures Info;
    TPLRuns PL;  // the selection's P&L and what-if P&L
    bool GreenUpVisible = false;
    double GreenUpFuturePL = 0;
    std::string GreenUpSign;  // the currency symbol when it is one character
    std::vector<TLadderChartPoint> Chart;

    TStakeButton StakeButton = sb1;
    std::array<double, 6> StakeValues{};  // Stake1..Stake6, the buttons' captions
    bool StakeButtonsVisible = true;      // the panel is expanded
    std::string NetCaption = "NET";
    TLadderStake Stake;  // what a click here stakes

    // Bumped when the ladder should scroll to CentrePrice (0: between the
    // best prices); a view centres once per new serial.
    int CentreSerial = 0;
    double CentrePrice = 0;
};

// Row of a price (within 0.001), -1 when the ladder has none.
int LadderRowOfPrice(const TLadderRows& rows, double price);
// The row between the best back (highest) and best lay (lowest) prices, the
// one of them when the other side is empty; -1 with no prices at all.
int LadderBestPricesRow(const TLadderRows& rows);

// ---- Columns: 0 own stakes, 1 back amounts, 2 price, 3 lay amounts,
// 4 own stakes of the other side, 5 traded volume.
constexpr int LadderColumns = 6;
// The side columns 0, 1, 3 and 4 stand for: 0 and 1 back, 3 and 4 lay,
// swapped on a reversed ladder. False for the price and volume columns.
bool LadderColumnSide(int column, bool reversed, TBidType& side);

enum class TLadderFill : std::uint8_t { White, Price, Back, Lay, BestBack, BestLay };

struct TLadderCell final {
    TLadderFill Fill = TLadderFill::White;
    std::string Text;
    bool Bold = false;      // the price
    bool OwnStake = false;  // a box over the cell in the own-stake colour
    double Volume = 0;      // column 5: the amount whose bar is drawn
};
TLadderCell LadderCell(const TLadderRows& rows, int row, int column);

// ---- Traded volume

// 1500 -> "1.5K", 999.6 -> "999"; a million and more as "1.2M", which still
// fits the column where "1234.6K" would not.
std::string VolumeText(double volume);
// Bar width in an area of `width` pixels: to the largest volume (relative)
// or to the total; 0 without volume.
int VolumeBarWidth(double volume, double maximum, double total, bool relative, int width);
// The bar's colour: `colour` (0x00BBGGRR) lightened towards white by
// 100 - trunc(volume x 100 / maximum) percent.
TColor VolumeBarColour(TColor colour, double volume, double maximum);

// ---- The information strip

enum class TWoMFill : std::uint8_t { White, Lengthens, Shortens };
struct TInfoPanelStyle final {
    TWoMType WoMType = wmType1;
    bool HighlightIfExceeds = true;
    int HighlightThreshold = 200;
};
struct TInfoPanelTexts final {
    std::string WoM;  // empty: no value
    TWoMFill WoMFill = TWoMFill::White;
    std::string Probability;  // "40.00%"
    std::string LastPrice;    // "2.50", bold
    std::string TotalMatched; // "12,345"
};
TInfoPanelTexts InfoPanelTexts(const TInfoFigures& figures, const TInfoPanelStyle& style);

// ---- Gestures

// A click at (column, row) of a ladder as the bet commands take it; no
// selection when the ladder shows none or the row is outside.
TLadderClick LadderClickOf(const TLadderRows& rows, int column, int row);

// A stake dragged from one rung to another of the same own-stakes column.
struct TLadderMove final {
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    TBidType Side = btBack;
    double OldPrice = 0;
    double NewPrice = 0;
};
// Whether a press at (column, row) may start a drag: an own-stakes column
// with the user's stake shown there.
bool LadderDragStarts(const TLadderRows& rows, int column, int row);
// The move of a drop; false when it does nothing (another column, the same
// price, outside the rungs).
bool LadderDropMove(const TLadderRows& rows, int startColumn, int startRow, int dropColumn,
                    int dropRow, TLadderMove& move);

}  // namespace torvex
