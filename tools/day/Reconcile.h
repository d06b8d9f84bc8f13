#pragma once

// What a trading day recorded, and its reconciliation with the exchange's
// books: every order the client placed is at the exchange and nothing else
// is, nothing was sent twice, each settled market's P&L agrees, nothing is
// left running, and the heap stayed flat.

#include "core/exchange/BFParseUtils.h"
#include "support/PracticeControl.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvex::day {

struct TMemory {
    std::size_t Heap = 0;  // bytes the allocator has handed out and not had back
    std::size_t Rss = 0;
};
std::size_t MallocInUse();
std::size_t ResidentBytes();
// Under AddressSanitizer the heap figure is its allocator's and the RSS holds its quarantine.
bool Sanitized();

// One order as the exchange holds it, with its settlement.
struct TExchangeOrder {
    std::int64_t Id = 0, MarketId = 0, SelectionId = 0;
    int Polarity = 0, Status = 0;
    double Price = 0, Matched = 0, Stake = 0;  // Stake: unmatched, matched and cancelled
    bool Settled = false;
    double Gross = 0, Commission = 0;
};

struct TMarketEnd {
    std::string Name;
    std::string Stage;
    int Withdrawals = 0;
    std::vector<std::int64_t> Winners;
};

struct TPlacement {
    std::int64_t Ms = 0;
    std::string Injected;
    std::string Orders;  // the request's orders as the exchange read them
};

struct TDayRecord {
    // Gathered during the day.
    std::map<std::int64_t, std::int64_t> SeenBets;    // bet id -> market, every bet the client showed
    std::map<std::int64_t, std::int64_t> PlacedBets;  // bet id -> market, from the placements' answers
    int PlacementRequests = 0;
    std::map<std::string, int> Gestures, Faults;
    std::vector<std::int64_t> GestureMs;  // the exchange's clock at each gesture that may place
    std::map<std::string, int> Calls;     // the exchange's log by operation
    std::map<std::string, int> Injected;  // the faults the exchange injected, by kind
    std::vector<TPlacement> Placements;
    TMemory Warm, End;
    int SecondsRun = 0;
    double WallSeconds = 0;
    bool OutOfTime = false;
    int Messages = 0;

    // At the end.
    struct TPicture {
        std::vector<TBetRecord> Matched, Unmatched;
    };
    // The client's bets of each market as its order poll last showed them
    // with anything in them: a settled market's bets leave the poll's picture.
    std::map<std::int64_t, TPicture> Final;
    void TakePicture(std::int64_t market, const TPicture& picture);
    std::vector<test::TPracticeOrder> ExchangeOrders;
    std::vector<TExchangeOrder> Orders;
    std::map<std::int64_t, TMarketEnd> Markets;
    int InFlightAtEnd = 0, JobsAtEnd = 0, QueuePendingAtEnd = 0;
    bool BackgroundAtEnd = false;

    void Gesture(std::int64_t ms) { GestureMs.push_back(ms); }
    void AddLog(const std::vector<test::TPracticeCall>& entries);
    // The exchange's orders with their settlement, and how each market ended.
    void ReadMarkets(const test::TPracticeServer& server, const test::TPracticeControl& control);

    // The verdicts, filled by Reconcile.
    std::vector<std::int64_t> Missing, Phantom;
    // Sent again: twice at the exchange (a failure), or placed again once the
    // client had seen for a while that the first had not arrived.
    std::vector<std::string> Resent, PlacedAgain;
    struct TPnl {
        std::int64_t MarketId = 0;
        double Client = 0, Exchange = 0, ClientCommission = 0, ExchangeCommission = 0;
        bool Agrees = true, CommissionAgrees = true;
        // The P&L differs by no more than the matched prices' rounding can
        // explain: the exchange's MatchedPrice is an order's average price to
        // the cent, its settlement exact.
        bool WithinRounding = false;
    };
    std::vector<TPnl> Pnl;
    bool HeapFlat = true, Quiet = true;
    bool Twice(const std::string& ordersJson) const;
    bool Reconcile();
    void Print(unsigned seed, std::FILE* out) const;
};

}  // namespace torvex::day
