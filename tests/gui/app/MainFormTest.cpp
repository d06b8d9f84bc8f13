/*
 * Runs the real main window against a fake exchange and a settings profile of its own, with the
 * login dialog, the close question and the error box replaced by callbacks. A test puts its
 * options in AppOptions first, builds the form, then triggers actions and reads the widgets.
 * Logins and logouts finish in the background, so their results are polled with WaitFor, while the
 * states that must hold at once are checked straight after the trigger. A restart is played by
 * dropping the form and reopening the profile, which shows what was really saved.
 */
#include "gui/app/fmMain.h"
#include "gui/app/frParameters.h"
#include "gui/app/frTradingBets.h"
#include "gui/views/LadderPage.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"
#include "gui/app/HelpWindow.h"
#include "gui/monitoring/fmAPICallsStats.h"
#include "core/exchange/BetdaqAPI.h"

#include "AppFixture.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/RunJob.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QTest>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using namespace torvex;
using namespace torvex::test;

namespace {

// Texts are compared exactly, with the ampersands and dots of the menu. Only the direct entries of
// a top-level menu are searched, and the first match wins; null means there is none, so callers
// check before use.
QAction* FindAction(TMainForm& form, const QString& menu, const QString& text) {
    for (QAction* m : form.menuBar()->actions())
        if (m->text() == menu && m->menu())
            for (QAction* a : m->menu()->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

// The picture is for a person to look at; no expectation reads it.
void Render(QWidget& w, const char* name) {
    w.grab().save(QString::fromStdString(RenderDir()) + "/" + name);
}

// The forms are locals of the tests and their callbacks capture the fixture, so a form must be
// gone before the fixture is.
class MainFormTest : public ::testing::Test {
protected:
    TAppProfile Profile{"mainform"};
    TFakeExchange Exchange;
    int Dialogs = 0;
    std::optional<TLoginData> Answer;
    // The data the form last handed to the dialog, that is, what a user would have found filled
    // in.
    TLoginData Shown;

    // The callbacks stand in for modal boxes, which would block a test with nobody to answer them.
    // An error box no test expects becomes a test failure. They are set once the form exists, so
    // they play no part in its construction.
    std::unique_ptr<TMainForm> MakeForm() {
        auto form = std::make_unique<TMainForm>(nullptr, Exchange.Backend());
        form->LoginDialog = [this](const TLoginData& d) {
            ++Dialogs;
            Shown = d;
            return Answer;
        };
        form->ConfirmClose = [] { return true; };
        form->ShowErrorBox = [](const std::string& text) { ADD_FAILURE() << "error shown: " << text; };
        return form;
    }

    // An empty password also clears RememberPassword, so the two options cannot disagree.
    void StoreCredentials(const std::string& user, const std::string& password) {
        AppOptions->UserName = user;
        AppOptions->Password = password;
        AppOptions->RememberPassword = !password.empty();
        AppOptions->Save();
    }

    // The same action logs out when a session is open, so call this only when logged out.
    // ASSERT_TRUE needs a void function and leaves only this one: after a timeout the calling test
    // still goes on.
    static void LogIn(TMainForm& form) {
        form.cmdLoginLogout->trigger();
        // Both parts matter: the session must be open and the form idle again before a test
        // triggers its next command.
        ASSERT_TRUE(WaitFor([&] { return form.Session().SessionLoggedIn() && !form.LoginBusy(); }));
    }
};

}  // namespace

TEST_F(MainFormTest, ShellHasMenusPanelsTimersAndTheNotice) {
    auto form = MakeForm();
    TMainForm& f = *form;
    // isVisible is true only when the parents are shown too, so the visibility checks below need
    // the form on screen.
    f.show();

    EXPECT_EQ(f.windowTitle(), "Untitled - Melqara Torvex");
    EXPECT_GE(f.minimumWidth(), 800);
    EXPECT_GE(f.minimumHeight(), 560);

    // The state of each command before any login. An empty key means the action must have no
    // shortcut, not that the shortcut goes unchecked.
    const struct {
        const char* Menu;
        const char* Text;
        bool Enabled;
        QKeySequence Key;
    } items[] = {
        {"&File", "&Login...", true, {}},
        {"&File", "Statistics...", true, {}},
        {"&File", "Exit", true, QKeySequence(Qt::ALT | Qt::Key_X)},
        {"&View", "Options...", true, {}},
        {"&Bets", "Amend Bet...", false, QKeySequence(Qt::Key_F2)},
        {"&Bets", "Cancel Selected", false, {}},
        {"&Bets", "Cancel All", false, {}},
        {"&Bets", "&Dutching (Back)...", false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
        {"&Bets", "Du&tching (Lay)...", false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {"&Bets", "Back All...", false, {}},
        {"&Bets", "Lay All...", false, {}},
        {"&Bets", "Close Trade", false, {}},
        {"&Help", "Contents", true, QKeySequence(Qt::Key_F1)},
        {"&Help", "Getting started with Torvex tutorial", true, {}},
        {"&Help", "Visit Torvex Web site...", true, {}},
        {"&Help", "&About...", true, {}},
    };
    // The Bets commands follow their rules: no market, no selected bet.
    for (const auto& item : items) {
        QAction* a = FindAction(f, item.Menu, item.Text);
        ASSERT_NE(a, nullptr) << item.Text;
        EXPECT_EQ(a->isEnabled(), item.Enabled) << item.Text;
        EXPECT_EQ(a->shortcut(), item.Key) << item.Text;
    }

    // Covers panels 0 to 5; panel 6, whose text is read further down, has no width checked here.
    const int widths[] = {400, 126, 84, 150, 72, 100};
    for (int i = 0; i < 6; ++i) {
        auto* panel = f.findChild<QLabel*>(QString("StatusPanel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), widths[i]) << i;
    }
    EXPECT_EQ(f.StatusText(0), "Press F1 for Help!");
    EXPECT_EQ(f.StatusText(1), "");
    // The request and bet counters are the process's (the calls of tests run
    // before this one count too): the panels show what the exchange client counted.
    const TDataRequestManager* m = ExchangeRequestManager();
    ASSERT_NE(m, nullptr);
    const auto counters = [&] {
        return f.StatusText(4) + " | " + f.StatusText(5) + " | " + f.StatusText(6);
    };
    // Both sides are read afresh at each poll: the rate of the last second keeps changing, so a
    // value taken once could never match the panel again.
    EXPECT_TRUE(WaitFor([&] {
        return counters() == QString("Req/Sec: %1 | Max. Req/Sec: %2 | Bet Count: %3")
                                 .arg(m->DataRequestsLastSecond())
                                 .arg(m->MaxPerSecond())
                                 .arg(m->BetsThisHour());
    })) << counters().toStdString();

    EXPECT_TRUE(f.pnlHelpNotice->isVisible());
    EXPECT_EQ(f.pnlHelpNotice->text(), "Please, login then choose an event from the menu on the left.");
    EXPECT_FALSE(f.pnlMarket->isVisible());

    EXPECT_FALSE(f.ClassicTimer->isActive());
    // The interval is the ManualTimeInterval option in milliseconds, here at its default of 3
    // seconds.
    EXPECT_EQ(f.ClassicTimer->interval(), 3000);
    EXPECT_FALSE(f.StartTimeUpdateTimer1->isActive());
    EXPECT_TRUE(f.StatsTimer->isActive());
    EXPECT_EQ(f.StatsTimer->interval(), 1000);
    EXPECT_TRUE(f.FillOrKillUpdateTimer->isActive());  // the fill-or-kill scan
    EXPECT_EQ(f.FillOrKillUpdateTimer->interval(), 250);

    // The views of the market, the bets and the ladders, each the real widget.
    EXPECT_NE(qobject_cast<TLadderPage*>(f.findChild<QWidget*>("LadderPage")), nullptr);
    // The cast gives null both when no widget has the name and when it is of another class, so one
    // check covers both.
    EXPECT_NE(qobject_cast<TTradingBetsFrame*>(f.findChild<QWidget*>("TradingBetsFrame1")), nullptr);
    EXPECT_NE(qobject_cast<TParametersGroup*>(f.findChild<QWidget*>("grpParameters")), nullptr);
    for (const char* name : {"MarketMenu1", "GridFrame1", "pnlPendingBetsList", "pnlUnmatchedBetsList",
                             "pnlMatchedBetsList", "RulesBrowser"})
        EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;

    // The "Open/Close" strip hides and shows the "Current Events" pane.
    ASSERT_TRUE(WaitFor([&] { return f.PlacementRestored(); }));
    EXPECT_TRUE(f.pnlCurrentEvents->isVisible());
    Render(f, "main-logged-out.png");
    f.imgOpenClose->click();
    EXPECT_FALSE(f.pnlCurrentEvents->isVisible());
    f.imgOpenClose->click();
    EXPECT_TRUE(f.pnlCurrentEvents->isVisible());
}

TEST_F(MainFormTest, StoredCredentialsLogInWithoutTheDialog) {
    StoreCredentials("demo", "secret");
    auto form = MakeForm();
    form->show();
    LogIn(*form);

    // A remembered password is enough for the form to log in without calling the dialog.
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(form->StatusText(0), "Press F1 for Help!");
    EXPECT_EQ(form->StatusText(1), "Time Zone: GMT+01:00");
    EXPECT_EQ(form->StatusText(2), "Currency: GBP");
    EXPECT_EQ(form->StatusText(3), "Username: demo");
    EXPECT_EQ(form->cmdLoginLogout->text(), "&Logout...");
    EXPECT_TRUE(form->StartTimeUpdateTimer1->isActive());
    EXPECT_FALSE(form->LastLoginFailed());
    EXPECT_EQ(form->windowTitle(), "Untitled - Melqara Torvex");
    ASSERT_TRUE(WaitFor([&] { return form->PlacementRestored(); }));
    Render(*form, "main-logged-in.png");
}

TEST_F(MainFormTest, DialogFillsInMissingCredentialsAndForgetsAnUnrememberedPassword) {
    // A user name without a password: the login has to ask, with the stored name and site already
    // filled in.
    AppOptions->UserName = "demo";
    AppOptions->BetdaqSite = 1;
    AppOptions->Save();
    auto form = MakeForm();

    Answer = std::nullopt;  // Cancel: nothing happens
    // Triggered directly and not through LogIn, which would wait for a session that never comes.
    form->cmdLoginLogout->trigger();
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(Shown.UserName, "demo");
    EXPECT_EQ(Shown.Site, 1);
    EXPECT_FALSE(form->LoginBusy());
    EXPECT_EQ(Exchange.Logins, 0);

    // The fields are user, password, remember and site. The site goes from the stored 1 to 0, so
    // the check after the restart proves that the dialog's choice was saved.
    Answer = TLoginData{"demo", "secret", false, 0};
    LogIn(*form);
    EXPECT_EQ(Dialogs, 2);
    EXPECT_EQ(Exchange.Logins, 1);

    // What a restart reads: the user and site, but no password.
    const auto restarted = Profile.ReadAsRestarted();
    EXPECT_EQ(restarted->UserName, "demo");
    EXPECT_EQ(restarted->Password, "");
    EXPECT_FALSE(restarted->RememberPassword);
    EXPECT_EQ(int(restarted->BetdaqSite), 0);
    form.reset();
}

TEST_F(MainFormTest, FailedLoginIsShownAndTheNextLoginAsksAgain) {
    StoreCredentials("demo", "wrong");
    auto form = MakeForm();
    // The stored password is tried first, so this attempt fails without a dialog.
    form->cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return form->LastLoginFailed(); }));
    EXPECT_EQ(form->StatusText(0), "Login error: Invalid username or password. Error code: 5");
    EXPECT_FALSE(form->LoginBusy());
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(form->StatusText(2), "");

    // After a failure the form asks even though a password is stored; otherwise it would send the
    // same wrong one again.
    Answer = TLoginData{"demo", "secret", true, 0};
    LogIn(*form);
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(form->StatusText(2), "Currency: GBP");
    EXPECT_FALSE(form->LastLoginFailed());
    EXPECT_EQ(AppOptions->Password, "secret");  // remembered this time
}

TEST_F(MainFormTest, LogoutClearsTheSessionPanels) {
    StoreCredentials("demo", "secret");
    auto form = MakeForm();
    LogIn(*form);

    form->cmdLoginLogout->trigger();
    // Checked before events are processed again: the form must be busy and the command disabled at
    // once, so a second click cannot start another login or logout.
    EXPECT_TRUE(form->LoginBusy());
    EXPECT_FALSE(form->cmdLoginLogout->isEnabled());
    EXPECT_EQ(form->StatusText(0), "Logging out...");
    ASSERT_TRUE(WaitFor([&] { return !form->LoginBusy(); }));

    EXPECT_FALSE(form->Session().SessionLoggedIn());
    EXPECT_EQ(Exchange.Logouts, 1);
    // Panels 1 to 3 hold the time zone, the currency and the user name, which belong to the
    // session.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(form->StatusText(i), "") << i;
    EXPECT_EQ(form->StatusText(0), "Press F1 for Help!");
    EXPECT_EQ(form->lblBalance->text(), "Total balance:");
    EXPECT_EQ(form->cmdLoginLogout->text(), "&Login...");
    EXPECT_FALSE(form->StartTimeUpdateTimer1->isActive());
    EXPECT_FALSE(form->ClassicTimer->isActive());
    // This form was never shown, so isVisible would be false whatever the notice's own state;
    // isVisibleTo leaves the unshown window out of account.
    EXPECT_TRUE(form->pnlHelpNotice->isVisibleTo(form.get()));
}

TEST_F(MainFormTest, ClosingWhileLoggedInLogsOutFirstAndNoKeepsEverything) {
    StoreCredentials("demo", "secret");
    auto form = MakeForm();
    form->show();
    LogIn(*form);

    bool asked = false;
    // Answering no must make close() return false and leave both the window and the session as
    // they were.
    form->ConfirmClose = [&] {
        asked = true;
        return false;
    };
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Session().SessionLoggedIn());

    form->ConfirmClose = [] { return true; };
    EXPECT_TRUE(form->close());
    // The close returned only after the logout and every job had finished.
    EXPECT_FALSE(form->Session().SessionLoggedIn());
    EXPECT_EQ(Exchange.Logouts, 1);
    EXPECT_EQ(RunningJobCount(), 0);
    EXPECT_EQ(form->StatusText(0), "Press F1 for Help!");
}

TEST_F(MainFormTest, ClosingDuringALoginWaitsForItAndLogsOut) {
    StoreCredentials("demo", "secret");
    auto form = MakeForm();
    form->show();
    // The login is started but not waited for, so the close below meets it half done.
    form->cmdLoginLogout->trigger();
    EXPECT_TRUE(form->LoginBusy());
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->Session().SessionLoggedIn());
    EXPECT_FALSE(form->LoginBusy());
    // One logout shows that the login was allowed to finish and its session then ended, rather
    // than left open at the exchange.
    EXPECT_EQ(Exchange.Logouts, 1);
}

TEST_F(MainFormTest, ControlsLoadFromTheOptionsAndEachChangeIsSaved) {
    AppOptions->ManualTrading = false;
    AppOptions->ManualBackStake = 7.5;
    AppOptions->FillOrKill = true;
    AppOptions->FillOrKillDelay = 12;
    AppOptions->ManualTimeInterval = 1.25;
    AppOptions->Save();
    auto form = MakeForm();
    TMainForm& f = *form;

    EXPECT_EQ(f.edManualBackStake->text(), "7.5");
    // The lay stake was not set above, so this is its default.
    EXPECT_EQ(f.edManualLayStake->text(), "10");
    EXPECT_EQ(f.edFillOrKillDelay->text(), "12");
    EXPECT_TRUE(f.chkFillOrKill->isChecked());
    EXPECT_TRUE(f.chkManualConfirm->isChecked());
    // 1.25 seconds becomes 1250 milliseconds.
    EXPECT_EQ(f.ClassicTimer->interval(), 1250);
    // Dependent states.
    EXPECT_FALSE(f.edManualOffset->isEnabled());
    // The offset and smart bets boxes follow Manual Trading, which is off, and the delay box
    // follows Fill or Kill, which is on. Both switches are flipped below to see the dependants
    // change with them.
    EXPECT_FALSE(f.chkManualSmartBets->isEnabled());
    EXPECT_TRUE(f.edFillOrKillDelay->isEnabled());

    f.chkManualTrading->setChecked(true);
    EXPECT_TRUE(f.edManualOffset->isEnabled());
    EXPECT_TRUE(f.chkManualSmartBets->isEnabled());
    f.chkFillOrKill->setChecked(false);
    EXPECT_FALSE(f.edFillOrKillDelay->isEnabled());
    // A value is committed with Enter (or on leaving the box), never half-typed.
    auto type = [](QAbstractSpinBox* box, const QString& text) {
        box->setFocus();
        // Selecting everything makes the typed text replace the old value instead of being
        // inserted into it.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    type(f.edManualLayStake, "12,5");  // a comma reads as the decimal point
    type(f.edManualBackStake, "abc");  // not a number: refused, the old value shows again
    EXPECT_EQ(f.edManualBackStake->text(), "7.5");
    type(f.edRefreshTime, "0.5");
    // The new value reaches the timer as soon as it is committed, without a restart.
    EXPECT_EQ(f.ClassicTimer->interval(), 500);
    type(f.edSafety, "4");
    f.chkStopLoss->setChecked(true);

    // A restart sees every change.
    form.reset();
    Profile.Reopen();
    // Loading again takes the values from the store, so the checks prove they were saved and not
    // merely held by the controls.
    AppOptions->Load();
    EXPECT_TRUE(AppOptions->ManualTrading);
    EXPECT_FALSE(AppOptions->FillOrKill);
    EXPECT_DOUBLE_EQ(AppOptions->ManualLayStake, 12.5);
    EXPECT_DOUBLE_EQ(AppOptions->ManualBackStake, 7.5);
    EXPECT_DOUBLE_EQ(AppOptions->ManualTimeInterval, 0.5);
    EXPECT_EQ(AppOptions->Safety, 4);
    EXPECT_TRUE(AppOptions->StopLoss);
}

TEST_F(MainFormTest, LoadingTheControlsWritesNothing) {
    // Every control starts unlike its option (Confirm is checked by default),
    // yet loading them must not run a single change handler.
    auto form = MakeForm();
    EXPECT_TRUE(form->chkManualConfirm->isChecked());
    EXPECT_FALSE(form->UpdatingControls());
    // Both checks are needed: a pending change would be written later, while an existing file
    // would mean that something already was.
    EXPECT_FALSE(Profile.Store->HasPendingChanges());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Profile.Store->Path())));
}

