#pragma once

// What the bet confirmation dialogs decide: the single bet (also amending a
// bet and editing a pending one), the dual back-and-lay bet of a "Trading"
// click, and the "Close Trade" bet. Each reads its order line(s), takes the
// user's edits, works out the figures, which controls are enabled and the
// line(s) to return. The dialogs show these values and nothing else.

#include "core/desk/BetCommands.h"
#include "core/desk/GridColumns.h"
#include "core/exchange/ExchangeTypes.h"
#include "core/trading/PLUtils.h"

#include <functional>
#include <string>
#include <vector>

namespace torvex {

class TOptions;

// Two figures of a bet or a sum of bets, as the dialogs label them.
struct TConfirmFigures final {
    double IfWin = 0;
    double IfLose = 0;
};

// Limits of the dialogs' edits.
inline constexpr double ConfirmMinOdds = 1.01;
inline constexpr double ConfirmMaxOdds = 1000;
inline constexpr double ConfirmMaxStake = 999999;

// ---- Single bet

class TSingleBetConfirmModel final {
public:
    // A line that does not parse leaves odds 1.01 and stake 0 on the back side.
    explicit TSingleBetConfirmModel(const TSingleConfirm& args);

    TConfirmMode Mode() const { return FMode; }
    TBidType Side() const { return FLine.Side; }
    double Odds() const { return FLine.Price; }
    double Stake() const { return FLine.Stake; }
    bool KeepInPlay() const { return FKeep; }
    std::int64_t SelectionId() const { return FLine.SelectionId; }

    void SetOdds(double odds);
    void SetStake(double stake);
    void SetKeepInPlay(bool keep);
    // A price of the strip: the odds, and the side by the column (back for
    // 2-4, lay for 6-8). Amending keeps the side, so a column of the other
    // side is ignored there, and so is any price while the odds are locked by
    // a changed stake. False when nothing changed.
    bool PickPrice(int column, double price);

    // Amending changes either the price or the stake: once one differs from
    // the bet, the other is locked.
    bool OddsEnabled() const;
    bool StakeEnabled() const;
    // Amending needs a change; the other modes always submit.
    bool SubmitEnabled() const;

    // Back: win stake x (odds - 1), lose -stake; lay: win +stake, lose
    // stake - stake x odds (the result of the bet itself winning or losing).
    TConfirmFigures Figures() const;
    TWhatIfBet WhatIf() const;
    // Selection id; odds; stake; side; Asian line; "IP" for Keep, "NONE" for
    // Cancel; withdrawal word and in-play flag as loaded.
    std::string ResultLine() const;

    std::string Caption() const;        // "Single Bet Confirmation" / "Amend Bet"
    std::string SubmitCaption() const;  // "&Submit" / "&Ok" when editing a pending bet

private:
    TConfirmMode FMode;
    TOrderLine FLine;
    bool FKeep = false;
    double FLoadedOdds = ConfirmMinOdds, FLoadedStake = 0;
    bool FLoadedKeep = false;
    bool OddsChanged() const;
    bool StakeChanged() const;
};

// ---- Dual bet

class TDualBetConfirmModel final {
public:
    // Smart Bets, Lock Offset and Offset from the options; the consecutive
    // choice from the arguments. Throws ETorvexError "Different Selection
    // Ids!" or "Different Subevent Ids" when the two lines do not belong to
    // one selection.
    TDualBetConfirmModel(const TDualConfirm& args, const TOptions& options);

    double BackOdds() const { return FBack.Price; }
    double BackStake() const { return FBack.Stake; }
    double LayOdds() const { return FLay.Price; }
    double LayStake() const { return FLay.Stake; }
    bool SmartBets() const { return FSmart; }
    bool LockOffset() const { return FLock; }
    int Offset() const { return FOffset; }
    bool Consecutive() const { return FConsecutive; }
    int ConsecutiveOption() const { return FOption; }  // 0 first radio, 1 second, 2 neither
    TBidType Leading() const { return FLeading; }

    // Each edit makes its side leading and moves the other side: with Lock
    // Offset its odds Offset ticks away, with Smart Bets its stake to equal
    // the leading side's odds x stake.
    void SetBackOdds(double odds);
    void SetBackStake(double stake);
    void SetLayOdds(double odds);
    void SetLayStake(double stake);
    void SetOffset(int ticks);
    void SetLockOffset(bool on);
    void SetSmartBets(bool on);
    void SetConsecutive(bool on) { FConsecutive = on; }
    void SetConsecutiveOption(int option) { FOption = option; }
    // A strip price: that side's odds, the other side Offset ticks away
    // (also without Lock Offset), the picked side leading.
    bool PickPrice(int column, double price);

    // Back row: win bs x (bo - 1), lose -bs; lay row: win ls - ls x lo,
    // lose +ls (results by the selection winning or losing); totals per column.
    TConfirmFigures BackFigures() const;
    TConfirmFigures LayFigures() const;
    TConfirmFigures Totals() const;
    std::vector<TWhatIfBet> WhatIf() const;
    // Both lines, the consecutive flag and option into the arguments.
    void Store(TDualConfirm& args) const;

private:
    TOrderLine FBack, FLay;
    bool FSmart = true, FLock = true;
    int FOffset = 1;
    bool FConsecutive = false;
    int FOption = 0;
    TBidType FLeading = btBack;
    void FollowOdds();   // the other side's odds from the leading side
    void FollowStake();  // the other side's stake from the leading side
};

// ---- Close trade

// One row of "Bet(s) to cancel:".
struct TCloseTradeRow final {
    std::string Contender;
    std::string Odds;
    std::string Stake;
    std::string BidType;  // "Back" / "Lay"
    std::string Status;   // "unmatched" / "pending"
    TBidType Side = btBack;
    bool Pending = false;
};

class TStopLossConfirmModel final {
public:
    // Smart Bets from SLSmartBets.
    TStopLossConfirmModel(const TCloseTradeConfirm& args, const TOptions& options,
                          const std::string& currencySymbol);

    const std::vector<TCloseTradeRow>& Rows() const { return FRows; }
    TBidType Side() const { return FLine.Side; }
    double Odds() const { return FLine.Price; }
    double Stake() const { return FLine.Stake; }
    bool SmartBets() const { return FSmart; }

    // With Smart Bets the stake follows the odds: the pair's green-up stake
    // there (kept when the pair's figures point the other way).
    void SetOdds(double odds);
    void SetStake(double stake);
    void SetSmartBets(bool on);
    // Any price column: the odds only; the side stays.
    bool PickPrice(int column, double price);

    TConfirmFigures Current() const { return FCurrent; }  // the pair's matched result
    // The trade closed or went since the dialog opened: nothing may be sent.
    bool TradeGone() const;
    TConfirmFigures Bet() const;    // back: stake x (odds - 1), -stake; lay: the negatives
    TConfirmFigures Total() const;  // current plus the bet
    TWhatIfBet WhatIf() const;
    std::string ResultLine() const;

private:
    TOrderLine FLine;
    std::function<const TTradingPair*()> FPair;
    bool FSmart = true;
    TConfirmFigures FCurrent;
    std::vector<TCloseTradeRow> FRows;
    void ApplySmartStake();
};

// "Close Trade" in double quotes followed by " Confirmation".
extern const char* const StopLossConfirmCaption;

}  // namespace torvex
