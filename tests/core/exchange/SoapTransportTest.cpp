// The SOAP transport keeps its setup between calls: what a call changes
// (operation, timeout, proxy, user agent) still reaches the wire, and the
// kept-open connection is reused.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/Transport.h"
#include "support/Httplib.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

using namespace torvex;

namespace {

// Answers every POST with its SOAPAction and notes what came with it.
class TEchoServer {
public:
    TEchoServer() {
        Server.Post("/svc", [this](const httplib::Request& req, httplib::Response& res) {
            std::scoped_lock lock(Lock);
            Agents.push_back(req.get_header_value("User-Agent"));
            Bodies.push_back(req.body);
            res.set_content(req.get_header_value("SOAPAction"), "text/xml");
        });
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running())
            std::this_thread::yield();
    }
    ~TEchoServer() {
        Server.stop();
        Thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port) + "/svc"; }

    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    std::mutex Lock;
    std::vector<std::string> Agents, Bodies;
};

// A loopback port held but never listened on: connections to it are refused.
class TDeadPort {
public:
    TDeadPort() : Fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            Port = ntohs(a.sin_port);
    }
    ~TDeadPort() {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
    int Port = 0;
};

TEST(SoapTransport, EachCallSendsItsOwnOperationBodyAndSettingsOverOneConnection) {
    TEchoServer server;
    TSoapTransport t;
    t.SetUserAgent("first");
    EXPECT_EQ(t.Post(server.Url(), "urn:A", "<a/>").Body, "\"urn:A\"");
    t.SetSendOnce(true);
    EXPECT_EQ(t.Post(server.Url(), "urn:B", "<b/>").Body, "\"urn:B\"");
    t.SetSendOnce(false);
    t.SetTimeoutMs(5000);
    EXPECT_EQ(t.Post(server.Url(), "urn:B", "<bb/>").Body, "\"urn:B\"");
    t.SetUserAgent("second");
    EXPECT_EQ(t.Post(server.Url(), "urn:A", "<c/>").Body, "\"urn:A\"");
    {
        std::scoped_lock lock(server.Lock);
        EXPECT_EQ(server.Bodies, (std::vector<std::string>{"<a/>", "<b/>", "<bb/>", "<c/>"}));
        EXPECT_EQ(server.Agents, (std::vector<std::string>{"first", "first", "first", "second"}));
    }
    EXPECT_EQ(t.ConnectionsOpened(), 1);

    // A proxy set between calls is used by the next one, and dropped again.
    TDeadPort dead;
    ASSERT_NE(dead.Port, 0);
    TProxySettings proxy;
    proxy.UseProxy = true;
    proxy.Host = "127.0.0.1";
    proxy.Port = dead.Port;
    t.SetProxy(proxy);
    EXPECT_THROW(t.Post(server.Url(), "urn:A", "<d/>"), ETransportError);
    t.SetProxy({});
    EXPECT_EQ(t.Post(server.Url(), "urn:C", "<e/>").Body, "\"urn:C\"");
    std::scoped_lock lock(server.Lock);
    EXPECT_EQ(server.Bodies.size(), 5u);
    EXPECT_EQ(server.Bodies.back(), "<e/>");
}

}  // namespace
