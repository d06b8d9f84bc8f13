// The "Current Events" pane inside the main window: login fills it, the
// "Refresh Market List" button waits for the refresh and comes back, on every
// way the refresh can end.
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/exchange/BetdaqAPI.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "support/PracticeServer.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

void Click(TMyListBox2* list, int row) {
    const QPoint pos = list->ItemRect(row).center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(pos), list->viewport()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &e);
    }
}

class MarketMenuWiringTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    TAppProfile Profile{"market-menu-wiring"};

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        AppOptions->ApiUrl0 = Server->BaseUrl();
        AppOptions->ApiUrl1 = Server->BaseUrl();
        AppOptions->WebUrl = Server->BaseUrl();
        AppOptions->DataUrl = Server->BaseUrl();
        AppOptions->UserName = "demo";
        AppOptions->Password = "demo";
        AppOptions->RememberPassword = true;
        AppOptions->Save();
    }
};

}  // namespace

TEST_F(MarketMenuWiringTest, LoginListsEventsAndTheRefreshButtonComesBackOnEveryPath) {
    TMainForm form;
    form.ConfirmClose = [] { return true; };
    form.ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
    form.show();
    TMarketMenu* menu = form.MarketMenu1;
    EXPECT_FALSE(form.cmdRefreshEvents->isEnabled());

    form.cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.LoginBusy(); }, 20000));
    ASSERT_TRUE(form.Session().SessionLoggedIn());
    ASSERT_TRUE(WaitFor([&] { return menu->ItemsList()->Items().Count() == 3; }, 20000));
    EXPECT_EQ(menu->ItemsList()->Items()[0]->Text, "Horse Racing");
    EXPECT_TRUE(form.cmdRefreshEvents->isEnabled());

    // A refresh that loads: disabled while it runs, with the wait cursor.
    form.cmdRefreshEvents->trigger();
    EXPECT_FALSE(form.cmdRefreshEvents->isEnabled());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return form.cmdRefreshEvents->isEnabled(); }, 20000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(menu->ItemsList()->Items().Count(), 3);

    // With My Markets shown nothing loads, and the button still comes back.
    Click(menu->MyMarketsList(), 0);
    ASSERT_TRUE(menu->Model().ShowingMyMarkets());
    form.cmdRefreshEvents->trigger();
    EXPECT_TRUE(form.cmdRefreshEvents->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Logging out empties the pane.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.Session().SessionLoggedIn());
    EXPECT_EQ(menu->ItemsList()->Items().Count(), 0);
    EXPECT_EQ(menu->Model().Root()->ChildCount(), 1);
}
