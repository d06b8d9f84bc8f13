#pragma once

// The trading desk itself, logged in to a practice exchange with a market
// chosen, recording views where the window would be: what follows what is
// the desk's own wiring. The client's clock is manual; the test drives the
// refresh cycle by hand with Cycle().

#include "RecordingViews.h"
#include "core/desk/BetCommands.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/Guards.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/TradeBook.h"
#include "core/desk/TradingDesk.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/TransQueueUnit.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeControl.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvex::test {

// The queue's time-out for calls other than placing and changing bets, short
// so that a test can outwait it.
constexpr int RigQueueCallTimeoutMs = 3000;

class DeskRig : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        SetClock(ClockRef);
        Server = std::make_unique<TPracticeServer>();
        Control = std::make_unique<TPracticeControl>(*Server);
        // Books stay exactly as the test sets them.
        Control->Configure({.Life = false, .Flow = false});
        // The desk takes the addresses from the options and the rest from here.
        TEndpoints e = Saved;
        e.CallTimeoutMs = CallTimeoutMs;
        if (OrderTimeoutMs > 0)
            e.OrderTimeoutMs = OrderTimeoutMs;
        ExchangeSetEndpoints(e);
        for (const TPracticeMarket& market : Control->Markets()) {
            if (market.Status != 2 || market.StartTime < "2026-01-01T12:30")
                continue;
            Market.MarketId = market.Id;
            Market.MarketKey = 1;
            Market.Name = market.Name;
            Market.MarketType = mtOdds;
            Selection = market.Selections[0];
            break;
        }
        ASSERT_NE(Selection, 0);
        Book({{"3", "100"}}, {{"3.05", "100"}});

        Options.UserName = Options.Password = "demo";
        Options.ApiUrl0 = Options.ApiUrl1 = Options.WebUrl = Options.DataUrl = Server->BaseUrl();
        Options.ManualConfirm = false;
        Options.ManualBackStake = 10;
        Options.ManualLayStake = 10;
        Options.ManualTrading = true;
        Options.ManualOffset = 1;
        Options.ManualSmartBets = false;
        Options.PlaceBetsConsecutively = false;
        Options.ConfirmStopLoss = false;
        Options.StopLoss = false;
        Options.Safety = 2;
        Options.PlaceStopAt = 5;
        Views.ConfirmAnswer = true;
        Desk = std::make_unique<TTradingDesk>(Views.All(), Options);
        Desk->Login();
        ASSERT_TRUE(WaitFor([this] { return Desk->LoggedIn() && !Desk->LoginBusy(); }, 20000));
        Settle();
        TNewBFMenuItem node;
        node.ItemId = Market.MarketId;
        node.ItemName = Market.Name;
        node.ProductId = static_cast<int>(Market.MarketKey);
        node.MarketType = mtOdds;
        node.Kind = 2;
        Desk->ChooseMarket(node);
        ASSERT_TRUE(WaitFor([this] { return Desk->Display().DisplayedMarket().has_value(); }, 20000));
        Settle();
        ASSERT_TRUE(Model().FindContender(Selection, 0));
        Views.Errors.clear();
    }
    void TearDown() override {
        if (Desk) {
            // The queue's shutdown limit and the orders poll's pacing run on
            // the client's clock: it goes on while the desk winds down.
            std::atomic<bool> down{false};
            std::thread ticker([&] {
                while (!down) {
                    ClockRef->AdvanceMs(250);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            if (Desk->LoggedIn()) {
                Desk->Logout();
                WaitFor([this] { return !Desk->LoggedIn() && !Desk->LoginBusy(); });
            }
            WaitFor([this] { return !Desk->BackgroundWorkRunning(); }, 20000);
            Desk.reset();
            down = true;
            ticker.join();
        }
        ExchangeSetEndpoints(Saved);
        SetClock(nullptr);
    }

    // The desk's parts the tests drive and read.
    TMarketModel& Model() { return Desk->Model(); }
    TBetCommands& Commands() { return Desk->Commands(); }
    TGuards& Guards() { return Desk->Guards(); }
    TTradeBook& TradeBook() { return Desk->Book(); }
    TBetsRefresh& Bets() { return Desk->Bets(); }
    TRequestDesk& Requests() { return Desk->Requests(); }
    const std::vector<std::string>& Errors() const { return Views.Errors; }
    int Beeps() const { return static_cast<int>(Views.Beeps.size()); }

    // Waits until nothing runs: fetches, requests, and the refreshes they force.
    void Settle() {
        ASSERT_TRUE(WaitFor(
            [this] {
                return !Desk->Display().MarketRefreshRunning() && !Bets().BetsRefreshRunning() &&
                       !Bets().BalanceRefreshRunning() && Requests().InFlightRequests().empty() &&
                       RunningJobCount() == 0;
            },
            30000))
            << "prices " << Desk->Display().MarketRefreshRunning() << ", bets "
            << Bets().BetsRefreshRunning() << ", requests " << Requests().InFlightRequests().size()
            << ", jobs " << RunningJobCount();
    }
    // One tick of the window's refresh timer a second later: prices (and the
    // stop loss), then the bets (and the book and the guards).
    void Cycle() {
        ClockRef->Advance(1);
        Desk->Display().RefreshMarket(false, false);
        Settle();
        // A bets refresh forced while one ran was dropped: ask again.
        Bets().RefreshBets(true);
        Settle();
    }

    // The exchange's controls, on the rig's selection.
    void Book(const TLevels& toBack, const TLevels& toLay) { Control->SetBook(Selection, toBack, toLay); }
    void Money(int polarity, const char* price, const char* stake) {
        Control->AddMoney(Selection, polarity, price, stake);
    }
    void Fault(const std::string& operation, const TPracticeFault& fault) { Control->AddFault(operation, fault); }
    std::vector<TPracticeOrder> Orders() { return Control->Orders(); }
    // Orders of one side at one price, of any selection.
    std::vector<TPracticeOrder> OrdersAt(int polarity, double price) { return Control->OrdersAt(polarity, price); }
    int Row() { return Model().IndexOfContender(Model().FindContender(Selection, 0)); }
    TTradingPairs* Pairs() { return TradeBook().FindTradingPairs(Market.MarketId); }

    // Each rig an hour after the last: the shared clients' request accounting
    // outlives a test, and seconds counted twice would hold calls back.
    static TDateTime NextStart() {
        static int rigs = 0;
        return TDateTime::Encode(2026, 1, 1, 13) + SecondsToDays(3600.0 * rigs++);
    }
    // The client's time-outs, shorter in a test that outwaits them (set before SetUp).
    int CallTimeoutMs = RigQueueCallTimeoutMs;
    int OrderTimeoutMs = 0;  // 0: the client's own
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>(NextStart());
    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TPracticeControl> Control;
    TEndpoints Saved = ExchangeEndpoints();
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("deskrig") + "/s.reg")};
    TRecordingViews Views;
    std::unique_ptr<TTradingDesk> Desk;
    TBFMenuItem Market;
    std::int64_t Selection = 0;
};

}  // namespace torvex::test
