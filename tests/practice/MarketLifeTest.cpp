// The life of a market on the practice exchange: each step forced through the
// control interface or reached by moving the manual clock, then checked in the
// SOAP answers a client would read.
#include "PracticeFixture.h"
#include "PracticeControl.h"
#include "PracticeFaults.h"
#include "PracticeUtil.h"

#include <chrono>
#include <map>

namespace torvex::test {
namespace {

using practice::TJson;

// One order's terms, with defaults that make a plain back of 10 at 2, so a test names only the
// terms it is about. The tests use designated initializers, which must follow the declaration
// order: moving a field here breaks calls such as {.Selection = s, .Stake = "3", .Price = "800"}.
struct TOrderSpec {
    int64_t Selection = 0;
    // Stake and price are text, so the request carries exactly the digits the test wrote and no
    // floating-point formatting comes between.
    std::string Stake = "10";
    std::string Price = "2";
    // 1 backs the selection, 2 lays it.
    int Polarity = 1;
    // The reset count the client believes in. Once the selection has been reset, an order still
    // carrying the old count is refused with 114.
    int ResetCount = 0;
    // The number of withdrawals the client has seen. A number behind the market's is accepted and
    // the order is treated as if it had been resting; a number ahead of it is refused with 136.
    int WithdrawalNumber = 0;
    bool CancelOnInRunning = false;
    bool CancelIfSelectionReset = false;
    // In the withdrawal test 1 reprices the order, 2 cancels it and 3 keeps its price; leaving it
    // out behaves like 1.
    int Reprice = 0;  // 0: not sent
};

// Builds the order element by plain concatenation with no escaping, so the text fields must hold
// nothing that XML treats specially. The reprice option is left out altogether at 0, which is how
// a test reaches the exchange's default treatment.
std::string Xml(const TOrderSpec& o) {
    // std::to_string would turn a bool into 1 or 0; the request spells the words out.
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    return "<Order SelectionId=\"" + std::to_string(o.Selection) + "\" Stake=\"" + o.Stake + "\" Price=\"" + o.Price +
           "\" Polarity=\"" + std::to_string(o.Polarity) + "\" ExpectedSelectionResetCount=\"" +
           std::to_string(o.ResetCount) + "\" ExpectedWithdrawalSequenceNumber=\"" +
           std::to_string(o.WithdrawalNumber) + "\" CancelOnInRunning=\"" + b(o.CancelOnInRunning) +
           "\" CancelIfSelectionReset=\"" + b(o.CancelIfSelectionReset) + "\"" +
           (o.Reprice ? " WithdrawalRepriceOption=\"" + std::to_string(o.Reprice) + "\"" : std::string()) +
           " KillType=\"4\" FillOrKillThreshold=\"0\" PunterReferenceNumber=\"7\"/>";
}

using TAttrs = std::map<std::string, std::string>;

// The SOAP helpers deal with two levels of result: the code of the whole reply and the code of the
// single order in it. Place and UpdateCode expect the reply to succeed and hand back the order's
// own code, so a test can assert a refusal. Cancel and Prices hand back the whole reply, because
// there the reply's code is what is checked.
class MarketLifeTest : public TPracticeFixture {
protected:
    struct TPlaced {
        // -1 stands for an order element without a return code, so a malformed answer cannot pass
        // for success, which is 0.
        int Code = -1;
        int64_t Id = 0;
    };
    // Sends one order and reads the answer for it. A refused order still comes in a reply whose
    // own code is 0, so a failure on the reply's code means the request itself went wrong, not the
    // order.
    TPlaced Place(const TOrderSpec& o) {
        const TReply r = Soap->Secure("PlaceOrdersNoReceipt", PlaceInner(Xml(o)));
        EXPECT_EQ(r.Code, 0) << r.Body;
        const auto order = r.One("Order");
        return {order.attribute("ReturnCode").as_int(-1), order.attribute("OrderHandle").as_llong()};
    }
    // For orders that a test needs as a starting point. The check is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value, so after a refusal the test runs
    // on with whatever handle came back.
    int64_t PlaceOk(const TOrderSpec& o) {
        const TPlaced p = Place(o);
        EXPECT_EQ(p.Code, 0);
        return p.Id;
    }
    // Sends an amendment and returns the order's own code. The delta is added to the unmatched
    // stake, so "2" on an open 5 gives 7 and "0" changes the price alone. Both counts default to
    // 0, so after a reset or a withdrawal the caller has to pass the current ones unless a stale
    // request is the point.
    int UpdateCode(int64_t id, const std::string& delta, const std::string& price, int resetCount = 0,
                   int withdrawalNumber = 0) {
        const TReply r = Soap->Secure(
            "UpdateOrdersNoReceipt",
            "<updateOrdersNoReceiptRequest><Orders><Order BetId=\"" + std::to_string(id) + "\" DeltaStake=\"" + delta +
                "\" Price=\"" + price + "\" ExpectedSelectionResetCount=\"" + std::to_string(resetCount) +
                "\" ExpectedWithdrawalSequenceNumber=\"" + std::to_string(withdrawalNumber) +
                "\"/></Orders></updateOrdersNoReceiptRequest>");
        EXPECT_EQ(r.Code, 0) << r.Body;
        return r.One("Order").attribute("ReturnCode").as_int(-1);
    }
    // Returns the reply as it is, since a cancel that reaches nothing shows itself in the reply's
    // code and in the absence of a handle.
    TReply Cancel(int64_t id) {
        return Soap->Secure("CancelOrders", "<cancelOrdersRequest><OrderHandle>" + std::to_string(id) +
                                                "</OrderHandle></cancelOrdersRequest>");
    }
    // The order as ListBootstrapOrders gives it.
    TAttrs Order(int64_t id) {
        const TReply r = Soap->Secure("ListBootstrapOrders", "<listBootstrapOrdersRequest><SequenceNumber>-1"
                                                             "</SequenceNumber></listBootstrapOrdersRequest>");
        TAttrs out;
        // The list is fetched anew on each call and filtered here, so the map is a snapshot. A
        // test has to call again after moving the clock to see a change.
        for (auto o : r.All("Order"))
            if (o.attribute("Id").as_llong() == id)
                for (auto a : o.attributes())
                    out[a.name()] = a.value();
        // An unknown id fails the test but still returns an empty map. Reading it with [] then
        // gives an empty string, while at() throws.
        EXPECT_FALSE(out.empty()) << "no order " << id;
        return out;
    }
    TReply Prices(int64_t market) {
        return Soap->ReadOnly("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" "
                                           "NumberAgainstPricesRequired=\"3\"><MarketIds>" +
                                               std::to_string(market) + "</MarketIds></getPricesRequest>");
    }
    // Finds one selection in a price reply already fetched. Unlike Order, it reports nothing when
    // the id is absent: the map is just empty, and the caller's comparison fails on an empty
    // string.
    TAttrs SelectionAttrs(const TReply& r, int64_t id) {
        TAttrs out;
        for (auto s : r.All("Selections"))
            if (s.attribute("Id").as_llong() == id)
                for (auto a : s.attributes())
                    out[a.name()] = a.value();
        return out;
    }
    // The amounts are attributes of the result element itself and stay text, so the tests compare
    // the exact form, such as "1028.5" and not "1028.50".
    TAttrs Balances() {
        const TReply r = Soap->Secure("GetAccountBalances", "<getAccountBalancesRequest/>");
        EXPECT_EQ(r.Code, 0);
        TAttrs out;
        for (auto a : r.Result.attributes())
            out[a.name()] = a.value();
        return out;
    }
    TJson Json(const std::string& path, const std::string& body) { return TJson::Parse(Control(path, body)); }
    // Splices more in just before the closing brace, so it has to begin with a comma:
    // ",\"seconds\":10" for market 7 gives {"marketId":7,"seconds":10}. A call the exchange
    // refuses surfaces as std::runtime_error, which the settlement tests rely on.
    TJson MarketCall(const std::string& path, int64_t market, const std::string& more = "") {
        return Json(path, "{\"marketId\":" + std::to_string(market) + more + "}");
    }
    // Stops the random events, so that a test sees only the steps it forces. Prices go on moving
    // and trades go on happening, and timed steps such as a resume still come when the clock
    // reaches them.
    void LifeOff() { Control("config", "{\"life\":false}"); }

