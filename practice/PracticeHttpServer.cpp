#include "PracticeHttpServer.h"

#include "Json.h"
#include "PracticeDataSite.h"
#include "PracticeInfoPage.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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
void SetBody(const httplib::Request& req, httplib::Response& res, std::string body, const std::string& type) {
    if (!Accepts(req, "gzip") && !Accepts(req, "br") && Accepts(req, "deflate")) {
        // compressBound gives the worst case, so one compress2 call is enough. size goes in as the
        // room available and comes back as the length written, hence the resize afterwards.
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
    // Also reached when compress2 fails: the body then goes out without the deflate coding.
    res.set_content(body, type);
}

std::string Gzip(const std::string& body) {
    z_stream z{};
    // 15 is the largest window and the added 16 asks zlib for a gzip header and trailer instead of
    // the zlib ones.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start gzip");
    // Room for the whole result, so that a single deflate call with Z_FINISH can reach the end of
    // the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(body.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // total_out has to be read before deflateEnd, and the stream is released before the return
    // code is judged, so that the throw below leaks nothing.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("cannot gzip the answer");
    return out;
}

// The accepted socket of a request: the one whose two ends are the request's.
int SocketOf(const httplib::Request& req) {
    // Linux lists the process's open descriptors here, one entry per number. httplib does not hand
    // the socket to a handler, so it has to be found by its ports.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        // Leaves out the standard streams and the directory being read. The entries "." and ".."
        // go too, as atoi makes 0 of them.
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        // Fails for files and pipes, and for a listening socket, which has no peer; what remains
        // are connected sockets.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;
        auto portOf = [](const sockaddr_storage& a) {
            if (a.ss_family == AF_INET)
                return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port));
            if (a.ss_family == AF_INET6)
                return static_cast<int>(ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port));
            return -1;
        };
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Ends the request's connection under httplib's feet: a fresh, unconnected
// socket takes the descriptor's place (so httplib's later writes and its
// close land there) and the connection's last reference goes. With `reset`
// it goes with a RST instead of a FIN.
void CutConnection(const httplib::Request& req, bool reset) {
    const int fd = SocketOf(req);
    if (fd < 0)
        return;
    if (reset) {
        // Lingering switched on with a time of 0 makes the last close discard unsent data and send
        // a RST.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // Closing fd outright would free its number while httplib still uses it; another thread could
    // be given the same number, and httplib would then write to or close a stranger's descriptor.
    const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (spare < 0) {
        // Without a spare socket the connection is still ended, but the descriptor stays with
        // httplib, which closes it later.
        shutdown(fd, SHUT_RDWR);
        return;
    }
    // dup2 closes the old connection and puts the spare in its place in one step, so the number is
    // never free in between. The spare's own number is then no longer needed.
    dup2(spare, fd);
    close(spare);
}

// Resets every connection accepted on `port` but the one on descriptor
// `spare`, as CutConnection does one: an exchange that goes away takes its
// connections with it, idle keep-alive ones included.
void CutConnections(int port, int keep) {
    // The descriptors are collected first and cut after the directory is closed, so the sockets
    // opened for the cutting do not turn up in the scan.
    std::vector<int> found;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(dir)) {
            const int fd = std::atoi(e->d_name);
            if (fd <= 2 || fd == dirfd(dir) || fd == keep)
                continue;
            sockaddr_in local{}, peer{};
            socklen_t localLen = sizeof local, peerLen = sizeof peer;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
                getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
                continue;
            // The port is compared with the local end, so connections this process opened to other
            // servers are left alone.
            if (local.sin_family == AF_INET && ntohs(local.sin_port) == port)
                found.push_back(fd);
        }
        closedir(dir);
    }
    for (const int fd : found) {
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        const int spare = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (spare < 0) {
            shutdown(fd, SHUT_RDWR);
            continue;
        }
        dup2(spare, fd);
        close(spare);
    }
}

