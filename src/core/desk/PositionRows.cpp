/*
 * Condenses what is known of one market into the texts of a single row. PositionRowOf takes the
 * best and worst figure from OutcomeResults, adds up the unmatched stakes and asks StopPrice for
 * the stops of pairs still open. Whether anything is left to guard is gathered on the way and
 * settles the guard state at the end. Nothing is kept between calls.
 */
#include "core/desk/PositionRows.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Text.h"
#include "core/settings/OptionsUnit.h"
#include "core/trading/BetUtils.h"
#include "core/trading/PLUtils.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

constexpr double MinPrice = 1.01;
constexpr double MaxPrice = 1000;

void Append(std::string& list, const std::string& item) {
    if (!list.empty())
        list += ", ";
    list += item;
}

// Where the stop loss would close the pair, as it evaluates it.
double StopPrice(const TTradingPair& pair, const TOptions& o) {
    // Matched backs are tested first and decide when both sides have matches. A rising price hurts
    // a back, so its stop is stepped up from the reference and capped at MaxPrice; for a lay it is
    // stepped down, with MinPrice as the floor. A trail value of 1 or less counts as not set, and
    // a result of 0 means no stop.
    if (pair.BackBets.HasMatched()) {
        const double ref = o.TrailingSL && pair.TrailLayLow > 1 ? pair.TrailLayLow
                                                                 : pair.BackBets.LowestMatchedOdds();
        return ref > 1 ? std::min(StepUp(o.PlaceStopAt, ref), MaxPrice) : 0;
    }
    if (pair.LayBets.HasMatched()) {
        const double ref = o.TrailingSL && pair.TrailBackHigh > 1 ? pair.TrailBackHigh
                                                                   : pair.LayBets.HighestMatchedOdds();
        return ref > 1 ? std::max(StepDown(o.PlaceStopAt, ref), MinPrice) : 0;
    }
    return 0;
}

}  // namespace

std::vector<double> OutcomeResults(const std::vector<TBetRecord>& matched, const TMarketModel* model) {
    std::vector<std::int64_t> outcomes;
    if (model)
        for (const TContender* c : model->ContenderList())
            outcomes.push_back(c->SelectionId);
    // Without selections from a model, the outcomes are the distinct selections of the bets, plus
    // one result below for a winner without a bet. If BetOutcome gives 20 and -10 for a single
    // bet, the results are 20 and -10.
    const bool other = outcomes.empty();
    if (other)
        for (const TBetRecord& r : matched)
            if (std::find(outcomes.begin(), outcomes.end(), r.SelectionId) == outcomes.end())
                outcomes.push_back(r.SelectionId);
    std::vector<double> results;
    for (std::int64_t s : outcomes) {
        double sum = 0;
        for (const TBetRecord& r : matched) {
            double win = 0, lose = 0;
            BetOutcome(r.Side != btBack, r.Price, r.Stake, win, lose);
            sum += r.SelectionId == s ? win : lose;
        }
        results.push_back(std::round(sum * 100) / 100);
    }
    if (other && !matched.empty()) {
        double sum = 0;
        for (const TBetRecord& r : matched) {
            double win = 0, lose = 0;
            BetOutcome(r.Side != btBack, r.Price, r.Stake, win, lose);
            sum += lose;
        }
        results.push_back(std::round(sum * 100) / 100);
    }
    return results;
}

TPositionRow PositionRowOf(const TPositionSource& s, const TOptions& o, const std::string& symbol) {
    TPositionRow row;
    row.MarketId = s.MarketId;
    row.Name = s.Name;
    // An earlier time, such as the 0 of an unknown start, leaves the text empty.
    if (s.StartTime > TDateTime::Encode(2000, 1, 1))
        row.StartTime = FormatDateTime("hh:nn", s.StartTime);
    if (s.Matched && !s.Matched->empty()) {
        const std::vector<double> results = OutcomeResults(*s.Matched, s.Model);
        if (!results.empty()) {
            const auto [worst, best] = std::minmax_element(results.begin(), results.end());
            row.BestPL = FormatMoney(*best, symbol);
            row.WorstPL = FormatMoney(*worst, symbol);
        }
    }
    if (s.Unmatched && !s.Unmatched->empty()) {
        double stake = 0;
        for (const TBetRecord& r : *s.Unmatched)
            stake += r.Stake;
        row.UnmatchedStake = FormatMoney(std::round(stake * 100) / 100, symbol);
    }
    bool open = false;
    if (s.Pairs)
        for (const TTradingPair& p : *s.Pairs) {
            if (p.Closed || p.StopLossPlaced || (p.BackBets.Empty() && p.LayBets.Empty()))
                continue;
            // Set before the option is looked at: a pair still open counts as something to guard
            // even when no stop is shown for it.
            open = true;
            if (!o.StopLoss)
                continue;
            if (const double at = StopPrice(p, o); at > 1)
                Append(row.StopAt, FormatDecimal(at));
        }
    row.Trailing = o.StopLoss && o.TrailingSL && !row.StopAt.empty();
    // A watch already overdue shows 0 s; 6.6 seconds show as 7 s.
    for (double left : s.FillOrKillSeconds)
        Append(row.FillOrKill, std::to_string(static_cast<long long>(std::max(0.0, std::round(left)))) + " s");
    row.PendingLegs = s.PendingLegs;
    row.Guard = s.Guard;
    // Only NotGuarded is turned into Closed here, and only with no open pair, watch or pending
    // leg; unmatched bets outside a pair do not count.
    const bool anything = open || !s.FillOrKillSeconds.empty() || s.PendingLegs > 0;
    if (row.Guard == TPositionGuard::NotGuarded && !anything)
        row.Guard = TPositionGuard::Closed;
    switch (row.Guard) {
        case TPositionGuard::OnDisplay: row.GuardText = "On display"; break;
        case TPositionGuard::Guarded: row.GuardText = "Guarded"; break;
        case TPositionGuard::NotGuarded: row.GuardText = "Not guarded"; break;
        case TPositionGuard::Closed: row.GuardText = "Trade closed"; break;
    }
    return row;
}

}  // namespace torvex
