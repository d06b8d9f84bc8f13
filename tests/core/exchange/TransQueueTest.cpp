// The transaction queue against the practice exchange: arrival order, one
// worker per session, the cancel result, refusals that send nothing, and a
// shutdown with a session stuck in a call, and dispatching at once.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/TransQueueUnit.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "support/PracticeServer.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"
#include "SilentExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <thread>

using namespace torvex;
using torvex::test::FindOpenMarket;
using torvex::test::TOpenMarket;
using torvex::test::TPracticeServer;
using torvex::test::TSilentExchange;
using torvex::test::WaitFor;

namespace {

QJsonDocument Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

std::string OrderLine(std::int64_t selectionId, double price, double stake, TBidType side) {
    TOrderLine o;
    o.SelectionId = selectionId;
    o.Price = price;
    o.Stake = stake;
    o.Side = side;
    o.WithdrawalBehaviour = wbCancel;
    return WriteOrderLine(o);
}

// What the callbacks saw, in order, and on which thread.
struct TTrace {
    std::vector<std::string> Events;
    std::map<std::string, std::string> Errors;
    bool OffUiThread = false;

    void Watch(TRequest& r, const std::string& name) {
        r.OnStarted = [this, name](TRequest&) { Add("start " + name); };
        r.OnFinished = [this, name](TRequest&, std::exception_ptr) { Add("finish " + name); };
        r.OnDone = [this, name](TRequest&, std::exception_ptr e) {
            Add("done " + name);
            Errors[name] = ExceptionText(e);
        };
    }
    void Add(const std::string& e) {
        if (!UiDispatcher().IsUiThread())
            OffUiThread = true;
        Events.push_back(e);
    }
    bool Has(const std::string& e) const {
        return std::find(Events.begin(), Events.end(), e) != Events.end();
    }
};

// The UI thread is the test's, served by a plain dispatcher; time is manual.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiDispatcher(&Dispatcher);
        SetClock(ClockRef);
    }
    void TearDown() override {
        Queue.reset();
        // Workers that outlived their queue report into the closed queue.
        EXPECT_TRUE(WaitFor([] { return TTransQueueThread::RunningWorkers() == 0; }));
        SetClock(nullptr);
        SetUiDispatcher(nullptr);
    }

    void StartQueue(const std::string& url) {
        const TQueueLogin login = test::DemoQueueLogin(url, &Manager);
        Queue = std::make_unique<TTransQueueThread>(login);
        Queue->Start();
    }

    TQueueDispatcher Dispatcher;
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TDataRequestManager Manager;
    std::unique_ptr<TTransQueueThread> Queue;
    TTrace Trace;
};

class PracticeQueueTest : public QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        const TOpenMarket m = FindOpenMarket(Server, 2);
        MarketId = m.Market;
        Selections = m.Selections;
        ASSERT_GE(Selections.size(), 2u);
        StartQueue(Server.BaseUrl());
    }

    // Operations the exchange received, in order.
    std::vector<std::string> Operations() {
        std::vector<std::string> ops;
        for (auto e : Json(Server.Control("log", "{\"from\":0}")).object()["entries"].toArray())
            ops.push_back(e.toObject()["operation"].toString().toStdString());
        return ops;
    }
    long CountOf(const std::string& op) {
        const auto ops = Operations();
        return std::count(ops.begin(), ops.end(), op);
    }

    template <class T>
    std::shared_ptr<T> Request(const std::string& name, const std::string& bets) {
        auto r = std::make_shared<T>();
        r->Bets = bets;
        r->MarketKey2 = MarketId;
        Trace.Watch(*r, name);
        return r;
    }

    // Places resting bets (backs at the top of the ladder) and answers their lines.
    std::string PlaceResting(int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += OrderLine(Selections[i % Selections.size()], 1000, 2 + i, btBack) + "\r\n";
        auto r = Request<TPlaceBetsReq>("setup", lines);
        Queue->Enqueue(r);
        EXPECT_TRUE(WaitFor([&] { return Trace.Has("done setup"); }));
        EXPECT_EQ(Trace.Errors["setup"], "");
        return r->Result;
    }

    TPracticeServer Server;
    std::int64_t MarketId = 0;
    std::vector<std::int64_t> Selections;
};

}  // namespace

