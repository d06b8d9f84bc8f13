/*
 * Runs the exchange client and the login functions built on it against a stub HTTP server on this
 * computer, checking both the requests sent and what is made of the answers. A test scripts an
 * answer per operation, makes the call, then reads the requests back from the stub in the order
 * they arrived. Scripting must come before the call, and a later script for the same operation
 * takes the place of the earlier one. Tests about idle time or log age install a manual clock,
 * while those about time-outs wait in real time. The facade test changes endpoints shared by the
 * whole process and puts them back at its end.
 */
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/Transport.h"
#include "core/platform/Clock.h"
#include "core/exchange/StubExchange.h"
#include "support/ClockScope.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace torvex;
using torvex::test::TStubExchange;

namespace {

// The text lives in a static string, so the returned pointer outlasts the call but is good only
// until the next call rewrites it.
const char* BalanceAttrs(const char* currency = "GBP") {
    static std::string s;
    s = std::string("Currency=\"") + currency +
        "\" Balance=\"120.5\" Exposure=\"10\" AvailableFunds=\"110.456\" Credit=\"0\"";
    return s.c_str();
}

TEndpoints StubEndpoints(const TStubExchange& stub) {
    TEndpoints e;
    // The last argument of Login picks one of these two addresses; both lead to the stub, so
    // either choice works.
    e.ApiUrl[0] = e.ApiUrl[1] = stub.BaseUrl();
    e.WebUrl = stub.BaseUrl();
    return e;
}

struct THeaderSeen {
    std::map<std::string, std::string> Attrs;
    // The map sorts its keys, so the order in which the attributes were sent has to be kept
    // separately.
    std::vector<std::string> Order;
};

THeaderSeen HeaderOf(const std::string& body) {
    pugi::xml_document doc;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so can't be
    // used in a function that returns one.
    EXPECT_TRUE(doc.load_string(body.c_str()));
    THeaderSeen seen;
    // pugixml does not resolve namespaces, so the prefix is simply part of the element name and
    // must match literally.
    auto h = doc.document_element().child("soap:Header").child("ExternalApiHeader");
    EXPECT_STREQ(h.attribute("xmlns").value(), "http://www.GlobalBettingExchange.com/ExternalAPI/");
    for (auto a : h.attributes()) {
        // To pugixml a namespace declaration is an ordinary attribute; left in, it would show up
        // in Order and break the comparison of the header fields.
        if (std::string(a.name()) == "xmlns")
            continue;
        seen.Attrs[a.name()] = a.value();
        seen.Order.push_back(a.name());
    }
    return seen;
}

class CallFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Login works by asking for the account balances, so without this answer no test could log
        // in. Tests that need another outcome script over it.
        Stub.OnAnswer("GetAccountBalances", "", BalanceAttrs());
        Api.SetEndpoints(StubEndpoints(Stub));
    }
    TStubExchange Stub;
    TBetfairAPI Api;
};

}  // namespace

TEST_F(CallFrame, LoginSendsCredentialsInTheHeaderAndLearnsTheCurrency) {
    // The password holds characters that XML reserves. HeaderOf parses the body again, so getting
    // the same text back shows that it was escaped properly on the way out.
    ASSERT_TRUE(Api.Login("alice", "s3cret&<\"", 0));
    EXPECT_TRUE(Api.IsLoggedIn());
    EXPECT_EQ(Api.CurrencyCode(), "GBP");
    EXPECT_EQ(Api.CurrencySymbol(), "\xC2\xA3");
    EXPECT_DOUBLE_EQ(Api.MinStake(), 0.5);

    auto got = Stub.Received();
    // Logging in takes a single request: the balance call both proves the credentials and brings
    // the currency.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Path, "/v2.0/Secure/SecureService.asmx");
    EXPECT_EQ(got[0].Action,
              "\"http://www.GlobalBettingExchange.com/ExternalAPI/GetAccountBalances\"");
    EXPECT_EQ(got[0].Headers.find("Content-Type")->second, "text/xml; charset=utf-8");
    EXPECT_EQ(got[0].Headers.find("Accept-Encoding")->second, "gzip, deflate");
    const auto h = HeaderOf(got[0].Body);
    EXPECT_EQ(h.Order, (std::vector<std::string>{"version", "languageCode", "username", "password",
                                                 "applicationIdentifier"}));
    EXPECT_EQ(h.Attrs.at("version"), "2.0");
    EXPECT_EQ(h.Attrs.at("languageCode"), "en");
    EXPECT_EQ(h.Attrs.at("username"), "alice");
    EXPECT_EQ(h.Attrs.at("password"), "s3cret&<\"");
    EXPECT_EQ(h.Attrs.at("applicationIdentifier"), "Torvex 1.65");
    EXPECT_NE(got[0].Body.find("<GetAccountBalances xmlns=\"http://www.GlobalBettingExchange.com/"
                               "ExternalAPI/\"><getAccountBalancesRequest"),
              std::string::npos);
}

