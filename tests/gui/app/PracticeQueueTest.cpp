// The main window's transaction queue against the practice exchange: it runs
// from login to logout, a request sent through the window's desk reaches the
// exchange, and closing with one call stuck at the exchange and another
// waiting behind it ends without hanging.
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/RunJob.h"
#include "gui/app/fmInPlayProgress.h"
#include "core/platform/Clock.h"
#include "support/PracticeControl.h"
#include "support/ClockScope.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

std::string OrderLine(std::int64_t selectionId) {
    TOrderLine o;
    o.SelectionId = selectionId;
    o.Price = 1000;  // far from the market: it waits unmatched
    o.Stake = 2;
    o.Side = btBack;
    return WriteOrderLine(o);
}

// The place calls the exchange has answered.
int PlacedOrders(const TPracticeServer& server) {
    return static_cast<int>(TPracticeControl(server).Calls("PlaceOrdersNoReceipt").size());
}

// A selection of a market that is open and not in play.
std::int64_t OpenSelection(const TPracticeServer& server) {
    const TOpenMarket m = FindOpenMarket(server);
    return m.Selections.empty() ? 0 : m.Selections[0];
}

}  // namespace

TEST(PracticeQueue, RequestsReachTheExchangeAndCloseEndsWithACallStuck) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    TPracticeServer server;
    TAppProfile profile{"practice-queue"};
    AppOptions->ApiUrl0 = AppOptions->ApiUrl1 = server.BaseUrl();
    AppOptions->WebUrl = AppOptions->DataUrl = server.BaseUrl();
    AppOptions->UserName = "demo";
    AppOptions->Password = "demo";
    AppOptions->RememberPassword = true;
    AppOptions->Save();
    const std::int64_t selection = OpenSelection(server);
    ASSERT_NE(selection, 0);
    // The queue's shutdown limit and the hourly bet count run on the process
    // clock; this hour is the test's own.
    auto clock = std::make_shared<TManualClock>(TDateTime::Encode(2031, 5, 6, 7, 30));
    TClockScope clockScope(clock);

    {
        TMainForm form;
        form.ConfirmClose = [] { return true; };
        form.ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
        form.show();
        EXPECT_EQ(form.Desk().Requests().Queue(), nullptr);
        auto logIn = [&] {
            form.cmdLoginLogout->trigger();
            return WaitFor([&] { return !form.LoginBusy(); }, 20000) && form.Session().SessionLoggedIn();
        };
        ASSERT_TRUE(logIn());
        ASSERT_NE(form.Desk().Requests().Queue(), nullptr);

        // A place request through the window's desk: the hourglass while it
        // is handed over, the order at the exchange, the completion released.
        auto place = std::make_shared<TPlaceBetsReq>();
        place->Bets = OrderLine(selection);
        std::string doneError = "not run";
        place->OnDone = [&](TRequest& sender, std::exception_ptr e) {
            doneError = ExceptionText(e);
            form.Desk().Requests().ReleaseRequest(&sender);
        };
        const auto betCount = [&] { return form.StatusText(6).toStdString(); };
        ASSERT_TRUE(WaitFor([&] { return betCount().starts_with("Bet Count: "); }));
        const int betsBefore = std::stoi(betCount().substr(11));
        // Sent while the market is in play: a line in the In-Play Progress window.
        form.Desk().Model().InplayDelay = 3;
        form.Desk().Requests().SubmitRequest(place);
        place.reset();
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        ASSERT_NE(form.InPlayProgressWindow().Form(), nullptr);
        EXPECT_TRUE(form.InPlayProgressWindow().Form()->isVisible());
        EXPECT_TRUE(form.InPlayProgressWindow().Form()->Captions().value(0).contains("Placing bet(s)"));
        ASSERT_TRUE(WaitFor([&] { return form.Desk().Requests().InFlightRequests().empty(); }, 20000));
        EXPECT_EQ(form.InPlayProgressWindow().Form(), nullptr);  // gone with its last line
        form.Desk().Model().InplayDelay = 0;
        EXPECT_EQ(doneError, "");
        EXPECT_EQ(PlacedOrders(server), 1);
        ASSERT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));

        // The hourly bet count, once a second: the bet counts in its hour and
        // not in the next.
        const std::string counted = "Bet Count: " + std::to_string(betsBefore + 1);
        EXPECT_TRUE(WaitFor([&] { return betCount() == counted; }, 5000)) << betCount();
        clock->Advance(3600);
        EXPECT_TRUE(WaitFor([&] { return betCount() == "Bet Count: 0"; }, 5000)) << betCount();

        // Logging out ends the queue; logging in again starts a new one.
        form.cmdLoginLogout->trigger();
        ASSERT_TRUE(WaitFor([&] { return !form.LoginBusy(); }, 20000));
        EXPECT_FALSE(form.Session().SessionLoggedIn());
        EXPECT_EQ(form.Desk().Requests().Queue(), nullptr);
        ASSERT_TRUE(logIn());
        ASSERT_NE(form.Desk().Requests().Queue(), nullptr);

        // One call held at the exchange for a minute, one request behind it.
        TPracticeControl(server).AddFault("PlaceOrdersNoReceipt", {.Kind = "delay", .Ms = 60000});
        bool stuckStarted = false;
        int completions = 0;
        auto stuck = std::make_shared<TPlaceBetsReq>();
        stuck->Bets = OrderLine(selection);
        stuck->OnStarted = [&](TRequest&) { stuckStarted = true; };
        stuck->OnDone = [&](TRequest& sender, std::exception_ptr) {
            ++completions;
            form.Desk().Requests().ReleaseRequest(&sender);
        };
        auto waiting = std::make_shared<TPlaceBetsReq>();
        waiting->Bets = OrderLine(selection);
        waiting->OnDone = stuck->OnDone;
        form.Desk().Requests().SubmitRequest(stuck);
        form.Desk().Requests().SubmitRequest(waiting);
        stuck.reset();
        waiting.reset();
        ASSERT_TRUE(WaitFor([&] { return stuckStarted; }, 20000));
        EXPECT_EQ(form.Desk().Requests().InFlightRequests().size(), 2u);

        // Time goes on while the window waits for the queue to give up.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { clock->AdvanceMs(1000); });
        ticker.start(10);
        EXPECT_TRUE(form.close());
        ticker.stop();
        EXPECT_FALSE(form.Session().SessionLoggedIn());
        EXPECT_EQ(form.Desk().Requests().Queue(), nullptr);
        EXPECT_TRUE(form.Desk().Requests().InFlightRequests().empty());
        EXPECT_EQ(completions, 0);  // neither came back: one stuck, one never sent
        EXPECT_EQ(PlacedOrders(server), 1);
    }
#endif
}
