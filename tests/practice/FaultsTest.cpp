// Faults planned through the control interface, seen by a SOAP client: each
// kind, "until cleared", running the call behind a lost answer, and the
// exchange's 406 limit on data requests.
#include "PracticeFaults.h"
#include "PracticeFixture.h"

#include <curl/curl.h>

#include <map>

namespace torvex::test {
namespace {

class FaultsTest : public TPracticeFixture {
protected:
    std::string PricesInner(int64_t market) const {
        return "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" "
               "NumberAgainstPricesRequired=\"3\"><MarketIds>" +
               std::to_string(market) + "</MarketIds></getPricesRequest>";
    }
    void AddFault(const std::string& json) const { Control("faults/add", json); }
    TReply Balances(TSoapClient& client, const std::string& header = Header()) const {
        return client.Secure("GetAccountBalances", "<getAccountBalancesRequest/>", header);
    }
};

// A raw call with libcurl, which reports what went wrong on the wire.
struct TCurlReply {
    CURLcode Rc = CURLE_OK;
    long Status = 0;
    std::string Body;
};

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

TCurlReply CurlPost(const std::string& url, const std::string& body, const char* acceptEncoding,
                    long timeoutMs = 30000) {
    CURL* curl = curl_easy_init();
    TCurlReply r;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (acceptEncoding)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, acceptEncoding);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.Body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    r.Rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

TEST_F(FaultsTest, EachKindIsWhatTheNextCallSees) {
    const std::string url = Server->BaseUrl() + kSecure;
    const std::string balances = Envelope("GetAccountBalances", "<getAccountBalancesRequest/>");
    struct TCase {
        const char* Fault;
        CURLcode Rc;
        long Status;
        const char* InBody;  // "" when nothing is to be read
    };
    const TCase cases[] = {
        {R"({"kind":"http500"})", CURLE_OK, 500, "<faultcode>soap:Server</faultcode>"},
        {R"({"kind":"http","code":503})", CURLE_OK, 503, "unavailable"},
        {R"({"kind":"soapFault","faultcode":"soap:Client","text":"Bad <request>"})", CURLE_OK, 500,
         "<faultcode>soap:Client</faultcode><faultstring>Bad &lt;request&gt;</faultstring>"},
        {R"({"kind":"status","code":406})", CURLE_OK, 200, "Code=\"406\" Description=\"PunterIsBlacklisted\""},
        {R"({"kind":"malformed"})", CURLE_OK, 200, "<ReturnStatus Code=\"0"},
        {R"({"kind":"canned","body":"<x>canned</x>"})", CURLE_OK, 200, "<x>canned</x>"},
        {R"({"kind":"drop"})", CURLE_GOT_NOTHING, 0, ""},
        {R"({"kind":"close"})", CURLE_PARTIAL_FILE, 200, ""},
        {R"({"kind":"reset"})", CURLE_RECV_ERROR, 200, ""},
        {R"({"kind":"gzipCorrupt"})", CURLE_BAD_CONTENT_ENCODING, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        AddFault(std::string(c.Fault).insert(1, "\"operation\":\"GetAccountBalances\","));
        const TCurlReply r = CurlPost(url, balances, "gzip");
        EXPECT_EQ(r.Rc, c.Rc) << curl_easy_strerror(r.Rc);
        EXPECT_EQ(r.Status, c.Status);
        if (*c.InBody) {
            EXPECT_NE(r.Body.find(c.InBody), std::string::npos) << r.Body;
        }
        // The fault is used up: the next call is served.
        const TCurlReply next = CurlPost(url, balances, "gzip");
        EXPECT_EQ(next.Rc, CURLE_OK);
        EXPECT_NE(next.Body.find("Code=\"0\""), std::string::npos) << next.Body;
    }
    EXPECT_EQ(Control("faults"), "[]");
}

TEST_F(FaultsTest, TruncatedGzipEndsBeforeTheEnvelopeDoes) {
    AddFault(R"({"operation":"GetAccountBalances","kind":"gzipTruncated"})");
    const TCurlReply r = CurlPost(Server->BaseUrl() + kSecure, Envelope("GetAccountBalances", "<getAccountBalancesRequest/>"),
                                  "gzip");
    // Whether the reader notices the missing end or not, it never gets a whole envelope.
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body.find("</soap:Envelope>"), std::string::npos) << r.Body;
    pugi::xml_document d;
    EXPECT_FALSE(d.load_string(r.Body.c_str()));
}

TEST_F(FaultsTest, UntilClearedHitsEveryCallOfItsOperationOnly) {
    const TMarketIds m = Market(3, 3);
    AddFault(R"({"operation":"GetPrices","kind":"status","code":2,"untilCleared":true})");
    EXPECT_NE(Control("faults").find("\"untilCleared\":true"), std::string::npos);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 2);
    EXPECT_EQ(Balances(*Soap).Code, 0);
    Control("faults/clear");
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0);