    // Markets of a type starting after the manual clock's 12:00.
    std::vector<TMarketIds> Markets(int type, size_t minRunners, bool laterOnly) const {
        std::vector<TMarketIds> out;
        for (const auto& m : TJson::Parse(Server->Control("markets")).Items) {
            // The minimum number of runners is what lets callers index Selections without
            // checking: a test that uses Selections[3] asks for at least four.
            if (m.Long("type") != type || m.At("selections").Items.size() < minRunners)
                continue;
            // The times compare as text, which orders them correctly because their fields run from
            // year down to second at fixed widths. The .9 puts a noon start written with a zero
            // fraction on the early side, so only later starts remain.
            if (laterOnly && m.String("startTime") <= "2026-01-01T12:00:00.9")
                continue;
            TMarketIds ids{m.Long("id"), m.Long("eventId"), {}};
            // Keeps the listing's order, so Selections[0] is the first runner listed.
            for (const auto& s : m.At("selections").Items)
                ids.Selections.push_back(s.Long("id"));
            out.push_back(ids);
        }
        return out;
    }
    // Leaves the object open on purpose: the caller adds either "}" or further fields and then the
    // brace. Passing the result on as it stands would be broken JSON.
    static std::string Sel(int64_t id) { return "{\"selectionId\":" + std::to_string(id); }
};

// Takes a market through the two steps of its start, the turn and then the resume, and afterwards
// follows one order through the in-running delay. The two early orders differ in
// CancelOnInRunning, so the turn must cancel one and leave the other open.
TEST_F(MarketLifeTest, TheClockTurnsAMarketInRunningAtItsStart) {
    // Only a market that has yet to start will do, because the clock itself has to bring about the
    // turn.
    const auto later = Markets(3, 3, true);
    ASSERT_FALSE(later.empty());
    const TMarketIds& m = later.front();
    const int64_t sel = m.Selections[0];
    // Far above the money, so that the flow leaves them unmatched.
    const int64_t asked = PlaceOk({.Selection = sel, .Price = "500", .CancelOnInRunning = true});
    const int64_t kept = PlaceOk({.Selection = sel, .Price = "600", .CancelOnInRunning = false});
    // Read before the clock moves, so that the time reported after the jump is compared with a
    // value obtained independently.
    const std::string start = JsonField(Control("markets", "{\"eventId\":" + std::to_string(m.Event) + "}"),
                                        "startTime");

    const TJson before = MarketCall("clock/fastforward", m.Market);  // to the start
    EXPECT_EQ(before.String("time"), start);
    EXPECT_TRUE(before.At("inRunning").Bool);
    EXPECT_EQ(before.Long("status"), 3);  // suspended while it turns
    // The delay is not a fixed number: it has to lie between 5 and 8 here, and the value reported
    // is reused below to find the exact second at which a held order is released.
    const int64_t delay = before.Long("delaySeconds");
    EXPECT_GE(delay, 5);
    EXPECT_LE(delay, 8);
    EXPECT_EQ(Order(asked)["Status"], "3");
    TAttrs stays = Order(kept);
    EXPECT_EQ(stays["Status"], "1");
    EXPECT_EQ(stays["IsCurrentlyInRunning"], "true");
    // 15 is the refusal of a suspended market, and the turn counts as a suspension.
    EXPECT_EQ(Place({.Selection = sel, .Price = "700"}).Code, 15);
    const TReply turning = Prices(m.Market);
    EXPECT_EQ(Attr(turning.One("MarketPrices"), "Status"), "3");
    EXPECT_EQ(Attr(turning.One("MarketPrices"), "InRunningDelaySeconds"), std::to_string(delay));

    LifeOff();  // no random suspension from here on; the timed resume still comes
    const TJson resumed = MarketCall("clock/fastforward", m.Market);
    EXPECT_EQ(resumed.Long("status"), 2);
    EXPECT_EQ(resumed.String("stage"), "running");

    // A placement is held for the delay: it exists, unmatched, out of the book,
    // and a cancel leaves it alone without reporting it.
    const int64_t held = PlaceOk({.Selection = sel, .Stake = "3", .Price = "800"});
    EXPECT_EQ(Order(held)["Status"], "1");
    // The book text lists a level as ["price","stake"], so searching for the opening bracket and
    // price finds a level at 800 whatever its stake.
    EXPECT_EQ(Selection(sel).find("[\"800\","), std::string::npos);
    const TReply cancel = Cancel(held);
    EXPECT_EQ(cancel.Code, 293);
    EXPECT_FALSE(cancel.One("CancelledOrdersHandles"));
    // Checks both sides of the boundary. With a delay of 6 the order must still be out of the book
    // after 5 seconds and in it after the sixth.
    Control("clock/advance", "{\"seconds\":" + std::to_string(delay - 1) + "}");
    EXPECT_EQ(Selection(sel).find("[\"800\","), std::string::npos);
    Control("clock/advance", "{\"seconds\":1}");
    EXPECT_NE(Selection(sel).find("[\"800\",\"3\"]"), std::string::npos);
    const TReply cancelled = Cancel(held);
    EXPECT_EQ(cancelled.Code, 0);
    // Now that the order is in the book the same cancel works and gives back its full stake of 3.
    EXPECT_EQ(Attr(cancelled.One("Order"), "cancelledForSideStake"), "3");
}

// Reaches the start by setting the clock instead of fast-forwarding, which shows that the turn
// hangs on the time passing and not on the call used to move it.
TEST_F(MarketLifeTest, MovingTheClockPastARaceStartTurnsItWithARacingDelay) {
    const auto races = Markets(1, 2, true);
    ASSERT_FALSE(races.empty());
    const int64_t market = races.front().Market;
    const std::string start = JsonField(Control("markets", "{\"eventId\":" + std::to_string(races.front().Event) + "}"),
                                        "startTime");
    int64_t startMs = 0;
    // An ASSERT, because with an unparsed start the clock would be set to a second before zero and
    // the checks below would mean nothing.
    ASSERT_TRUE(practice::ParseDateTime(start, startMs));
    // One second short of the start the market must not have turned yet; the next second turns it.
    Control("clock/set", "{\"unixMs\":" + std::to_string(startMs - 1000) + "}");
    EXPECT_EQ(Attr(Prices(market).One("MarketPrices"), "IsCurrentlyInRunning"), "false");
    Control("clock/advance", "{\"seconds\":1}");
    const TReply r = Prices(market);
    const auto mp = r.One("MarketPrices");
    EXPECT_EQ(Attr(mp, "IsCurrentlyInRunning"), "true");
    EXPECT_EQ(Attr(mp, "Status"), "3");
    // A race gets a delay between 1 and 5, where the market of the previous test gets 5 to 8.
    EXPECT_GE(mp.attribute("InRunningDelaySeconds").as_int(), 1);
    EXPECT_LE(mp.attribute("InRunningDelaySeconds").as_int(), 5);
    // Its place market is the same race and turns with it.
    const auto all = TJson::Parse(Control("markets", "{\"eventId\":" + std::to_string(races.front().Event) + "}"));
    // The listing of one race holds the win market first and the place market second, so index 1
    // below depends on this count.
    ASSERT_EQ(all.Items.size(), 2u);
    EXPECT_EQ(Attr(Prices(all.Items[1].Long("id")).One("MarketPrices"), "IsCurrentlyInRunning"), "true");
}

// An amendment is answered at once but applied only when the delay ends. The test checks the order
// before, one second short of and at that moment, then repeats it with an amendment that goes
// stale while it waits.
TEST_F(MarketLifeTest, AnAmendmentInRunningWaitsOutTheDelay) {
    LifeOff();
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[1];
    const int64_t id = PlaceOk({.Selection = sel, .Stake = "5", .Price = "400"});
    // Forces the market in running with a known delay of 3 seconds. It is not left suspended, as
    // the amendment right after it is accepted with 0 and not refused with 15.
    MarketCall("market/inrunning", m.Market, ",\"delaySeconds\":3");

    // 0 only says that the amendment was taken in; the new terms are not in force yet.
    EXPECT_EQ(UpdateCode(id, "2", "420"), 0);
    // Meanwhile the order keeps its terms, and neither a second amendment nor a cancel gets through.
    TAttrs o = Order(id);
    EXPECT_EQ(o["RequestedPrice"], "400");
    EXPECT_EQ(o["UnmatchedStake"], "5");
    EXPECT_EQ(UpdateCode(id, "1", "440"), 293);
    EXPECT_EQ(Cancel(id).Code, 293);
    // Kept to show that applying the amendment gives the order a new sequence number, which is
    // what lets a polling client notice it.
    const std::string sequence = o["SequenceNumber"];
    Control("clock/advance", "{\"seconds\":2}");
    EXPECT_EQ(Order(id)["RequestedPrice"], "400");
    Control("clock/advance", "{\"seconds\":1}");
    o = Order(id);
    EXPECT_EQ(o["RequestedPrice"], "420");
    // The open 5 plus the delta of 2, and the book shows the same 7 at the new price.
    EXPECT_EQ(o["UnmatchedStake"], "7");
    EXPECT_NE(o["SequenceNumber"], sequence);
    EXPECT_NE(Selection(sel).find("[\"420\",\"7\"]"), std::string::npos);

    // An amendment that is no longer valid when it arrives is dropped.
    EXPECT_EQ(UpdateCode(id, "0", "460"), 0);
    // The waiting amendment carries a reset count of 0 and this raises the count to 1, so it no
    // longer matches when its 3 seconds are up. The client was already answered 0, and the price
    // staying at 420 instead of 460 is the sign that it was dropped.
    Control("selection/reset", Sel(sel) + "}");
    Control("clock/advance", "{\"seconds\":3}");
    EXPECT_EQ(Order(id)["RequestedPrice"], "420");
}

TEST_F(MarketLifeTest, ASuspendedMarketRefusesOrdersKeepsItsBookAndResumesOnTime) {
    LifeOff();
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    // With both sides emptied there is nothing to match, so the order placed next rests in the
    // book.
    Book(sel, "[]", "[]");
    const int64_t id = PlaceOk({.Selection = sel, .Stake = "5", .Price = "30"});
    // The text also holds the selection's trade count, so comparing it later as a whole proves
    // that no level changed and that nothing traded.
    const std::string book = Selection(sel);
    const TJson s = MarketCall("market/suspend", m.Market, ",\"seconds\":10");
    EXPECT_EQ(s.Long("status"), 3);
    EXPECT_EQ(Place({.Selection = sel, .Price = "32"}).Code, 15);
    EXPECT_EQ(UpdateCode(id, "1", "30"), 15);
    // Prices stay readable while a market is suspended; after completion the same request answers
    // 16.
    EXPECT_EQ(Prices(m.Market).Code, 0);
    // The suspension was asked for 10 seconds: after 9 it must still hold, and the tenth must end
    // it without a call to resume.
    Control("clock/advance", "{\"seconds\":9}");
    EXPECT_EQ(Selection(sel), book);  // no flow while suspended
    EXPECT_EQ(Attr(Prices(m.Market).One("MarketPrices"), "Status"), "3");
    Control("clock/advance", "{\"seconds\":1}");
    EXPECT_EQ(Attr(Prices(m.Market).One("MarketPrices"), "Status"), "2");
    EXPECT_EQ(Order(id)["Status"], "1");
    EXPECT_EQ(Place({.Selection = sel, .Price = "32"}).Code, 0);
}

// Sets up orders that differ in how they should be treated, withdraws one runner and compares them
// one by one, then sends new orders that are late by a withdrawal. A price follows 1 + (price - 1)
// x (1 - factor / 100), so a factor of 20 turns 5 into 4.2.
TEST_F(MarketLifeTest, AWithdrawalVoidsRepricesAndReducesByTheFactor) {
    LifeOff();
    const TMarketIds m = Market(1, 5);
    const int64_t gone = m.Selections[0], resting = m.Selections[1], matched = m.Selections[2],
                  late = m.Selections[3];
    // Short fair prices keep the repriced backs away from the money.
    for (int64_t s : {resting, late})
        Control("selection/fair", Sel(s) + ",\"price\":\"1.5\"}");
    // The emptied books keep the orders on these two runners unmatched, while the 100 offered on
    // the other two matches the orders there in full.
    Book(resting, "[]", "[]");
    Book(late, "[]", "[]");
    Book(matched, "[[\"4\",100]]", "[]");
    Book(gone, "[[\"3\",100]]", "[]");
    const int64_t voided = PlaceOk({.Selection = gone, .Price = "3"});
    // A back of 10 at 4 wins 30, which is the amount the other side stands to lose and so the
    // matched against stake checked below.
    const int64_t atFour = PlaceOk({.Selection = matched, .Price = "4"});
    const int64_t reprice = PlaceOk({.Selection = resting, .Price = "5", .Reprice = 1});
    const int64_t byDefault = PlaceOk({.Selection = resting, .Price = "5.5"});
    const int64_t cancel = PlaceOk({.Selection = resting, .Price = "6", .Reprice = 2});
    const int64_t keep = PlaceOk({.Selection = resting, .Price = "8", .Reprice = 3});
    // A lay is repriced by the same rule as a back: 1 + 0.9 x 0.8 = 1.72.
    const int64_t lay = PlaceOk({.Selection = late, .Stake = "10", .Price = "1.9", .Polarity = 2, .Reprice = 1});
    EXPECT_EQ(Order(atFour)["MatchedAgainstStake"], "30");

    const TJson w = Json("selection/withdraw", Sel(gone) + ",\"deductionFactor\":\"20\"}");
    EXPECT_EQ(w.Long("withdrawalSequenceNumber"), 1);
    EXPECT_EQ(w.Long("status"), 2);  // a forced withdrawal suspends only when asked

    // The back on the withdrawn runner was matched, and it is voided instead of having its price
    // reduced.
    EXPECT_EQ(Order(voided)["Status"], "5");
    TAttrs o = Order(atFour);  // winnings of 3 cut by 20%: 2.4
    EXPECT_EQ(o["Status"], "2");
    EXPECT_EQ(o["MatchedPrice"], "3.4");
    EXPECT_EQ(o["MatchedAgainstStake"], "24");
    struct TCase {
        int64_t Id;
        const char* Status;
        const char* Price;
    };
    // The option decides: 5 and 5.5 become 1 + 4 x 0.8 = 4.2 and 1 + 4.5 x 0.8 = 4.6, option 2
    // cancels with the price left at 6, and option 3 stays open at 8.
    for (const TCase& c : {TCase{reprice, "1", "4.2"}, TCase{byDefault, "1", "4.6"}, TCase{cancel, "3", "6"},
                           TCase{keep, "1", "8"}, TCase{lay, "1", "1.72"}}) {
        o = Order(c.Id);
        EXPECT_EQ(o["Status"], c.Status) << c.Id;
        EXPECT_EQ(o["RequestedPrice"], c.Price) << c.Id;
    }
    const TReply r = Prices(m.Market);
    EXPECT_EQ(Attr(r.One("MarketPrices"), "WithdrawalSequenceNumber"), "1");
    EXPECT_EQ(SelectionAttrs(r, gone)["Status"], "4");
    EXPECT_EQ(SelectionAttrs(r, gone)["DeductionFactor"], "20");

    // Sent before the client saw the withdrawal: accepted and treated like a resting order.
    struct TStale {
        int Number;
        int Reprice;
        int Code;
        const char* Status;
        const char* Price;
    };
    // The market's number is 1 by now. Orders sent with 0 missed one withdrawal, so 10 becomes 1 +
    // 9 x 0.8 = 8.2 or follows its option. An order sent with 1 is up to date and stays at 10 even
    // with option 1, and 2 is a number the market has not reached.
    for (const TStale& c : {TStale{0, 1, 0, "1", "8.2"}, TStale{0, 0, 0, "1", "8.2"}, TStale{0, 3, 0, "1", "10"},
                            TStale{0, 2, 0, "3", "10"}, TStale{1, 1, 0, "1", "10"}, TStale{2, 1, 136, "", ""}}) {
        const TPlaced p =
            Place({.Selection = late, .Price = "10", .WithdrawalNumber = c.Number, .Reprice = c.Reprice});
        ASSERT_EQ(p.Code, c.Code) << c.Number << "/" << c.Reprice;
        // A refused order has no terms to look up.
        if (c.Code != 0)
            continue;
        o = Order(p.Id);
        EXPECT_EQ(o["Status"], c.Status) << c.Number << "/" << c.Reprice;
        EXPECT_EQ(o["RequestedPrice"], c.Price) << c.Number << "/" << c.Reprice;
        // The order keeps the number its client sent, even when it was repriced for a withdrawal
        // that number had missed.
        EXPECT_EQ(o["ExpectedWithdrawalSequenceNumber"], std::to_string(c.Number));
    }
    // A second withdrawal counts on; a stale amendment is repriced by what it missed.
    const int64_t moved = PlaceOk({.Selection = late, .Price = "20", .WithdrawalNumber = 1, .Reprice = 1});
    EXPECT_EQ(Json("selection/withdraw", Sel(matched) + ",\"deductionFactor\":\"50\",\"suspendSeconds\":5}")
                  .Long("status"),
              3);
    EXPECT_EQ(Order(moved)["RequestedPrice"], "10.5");  // 1 + 19 x 0.5
    // The second withdrawal asked for a suspension of 5 seconds, and an amendment sent before it
    // ends would be refused with 15.
    Control("clock/advance", "{\"seconds\":5}");
    // The amendment says it has seen one withdrawal when there have been two, so only the second
    // one's factor of 50 is applied to the new price of 21.
    EXPECT_EQ(UpdateCode(moved, "0", "21", 0, 1), 0);
    EXPECT_EQ(Order(moved)["RequestedPrice"], "11");  // 1 + 20 x 0.5
    EXPECT_EQ(Attr(Prices(m.Market).One("MarketPrices"), "WithdrawalSequenceNumber"), "2");
}

// A reset is counted for one selection. Resting orders survive it unless they asked to be
// cancelled, but a new order or an amendment has to quote the new count or is refused with 114.
TEST_F(MarketLifeTest, AResetCancelsWhatAskedAndRefusesStaleCounts) {
    LifeOff();
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[2];
    Book(sel, "[]", "[]");
    const int64_t asked = PlaceOk({.Selection = sel, .Price = "30", .CancelIfSelectionReset = true});
    const int64_t kept = PlaceOk({.Selection = sel, .Price = "32"});
    // The book was emptied first so that both orders are still unmatched here; the cancellation is
    // about what is left open.
    EXPECT_EQ(JsonField(Control("selection/reset", Sel(sel) + "}"), "resetCount"), "1");
    EXPECT_EQ(Order(asked)["Status"], "3");
    EXPECT_EQ(Order(kept)["Status"], "1");
    EXPECT_EQ(SelectionAttrs(Prices(m.Market), sel)["ResetCount"], "1");
    EXPECT_EQ(Place({.Selection = sel, .Price = "34"}).Code, 114);
    EXPECT_EQ(UpdateCode(kept, "1", "32"), 114);
    // The same order that was just refused goes through once it quotes the new count, which shows
    // that the count alone was the cause.
    EXPECT_EQ(Place({.Selection = sel, .Price = "34", .ResetCount = 1}).Code, 0);
    EXPECT_EQ(UpdateCode(kept, "1", "32", 1), 0);
    // Other selections keep their count.
    EXPECT_EQ(Place({.Selection = m.Selections[0], .Price = "500"}).Code, 0);
}

// Runs the same three orders through one market per case: two matched ones and one left open.
// Completing the market cancels the open order, settling pays the others, and the balance carries
// over from case to case.
TEST_F(MarketLifeTest, SettlingPaysTheNetMarketWinningsLessCommission) {
    LifeOff();
    const auto markets = Markets(3, 3, false);
    ASSERT_GE(markets.size(), 4u);
    // Back 10 at 3 on the first runner, lay 10 at 4 on the second.
    struct TCase {
        size_t Winner;
        const char* CommissionPercent;
        const char* Net;
        const char* Commission;
        const char* Balance;
    };
    // The balance runs on from 1000, so the rows depend on their order. A win for the first runner
    // brings 20 from the back and 10 from the lay, 30 less 5% = 28.5. The second loses 10 and 30.
    // The third loses 10 and gains 10, leaving 988.5. The last adds 30 less 2.5%, 29.25, and
    // reaches 1017.75.
    const TCase cases[] = {{0, "5", "30", "1.5", "1028.5"},
                           {1, "5", "-40", "0", "988.5"},
                           {2, "5", "0", "0", "988.5"},
                           {0, "2.5", "30", "0.75", "1017.75"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        const TMarketIds& m = markets[i];
        // Set before the orders are placed, as the poll further down expects them to carry this
        // rate.
        Control("config", std::string("{\"commissionPercent\":\"") + c.CommissionPercent + "\"}");
        Book(m.Selections[0], "[[\"3\",100]]", "[]");
        Book(m.Selections[1], "[]", "[[\"4\",100]]");
        Book(m.Selections[2], "[]", "[]");
        const int64_t back = PlaceOk({.Selection = m.Selections[0], .Price = "3"});
        const int64_t lay = PlaceOk({.Selection = m.Selections[1], .Price = "4", .Polarity = 2});
        const int64_t open = PlaceOk({.Selection = m.Selections[2], .Stake = "5", .Price = "50"});
        EXPECT_EQ(Balances()["Exposure"], "45");  // the worst outcome, -40, and the open back

        // Taken before completion, so that the poll at the end lists what happened to the three
        // orders from here on: one cancellation and two settlements.
        const std::string since = Order(open)["SequenceNumber"];
        const TJson done = MarketCall("market/complete", m.Market);
        EXPECT_EQ(done.Long("status"), 4);
        EXPECT_EQ(done.String("stage"), "completed");
        TAttrs o = Order(open);
        EXPECT_EQ(o["Status"], "3");
        EXPECT_EQ(o["UnmatchedStake"], "0");
        // Cancelling the open back frees its stake of 5, and the 40 of the worst outcome stays
        // until settlement.
        EXPECT_EQ(Balances()["Exposure"], "40");
        // A completed market has no prices to give and answers 16, while an order placed on it
        // gets the same 15 as on a suspended one.
        EXPECT_EQ(Prices(m.Market).Code, 16);
        EXPECT_EQ(Place({.Selection = m.Selections[0], .Price = "3"}).Code, 15);

        const TJson settled = MarketCall("market/settle", m.Market,
                                         ",\"winners\":[" + std::to_string(m.Selections[c.Winner]) + "]");
        EXPECT_EQ(settled.Long("status"), 6);
        ASSERT_EQ(settled.At("winners").Items.size(), 1u);
        EXPECT_EQ(settled.At("winners").Items[0].AsLong(), m.Selections[c.Winner]);
        // When the orders cancel out to zero, the settlement entry is not looked at; the unchanged
        // balance is the check for that case.
        if (std::string(c.Net) != "0") {
            ASSERT_EQ(settled.At("settlements").Items.size(), 1u) << i;
            const TJson& s = settled.At("settlements").Items[0];
            EXPECT_EQ(s.String("net"), c.Net) << i;
            EXPECT_EQ(s.String("commission"), c.Commission) << i;
        }
        TAttrs balances = Balances();
        EXPECT_EQ(balances["Balance"], c.Balance) << i;
        EXPECT_EQ(balances["Exposure"], "0") << i;
        EXPECT_EQ(balances["AvailableFunds"], c.Balance) << i;
        EXPECT_EQ(Order(back)["Status"], "4");
        EXPECT_EQ(Order(lay)["Status"], "4");
        EXPECT_EQ(Order(open)["Status"], "3");  // nothing matched, nothing settled
        if (i == 0) {
            // What each order won, and its part of the commission.
            std::map<int64_t, std::pair<std::string, std::string>> settledOrders;
            // Only settled orders carry this field, so the map must end up without the cancelled
            // one.
            for (const auto& x : TJson::Parse(Control("orders")).Items)
                if (x.Find("grossSettlement"))
                    settledOrders[x.Long("id")] = {x.String("grossSettlement"), x.String("commission")};
            EXPECT_EQ(settledOrders.size(), 2u);
            // Commission is worked out on the net 30 and then shared by winnings: 20 of 30 carries
            // 1 of the 1.5, and the lay's 10 carries 0.5.
            EXPECT_EQ(settledOrders[back], (std::pair<std::string, std::string>{"20", "1"}));
            EXPECT_EQ(settledOrders[lay], (std::pair<std::string, std::string>{"10", "0.5"}));
        }

        // The client's poll sees the settled orders after the cancelled one.
        const TReply changed = Soap->Secure("ListOrdersChangedSince", "<listOrdersChangedSinceRequest><SequenceNumber>" +
                                                                          since + "</SequenceNumber>"
                                                                                  "</listOrdersChangedSinceRequest>");
        std::vector<std::string> statuses;
        std::map<int64_t, std::pair<std::string, std::string>> settlementInfo;
        for (auto x : changed.All("Order")) {
            statuses.push_back(Attr(x, "Status"));
            EXPECT_EQ(Attr(x, "MakeCommissionRate"), c.CommissionPercent);
            EXPECT_EQ(Attr(x, "TakeCommissionRate"), c.CommissionPercent);
            for (auto c : x.children())
                if (std::string_view(c.name()).ends_with("OrderCommissionInformation"))
                    settlementInfo[x.attribute("Id").as_llong()] = {Attr(c, "GrossSettlementAmount"),
                                                                    Attr(c, "OrderCommission")};
        }
        EXPECT_EQ(statuses, (std::vector<std::string>{"3", "4", "4"})) << i;
        // Settled orders carry what they won and their share of the commission.
        EXPECT_EQ(settlementInfo.size(), 2u) << i;
        EXPECT_EQ(settlementInfo.count(open), 0u) << i;
        if (i == 0) {
            EXPECT_EQ(settlementInfo[back], (std::pair<std::string, std::string>{"20", "1"}));
            EXPECT_EQ(settlementInfo[lay], (std::pair<std::string, std::string>{"10", "0.5"}));
        }
    }
    // A settled market is final: it can be neither settled again, completed nor resumed. The last
    // call names a runner of another market as the winner, which is refused too.
    EXPECT_THROW(MarketCall("market/settle", markets[0].Market), std::runtime_error);
    EXPECT_THROW(MarketCall("market/complete", markets[0].Market), std::runtime_error);
    EXPECT_THROW(MarketCall("market/resume", markets[0].Market), std::runtime_error);
    EXPECT_THROW(MarketCall("market/settle", markets[4].Market, ",\"winners\":[" +
                                                                   std::to_string(markets[0].Selections[0]) + "]"),
                 std::runtime_error);
}

// Moves the clock from step to step until nothing is left to do, first for the win market and then
// for the place market of the same race, and compares the two results.
TEST_F(MarketLifeTest, TheClockRunsARaceFromItsStartToItsSettlement) {
    const auto races = Markets(1, 5, true);
    ASSERT_FALSE(races.empty());
    const TMarketIds& win = races.front();
    Book(win.Selections[0], "[[\"2\",100]]", "[]");
    const int64_t back = PlaceOk({.Selection = win.Selections[0], .Price = "2"});

    std::vector<std::string> stages;
    TJson last;
    // Stops at the settled stage, with 20 steps as a limit so that a market which never gets there
    // fails the comparison below instead of looping on. A stage may take several steps, such as
    // the turn and the resume, so repeats are recorded once.
    for (int i = 0; i < 20 && (stages.empty() || stages.back() != "settled"); ++i) {
        last = MarketCall("clock/fastforward", win.Market);
        const std::string stage = last.String("stage");
        if (stages.empty() || stages.back() != stage)
            stages.push_back(stage);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"running", "completed", "settled"}));
    EXPECT_EQ(last.Long("status"), 6);
    EXPECT_TRUE(last.At("nextStep").Kind == TJson::EKind::Null);
    ASSERT_EQ(last.At("winners").Items.size(), 1u);
    const bool won = last.At("winners").Items[0].AsLong() == win.Selections[0];
    EXPECT_EQ(Order(back)["Status"], "4");
    // The winner is drawn by the exchange, so both results are allowed for: a back of 10 at 2 wins
    // 10 less 5%, giving 1009.5, or loses its stake.
    EXPECT_EQ(Balances()["Balance"], won ? "1009.5" : "990");
    // With no next step there is nothing to move the clock to.
    EXPECT_THROW(MarketCall("clock/fastforward", win.Market), std::runtime_error);