TEST_F(CallFrame, ReadOnlyCallSendsAnEmptyPassword) {
    // Prices come back without trailing zeros, so 1.020 reads 1.02 in the result. Pairs are
    // separated by a line break, with none after the last.
    Stub.OnAnswer("GetOddsLadder",
                  "<Ladder price=\"1.01\" representation=\"1.01\"/>"
                  "<Ladder price=\"1.020\" representation=\"1.02\"/>"
                  "<Ladder price=\"1000\" representation=\"1000\"/>");
    ASSERT_TRUE(Api.Login("alice", "pw", 0));
    std::string ladder;
    ASSERT_TRUE(Api.GetOddsLadder(1, ladder));
    EXPECT_EQ(ladder, "1.01;1.01\r\n1.02;1.02\r\n1000;1000");
    auto got = Stub.Received();
    // The first request is the login, so the ladder call is the second.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Path, "/v2.0/ReadOnlyService.asmx");
    const auto h = HeaderOf(got[1].Body);
    // The attribute must be present yet empty: the count tells an empty password from one left
    // out, and the user name is still sent.
    ASSERT_EQ(h.Attrs.count("password"), 1u);
    EXPECT_EQ(h.Attrs.at("password"), "");
    EXPECT_EQ(h.Attrs.at("username"), "alice");
    EXPECT_NE(got[1].Body.find("<getOddsLadderRequest PriceFormat=\"1\""), std::string::npos);
}

TEST_F(CallFrame, NonZeroReturnStatusRaisesTheExchangesDescriptionAndCode) {
    // This takes the place of the fixture's good answer, so the login itself meets the refusal.
    Stub.OnAnswer("GetAccountBalances", TStubExchange::Status(1000, "InvalidUsername"));
    try {
        Api.Login("nobody", "pw", 0);
        FAIL() << "no exception";
    } catch (const EExchangeError& e) {
        EXPECT_STREQ(e.what(), "InvalidUsername. Error code: 1000");
        EXPECT_EQ(e.Code(), 1000);
    }
    // A refused login must leave no trace: the name tried is not kept, so the client does not look
    // half logged in.
    EXPECT_FALSE(Api.IsLoggedIn());
    EXPECT_EQ(Api.UserName(), "");
}

// The right response element with nothing inside makes Login return false without throwing. An
// answer that lacks the response element altogether is an error, as the next test shows.
TEST_F(CallFrame, AnswerWithoutResultIsNoResponse) {
    Stub.On("GetAccountBalances", [](const TStubExchange::TRequest&) {
        return TStubExchange::TReply{
            200,
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<GetAccountBalancesResponse xmlns=\"http://www.GlobalBettingExchange.com/"
            "ExternalAPI/\"/></soap:Body></soap:Envelope>"};
    });
    EXPECT_FALSE(Api.Login("alice", "pw", 0));
    EXPECT_FALSE(Api.IsLoggedIn());
}

