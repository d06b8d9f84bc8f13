#pragma once

#include "PracticeExchange.h"
#include "PracticeFaults.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::practice {

constexpr const char* kApiNamespace = "http://www.GlobalBettingExchange.com/ExternalAPI/";
constexpr const char* kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

enum class EService { ReadOnly, Secure };

struct TSoapAnswer : TWireAnswer {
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
    int64_t LimiterNowMs(int64_t exchangeNowMs) const;  // the rate limiter's clock
};

}  // namespace torvex::practice
