/*
 * Runs an HTTP server on its own thread and answers each request from a handler that the test
 * registers by operation name. A request is recorded first, then matched by the last part of its
 * SOAPAction, and falls back to the handler for everything else or to a 404. One mutex guards the
 * handlers and the recorded requests, which the test thread and the server's threads share. Static
 * helpers build answer envelopes and can be used without a server.
 */
#pragma once

#include "support/Httplib.h"

#include <zlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvex::test {

// A canned SOAP endpoint on a loopback port for the tests that need an
// answer the practice exchange does not give (broken envelopes, faults).
class TStubExchange final {
public:
    // Action is the SOAPAction header as received, quotes included. RemotePort is the client's
    // port, by which connections can be told apart.
    struct TRequest {
        std::string Path, Target, Action, Body;
        httplib::Headers Headers;
        int RemotePort = 0;
    };
    struct TReply {
        // Not explicit, so a handler can return a braced status and body.
        TReply(int status = 200, std::string body = {},
               std::string contentType = "text/xml; charset=utf-8")
            : Status(status), Body(std::move(body)), ContentType(std::move(contentType)) {}
        int Status = 200;
        std::string Body;
        std::string ContentType;
        bool Gzip = false;  // send the body gzip-encoded
        int DelayMs = 0;    // answer late, for time-out tests
        std::vector<std::pair<std::string, std::string>> Headers;
    };
    using THandler = std::function<TReply(const TRequest&)>;

    TStubExchange() {
        auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            // Filled by position, so the order must follow the members of TRequest.
            TRequest r{req.path, req.target, req.get_header_value("SOAPAction"), req.body,
                       req.headers, req.remote_port};
            // The handler is copied under the lock but runs after its release. It may therefore
            // call On or Received, which take the same non-recursive mutex, and a slow one does
            // not block other requests.
            THandler h;
            {
                std::scoped_lock lock(Lock);
                // Recorded before any handler or delay, so a request shows up in Received even
                // while its answer is pending or after the client gave up.
                Requests.push_back(r);
                const std::string op = Operation(r.Action);
                auto it = Handlers.find(op);
                h = it != Handlers.end() ? it->second : Fallback;
            }
            TReply reply = h ? h(r) : TReply{404, "no handler", "text/plain"};
            if (reply.DelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
            res.status = reply.Status;
            for (const auto& [name, value] : reply.Headers)
                res.set_header(name, value);
            if (reply.Gzip) {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(GzipText(reply.Body), reply.ContentType.c_str());
            } else {
                res.set_content(reply.Body, reply.ContentType.c_str());
            }
        };
        Server.set_keep_alive_timeout(1);  // a client left connected must not hold up stop()
        Server.Post(".*", serve);
        Server.Get(".*", serve);
        // The system picks a free port, and binding before the thread starts means the port is
        // known as soon as the constructor returns.
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        // Waits for the listening loop, so that a test cannot connect, or the destructor call
        // stop(), before the server runs.
        while (!Server.is_running())
            std::this_thread::yield();
    }
    ~TStubExchange() {
        // The order matters: the thread ends only when stop() makes listen_after_bind return.
        Server.stop();
        Thread.join();
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port); }

    void On(const std::string& operation, THandler h) {
        std::scoped_lock lock(Lock);
        Handlers[operation] = std::move(h);
    }
    void OnAnswer(const std::string& operation, const std::string& resultInner,
                  const std::string& resultAttrs = "") {
        // Captures copies, because the handler outlives the arguments.
        On(operation, [=](const TRequest&) {
            return TReply{200, Envelope(operation, resultInner, resultAttrs)};
        });
    }
    void OnOther(THandler h) {
        std::scoped_lock lock(Lock);
        Fallback = std::move(h);
    }

    // Returns a copy, as requests may still arrive while the caller reads it.
    std::vector<TRequest> Received() const {
        std::scoped_lock lock(Lock);
        return Requests;
    }

    // Strips the quotes and keeps what follows the last slash. A quoted urn:A has no slash and
    // stays urn:A, so handlers for such actions are registered under the whole text.
    static std::string Operation(std::string action) {
        if (!action.empty() && action.front() == '"')
            action = action.substr(1, action.size() - 2);
        const auto slash = action.rfind('/');
        return slash == std::string::npos ? action : action.substr(slash + 1);
    }

    // The description goes in unescaped, so it must already be valid attribute text.
    static std::string Status(int code = 0, const std::string& description = "Success") {
        return "<ReturnStatus Code=\"" + std::to_string(code) + "\" Description=\"" + description +
               "\" CallId=\"3b0c9a4e-0000-4000-8000-000000000001\"/>"
               "<Timestamp>2024-05-01T12:00:00.1234567+00:00</Timestamp>";
    }

    // A whole answer envelope; `inner` follows the return status unless it holds one.
    static std::string Envelope(const std::string& op, const std::string& inner,
                                const std::string& resultAttrs = "") {
        // A plain text search: any mention of ReturnStatus in `inner` suppresses the success
        // status, which is how a test supplies a failed, broken or absent one.
        const std::string body =
            inner.find("ReturnStatus") == std::string::npos ? Status() + inner : inner;
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
               "<" + op + "Response xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">"
               "<" + op + "Result" + (resultAttrs.empty() ? "" : " " + resultAttrs) + ">" + body +
               "</" + op + "Result></" + op + "Response></soap:Body></soap:Envelope>";
    }

    static std::string GzipText(const std::string& in) {
        z_stream z{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own.
        deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // Room for the worst case, so the single deflate call with Z_FINISH can complete; the text
        // is cut to its real length afterwards.
        std::string out(deflateBound(&z, in.size()) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

private:
    mutable std::mutex Lock;
    std::map<std::string, THandler> Handlers;
    THandler Fallback;
    std::vector<TRequest> Requests;
    httplib::Server Server;
    int Port = 0;
    std::thread Thread;
};

}  // namespace torvex::test
