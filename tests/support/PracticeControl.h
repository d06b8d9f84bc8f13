#pragma once

// The practice exchange's control interface as typed calls, for the tests: the
// orders it holds, its request log, and the books, money, faults, markets and
// clock a test sets. Every call goes through TPracticeServer::Control, so a
// refused control throws.

#include "support/PracticeServer.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvex::test {

// One order as the exchange holds it.
struct TPracticeOrder final {
    std::int64_t Id = 0;
    std::int64_t Sequence = 0;  // the order's sequence number
    std::int64_t MarketId = 0;
    std::int64_t SelectionId = 0;
    int Polarity = 0;  // 1 back, 2 lay
    double Price = 0, Unmatched = 0, Matched = 0, Cancelled = 0;
    int Status = 0;
    bool Back() const { return Polarity == 1; }
};

// One line of the exchange's request log.
struct TPracticeCall final {
    std::string Operation;
    int Code = 0;         // the answer's ReturnStatus code; 0 for a fault's answer
    std::string Second;   // "2026-01-01T13:00:05": the calendar second it was served in
    std::int64_t Ms = 0;  // the exchange's clock, Unix milliseconds
    std::string Injected;  // the fault the exchange injected, if any
    QJsonObject Fields;    // the request's fields as the exchange read them
};

// The log from a mark, and the mark of the next entry to come.
struct TPracticeLog final {
    std::vector<TPracticeCall> Entries;
    std::int64_t Next = 0;
};

// A side of a book: (price, stake) as decimal text, best first.
using TLevels = std::vector<std::pair<std::string, std::string>>;

// A selection's book as the exchange holds it: (price, stake), best first.
struct TPracticeBook final {
    std::vector<std::pair<double, double>> ToBack, ToLay;
};

// A fault for the next calls of one operation.
struct TPracticeFault final {
    std::string Kind;  // delay, status, http500, http, soapFault, close, drop, reset, malformed, ...
    int Code = 0;      // a status or http fault's code
    int Ms = 0;        // how long a delay holds the call
    int Count = 1;     // the calls it spoils; 0 until faults are cleared
    bool Run = false;  // the call takes effect before the fault spoils its answer
};

// What the config control sets; what is absent stays as it is.
struct TPracticeConfig final {
    std::optional<bool> Life;  // markets step through their life on the clock
    std::optional<bool> Flow;  // other punters' money comes and goes
    std::optional<int> TradesPageSize;
};

// One market of the exchange's list.
struct TPracticeMarket final {
    std::int64_t Id = 0;
    std::int64_t EventId = 0;
    std::string Name;
    int Status = 0;  // 2 open
    bool InRunning = false;
    std::string StartTime;  // xsd:dateTime, UTC
    std::vector<std::int64_t> Selections;
};

class TPracticeControl final {
public:
    explicit TPracticeControl(const TPracticeServer& server) : Server(server) {}

    // ---- What the exchange holds
    std::vector<TPracticeOrder> Orders(const std::string& user = "demo") const;
    // The demo account's orders of one side and price, of one selection or (0) of any.
    std::vector<TPracticeOrder> OrdersAt(int polarity, double price, std::int64_t selectionId = 0) const;
    std::vector<TPracticeMarket> Markets() const;
    TPracticeBook Book(std::int64_t selectionId) const;
    // The account's available funds: its balance less its exposure.
    double Available(const std::string& user = "demo") const;

    // ---- The request log
    TPracticeLog Log(std::int64_t from = 0) const;
    // The calls of one operation from the mark, oldest first.
    std::vector<TPracticeCall> Calls(const std::string& operation, std::int64_t from = 0) const;
    std::int64_t LogNext() const { return Log().Next; }

    // ---- Books and money
    void SetBook(std::int64_t selectionId, const TLevels& toBack, const TLevels& toLay) const;
    // An anonymous order (polarity 1 backs, 2 lays); returns the stake it matched.
    double AddMoney(std::int64_t selectionId, int polarity, const std::string& price,
                    const std::string& stake) const;
    // A trade that leaves the books alone (tradeType 1 or 2).
    void Trade(std::int64_t selectionId, const std::string& price, const std::string& stake,
               int tradeType = 1) const;
    void SetFair(std::int64_t selectionId, const std::string& price) const;

    // ---- Faults and settings
    void AddFault(const std::string& operation, const TPracticeFault& fault) const;
    void ClearFaults() const;
    // The exchange's limit of data requests, counted on its manual clock; off when !enabled.
    void RateLimitOnExchangeClock(bool enabled) const;
    // Service calls held for `ms` of real time, then served.
    void Hang(int ms) const;
    // The port closed for `ms` of real time, then open again with the books kept.
    void Outage(int ms) const;
    void Configure(const TPracticeConfig& config) const;

    // ---- Markets and selections
    void SetMarketStatus(std::int64_t marketId, int status) const;
    void Suspend(std::int64_t marketId) const;
    // Turns the market in running with the given bet delay.
    void SetInRunning(std::int64_t marketId, int delaySeconds) const;
    void SetSelectionStatus(std::int64_t selectionId, int status) const;
    // Withdraws a runner; the deduction factor as decimal text, "" for none.
    void Withdraw(std::int64_t selectionId, const std::string& deductionFactor = "") const;

    // ---- The clock
    void AdvanceClock(int seconds) const;
    void AdvanceClockMs(std::int64_t ms) const;
    void SetClock(std::int64_t unixMs) const;

private:
    const TPracticeServer& Server;
};

}  // namespace torvex::test
