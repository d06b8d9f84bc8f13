#pragma once

// Greening up: one more bet on a selection, sized so that the result is as
// nearly as cents allow the same whether the selection wins or loses. The
// arithmetic, the price rule, the activation rule with the minimum stake,
// and what the green-up button shows.

#include "core/settings/OptionsUnit.h"
#include "core/trading/PLUtils.h"

#include <functional>
#include <span>
#include <string>

namespace torvex {

// A closing bet can do something: the two results differ by a cent or more.
bool CanGreen(double PLW, double PLL);
// Lay when the position gains more if the selection wins, back otherwise;
// false when there is nothing to close.
bool CloseSide(double PLW, double PLL, TBidType& Side);
// The closing bet's side and stake at Odds (1 < Odds <= 1000), the stake
// rounded to cents with halves up. False unless the rounded stake brings the
// two results closer and keeps both between the old ones.
bool GreenStake(double PLW, double PLL, double Odds, double& Stake, TBidType& Side);
// The lower of the two results after the closing bet.
double GreenResult(TBidType Side, double PLW, double PLL, double Odds, double Stake);

// The price of the closing bet from the selection's best back (highest) and
// best lay (lowest) prices, 0 when missing. Fine steps by 0.01 (Asian
// handicap markets) instead of by the ladder. gpAvailable takes the price on
// offer now; gpTheBestPossible one tick better, waiting to be matched.
double GreenUpOdds(double BestBack, double BestLay, TBidType Side, TGreeningUpPrice Rule, bool Fine);

// What the grid knows of the displayed market that greening needs.
struct TGreenUpMarket final {
    bool Suspended = false;
    TGreeningUpPrice GreeningUpPrice = TGreeningUpPrice::gpAvailable;
    bool AHMarket = false;
    double MinStake = 2.0;  // of the account currency
};

// One row: the user's position on the selection and its best prices.
struct TGreenUpRow final {
    TPosition Position;
    double BestBack = 0;
    double BestLay = 0;
};

struct TGreenUpInfo final {
    double Odds = 0;
    double FuturePL = 0;
    TBidType Side = TBidType::btBack;
    double Stake = 0;
};

// Whether the row's green-up button is active. A stake below the minimum is
// still allowed while the ladder has room beyond the best price on the
// closing side. Never throws: a failure means the row cannot be greened.
bool CanGreenUp(const TGreenUpRow& Row, const TGreenUpMarket& Market);
// The closing bet and the result it locks in; false when CanGreenUp fails.
bool GetGreenUpInfo(const TGreenUpRow& Row, const TGreenUpMarket& Market, TGreenUpInfo& Info);

// The position a grid row greens: in a market of exactly two selections with
// one winner, the row's own win figure against the other row's (they are
// the two outcomes); otherwise what the owner reports for the row, (0, 0)
// without an owner. WinPL holds every row's win figure in row order. Pass
// SingleWinnerMarket false for place and Asian handicap markets: their win
// figures are never filled, so two rows there ask the owner too.
using TSelectionPLHandler = std::function<void(int Row, double& PLW, double& PLL)>;
TPosition GreenUpRowPosition(std::span<const double> WinPL, int Row, bool SingleWinnerMarket,
                             const TSelectionPLHandler& OnGetSelectionPL);

// The green-up button's caption: the result as symbol and "0.##", grey when
// disabled, green at zero and above, red below.
TPLRun GreenUpCaption(double FuturePL, const std::string& CurrencySign, bool Enabled);

}  // namespace torvex
