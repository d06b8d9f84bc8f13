#pragma once

// The main window logged in to a practice exchange that runs on the real
// clock (its request log then carries wall-clock milliseconds), with the
// day's biggest race's Win market on display and its books held still. What
// the automation and ladder window tests share: setting and taking money,
// reading the exchange's orders and request log, and waiting for refreshes.

#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "GridClicks.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/TradeBook.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/LadderPage.h"
#include "gui/views/LadderView.h"
#include "gui/views/frGrid.h"
#include "gui/views/frLadder.h"
#include "support/PracticeControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace torvex::test {

class PracticeWindow : public ::testing::Test {
protected:
    // The exchange's own life and flow: off holds every book as a test sets it.
    virtual bool Life() const { return false; }
    // Options of the test, set before the window is built.
    virtual void Configure(TOptions&) {}

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#else
        // The real clock and its rate limit, as the exchange runs.
        Server = std::make_unique<TPracticeServer>(std::vector<std::string>{"--clock", "real", "--seed", "1"});
        Control = std::make_unique<TPracticeControl>(*Server);
        if (!Life())
            Control->Configure({.Life = false, .Flow = false});
        FindRace();
        ASSERT_NE(MarketId, 0);
        Profile = std::make_unique<TAppProfile>("practice-window");
        TOptions& o = *AppOptions;
        o.ApiUrl0 = o.ApiUrl1 = o.WebUrl = o.DataUrl = Server->BaseUrl();
        o.UserName = "demo";
        o.Password = "demo";
        o.RememberPassword = true;
        o.ManualConfirm = false;
        o.ConfirmGreeningUp = false;
        o.ConfirmStopLoss = false;
        o.ManualTimeInterval = 0.5;
        Configure(o);
        o.Save();
        Form = std::make_unique<TMainForm>();
        Form->ConfirmClose = [] { return true; };
        Form->ShowErrorBox = [this](const std::string& text) { Errors.push_back(text); };
        Form->resize(1016, 684);
        Form->show();
        QApplication::setActiveWindow(Form.get());
        Form->cmdLoginLogout->trigger();
        ASSERT_TRUE(WaitFor([&] { return !Form->LoginBusy(); }, 20000));
        ASSERT_TRUE(Form->Session().SessionLoggedIn());
        TBFMenuItem race;
        race.MarketId = MarketId;
        // A key of its own per window: the process's traded-volume cache
        // outlives a test and counts only trades newer than those it has seen,
        // and every exchange of a test numbers its trades from one again.
        static std::int64_t keys = 0;
        race.MarketKey = ++keys;
        race.Name = "Win";
        race.MarketType = mtOdds;
        race.EventId = EventId;
        Form->Desk().Display().ChooseMarket(race, "Horse Racing - Win");
        ASSERT_TRUE(WaitFor([&] { return Model().ContenderCount() > 0; }, 20000));
        ASSERT_TRUE(WaitFor([&] { return Form->Desk().Bets().BetsFetchCount() > 0; }, 20000));
#endif
    }

    void TearDown() override {
        if (Form) {
            EXPECT_TRUE(Form->close());
            Form.reset();
        }
        Profile.reset();
        Server.reset();
    }

    // The open Win market with the most runners that starts latest among them.
    void FindRace() {
        int most = 0;
        for (const TPracticeMarket& market : Control->Markets()) {
            const int n = static_cast<int>(market.Selections.size());
            if (market.Name != "Win" || market.Status != 2 || market.InRunning || n < most)
                continue;
            most = n;
            MarketId = market.Id;
            EventId = market.EventId;
            Selections = market.Selections;
        }
    }

    TMarketModel& Model() { return Form->Desk().Model(); }
    TTradingPairs* Pairs() { return Form->Desk().Book().FindTradingPairs(MarketId); }
    int RowOf(std::int64_t selectionId) {
        return Model().IndexOfContender(Model().FindContender(selectionId, 0));
    }

    // The market's pairs as text, for a failure's message.
    std::string DumpPairs() {
        std::string out;
        if (const TTradingPairs* pairs = Pairs())
            for (const TTradingPair& p : *pairs) {
                out += "pair:";
                for (const TExistingBets* bets : {&p.BackBets, &p.LayBets})
                    for (const TExistingBet& e : *bets)
                        for (const TSingleBet& b : e.SingleBets)
                            out += std::string(" ") + (b.BidType == btBack ? "B" : "L") + std::to_string(b.BetRefId) +
                                   "@" + std::to_string(b.Odds) + "x" + std::to_string(b.Stake) +
                                   (b.Matched ? "m" : "u");
                out += "\n";
            }
        for (const TPracticeOrder& o : Orders())
            out += "order " + std::to_string(o.Id) + " sel " + std::to_string(o.SelectionId) + " pol " +
                   std::to_string(o.Polarity) + " @" + std::to_string(o.Price) + " u" + std::to_string(o.Unmatched) +
                   " m" + std::to_string(o.Matched) + " c" + std::to_string(o.Cancelled) + "\n";
        return out;
    }

    // ---- The exchange's controls
    void Book(std::int64_t selectionId, const TLevels& toBack, const TLevels& toLay) {
        Control->SetBook(selectionId, toBack, toLay);
    }
    // An anonymous order: polarity 1 backs, 2 lays.
    void Money(std::int64_t selectionId, int polarity, const char* price, const char* stake) {
        Control->AddMoney(selectionId, polarity, price, stake);
    }
    void Fault(const std::string& operation, const TPracticeFault& fault) { Control->AddFault(operation, fault); }
    std::vector<TPracticeOrder> Orders() { return Control->Orders(); }
    // Orders of one selection, side and price.
    std::vector<TPracticeOrder> OrdersAt(std::int64_t selectionId, int polarity, double price) {
        return Control->OrdersAt(polarity, price, selectionId);
    }

    // ---- The request log
    std::int64_t LogNext() { return Control->LogNext(); }
    std::vector<TPracticeCall> Calls(std::int64_t from) { return Control->Log(from).Entries; }
    static int Count(const std::vector<TPracticeCall>& calls, const char* operation) {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const TPracticeCall& c) { return c.Operation == operation; }));
    }

    // ---- Waiting on the window
    // `n` more market refreshes applied, none running.
    bool WaitRefreshes(int n = 1) {
        TMarketDisplay& d = Form->Desk().Display();
        const int target = d.FetchCount() + n;
        return WaitFor([&] { return d.FetchCount() >= target && !d.MarketRefreshRunning(); }, 20000);
    }
    // `n` more bets fetches come back.
    bool WaitBetsFetches(int n = 1) {
        TBetsRefresh& b = Form->Desk().Bets();
        const int target = b.BetsFetchCount() + n;
        return WaitFor([&] { return b.BetsFetchCount() >= target && !b.BetsRefreshRunning(); }, 20000);
    }
    // Serves the window while `cond`, which asks the exchange, is polled
    // every 100 ms rather than in a tight loop.
    static bool WaitExchange(const std::function<bool()>& cond, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            WaitFor([] { return false; }, 100);
        }
        return true;
    }
    // Runs the window's event loop for `ms` as the application's own loop
    // does: idle time is spent waiting, not polling (what a CPU figure wants).
    static void ServeFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // No bet request of the window is on its way.
    bool Settle() {
        return WaitFor([&] { return Form->Desk().Requests().InFlightRequests().empty(); }, 20000);
    }

    // ---- Input as the user gives it
    // A left click on the grid's cell of a selection: 4 its best back price, 6 its best lay.
    void ClickGrid(std::int64_t selectionId, int column) {
        Form->pgMarket->setCurrentWidget(Form->tabGrid);
        QApplication::processEvents();
        const int row = RowOf(selectionId);
        ASSERT_TRUE(ClickGridCell(*Form->GridFrame()->Grid(), column, row)) << "row " << row << " is out of view";
    }
    TLadderView* Ladder(int ladder) const { return Form->LadderPage->Frame(ladder)->Ladder(); }
    const TLadderRows& LadderRows(int ladder) { return Form->Desk().Ladders().Rows(ladder); }
    // The columns of a ladder's back amounts and the user's own backs.
    int BackColumn(int ladder) { return LadderRows(ladder).Reversed ? 3 : 1; }
    int OwnBackColumn(int ladder) { return LadderRows(ladder).Reversed ? 4 : 0; }
    // The centre of a ladder's cell, the rung scrolled into view first.
    QPoint LadderCell(int ladder, int column, double price) {
        Form->pgMarket->setCurrentWidget(Form->tabLadder);
        QApplication::processEvents();
        TLadderView* v = Ladder(ladder);
        const int row = v->RowOfPrice(price);
        if (!v->viewport()->rect().contains(v->CellRect(column, row).center()))
            v->CentreOnPrice(price);
        return v->CellRect(column, row).center();
    }
    void ClickLadder(int ladder, int column, double price) {
        const QPoint at = LadderCell(ladder, column, price);
        QTest::mouseClick(Ladder(ladder)->viewport(), Qt::LeftButton, {}, at);
    }

    // Ticks or clears a box of the window the way a click does.
    static void Tick(QCheckBox* box, bool on) {
        if (box->isChecked() != on)
            box->click();
    }

    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TPracticeControl> Control;
    std::unique_ptr<TAppProfile> Profile;
    std::unique_ptr<TMainForm> Form;
    std::int64_t MarketId = 0;
    std::int64_t EventId = 0;  // the race's event
    std::vector<std::int64_t> Selections;
    std::vector<std::string> Errors;
};

}  // namespace torvex::test
