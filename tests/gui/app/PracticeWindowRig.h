#pragma once

// The main window against a practice exchange, for the end-to-end tests: a
// profile pointed at the exchange with the demo account stored, the window,
// and the few steps every such test takes (log in, show a market, refresh).
#include "gui/app/fmMain.h"

#include "AppFixture.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/platform/RunJob.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "support/PracticeControl.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace torvex::test {

class TPracticeWindow {
public:
    explicit TPracticeWindow(const std::string& profileName,
                             std::vector<std::string> serverArgs = {"--clock", "manual", "--seed", "1"})
        : Server(std::move(serverArgs)), Profile(profileName) {
        AppOptions->ApiUrl0 = AppOptions->ApiUrl1 = Server.BaseUrl();
        AppOptions->WebUrl = AppOptions->DataUrl = Server.BaseUrl();
        AppOptions->UserName = "demo";
        AppOptions->Password = "demo";
        AppOptions->RememberPassword = true;
        // Bets as the test places them: no dialog, no offset, no automation.
        AppOptions->ManualConfirm = false;
        AppOptions->ManualTrading = false;
        AppOptions->FillOrKill = false;
        AppOptions->StopLoss = false;
        AppOptions->ManualBackStake = 2;
        AppOptions->ManualLayStake = 2;
    }
    ~TPracticeWindow() {
        if (Form) {
            EXPECT_TRUE(Form->close());
            Form.reset();
        }
        WaitFor([] { return RunningJobCount() == 0; }, 20000);
    }

    // The window, shown at its default size; errors the desk shows fail the test.
    TMainForm& Open() {
        AppOptions->Save();
        Form = std::make_unique<TMainForm>();
        Form->ConfirmClose = [] { return true; };
        Form->ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
        Form->OpenInBrowser = [this](const QUrl& url) { Opened.push_back(url.toString()); };
        Form->MarketMenu1->Model().SetMyMarketsPath(Profile.Dir + "/MyMarkets.dat");
        Form->resize(1016, 684);
        Form->show();
        return *Form;
    }

    // Login or logout through the menu's command; true once the session is as asked.
    bool LogInOut(bool in) {
        Form->cmdLoginLogout->trigger();
        return WaitFor([&] { return !Form->LoginBusy(); }, 20000) && Form->Session().SessionLoggedIn() == in;
    }

    // The first open "Match Odds" market starting at 12:30 or later on the
    // manual clock's day, as the navigation tree would hand it over.
    TBFMenuItem MatchOdds(int skip = 0) const {
        for (const TPracticeMarket& m : Control.Markets()) {
            if (m.Name != "Match Odds" || m.Status != 2 || m.StartTime < "2026-01-01T12:30" || skip-- > 0)
                continue;
            TBFMenuItem item;
            item.MarketId = m.Id;
            item.Name = "Match Odds";
            item.MarketType = mtOdds;
            return item;
        }
        return {};
    }

    // The selections of a market, in the exchange's order.
    std::vector<std::int64_t> SelectionsOf(std::int64_t marketId) const {
        for (const TPracticeMarket& m : Control.Markets())
            if (m.Id == marketId)
                return m.Selections;
        return {};
    }

    // Shows `market` and waits for its first refresh.
    bool Show(const TBFMenuItem& market) {
        Form->Desk().Display().ChooseMarket(market, "Football - " + market.Name);
        return Settle() && Form->Desk().Model().MarketId == market.MarketId &&
               Form->Desk().Model().ContenderCount() > 0;
    }
    // What ClassicTimer does, then the wait for the fetch and the bets fetch behind it.
    bool Refresh() {
        Form->Desk().RefreshTimerTick();
        return Settle();
    }
    bool Settle() {
        QApplication::processEvents();
        return WaitFor(
            [&] {
                return !Form->Desk().Display().MarketRefreshRunning() && !Form->Desk().Bets().BetsRefreshRunning();
            },
            20000);
    }

    // The SOAP operations the exchange has logged since entry `from`.
    std::vector<std::string> LoggedOperations(int from = 0) const {
        std::vector<std::string> ops;
        for (const TPracticeCall& c : Control.Log(from).Entries)
            ops.push_back(c.Operation);
        return ops;
    }

    TPracticeServer Server;
    TPracticeControl Control{Server};
    TAppProfile Profile;
    std::unique_ptr<TMainForm> Form;
    std::vector<QString> Opened;  // what the window gave the desktop's browser
};

}  // namespace torvex::test
