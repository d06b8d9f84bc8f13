// The main window against the practice exchange: the real facade, the real
// wire, a loopback port.
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/exchange/BetdaqAPI.h"
#include "support/PracticeServer.h"

#include <QAction>

#include <gtest/gtest.h>

#include <optional>

using namespace torvex;
using namespace torvex::test;

namespace {

class PracticeLoginTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    TAppProfile Profile{"practice-login"};
    int Dialogs = 0;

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

    std::unique_ptr<TMainForm> MakeForm(std::optional<TLoginData> answer) {
        auto form = std::make_unique<TMainForm>();
        form->LoginDialog = [this, answer](const TLoginData&) {
            ++Dialogs;
            return answer;
        };
        form->ConfirmClose = [] { return true; };
        form->ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
        return form;
    }
};

}  // namespace

TEST_F(PracticeLoginTest, LoginShowsCurrencyAndUserAndCloseLogsOut) {
    auto form = MakeForm(std::nullopt);
    form->show();
    form->cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form->LoginBusy(); }, 20000));

    EXPECT_EQ(Dialogs, 0);
    EXPECT_TRUE(form->Session().SessionLoggedIn()) << form->StatusText(0).toStdString();
    EXPECT_EQ(form->StatusText(2), "Currency: GBP");
    EXPECT_EQ(form->StatusText(3), "Username: demo");
    EXPECT_TRUE(form->StatusText(1).startsWith("Time Zone: GMT"));
    EXPECT_EQ(ExchangeEndpoints().ApiUrl[0], Server->BaseUrl());

    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->Session().SessionLoggedIn());
    EXPECT_EQ(form->StatusText(2), "");
}

TEST_F(PracticeLoginTest, WrongPasswordShowsTheExchangeTextAndTheNextLoginAsks) {
    AppOptions->Password = "not-the-password";
    AppOptions->Save();
    auto form = MakeForm(TLoginData{"demo", "demo", true, 0});
    form->cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !form->LoginBusy(); }, 20000));

    EXPECT_FALSE(form->Session().SessionLoggedIn());
    EXPECT_TRUE(form->LastLoginFailed());
    // The exchange's description and code for an unknown user or a wrong password.
    EXPECT_EQ(form->StatusText(0), "Login error: InvalidUsername. Error code: 1000");
    EXPECT_EQ(Dialogs, 0);

    form->cmdLoginLogout->trigger();
    EXPECT_EQ(Dialogs, 1);
    ASSERT_TRUE(WaitFor([&] { return !form->LoginBusy(); }, 20000));
    EXPECT_TRUE(form->Session().SessionLoggedIn()) << form->StatusText(0).toStdString();
    EXPECT_EQ(form->StatusText(2), "Currency: GBP");
    form->ConfirmClose = [] { return true; };
}
