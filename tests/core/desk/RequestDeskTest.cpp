// The hand-over of requests to the queue: the sending-time rewrite, the
// requests in flight and their queries, the in-play progress lines, and
// logging out with requests waiting or stuck at the exchange.

#include "DeskEventsStub.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "core/trading/BetUtils.h"
#include "core/exchange/SilentExchange.h"
#include "support/PracticeControl.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <map>

using namespace torvex;
using torvex::test::FindOpenMarket;
using torvex::test::TOpenMarket;
using torvex::test::TPracticeCall;
using torvex::test::TPracticeControl;
using torvex::test::TPracticeServer;
using torvex::test::TSilentExchange;
using torvex::test::WaitFor;

namespace {

// Goes through the program's own writer, so the tests follow the line format without spelling it
// out. The defaults are an order with reset count 0 and no persistence.
std::string OrderLine(std::int64_t selectionId, double price, double stake, TBidType side,
                      int resetCount = 0, TBetPersistence persistence = bpNone) {
    TOrderLine o;
    o.SelectionId = selectionId;
    o.Price = price;
    o.Stake = stake;
    o.Side = side;
    o.ExpectedSelectionResetCount = resetCount;
    o.Persistence = persistence;
    return WriteOrderLine(o);
}

// One for the whole run, never destroyed: a job thread may still be inside
// Post (it notifies after its call is queued, and the call may have run) when
// a test or the program ends.
TQueueDispatcher& Dispatcher() {
    static TQueueDispatcher* d = new TQueueDispatcher;
    return *d;
}

// Desk is built from Options and Events, so both are declared before it and outlive it. Manager
// likewise has to last as long as the queue, whose login holds its address.
class DeskTest : public ::testing::Test {
protected:
    DeskTest()
        : Options(std::make_shared<TRegistryStore>(test::TempDir("desk") + "/settings.reg"),
                  nullptr),
          Desk(Options, Events) {
        // Dispatcher and clock are put in place before any test can start a queue, since the
        // queue's threads depend on both.
        SetUiDispatcher(&Dispatcher());
        SetClock(ClockRef);
        // The hooks read the fixture's fields at the time of the call, so a test can change Delay
        // or ResetCounts between two steps and the desk sees the new value.
        Events.Delay = [this] { return Delay; };
        // False stands for a selection without a grid row; the count is then left untouched.
        Events.Reset = [this](std::int64_t id, int& count) {
            auto it = ResetCounts.find(id);
            if (it == ResetCounts.end())
                return false;
            count = it->second;
            return true;
        };
    }
    ~DeskTest() override {
        // The order matters: stop the queue, wait until its workers and the jobs are gone, and
        // only then remove the clock and dispatcher they may still use. This runs for each test,
        // so StopQueue is also called where no queue was started or where the test has stopped it
        // already.
        Desk.StopQueue();
        EXPECT_TRUE(WaitFor([] {
            return TTransQueueThread::RunningWorkers() == 0 && RunningJobCount() == 0;
        }));
        SetClock(nullptr);
        SetUiDispatcher(nullptr);
    }

    void StartQueue(const std::string& url) {
        const TQueueLogin login = test::DemoQueueLogin(url, &Manager);
        Desk.StartQueue(login);
    }

    // Stands still unless a test moves it, so a time limit runs out only when a test wants it to.
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TDataRequestManager Manager;
    TOptions Options;
    int Delay = 0;
    std::map<std::int64_t, int> ResetCounts;
    test::TDeskEventsStub Events;
    TRequestDesk Desk;
};

}  // namespace

TEST_F(DeskTest, InPlayPersistenceRewritesOrderLinesOnlyWhileInPlay) {
    const std::string text = "  " + OrderLine(1, 2.5, 10, btBack) + "\r\nnot an order\r\n" +
                             OrderLine(2, 3.25, 4.5, btLay, 0, bpSP) + "\r\n";
    // With a delay of 0 the text comes back byte for byte, with its leading blanks and final line
    // break.
    EXPECT_EQ(Desk.ApplyInPlayPersistence(text), text);
    Delay = 5;
    // With a delay each order line is written anew with bpIP, whatever it had before, bpSP
    // included. The text is put together from its lines, so the leading blanks and the last line
    // break are gone, while a line that is no order stays.
    EXPECT_EQ(Desk.ApplyInPlayPersistence(text),
              OrderLine(1, 2.5, 10, btBack, 0, bpIP) + "\r\nnot an order\r\n" +
                  OrderLine(2, 3.25, 4.5, btLay, 0, bpIP));
}

