#pragma once

// The main window logged in to a practice exchange whose books hold still,
// with a football match's "Match Odds" on display: what the trading tests
// share. Bets go in through the grid as a trader's clicks; what the exchange
// holds is read back through its control interface.

#include "gui/app/fmMain.h"
#include "gui/app/fmSingleBetConfirm.h"

#include "AppFixture.h"
#include "GridClicks.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/frGrid.h"
#include "support/PracticeControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace torvex::test {

// Runs `act` on the single confirmation dialog once it is up (it runs
// modally: the timer fires inside its loop).
inline void OnSingleConfirm(const std::function<void(TSingleBetConfirmForm&)>& act, bool* ran) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act, ran] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TSingleBetConfirmForm*>(w); d && d->isVisible()) {
                poll->stop();
                poll->deleteLater();
                QApplication::setActiveWindow(d);
                act(*d);
                *ran = true;
                return;
            }
    });
    poll->start();
}

// Types into a numeric edit's line and presses Return (which also submits).
inline void TypeAndEnter(QWidget* edit, const QString& text) {
    edit->setFocus();
    auto* line = edit->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

// The centre of a list's row, where a click selects it.
inline QPoint RowCentre(QTreeWidget* list, int row) { return list->visualItemRect(list->topLevelItem(row)).center(); }

class TradingWindow : public ::testing::Test {
protected:
    // The grid's columns: the best back price and the best lay price.
    static constexpr int BestBack = 4, BestLay = 6;

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        Control = std::make_unique<TPracticeControl>(*Server);
        // Books stay exactly as the test sets them.
        Control->Configure({.Life = false, .Flow = false});
        Profile = std::make_unique<TAppProfile>("trading-window");
        TOptions& o = *AppOptions;
        o.ApiUrl0 = o.ApiUrl1 = o.WebUrl = o.DataUrl = Server->BaseUrl();
        o.UserName = "demo";
        o.Password = "demo";
        o.RememberPassword = true;
        o.ManualTimeInterval = 0.5;
        o.PlaceBetsConsecutively = false;
        o.Save();
        SavedEndpoints = ExchangeEndpoints();
        if (OrderTimeoutMs > 0) {
            TEndpoints e = SavedEndpoints;
            e.OrderTimeoutMs = OrderTimeoutMs;
            ExchangeSetEndpoints(e);
        }
        Form = std::make_unique<TMainForm>();
        Form->ConfirmClose = [] { return true; };
        Form->ShowErrorBox = [this](const std::string& text) { Errors.push_back(text); };
        Form->resize(1016, 684);
        Form->show();
        ASSERT_TRUE(LogIn());
        ASSERT_TRUE(OpenMatchOdds());
        // Confirm off: a click places at once.
        if (Form->chkManualConfirm->isChecked())
            Form->chkManualConfirm->click();
        ASSERT_FALSE(AppOptions->ManualConfirm);
    }

    void TearDown() override {
        if (Form) {
            EXPECT_TRUE(Form->close());
            Form.reset();
        }
        Profile.reset();
        Server.reset();
        ExchangeSetEndpoints(SavedEndpoints);
    }

    bool LogIn() {
        Form->cmdLoginLogout->trigger();
        return WaitFor([&] { return !Form->LoginBusy(); }, 20000) && Form->Session().SessionLoggedIn();
    }

    bool LogOut() {
        Form->cmdLoginLogout->trigger();
        return WaitFor([&] { return !Form->LoginBusy(); }, 20000) && !Form->Session().SessionLoggedIn();
    }

    // Football > European Cup > the first match > Match Odds, through the menu.
    bool OpenMatchOdds() {
        TMarketMenuModel& menu = Form->MarketMenu1->Model();
        auto settle = [&] { return WaitFor([&] { return !menu.LoadingTop() && !menu.LoadingSubTree(); }, 20000); };
        auto open = [&](const std::string& text) {
            for (const auto& r : menu.Rows())
                if (text.empty() || r.Text == text) {
                    menu.ItemClick(r.Node);
                    return settle();
                }
            return false;
        };
        if (!settle() || !open("Football") || !open("European Cup") || !open("") || !open("Match Odds"))
            return false;
        if (!WaitFor([&] { return Form->MarketPanelsShown() && Model().ContenderCount() >= 3; }, 20000))
            return false;
        MarketId = Model().MarketId;
        Selections.clear();
        for (const TPracticeMarket& m : Control->Markets())
            if (m.Id == MarketId)
                Selections = m.Selections;
        return Selections.size() >= 3;
    }

    TMarketModel& Model() { return Form->Desk().Model(); }
    TMarketView& Grid() { return *Form->GridFrame()->Grid(); }
    TBetsRefresh& Bets() { return Form->Desk().Bets(); }
    QTreeWidget* List(TBetList list) { return Form->BetsPanel->List(list); }
    std::string Symbol() { return Form->Session().CurrencySymbol(); }

    int RowOf(std::int64_t selectionId) {
        for (int i = 0; i < Model().ContenderCount(); ++i)
            if (Model().Contenders(i)->SelectionId == selectionId)
                return i;
        return -1;
    }

    // The selection's money: what backers can take (toBack) and what layers can.
    void SetBook(std::int64_t selectionId, const TLevels& toBack, const TLevels& toLay) {
        Control->SetBook(selectionId, toBack, toLay);
    }

    // Until the grid shows `price` in the cell.
    bool WaitForPrice(std::int64_t selectionId, int column, double price) {
        return WaitFor(
            [&] {
                const int row = RowOf(selectionId);
                return row >= 0 && std::fabs(Grid().GetPrice(column, row) - price) < 0.001;
            },
            20000);
    }

    // A left click on the grid's cell, as the mouse gives it.
    void ClickCell(int column, int row) { ASSERT_TRUE(ClickGridCell(Grid(), column, row)) << "row " << row; }

    // The orders the demo account holds at the exchange, in the displayed market.
    std::vector<TPracticeOrder> Orders() {
        std::vector<TPracticeOrder> out;
        for (const TPracticeOrder& o : Control->Orders())
            if (o.MarketId == MarketId)
                out.push_back(o);
        return out;
    }

    // The PlaceOrdersNoReceipt calls the exchange's log holds.
    int PlaceCalls() { return static_cast<int>(Control->Calls("PlaceOrdersNoReceipt").size()); }

    // Waits for a bets fetch that started after now and has been applied.
    bool NextBetsRefresh(int fetches = 2) {
        const int from = Bets().BetsFetchCount();
        return WaitFor([&] { return Bets().BetsFetchCount() >= from + fetches && !Bets().BetsRefreshRunning(); },
                       20000);
    }

    // "" when the unmatched and matched lists show exactly what the exchange
    // holds for the market (per order: its unmatched stake, and its matched
    // stake summed over the matched rows); otherwise what differs.
    std::string ListsVersusExchange() {
        std::ostringstream out;
        std::map<std::int64_t, double> unmatched, matched;
        std::map<std::int64_t, int> unmatchedRows;
        for (const TBetRow& r : Bets().Rows(TBetList::Unmatched)) {
            unmatched[r.BetId] += r.Stake;
            ++unmatchedRows[r.BetId];
        }
        for (const TBetRow& r : Bets().Rows(TBetList::Matched))
            matched[r.BetId] += r.Stake;
        for (const TPracticeOrder& o : Orders()) {
            if (std::fabs(unmatched[o.Id] - o.Unmatched) > 0.001 || (o.Unmatched > 0 && unmatchedRows[o.Id] != 1))
                out << "order " << o.Id << " unmatched " << o.Unmatched << ", listed " << unmatched[o.Id] << "; ";
            if (std::fabs(matched[o.Id] - o.Matched) > 0.001)
                out << "order " << o.Id << " matched " << o.Matched << ", listed " << matched[o.Id] << "; ";
            unmatched.erase(o.Id);
            matched.erase(o.Id);
        }
        for (const auto& [id, stake] : unmatched)
            if (stake != 0)
                out << "listed unmatched " << id << " unknown to the exchange; ";
        for (const auto& [id, stake] : matched)
            if (stake != 0)
                out << "listed matched " << id << " unknown to the exchange; ";
        // The widgets show the desk's rows.
        for (TBetList l : {TBetList::Unmatched, TBetList::Matched})
            if (List(l)->topLevelItemCount() != static_cast<int>(Bets().Rows(l).size()))
                out << "list widget " << static_cast<int>(l) << " has " << List(l)->topLevelItemCount() << " rows; ";
        return out.str();
    }

    // The lists agree with the exchange after the next refresh.
    void ExpectListsRight(const std::string& when) {
        ASSERT_TRUE(NextBetsRefresh()) << when;
        std::string diff;
        EXPECT_TRUE(WaitFor([&] { return (diff = ListsVersusExchange()).empty(); }, 5000)) << when << ": " << diff;
    }

    // The time-out of place and update calls for the session's queue; 0: the usual.
    int OrderTimeoutMs = 0;
    TEndpoints SavedEndpoints;
    std::unique_ptr<TPracticeServer> Server;
    std::unique_ptr<TPracticeControl> Control;
    std::unique_ptr<TAppProfile> Profile;
    std::unique_ptr<TMainForm> Form;
    std::vector<std::string> Errors;
    std::int64_t MarketId = 0;
    std::vector<std::int64_t> Selections;
};

}  // namespace torvex::test
