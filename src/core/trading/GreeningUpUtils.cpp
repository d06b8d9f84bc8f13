/*
 * Works out the single bet that brings a selection's result if it wins and its result if it loses
 * close together. ClosingBet picks the side from the two results, the odds from the best prices
 * and the pricing rule, and then the stake; Active decides whether a bet of that size may be
 * offered. CanGreenUp and GetGreenUpInfo share these two steps, so a button and the figures behind
 * it follow the same conditions. GreenUpRowPosition supplies a row's two results, and
 * GreenUpCaption formats the outcome.
 */
#include "core/trading/GreeningUpUtils.h"

#include "core/exchange/OddsRangeUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace torvex {

namespace {

constexpr double MinDifference = 0.01;  // a cent: less cannot be closed
constexpr double Tolerance = 0.001;

struct TAfterClose {
    double W = 0;
    double L = 0;
};

// Adds the closing bet's two outcomes to the position, which shows what the rounded stake really
// leaves, not what an exact one would.
TAfterClose AfterClose(TBidType Side, double PLW, double PLL, double Odds, double Stake) {
    const TBetPL pl = BetPL(Side, Odds, Stake);
    return {CleanMoney(PLW + pl.IfWins), CleanMoney(PLL + pl.IfLoses)};
}

// Side, odds and stake of the row's closing bet; throws nothing it can help.
bool ClosingBet(const TGreenUpRow& Row, const TGreenUpMarket& Market, TGreenUpInfo& Info) {
    const double plw = Row.Position.PLW;
    const double pll = Row.Position.PLL;
    TBidType side;
    if (!CanGreen(plw, pll) || !CloseSide(plw, pll, side)) return false;
    const double odds = GreenUpOdds(Row.BestBack, Row.BestLay, side, Market.GreeningUpPrice, Market.AHMarket);
    double stake;
    // GreenStake sets side again, but by the same CloseSide rule, so it agrees with the side the
    // odds were chosen for. Info is filled only after every check has passed.
    if (!GreenStake(plw, pll, odds, stake, side) || !(stake > 0)) return false;
    Info.Odds = odds;
    Info.Side = side;
    Info.Stake = stake;
    return true;
}

bool Active(const TGreenUpRow& Row, const TGreenUpMarket& Market, const TGreenUpInfo& Info) {
    // Within 0.001 of the minimum counts as the minimum; the 1e-9 keeps a
    // stake that is exactly on that edge from falling off it in binary.
    if (Info.Stake >= Market.MinStake - Tolerance - 1e-9) return true;
    // Below the minimum the bet can still go out while the ladder has room
    // beyond the best price on the closing side.
    if (Info.Side == TBidType::btBack) return TickDiff(Row.BestBack, 1000) < 0;
    return TickDiff(Row.BestLay, 1.01) > 0;
}

}  // namespace

bool CanGreen(double PLW, double PLL) {
    return std::fabs(PLW - PLL) >= MinDifference;
}

bool CloseSide(double PLW, double PLL, TBidType& Side) {
    // Written as a negated comparison so that a NaN result is refused as well.
    if (!(std::fabs(PLW - PLL) >= MinDifference)) return false;
    Side = PLW > PLL ? TBidType::btLay : TBidType::btBack;
    return true;
}

