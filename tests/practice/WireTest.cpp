/*
 * Talks SOAP to the practice server and checks the answers as they appear on the wire: header
 * checks, routing, faults, XML shape, compression and the request log. Two kinds of failure are
 * kept apart throughout. A request that reaches its operation is answered with HTTP 200 and a
 * non-zero return code, while one that cannot be parsed or routed gets HTTP 500 and a SOAP fault.
 * Most tests go through the fixture's Soap client and read a TReply; the compression test uses its
 * own HTTP client to see the raw bytes.
 */
#include "PracticeFixture.h"

#include <zlib.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace torvex::test {
namespace {

class WireTest : public TPracticeFixture {};

// The smallest valid request for each service, this one for the secure service and the next for
// the read-only one.
const char* kBalances = "<getAccountBalancesRequest/>";
const char* kTopLevel = "<listTopLevelEventsRequest/>";

// Takes the attributes as raw text, so a case can leave out the version or the username, or add an
// attribute the server does not know.
std::string HeaderWith(const std::string& attrs) {
    return "<soap:Header><ExternalApiHeader xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\" " + attrs +
           "/></soap:Header>";
}

// The two services differ only over a missing or empty password: the secure one answers 311, the
// read-only one accepts it. A password that is given but wrong is refused with 1000 on both.
TEST_F(WireTest, HeaderIsCheckedAsTheExchangeDoes) {
    struct TCase {
        const char* What;
        bool Secure;
        std::string Header;
        int Code;
    } cases[] = {
        {"no header", true, "", 307},
        {"header of another namespace", true,
         "<soap:Header><ExternalApiHeader xmlns=\"urn:other\" version=\"2\" languageCode=\"en\" username=\"demo\" "
         "password=\"demo\"/></soap:Header>",
         307},
        {"version 2", true, Header("demo", "demo", "2"), 0},
        {"version 2.0", true, Header("demo", "demo", "2.0"), 0},
        {"version 3", true, Header("demo", "demo", "3"), 308},
        {"version empty", true, Header("demo", "demo", ""), 308},
        {"no version", true, HeaderWith("languageCode=\"en\" username=\"demo\" password=\"demo\""), 308},
        {"empty username", true, Header("", "demo"), 309},
        {"no username", true, HeaderWith("version=\"2\" languageCode=\"en\" password=\"demo\""), 309},
        {"secure without password", true, Header("demo", "<none>"), 311},
        {"secure with empty password", true, Header("demo", ""), 311},
        {"unknown user", true, Header("nobody", "demo"), 1000},
        {"wrong password", true, Header("demo", "wrong"), 1000},
        {"read-only without password", false, Header("demo", "<none>"), 0},
        {"read-only with empty password", false, Header("demo", ""), 0},
        {"read-only unknown user", false, Header("nobody", ""), 1000},
        {"read-only wrong password", false, Header("demo", "wrong"), 1000},
        {"unknown header attribute", true,
         HeaderWith("version=\"2\" languageCode=\"en\" username=\"demo\" password=\"demo\" currency=\"GBP\""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The operation changes along with the service, because each of the two is answered on its
        // own service only.
        const TReply r = c.Secure ? Soap->Secure("GetAccountBalances", kBalances, c.Header)
                                  : Soap->ReadOnly("ListTopLevelEvents", kTopLevel, c.Header);
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Code, c.Code) << r.Body;
        // A refused call must not leak data: neither event elements nor the account's currency may
        // be in the answer.
        if (c.Code != 0) {
            EXPECT_TRUE(r.All("EventClassifiers").empty());
            EXPECT_FALSE(r.Result.attribute("Currency"));
        }
    }
}

TEST_F(WireTest, AnswerHasTheExchangesShape) {
    const TReply r = Soap->Secure("GetAccountBalances", kBalances);
    ASSERT_EQ(r.Code, 0);
    EXPECT_EQ(std::string(r.Result.parent().name()), "GetAccountBalancesResponse");
    // pugixml does not resolve namespaces, so the declaration is read like an ordinary attribute.
    EXPECT_EQ(Attr(r.Result.parent(), "xmlns"), kNs);
    const pugi::xml_node status = r.Result.first_child();
    EXPECT_EQ(std::string(status.name()), "ReturnStatus");
    EXPECT_EQ(Attr(status, "Description"), "Success");
    // The id itself is not predictable, so only its form is checked: lower-case hex digits in
    // groups of 8, 4, 4, 4 and 12.
    EXPECT_TRUE(std::regex_match(Attr(status, "CallId"), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // The order of the elements counts as well: ReturnStatus comes first and Timestamp directly
    // after it.
    EXPECT_EQ(std::string(status.next_sibling().name()), "Timestamp");
    // An exact match is possible only while the server's clock stands at this instant. The
    // fraction has seven digits, not three.
    EXPECT_EQ(std::string(status.next_sibling().text().get()), "2026-01-01T12:00:00.0000000+00:00");
    EXPECT_EQ(Attr(r.Result, "Currency"), "GBP");
    EXPECT_EQ(Attr(r.Result, "Balance"), "1000");
    EXPECT_EQ(Attr(r.Result, "AvailableFunds"), "1000");
    EXPECT_EQ(Attr(r.Result, "Credit"), "0");
    // A second account with another currency and balance shows that the figures belong to the user
    // in the header.
    const TReply usd = Soap->Secure("GetAccountBalances", kBalances, Header("carol", "Sekr3t!"));
    EXPECT_EQ(Attr(usd.Result, "Currency"), "USD");
    EXPECT_EQ(Attr(usd.Result, "Balance"), "50");
    // A failed balance call still writes the required numbers.
    const TReply bad = Soap->Secure("GetAccountBalances", kBalances, Header("demo", "x"));
    EXPECT_EQ(Attr(bad.Result, "Balance"), "0");
    EXPECT_EQ(Attr(bad.Result.first_child(), "Description"), "InvalidUsername");
}

// Four variants: the action quoted, unquoted, naming a different operation, and absent. The third
// is the telling one, since the header says GetPrices and the three top-level events must come
// back all the same.
TEST_F(WireTest, RoutesOnTheBodyWhateverTheSoapAction) {
    const std::string body = Envelope("ListTopLevelEvents", kTopLevel);
    for (const httplib::Headers& h :
         {httplib::Headers{{"SOAPAction", "\"http://www.GlobalBettingExchange.com/ExternalAPI/ListTopLevelEvents\""}},
          httplib::Headers{{"SOAPAction", "http://www.GlobalBettingExchange.com/ExternalAPI/ListTopLevelEvents"}},
          httplib::Headers{{"SOAPAction", "\"http://www.GlobalBettingExchange.com/ExternalAPI/GetPrices\""}},
          httplib::Headers{}}) {
        const TReply r = Soap->Post(kReadOnly, body, h);
        EXPECT_EQ(r.Code, 0);
        EXPECT_EQ(r.All("EventClassifiers").size(), 3u);
    }
}

// A known path with an operation that is not its own gives a 500 fault; a path that is no service
// at all gives 404.
TEST_F(WireTest, OperationsAnswerOnlyOnTheirOwnService) {
    const TReply onReadOnly = Soap->Post(kReadOnly, Envelope("GetAccountBalances", kBalances));
    EXPECT_EQ(onReadOnly.Status, 500);
    EXPECT_NE(onReadOnly.Body.find("<soap:Fault>"), std::string::npos);
    const TReply onSecure = Soap->Post(kSecure, Envelope("ListTopLevelEvents", kTopLevel));
    EXPECT_EQ(onSecure.Status, 500);
    const TReply unknown = Soap->Post(kSecure, Envelope("GetOrderDetails", "<getOrderDetailsRequest/>"));
    EXPECT_EQ(unknown.Status, 500);
    // Trades are on the read-only service.
    const TReply trades = Soap->Post(kSecure, Envelope("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\"/>"));
    EXPECT_EQ(trades.Status, 500);
    const TReply other = Soap->Post("/v2.0/Other.asmx", Envelope("ListTopLevelEvents", kTopLevel));
    EXPECT_EQ(other.Status, 404);
}

TEST_F(WireTest, XmlThatDoesNotParseIsAFault) {
    // Plain text, a tag cut short, tags that do not match, and an empty body.
    for (const std::string& body : {std::string("not xml at all"), std::string("<soap:Envelope"),
                                   std::string("<a><b></a>"), std::string()}) {
        const TReply r = Soap->Post(kSecure, body);
        EXPECT_EQ(r.Status, 500) << body;
        pugi::xml_document d;
        // The fault has to be well-formed XML itself; the assertion stops here if it is not, as
        // the query below would find nothing.
        ASSERT_TRUE(d.load_string(r.Body.c_str()));
        EXPECT_EQ(std::string(d.select_node("//faultcode").node().text().get()), "soap:Client");
    }
    // Well-formed but not a SOAP 1.1 envelope.
    EXPECT_EQ(Soap->Post(kSecure, "<Envelope/>").Status, 500);
    // The namespace is that of SOAP 1.2. The missing header cannot be the cause of the 500,
    // because that alone is answered with 200 and code 307.
    EXPECT_EQ(Soap->Post(kSecure, "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                                  "<GetAccountBalances xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\"/>"
                                  "</soap:Body></soap:Envelope>")
                  .Status,
              500);
}

// The prefixes s and api replace the usual soap prefix and default namespace, so a server that
// compared literal tag names would fail here. The empty password is accepted because the call goes
// to the read-only service.
TEST_F(WireTest, PrefixedElementsAndUnknownAttributesAreAccepted) {
    const std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:api=\"http://www.GlobalBettingExchange.com/ExternalAPI/\"><s:Header><api:ExternalApiHeader version=\"2.0\" "
        "languageCode=\"en\" username=\"demo\" password=\"\" extra=\"1\"/></s:Header><s:Body><api:GetOddsLadder>"
        "<api:getOddsLadderRequest PriceFormat=\"1\" Unheard=\"x\"/></api:GetOddsLadder></s:Body></s:Envelope>";
    const TReply r = Soap->Post(kReadOnly, body);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.All("Ladder").size(), 495u);
}

TEST_F(WireTest, OddsLadderHasTheRealRungs) {
    const TReply r = Soap->ReadOnly("GetOddsLadder", "<getOddsLadderRequest PriceFormat=\"1\"/>");
    ASSERT_EQ(r.Code, 0);
    const auto rungs = r.All("Ladder");
    ASSERT_EQ(rungs.size(), 495u);
    EXPECT_EQ(Attr(rungs.front(), "price"), "1.01");
    EXPECT_EQ(Attr(rungs.back(), "price"), "1000");
    std::vector<std::string> prices;
    for (auto l : rungs) {
        // Format 1 is decimal, so the text shown for a rung equals its price.
        EXPECT_EQ(Attr(l, "representation"), Attr(l, "price"));
        prices.push_back(Attr(l, "price"));
    }
    // Gives the rung that follows p, or an empty string when p is missing or is the last one, so a
    // gap in the ladder fails the comparison instead of reading past the end. Prices are compared
    // as text: "2" is found, "2.00" would not be.
    auto after = [&](const std::string& p) {
        const auto it = std::find(prices.begin(), prices.end(), p);
        return it == prices.end() || it + 1 == prices.end() ? std::string() : *(it + 1);
    };
    // The pairs sit where the step size changes: 1.99 to 2 is still a step of 0.01, 2 to 2.02 is
    // the first of 0.02, 3 to 3.05 the first of 0.05, and so on up the ladder.
    EXPECT_EQ(after("1.99"), "2");
    EXPECT_EQ(after("2"), "2.02");
    EXPECT_EQ(after("3"), "3.05");
    EXPECT_EQ(after("4"), "4.1");
    EXPECT_EQ(after("6"), "6.2");
    EXPECT_EQ(after("10"), "10.5");
    EXPECT_EQ(after("20"), "21");
    EXPECT_EQ(after("50"), "52");
    EXPECT_EQ(after("200"), "205");
    // An unsupported format, a missing attribute and a missing request element all give the same
    // code.
    EXPECT_EQ(Soap->ReadOnly("GetOddsLadder", "<getOddsLadderRequest PriceFormat=\"0\"/>").Code, 310);
    EXPECT_EQ(Soap->ReadOnly("GetOddsLadder", "<getOddsLadderRequest/>").Code, 310);
    EXPECT_EQ(Soap->ReadOnly("GetOddsLadder", "").Code, 310);
}

TEST_F(WireTest, TopLevelEventsAndSubTreesAreShapedLikeTheRealTree) {
    const TReply top = Soap->ReadOnly("ListTopLevelEvents", kTopLevel);
    std::map<std::string, std::string> sports;
    for (auto e : top.All("EventClassifiers")) {
        sports[Attr(e, "Id")] = Attr(e, "Name");
        // Top-level entries come bare: no nested children and no parent id.
        EXPECT_FALSE(e.first_child());
        EXPECT_FALSE(e.attribute("ParentId"));
    }
    EXPECT_EQ(sports["100004"], "Horse Racing");
    EXPECT_EQ(sports["100003"], "Football");
    EXPECT_EQ(sports["100005"], "Tennis");

    // The ids are passed as raw XML, so that the cases at the end can repeat them, leave them out
    // or send one that is not a number.
    auto subTree = [&](const std::string& ids, bool direct) {
        return Soap->ReadOnly("GetEventSubTreeNoSelections",
                              "<getEventSubTreeNoSelectionsRequest WantDirectDescendentsOnly=\"" +
                                  std::string(direct ? "true" : "false") + "\" WantPlayMarkets=\"false\">" + ids +
                                  "</getEventSubTreeNoSelectionsRequest>");
    };
    const TReply direct = subTree("<EventClassifierIds>100004</EventClassifierIds>", true);
    ASSERT_EQ(direct.Code, 0);
    pugi::xml_node root = direct.Result.child("EventClassifiers");
    EXPECT_EQ(Attr(root, "Id"), "100004");
    // One id was asked for, so there must be exactly one root.
    EXPECT_FALSE(root.next_sibling("EventClassifiers"));
    ASSERT_TRUE(root.child("EventClassifiers"));
    for (auto c : root.children("EventClassifiers")) {
        EXPECT_EQ(Attr(c, "ParentId"), "100004");
        EXPECT_FALSE(c.first_child());  // direct children only
    }

    const TReply racing = subTree("<EventClassifierIds>100004</EventClassifierIds>", false);
    // Past and future are told apart by comparing StartTime as text, which works because ISO times
    // sort in time order. A market that starts at exactly 12:00 counts as future: its longer text
    // sorts after the prefix it is compared with.
    int races = 0, winMarkets = 0, placeMarkets = 0, past = 0, future = 0;
    for (auto e : racing.All("EventClassifiers")) {
        // Ids must fit a signed 32-bit integer; the largest that passes is 2147483647.
        EXPECT_LT(e.attribute("Id").as_llong(), 1LL << 31);
        // A race is recognised by a name that begins with its time, such as "14:30 Somewhere".
        // Meetings and other levels of the tree do not count.
        if (std::regex_match(Attr(e, "Name"), std::regex("[0-2][0-9]:[0-5][0-9] .+")))
            ++races;
    }
    for (auto m : racing.All("Markets")) {
        EXPECT_LT(m.attribute("Id").as_llong(), 1LL << 31);
        EXPECT_FALSE(m.first_child());  // no selections in this call
        // The id a market carries must agree with the event element it is nested in.
        EXPECT_EQ(Attr(m, "EventClassifierId"), Attr(m.parent(), "Id"));
        if (Attr(m, "Type") == "1")
            ++winMarkets;
        if (Attr(m, "Type") == "2") {
            ++placeMarkets;
            EXPECT_GT(m.attribute("NumberOfWinningSelections").as_int(), 1);
            EXPECT_TRUE(m.attribute("PlacePayout"));
        }
        (Attr(m, "StartTime") < "2026-01-01T12:00" ? past : future)++;
    }
    EXPECT_GE(races, 16);
    // Each race is expected to bring one win market and one place market, so both totals must
    // equal the number of races.
    EXPECT_EQ(winMarkets, races);
    EXPECT_EQ(placeMarkets, races);
    EXPECT_GT(past, 0);
    EXPECT_GT(future, 0);

    const TReply football = subTree("<EventClassifierIds>100003</EventClassifierIds>", false);
    std::set<std::string> types, names;
    for (auto m : football.All("Markets"))
        types.insert(Attr(m, "Type"));
    for (auto e : football.All("EventClassifiers"))
        names.insert(Attr(e, "Name"));
    EXPECT_TRUE(names.count("Coupons"));
    for (const char* t : {"3", "10", "65", "27"})
        EXPECT_TRUE(types.count(t)) << t;
    // Nested display orders count up within a parent.
    const auto leagues = football.Result.child("EventClassifiers").children("EventClassifiers");
    // Starts below zero so that a first display order of 0 passes. The comparison is strict, so
    // two equal orders fail.
    int previous = -1;
    for (auto l : leagues) {
        EXPECT_GT(l.attribute("DisplayOrder").as_int(), previous);
        previous = l.attribute("DisplayOrder").as_int();
    }

    // The larger id is asked for first and must come back first, which shows that the answer keeps
    // the order of the request and does not sort.
    const TReply two = subTree("<EventClassifierIds>100005</EventClassifierIds><EventClassifierIds>100003</EventClassifierIds>", true);
    EXPECT_EQ(two.Code, 0);
    EXPECT_EQ(Attr(two.Result.child("EventClassifiers"), "Id"), "100005");
    // An unknown id has a code of its own, 5. A repeated id, no id and a non-numeric id are
    // malformed requests and give 310.
    EXPECT_EQ(subTree("<EventClassifierIds>42</EventClassifierIds>", false).Code, 5);
    EXPECT_EQ(subTree("<EventClassifierIds>100004</EventClassifierIds><EventClassifierIds>100004</EventClassifierIds>", false).Code, 310);
    EXPECT_EQ(subTree("", false).Code, 310);
    EXPECT_EQ(subTree("<EventClassifierIds>abc</EventClassifierIds>", false).Code, 310);
    std::string many;
    // Makes 51 different ids, 2100001 to 2100051. They must differ, because a repeated one would
    // be refused with 310 and the limit on their number would go untested.
    for (int i = 0; i < 51; ++i)
        many += "<EventClassifierIds>" + std::to_string(2100001 + i) + "</EventClassifierIds>";
    EXPECT_EQ(subTree(many, true).Code, 137);
}

// Unpacks a whole body in one call. The window bits choose the format: 16 + MAX_WBITS expects a
// gzip wrapper, MAX_WBITS alone a zlib one.
std::string Inflate(const std::string& in, int windowBits) {
    z_stream z{};
    inflateInit2(&z, windowBits);
    // Room for a twentyfold expansion and a little more: 1000 bytes in gives 21024 bytes out. Text
    // that does not fit is cut off, and the callers would then miss the ladder's last rung, which
    // they search for.
    std::string out(in.size() * 20 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    // Cuts the buffer to what was really written, dropping the zero bytes behind it.
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST_F(WireTest, AnswersAreCompressedWhenTheRequestAcceptsIt) {
    httplib::Client raw(Server->BaseUrl());
    // Otherwise the client would unpack the body itself and the test could not see what was sent.
    raw.set_decompress(false);
    raw.set_keep_alive(true);
    const std::string body = Envelope("GetOddsLadder", "<getOddsLadderRequest PriceFormat=\"1\"/>");
    // With both encodings on offer the server must choose gzip.
    auto gz = raw.Post(kReadOnly, {{"Accept-Encoding", "gzip, deflate"}}, body, "text/xml");
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->get_header_value("Content-Encoding"), "gzip");
    EXPECT_NE(Inflate(gz->body, 16 + MAX_WBITS).find("representation=\"1000\""), std::string::npos);
    auto deflated = raw.Post(kReadOnly, {{"Accept-Encoding", "deflate"}}, body, "text/xml");
    ASSERT_TRUE(deflated);
    EXPECT_EQ(deflated->get_header_value("Content-Encoding"), "deflate");
    // In HTTP, deflate means the zlib format, hence the plain MAX_WBITS.
    EXPECT_NE(Inflate(deflated->body, MAX_WBITS).find("representation=\"1000\""), std::string::npos);
    auto plain = raw.Post(kReadOnly, body, "text/xml");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // Compression and keep-alive are independent; the connection must stay open for further calls.
    EXPECT_NE(plain->get_header_value("Connection"), "close");
    EXPECT_EQ(plain->get_header_value("Content-Type"), "text/xml; charset=utf-8");
}

class RequestLogTest : public TPracticeFixture {
protected:
    void SetUp() override {
        LogFile = TempDir("practice_log") + "/requests.jsonl";
        // Set ahead of the base SetUp, so that the argument is in place by the time it runs.
        ExtraArgs = {"--log-requests", LogFile};
        TPracticeFixture::SetUp();
    }
    std::string LogFile;
};

TEST_F(RequestLogTest, LogsEveryCallWithItsFieldsButNeverThePassword) {
    // Three calls follow, one with a password, one without, and one that is not XML. Each must
    // leave one line in the log.
    Soap->Secure("GetAccountBalances", kBalances, Header("carol", "Sekr3t!"));
    Soap->ReadOnly("GetPrices",
                   "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" NumberAgainstPricesRequired=\"3\">"
                   "<MarketIds>11000001</MarketIds></getPricesRequest>",
                   Header("carol", "<none>"));
    Soap->Post(kSecure, "garbage");
    std::ifstream in(LogFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // An assertion, not an expectation, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    // The search leaves out the final exclamation mark, so the password is found even if that
    // character were written in escaped form.
    for (const auto& l : lines)
        EXPECT_EQ(l.find("Sekr3t"), std::string::npos) << l;
    const auto first = practice::TJson::Parse(lines[0]);
    EXPECT_EQ(first.String("operation"), "GetAccountBalances");
    EXPECT_EQ(first.String("service"), "Secure");
    EXPECT_EQ(first.String("username"), "carol");
    EXPECT_EQ(first.String("applicationIdentifier"), "practice tests");
    // The fallback is the opposite of the expected value, here and in the second entry, so a
    // missing field fails the test.
    EXPECT_TRUE(first.Boolean("passwordPresent", false));
    EXPECT_EQ(first.String("time"), "2026-01-01T12:00:00.0000000+00:00");
    const auto second = practice::TJson::Parse(lines[1]);
    EXPECT_FALSE(second.Boolean("passwordPresent", true));
    EXPECT_EQ(second.At("fields").String("NumberForPricesRequired"), "3");
    EXPECT_EQ(second.At("fields").String("MarketIds"), "11000001");
    // The control interface reads the same log.
    const auto viaControl = practice::TJson::Parse(Control("log", "{\"from\":1}"));
    EXPECT_EQ(viaControl.At("entries").Items.size(), 2u);
    EXPECT_EQ(viaControl.Long("next"), 3);
}

}  // namespace
}  // namespace torvex::test
