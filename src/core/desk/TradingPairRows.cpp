/*
 * Turns a market's trading pairs into rows of ready-made text. TradingPairRows walks the pairs,
 * looks up each one's selection in the market model, takes its flags from the bets and from
 * PairIsLosing, then calls SideLines once per column with the two sides swapped. SideLines adds
 * the pending legs and the bet's parts, merged through ConsolidatedParts when asked. Nothing is
 * kept between calls, so a row reflects the pair only at the moment it was built.
 */
#include "core/desk/TradingPairRows.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/trading/BetUtils.h"

#include <algorithm>

namespace torvex {

namespace {

bool BetsHold(const TExistingBets& bets, std::int64_t betId) {
    for (const TExistingBet& b : bets)
        for (const TSingleBet& s : b.SingleBets)
            if (s.BetRefId == betId)
                return true;
    return false;
}

// The pointer leads into the pair's own bets, so it holds only while they stay unchanged. Only the
// first bet of each side is looked at, back before lay; null means neither has a part.
const TSingleBet* FirstPart(const TTradingPair& pair) {
    if (!pair.BackBets.Empty() && !pair.BackBets[0].SingleBets.Empty())
        return &pair.BackBets[0].SingleBets[0];
    if (!pair.LayBets.Empty() && !pair.LayBets[0].SingleBets.Empty())
        return &pair.LayBets[0].SingleBets[0];
    return nullptr;
}

TPairBetLine Line(double price, double stake, const std::string& symbol, bool bold,
                  bool underlined) {
    return {FormatDecimal(price), symbol + FormatDecimal(stake), bold, underlined};
}

// The pending legs of one side waiting on the other side's bets, then the
// parts of this side's bets.
std::vector<TPairBetLine> SideLines(const TExistingBets& own, const TExistingBets& other,
                                    TBidType side, const std::vector<TPendingBet*>& pending,
                                    bool consolidated, const std::string& symbol) {
    std::vector<TPairBetLine> out;
    // A pending leg names the bet it waits on in FirstBetRef. A lay leg therefore appears under
    // Lay only when the pair's back bets hold that id.
    for (const TPendingBet* p : pending)
        if (p && p->BidType == side && BetsHold(other, p->FirstBetRef))
            out.push_back(Line(p->Odds, p->Stake, symbol, true, true));
    for (const TExistingBet& bet : own) {
        if (consolidated) {
            for (const TConsolidatedPart& part : ConsolidatedParts(bet)) {
                const TSingleBet& s = bet.SingleBets[part.First];
                out.push_back(Line(s.Odds, part.Stake, symbol, !s.Matched, false));
            }
        } else {
            for (const TSingleBet& s : bet.SingleBets)
                out.push_back(Line(s.Odds, s.Stake, symbol, !s.Matched, false));
        }
    }
    return out;
}

}  // namespace

int TTradingPairRow::Lines() const {
    return std::max<int>(1, static_cast<int>(std::max(Back.size(), Lay.size())));
}

// Groups keep the order of their first part. Parts of 5 and 3 matched at 2.0, then 4 unmatched at
// 2.0, give {0, 8} and {2, 4}.
std::vector<TConsolidatedPart> ConsolidatedParts(const TExistingBet& bet) {
    std::vector<TConsolidatedPart> out;
    for (int i = 0; i < bet.SingleBets.Count(); ++i) {
        const TSingleBet& s = bet.SingleBets[i];
        // Compared with the group's first part, not the latest one added, so the price tolerance
        // cannot drift along a chain of close prices.
        auto same = std::find_if(out.begin(), out.end(), [&](const TConsolidatedPart& g) {
            const TSingleBet& f = bet.SingleBets[g.First];
            return f.Matched == s.Matched && CompareOdds(f.Odds, s.Odds) == 0;
        });
        if (same == out.end())
            out.push_back({i, s.Stake});
        else
            same->Stake = CleanMoney(same->Stake + s.Stake);
    }
    return out;
}

bool PairIsLosing(const TTradingPair& pair, const TMarketModel& model) {
    if (pair.Closed)
        return false;
    const TSingleBet* first = FirstPart(pair);
    // The pair's market is read from its first part; a pair without parts cannot be placed in a
    // market and is not losing.
    if (!first || first->EventId != model.MarketId)
        return false;
    std::int64_t selectionId = 0, asianLineId = 0;
    if (!pair.GetSelection(selectionId, asianLineId))
        return false;
    const TContender* c = model.FindContender(selectionId, asianLineId);
    if (!c || pair.IsClosedAtLoss() || pair.IsClosedInProfit())
        return false;
    if (pair.BackBets.HasMatched() &&
        TickDiff(c->BackPrice(1), pair.BackBets.LowestMatchedOdds()) >= 1)
        return true;
    return pair.LayBets.HasMatched() &&
           TickDiff(pair.LayBets.HighestMatchedOdds(), c->LayPrice(1)) >= 1;
}

std::vector<TTradingPairRow> TradingPairRows(const TTradingPairs* pairs,
                                             const std::vector<TPendingBet*>& pending,
                                             TMarketModel& model, bool consolidated,
                                             const std::string& symbol) {
    std::vector<TTradingPairRow> rows;
    if (!pairs)
        return rows;
    for (const TTradingPair& pair : *pairs) {
        TTradingPairRow row;
        row.PairId = pair.Id;
        std::int64_t selectionId = 0, asianLineId = 0;
        // Without a selection or a contender the row is still added, with an empty name.
        if (pair.GetSelection(selectionId, asianLineId))
            if (TContender* c = model.FindContender(selectionId, asianLineId))
                row.Name = c->DisplayName();
        row.Losing = PairIsLosing(pair, model);
        row.Closed = pair.Closed || pair.IsClosedInProfit() || pair.IsClosedAtLoss();
        row.HasMatched = pair.BackBets.HasMatched() || pair.LayBets.HasMatched();
        row.HasUnmatched = pair.BackBets.HasUnmatched() || pair.LayBets.HasUnmatched();
        // The second argument is the opposite side, where SideLines looks for the bets that
        // pending legs wait on.
        row.Back = SideLines(pair.BackBets, pair.LayBets, btBack, pending, consolidated, symbol);
        row.Lay = SideLines(pair.LayBets, pair.BackBets, btLay, pending, consolidated, symbol);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace torvex