// A steady clock, so a change of the system time neither shortens nor lengthens a hang.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sends an answer, or damages it on the way as a fault asked.
void Deliver(const httplib::Request& req, httplib::Response& res, TWireAnswer answer) {
    const std::string type = answer.ContentType;
    switch (answer.Delivery) {
    case EDelivery::Normal:
        res.status = answer.HttpStatus;
        SetBody(req, res, std::move(answer.Body), type);
        return;
    case EDelivery::CloseAfterHeaders:
        // A provider that fails makes httplib drop the connection after the
        // status line, before any of the promised body.
        res.set_content_provider(1024, type, [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    case EDelivery::Drop:
        // The handler runs before httplib writes the response, so the client sees the connection
        // close without a single byte.
        CutConnection(req, false);
        return;
    case EDelivery::Reset: {
        res.status = answer.HttpStatus;
        auto body = std::make_shared<std::string>(std::move(answer.Body));
        const size_t size = body->size();
        res.set_content_provider(size, type, [body, &req](size_t, size_t, httplib::DataSink& sink) {
            // The headers promise the full size, but half of it is written before the reset: of a
            // 1000-byte body the client is sent at most 500 bytes.
            sink.write(body->data(), body->size() / 2);
            CutConnection(req, true);
            return false;
        });
        return;
    }
    case EDelivery::GzipTruncated:
    case EDelivery::GzipCorrupt: {
        res.status = answer.HttpStatus;
        auto gz = std::make_shared<std::string>(Gzip(answer.Body));
        if (answer.Delivery == EDelivery::GzipTruncated) {
            // The length given to httplib below is that of the cut data, so the HTTP message is
            // complete and the fault shows up when the client unpacks it.
            gz->resize(gz->size() / 2);
        } else {
            // Damage the middle of the data and the checksum, so that no reader takes it.
            for (size_t i = gz->size() / 2; i < gz->size() / 2 + 4 && i + 8 < gz->size(); ++i)
                (*gz)[i] = static_cast<char>((*gz)[i] ^ 0x5a);
            (*gz)[gz->size() - 8] = static_cast<char>((*gz)[gz->size() - 8] ^ 0xff);
        }
        res.set_header("Content-Encoding", "gzip");
        res.set_content_provider(gz->size(), type, [gz](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(gz->data() + offset, length);
        });
        return;
    }
    }
}

std::string ErrorPage(int status, const char* title) {
    return "<!DOCTYPE html><html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1></body></html>";
}

}  // namespace

// Sets up the server and its routes without opening a port; Bind does that. The handlers capture
// this, so the object has to outlive every request being served.
TPracticeHttpServer::TPracticeHttpServer(TPracticeExchange& exchange, TRequestLog& log, const TServerOptions& options)
    : Exchange(exchange), Log(log), Options(options), Soap(exchange, &Faults), Control(exchange, log, Faults) {
    if (!Options.TlsCert.empty() || !Options.TlsKey.empty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(Options.TlsCert.c_str(), Options.TlsKey.c_str());
        // A certificate or key that cannot be loaded shows up here, so construction fails before
        // any port is opened.
        if (!ssl->is_valid())
            throw std::runtime_error("cannot use the TLS certificate or key");
        Server = std::move(ssl);
    } else {
        Server = std::make_unique<httplib::Server>();
    }
    // A manual clock is a scripted fixture: its callers' real pace means
    // nothing, so the limit waits to be switched on there.
    if (!Options.RateLimit || Exchange.IsManualClock()) {
        TRateLimitConfig c = Faults.RateLimit.Config();
        c.Enabled = false;
        Faults.RateLimit.SetConfig(c);
    }
    Server->set_payload_max_length(Options.MaxBodyBytes);
    // Each keep-alive connection holds a worker; a client keeps several open.
    Server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    Server->set_keep_alive_max_count(100000);
    Server->set_keep_alive_timeout(120);
    // Answers go out in more than one write; without this each waits for a delayed ACK.
    Server->set_tcp_nodelay(true);

    // Makes one handler per service; the two differ in the EService value passed to Soap.Handle.
    auto soap = [this](EService service) {
        return [this, service](const httplib::Request& req, httplib::Response& res) {
            // Waits before the call is run, so a request that arrives during a hang takes effect
            // on the exchange when the hang is over.
            WaitWhileHung();
            TSoapAnswer answer;
            try {
                answer = Soap.Handle(service, req.body);
            } catch (const std::exception& e) {
                // An exception becomes a SOAP fault with its message escaped, so the client still
                // gets well-formed XML.
                answer.HttpStatus = 500;
                answer.Delivery = EDelivery::Normal;
                answer.Body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
                              "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                              XmlEscape(e.what()) + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
            }
            // Logged before delivery, so a call whose answer is then dropped or damaged is in the
            // log as well.
            if (!answer.LogLine.empty())
                Log.Add(answer.LogLine);
            Deliver(req, res, std::move(answer));
        };
    };
    Server->Post("/v2.0/ReadOnlyService.asmx", soap(EService::ReadOnly));
    Server->Post("/v2.0/Secure/SecureService.asmx", soap(EService::Secure));

    Server->Get(kInfoPagePath, [this](const httplib::Request& req, httplib::Response& res) {
        TFault fault;
        // Take uses up one count of the fault even if the request turns out to be for an empty
        // page.
        bool injected = Faults.Take(kInfoPageOperation, fault);
        if (injected && fault.Kind == TFault::EKind::Delay) {
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.DelayMs));
            // A delay is over once slept through; from here on the request counts as one without a
            // fault.
            injected = false;
        }
        TWireAnswer answer;
        answer.ContentType = "text/html; charset=utf-8";
        const bool single = injected && fault.Kind == TFault::EKind::SingleWriteRows;
        // The page is built when its text is sent, damaged or cut, or when the fault asks for the
        // call to run first. A plain http fault skips it, as its error page replaces the body.
        if (!injected || CarriesRealAnswer(fault.Kind) || fault.Run || fault.Kind == TFault::EKind::Malformed) {
            TInfoPage page = BuildInfoPage(Exchange, req.get_param_value("mIds"), single);
            answer.HttpStatus = page.HttpStatus;
            answer.Body = std::move(page.Body);
        }
        // ApplyCommonFault answers false for the kinds that need an answer in the page's own
        // format; Http500 and Malformed are made here.
        if (injected && !ApplyCommonFault(fault, answer)) {
            if (fault.Kind == TFault::EKind::Http500) {
                answer.HttpStatus = 500;
                answer.Body = ErrorPage(500, "Internal Server Error");
            } else if (fault.Kind == TFault::EKind::Malformed) {
                // The page cut off inside the rows: the second call never ends.
                const size_t at = answer.Body.rfind("');");
                // Cuts just before the last "');", or in half when the page has none.
                answer.Body.resize(at == std::string::npos ? answer.Body.size() / 2 : at);
            }
        }
        Deliver(req, res, std::move(answer));
    });

    // The data site's chart page and the trades its script asks for; never cached.
    Server->Get(kDataSitePagePath, [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        SetBody(req, res, DataSitePage(), "text/html; charset=utf-8");
    });
    Server->Get(kDataSiteTradesPath, [this](const httplib::Request& req, httplib::Response& res) {
        const TDataSiteAnswer answer = DataSiteTrades(Exchange, req.get_param_value("selectionId"));
        res.status = answer.HttpStatus;
        res.set_header("Cache-Control", "no-store");
        SetBody(req, res, answer.Body, "application/json");
    });

    auto control = [this](const httplib::Request& req, httplib::Response& res) {
        if (!IsLoopback(req.remote_addr)) {
            res.status = 403;
            res.set_content("{\"error\":\"the control interface answers loopback peers only\"}", "application/json");
            return;
        }
        TControlAnswer answer;
        try {
            // The part after "/practice/": a request for /practice/faults/add gives "faults/add".
            const std::string path = req.matches[1];
            // These two act on the server itself, so they are handled here and the other paths go
            // to Control.
            if (path == "server/hang" || path == "server/outage") {
                // A request without a body is read as an empty JSON object rather than refused as
                // bad JSON.
                const int ms = static_cast<int>(TJson::Parse(req.body.empty() ? "{}" : req.body).Long("ms"));
                if (ms < 0 || ms > 600000)
                    throw std::invalid_argument("ms must be 0 to 600000");
                if (path == "server/hang") {
                    Hang(ms);
                } else {
                    // Stops the listener before the connections are cut, so that a client that is
                    // cut off cannot connect again at once.
                    Outage(ms);
                    // This answer still goes out; every other connection is cut.
                    CutConnections(Port, SocketOf(req));
                }
                answer = {200, "{\"ms\":" + std::to_string(ms) + "}"};
            } else {
                answer = Control.Handle(path, req.body);
            }
        } catch (const EJson& e) {
            answer = {400, "{\"error\":" + JsonEscape(e.what()) + "}"};
        } catch (const std::invalid_argument& e) {
            answer = {400, "{\"error\":" + JsonEscape(e.what()) + "}"};
        } catch (const std::exception& e) {
            // The handlers above turn bad JSON and bad values into a 400; what is left is reported
            // as the server's own failure.
            answer = {500, "{\"error\":" + JsonEscape(e.what()) + "}"};
        }
        res.status = answer.HttpStatus;
        res.set_content(answer.Body, "application/json");
    };
    Server->Post(R"(/practice/(.+))", control);
    Server->Get(R"(/practice/(.+))", control);
}

