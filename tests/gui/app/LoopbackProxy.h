#pragma once

#include "support/Httplib.h"


#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvex::test {

// An HTTP proxy on a loopback port that passes every request on to one
// upstream (the practice exchange) and keeps what it saw: the operation
// (SOAPAction's last part, or the path of a page) and the proxy credentials.
// With RequiredAuth set, a request without exactly that Proxy-Authorization
// is answered 407 and never reaches the upstream.
class TLoopbackProxy final {
public:
    struct TSeen {
        std::string Operation;
        std::string Authorization;  // the Proxy-Authorization header, or empty
        std::string Target;         // as the client asked for it (absolute form)
    };

    TLoopbackProxy(const std::string& upstream, std::string requiredAuth = {})
        : Upstream(upstream), RequiredAuth(std::move(requiredAuth)) {
        auto pass = [this](const httplib::Request& req, httplib::Response& res) { Pass(req, res); };
        Server.set_keep_alive_timeout(1);  // a client left connected must not hold up stop()
        Server.Post(".*", pass);
        Server.Get(".*", pass);
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running())
            std::this_thread::yield();
    }
    ~TLoopbackProxy() {
        Server.stop();
        Thread.join();
    }
    TLoopbackProxy(const TLoopbackProxy&) = delete;
    TLoopbackProxy& operator=(const TLoopbackProxy&) = delete;

    int Port = 0;

    std::vector<TSeen> Seen() const {
        std::scoped_lock lock(Lock);
        return Requests;
    }
    std::size_t Count() const {
        std::scoped_lock lock(Lock);
        return Requests.size();
    }
    // The requests of one operation since request number `from`.
    int Count(const std::string& operation, std::size_t from = 0) const {
        std::scoped_lock lock(Lock);
        int n = 0;
        for (std::size_t i = from; i < Requests.size(); ++i)
            n += Requests[i].Operation == operation;
        return n;
    }
    int Refused() const {
        std::scoped_lock lock(Lock);
        return FRefused;
    }

private:
    void Pass(const httplib::Request& req, httplib::Response& res) {
        TSeen seen;
        seen.Target = req.target;
        seen.Authorization = req.get_header_value("Proxy-Authorization");
        const std::string action = req.get_header_value("SOAPAction");
        const std::string& key = action.empty() ? req.path : action;
        std::string op = key.substr(key.find_last_of('/') + 1);
        if (!op.empty() && op.back() == '"')
            op.pop_back();
        seen.Operation = op;
        if (!RequiredAuth.empty() && seen.Authorization != RequiredAuth) {
            std::scoped_lock lock(Lock);
            ++FRefused;
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
            return;
        }
        {
            std::scoped_lock lock(Lock);
            Requests.push_back(seen);
        }
        // The client asks in absolute form: the path starts after the authority.
        std::string path = req.target;
        if (const auto scheme = path.find("://"); scheme != std::string::npos) {
            const auto slash = path.find('/', scheme + 3);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        httplib::Client up(Upstream);
        up.set_read_timeout(120);
        httplib::Headers headers;
        for (const char* name : {"SOAPAction", "User-Agent"})
            if (req.has_header(name))
                headers.emplace(name, req.get_header_value(name));
        headers.emplace("Accept-Encoding", "identity");
        const httplib::Result r =
            req.method == "POST"
                ? up.Post(path, headers, req.body, req.get_header_value("Content-Type").c_str())
                : up.Get(path, headers);
        if (!r) {
            res.status = 502;
            return;
        }
        res.status = r->status;
        res.set_content(r->body, r->get_header_value("Content-Type").c_str());
    }

    std::string Upstream;
    std::string RequiredAuth;
    httplib::Server Server;
    std::thread Thread;
    mutable std::mutex Lock;
    std::vector<TSeen> Requests;
    int FRefused = 0;
};

}  // namespace torvex::test
