#pragma once

#include "PracticeExchange.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::practice {

constexpr const char* kApiNamespace = "http://www.GlobalBettingExchange.com/ExternalAPI/";
constexpr const char* kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

enum class EService { ReadOnly, Secure };

// A fault to inject into the next calls of an operation ("*": any).
struct TFault {
    enum class EKind { Delay, Status, Http500, Close, Malformed, Canned };
    std::string Operation = "*";
    EKind Kind = EKind::Delay;
    int Count = 1;        // calls it applies to
    int64_t DelayMs = 0;  // Delay: then the call runs as usual
    int Code = 0;         // Status: the ReturnStatus code answered
    std::string Body;     // Canned: answered as it is, HTTP 200
};
const char* FaultKindName(TFault::EKind kind);
std::optional<TFault::EKind> FaultKindFromName(std::string_view name);

class TFaultPlan {
public:
    void Add(TFault fault);
    void Clear();
    bool Take(std::string_view operation, TFault& fault);  // uses up one call
    std::string ListJson() const;

private:
    mutable std::mutex Mutex;
    std::vector<TFault> Faults;
};

struct TSoapAnswer {
    bool Close = false;  // drop the connection instead of answering
    int HttpStatus = 200;
    std::string Body;
    std::string Operation;  // empty when the body named none we serve
    int Code = 0;           // ReturnStatus code; -1 for a fault
    std::string LogLine;    // one JSON object, no password in it
};

// The two SOAP services: reads an envelope, checks the header as the real
// exchange does, runs the operation on the exchange and writes the answer.
class TSoapService {
public:
    explicit TSoapService(TPracticeExchange& exchange, TFaultPlan* faults = nullptr)
        : Exchange(exchange), Faults(faults) {}
    TSoapAnswer Handle(EService service, std::string_view body);

private:
    TPracticeExchange& Exchange;
    TFaultPlan* Faults;
};

}  // namespace torvex::practice