TEST_F(PracticeQueueTest, TwoRequestsRunOneAfterTheOtherOnTheUiThread) {
    auto first = Request<TPlaceBetsReq>("1", OrderLine(Selections[0], 1000, 2, btBack));
    auto second = Request<TPlaceBetsReq>("2", OrderLine(Selections[1], 1000, 3, btBack));
    Queue->Enqueue(first);
    Queue->Enqueue(second);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 2"); }));

    const std::vector<std::string> expected = {"start 1", "finish 1", "done 1",
                                               "start 2", "finish 2", "done 2"};
    EXPECT_EQ(Trace.Events, expected);
    EXPECT_FALSE(Trace.OffUiThread);
    EXPECT_EQ(Trace.Errors["1"], "");
    EXPECT_EQ(Trace.Errors["2"], "");
    EXPECT_TRUE(first->Started());
    EXPECT_LE(first->StartTime, second->StartTime);

    TPlacedBetLine placed;
    ASSERT_TRUE(ParsePlacedBetLine(second->Result, placed));
    EXPECT_EQ(placed.SelectionId, Selections[1]);
    EXPECT_DOUBLE_EQ(placed.Stake, 3);
    EXPECT_GT(placed.BetId, 0);
    // One session, logged in locally: nothing but the two orders went out.
    EXPECT_EQ(Queue->SessionCount(), 1);
    EXPECT_EQ(Operations(), (std::vector<std::string>{"PlaceOrdersNoReceipt", "PlaceOrdersNoReceipt"}));
}

TEST_F(PracticeQueueTest, CancelResultMergesPriceAndSideOfTheRequestLines) {
    const std::string placed = PlaceResting(2);
    auto cancel = Request<TCancelSelectedBetsReq>("cancel", placed);
    Queue->Enqueue(cancel);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done cancel"); }));
    EXPECT_EQ(Trace.Errors["cancel"], "");

    const auto sent = SplitLines(placed);
    const auto got = SplitLines(cancel->Result);
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < got.size(); ++i) {
        TPlacedBetLine p;
        TCancelResultLine c;
        ASSERT_TRUE(ParsePlacedBetLine(sent[i], p));
        ASSERT_TRUE(ParseCancelResultLine(got[i], c));
        EXPECT_EQ(c.BetId, p.BetId);
        EXPECT_TRUE(c.Cancelled);
        EXPECT_TRUE(c.HasRequestLine);
        EXPECT_DOUBLE_EQ(c.Price, 1000);
        EXPECT_DOUBLE_EQ(c.Stake, p.Stake);
        EXPECT_EQ(c.Side, btBack);
    }
    EXPECT_EQ(CountOf("CancelOrders"), 1);
}

TEST(MergeCancelResult, AnswerForAnOrderNotInTheRequestHasEmptyPriceAndSide) {
    const std::string request = "3000000001;50000001;2.5;10;L;0";
    const std::string answer = "3000000001;TRUE;;10;0\r\n3000000009;TRUE;;4.5;0";
    const auto lines = SplitLines(MergeCancelResult(request, answer));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "3000000001;TRUE;;2.5;10;L");
    EXPECT_EQ(lines[1], "3000000009;TRUE;;;4.5;;");  // the empty side stays a field
    TCancelResultLine c;
    ASSERT_TRUE(ParseCancelResultLine(lines[1], c));
    EXPECT_FALSE(c.HasRequestLine);
}

TEST_F(PracticeQueueTest, RefusalsBeforeSendingSendNothing) {
    struct TCase {
        const char* Name;
        std::shared_ptr<TRequest> Request;
        const char* Error;
    };
    class TStrangeReq : public TTransReq {};
    const std::vector<TCase> cases = {
        {"cancel all", Request<TCancelAllBetsReq>("cancel all", ""),
         "There are no Unmatched Bets for this event"},
        {"cancel all junk", Request<TCancelAllBetsReq>("cancel all junk", "no;bets;here"),
         "There are no Unmatched Bets for this event"},
        {"cancel selected", Request<TCancelSelectedBetsReq>("cancel selected", ""),
         "Unable to cancel bet(s)!"},
        {"place", Request<TPlaceBetsReq>("place", "not an order line"), "Unable to place bet(s)!"},
        {"amend", Request<TAmendBetReq>("amend", ""), "Unable to amend bet(s)!"},
        {"strange", std::make_shared<TStrangeReq>(), "Unknown request class!"},
    };
    Trace.Watch(*cases.back().Request, "strange");
    for (const auto& c : cases)
        Queue->Enqueue(c.Request);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done strange"); }));
    for (const auto& c : cases)
        EXPECT_EQ(Trace.Errors[c.Name], c.Error) << c.Name;
    EXPECT_TRUE(Operations().empty());
}

