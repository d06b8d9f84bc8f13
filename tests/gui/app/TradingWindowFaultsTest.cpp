// The main window's bets when the exchange fails them: a ReturnStatus code,
// a refused order, HTTP 500, a dropped connection after the exchange took the
// order and a time-out it acted on. A click shows the error and never sends
// the order again; a consecutive trade's second leg, which the desk places on
// its own, goes exactly once: again after a definite refusal, never again once
// it may have reached the exchange. An amend or a cancel from the lists that
// the exchange fails shows one error, is never sent again, and the lists
// follow what the exchange did. And a logout while a leg's placement is
// stuck at the exchange keeps the window working and the leg single.
#include "TradingWindowFixture.h"

#include "core/desk/RequestDesk.h"
#include "core/desk/TradeBook.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/frTradingBets.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"

#include <QTimer>

#include <chrono>

using namespace torvex;
using namespace torvex::test;

namespace {

struct TPlaceFault {
    const char* Name;
    // The fault planned for the next PlaceOrdersNoReceipt; none (no kind)
    // suspends the selection instead, so that the exchange refuses the order itself.
    TPracticeFault Fault;
    bool Reaches;       // the exchange takes the order although the client hears an error
    const char* Error;  // what the error box says (its start)
};

std::ostream& operator<<(std::ostream& os, const TPlaceFault& f) { return os << f.Name; }

// Place and update calls time out after this long here.
constexpr int FaultOrderTimeoutMs = 3000;

const TPlaceFault Faults[] = {
    {"ReturnStatus", {.Kind = "status", .Code = 240}, false, "ProhibitedFromPlacingOrders. Error code: 240"},
    {"RefusedOrder", {}, false, "The exchange did not place 1 of 1 bet(s):\n"},
    {"Http500", {.Kind = "http500"}, false, "The exchange rejected the PlaceOrdersNoReceipt request: Server was unable to process request. (Server), HTTP 500."},
    {"DroppedConnection", {.Kind = "drop", .Run = true}, true, "The connection to 127.0.0.1 was lost"},
    {"TimeOutActedOn", {.Kind = "delay", .Ms = 6000}, true, "127.0.0.1 did not answer within 3000 ms"},
    {"Malformed", {.Kind = "malformed"}, false, "The exchange's answer to PlaceOrdersNoReceipt is not a SOAP message: "},
};

class TradingWindowFaults : public TradingWindow, public ::testing::WithParamInterface<TPlaceFault> {
protected:
    TradingWindowFaults() { OrderTimeoutMs = FaultOrderTimeoutMs; }

    void Inject(const TPlaceFault& f, std::int64_t selectionId) {
        if (!f.Fault.Kind.empty())
            Control->AddFault("PlaceOrdersNoReceipt", f.Fault);
        else
            SetSelectionStatus(selectionId, 3);
    }
    void Clear(const TPlaceFault& f, std::int64_t selectionId) {
        if (f.Fault.Kind.empty())
            SetSelectionStatus(selectionId, 2);  // active
    }
    void SetSelectionStatus(std::int64_t selectionId, int status) {
        Control->SetSelectionStatus(selectionId, status);
    }
    int LayOrders() {
        int n = 0;
        for (const auto& o : Orders())
            n += !o.Back();
        return n;
    }
    // "Trading" with Offset 2 and the second leg placed once the first is matched.
    void ConsecutiveTrading() {
        AppOptions->PlaceBetsConsecutively = true;
        AppOptions->ConsecutivelyOption = tcPlaceOppositeIfMatched;
        if (!Form->chkManualTrading->isChecked())
            Form->chkManualTrading->click();
        Form->edManualOffset->SetValue(2);
    }
    // A back of 10 at 6.8 that rests, its lay of 10.62 at 6.4 waiting in "Pending Bets".
    void RestingBackWithPendingLay(std::int64_t selectionId) {
        SetBook(selectionId, {{"6.8", "500"}}, {{"7", "500"}});
        ASSERT_TRUE(WaitForPrice(selectionId, BestBack, 6.8));
        SetBook(selectionId, {{"6.6", "500"}}, {{"7", "500"}});
        ClickCell(BestBack, RowOf(selectionId));
        ASSERT_TRUE(WaitFor([&] { return List(TBetList::Pending)->topLevelItemCount() == 1; }, 20000))
            << ListsVersusExchange();
    }
    // Matches the resting back in full.
    void MatchBack(std::int64_t selectionId) {
        Control->AddMoney(selectionId, 2, "6.8", "10");
    }
};

}  // namespace

