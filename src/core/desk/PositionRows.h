#pragma once

// The "Positions" tab as data: one row per market the trader holds a
// position or a guard in, displayed or not, with what it makes on its best
// and worst outcome and what guards it. The desk builds the rows; the view
// shows their texts and hands back the market id of a double-clicked row.

#include "core/exchange/BFParseUtils.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

class TMarketModel;
class TOptions;
class TTradingPairs;

enum class TPositionGuard : std::uint8_t {
    OnDisplay,   // the displayed market: its refresh guards it
    Guarded,     // watched in the background
    NotGuarded,  // something to guard, and nothing watches it
    Closed,      // nothing left to guard
};

struct TPositionRow final {
    std::int64_t MarketId = 0;
    std::string StartTime;  // "14:30"; "" when unknown
    std::string Name;
    // What the matched bets make if the best and if the worst outcome wins;
    // "" without matched bets.
    std::string BestPL, WorstPL;
    std::string UnmatchedStake;  // "" without unmatched bets
    std::string StopAt;          // the stop price of each open pair, "3.25, 4.5"
    bool Trailing = false;       // those stops trail the price
    std::string FillOrKill;      // seconds left of each watch, "7 s, 3 s"
    int PendingLegs = 0;
    TPositionGuard Guard = TPositionGuard::NotGuarded;
    std::string GuardText;  // "On display", "Guarded", "Not guarded", "Trade closed"
    bool operator==(const TPositionRow&) const = default;
};

// What one row is made of; pointers are valid for the call only.
struct TPositionSource final {
    std::int64_t MarketId = 0;
    std::string Name;
    TDateTime StartTime;  // local; 0 when unknown
    const TMarketModel* Model = nullptr;  // its selections, when the desk holds prices of it
    const std::vector<TBetRecord>* Matched = nullptr;
    const std::vector<TBetRecord>* Unmatched = nullptr;
    const TTradingPairs* Pairs = nullptr;
    int PendingLegs = 0;
    std::vector<double> FillOrKillSeconds;
    TPositionGuard Guard = TPositionGuard::NotGuarded;
};

TPositionRow PositionRowOf(const TPositionSource& source, const TOptions& options,
                           const std::string& currencySymbol);

// What each outcome pays on the matched bets: the selections of the model
// (or of the bets, with one more for "any other" without a model).
std::vector<double> OutcomeResults(const std::vector<TBetRecord>& matched, const TMarketModel* model);

}  // namespace torvex
