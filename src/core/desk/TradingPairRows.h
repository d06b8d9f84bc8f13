#pragma once

// What the "Trading Bets" page shows of the displayed market's trading pairs:
// one entry per pair with its selection's name and, under the back and lay
// columns, the pending legs waiting on the pair's bets and every part of its
// bets, as texts. Built from the trade book and the market model whenever the
// pairs or the prices change; the page paints the copies and never walks the
// pairs the automation is changing.

#include "core/exchange/ExchangeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

class TExistingBet;
class TMarketModel;
class TPendingBet;
class TTradingPair;
class TTradingPairs;

// One line of one side of an entry.
struct TPairBetLine final {
    std::string Price;  // "0.##"
    std::string Stake;  // currency symbol and "0.##"
    bool Bold = false;        // an unmatched part, or a pending leg
    bool Underlined = false;  // a pending leg
    bool operator==(const TPairBetLine&) const = default;
};

struct TTradingPairRow final {
    // The book's id of the pair: what the commands act on, asked of the book.
    std::uint64_t PairId = 0;
    std::string Name;         // the selection's row name; "" when not in the grid
    bool Losing = false;      // the name blinks red
    bool Closed = false;      // fully matched, both outcomes of one sign
    bool HasMatched = false;  // as the pair was when the row was built
    bool HasUnmatched = false;
    std::vector<TPairBetLine> Back;  // pending back legs first, then the back bets' parts
    std::vector<TPairBetLine> Lay;   // pending lay legs first, then the lay bets' parts

    int Lines() const;  // the taller side, at least one line for the name
};

// The height of one line of an entry, in pixels.
constexpr int TradingPairLineHeight = 16;

// A bet's parts with equal prices (within 0.001) and matched state merged:
// the first of a group is kept, the stakes of the others are added to it.
// Indices into the parts, the first of each group, with the summed stake.
struct TConsolidatedPart final {
    int First = 0;
    double Stake = 0;
};
std::vector<TConsolidatedPart> ConsolidatedParts(const TExistingBet& bet);

// Losing: a matched back position whose best back price is at least a tick
// above its lowest matched price, or a matched lay position whose best lay
// price is at least a tick below its highest matched price (a missing price
// counts as 0); never for a closed pair, a pair of another market or a
// selection not in the grid.
bool PairIsLosing(const TTradingPair& pair, const TMarketModel& model);

// The entries of the market's pairs, in the book's order; `pending` are the
// market's pending bets. Null pairs: none.
std::vector<TTradingPairRow> TradingPairRows(const TTradingPairs* pairs,
                                             const std::vector<TPendingBet*>& pending,
                                             TMarketModel& model, bool consolidated,
                                             const std::string& currencySymbol);

}  // namespace torvex
