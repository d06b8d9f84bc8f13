// The "My Bets" tab and the "Account" group of the main window against the
// practice exchange: the balance after login and on "Refresh", a matched back
// and an unmatched lay reaching their lists and the grid's P&L line through
// the bets refresh that follows the market refresh, and the lists emptied
// when another market is chosen and at logout. (Named to run after
// MainFormTest, which wants a process that has placed no bets yet.)
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/TransCommandsUnit.h"
#include "core/platform/RunJob.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/BetsPanel.h"
#include "support/PracticeControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

std::string Order(std::int64_t selectionId, double price, double stake, TBidType side) {
    TOrderLine o;
    o.SelectionId = selectionId;
    o.Price = price;
    o.Stake = stake;
    o.Side = side;
    return WriteOrderLine(o);
}

// The selections of a market, in the exchange's order.
std::vector<std::int64_t> SelectionsOf(const TPracticeControl& control, std::int64_t marketId) {
    for (const TPracticeMarket& m : control.Markets())
        if (m.Id == marketId)
            return m.Selections;
    return {};
}

int RowOf(TMarketModel& model, std::int64_t selectionId) {
    for (int i = 0; i < model.ContenderCount(); ++i)
        if (model.Contenders(i)->SelectionId == selectionId)
            return i;
    return -1;
}

}  // namespace