TEST_F(MainFormTest, WindowPlacementAndSplittersSurviveARestart) {
    QRect geometry;
    QList<int> bets, main;
    {
        // The inner block ends the first form's life before the profile is reopened, as a real
        // exit would.
        auto form = MakeForm();
        form->show();
        ASSERT_TRUE(WaitFor([&] { return form->PlacementRestored(); }));
        // The offscreen screen is 800 by 600.
        form->resize(800, 580);
        // With the top at 10 and a height of 580 the window ends at 590, within the screen, so the
        // restore has no reason to move or shrink it.
        form->move(0, 10);
        ASSERT_TRUE(WaitFor([&] { return form->height() == 580; }));
        form->splBets->setSizes({90, 200, 180});
        // setSizes does not emit splitterMoved, which Qt sends only when a handle is dragged. It
        // is emitted by hand so that the form stores the new positions.
        emit form->splBets->splitterMoved(90, 1);
        const int total = form->splMain->sizes()[0] + form->splMain->sizes()[1] + form->splMain->sizes()[2];
        // The middle pane takes what is left, so the sum stays the same and Qt need not rescale
        // the 250 asked for on the right.
        form->splMain->setSizes({150, total - 150 - 250, 250});
        emit form->splMain->splitterMoved(total - 250, 2);
        // Read back rather than assumed, because a splitter may adjust the sizes it is given to
        // its space and to the panes' minimum sizes.
        bets = form->splBets->sizes();
        main = form->splMain->sizes();
        geometry = form->geometry();
        EXPECT_EQ(AppOptions->Splitter3Pos, 250);
        // The option numbers do not follow the order of the panes: 1 is the last pane of splBets,
        // 2 its first, and 3 the right pane of splMain.
        EXPECT_EQ(AppOptions->Splitter1Pos, bets.value(2));
        EXPECT_EQ(AppOptions->Splitter2Pos, bets.value(0));
    }
    Profile.Reopen();
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->PlacementRestored(); }));
    EXPECT_EQ(form->geometry(), geometry);
    // Only the outer panes are compared, as the middle one has no option of its own among those
    // checked above.
    EXPECT_EQ(form->splBets->sizes().value(0), bets.value(0));
    EXPECT_EQ(form->splBets->sizes().value(2), bets.value(2));
    EXPECT_EQ(form->splMain->sizes().value(2), main.value(2));
}