// Two orders show where the reset count comes from: selection 1 has a grid row with 7, which
// replaces the 2 it was built with, and selection 9 has none, so its 3 stays. The back and the lay
// take different withdrawal options, which shows that each side reads its own.
TEST_F(DeskTest, SendingTimeRewriteOfPlaceAndAmendLines) {
    Options.WithdrawalBackBets = opt::wbReprice;
    Options.WithdrawalLayBets = opt::wbDoNothing;
    ResetCounts[1] = 7;
    // Delay 0 is before the off and 3 is in play; the request is built anew each time because
    // PrepareLines changes its text in place.
    for (int delay : {0, 3}) {
        Delay = delay;
        TPlaceBetsReq place;
        place.Bets = OrderLine(1, 2.5, 10, btBack, 2) + "\r\n" + OrderLine(9, 4, 2, btLay, 3) +
                     "\r\nkept as it is\r\n12;x;2;B;0;NONE;CANCEL;0\r\n";
        Desk.PrepareLines(place);
        const auto lines = SplitLines(place.Bets);
        // The final line break adds no fifth, empty line.
        ASSERT_EQ(lines.size(), 4u);
        TOrderLine a, b;
        ASSERT_TRUE(ParseOrderLine(lines[0], a));
        ASSERT_TRUE(ParseOrderLine(lines[1], b));
        EXPECT_EQ(a.ExpectedSelectionResetCount, 7);  // from the grid row
        EXPECT_EQ(b.ExpectedSelectionResetCount, 3);  // no row: as it was built
        EXPECT_EQ(a.WithdrawalBehaviour, wbReprice);
        EXPECT_EQ(b.WithdrawalBehaviour, wbDoNothing);
        // This flag alone depends on the delay: it is set for 3 and clear for 0.
        EXPECT_EQ(a.CancelIfSelectionReset, delay > 0);
        EXPECT_EQ(b.CancelIfSelectionReset, delay > 0);
        EXPECT_EQ(lines[2], "kept as it is");
        EXPECT_EQ(lines[3], "12;x;2;B;0;NONE;CANCEL;0");  // does not convert: left for the sender
    }

    TAmendLine amend;
    // A bet id above 2147483647, too large for a signed 32-bit integer.
    amend.BetId = 3000000001;
    amend.SelectionId = 1;
    amend.ExpectedSelectionResetCount = 1;
    TAmendBetReq req;
    req.Bets = WriteAmendLine(amend);
    Desk.PrepareLines(req);
    TAmendLine got;
    ASSERT_TRUE(ParseAmendLine(req.Bets, got));
    // Amend lines get the count from the grid row as well: built with 1, sent with 7.
    EXPECT_EQ(got.ExpectedSelectionResetCount, 7);
}