TEST_F(CallFrame, FaultsAndHttpErrorsGiveTextsATraderCanActOn) {
    struct TCase {
        TStubExchange::TReply Reply;
        // Fragments that must all occur in the message, in whatever order; the full wording is
        // left free.
        std::vector<std::string> Expected;
    } cases[] = {
        {{500,
          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
          "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Server was unable to read "
          "request.</faultstring></soap:Fault></soap:Body></soap:Envelope>"},
         {"rejected the GetAccountBalances request", "Server was unable to read request.",
          "Client", "HTTP 500"}},
        {{503, "Service Unavailable", "text/plain"}, {"HTTP 503", "Service Unavailable"}},
        {{200, "<html>maintenance</html>", "text/html"}, {"not a SOAP message", "maintenance"}},
        {{200, "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<soap:Body><Other/></soap:Body></soap:Envelope>"},
         {"holds no GetAccountBalancesResponse"}},
    };
    for (const auto& c : cases) {
        Stub.On("GetAccountBalances", [&](const TStubExchange::TRequest&) { return c.Reply; });
        try {
            Api.Login("alice", "pw", 0);
            // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and
            // skip the remaining cases.
            ADD_FAILURE() << "no exception for " << c.Reply.Body;
        } catch (const ETransportError& e) {
            for (const auto& part : c.Expected)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
                    << e.what() << " lacks " << part;
        }
    }
}

