// The SOAP transport keeps its setup between calls: what a call changes
// (operation, timeout, proxy, user agent) still reaches the wire, and the
// kept-open connection is reused.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/Transport.h"
#include "StubExchange.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace torvex;
using torvex::test::TStubExchange;

namespace {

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
    TStubExchange server;
    server.OnOther([](const TStubExchange::TRequest& r) { return TStubExchange::TReply{200, r.Action}; });
    const std::string url = server.BaseUrl() + "/svc";
    TSoapTransport t;
    t.SetUserAgent("first");
    EXPECT_EQ(t.Post(url, "urn:A", "<a/>").Body, "\"urn:A\"");
    t.SetSendOnce(true);
    EXPECT_EQ(t.Post(url, "urn:B", "<b/>").Body, "\"urn:B\"");
    t.SetSendOnce(false);
    t.SetTimeoutMs(5000);
    EXPECT_EQ(t.Post(url, "urn:B", "<bb/>").Body, "\"urn:B\"");
    t.SetUserAgent("second");
    EXPECT_EQ(t.Post(url, "urn:A", "<c/>").Body, "\"urn:A\"");
    auto seen = [&] {
        std::vector<std::string> out;
        for (const auto& r : server.Received())
            out.push_back(r.Body + " " + r.Headers.find("User-Agent")->second);
        return out;
    };
    EXPECT_EQ(seen(), (std::vector<std::string>{"<a/> first", "<b/> first", "<bb/> first", "<c/> second"}));
    EXPECT_EQ(t.ConnectionsOpened(), 1);

    // A proxy set between calls is used by the next one, and dropped again.
    TDeadPort dead;
    ASSERT_NE(dead.Port, 0);
    TProxySettings proxy;
    proxy.UseProxy = true;
    proxy.Host = "127.0.0.1";
    proxy.Port = dead.Port;
    t.SetProxy(proxy);
    EXPECT_THROW(t.Post(url, "urn:A", "<d/>"), ETransportError);
    t.SetProxy({});
    EXPECT_EQ(t.Post(url, "urn:C", "<e/>").Body, "\"urn:C\"");
    EXPECT_EQ(seen().size(), 5u);
    EXPECT_EQ(seen().back(), "<e/> second");
}

}  // namespace
