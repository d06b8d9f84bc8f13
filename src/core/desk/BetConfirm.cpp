/*
 * Holds the state behind the three confirmation dialogs: a single bet, a back and lay pair, and
 * the closing bet of a trade. Each model parses the order text it is given, keeps edited prices
 * and stakes within limits, recalculates whatever depends on them, and writes the text back for
 * the caller. In the pair, the leg edited last leads and the other follows it. The closing bet
 * takes its stake from the live trade, which is looked up again each time because it may vanish
 * while the dialog is open.
 */
#include "core/desk/BetConfirm.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Errors.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/BetUtils.h"

#include <algorithm>
#include <cmath>

namespace torvex {

const char* const StopLossConfirmCaption = "\"Close Trade\" Confirmation";

namespace {

// The finite test comes first because std::clamp would hand a NaN straight back. Infinity also
// ends at the minimum, not the maximum.
double ClampOdds(double odds) {
    return std::isfinite(odds) ? std::clamp(odds, ConfirmMinOdds, ConfirmMaxOdds) : ConfirmMinOdds;
}
double ClampStake(double stake) {
    return std::isfinite(stake) ? std::clamp(stake, 0.0, ConfirmMaxStake) : 0.0;
}
// Whole cents make stakes comparable without floating-point noise: 10.001 and 10.00 both give
// 1000.
long long Cents(double amount) { return std::llround(amount * 100); }

// A line that does not parse gives the edits' defaults.
TOrderLine ReadLine(const std::string& text, bool* parsed = nullptr) {
    TOrderLine line;
    const bool ok = ParseOrderLine(text, line);
    if (parsed)
        *parsed = ok;
    if (!ok) {
        // Reset as a whole, so nothing a failed parse may have filled in survives.
        line = TOrderLine{};
        line.Price = ConfirmMinOdds;
        line.Stake = 0;
        return line;
    }
    // Clamped while loading, before a model remembers its starting values, so the correction
    // itself does not count as an edit.
    line.Price = ClampOdds(line.Price);
    line.Stake = ClampStake(line.Stake);
    return line;
}

TBetPL OutcomeOf(const TOrderLine& line) { return BetPL(line.Side, line.Price, line.Stake); }

}  // namespace

// ---- Single bet

TSingleBetConfirmModel::TSingleBetConfirmModel(const TSingleConfirm& args)
    : FMode(args.Mode), FLine(ReadLine(args.OrderLine)) {
    // Persistence is reduced to yes or no here; ResultLine turns it back into bpIP or bpNone. The
    // loaded values below are what the change tests compare against.
    FKeep = FLine.Persistence != bpNone;
    FLoadedOdds = FLine.Price;
    FLoadedStake = FLine.Stake;
    FLoadedKeep = FKeep;
}

bool TSingleBetConfirmModel::OddsChanged() const { return CompareOdds(FLine.Price, FLoadedOdds) != 0; }
bool TSingleBetConfirmModel::StakeChanged() const { return Cents(FLine.Stake) != Cents(FLoadedStake); }

void TSingleBetConfirmModel::SetOdds(double odds) { FLine.Price = ClampOdds(odds); }
void TSingleBetConfirmModel::SetStake(double stake) { FLine.Stake = ClampStake(stake); }
void TSingleBetConfirmModel::SetKeepInPlay(bool keep) { FKeep = keep; }

// A price from the other side's columns flips the bet's side, except in Amend mode, where it is
// refused, as is a pick while the odds are locked. Writing the test as !(price > 1) also rejects
// NaN.
bool TSingleBetConfirmModel::PickPrice(int column, double price) {
    const bool back = IsBackPriceColumn(column);
    if ((!back && !IsLayPriceColumn(column)) || !(price > 1))
        return false;
    const TBidType side = back ? btBack : btLay;
    if (FMode == TConfirmMode::Amend && (side != FLine.Side || !OddsEnabled()))
        return false;
    FLine.Price = ClampOdds(price);
    FLine.Side = side;
    return true;
}

bool TSingleBetConfirmModel::OddsEnabled() const { return FMode != TConfirmMode::Amend || !StakeChanged(); }
bool TSingleBetConfirmModel::StakeEnabled() const { return FMode != TConfirmMode::Amend || !OddsChanged(); }

bool TSingleBetConfirmModel::SubmitEnabled() const {
    return FMode != TConfirmMode::Amend || OddsChanged() || StakeChanged() || FKeep != FLoadedKeep;
}

// The figures are the bet's own win and loss, not those of the selection: 10 at 3.0 gives 20 and
// -10 as a back, but 10 and -20 as a lay.
TConfirmFigures TSingleBetConfirmModel::Figures() const {
    const double s = FLine.Stake, o = FLine.Price;
    if (FLine.Side == btBack)
        return {CleanMoney(s * o - s), -s};
    return {s, CleanMoney(s - s * o)};
}

TWhatIfBet TSingleBetConfirmModel::WhatIf() const {
    return {FLine.SelectionId, FLine.Side, FLine.Price, FLine.Stake};
}

std::string TSingleBetConfirmModel::ResultLine() const {
    TOrderLine out = FLine;
    out.Persistence = FKeep ? bpIP : bpNone;
    return WriteOrderLine(out);
}

std::string TSingleBetConfirmModel::Caption() const {
    return FMode == TConfirmMode::Normal ? "Single Bet Confirmation" : "Amend Bet";
}

std::string TSingleBetConfirmModel::SubmitCaption() const {
    return FMode == TConfirmMode::Pending ? "&Ok" : "&Submit";
}

// ---- Dual bet

TDualBetConfirmModel::TDualBetConfirmModel(const TDualConfirm& args, const TOptions& options)
    : FBack(ReadLine(args.BackLine)), FLay(ReadLine(args.LayLine)) {
    // The sides are forced, because a line that failed to parse comes back with a default side.
    FBack.Side = btBack;
    FLay.Side = btLay;
    if (FBack.SelectionId != FLay.SelectionId)
        throw ETorvexError("Different Selection Ids!");
    // At this stage the reset-count field carries the AsianLineId, so this refuses two legs on
    // different lines.
    if (FBack.ExpectedSelectionResetCount != FLay.ExpectedSelectionResetCount)
        throw ETorvexError("Different Subevent Ids");
    FSmart = options.ManualSmartBets;
    FLock = options.LockOffset;
    FOffset = std::clamp(options.ManualOffset, 0, 100);
    FConsecutive = args.PlaceConsecutively;
    // Option 0 places the back first and 1 the lay first; without an explicit choice, the clicked
    // leg goes first.
    switch (args.ConsecutiveOption) {
    case tcPlaceLayIfBackMatched: FOption = 0; break;
    case tcPlaceBackIfLayMatched: FOption = 1; break;
    default: FOption = args.ClickedLay ? 1 : 0; break;
    }
    FLeading = args.ClickedLay ? btLay : btBack;
}

void TDualBetConfirmModel::FollowOdds() {
    if (FLeading == btBack)
        FLay.Price = ClampOdds(StepDown(FOffset, FBack.Price));
    else
        FBack.Price = ClampOdds(StepUp(FOffset, FLay.Price));
}

// Sizes the following leg so both outcomes come out equal, up to rounding. Back 10 at 3.0 with a
// lay at 2.5 gives a lay stake of 12: if the selection wins, 20 - 18 = 2, and if it loses, 12 - 10
// = 2.
void TDualBetConfirmModel::FollowStake() {
    if (!FSmart)
        return;
    if (FLeading == btBack)
        FLay.Stake = ClampStake(ScaleStake(FBack.Price, FBack.Stake, FLay.Price));
    else
        FBack.Stake = ClampStake(ScaleStake(FLay.Price, FLay.Stake, FBack.Price));
}

void TDualBetConfirmModel::SetBackOdds(double odds) {
    FBack.Price = ClampOdds(odds);
    FLeading = btBack;
    if (FLock)
        FollowOdds();
    // Has to come after FollowOdds, since the stake is worked out from both prices.
    FollowStake();
}

void TDualBetConfirmModel::SetBackStake(double stake) {
    FBack.Stake = ClampStake(stake);
    FLeading = btBack;
    FollowStake();
}

void TDualBetConfirmModel::SetLayOdds(double odds) {
    FLay.Price = ClampOdds(odds);
    FLeading = btLay;
    if (FLock)
        FollowOdds();
    FollowStake();
}

void TDualBetConfirmModel::SetLayStake(double stake) {
    FLay.Stake = ClampStake(stake);
    FLeading = btLay;
    FollowStake();
}

// With the lock off the new offset is only remembered; prices stay as they are.
void TDualBetConfirmModel::SetOffset(int ticks) {
    FOffset = std::clamp(ticks, 0, 100);
    if (!FLock)
        return;
    FollowOdds();
    FollowStake();
}

void TDualBetConfirmModel::SetLockOffset(bool on) {
    FLock = on;
    if (!on)
        return;
    FollowOdds();
    FollowStake();
}

void TDualBetConfirmModel::SetSmartBets(bool on) {
    FSmart = on;
    FollowStake();
}

bool TDualBetConfirmModel::PickPrice(int column, double price) {
    if (!(price > 1))
        return false;
    if (IsLayPriceColumn(column)) {
        FLay.Price = ClampOdds(price);
        FLeading = btLay;
    } else if (IsBackPriceColumn(column)) {
        FBack.Price = ClampOdds(price);
        FLeading = btBack;
    } else {
        return false;
    }
    // Runs even with the offset lock off, unlike in SetBackOdds and SetLayOdds: a picked price
    // moves the other leg as well.
    FollowOdds();
    FollowStake();
    return true;
}

TConfirmFigures TDualBetConfirmModel::BackFigures() const {
    const TBetPL pl = OutcomeOf(FBack);
    return {CleanMoney(pl.IfWins), CleanMoney(pl.IfLoses)};
}

TConfirmFigures TDualBetConfirmModel::LayFigures() const {
    const TBetPL pl = OutcomeOf(FLay);
    return {CleanMoney(pl.IfWins), CleanMoney(pl.IfLoses)};
}

TConfirmFigures TDualBetConfirmModel::Totals() const {
    // Adds the rounded figures, so the total agrees with the two shown above it.
    const TConfirmFigures b = BackFigures(), l = LayFigures();
    return {CleanMoney(b.IfWin + l.IfWin), CleanMoney(b.IfLose + l.IfLose)};
}

std::vector<TWhatIfBet> TDualBetConfirmModel::WhatIf() const {
    return {{FBack.SelectionId, btBack, FBack.Price, FBack.Stake},
            {FLay.SelectionId, btLay, FLay.Price, FLay.Stake}};
}

void TDualBetConfirmModel::Store(TDualConfirm& args) const {
    args.BackLine = WriteOrderLine(FBack);
    args.LayLine = WriteOrderLine(FLay);
    args.PlaceConsecutively = FConsecutive;
    args.ConsecutiveOption = FOption;
}

// ---- Close trade

TStopLossConfirmModel::TStopLossConfirmModel(const TCloseTradeConfirm& args, const TOptions& options,
                                             const std::string& currencySymbol)
    : FLine(ReadLine(args.OrderLine)), FPair(args.Pair), FSmart(options.SLSmartBets) {
    auto addRows = [&](const TExistingBets& bets, TBidType side) {
        for (const TExistingBet& bet : bets)
            for (const TSingleBet& part : bet.SingleBets) {
                if (part.Matched)
                    continue;
                TCloseTradeRow r;
                r.Contender = args.SelectionName;
                r.Odds = FormatDecimal(part.Odds);
                r.Stake = FormatMoneyShort(part.Stake, currencySymbol);
                r.BidType = side == btBack ? "Back" : "Lay";
                r.Status = "unmatched";
                r.Side = side;
                FRows.push_back(r);
            }
    };
    // The pointer is used only within this block and not stored. The stake is not resized here
    // either: the one in the order line stands until the price or the smart setting changes.
    if (const TTradingPair* pair = FPair ? FPair() : nullptr) {
        addRows(pair->BackBets, btBack);
        addRows(pair->LayBets, btLay);
        double w = 0, l = 0;
        pair->GetPL(w, l);
        FCurrent = {CleanMoney(w), CleanMoney(l)};
    }
    // Built from the copy in args, so this row appears even if the pair has already gone.
    if (args.HasPendingBet) {
        TCloseTradeRow r;
        r.Contender = args.SelectionName;
        r.Odds = FormatDecimal(args.PendingBet.Odds);
        r.Stake = FormatMoneyShort(args.PendingBet.Stake, currencySymbol);
        r.Side = args.PendingBet.BidType;
        r.BidType = r.Side == btBack ? "Back" : "Lay";
        r.Status = "pending";
        r.Pending = true;
        FRows.push_back(r);
    }
}

// An unset function is tested first, because calling an empty std::function throws.
bool TStopLossConfirmModel::TradeGone() const { return !FPair || !FPair(); }

void TStopLossConfirmModel::ApplySmartStake() {
    // Asked afresh each time: the refreshes that ran since may have freed it.
    const TTradingPair* pair = FSmart && FPair ? FPair() : nullptr;
    if (!pair)
        return;
    double stake = 0;
    const bool ok = FLine.Side == btLay ? pair->GreenLayStake(FLine.Price, stake)
                                        : pair->GreenBackStake(FLine.Price, stake);
    // When the pair gives no stake, the previous one stays.
    if (ok)
        FLine.Stake = ClampStake(stake);
}

void TStopLossConfirmModel::SetOdds(double odds) {
    FLine.Price = ClampOdds(odds);
    ApplySmartStake();
}

// A typed stake lasts until the next price change or SetSmartBets call, which replaces it if smart
// bets are on and the pair can give a stake.
void TStopLossConfirmModel::SetStake(double stake) { FLine.Stake = ClampStake(stake); }

void TStopLossConfirmModel::SetSmartBets(bool on) {
    FSmart = on;
    ApplySmartStake();
}

// Back and lay columns are both accepted, but only the price is taken: the side of the closing bet
// never changes here.
bool TStopLossConfirmModel::PickPrice(int column, double price) {
    if ((!IsBackPriceColumn(column) && !IsLayPriceColumn(column)) || !(price > 1))
        return false;
    FLine.Price = ClampOdds(price);
    // The close is sized by the pair: a new price needs its own stake.
    ApplySmartStake();
    return true;
}

TConfirmFigures TStopLossConfirmModel::Bet() const {
    const TBetPL pl = OutcomeOf(FLine);
    return {CleanMoney(pl.IfWins), CleanMoney(pl.IfLoses)};
}

// FCurrent was read when the dialog opened and is not refreshed. With 20 and -10 there, a bet of
// -18 and 12 totals 2 and 2.
TConfirmFigures TStopLossConfirmModel::Total() const {
    const TConfirmFigures b = Bet();
    return {CleanMoney(FCurrent.IfWin + b.IfWin), CleanMoney(FCurrent.IfLose + b.IfLose)};
}

TWhatIfBet TStopLossConfirmModel::WhatIf() const {
    return {FLine.SelectionId, FLine.Side, FLine.Price, FLine.Stake};
}

std::string TStopLossConfirmModel::ResultLine() const { return WriteOrderLine(FLine); }

}  // namespace torvex