    // "*" and a count hit any operation that many times.
    AddFault(R"({"kind":"http","code":502,"count":2})");
    EXPECT_EQ(Balances(*Soap).Status, 502);
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Status, 502);
    EXPECT_EQ(Balances(*Soap).Code, 0);

    // Wrong plans are refused and plan nothing.
    for (const char* bad : {R"({"kind":"http","code":200})", R"({"kind":"soapFault","faultcode":"soap:Nope"})",
                            R"({"kind":"delay","untilCleared":true,"count":2})",
                            R"({"operation":"InfoPage","kind":"status","code":1})",
                            R"({"operation":"GetPrices","kind":"singleWriteRows"})", R"({"kind":"reset","count":0})"})
        EXPECT_THROW(AddFault(bad), std::runtime_error) << bad;
    EXPECT_EQ(Control("faults"), "[]");
}

// A lost answer need not mean a call that did nothing: with "run" (and for
// the kinds that damage an answer on its way) the order is placed.
TEST_F(FaultsTest, LostAnswersOfCallsThatRan) {
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[]", "[]");
    const std::string place = PlaceInner(OrderXml(sel, "2", "500", 1));

    AddFault(R"({"operation":"PlaceOrdersNoReceipt","kind":"drop"})");
    EXPECT_EQ(Soap->Secure("PlaceOrdersNoReceipt", place).Status, 0);
    EXPECT_EQ(Control("orders"), "[]");  // a plain drop runs nothing

    const std::pair<const char*, int> lost[] = {
        {R"({"operation":"PlaceOrdersNoReceipt","kind":"drop","run":true})", 1},
        {R"({"operation":"PlaceOrdersNoReceipt","kind":"http500","run":true})", 2},
        {R"({"operation":"PlaceOrdersNoReceipt","kind":"reset"})", 3},
        {R"({"operation":"PlaceOrdersNoReceipt","kind":"gzipCorrupt"})", 4},
    };
    for (const auto& [fault, placed] : lost) {
        SCOPED_TRACE(fault);
        AddFault(fault);
        TSoapClient client(Server->BaseUrl());
        const TReply r = client.Secure("PlaceOrdersNoReceipt", place);
        EXPECT_NE(r.Code, 0);
        const auto orders = practice::TJson::Parse(Control("orders"));
        EXPECT_EQ(orders.Items.size(), static_cast<size_t>(placed));
    }
    // The request log tells which calls met a fault.
    const std::string log = Control("log");
    EXPECT_NE(log.find("\"injected\":\"reset\""), std::string::npos);
    EXPECT_NE(log.find("\"injected\":\"drop\"}"), std::string::npos);
}

TEST_F(FaultsTest, DelayHoldsTheAnswerThenRunsTheCall) {
    AddFault(R"({"operation":"GetAccountBalances","kind":"delay","ms":1,"count":3})");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Balances(*Soap).Code, 0);
    EXPECT_EQ(Control("faults"), "[]");
}