    // The place market of the race ends with the same result, its own number of places.
    const auto event = TJson::Parse(Control("markets", "{\"eventId\":" + std::to_string(win.Event) + "}"));
    const TJson& place = event.Items[1];
    TJson placed;
    // The call comes before the stage check, so the place market must have at least one step left
    // after the win market has settled; on a settled market the call would throw.
    for (int i = 0; i < 20; ++i) {
        placed = MarketCall("clock/fastforward", place.Long("id"));
        if (placed.String("stage") == "settled")
            break;
    }
    ASSERT_EQ(placed.String("stage"), "settled");
    std::vector<std::string> winners;
    // The runners have separate ids in the two markets, so the results are matched by name.
    for (const auto& w : placed.At("winners").Items)
        for (const auto& s : place.At("selections").Items)
            if (s.Long("id") == w.AsLong())
                winners.push_back(s.String("name"));
    // Eight or more runners pay three places, fewer pay two.
    EXPECT_EQ(winners.size(), event.Items[1].At("selections").Items.size() >= 8 ? 3u : 2u);
    std::string winnerName;
    for (const auto& s : event.Items[0].At("selections").Items)
        if (s.Long("id") == last.At("winners").Items[0].AsLong())
            winnerName = s.String("name");
    ASSERT_FALSE(winners.empty());
    // The place market lists its winners in finishing order, so the first has to be the runner
    // that won the race.
    EXPECT_EQ(winners.front(), winnerName);
}

TEST_F(MarketLifeTest, ALongJumpOfTheClockStillRunsEveryStep) {
    // Eleven hours at once: the flow skips ahead, the markets' steps do not.
    Control("clock/set", "{\"time\":\"2026-01-01T23:00:00Z\"}");
    int settled = 0, untouched = 0;
    for (const auto& m : TJson::Parse(Control("markets")).Items) {
        const std::string start = m.String("startTime");
        // The bound without seconds sorts before a time at 19:00:00, so a market starting then is
        // outside it. Those later markets are not checked, as four hours may not be enough to
        // finish them.
        if (start > "2026-01-01T12:00:00.9" && start < "2026-01-01T19:00") {
            EXPECT_EQ(m.Long("status"), 6) << m.Long("id");
            ++settled;
        } else if (start <= "2026-01-01T12:00:00.9") {
            // Already past its start when the exchange began: left as it was.
            EXPECT_EQ(m.Long("status"), 2) << m.Long("id");
            ++untouched;
        }
    }
    // Without these counts the test would pass on a listing where neither branch was taken.
    EXPECT_GT(settled, 10);
    EXPECT_GT(untouched, 10);
}

// Random events are deliberately left on here, since they are what is being tested.
TEST_F(MarketLifeTest, InRunningTheMarketIsSuspendedNowAndThen) {
    const auto later = Markets(3, 3, true);
    ASSERT_FALSE(later.empty());
    const int64_t market = later.front().Market;
    MarketCall("clock/fastforward", market);  // the start
    EXPECT_EQ(MarketCall("clock/fastforward", market).Long("status"), 2);  // the end of the turn
    int suspensions = 0, previous = 2;
    // 540 steps of 10 seconds make 5400 seconds, the 90 minutes.
    for (int i = 0; i < 90 * 6; ++i) {  // 90 minutes of a match
        Control("clock/advance", "{\"seconds\":10}");
        const int now = Prices(market).One("MarketPrices").attribute("Status").as_int();
        ASSERT_TRUE(now == 2 || now == 3) << now;
        // Counts only the change from open to suspended, so a suspension that lasts several
        // samples counts once.
        suspensions += now == 3 && previous == 2;
        previous = now;
    }
    EXPECT_GE(suspensions, 1);
}

// Compares the trades in two windows of equal length, five minutes before the market turns and
// five after, and checks the book at each minute.
TEST_F(MarketLifeTest, InRunningPricesMoveFasterAndTheBookStaysSane) {
    LifeOff();  // no random suspension in the way
    const TMarketIds m = Market(3, 3);
    auto trades = [&] {
        // The counters run on for the life of a selection, so the test works with differences
        // between two sums.
        int64_t n = 0;
        for (int64_t s : m.Selections)
            n += std::stoll(JsonField(Selection(s), "trades"));
        return n;
    };
    auto sane = [&] {
        const TReply r = Prices(m.Market);
        ASSERT_EQ(r.Code, 0);
        for (auto s : r.All("Selections")) {
            const auto back = s.child("ForSidePrices"), lay = s.child("AgainstSidePrices");
            // Looks at the first price on each side, and only when both sides have one: an empty
            // side has nothing to cross. The best back price must stay strictly below the best lay
            // price.
            if (back && lay) {
                EXPECT_LT(back.attribute("Price").as_double(), lay.attribute("Price").as_double());
            }
        }
    };
    const int64_t start = trades();
    for (int i = 0; i < 5; ++i) {
        Control("clock/advance", "{\"seconds\":60}");
        sane();
    }
    const int64_t before = trades() - start;
    MarketCall("market/inrunning", m.Market, ",\"delaySeconds\":5");
    // A fresh starting point, so that trades made up to the turn are not credited to the
    // in-running window.
    const int64_t turned = trades();
    for (int i = 0; i < 5; ++i) {
        Control("clock/advance", "{\"seconds\":60}");
        sane();
    }
    // If nothing had traded before the turn, the comparison below would ask for just one trade.
    EXPECT_GT(before, 0);
    // At least half as many trades again: after 100 before the turn, more than 150 are needed.
    EXPECT_GT(trades() - turned, before * 3 / 2) << before;
}

// Follows two matched backs through a withdrawal to the payout: one is voided and pays nothing,
// and the other is reduced first and then settled at the reduced amount.
TEST_F(MarketLifeTest, AWithdrawalBeforeSettlementVoidsAndReducesWhatIsPaid) {
    LifeOff();
    const TMarketIds m = Market(1, 5);
    Book(m.Selections[0], "[[\"3\",100]]", "[]");
    Book(m.Selections[1], "[[\"4\",100]]", "[]");
    const int64_t gone = PlaceOk({.Selection = m.Selections[0], .Price = "3"});
    const int64_t kept = PlaceOk({.Selection = m.Selections[1], .Price = "4"});
    EXPECT_EQ(Balances()["Exposure"], "20");  // any other runner winning loses both stakes
    Json("selection/withdraw", Sel(m.Selections[0]) + ",\"deductionFactor\":\"25\"}");
    EXPECT_EQ(Order(gone)["Status"], "5");
    // The back of 10 at 4 would have won 30; a factor of 25 leaves 22.5.
    EXPECT_EQ(Order(kept)["MatchedAgainstStake"], "22.5");
    EXPECT_EQ(Balances()["Exposure"], "10");  // only the kept stake is at risk now
    const TJson settled =
        MarketCall("market/settle", m.Market, ",\"winners\":[" + std::to_string(m.Selections[1]) + "]");
    ASSERT_EQ(settled.At("settlements").Items.size(), 1u);
    EXPECT_EQ(settled.At("settlements").Items[0].String("net"), "22.5");
    EXPECT_EQ(settled.At("settlements").Items[0].String("commission"), "1.13");  // 1.125, half up
    // 1000 + 22.5 - 1.13. The voided order adds nothing and takes nothing.
    EXPECT_EQ(Balances()["Balance"], "1021.37");
    EXPECT_EQ(Order(gone)["Status"], "5");  // a void order stays void
    EXPECT_EQ(Order(kept)["Status"], "4");
    // A withdrawn selection cannot be named a winner.
    const TMarketIds other = Markets(1, 5, false)[1];
    Json("selection/withdraw", Sel(other.Selections[0]) + "}");
    EXPECT_THROW(MarketCall("market/settle", other.Market, ",\"winners\":[" + std::to_string(other.Selections[0]) + "]"),
                 std::runtime_error);
}

// Random events stay on for this one. Which race loses a runner is left open; what must hold is
// that both markets of a race count the same withdrawals.
TEST_F(MarketLifeTest, BeforeTheOffARunnerIsWithdrawnNowAndThenInBothMarketsOfItsRace) {
    // Three hours of the afternoon, in steps the flow does not skip.
    for (int i = 0; i < 18; ++i)
        Control("clock/advance", "{\"seconds\":600}");
    std::map<int64_t, std::vector<int64_t>> byEvent;  // withdrawal numbers of each race's markets
    for (const auto& m : TJson::Parse(Control("markets")).Items)
        if (m.Long("type") == 1 || m.Long("type") == 2)
            byEvent[m.Long("eventId")].push_back(m.Long("withdrawalSequenceNumber"));
    int races = 0;
    for (const auto& [event, numbers] : byEvent) {
        ASSERT_EQ(numbers.size(), 2u);
        EXPECT_EQ(numbers[0], numbers[1]) << event;
        races += numbers[0] > 0;
    }
    // Equal numbers would also be found if no runner had been withdrawn at all, so at least one
    // race must have a count above zero.
    EXPECT_GE(races, 1);
}

// An order placed in running must wait out the delay unmatched and then trade as if it had just
// arrived, with trades stamped at the moment of release and not of placement.
TEST_F(MarketLifeTest, AHeldPlacementTradesWhenTheDelayEnds) {
    LifeOff();
    const TMarketIds m = Market(3, 3);
    const int64_t sel = m.Selections[0];
    MarketCall("market/inrunning", m.Market, ",\"delaySeconds\":3");
    auto trades = [&](int64_t from) {
        return Soap->ReadOnly("ListSelectionTrades", "<listSelectionTradesRequest currency=\"GBP\"><selectionRequests "
                                                     "selectionId=\"" + std::to_string(sel) + "\" fromTradeId=\"" +
                                                         std::to_string(from) + "\"/></listSelectionTradesRequest>");
    };
    // The highest trade id so far. Asking from the next id later leaves out the trades made before
    // the order was placed.
    const int64_t before = trades(0).One("SelectionTrades").attribute("maxTradeId").as_llong();
    const std::string placedAt = JsonField(Control("clock"), "unixMs");
    // A back at 1.01 takes whatever the best price is when it reaches the book.
    const int64_t id = PlaceOk({.Selection = sel, .Stake = "2", .Price = "1.01"});
    Control("clock/advance", "{\"seconds\":2}");
    EXPECT_EQ(Order(id)["MatchedStake"], "0");
    Control("clock/advance", "{\"seconds\":1}");
    const TAttrs o = Order(id);
    ASSERT_EQ(o.at("MatchedStake"), "2");
    EXPECT_EQ(o.at("Status"), "2");

    // Its trades carry new ids and the moment the delay ended, ahead of the
    // flow of that second: the first backs stamped then add up to its stake.
    const TReply r = trades(before + 1);
    EXPECT_GT(r.One("SelectionTrades").attribute("maxTradeId").as_llong(), before);
    // The 3 second delay in milliseconds, counted from the clock at placement.
    const int64_t releasedAt = std::stoll(placedAt) + 3000;
    int64_t stake = 0;
    for (auto t : r.All("TradeItems")) {
        int64_t at = 0;
        ASSERT_TRUE(practice::ParseDateTime(Attr(t, "occurredAt"), at));
        EXPECT_LE(at, releasedAt);
        // Leaves out trades from before the release, and stops adding once the order's stake is
        // reached, because trades of the flow with the same stamp may follow.
        if (at != releasedAt || stake >= 200)
            continue;
        EXPECT_EQ(Attr(t, "tradeType"), "1");
        // Added up in hundredths, so the stake of 2 is 200, and rounded because a decimal held as
        // a double may fall just short of a whole number.
        stake += std::llround(t.attribute("backersStake").as_double() * 100);
    }
    EXPECT_EQ(stake, 200);
}

// This market is not allowed in running, so it has no turn and no resume. Its start suspends it,
// its end completes it and the last step settles it, three moves of the clock in all.
TEST_F(MarketLifeTest, AMarketThatDoesNotRunIsSuspendedFromItsStartToItsEnd) {
    int64_t coupon = 0;
    for (const auto& m : TJson::Parse(Control("markets")).Items)
        if (m.String("name").find("(Coupon)") != std::string::npos)
            coupon = m.Long("id");
    ASSERT_NE(coupon, 0);
    EXPECT_EQ(Attr(Prices(coupon).One("MarketPrices"), "IsInRunningAllowed"), "false");
    const TJson started = MarketCall("clock/fastforward", coupon);
    EXPECT_EQ(started.Long("status"), 3);
    // The stage says running although the market is not in running: the stage follows the event,
    // the flag says whether bets are taken during it.
    EXPECT_FALSE(started.At("inRunning").Bool);
    EXPECT_EQ(started.String("stage"), "running");
    LifeOff();
    EXPECT_EQ(MarketCall("clock/fastforward", coupon).Long("status"), 4);
    EXPECT_EQ(MarketCall("clock/fastforward", coupon).Long("status"), 6);
}

// The real clock runs the same life; the control's clock moves shift it.
// The exchange runs in this process, its real clock started at noon UTC of
// today (as a clock/set would shift it), so that markets are still to start
// whatever the hour: late in the evening every market of the day has started.
TEST(MarketLifeRealClockTest, AMarketTurnsAtItsStartAndResumes) {
    const int64_t wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // Dropping the remainder of the day gives midnight UTC, and twelve hours are added. At 21:00
    // the remainder is 75600000 and the result is 32400000 below the wall clock.
    const int64_t noon = wallMs - wallMs % 86400000 + 12 * 3600000;
    practice::TPracticeExchange exchange({.Seed = 1, .ManualClock = false, .RealNowMs = noon});
    practice::TRequestLog log;
    practice::TFaultPlan faults;
    // Drives the control interface directly in this process, with no server in between. The
    // objects it is built on are declared before it and so are destroyed after it.
    practice::TControlApi control(exchange, log, faults);
    auto call = [&](const std::string& path, const std::string& body = "{}") {
        const practice::TControlAnswer a = control.Handle(path, body);
        EXPECT_EQ(a.HttpStatus, 200) << path << ": " << a.Body;
        return TJson::Parse(a.Body);
    };
    const TJson clock = call("clock");
    EXPECT_FALSE(clock.At("manual").Bool);
    const int64_t now = clock.Long("unixMs");
    // Not an equality, since the real clock has gone on running since the exchange was made.
    EXPECT_GE(now, noon);
    int64_t market = 0;
    for (const auto& m : call("markets").Items) {
        int64_t start = 0;
        // The minute's margin keeps the chosen market from reaching its start by itself while the
        // test is still getting there.
        if (practice::ParseDateTime(m.String("startTime"), start) && start > now + 60000 &&
            m.String("stage") == "waiting") {
            market = m.Long("id");
            break;
        }
    }
    ASSERT_NE(market, 0) << "no market starts after noon";
    const std::string body = "{\"marketId\":" + std::to_string(market) + "}";
    // On a real clock too this moves the time to the market's start, and the turn happens within
    // the call.
    const TJson turned = call("clock/fastforward", body);
    EXPECT_TRUE(turned.At("inRunning").Bool);
    EXPECT_EQ(turned.Long("status"), 3);
    EXPECT_EQ(turned.String("stage"), "running");
    call("config", "{\"life\":false}");
    // Long enough to pass the end of the turn's suspension. Random events were switched off just
    // before, so that a new suspension cannot be mistaken for a missing resume.
    call("clock/advance", "{\"seconds\":6}");
    bool seen = false;
    for (const auto& m : call("markets").Items)
        if (m.Long("id") == market) {
            seen = true;
            EXPECT_EQ(m.Long("status"), 2);
            EXPECT_TRUE(m.At("inRunning").Bool);
        }
    // Without it, a listing that lacks the market would skip the checks in the loop and pass.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace torvex::test
