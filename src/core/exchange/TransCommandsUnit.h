#pragma once

// The request objects of the transaction queue: each bet operation of the
// desk (place, cancel, amend) travels to the queue as one of these and comes
// back on the UI thread through its callbacks. The subclasses below the six
// base classes carry only the context their completion handlers need.

#include "core/exchange/ExchangeTypes.h"
#include "core/platform/DateTime.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TRequest {
public:
    virtual ~TRequest() = default;

    // All three run on the UI thread. The error is null on success; it is
    // valid only during the call (ExceptionText gives its message).
    std::function<void(TRequest& sender)> OnStarted;
    std::function<void(TRequest& sender, std::exception_ptr error)> OnFinished;
    std::function<void(TRequest& sender, std::exception_ptr error)> OnDone;

    // When the queue handed the request to a worker; zero until then.
    TDateTime StartTime;
    // Written on the UI thread just before OnStarted.
    bool Started() const { return StartTime > TDateTime::Encode(2000, 1, 1); }
};

// A request for a market, answered with the exchange client's text.
class TTransReq : public TRequest {
public:
    std::int64_t MarketKey1 = 0;  // market key
    std::int64_t MarketKey2 = 0;  // market id
    std::string Result;           // set on the UI thread before OnFinished
};

// Logs the queue's session out; no exchange call.
class TLogoutReq : public TRequest {};

class TPlaceReq : public TTransReq {
public:
    std::string Bets;  // order lines
    int WithdrawalSequenceNumber = 0;
};

class TCancelReq : public TTransReq {
public:
    std::string Bets;  // placed-bet lines of the bets to cancel
};

class TAmendReq : public TTransReq {
public:
    std::string Bets;  // amend lines
    int WithdrawalSequenceNumber = 0;
};

// --- place requests ------------------------------------------------------------

// A click on a price or a green-up: the pending (offset) line and the
// switches the place completion acts on.
class TPlaceBetsReq : public TPlaceReq {
public:
    std::string PendingLine;
    bool Trading = false;
    bool FillOrKill = false;
    TBidType ClickedSide = btBack;
};

// Places the pending bets that became due; the bets stay owned by the trade
// book, which the completion asks for them by id.
class TPlacePendingBetsReq : public TPlaceReq {
public:
    std::vector<std::uint64_t> PendingBetIds;
    bool HoldsPendingBet(std::uint64_t betId) const;
};

class TPlaceDutchingBetsReq : public TPlaceReq {};
class TPlaceMultipleBetsReq : public TPlaceReq {};

// One bet of an automatic closing request.
struct TSLBetInfo final {
    std::uint64_t PairId = 0;  // the trade book's id of the pair
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;
};

// One bet of an automatic stop-loss cancel request.
struct TCancelBetInfo final {
    std::uint64_t PairId = 0;
    std::int64_t BetId = 0;
    std::int64_t SelectionId = 0;
    std::int64_t AsianLineId = 0;
    double Price = 0;
    double Stake = 0;
    TBidType Side = btBack;
};

class TPlaceAutoSLBetsReq : public TPlaceReq {
public:
    std::vector<TSLBetInfo> BetInfos;  // owned copies
    void AssignBetInfos(const std::vector<TSLBetInfo>& infos) { BetInfos = infos; }
    bool RefersTo(std::uint64_t pairId) const;
};

// Close Trade's closing bet.
class TPlaceSLBetReq : public TPlaceReq {
public:
    std::uint64_t PairId = 0;
};

// --- cancel requests -------------------------------------------------------------

class TCancelAllBetsReq : public TCancelReq {};
class TCancelSelectedBetsReq : public TCancelReq {};
class TCancelSelectedTradingBets : public TCancelReq {};
class TCancelBetsReq : public TCancelReq {};
class TCancelFoKBetsReq : public TCancelReq {};

class TAutoSLCancelBetsReq : public TCancelReq {
public:
    std::vector<TCancelBetInfo> BetInfos;  // owned copies
    void AssignBetInfos(const std::vector<TCancelBetInfo>& infos) { BetInfos = infos; }
    bool RefersTo(std::uint64_t pairId) const;
};

// Close Trade's cancel step: the closing bet follows when the cancel succeeds.
class TSLCancelBetReq : public TCancelReq {
public:
    std::uint64_t PairId = 0;
    std::uint64_t PendingBetId = 0;     // the pair's pending bet to drop; 0: none
    std::string ClosingLine;            // order line, in-play rule already applied
    int WithdrawalSequenceNumber = 0;   // of the market when the user closed
};

// --- amend requests ---------------------------------------------------------------

class TAmendBetReq : public TAmendReq {};
class TModifyOddsReq : public TAmendReq {};

// The request's order, cancel or amend lines; empty for other requests.
const std::string* RequestLines(const TRequest& request);

// The answer of the cancel call merged with the request's lines: one
// cancel-result line per answer line, with the request line's price and side
// when the bet was in the request, empty fields when it was not. CR LF between.
std::string MergeCancelResult(const std::string& requestLines, const std::string& cancelAnswer);

}  // namespace torvex
