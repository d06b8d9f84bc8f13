#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::practice {

// The information page takes faults under this operation name; "*" means
// any SOAP operation, never the page.
constexpr const char* kInfoPageOperation = "InfoPage";

// A fault to inject into the next calls of an operation ("*": any).
struct TFault {
    enum class EKind {
        Delay,          // wait DelayMs, then run as usual
        Status,         // answer ReturnStatus Code; the call does nothing
        Http500,        // HTTP 500 with a soap:Server fault
        Http,           // HTTP Code with a plain error page
        SoapFault,      // HTTP 500 with a fault of FaultCode and Body as its text
        Close,          // status line and headers, then the connection drops
        Drop,           // the request is read, the connection closed without a byte
        Reset,          // part of the real answer, then a TCP reset
        Malformed,      // HTTP 200 with a cut-off envelope
        GzipTruncated,  // the real answer gzipped, cut short
        GzipCorrupt,    // the real answer gzipped, with damaged data
        Canned,         // HTTP 200 with Body as it is
        SingleWriteRows,  // the information page with one "writeRows(" call
    };
    std::string Operation = "*";
    EKind Kind = EKind::Delay;
    int Count = 1;        // calls it applies to; 0: until cleared
    int64_t DelayMs = 0;
    int Code = 0;         // Status: the ReturnStatus code; Http: the HTTP status
    std::string Body;     // Canned: the answer; SoapFault: the faultstring
    std::string FaultCode = "soap:Server";
    bool Run = false;     // run the call, then answer with the fault instead
};
const char* FaultKindName(TFault::EKind kind);
std::optional<TFault::EKind> FaultKindFromName(std::string_view name);
// Kinds whose answer is the call's own answer, damaged on the way: the call always runs.
bool CarriesRealAnswer(TFault::EKind kind);

// How an answer leaves the server.
enum class EDelivery { Normal, CloseAfterHeaders, Drop, Reset, GzipTruncated, GzipCorrupt };

struct TWireAnswer {
    int HttpStatus = 200;
    std::string Body;
    std::string ContentType = "text/xml; charset=utf-8";
    EDelivery Delivery = EDelivery::Normal;
};

// Applies the kinds that do the same to any answer (http, close, drop, reset,
// the gzip ones, canned; singleWriteRows needs nothing more); false for the
// kinds the SOAP services and the page answer in their own way.
bool ApplyCommonFault(const TFault& fault, TWireAnswer& answer);

// How the exchange limits data requests: more than PerSecond of them from one
// user within one calendar second blocks all of that user's calls for a while.
struct TRateLimitConfig {
    bool Enabled = true;
    int PerSecond = 20;
    int64_t BlockMs = 10000;  // counted from the start of the next second
    bool ExchangeClock = false;  // count by the exchange's (manual) clock instead of the wall clock
};

class TRateLimiter {
public:
    TRateLimitConfig Config() const;
    void SetConfig(const TRateLimitConfig& config);
    void Reset();  // forgets every count and block
    // One call of `user` at `nowMs` on the configured clock; true when it
    // must answer 406 (PunterIsBlacklisted).
    bool Refuse(const std::string& user, bool dataRequest, int64_t nowMs);
    std::string Json() const;

private:
    struct TUser {
        int64_t Second = INT64_MIN;
        int Count = 0;
        int64_t BlockedUntilMs = INT64_MIN;
    };
    mutable std::mutex Mutex;
    TRateLimitConfig Conf;
    std::map<std::string, TUser, std::less<>> Users;
    int64_t LastNowMs = 0;
};

// Order polls, prices and trades: the calls the exchange counts.
bool IsDataRequest(std::string_view operation);

// The faults planned through the control interface, and the rate limiter.
class TFaultPlan {
public:
    void Add(TFault fault);
    void Clear();
    bool Take(std::string_view operation, TFault& fault);  // uses up one call
    std::string ListJson() const;

    TRateLimiter RateLimit;

private:
    mutable std::mutex Mutex;
    std::vector<TFault> Faults;
};

}  // namespace torvex::practice
