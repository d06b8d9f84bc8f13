#pragma once

#include "PracticeExchange.h"
#include "PracticeSoap.h"

#include <deque>
#include <fstream>
#include <mutex>
#include <string>

namespace torvex::practice {

// Every SOAP call, one JSON object a line: kept in memory for the control
// interface and written to a file when one is given.
class TRequestLog {
public:
    void OpenFile(const std::string& path);  // throws
    void Add(const std::string& line);
    // Entries from `from` on, as a JSON object {"entries":[...],"next":n}.
    std::string Read(int64_t from) const;

private:
    mutable std::mutex Mutex;
    std::deque<std::string> Lines;
    int64_t First = 0;  // number of the oldest line kept
    std::ofstream File;
};

struct TControlAnswer {
    int HttpStatus = 200;
    std::string Body;  // JSON
};

// The test and demo controls under /practice/. Bodies are JSON objects;
// errors answer 400 with {"error": "..."}.
class TControlApi {
public:
    TControlApi(TPracticeExchange& exchange, TRequestLog& log, TFaultPlan& faults)
        : Exchange(exchange), Log(log), Faults(faults) {}
    TControlAnswer Handle(const std::string& path, const std::string& body);

private:
    TPracticeExchange& Exchange;
    TRequestLog& Log;
    TFaultPlan& Faults;
};

}  // namespace torvex::practice
