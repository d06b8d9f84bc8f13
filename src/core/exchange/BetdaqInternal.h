#pragma once

// Shared by the units that implement TBetfairAPI; not for other callers.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/SoapCodec.h"
#include "core/exchange/Transport.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace torvex {

// A copy of one order as the exchange reported it; decimals stay text.
struct TStoredOrder final {
    std::int64_t Id = 0;
    std::int64_t MarketId = 0;
    std::int64_t SelectionId = 0;
    std::int64_t SequenceNumber = 0;
    std::string IssuedAt;
    int Polarity = 0;
    std::string UnmatchedStake, RequestedPrice, MatchedPrice, MatchedStake;
    std::string TotalForSideMakeStake, TotalForSideTakeStake, MatchedAgainstStake;
    int Status = 0;
    bool RestrictOrderToBroker = false;
    std::int64_t PunterReferenceNumber = 0;
    bool CancelOnInRunning = false, CancelIfSelectionReset = false, IsCurrentlyInRunning = false;
    int PunterCommissionBasis = 0;
    std::string MakeCommissionRate, TakeCommissionRate;
    bool HasCommissionInformation = false;
    std::string GrossSettlementAmount, OrderCommission;
};

struct TMarketBets final {
    std::int64_t MarketId = 0;
    std::vector<TStoredOrder> Orders;
};

struct TBetfairAPI::TCallSpec {
    const char* Operation = "";
    bool Secure = false;
    int Kind = -1;          // -1: not accounted
    bool Order = false;     // place or update: transaction log and the long time-out
    int BetCount = 0;
    int Site = -1;  // -1: the client's own
    const std::string* User = nullptr;  // login: the credentials being proved
    const std::string* Password = nullptr;
};

// One call between its send and its answer.
struct TBetfairAPI::TInFlight {
    std::exception_ptr Refused;  // failed before anything went out
    std::exception_ptr Lost;     // the transport failed while sending
    TSoapTransport* Transport = nullptr;
    std::chrono::steady_clock::time_point Started;
};

// An order call sent ahead of the call that asks for it (see SendPlaceAhead).
struct TBetfairAPI::TAheadCall {
    std::string Key;  // operation, withdrawal sequence number and the lines
    TCallSpec Spec;
    TInFlight Call;
};

struct TBetfairAPI::TState {
    // Lock order: CallLock, the manager's accounting lock, counting lock, a log's
    // lock. The other locks here are leaves.
    std::mutex CallLock;

    mutable std::mutex LoggedInLock;
    bool LoggedIn = false;

    mutable std::mutex SettingsLock;  // proxy and endpoints
    TProxySettings Proxy;
    TEndpoints Ends;

    mutable std::mutex DataLock;  // credentials and currency, read from any thread
    std::string UserName, Password;
    int Site = 0;
    double MinStake = 2.0;
    std::string CurrencyCode, CurrencySymbol;

    std::unique_ptr<TSoapTransport> ReadOnly, Secure;  // under CallLock
    std::unique_ptr<TAheadCall> Ahead;                 // under CallLock
    std::atomic<TDataRequestManager*> Manager{nullptr};

    // Order polling, under CallLock. The stored orders and whether they are
    // bootstrapped are changed under StoreLock too (taken after CallLock), so
    // that StoredBets reads them without waiting out a poll's pacing.
    std::mutex StoreLock;
    bool OrdersBootstrapped = false;
    std::int64_t OrderSequenceNumber = 0;
    TDateTime LastOrdersPoll;
    std::vector<std::unique_ptr<TMarketBets>> MarketBetsList;
};

inline constexpr const char* ReadOnlyPath = "/v2.0/ReadOnlyService.asmx";
inline constexpr const char* SecurePath = "/v2.0/Secure/SecureService.asmx";

// Adds a record to a text, CR LF between records.
void AppendLine(std::string& text, const std::string& line);

}  // namespace torvex
