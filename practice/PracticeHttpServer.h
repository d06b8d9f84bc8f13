#pragma once

#include "PracticeControl.h"
#include "PracticeExchange.h"
#include "PracticeSoap.h"

#include <memory>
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
    void Run();  // serves until Stop
    void Stop();

private:
    TPracticeExchange& Exchange;
    TRequestLog& Log;
    TServerOptions Options;
    TFaultPlan Faults;
    TSoapService Soap;
    TControlApi Control;
    std::unique_ptr<httplib::Server> Server;
    int Port = 0;
};

}  // namespace torvex::practice