TPracticeHttpServer::~TPracticeHttpServer() = default;

// Answers the port really in use, which with Options.Port 0 is one the system picks. It is kept in
// Port because BaseUrl needs it and Run binds the same one again after an outage.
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

void TPracticeHttpServer::Run() {
    for (;;) {
        // Blocks until Server->stop(), which both Stop and Outage call; the state read below tells
        // the two apart.
        Server->listen_after_bind();
        std::unique_lock lock(StateLock);
        // Takes the outage and clears it, so that the next return from listening is not mistaken
        // for the same outage.
        const int ms = std::exchange(OutageMs, 0);
        if (Stopping || ms <= 0)
            return;
        // Gone: nothing listens until the outage ends, then the same port again.
        StateChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping; });
        if (Stopping)
            return;
        // Released before the retries, which may sleep, so that Stop, Hang and waiting SOAP calls
        // can take the lock meanwhile.
        lock.unlock();
        bool bound = false;
        // The port may not be free at once, so binding is tried up to 200 times with 10 ms
        // between, about two seconds in all.
        for (int i = 0; i < 200 && !bound; ++i) {
            bound = Server->bind_to_port("127.0.0.1", Port);
            if (!bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!bound)
            throw std::runtime_error("cannot listen again on 127.0.0.1:" + std::to_string(Port));
    }
}