TEST(PracticeBets, BetsAndBalanceFollowTheExchange) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    TPracticeServer server;
    const TPracticeControl control(server);
    // Exact books: no synthetic money comes or goes while the test runs.
    control.Configure({.Life = false});
    TAppProfile profile{"main-bets"};
    AppOptions->ApiUrl0 = AppOptions->ApiUrl1 = server.BaseUrl();
    AppOptions->WebUrl = AppOptions->DataUrl = server.BaseUrl();
    AppOptions->UserName = "demo";
    AppOptions->Password = "demo";
    AppOptions->RememberPassword = true;
    AppOptions->ManualTimeInterval = 0.5;
    AppOptions->ManualBetInfo = true;
    AppOptions->Save();

    TMainForm form;
    form.ConfirmClose = [] { return true; };
    form.ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
    form.resize(1016, 684);
    form.show();
    EXPECT_EQ(form.lblBalance->text(), "Total balance:");
    EXPECT_FALSE(form.cmdRefreshBalance->isEnabled());
    EXPECT_TRUE(form.chkManualBetInfo->isChecked());
    // Amending and cancelling are not offered until the bet commands are there.
    for (QAction* a : form.BetsPanel->PopupMenu()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // The balance comes with the login.
    form.cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.LoginBusy(); }, 20000));
    ASSERT_TRUE(form.Session().SessionLoggedIn());
    ASSERT_TRUE(WaitFor([&] { return form.lblBalance->text() != "Total balance:"; }, 20000));
    const QString symbol = QString::fromStdString(form.Session().CurrencySymbol());
    EXPECT_TRUE(form.lblBalance->text().startsWith("Total balance: " + symbol)) << form.lblBalance->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return form.cmdRefreshBalance->isEnabled(); }));
    EXPECT_TRUE(form.btnRefreshBalance->isEnabled());

    // A market on display.
    TMarketMenuModel& menu = form.MarketMenu1->Model();
    auto settle = [&] { return WaitFor([&] { return !menu.LoadingTop() && !menu.LoadingSubTree(); }, 20000); };
    auto open = [&](const std::string& text) {
        for (const auto& r : menu.Rows())
            if (r.Text == text) {
                menu.ItemClick(r.Node);
                return settle();
            }
        return false;
    };
    ASSERT_TRUE(settle());
    ASSERT_TRUE(open("Football"));
    ASSERT_TRUE(open("European Cup"));
    std::vector<std::string> matches;
    for (const auto& r : menu.Rows())
        matches.push_back(r.Text);
    ASSERT_GE(matches.size(), 2u);
    ASSERT_TRUE(open(matches[0]));
    ASSERT_TRUE(open("Match Odds"));
    ASSERT_TRUE(WaitFor([&] { return form.MarketPanelsShown() && form.Desk().Model().ContenderCount() > 0; }, 20000));
    const std::int64_t marketId = form.Desk().Model().MarketId;
    const std::vector<std::int64_t> selections = SelectionsOf(control, marketId);
    ASSERT_GE(selections.size(), 2u);
    const std::int64_t a = selections[0];

    // "This market:" beside the market panels.
    EXPECT_TRUE(form.lblFundsCaption->isVisible());
    EXPECT_EQ(form.lblFundsCaption->text(), "This market:");
    EXPECT_TRUE(form.lblFunds->text().startsWith(symbol)) << form.lblFunds->text().toStdString();

    // A back that is matched at once and a lay far under the market that waits.
    control.SetBook(a, {{"3", "500"}}, {{"3.2", "500"}});
    std::vector<std::string> errors;
    for (const std::string& line : {Order(a, 3.0, 10, btBack), Order(a, 2.0, 5, btLay)}) {
        auto place = std::make_shared<TPlaceBetsReq>();
        place->Bets = line;
        place->OnDone = [&](TRequest& sender, std::exception_ptr e) {
            errors.push_back(ExceptionText(e));
            form.Desk().Requests().ReleaseRequest(&sender);
        };
        form.Desk().Requests().SubmitRequest(place);
    }
    ASSERT_TRUE(WaitFor([&] { return errors.size() == 2; }, 20000));
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));

    // The market refresh that follows brings the bets refresh along.
    TBetsRefresh& bets = form.Desk().Bets();
    QTreeWidget* unmatched = form.BetsPanel->List(TBetList::Unmatched);
    QTreeWidget* matched = form.BetsPanel->List(TBetList::Matched);
    ASSERT_TRUE(WaitFor([&] { return unmatched->topLevelItemCount() == 1 && matched->topLevelItemCount() == 1; },
                        20000));
    const TBetRow& lay = bets.Rows(TBetList::Unmatched).at(0);
    EXPECT_EQ(lay.Side, btLay);
    EXPECT_DOUBLE_EQ(lay.Price, 2);
    EXPECT_EQ(lay.SelectionId, a);
    EXPECT_EQ(unmatched->topLevelItem(0)->text(2), symbol + "5");
    const TBetRow& back = bets.Rows(TBetList::Matched).at(0);
    EXPECT_EQ(back.Side, btBack);
    EXPECT_EQ(matched->topLevelItem(0)->text(1), "3");
    EXPECT_EQ(matched->topLevelItem(0)->text(2), symbol + "10");
    const std::string name = form.Desk().Model().Contenders(RowOf(form.Desk().Model(), a))->Name;
    EXPECT_EQ(unmatched->topLevelItem(0)->text(0).toStdString(), name);
    EXPECT_EQ(form.BetsPanel->List(TBetList::Pending)->topLevelItemCount(), 0);

    // The grid's P&L line: the backed selection wins 20, the others lose 10.
    const int rowA = RowOf(form.Desk().Model(), a), rowB = RowOf(form.Desk().Model(), selections[1]);
    ASSERT_GE(rowA, 0);
    ASSERT_GE(rowB, 0);
    const std::string plA = CaptionOf(form.Desk().Figures().PLRuns(rowA));
    const std::string plB = CaptionOf(form.Desk().Figures().PLRuns(rowB));
    EXPECT_NE(plA.find("20"), std::string::npos) << plA;
    EXPECT_NE(plB.find("10"), std::string::npos) << plB;
    double plw = 0, pll = 0;
    bets.OnGetSelectionPL(a, 0, plw, pll);
    EXPECT_DOUBLE_EQ(plw, 20);
    EXPECT_DOUBLE_EQ(pll, -10);

    // "Bet Info" off: one line a row; "Matched Bets" off hides the list.
    form.pgBets->setCurrentIndex(0);
    form.grab().save(QString::fromStdString(RenderDir() + "/main-bets.png"));
    const int tall = unmatched->visualItemRect(unmatched->topLevelItem(0)).height();
    form.chkManualBetInfo->setChecked(false);
    EXPECT_FALSE(AppOptions->ManualBetInfo);
    EXPECT_LT(unmatched->visualItemRect(unmatched->topLevelItem(0)).height(), tall);
    const int unmatchedHeight = form.pnlUnmatchedBets->height();
    form.chkManualMatchedBets->setChecked(false);
    EXPECT_FALSE(AppOptions->ManualMatchedBets);
    EXPECT_FALSE(form.pnlMatchedBets->isVisible());
    // The unmatched list takes the room.
    EXPECT_TRUE(WaitFor([&] { return form.pnlUnmatchedBets->height() > unmatchedHeight; }));
    form.grab().save(QString::fromStdString(RenderDir() + "/main-bets-compact.png"));
    form.chkManualMatchedBets->setChecked(true);
    EXPECT_TRUE(form.pnlMatchedBets->isVisible());
    // "Consolidated" is stored and refills the matched list at once.
    form.chkManualConsolidated->setChecked(false);
    EXPECT_FALSE(AppOptions->ManualConsolidated);
    EXPECT_EQ(matched->topLevelItemCount(), 1);
    EXPECT_EQ(matched->topLevelItem(0)->text(2), symbol + "10");
    form.chkManualConsolidated->setChecked(true);
    EXPECT_TRUE(AppOptions->ManualConsolidated);

    // "Refresh" shows the hourglass until the balance is in.
    form.btnRefreshBalance->click();
    EXPECT_FALSE(form.cmdRefreshBalance->isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !bets.BalanceRefreshRunning(); }, 20000));
    ASSERT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }, 20000));
    EXPECT_TRUE(form.lblBalance->text().startsWith("Total balance: " + symbol));

    // Another market: the lists empty and stay empty (no bets there).
    bool up = false;
    for (TNewBFMenuItem* node : menu.PathNodes())
        if (node->ItemName == "European Cup") {
            menu.PathClick(node);
            up = settle();
        }
    ASSERT_TRUE(up);
    ASSERT_TRUE(open(matches[1]));
    ASSERT_TRUE(open("Match Odds"));
    ASSERT_TRUE(WaitFor([&] { return form.Desk().Model().MarketId != marketId && form.Desk().Model().MarketId != 0; }, 20000));
    EXPECT_EQ(unmatched->topLevelItemCount(), 0);
    EXPECT_EQ(matched->topLevelItemCount(), 0);
    const int fetches = bets.BetsFetchCount();
    ASSERT_TRUE(WaitFor([&] { return bets.BetsFetchCount() > fetches + 1; }, 20000));
    EXPECT_EQ(unmatched->topLevelItemCount(), 0);
    EXPECT_EQ(matched->topLevelItemCount(), 0);
    EXPECT_TRUE(form.Desk().Figures().PLRuns(0).empty());

    // Logout: the balance goes with the session.
    form.cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.LoginBusy(); }, 20000));
    EXPECT_EQ(form.lblBalance->text(), "Total balance:");
    EXPECT_FALSE(form.lblFundsCaption->isVisible());
    EXPECT_FALSE(form.cmdRefreshBalance->isEnabled());
    EXPECT_TRUE(form.close());
#endif
}