TEST_F(PracticeQueueTest, RefusedOrderKeepsTheAcceptedOnesInTheResult) {
    // 1000.5 is not a price of the ladder: the exchange refuses that order only.
    auto r = Request<TPlaceBetsReq>("mixed", OrderLine(Selections[0], 1000, 2, btBack) + "\r\n" +
                                                 OrderLine(Selections[1], 1000.5, 2, btBack));
    Queue->Enqueue(r);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done mixed"); }));
    EXPECT_NE(Trace.Errors["mixed"], "");
    const auto lines = SplitLines(r->Result);
    ASSERT_EQ(lines.size(), 1u);
    TPlacedBetLine p;
    ASSERT_TRUE(ParsePlacedBetLine(lines[0], p));
    EXPECT_EQ(p.SelectionId, Selections[0]);
    EXPECT_EQ(CountOf("PlaceOrdersNoReceipt"), 1);
}

TEST_F(PracticeQueueTest, FailedOnStartedFailsTheRequestUnsent) {
    auto r = Request<TPlaceBetsReq>("x", OrderLine(Selections[0], 1000, 2, btBack));
    r->OnStarted = [](TRequest&) { throw ETorvexError("no room"); };
    Queue->Enqueue(r);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done x"); }));
    EXPECT_EQ(Trace.Errors["x"], "no room");
    // The session is free again for the next one.
    auto next = Request<TPlaceBetsReq>("y", OrderLine(Selections[0], 1000, 2, btBack));
    Queue->Enqueue(next);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done y"); }));
    EXPECT_EQ(Trace.Errors["y"], "");
    EXPECT_EQ(CountOf("PlaceOrdersNoReceipt"), 1);
}

TEST_F(PracticeQueueTest, EnqueueAfterTerminationRaises) {
    Queue->Terminate();
    try {
        Queue->Enqueue(std::make_shared<TPlaceBetsReq>());
        FAIL() << "no exception";
    } catch (const ETorvexError& e) {
        EXPECT_STREQ(e.what(), "Queue has terminated.");
    }
    Queue->WaitFor();
    EXPECT_TRUE(Queue->Finished());
    EXPECT_EQ(Queue->SessionCount(), 0);
}

TEST_F(PracticeQueueTest, RequestsNotStartedAtTerminationNeverRun) {
    // The first request holds the session while the UI thread is not served.
    auto first = Request<TPlaceBetsReq>("1", OrderLine(Selections[0], 1000, 2, btBack));
    auto second = Request<TPlaceBetsReq>("2", OrderLine(Selections[1], 1000, 2, btBack));
    Queue->Enqueue(first);
    Queue->Enqueue(second);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("start 1"); }));
    Queue->Terminate();
    Queue->WaitFor();  // serves the first request's completion
    EXPECT_TRUE(Trace.Has("done 1"));
    EXPECT_FALSE(Trace.Has("start 2"));
    ASSERT_EQ(Queue->PendingRequests().size(), 1u);
    EXPECT_EQ(Queue->PendingRequests()[0], second);
    EXPECT_EQ(CountOf("PlaceOrdersNoReceipt"), 1);
}

TEST_F(QueueTest, ShutdownWithASessionStuckInACallEndsAtTheLimit) {
    TSilentExchange exchange;
    StartQueue(exchange.BaseUrl());
    std::weak_ptr<TPlaceBetsReq> watch;
    {
        auto r = std::make_shared<TPlaceBetsReq>();
        r->Bets = OrderLine(50000001, 2.5, 2, btBack);
        Trace.Watch(*r, "stuck");
        watch = r;
        Queue->Enqueue(r);
    }
    ASSERT_TRUE(WaitFor([&] { return exchange.Requests() == 1; }));
    ASSERT_TRUE(Trace.Has("start stuck"));

    Queue->Terminate();
    ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs - 100);
    EXPECT_FALSE(WaitFor([&] { return Queue->Finished(); }, 100));
    ClockRef->AdvanceMs(100);
    Queue->WaitFor();
    EXPECT_TRUE(Queue->Finished());
    EXPECT_EQ(TTransQueueThread::RunningWorkers(), 1);

    // The queue goes; the worker still holds its session and request.
    Queue.reset();
    EXPECT_FALSE(watch.expired());
    exchange.Release();
    ASSERT_TRUE(WaitFor([] { return TTransQueueThread::RunningWorkers() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return watch.expired(); }));
    // Its late callbacks were dropped, and nothing was sent again.
    EXPECT_FALSE(Trace.Has("done stuck"));
    EXPECT_FALSE(Trace.Has("finish stuck"));
    EXPECT_EQ(exchange.Requests(), 1);
}

