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

#include <chrono>
#include <string>
#include <thread>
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

// The address and time-out a call is given are the ones it uses, though the
// handle keeps them between calls.
TEST(SoapTransport, AnAddressOrTimeOutChangedBetweenCallsIsTheNextCallsOwn) {
    TStubExchange server;
    server.OnOther([](const TStubExchange::TRequest& r) {
        TStubExchange::TReply reply{200, r.Path};
        reply.DelayMs = r.Body == "<slow/>" ? 400 : 0;
        return reply;
    });
    TSoapTransport t;
    t.SetTimeoutMs(5000);
    EXPECT_EQ(t.Post(server.BaseUrl() + "/one", "urn:A", "<a/>").Body, "/one");
    EXPECT_EQ(t.Post(server.BaseUrl() + "/two", "urn:A", "<a/>").Body, "/two");
    EXPECT_EQ(t.Post(server.BaseUrl() + "/two", "urn:A", "<slow/>").Body, "/two");
    t.SetTimeoutMs(100);
    EXPECT_THROW(t.Post(server.BaseUrl() + "/two", "urn:A", "<slow/>"), ETransportError);
    t.SetTimeoutMs(5000);
    EXPECT_EQ(t.Post(server.BaseUrl() + "/one", "urn:A", "<a/>").Body, "/one");
    t.SetTimeoutMs(100);
    EXPECT_THROW(t.Post(server.BaseUrl() + "/one", "urn:A", "<slow/>"), ETransportError);
}

// Begin puts the whole request on a kept-open connection without waiting;
// Finish, on another thread, gets its answer. A refused connection fails the
// call, and the next one opens a fresh connection.
TEST(SoapTransport, BeginSendsAtOnceAndFinishTakesTheAnswerOnAnotherThread) {
    TStubExchange server;
    server.OnOther([](const TStubExchange::TRequest& r) { return TStubExchange::TReply{200, r.Body}; });
    const std::string url = server.BaseUrl() + "/svc";
    TSoapTransport t;
    EXPECT_EQ(t.Post(url, "urn:A", "<open/>").Body, "<open/>");

    t.Begin(url, "urn:A", "<ahead/>");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Received().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.Received().size(), 2u) << "Begin left the request unsent";
    EXPECT_EQ(server.Received().back().Body, "<ahead/>");
    THttpAnswer answer;
    std::thread([&] { answer = t.Finish(); }).join();
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "<ahead/>");
    EXPECT_EQ(t.ConnectionsOpened(), 1);
    EXPECT_THROW(t.Finish(), ETransportError);  // nothing under way

    TDeadPort dead;
    ASSERT_NE(dead.Port, 0);
    const std::string deadUrl = "http://127.0.0.1:" + std::to_string(dead.Port) + "/svc";
    EXPECT_THROW(
        {
            t.Begin(deadUrl, "urn:A", "<lost/>");
            t.Finish();
        },
        ETransportError);
    EXPECT_EQ(t.Post(url, "urn:B", "<after/>").Body, "<after/>");
    EXPECT_EQ(t.ConnectionsOpened(), 2);
    EXPECT_EQ(server.Received().size(), 3u);
}

}  // namespace