TEST_F(DeskTest, WithoutAQueueSubmitRaisesAndListsNothing) {
    try {
        // No queue was ever started. The refusal has to come before the request is listed, or the
        // list would keep a request that nothing will ever complete.
        Desk.SubmitRequest(std::make_shared<TPlaceBetsReq>());
        FAIL() << "no exception";
    } catch (const ETorvexError& e) {
        EXPECT_STREQ(e.what(), "Queue has terminated.");
    }
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(DeskTest, InFlightQueriesFindTheirRequests) {
    TSilentExchange exchange;  // nothing completes while the queries are asked
    StartQueue(exchange.BaseUrl());
    // The checks below rely on each new pair and pending bet having an id of its own.
    TTradingPair pairA, pairB;
    TPendingBet pending, other;

    // The ids sit in a different place in each kind of request: in the bet infos, in PairId, in
    // PendingBetIds, or as the first field of the text in Bets. Each query has to look in the
    // right one, and pass over requests of other kinds that hold the same id.
    auto autoPlace = std::make_shared<TPlaceAutoSLBetsReq>();
    autoPlace->AssignBetInfos({TSLBetInfo{pairA.Id}});
    auto autoCancel = std::make_shared<TAutoSLCancelBetsReq>();
    autoCancel->AssignBetInfos({TCancelBetInfo{pairB.Id}});
    auto closeTrade = std::make_shared<TPlaceSLBetReq>();
    closeTrade->PairId = pairB.Id;
    auto pendingReq = std::make_shared<TPlacePendingBetsReq>();
    pendingReq->PendingBetIds = {pending.Id};
    auto fok = std::make_shared<TCancelFoKBetsReq>();
    fok->Bets = "3000000042;50000001;2.5;10;B;0";
    for (std::shared_ptr<TRequest> r : std::vector<std::shared_ptr<TRequest>>{
             autoPlace, autoCancel, closeTrade, pendingReq, fok})
        Desk.SubmitRequest(r);
    // All five are listed from the moment they are submitted, though only one gets as far as the
    // exchange while the others wait behind it.
    ASSERT_EQ(Desk.InFlightRequests().size(), 5u);

    EXPECT_TRUE(Desk.HasAutoSLPlaceFor(pairA.Id));
    EXPECT_FALSE(Desk.HasAutoSLPlaceFor(pairB.Id));
    EXPECT_TRUE(Desk.HasAutoSLCancelFor(pairB.Id));
    EXPECT_FALSE(Desk.HasAutoSLCancelFor(pairA.Id));
    EXPECT_TRUE(Desk.HasCloseTradeFor(pairB.Id));
    EXPECT_FALSE(Desk.HasCloseTradeFor(pairA.Id));
    EXPECT_TRUE(Desk.HasPendingBetsRequestFor(pending.Id));
    EXPECT_FALSE(Desk.HasPendingBetsRequestFor(other.Id));
    EXPECT_TRUE(Desk.HasFillOrKillCancelFor(3000000042));
    EXPECT_FALSE(Desk.HasFillOrKillCancelFor(3000000043));
    // The bet id field, not any digits of the line.
    EXPECT_FALSE(Desk.HasFillOrKillCancelFor(300000004));
    EXPECT_FALSE(Desk.HasFillOrKillCancelFor(50000001));

    // Release: listed or not, null included, it never throws; the monitor
    // hears of the listed one only, once.
    std::vector<const TRequest*> released;
    Desk.OnReleased = [&](const TRequest& r) { released.push_back(&r); };
    TPlaceBetsReq stranger;
    Desk.ReleaseRequest(&stranger);
    Desk.ReleaseRequest(nullptr);
    Desk.ReleaseRequest(closeTrade.get());
    // The second release finds nothing to take out, so the count goes from 5 to 4 just once and
    // the monitor is told once.
    Desk.ReleaseRequest(closeTrade.get());
    EXPECT_EQ(Desk.InFlightRequests().size(), 4u);
    EXPECT_FALSE(Desk.HasCloseTradeFor(pairB.Id));
    EXPECT_EQ(released, std::vector<const TRequest*>{closeTrade.get()});
    // The handler refers to a local vector, and the logout below empties the list of the four
    // requests left; it is taken off before that.
    Desk.OnReleased = nullptr;

    // Logging out with one request stuck at the exchange and three waiting.
    ASSERT_TRUE(WaitFor([&] { return exchange.Requests() == 1; }));
    // The exchange never answers, so an orderly end would not come. Terminate goes first, then the
    // clock jumps by the whole shutdown limit, so that StopQueue finds the wait used up and gives
    // up on the stuck request.
    Desk.Queue()->Terminate();
    ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
    Desk.StopQueue();
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    EXPECT_EQ(Desk.Queue(), nullptr);
    // Comes after the desk has let go of the queue: it frees the stuck call so that its worker can
    // end, which the fixture's destructor waits for.
    exchange.Release();
}

// Server belongs to this class, so it is destroyed before the base destructor stops the queue. A
// test here should therefore see its requests finished before it ends.
class PracticeDeskTest : public DeskTest {
protected:
    void SetUp() override {
        const TOpenMarket m = FindOpenMarket(Server);
        // A market id of 0 means no open market was found. A fatal failure in SetUp keeps the test
        // body from running, so Selection is never used unset.
        ASSERT_NE(m.Market, 0);
        Selection = m.Selections[0];
        StartQueue(Server.BaseUrl());
    }

    // The attributes of the orders the exchange received, oldest first.
    std::vector<TPracticeCall> PlacedOrders() { return Control.Calls("PlaceOrdersNoReceipt"); }

    TPracticeServer Server;
    TPracticeControl Control{Server};
    std::int64_t Selection = 0;
};

TEST_F(PracticeDeskTest, InPlayRequestCountsDownAndGoesWhenDone) {
    Delay = 5;
    ResetCounts[Selection] = 0;
    int cursor = 0;
    // The pair of hooks must balance: 1 while the request is under way, 0 when it is over.
    Events.OnBusyBegan = [&] { ++cursor; };
    Events.OnBusyEnded = [&] { --cursor; };
    std::vector<std::string> seen;
    // Logs every caption at each change and "closed" once no line is left, so the whole sequence
    // can be compared and not just the final state.
    Desk.InPlayProgress().OnChanged = [&](bool) {
        for (const auto& l : Desk.InPlayProgress().Lines())
            seen.push_back(l.Caption);
        if (!Desk.InPlayProgress().Active())
            seen.push_back("closed");
    };

    auto r = std::make_shared<TPlaceBetsReq>();
    r->Bets = Desk.ApplyInPlayPersistence(OrderLine(Selection, 1000, 2, btBack));
    // A start value no completion would give, so that a handler that never ran is not taken for
    // one that ended without an error.
    std::string doneError = "not run";
    // Works on the sender it is given and does not capture r. A captured pointer would make the
    // request own itself through its own handler and never be freed.
    r->OnDone = [&](TRequest& sender, std::exception_ptr e) {
        doneError = ExceptionText(e);
        Desk.ReleaseRequest(&sender);
    };
    Desk.SubmitRequest(r);
    EXPECT_EQ(cursor, 1);
    ASSERT_EQ(Desk.InFlightRequests().size(), 1u);
    ASSERT_TRUE(Desk.InPlayProgress().Active());
    EXPECT_EQ(Desk.InPlayProgress().Lines()[0].Caption, "Please wait. Placing bet(s)");
    // Drops the test's own reference, so from here on the request lives only through the desk and
    // its queue until the completion has run.
    r.reset();

    // Both conditions are needed, as the release happens inside the completion and the busy end is
    // a separate event.
    ASSERT_TRUE(WaitFor([&] { return Desk.InFlightRequests().empty() && cursor == 0; }));
    EXPECT_EQ(doneError, "");
    EXPECT_FALSE(Desk.InPlayProgress().Active());
    // The caption shown at submission, a single countdown step at the full 5 seconds, then the
    // close. No step for 4 is expected, as the test does not move the clock.
    const std::vector<std::string> expected = {"Please wait. Placing bet(s)",
                                               "Placing bet(s) in 5 seconds", "closed"};
    EXPECT_EQ(seen, expected);

    const auto orders = PlacedOrders();
    ASSERT_EQ(orders.size(), 1u);
    // The default JSON text is indented and has a blank after each colon, which the strings
    // searched for below must match.
    const QString fields = QJsonDocument(orders[0].Fields).toJson();
    // True because the delay is 5; with a delay of 0 the rewrite before sending leaves the flag
    // clear.
    EXPECT_TRUE(fields.contains("\"CancelIfSelectionReset\": \"true\"")) << fields.toStdString();
    EXPECT_TRUE(fields.contains("\"CancelOnInRunning\": \"false\"")) << fields.toStdString();
    EXPECT_TRUE(fields.contains("\"WithdrawalRepriceOption\": \"2\"")) << fields.toStdString();
}

// The counterpart with a delay of 0: the request runs and completes the same way, but no progress
// line appears at any point after submission.
TEST_F(PracticeDeskTest, RequestBeforeInPlayShowsNoProgress) {
    auto r = std::make_shared<TPlaceBetsReq>();
    r->Bets = OrderLine(Selection, 1000, 2, btBack);
    bool done = false;
    r->OnDone = [&](TRequest& sender, std::exception_ptr) {
        done = true;
        Desk.ReleaseRequest(&sender);
    };
    Desk.SubmitRequest(r);
    EXPECT_FALSE(Desk.InPlayProgress().Active());
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(PracticeDeskTest, CompletionsServedWhileLoggingOutAndLateSubmitsRefused) {
    // A completion that runs during the logout wait and tries to send again.
    std::string resubmitError;
    auto r = std::make_shared<TPlaceBetsReq>();
    r->Bets = OrderLine(Selection, 1000, 2, btBack);
    bool done = false;
    r->OnDone = [&](TRequest& sender, std::exception_ptr) {
        done = true;
        // The refusal is caught inside the completion, which keeps its text for the check and
        // still lets the release below run.
        try {
            Desk.SubmitRequest(std::make_shared<TPlaceBetsReq>());
        } catch (const std::exception& e) {
            resubmitError = e.what();
        }
        Desk.ReleaseRequest(&sender);
    };
    bool started = false;
    r->OnStarted = [&](TRequest&) { started = true; };
    Desk.SubmitRequest(r);
    // Started, and its completion waits for the UI thread, which logs out now.
    ASSERT_TRUE(WaitFor([&] { return started; }));
    // Serves the waiting completion itself while it waits for the queue, so done is already true
    // when it returns, with no further WaitFor. The queue counts as closed by then, which is why
    // the new submission is turned away.
    Desk.StopQueue();
    EXPECT_TRUE(done);
    EXPECT_EQ(resubmitError, "Queue has terminated.");
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    // The refused request never reached the exchange: only the first order did.
    EXPECT_EQ(PlacedOrders().size(), 1u);
}
