/*
 * Checks how event trees, top-level events and the order information page are turned into the
 * program's own text lines. A local stub server gives canned SOAP answers and web pages and
 * records what it received, so the tests can look at the request as well as the result. Most of
 * the expected lines are compared as whole texts, so field order, separators and empty fields are
 * all part of what is checked.
 */
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"
#include "core/exchange/StubExchange.h"

#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::TStubExchange;

namespace {

// Builds the markup of one market; extra is pasted in as further attributes, here the id of the
// event it belongs to.
std::string Market(std::int64_t id, const char* name, int type, const char* extra = "") {
    return "<Markets Id=\"" + std::to_string(id) + "\" Name=\"" + name + "\" Type=\"" +
           std::to_string(type) +
           "\" IsPlayMarket=\"false\" Status=\"2\" NumberOfWinningSelections=\"1\" "
           "StartTime=\"2026-01-01T15:30:00.0000000+00:00\" WithdrawalSequenceNumber=\"0\" "
           "DisplayOrder=\"3\" IsEnabledForMultiples=\"false\" IsInRunningAllowed=\"true\" "
           "IsManagedWhenInRunning=\"true\" IsCurrentlyInRunning=\"false\" "
           "InRunningDelaySeconds=\"5\" " + extra + "/>";
}

// An event with two markets and a child event with one market.
const std::string SubTree =
    "<EventClassifiers Id=\"2100001\" Name=\"Premier League\" DisplayOrder=\"1\" "
    "IsEnabledForMultiples=\"false\" ParentId=\"100003\">"
    "<EventClassifiers Id=\"2100002\" Name=\"Arsenal v Chelsea\" DisplayOrder=\"4\" "
    "IsEnabledForMultiples=\"false\" ParentId=\"2100001\">" +
    Market(11000003, "Match Odds", 3, "EventClassifierId=\"2100002\"") +
    "</EventClassifiers>" + Market(11000001, "Outright; Winner", 1, "EventClassifierId=\"2100001\"") +
    Market(11000002, "Top Scorer", 25, "EventClassifierId=\"2100001\"") + "</EventClassifiers>";

}  // namespace

// In the markup the child event stands before the root's own markets, yet the root's markets must
// come out first, so the order is made by the walk and not taken from the text.
TEST(EventTree, WalkGivesEveryMarketAndOnlyTheChildEvents) {
    TStubExchange stub;
    stub.OnAnswer("GetEventSubTreeNoSelections", SubTree);
    TBetfairAPI api;
    TEndpoints e;
    e.ApiUrl[0] = stub.BaseUrl();
    api.SetEndpoints(e);
    // LoginLocal sends nothing, which the single received request further down confirms.
    ASSERT_TRUE(api.LoginLocal("alice", "pw", "GBP", 0));
    std::string markets, events;
    ASSERT_TRUE(api.GetEventSubTree(2100001, true, markets, events));

    const auto m = SplitLines(markets);
    const auto ev = SplitLines(events);
    ASSERT_EQ(m.size(), 3u);
    ASSERT_EQ(ev.size(), 1u);
    // Depth first: the node's own markets, then each child event and its markets.
    EXPECT_EQ(m[0],
              "11000001;2100001;Outright, Winner;O;1;1;0;0;3;2026-01-01T15:30:00Z;;;5;1;2");
    // A semicolon separates the fields, so the one in "Outright; Winner" is turned into a comma in
    // the line above.
    EXPECT_EQ(m[1], "11000002;2100001;Top Scorer;;25;25;0;0;3;2026-01-01T15:30:00Z;;;5;1;2");
    EXPECT_EQ(m[2], "11000003;2100002;Match Odds;O;3;3;0;0;3;2026-01-01T15:30:00Z;;;5;1;2");
    // The requested event has no line of its own; only the child does.
    TMenuEventLine child;
    ASSERT_TRUE(ParseMenuEventLine(ev[0], child));
    EXPECT_EQ(child.Id, 2100002);
    EXPECT_EQ(child.Name, "Arsenal v Chelsea");
    EXPECT_EQ(child.ParentId, 2100001);
    EXPECT_EQ(child.DisplayOrder, 4);
    EXPECT_EQ(child.Text, "none");
    int y, mo, d, h, mi, s, ms;
    child.Time.Decode(y, mo, d, h, mi, s, ms);
    // The event markup carries no time, and the line then reads as 1 January 2000: 2000 x 10000 +
    // 1 x 100 + 1 = 20000101.
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20000101);
    TMenuMarketLine parsed;
    ASSERT_TRUE(ParseMenuMarketLine(m[2], parsed));
    EXPECT_EQ(parsed.MarketType, mtOdds);
    EXPECT_EQ(parsed.Status, 2);  // the market's status travels with it

    auto got = stub.Received();
    // Both texts come from one answer, so one request and one entry in the call log are enough.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Path, "/v2.0/ReadOnlyService.asmx");
    EXPECT_NE(got[0].Body.find("<getEventSubTreeNoSelectionsRequest WantDirectDescendentsOnly="
                               "\"true\"><EventClassifierIds>2100001</EventClassifierIds>"),
              std::string::npos)
        << got[0].Body;
    EXPECT_EQ(api.CallLog().Size(), 1u);
}