TEST_P(TradingWindowFaults, ClickShowsTheErrorAndNeverSendsTheOrderAgain) {
    const TPlaceFault& f = GetParam();
    const std::int64_t a = Selections[0];
    SetBook(a, {{"3", "500"}}, {{"3.2", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 3.0));
    Inject(f, a);
    ClickCell(BestBack, RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 20000));
    Clear(f, a);
    EXPECT_EQ(Errors[0].rfind(f.Error, 0), 0u) << Errors[0];
    if (f.Reaches) {
        EXPECT_NE(Errors[0].find("check the unmatched bets before sending them again"), std::string::npos) << Errors[0];
        ASSERT_TRUE(WaitFor([&] { return Orders().size() == 1; }, 20000)) << "the exchange acted on the order";
    }
    ExpectListsRight("after the failed click");
    // A few refreshes later: still one call, and the order at most once.
    ASSERT_TRUE(NextBetsRefresh(4));
    EXPECT_EQ(PlaceCalls(), 1);
    EXPECT_EQ(Orders().size(), f.Reaches ? 1u : 0u);
    EXPECT_EQ(Errors.size(), 1u);
    if (f.Reaches) {
        ASSERT_EQ(Bets().Rows(TBetList::Matched).size(), 1u) << "the back the exchange took shows";
        EXPECT_DOUBLE_EQ(Bets().Rows(TBetList::Matched)[0].Stake, 10);
    }
}

TEST_P(TradingWindowFaults, PendingLegGoesExactlyOnce) {
    const TPlaceFault& f = GetParam();
    const std::int64_t b = Selections[1];
    ConsecutiveTrading();
    RestingBackWithPendingLay(b);
    ASSERT_EQ(Errors, std::vector<std::string>{});
    const int callsBefore = PlaceCalls();
    // Matched in full: the next check places the leg, into the fault. Nothing
    // runs on this thread between the two calls, so the placement comes after both.
    MatchBack(b);
    Inject(f, b);
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 20000));
    if (!f.Reaches) {
        // A definite refusal leaves the leg due: the checks try it again, and
        // the box does not come back with each try.
        ASSERT_TRUE(NextBetsRefresh(3));
        EXPECT_EQ(LayOrders(), 0);
    }
    Clear(f, b);
    EXPECT_EQ(Errors[0].rfind(f.Error, 0), 0u) << Errors[0];

    // The leg reaches the exchange once: by the failed call itself, or placed
    // again once the lists have shown for a while that it is not there.
    ASSERT_TRUE(WaitFor([&] { return LayOrders() == 1 && List(TBetList::Pending)->topLevelItemCount() == 0; }, 30000))
        << ListsVersusExchange() << " lays " << LayOrders() << " pending " << List(TBetList::Pending)->topLevelItemCount()
        << " errors " << Errors.size() << ": " << (Errors.empty() ? "" : Errors.back()) << " calls " << PlaceCalls();
    ExpectListsRight("after the leg");
    ASSERT_TRUE(NextBetsRefresh(4));
    EXPECT_EQ(LayOrders(), 1);
    if (f.Reaches)
        EXPECT_EQ(PlaceCalls(), callsBefore + 1) << "never sent again";
    else
        EXPECT_GE(PlaceCalls(), callsBefore + 2);
    EXPECT_EQ(Errors.size(), 1u) << Errors.back();
    // The leg joined its pair.
    ASSERT_TRUE(WaitFor([&] { return Form->TradingBetsFrame1->Entries().size() == 1; }));
    const TTradingPairRow& pair = Form->TradingBetsFrame1->Entries()[0].Pair;
    ASSERT_EQ(pair.Lay.size(), 1u);
    EXPECT_EQ(pair.Lay[0].Price, "6.4");
    EXPECT_FALSE(pair.Lay[0].Underlined) << "placed, no longer pending";
}