void TPracticeHttpServer::Stop() {
    {
        std::scoped_lock lock(StateLock);
        Stopping = true;
        // Ends a hang as well: the calls held in WaitWhileHung wake on the notify below and
        // finish, where they would otherwise keep their worker threads until the hang ran out.
        HungUntilMs = 0;
    }
    StateChanged.notify_all();
    Server->stop();
}

void TPracticeHttpServer::Hang(int ms) {
    {
        std::scoped_lock lock(StateLock);
        // A new call replaces the earlier end time rather than adding to it, so Hang(0) ends a
        // hang. The notify makes waiting calls look at the new time.
        HungUntilMs = SteadyMs() + ms;
    }
    StateChanged.notify_all();
}

void TPracticeHttpServer::Outage(int ms) {
    {
        std::scoped_lock lock(StateLock);
        // At least 1, because Run takes 0 for an ordinary stop and would return for good. It is
        // set before Server->stop(), so Run finds it as soon as listening ends.
        OutageMs = std::max(ms, 1);
    }
    Server->stop();
}

void TPracticeHttpServer::WaitWhileHung() {
    std::unique_lock lock(StateLock);
    // Checks the time again after every wake, since a later Hang may have moved it and a condition
    // variable can wake without cause. After Hang(5000), a Hang(0) one second later lets the call
    // go on then, not after five. The wait gives up StateLock while it sleeps.
    while (!Stopping && SteadyMs() < HungUntilMs)
        StateChanged.wait_for(lock, std::chrono::milliseconds(HungUntilMs - SteadyMs()));
}

}  // namespace torvex::practice