TEST_F(FaultsTest, AHungExchangeServesWhatItHeldOnceItResumes) {
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[]", "[]");
    const std::string url = Server->BaseUrl() + kSecure;
    const std::string place = Envelope("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "2", "500", 1)));
    EXPECT_EQ(Control("server/hang", R"({"ms":1500})"), R"({"ms":1500})");
    // The caller gives up; the control interface still answers meanwhile.
    EXPECT_EQ(CurlPost(url, place, nullptr, 300).Rc, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Control("orders"), "[]");
    // Resumed, the held call runs: an order the caller never heard of.
    EXPECT_TRUE(WaitFor([&] { return practice::TJson::Parse(Control("orders")).Items.size() == 1; }, 10000));
    const TCurlReply after = CurlPost(url, Envelope("GetAccountBalances", "<getAccountBalancesRequest/>"), nullptr);
    EXPECT_EQ(after.Rc, CURLE_OK);
    EXPECT_EQ(after.Status, 200);
    EXPECT_THROW(Control("server/hang", R"({"ms":-1})"), std::exception);
}

TEST_F(FaultsTest, AnOutageRefusesConnectionsThenTheSamePortServesTheSameBooks) {
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    Book(sel, "[]", "[]");
    EXPECT_EQ(Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(sel, "2", "500", 1))).Code, 0);
    const std::string url = Server->BaseUrl() + kSecure;
    const std::string balances = Envelope("GetAccountBalances", "<getAccountBalancesRequest/>");
    Control("server/outage", R"({"ms":1500})");
    EXPECT_EQ(CurlPost(url, balances, nullptr, 2000).Rc, CURLE_COULDNT_CONNECT);
    // A connection kept alive from before went with it.
    EXPECT_EQ(Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>").Status, 0);
    EXPECT_TRUE(WaitFor([&] { return CurlPost(url, balances, nullptr, 2000).Rc == CURLE_OK; }, 10000));
    const auto orders = practice::TJson::Parse(Control("orders"));
    ASSERT_EQ(orders.Items.size(), 1u);
    EXPECT_EQ(orders.Items[0].Decimal("unmatched", 2), 200);
}

class RateLimitTest : public FaultsTest {
protected:
    void SetUp() override {
        FaultsTest::SetUp();
        // Counted on the manual clock, so that the test decides where seconds end.
        Control("faults/ratelimit", R"({"enabled":true,"clock":"exchange","blockMs":5000})");
    }
};

TEST_F(RateLimitTest, TwentyOneDataRequestsInOneSecondBlockTheUser) {
    const TMarketIds m = Market(3, 3);
    const std::string orders = "<listOrdersChangedSinceRequest><SequenceNumber>0</SequenceNumber>"
                               "</listOrdersChangedSinceRequest>";
    const std::string trades = "<listSelectionTradesRequest currency=\"GBP\"><selectionRequests selectionId=\"" +
                               std::to_string(m.Selections[0]) + "\"/></listSelectionTradesRequest>";
    Control("clock/advance", R"({"ms":100})");  // 12:00:00.100
    // Prices, order polls and trades count together; other calls do not.
    for (int i = 0; i < 20; ++i) {
        const TReply r = i % 3 == 0   ? Soap->ReadOnly("GetPrices", PricesInner(m.Market))
                         : i % 3 == 1 ? Soap->Secure("ListOrdersChangedSince", orders)
                                      : Soap->ReadOnly("ListSelectionTrades", trades);
        ASSERT_EQ(r.Code, 0) << i;
        ASSERT_EQ(Balances(*Soap).Code, 0);
    }
    const TReply over = Soap->ReadOnly("GetPrices", PricesInner(m.Market));
    EXPECT_EQ(over.Code, 406);
    EXPECT_EQ(Attr(over.One("ReturnStatus"), "Description"), "PunterIsBlacklisted");
    // Blocked: every call of that user, for the rest of the second and five more.
    EXPECT_EQ(Balances(*Soap).Code, 406);
    EXPECT_EQ(Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(OrderXml(m.Selections[0], "2", "500", 1))).Code, 406);
    EXPECT_EQ(Control("orders"), "[]");
    EXPECT_EQ(Balances(*Soap, Header("alice", "a")).Code, 0);  // other users are not
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market), Header("alice", "a")).Code, 0);
    Control("clock/advance", R"({"ms":5899})");  // 12:00:05.999
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 406);
    Control("clock/advance", R"({"ms":1})");  // 12:00:06
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0);
    EXPECT_EQ(Balances(*Soap).Code, 0);
}

