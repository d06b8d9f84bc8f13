#pragma once

#include "PracticeControl.h"
#include "PracticeExchange.h"
#include "PracticeSoap.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace torvex::practice {

struct TServerOptions {
    int Port = 0;  // 0 picks a free port
    std::string TlsCert;
    std::string TlsKey;
    size_t MaxBodyBytes = 8 * 1024 * 1024;
    // 406 for more than 20 data requests a second, as the exchange does; a
    // manual clock starts with it off.
    bool RateLimit = true;
};

// Serves the two SOAP services, the market information page and the control
// interface on 127.0.0.1.
class TPracticeHttpServer {
public:
    TPracticeHttpServer(TPracticeExchange& exchange, TRequestLog& log, const TServerOptions& options);
    ~TPracticeHttpServer();

    int Bind();  // binds and answers the port; throws when it cannot
    std::string BaseUrl() const;
    void Run();  // serves until Stop, through outages
    void Stop();

    // The exchange hung: service calls that arrive in the next `ms` wait
    // until then, and are served after.
    void Hang(int ms);
    // The exchange gone: the port closes (connections cut, new ones refused)
    // and opens again `ms` later, the books as they were.
    void Outage(int ms);

private:
    void WaitWhileHung();

    TPracticeExchange& Exchange;
    TRequestLog& Log;
    TServerOptions Options;
    TFaultPlan Faults;
    TSoapService Soap;
    TControlApi Control;
    std::unique_ptr<httplib::Server> Server;
    int Port = 0;

    std::mutex StateLock;
    std::condition_variable StateChanged;
    std::int64_t HungUntilMs = 0;  // steady clock
    int OutageMs = 0;               // the outage Run is to take, once the port is shut
    bool Stopping = false;
};

}  // namespace torvex::practice