// The id 5000000000 does not fit in 32 bits and must come through whole. Lines are joined with CR
// LF, with none after the last.
TEST(EventTree, TopLevelEventsAreLinesOfIdAndName) {
    TSoapAnswer a;
    a.ParseText(TStubExchange::Envelope(
                    "ListTopLevelEvents",
                    "<EventClassifiers Id=\"100004\" Name=\"Horse Racing\" DisplayOrder=\"1\" "
                    "IsEnabledForMultiples=\"false\"/>"
                    "<EventClassifiers Id=\"5000000000\" Name=\"Big; Id\" DisplayOrder=\"2\" "
                    "IsEnabledForMultiples=\"false\"/>"),
                "ListTopLevelEvents");
    std::string text;
    ReadTopLevelEvents(a.Result(), text);
    EXPECT_EQ(text, "100004;Horse Racing;0;0\r\n5000000000;Big, Id;0;0");
}

// The name matches in any letter case, quotes around the argument are removed and HTML entities
// are decoded. With fewer than two calls, or a second one that is not closed, nothing is found.
TEST(OrderInfo, ExtractionTakesTheSecondWriteRowsArgument) {
    struct {
        const char* Page;
        bool Found;
        const char* Text;
    } cases[] = {
        {"<script>WriteRows(header);\nwriteRows(\"1~Red Rum~&lt;b&gt;5&lt;/b&gt;\");</script>", true,
         "1~Red Rum~<b>5</b>"},
        {"WRITEROWS(a); x WriteRows(  '\"'abc'\"'  ); y);", true, "abc"},
        {"writeRows(only one);", false, ""},
        {"writeRows(a); writeRows(no end", false, ""},
        {"nothing here", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Starts with old text to show that a page without the argument clears it.
        std::string text = "stale";
        EXPECT_EQ(ExtractOrderInfo(c.Page, text), c.Found) << c.Page;
        EXPECT_EQ(text, c.Text) << c.Page;
    }
}

// The first request has no cookie and is sent to /start with one set; /start sends it back, and
// the third request gets the compressed page. It succeeds only if the client follows both
// redirects, returns the cookie and unpacks the body.
TEST(OrderInfo, PageIsFetchedThroughRedirectsWithCookiesAndGzip) {
    TStubExchange web;
    web.OnOther([](const TStubExchange::TRequest& r) {
        TStubExchange::TReply reply;
        auto cookie = r.Headers.find("Cookie");
        if (r.Path == "/UI/2.34/order/info.aspx" &&
            (cookie == r.Headers.end() || cookie->second.find("session=42") == std::string::npos)) {
            reply.Status = 302;
            // The whole query travels inside back= and is restored by /start, where 5 is the
            // length of "back=".
            reply.Headers = {{"Location", "/start?back=" + r.Target.substr(r.Target.find('?') + 1)},
                             {"Set-Cookie", "session=42; Path=/"}};
            return reply;
        }
        if (r.Path == "/start") {
            reply.Status = 302;
            reply.Headers = {{"Location", "/UI/2.34/order/info.aspx?" +
                                              r.Target.substr(r.Target.find("back=") + 5)}};
            return reply;
        }
        reply.ContentType = "text/html";
        reply.Gzip = true;
        // The page repeats the target it was asked for as the second argument, so the text read
        // from it shows that the query survived both redirects.
        reply.Body = "<html>writeRows(cols); writeRows('" + r.Target + "');</html>";
        return reply;
    });
    TBetfairAPI api;
    TEndpoints e;
    // The address ends in a slash, and the expected path still starts with a single one.
    e.WebUrl = web.BaseUrl() + "/";
    api.SetEndpoints(e);
    std::string text;
    ASSERT_TRUE(api.GetOrderInfoText(11000042, text));
    EXPECT_EQ(text, "/UI/2.34/order/info.aspx?mIds=11000042&lang=en&currentPreferences=1");
    const auto got = web.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Headers.find("User-Agent")->second,
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(got[0].Headers.find("Accept-Language")->second, "en-us");

    // A page that is missing is an exception, not a false result.
    web.OnOther([](const TStubExchange::TRequest&) {
        return TStubExchange::TReply{404, "gone", "text/plain"};
    });
    EXPECT_THROW(api.GetOrderInfoText(1, text), ETransportError);
}
