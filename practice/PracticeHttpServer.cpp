#include "PracticeHttpServer.h"

#include <httplib.h>
#include <zlib.h>

#include <stdexcept>

namespace torvex::practice {

namespace {

bool Accepts(const httplib::Request& req, const char* coding) {
    return req.get_header_value("Accept-Encoding").find(coding) != std::string::npos;
}

bool IsLoopback(const std::string& addr) {
    return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

// httplib itself answers gzip (and br); a client that takes only deflate
// gets the zlib stream here.
void SetBody(const httplib::Request& req, httplib::Response& res, std::string body, const char* type) {
    if (!Accepts(req, "gzip") && !Accepts(req, "br") && Accepts(req, "deflate")) {
        uLongf size = compressBound(static_cast<uLong>(body.size()));
        std::string out(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                      static_cast<uLong>(body.size()), Z_DEFAULT_COMPRESSION) == Z_OK) {
            out.resize(size);
            res.set_header("Content-Encoding", "deflate");
            res.set_content(out, type);
            return;
        }
    }
    res.set_content(body, type);
}

}  // namespace

TPracticeHttpServer::TPracticeHttpServer(TPracticeExchange& exchange, TRequestLog& log, const TServerOptions& options)
    : Exchange(exchange), Log(log), Options(options), Soap(exchange, &Faults), Control(exchange, log, Faults) {
    if (!Options.TlsCert.empty() || !Options.TlsKey.empty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(Options.TlsCert.c_str(), Options.TlsKey.c_str());
        if (!ssl->is_valid())
            throw std::runtime_error("cannot use the TLS certificate or key");
        Server = std::move(ssl);
    } else {
        Server = std::make_unique<httplib::Server>();
    }
    Server->set_payload_max_length(Options.MaxBodyBytes);
    // Each keep-alive connection holds a worker; a client keeps several open.
    Server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    Server->set_keep_alive_max_count(100000);
    Server->set_keep_alive_timeout(120);
    // Answers go out in more than one write; without this each waits for a delayed ACK.
    Server->set_tcp_nodelay(true);

    auto soap = [this](EService service) {
        return [this, service](const httplib::Request& req, httplib::Response& res) {
            TSoapAnswer answer;
            try {
                answer = Soap.Handle(service, req.body);
            } catch (const std::exception& e) {
                answer.HttpStatus = 500;
                answer.Body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
                              "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                              XmlEscape(e.what()) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
            }
            if (!answer.LogLine.empty())
                Log.Add(answer.LogLine);
            if (answer.Close) {
                // A provider that fails makes the server drop the connection
                // after the status line, before any of the promised body.
                res.set_content_provider(
                    1024, "text/xml; charset=utf-8", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            res.status = answer.HttpStatus;
            SetBody(req, res, std::move(answer.Body), "text/xml; charset=utf-8");
        };
    };
    Server->Post("/v2.0/ReadOnlyService.asmx", soap(EService::ReadOnly));
    Server->Post("/v2.0/Secure/SecureService.asmx", soap(EService::Secure));
    auto control = [this](const httplib::Request& req, httplib::Response& res) {
        if (!IsLoopback(req.remote_addr)) {
            res.status = 403;
            res.set_content("{\"error\":\"the control interface answers loopback peers only\"}", "application/json");
            return;
        }
        TControlAnswer answer;
        try {
            answer = Control.Handle(req.matches[1], req.body);
        } catch (const std::exception& e) {
            answer = {500, "{\"error\":" + JsonEscape(e.what()) + "}"};
        }
        res.status = answer.HttpStatus;
        res.set_content(answer.Body, "application/json");
    };
    Server->Post(R"(/practice/(.+))", control);
    Server->Get(R"(/practice/(.+))", control);
}

TPracticeHttpServer::~TPracticeHttpServer() = default;

int TPracticeHttpServer::Bind() {
    if (Options.Port == 0)
        Port = Server->bind_to_any_port("127.0.0.1");
    else
        Port = Server->bind_to_port("127.0.0.1", Options.Port) ? Options.Port : -1;
    if (Port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(Options.Port));
    return Port;
}

std::string TPracticeHttpServer::BaseUrl() const {
    const bool tls = !Options.TlsCert.empty();
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port);
}

void TPracticeHttpServer::Run() { Server->listen_after_bind(); }

void TPracticeHttpServer::Stop() { Server->stop(); }

}  // namespace torvex::practice