TEST(CallFrameTransport, RefusedConnectionNamesWhatFailed) {
    int port = 0;
    {
        // The stub is destroyed at the end of this block, before the login, so nothing should be
        // listening on its port when the client connects.
        TStubExchange gone;  // a port that was just free again
        // The search runs from the end because the scheme has a colon too; what follows the last
        // one is the port.
        port = std::stoi(gone.BaseUrl().substr(gone.BaseUrl().rfind(':') + 1));
    }
    TBetfairAPI api;
    TEndpoints e;
    e.ApiUrl[0] = "http://127.0.0.1:" + std::to_string(port);
    api.SetEndpoints(e);
    try {
        api.Login("alice", "pw", 0);
        FAIL() << "no exception";
    } catch (const ETransportError& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
}

TEST(CallFrameTransport, PlainHttpIsRefusedForAHostOffThisComputer) {
    TBetfairAPI api;
    TEndpoints e;
    // Only the second address is set, and the login below passes 1 to choose it. The address is
    // rejected for its scheme, so no answer from that host is needed.
    e.ApiUrl[1] = "http://api.example.com";
    api.SetEndpoints(e);
    try {
        api.Login("alice", "pw", 1);
        FAIL() << "no exception";
    } catch (const ETransportError& e) {
        EXPECT_NE(std::string(e.what()).find("must use https"), std::string::npos) << e.what();
    }
    // Plain http passes only for loopback hosts, in name, IPv4 or bracketed IPv6 form; any other
    // host needs https.
    for (const char* ok : {"https://api.betdaq.com", "http://127.0.0.1:8080", "http://localhost",
                           "http://[::1]:99"})
        EXPECT_NO_THROW(CheckEndpointUrl(ok)) << ok;
    // A private network address does not count as this computer, and a missing scheme or an empty
    // text is refused as well.
    for (const char* bad : {"http://10.0.0.1", "ftp://api.betdaq.com", "api.betdaq.com", ""})
        EXPECT_THROW(CheckEndpointUrl(bad), ETransportError) << bad;
}

TEST_F(CallFrame, UnknownCurrencyKeepsTheMinimumStakeAndClearsTheSymbol) {
    Stub.OnAnswer("GetAccountBalances", "", BalanceAttrs("XYZ"));
    ASSERT_TRUE(Api.Login("alice", "pw", 0));
    // 2.0 is the value a new client starts with; an unknown code leaves it alone, though the code
    // itself is still stored.
    EXPECT_DOUBLE_EQ(Api.MinStake(), 2.0);
    EXPECT_EQ(Api.CurrencySymbol(), "");
    EXPECT_EQ(Api.CurrencyCode(), "XYZ");

    // LoginLocal takes the currency from its argument instead of asking the exchange. The
    // lower-case code is found all the same.
    ASSERT_TRUE(Api.LoginLocal("alice", "pw", "sgd", 0));
    EXPECT_DOUBLE_EQ(Api.MinStake(), 1.0);
    EXPECT_EQ(Api.CurrencySymbol(), "SG$");
    ASSERT_TRUE(Api.LoginLocal("alice", "pw", "ZZZ", 0));
    EXPECT_DOUBLE_EQ(Api.MinStake(), 1.0);  // as it was
    EXPECT_EQ(Api.CurrencySymbol(), "");
}

// Callers may pass a code in any case, and must be ready for null when the code is unknown or
// empty.
TEST(Currencies, TableIsSearchedByUpperCasedCode) {
    struct {
        const char* Code;
        const char* Symbol;
        double MinStake;
    } cases[] = {{"gbp", "\xC2\xA3", 0.5}, {"EUR", "\xE2\x82\xAC", 0.5}, {"Hkd", "HK$", 0.5},
                 {"SEK", "SEK", 0.5},      {"SGD", "SG$", 1.0}};
    for (const auto& c : cases) {
        const TBFCurrency* found = FindCurrency(c.Code);
        ASSERT_NE(found, nullptr) << c.Code;
        EXPECT_STREQ(found->Symbol, c.Symbol);
        EXPECT_DOUBLE_EQ(found->MinStake, c.MinStake);
    }
    EXPECT_EQ(FindCurrency("XYZ"), nullptr);
    EXPECT_EQ(FindCurrency(""), nullptr);
}

TEST_F(CallFrame, BalanceAndLogout) {
    ASSERT_TRUE(Api.Login("alice", "pw", 0));
    double funds = 0;
    ASSERT_TRUE(Api.GetBalance(funds));
    // The figure is AvailableFunds, not Balance, which is 120.5 in the same answer. It is not
    // rounded at this level.
    EXPECT_DOUBLE_EQ(funds, 110.456);
    // Logging out wipes the stored name and password as well as the logged-in state.
    Api.Logout();
    EXPECT_FALSE(Api.IsLoggedIn());
    EXPECT_EQ(Api.UserName(), "");
    EXPECT_EQ(Api.Password(), "");
}

TEST_F(CallFrame, GzipAnswerIsDecoded) {
    Stub.On("GetAccountBalances", [](const TStubExchange::TRequest&) {
        TStubExchange::TReply r{200, TStubExchange::Envelope("GetAccountBalances", "",
                                                             BalanceAttrs("EUR"))};
        r.Gzip = true;
        return r;
    });
    ASSERT_TRUE(Api.Login("alice", "pw", 0));
    EXPECT_EQ(Api.CurrencyCode(), "EUR");
}

TEST_F(CallFrame, ConnectionIsKeptAcrossCallsAndRenewedAfterAMinuteIdle) {
    // Idle time is measured on this clock, so a minute passes without waiting. The scope must stay
    // alive for the rest of the test.
    auto clock = std::make_shared<TManualClock>();
    test::TClockScope clockScope(clock);
    ASSERT_TRUE(Api.Login("alice", "pw", 0));
    double funds;
    ASSERT_TRUE(Api.GetBalance(funds));
    // 59 seconds since the last call is within the limit, so the connection is used again; the 61
    // seconds further down are beyond it.
    clock->Advance(59);
    ASSERT_TRUE(Api.GetBalance(funds));
    EXPECT_EQ(Api.ConnectionsOpened(), 1);
    clock->Advance(61);
    ASSERT_TRUE(Api.GetBalance(funds));
    EXPECT_EQ(Api.ConnectionsOpened(), 2);
    auto got = Stub.Received();
    ASSERT_EQ(got.size(), 4u);
    // The client's port identifies its connection: the login and the first two balance calls share
    // one, and the fourth request comes from another.
    EXPECT_EQ(got[0].RemotePort, got[2].RemotePort);
    EXPECT_NE(got[2].RemotePort, got[3].RemotePort);
}

TEST_F(CallFrame, ShortTimeOutEndsTheCallWithATimeOutError) {
    TEndpoints e = StubEndpoints(Stub);
    // The answer is held back for 400 ms, well past this limit, and the limit must also be named
    // in the error text.
    e.CallTimeoutMs = 150;
    Api.SetEndpoints(e);
    Stub.On("GetAccountBalances", [](const TStubExchange::TRequest&) {
        TStubExchange::TReply r{200, TStubExchange::Envelope("GetAccountBalances", "",
                                                             BalanceAttrs())};
        r.DelayMs = 400;
        return r;
    });
    try {
        Api.Login("alice", "pw", 0);
        FAIL() << "no exception";
    } catch (const ETransportError& e) {
        EXPECT_NE(std::string(e.what()).find("did not answer within 150 ms"), std::string::npos)
            << e.what();
    }
}

// ExchangeLogin asks for the balances and then for the odds ladder, and both must succeed. Here
// the balances are fine and the ladder is refused, so the ladder's error has to reach the caller.
TEST(Facade, LoginFailsWithTheExchangesMessageWhenTheLadderCallFails) {
    TStubExchange stub;
    stub.OnAnswer("GetAccountBalances", "", BalanceAttrs("USD"));
    stub.OnAnswer("GetOddsLadder", TStubExchange::Status(2, "SystemError"));
    // The endpoints are global, so they are saved here and restored in the last line; otherwise
    // later tests would call a stub that no longer exists.
    const TEndpoints saved = ExchangeEndpoints();
    ExchangeSetEndpoints(StubEndpoints(stub));
    double minStake = 0;
    std::string code, symbol;
    try {
        ExchangeLogin("alice", "pw", 0, minStake, code, symbol);
        ADD_FAILURE() << "no exception";
    } catch (const EExchangeError& e) {
        EXPECT_STREQ(e.what(), "SystemError. Error code: 2");
    }

    // With only the ladder answer changed, the same login succeeds, so the failed attempt left
    // nothing behind that blocks a second one.
    stub.OnAnswer("GetOddsLadder", "<Ladder price=\"1.01\" representation=\"1.01\"/>");
    ASSERT_TRUE(ExchangeLogin("alice", "pw", 0, minStake, code, symbol));
    EXPECT_EQ(code, "USD");
    EXPECT_EQ(symbol, "$");
    EXPECT_DOUBLE_EQ(minStake, 0.5);
    EXPECT_DOUBLE_EQ(ExchangeMinStake(), 0.5);
    // One login serves both clients: the orders client gets the credentials too, and the logout
    // below must end both.
    EXPECT_TRUE(OrdersClient()->IsLoggedIn());
    EXPECT_EQ(OrdersClient()->Password(), "pw");
    std::string balance;
    ASSERT_TRUE(ExchangeGetBalance(balance));
    // The facade rounds to two decimals, so 110.456 available becomes 110.46.
    EXPECT_EQ(balance, "0;110.46");
    EXPECT_TRUE(ExchangeLogout());
    EXPECT_FALSE(MainClient()->IsLoggedIn());
    EXPECT_FALSE(OrdersClient()->IsLoggedIn());
    ExchangeSetEndpoints(saved);
}

TEST_F(CallFrame, PlaceAndUpdateUseTheLongerTimeOutAndAreNeverSentTwice) {
    TEndpoints e = StubEndpoints(Stub);
    // Each answer below takes 300 ms, which is too long for an ordinary call but well within the
    // limit for orders. The outcome therefore shows which limit a call used.
    e.CallTimeoutMs = 100;
    e.OrderTimeoutMs = 3000;
    Api.SetEndpoints(e);
    ASSERT_TRUE(Api.LoginLocal("alice", "pw", "GBP", 0));
    auto late = [](const std::string& op, const std::string& inner) {
        // Captured by value, because the handler runs long after late has returned and its
        // reference parameters are gone.
        return [=](const TStubExchange::TRequest&) {
            TStubExchange::TReply r(200, TStubExchange::Envelope(op, inner));
            r.DelayMs = 300;
            return r;
        };
    };
    Stub.On("PlaceOrdersNoReceipt",
            late("PlaceOrdersNoReceipt",
                 "<OrderHandles><OrderHandle>3000000001</OrderHandle></OrderHandles><Orders>"
                 "<Order OrderHandle=\"3000000001\" ReturnCode=\"0\" PunterReferenceNumber=\"1\"/>"
                 "</Orders>"));
    Stub.On("UpdateOrdersNoReceipt",
            late("UpdateOrdersNoReceipt",
                 "<Orders><Order BetId=\"3000000001\" ReturnCode=\"0\"/></Orders>"));
    Stub.On("GetAccountBalances", late("GetAccountBalances", ""));

    std::string text;
    // The line starts with selection, price, stake and side, and the result puts the new order
    // handle in front. The 3 is sent as the expected withdrawal sequence number.
    ASSERT_TRUE(Api.PlaceBets("9001;2.5;10;B;0;NONE;CANCEL;1", 3, text));
    EXPECT_EQ(text, "3000000001;9001;2.5;10;B;0");
    // Old price and stake come first, then the new ones after the side: 2.5 and 10 become 2.6 and
    // 12. The result carries the new values.
    ASSERT_TRUE(Api.UpdateBets("3000000001;9001;2.5;10;NONE;B;2.6;12;IP;0", 3, text));
    EXPECT_EQ(text, "3000000001;9001;2.6;12;B;0");
    double funds;
    // The same 300 ms delay fails here, since a balance call gets only the 100 ms limit.
    EXPECT_THROW(Api.GetBalance(funds), ETransportError);

    // Now the order limit is too short as well, so the next place request reaches the stub but its
    // answer comes too late.
    e.OrderTimeoutMs = 100;
    Api.SetEndpoints(e);
    EXPECT_THROW(Api.PlaceBets("9001;2.5;10;B;0;NONE;CANCEL;1", 3, text), ETransportError);
    // The text still held the update's result; a failed call must empty it, so that no caller
    // takes old handles for new ones.
    EXPECT_EQ(text, "");
    int places = 0;
    for (const auto& r : Stub.Received())
        if (TStubExchange::Operation(r.Action) == "PlaceOrdersNoReceipt")
            ++places;
    EXPECT_EQ(places, 2);  // one per PlaceBets, the timed-out one too, never a retry
    // Two place calls, the timed-out one included, and one update; the failed balance call is not
    // a transaction.
    EXPECT_EQ(Api.TransactionLog().Size(), 3u);

    // What the place request carried, attribute by attribute.
    const std::string body = Stub.Received()[0].Body;
    EXPECT_NE(body.find("<Orders><Order SelectionId=\"9001\" Stake=\"10\" Price=\"2.5\" "
                        "Polarity=\"1\" ExpectedSelectionResetCount=\"0\" "
                        "ExpectedWithdrawalSequenceNumber=\"3\" CancelOnInRunning=\"true\" "
                        "CancelIfSelectionReset=\"true\" WithdrawalRepriceOption=\"2\" "
                        "KillType=\"4\" FillOrKillThreshold=\"0\" RestrictOrderToBroker=\"false\" "
                        "PunterReferenceNumber=\"1\"/></Orders>"
                        "<WantAllOrNothingBehaviour>false</WantAllOrNothingBehaviour>"),
              std::string::npos)
        << body;
    const std::string update = Stub.Received()[1].Body;
    // The exchange is sent the change in stake, not the new stake: 12 - 10 = 2. The price is sent
    // as its new value.
    EXPECT_NE(update.find("<Order BetId=\"3000000001\" DeltaStake=\"2\" Price=\"2.6\" "
                          "ExpectedSelectionResetCount=\"0\" ExpectedWithdrawalSequenceNumber=\"3\" "
                          "CancelOnInRunning=\"false\"/>"),
              std::string::npos)
        << update;
}

TEST_F(CallFrame, PlaceAnswerNamingAnUnknownOrderIsAnError) {
    ASSERT_TRUE(Api.LoginLocal("alice", "pw", "GBP", 0));
    // The answer speaks of reference number 9, but the single order sent was number 1, so the
    // handle can't be tied to any order and must not be guessed.
    Stub.OnAnswer("PlaceOrdersNoReceipt",
                  "<Orders><Order OrderHandle=\"5\" ReturnCode=\"0\" PunterReferenceNumber=\"9\"/>"
                  "</Orders>");
    std::string text;
    try {
        Api.PlaceBets("9001;2.5;10;L;0;IP;REPRICE;0", 0, text);
        FAIL() << "no exception";
    } catch (const ETorvexError& e) {
        EXPECT_STREQ(e.what(),
                     "Unable to get requested bet information by punter reference number.");
    }
    // A line that does not read sends nothing.
    EXPECT_THROW(Api.PlaceBets("9001;2.5;10;L;0;FOREVER;REPRICE;0", 0, text), ETorvexError);
    // Still only the first place request: the line with FOREVER was rejected while being read,
    // before anything was sent.
    EXPECT_EQ(Stub.Received().size(), 1u);
    // An order the exchange does not report on is not taken as placed.
    Stub.OnAnswer("PlaceOrdersNoReceipt", "");
    try {
        Api.PlaceBets("9001;2.5;10;L;0;IP;REPRICE;0", 0, text);
        // An order may still have reached the exchange in this case, so the error says it is not
        // confirmed and names side, stake, price and selection for the trader to look up.
        FAIL() << "no exception";
    } catch (const EBetsRefused& e) {
        EXPECT_NE(std::string(e.what()).find("Lay 10 at 2.5 on selection 9001: not confirmed"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(text, "");
}

TEST(CallFrameTransport, ProxyWithBasicAuthentication) {
    TStubExchange proxy;  // answers in place of the exchange, as a proxy would pass it on
    proxy.OnAnswer("GetAccountBalances", "", BalanceAttrs());
    TBetfairAPI api;
    TEndpoints e;
    // With the proxy on, this address is only named in the request and never contacted directly.
    e.ApiUrl[0] = "http://127.0.0.1:9";
    api.SetEndpoints(e);
    api.SetProxy(true, "127.0.0.1", std::stoi(proxy.BaseUrl().substr(17)), true, "puser", "ppass");
    ASSERT_TRUE(api.Login("alice", "pw", 0));
    auto got = proxy.Received();
    ASSERT_EQ(got.size(), 1u);
    // A proxy needs the full address in the request line, not just the path, to know where to pass
    // the request on.
    EXPECT_EQ(got[0].Target, "http://127.0.0.1:9/v2.0/Secure/SecureService.asmx");
    EXPECT_EQ(got[0].Headers.find("Proxy-Authorization")->second, "Basic cHVzZXI6cHBhc3M=");
    EXPECT_EQ(got[0].Headers.find("Proxy-Connection")->second, "Keep-Alive");

    // Switching the proxy off must take effect on the very next call; the proxy's count staying at
    // 1 shows that it was bypassed.
    api.SetProxy(false, "", 0, false, "", "");
    EXPECT_THROW(api.Login("alice", "pw", 0), ETransportError);  // straight to port 9: refused
    EXPECT_EQ(proxy.Received().size(), 1u);
}

TEST_F(CallFrame, CallLogKeepsFiveMinutesAndSkipsUnloggedCalls) {
    auto clock = std::make_shared<TManualClock>();
    test::TClockScope clockScope(clock);
    Stub.OnAnswer("GetOddsLadder", "<Ladder price=\"1.01\" representation=\"1.01\"/>");
    ASSERT_TRUE(Api.Login("alice", "pw", 0));  // kind 0
    double funds;
    std::string ladder;
    // Balance calls fall at 120, 240, 360 and 480 seconds. At the end the limit lies at 480 - 300
    // = 180, which leaves the last three.
    for (int i = 0; i < 4; ++i) {
        clock->Advance(120);
        ASSERT_TRUE(Api.GetBalance(funds));  // kind 5
        ASSERT_TRUE(Api.GetOddsLadder(1, ladder));  // not logged
    }
    const auto log = Api.CallLog().Snapshot();
    ASSERT_EQ(log.size(), 3u);  // login at 0 and the balance at 120 s are over five minutes old
    for (const auto& c : log) {
        EXPECT_EQ(c.Kind, ckBalance);
        // Times are counted in days, so the limit is converted; the oldest entry kept is 480 - 240
        // = 240 seconds behind the newest.
        EXPECT_LE(log.back().Time - c.Time, SecondsToDays(300));
    }
}