TEST_F(PracticeQueueTest, OneWorkerThreadServesTheSessionAndRequestsStartFromTheUiLoop) {
    auto first = Request<TPlaceBetsReq>("1", OrderLine(Selections[0], 1000, 2, btBack));
    Queue->Enqueue(first);
    // Enqueue never runs a callback itself: the UI thread's loop starts the request.
    EXPECT_TRUE(Trace.Events.empty());
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 1"); }));

    // A request handed over from another thread is started on the UI thread too.
    auto second = Request<TPlaceBetsReq>("2", OrderLine(Selections[1], 1000, 2, btBack));
    std::thread([&] { Queue->Enqueue(second); }).join();
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 2"); }));
    EXPECT_FALSE(Trace.OffUiThread);
    EXPECT_EQ(Trace.Errors["2"], "");

    // Both ran on the session's one worker, which stays for the next request
    // and ends with the queue.
    EXPECT_EQ(Queue->SessionCount(), 1);
    EXPECT_EQ(TTransQueueThread::RunningWorkers(), 1);
    Queue->Terminate();
    Queue->WaitFor();
    EXPECT_TRUE(WaitFor([] { return TTransQueueThread::RunningWorkers() == 0; }));
    EXPECT_EQ(CountOf("PlaceOrdersNoReceipt"), 2);
}

TEST_F(PracticeQueueTest, CompletionThatStopsTheQueueDoesNotWaitForItself) {
    // Logging out from a completion: the session has answered, so the
    // shutdown need not wait for the completion that is running it. The
    // clock never moves here, so waiting for the limit would never end.
    auto r = Request<TPlaceBetsReq>("1", OrderLine(Selections[0], 1000, 2, btBack));
    auto traced = r->OnDone;
    bool stopped = false;
    r->OnDone = [&](TRequest& sender, std::exception_ptr e) {
        traced(sender, e);
        Queue->Terminate();
        Queue->WaitFor();
        stopped = Queue->Finished();
    };
    Queue->Enqueue(r);
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 1"); }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Queue->SessionCount(), 0);
    EXPECT_EQ(Trace.Errors["1"], "");
}

TEST_F(PracticeQueueTest, DispatchNowStartsOnAFreeSessionAndReportsFailuresFromTheLoop) {
    // The first request makes the session: that is the loop's job, though
    // the caller said it would dispatch.
    auto first = Request<TPlaceBetsReq>("1", OrderLine(Selections[0], 1000, 2, btBack));
    Queue->Enqueue(first, true);
    Queue->DispatchNow();
    EXPECT_TRUE(Trace.Events.empty());
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 1"); }));

    // With the session free, the request starts inside the call.
    auto second = Request<TPlaceBetsReq>("2", OrderLine(Selections[1], 1000, 2, btBack));
    auto third = Request<TPlaceBetsReq>("3", OrderLine(Selections[1], 1000, 3, btBack));
    Queue->Enqueue(second, true);
    Queue->Enqueue(third, true);
    Queue->DispatchNow();
    EXPECT_EQ(Trace.Events, (std::vector<std::string>{"start 1", "finish 1", "done 1", "start 2"}));
    // The third waits for the second's report, as from the loop.
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done 3"); }));
    EXPECT_EQ(Trace.Events, (std::vector<std::string>{"start 1", "finish 1", "done 1", "start 2",
                                                      "finish 2", "done 2", "start 3", "finish 3",
                                                      "done 3"}));

    // A failed start is not reported inside the caller's call, and the
    // session serves the next request.
    auto failing = Request<TPlaceBetsReq>("x", OrderLine(Selections[0], 1000, 2, btBack));
    failing->OnStarted = [](TRequest&) { throw ETorvexError("no room"); };
    auto after = Request<TPlaceBetsReq>("y", OrderLine(Selections[0], 1000, 4, btBack));
    Queue->Enqueue(failing);
    Queue->Enqueue(after);
    Queue->DispatchNow();
    EXPECT_FALSE(Trace.Has("done x"));
    ASSERT_TRUE(WaitFor([&] { return Trace.Has("done y"); }));
    EXPECT_EQ(Trace.Errors["x"], "no room");
    EXPECT_EQ(Trace.Errors["y"], "");
    EXPECT_FALSE(Trace.OffUiThread);
    EXPECT_EQ(CountOf("PlaceOrdersNoReceipt"), 4);
}
