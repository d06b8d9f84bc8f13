// The main window shows the market chosen in the navigation, against the
// practice exchange: the grid fills and the header follows the market.
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BetdaqAPI.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <QAction>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

TEST(PracticeMarket, ChoosingAMatchOddsMarketFillsTheGrid) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    TPracticeServer server;
    TAppProfile profile{"practice-market"};
    AppOptions->ApiUrl0 = AppOptions->ApiUrl1 = server.BaseUrl();
    AppOptions->WebUrl = AppOptions->DataUrl = server.BaseUrl();
    AppOptions->UserName = "demo";
    AppOptions->Password = "demo";
    AppOptions->RememberPassword = true;
    AppOptions->Save();

    TMainForm form;
    form.ConfirmClose = [] { return true; };
    form.ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
    form.resize(1016, 684);
    form.show();
    form.cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form.LoginBusy(); }, 20000));
    ASSERT_TRUE(form.Session().SessionLoggedIn());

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
    ASSERT_FALSE(menu.Rows().empty());
    const std::string match = menu.Rows()[0].Text;
    ASSERT_TRUE(open(match));
    ASSERT_TRUE(open("Match Odds"));

    ASSERT_TRUE(WaitFor([&] { return form.MarketPanelsShown(); }, 20000));
    auto* eventName = form.findChild<QLabel*>("lblEventName");
    ASSERT_NE(eventName, nullptr);
    EXPECT_FALSE(eventName->text().isEmpty());
    EXPECT_TRUE(form.windowTitle().endsWith(" - Melqara Torvex"));
    EXPECT_NE(form.windowTitle().toStdString().find("Match Odds"), std::string::npos);

    form.grab().save(QString::fromStdString(RenderDir() + "/main-market.png"));
    EXPECT_TRUE(form.close());
#endif
}