INSTANTIATE_TEST_SUITE_P(PlaceFaults, TradingWindowFaults, ::testing::ValuesIn(Faults),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Amend and cancel from "Unmatched Bets" when the exchange fails the call

namespace {

struct TChangeFault {
    const char* Name;
    TPracticeFault Fault;
    bool Reaches;  // the exchange acts on the call although the client hears an error
};

std::ostream& operator<<(std::ostream& os, const TChangeFault& f) { return os << f.Name; }

const TChangeFault ChangeFaults[] = {
    {"Http500", {.Kind = "http500"}, false},
    {"DroppedConnection", {.Kind = "drop", .Run = true}, true},
    {"Malformed", {.Kind = "malformed"}, false},
};

class TradingWindowChangeFaults : public TradingWindow, public ::testing::WithParamInterface<TChangeFault> {
protected:
    TradingWindowChangeFaults() { OrderTimeoutMs = FaultOrderTimeoutMs; }

    // A lay of 10 resting at 3 ("Swap": the back price lays), its row selected
    // in "Unmatched Bets" and the list focused.
    void RestingLaySelected() {
        const std::int64_t a = Selections[0];
        SetBook(a, {{"3", "500"}}, {{"3.2", "500"}});
        ASSERT_TRUE(WaitForPrice(a, BestBack, 3.0));
        Form->chkSwap->click();
        ClickCell(BestBack, RowOf(a));
        ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Unmatched).size() == 1 && Orders().size() == 1; },
                            20000));
        QTreeWidget* unmatched = List(TBetList::Unmatched);
        QApplication::setActiveWindow(Form.get());
        QTest::mouseClick(unmatched->viewport(), Qt::LeftButton, {}, RowCentre(unmatched, 0));
        ASSERT_TRUE(WaitFor([&] { return Form->cmdAmendBet->isEnabled() && Form->cmdCancelSelectedBets->isEnabled(); }));
        ASSERT_EQ(Errors, std::vector<std::string>{});
    }
    int Calls(const std::string& operation) { return static_cast<int>(Control->Calls(operation).size()); }
    // After the error: the lists agree with the exchange, nothing goes again
    // over a few refreshes, and the trader heard of it once.
    void ExpectOneErrorAndNoResend(const std::string& operation) {
        EXPECT_FALSE(Errors[0].empty());
        ExpectListsRight("after the failed " + operation);
        ASSERT_TRUE(NextBetsRefresh(4));
        EXPECT_EQ(Calls(operation), 1) << "never sent again";
        EXPECT_EQ(Errors.size(), 1u) << Errors.back();
        ExpectListsRight("a few refreshes later");
    }
};

}  // namespace

TEST_P(TradingWindowChangeFaults, AmendFromTheDialogIsNeverSentAgain) {
    const TChangeFault& f = GetParam();
    RestingLaySelected();
    Control->AddFault("UpdateOrdersNoReceipt", f.Fault);
    bool ran = false;
    OnSingleConfirm([&](TSingleBetConfirmForm& d) { TypeAndEnter(d.edStake, "12"); }, &ran);
    QTest::keyClick(List(TBetList::Unmatched), Qt::Key_F2);
    ASSERT_TRUE(ran) << "F2 opened no dialog";
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 20000));
    ExpectOneErrorAndNoResend("UpdateOrdersNoReceipt");
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_NEAR(Orders()[0].Unmatched, f.Reaches ? 12 : 10, 0.001);
}