TEST_F(RateLimitTest, TwentyInEveryCalendarSecondIsNeverLimited) {
    const TMarketIds m = Market(3, 3);
    // Twenty at the end of one second and twenty at the start of the next:
    // forty within a few milliseconds, but never more than twenty in one second.
    Control("clock/advance", R"({"ms":990})");
    for (int second = 0; second < 4; ++second) {
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0) << second << " " << i;
        Control("clock/advance", R"({"ms":20})");
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0) << second << " " << i;
        Control("clock/advance", R"({"ms":1980})");
    }
}

TEST_F(RateLimitTest, SwitchedOffOrRaisedItLetsMoreThrough) {
    const TMarketIds m = Market(3, 3);
    TPracticeServer real({"--seed", "1"});  // a real clock limits from the start, unless told not to
    EXPECT_NE(real.Control("faults/ratelimit").find("\"enabled\":true"), std::string::npos);
    TPracticeServer demo({"--seed", "1", "--no-rate-limit"});
    EXPECT_NE(demo.Control("faults/ratelimit").find("\"enabled\":false"), std::string::npos);

    EXPECT_EQ(Control("faults/ratelimit", R"({"enabled":false})"),
              R"({"enabled":false,"perSecond":20,"blockMs":5000,"clock":"exchange"})");
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0);
    Control("faults/ratelimit", R"({"enabled":true,"perSecond":40,"reset":true})");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0);
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 406);
    Control("faults/ratelimit", R"({"reset":true})");
    EXPECT_EQ(Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code, 0);
    EXPECT_THROW(Control("faults/ratelimit", R"({"clock":"sundial"})"), std::runtime_error);
    EXPECT_THROW(Control("faults/ratelimit", R"({"perSecond":0})"), std::runtime_error);
}

// A burst as a client meets it: 61 calls within two seconds have more than
// 20 in one calendar second wherever the seconds fall, so the 21st of the
// busiest second is refused. Spread on the exchange's clock, so that the
// machine's pace does not decide where the calls land.
TEST_F(RateLimitTest, ABurstOfSixtyOneInTwoSecondsIsCaughtWhereverTheSecondsFall) {
    const TMarketIds m = Market(3, 3);
    for (const int64_t phaseMs : {0, 500, 990}) {
        SCOPED_TRACE(phaseMs);
        Control("faults/ratelimit", R"({"reset":true})");
        const int64_t now = std::stoll(JsonField(Control("clock"), "unixMs"));
        const int64_t start = (now / 1000 + 10) * 1000 + phaseMs;
        Control("clock/set", "{\"unixMs\":" + std::to_string(start) + "}");
        constexpr int64_t kStepMs = 33;  // 60 steps: 1.98 s
        std::map<int64_t, int> perSecond;
        int expectedFirst = -1, firstRefused = -1;
        for (int i = 0; i < 61; ++i) {
            if (++perSecond[(start + i * kStepMs) / 1000] == 21 && expectedFirst < 0)
                expectedFirst = i;
            if (Soap->ReadOnly("GetPrices", PricesInner(m.Market)).Code == 406 && firstRefused < 0)
                firstRefused = i;
            Control("clock/advance", "{\"ms\":" + std::to_string(kStepMs) + "}");
        }
        ASSERT_GE(expectedFirst, 20);
        EXPECT_EQ(firstRefused, expectedFirst);
    }
}

// The limiter itself, beside its edges: the second boundary and the block.
TEST(RateLimiter, CountsCalendarSecondsPerUser) {
    practice::TRateLimiter limiter;
    limiter.SetConfig({true, 3, 1000, true});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(limiter.Refuse("a", true, 10999));
    EXPECT_FALSE(limiter.Refuse("a", false, 10999));  // not a data request
    EXPECT_FALSE(limiter.Refuse("b", true, 10999));
    EXPECT_FALSE(limiter.Refuse("a", true, 11000));  // a new second
    EXPECT_FALSE(limiter.Refuse("a", true, 11500));
    EXPECT_FALSE(limiter.Refuse("a", true, 11999));
    EXPECT_TRUE(limiter.Refuse("a", true, 11999));
    EXPECT_TRUE(limiter.Refuse("a", false, 12999));  // blocked to 13.000
    EXPECT_FALSE(limiter.Refuse("a", false, 13000));
    EXPECT_FALSE(limiter.Refuse("a", true, 13000));
}

}  // namespace
}  // namespace torvex::test