TEST_F(MainFormTest, SplitterPositionsAreCappedByTheWindow) {
    AppOptions->Splitter3Pos = 5000;
    AppOptions->Save();
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->PlacementRestored(); }));
    const QList<int> s = form->splMain->sizes();
    // At least 259 pixels must remain for the left and middle panes together. If the three add up
    // to 780, for example, the right pane may have at most 521 of the 5000 stored.
    EXPECT_LE(s.value(2), s.value(0) + s.value(1) + s.value(2) - 259);
}

TEST_F(MainFormTest, ADamagedSettingsFileIsReportedInTheStatusBar) {
    // Copied now, because the store that knows the path is released below.
    const std::string path = Profile.Store->Path();
    // The options go first, then the global pointers, then the store itself, so nothing is left
    // that could save good settings over the damaged bytes.
    Profile.Options.reset();
    AppOptions = nullptr;
    SetSettingsStore(nullptr);
    Profile.Store.reset();
    // The length counts the whole literal, two control bytes and 24 characters; a change to the
    // text needs a new count.
    WriteFileAtomic(path, std::string("\x01\x02 not a settings file [[[", 26));
    Profile.Reopen();

    auto form = MakeForm();
    EXPECT_TRUE(form->StatusText(0).startsWith("The settings file is damaged")) << form->StatusText(0).toStdString();
    // The defaults are in use.
    EXPECT_EQ(form->edManualBackStake->text(), "10");
}

TEST_F(MainFormTest, HelpCommandsOpenTheirTopics) {
    auto form = MakeForm();
    form->cmdTutorial->trigger();
    // The help window is a top-level widget of its own, so it is looked for among the
    // application's windows and not under the form.
    THelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<THelpWindow*>(w))
            help = h;
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->CurrentTopic(), "GettingStarted.htm");
    form->cmdContents->trigger();
    // Read through the same pointer: the second command changes the topic in the open window.
    EXPECT_EQ(help->CurrentTopic(), "Contents.htm");
    help->close();
}

TEST_F(MainFormTest, StatisticsOpensOneRequestRateWindow) {
    StoreCredentials("demo", "secret");
    auto form = MakeForm();
    LogIn(*form);
    ASSERT_NE(ExchangeRequestManager(), nullptr);
    form->cmdStatistics->trigger();
    TAPICallsStatsForm* stats = CallStatisticsForm();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_EQ(stats->windowTitle(), "Betdaq Data Requests per second statistics");
    form->cmdStatistics->trigger();
    // The same pointer after a second trigger means the open window was used again, not joined by
    // another.
    EXPECT_EQ(CallStatisticsForm(), stats);
    stats->close();
}