bool GreenStake(double PLW, double PLL, double Odds, double& Stake, TBidType& Side) {
    TBidType side;
    if (!CloseSide(PLW, PLL, side)) return false;
    if (!(Odds > 1) || !(Odds <= 1000)) return false;
    // The closing bet shifts the gap between the two results by stake x odds, so the gap divided
    // by the odds closes it. For 20 and -10 at 3.00 the stake is 30 / 3 = 10, and laying it leaves
    // 0 either way.
    const double stake = RoundQuotientToCents(std::fabs(PLW - PLL), Odds, TCentRounding::HalfUp);
    if (!(stake > 0)) return false;
    const TAfterClose after = AfterClose(side, PLW, PLL, Odds, stake);
    const double low = CleanMoney(std::min(PLW, PLL));
    const double high = CleanMoney(std::max(PLW, PLL));
    // Rounding can overshoot on tiny gaps. With 0.01 against 0 at 2.00, the stake of 0.005 rounds
    // up to 0.01 and leaves 0 against 0.01, which is no closer, so the bet is refused.
    const bool closer = std::fabs(after.W - after.L) < std::fabs(PLW - PLL);
    const bool between = after.W >= low && after.W <= high && after.L >= low && after.L <= high;
    if (!closer || !between) return false;
    Stake = stake;
    Side = side;
    return true;
}

double GreenResult(TBidType Side, double PLW, double PLL, double Odds, double Stake) {
    const TAfterClose after = AfterClose(Side, PLW, PLL, Odds, Stake);
    // Gives the lower of the two results, but a difference within 0.001 counts as equal and
    // returns the losing side's figure.
    return after.W < after.L - Tolerance ? after.W : after.L;
}

double GreenUpOdds(double BestBack, double BestLay, TBidType Side, TGreeningUpPrice Rule, bool Fine) {
    const double back = BestBack > 0 ? BestBack : 0;
    const double lay = BestLay > 0 ? BestLay : 0;
    const bool available = Rule == TGreeningUpPrice::gpAvailable;
    if (Side == TBidType::btBack) {
        const double belowLay = std::max(PrevTick(Fine, lay), 1.01);
        if (available) return back > 1 ? back : belowLay;
        return lay > 1 ? belowLay : back;
    }
    const double aboveBack = std::min(NextTick(Fine, back), 1000.0);
    if (available) return lay > 1 ? lay : aboveBack;
    return back > 1 ? aboveBack : lay;
}

bool CanGreenUp(const TGreenUpRow& Row, const TGreenUpMarket& Market) {
    if (Market.Suspended) return false;
    try {
        TGreenUpInfo info;
        return ClosingBet(Row, Market, info) && Active(Row, Market, info);
    } catch (const std::exception&) {
        return false;  // a row whose figures cannot be worked out shows no button
    }
}

bool GetGreenUpInfo(const TGreenUpRow& Row, const TGreenUpMarket& Market, TGreenUpInfo& Info) {
    if (Market.Suspended) return false;
    try {
        // Worked on a local copy so that the caller's Info stays untouched when the row is refused
        // or an exception is caught.
        TGreenUpInfo info;
        if (!ClosingBet(Row, Market, info) || !Active(Row, Market, info)) return false;
        info.FuturePL = GreenResult(info.Side, Row.Position.PLW, Row.Position.PLL, info.Odds, info.Stake);
        Info = info;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TPosition GreenUpRowPosition(std::span<const double> WinPL, int Row, bool SingleWinnerMarket,
                             const TSelectionPLHandler& OnGetSelectionPL) {
    TPosition p;
    if (Row < 0 || Row >= static_cast<int>(WinPL.size())) return p;
    // With two selections and one winner, one losing means the other winning. For results of 5 and
    // -3, row 1 gets -3 if it wins and 5 if it loses, without asking the handler.
    if (WinPL.size() == 2 && SingleWinnerMarket) {
        p.PLW = WinPL[static_cast<std::size_t>(Row)];
        p.PLL = WinPL[static_cast<std::size_t>(1 - Row)];
        return p;
    }
    if (OnGetSelectionPL) OnGetSelectionPL(Row, p.PLW, p.PLL);
    return p;
}

TPLRun GreenUpCaption(double FuturePL, const std::string& CurrencySign, bool Enabled) {
    return {FormatMoneyShort(FuturePL, CurrencySign),
            !Enabled ? TPLColour::GrayText : FuturePL >= 0 ? TPLColour::Green : TPLColour::Red};
}

}  // namespace torvex
