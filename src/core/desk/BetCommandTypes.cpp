/*
 * Works out what a click would bet and writes the text lines that describe bets. Stake settings
 * copied from the options, a side and a price give a plan of one bet, or of a back and a lay when
 * trading. Other helpers total matched stakes and turn a row or a bet into a cancel or order line.
 * The functions keep no state of their own.
 */
#include "core/desk/BetCommandTypes.h"

#include "core/desk/BetCommandContext.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/settings/OptionsUnit.h"

#include <cmath>

namespace torvex {

using namespace betcmd;

const char* const TradeClosedText = "This trade has closed; nothing was sent.";

// ---- Stakes and prices

double StakeButtonValue(TStakeButton button, const TOptions& o, double netStake) {
    switch (button) {
        case sb1: return o.Stake1;
        case sb2: return o.Stake2;
        case sb3: return o.Stake3;
        case sb4: return o.Stake4;
        case sb5: return o.Stake5;
        case sb6: return o.Stake6;
        case sbNET: return netStake;
    }
    return 0;
}

TStakeSettings StakeSettingsOf(const TOptions& o) {
    TStakeSettings s;
    s.BackStake = o.ManualBackStake;
    s.LayStake = o.ManualLayStake;
    s.LayStakeIsLiability = o.StakeIsLiability;
    s.Trading = o.ManualTrading;
    s.Offset = o.ManualOffset;
    s.SmartBets = o.ManualSmartBets;
    return s;
}

TBetPlan PlanBetFromPrice(TBidType side, double price, const TStakeSettings& s,
                          const TLadderStake* ladder) {
    TBetPlan plan;
    plan.Price = price;
    // No price in the cell: the plan starts from the lowest one, so the tick steps and the
    // division by price - 1 below have a usable value.
    if (price <= 0) {
        plan.Price = MinPrice;
        plan.ForceConfirm = true;
    }
    const double p = plan.Price;
    const bool fromButton = ladder && ladder->PanelExpanded;
    if (side == btBack) {
        plan.HasBack = true;
        plan.BackPrice = p;
        plan.BackStake = fromButton ? ladder->ButtonStake : s.BackStake;
        // The second leg is a lay Offset ticks below the back, stopped at MinPrice. With SmartBets
        // its stake keeps price times stake equal: 10 backed at 3.0 and laid at 2.5 gives 3.0 * 10
        // / 2.5 = 12.
        if (s.Trading) {
            double offset = StepDown(s.Offset, p);
            if (CompareOdds(offset, MinPrice) < 0)
                offset = MinPrice;
            plan.HasLay = true;
            plan.LayPrice = offset;
            plan.LayStake = s.SmartBets ? ScaleStake(p, plan.BackStake, offset)
                                        : (fromButton ? ladder->ButtonStake : s.LayStake);
        }
    } else {
        plan.HasLay = true;
        plan.LayPrice = p;
        // An expanded panel's button amount is the lay stake itself, even with LayStakeIsLiability
        // set. Otherwise a liability is converted: 10 at a price of 3.0 gives 10 / 2 = 5.
        if (fromButton)
            plan.LayStake = ladder->ButtonStake;
        else if (s.LayStakeIsLiability)
            plan.LayStake = ScaleStake(s.LayStake, 1, p - 1);  // liability / (price - 1) in cents
        else
            plan.LayStake = s.LayStake;
        // The mirror of the back case: the back goes Offset ticks above the lay, capped at
        // MaxPrice. Without SmartBets or a button, the liability setting makes the back reuse the
        // converted lay stake, so both legs carry the same amount.
        if (s.Trading) {
            double offset = StepUp(s.Offset, p);
            if (CompareOdds(offset, MaxPrice) > 0)
                offset = MaxPrice;
            plan.HasBack = true;
            plan.BackPrice = offset;
            if (s.SmartBets)
                plan.BackStake = ScaleStake(p, plan.LayStake, offset);
            else if (fromButton)
                plan.BackStake = ladder->ButtonStake;
            else
                plan.BackStake = s.LayStakeIsLiability ? plan.LayStake : s.BackStake;
        }
    }
    return plan;
}

namespace {
bool MatchedRowOf(const TListedBet& r, std::int64_t selectionId, std::int64_t asianLineId) {
    return r.Kind == TListedBetKind::Matched && r.SelectionId == selectionId &&
           r.AsianLineId == asianLineId;
}
}  // namespace

double NetStake(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                std::int64_t asianLineId) {
    double sum = 0;
    // Lays count up and backs count down, and the sign is dropped only after the loop: 30 laid
    // against 20 and 5 backed gives 5. No matching row gives 0.
    for (const auto& r : matched)
        if (MatchedRowOf(r, selectionId, asianLineId))
            sum += r.Side == btLay ? RowStake(r) : -RowStake(r);
    return CleanMoney(std::fabs(sum));
}

std::string NetButtonCaption(const std::vector<TListedBet>& matched, std::int64_t selectionId,
                             std::int64_t asianLineId) {
    // One matched row is enough to show a number, so 10 backed and 10 laid shows a formatted zero,
    // not the word.
    for (const auto& r : matched)
        if (MatchedRowOf(r, selectionId, asianLineId))
            return FormatDecimal(NetStake(matched, selectionId, asianLineId));
    return "NET";
}

std::string CancelLineOf(const TListedBet& row) {
    return JoinFields({std::to_string(row.BetId), std::to_string(row.SelectionId), row.PriceText,
                       DigitsOnly(row.StakeText), SideText(row.Side),
                       std::to_string(row.AsianLineId)});
}

std::string MakeOrderLine(const TOptions& o, bool inPlay, std::int64_t selectionId,
                          std::int64_t asianLineId, double price, double stake, TBidType side) {
    TOrderLine line;
    line.SelectionId = selectionId;
    line.Price = price;
    line.Stake = stake;
    line.Side = side;
    // The AsianLineId travels in the reset-count field until the hand-over fills it.
    line.ExpectedSelectionResetCount = static_cast<int>(asianLineId);
    line.Persistence = o.UseKeepBets ? bpIP : bpNone;
    line.WithdrawalBehaviour = static_cast<TWithdrawalBehaviour>(
        side == btBack ? o.WithdrawalBackBets : o.WithdrawalLayBets);
    line.CancelIfSelectionReset = inPlay;
    return WriteOrderLine(line);
}

// Filters part by part, as a bet can hold both kinds: 4 matched and 6 unmatched adds 4.
double MatchedStakeSum(const TExistingBets& bets) {
    double sum = 0;
    for (const TExistingBet& b : bets)
        for (const TSingleBet& part : b.SingleBets)
            if (part.Matched)
                sum += part.Stake;
    return CleanMoney(sum);
}

}  // namespace torvex