TEST_P(TradingWindowChangeFaults, CancelSelectedIsNeverSentAgain) {
    const TChangeFault& f = GetParam();
    RestingLaySelected();
    Control->AddFault("CancelOrders", f.Fault);
    Form->cmdCancelSelectedBets->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 20000));
    ExpectOneErrorAndNoResend("CancelOrders");
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_NEAR(Orders()[0].Unmatched, f.Reaches ? 0 : 10, 0.001);
    EXPECT_EQ(Bets().Rows(TBetList::Unmatched).size(), f.Reaches ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(ChangeFaults, TradingWindowChangeFaults, ::testing::ValuesIn(ChangeFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Logout while a leg's placement is stuck at the exchange

class TradingWindowLogout : public TradingWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(TradingWindowLogout, WindowKeepsWorkingAndTheStuckLegIsNotPlacedTwice) {
    const bool quickRelogin = GetParam();
    using SteadyClock = std::chrono::steady_clock;
    const std::int64_t a = Selections[0];
    AppOptions->PlaceBetsConsecutively = true;
    AppOptions->ConsecutivelyOption = tcPlaceOppositeIfMatched;
    Form->chkManualTrading->click();
    Form->edManualOffset->SetValue(2);
    SetBook(a, {{"6.8", "500"}}, {{"7", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 6.8));
    SetBook(a, {{"6.6", "500"}}, {{"7", "500"}});
    ClickCell(BestBack, RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return List(TBetList::Pending)->topLevelItemCount() == 1; }, 20000));

    // The leg's placement goes and hangs at the exchange, which never acts on it
    // while the test runs.
    TRequestDesk& requests = Form->Desk().Requests();
    auto legInFlight = [&] {
        for (const auto& r : requests.InFlightRequests())
            if (dynamic_cast<TPlacePendingBetsReq*>(r.get()) && r->Started())
                return true;
        return false;
    };
    Control->AddFault("PlaceOrdersNoReceipt", {.Kind = "delay", .Ms = 600000});
    Control->AddMoney(a, 2, "6.8", "10");
    ASSERT_TRUE(WaitFor(legInFlight, 20000));
    const int callsBefore = PlaceCalls();

    // A timer of our own keeps firing while the queue gives the call up.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    const auto loggedOutAt = SteadyClock::now();
    ASSERT_TRUE(LogOut());
    EXPECT_TRUE(requests.QueueStopping()) << "LoginBusy cleared while the queue still waits for its call";
    if (quickRelogin) {
        ASSERT_TRUE(LogIn());
        ASSERT_TRUE(OpenMatchOdds());
    }
    // The queue gives up after its limit; the leg's placement leaves the lists
    // of requests in flight, on its way for all we know.
    ASSERT_TRUE(WaitFor([&] { return !legInFlight(); }, 20000)) << "the stuck placement never left";
    const auto abandonedAt = SteadyClock::now();
    const double waited = std::chrono::duration<double>(abandonedAt - loggedOutAt).count();
    EXPECT_GE(ticks, static_cast<int>(waited * 20 * 0.5)) << "the window stalled while the queue gave up: " << ticks
                                                          << " ticks in " << waited << " s";
    ASSERT_TRUE(WaitFor([&] { return !requests.QueueStopping(); }, 20000));
    if (!quickRelogin) {
        ASSERT_TRUE(LogIn());
        ASSERT_TRUE(OpenMatchOdds());
    }
    // The pending list is refilled from the book once the new market's first bets come.
    EXPECT_TRUE(WaitFor([&] { return List(TBetList::Pending)->topLevelItemCount() == 1; }, 5000))
        << "the leg is kept";

    // The lists must show for the grace period that the leg is not at the
    // exchange before it goes again, once.
    ASSERT_TRUE(WaitFor([&] { return Orders().size() == 2; }, 30000)) << ListsVersusExchange();
    const double held = std::chrono::duration<double>(SteadyClock::now() - abandonedAt).count();
    EXPECT_GE(held, TTradeBook::MissingGraceSeconds - 0.5) << "placed again before the lists could show it";
    ExpectListsRight("after the leg went again");
    ASSERT_TRUE(NextBetsRefresh(4));
    int lays = 0;
    for (const auto& o : Orders())
        lays += !o.Back();
    EXPECT_EQ(lays, 1);
    EXPECT_EQ(PlaceCalls(), callsBefore + 1);
    EXPECT_EQ(List(TBetList::Pending)->topLevelItemCount(), 0);
    EXPECT_TRUE(requests.InFlightRequests().empty());
    EXPECT_EQ(Errors, std::vector<std::string>{});
    ticker.stop();
}

INSTANTIATE_TEST_SUITE_P(Relogin, TradingWindowLogout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AtOnce" : "AfterTheQueueGaveUp"; });
