// The proxy of the Options dialog, end to end from the main window: after a
// login every exchange call (the login, the navigation, the prices, the
// market's page, the bets fetches and the transaction queue's bets) goes
// through it with its basic authentication, none around it; a proxy changed
// while logged in is announced and used only from the next login on.
#include "LoopbackProxy.h"  // before Qt: cpp-httplib's header wants its own names

#include "GridClicks.h"
#include "PracticeWindowRig.h"

#include "core/settings/OptionsEditing.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/settings/fmOptions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace torvex;
using namespace torvex::test;

namespace {

// Operation -> count, for comparing what the proxy passed with what the exchange logged.
std::map<std::string, int> Tally(const std::vector<std::string>& ops) {
    std::map<std::string, int> t;
    for (const auto& op : ops)
        ++t[op];
    return t;
}

std::vector<std::string> SoapOperations(const std::vector<TLoopbackProxy::TSeen>& seen, std::size_t from = 0) {
    std::vector<std::string> ops;
    for (std::size_t i = from; i < seen.size(); ++i)
        if (seen[i].Operation != "info.aspx")
            ops.push_back(seen[i].Operation);
    return ops;
}

// What the proxy passed on is what the exchange logged, once the calls in flight are in.
void ExpectSameCalls(const TLoopbackProxy& proxy, std::size_t from, const TPracticeWindow& w, int loggedFrom) {
    WaitFor([&] { return Tally(SoapOperations(proxy.Seen(), from)) == Tally(w.LoggedOperations(loggedFrom)); },
            5000);
    EXPECT_EQ(Tally(SoapOperations(proxy.Seen(), from)), Tally(w.LoggedOperations(loggedFrom)));
}

}  // namespace

TEST(PracticeProxy, EveryCallGoesThroughTheProxyAndAChangeWaitsForTheNextLogin) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    TPracticeWindow w("practice-proxy");
    // "alice:wonder land", as curl's basic authentication sends it.
    TLoopbackProxy first(w.Server.BaseUrl(), "Basic YWxpY2U6d29uZGVyIGxhbmQ=");
    TLoopbackProxy second(w.Server.BaseUrl());
    AppOptions->UseProxy = true;
    AppOptions->ProxyServer = "127.0.0.1";
    AppOptions->ProxyPort = first.Port;
    AppOptions->ProxyAuth = true;
    AppOptions->ProxyUserName = "alice";
    AppOptions->ProxyPassword = "wonder land";
    AppOptions->ManualTimeInterval = 60;  // the test refreshes; the timer keeps still
    std::vector<QString> notices;
    ShowSettingsMessage = [&](QWidget*, const QString& text, bool error) {
        notices.push_back((error ? "error: " : "") + text);
    };
    struct TRestore {
        ~TRestore() { ShowSettingsMessage = nullptr; }
    } restore;

    TMainForm& form = w.Open();
    ASSERT_TRUE(w.LogInOut(true));
    // The navigation: the top level with the login, a sport's events on a click.
    TMarketMenuModel& menu = form.MarketMenu1->Model();
    ASSERT_TRUE(WaitFor([&] { return !menu.LoadingTop() && !menu.Rows().empty(); }, 20000));
    for (const auto& r : menu.Rows())
        if (r.Text == "Football")
            menu.ItemClick(r.Node);
    ASSERT_TRUE(WaitFor([&] { return !menu.LoadingSubTree(); }, 20000));
    // A market at full depth on the ladders: its page comes along.
    form.chkEnhancedLadder->setChecked(true);
    form.pgMarket->setCurrentWidget(form.tabLadder);
    const TBFMenuItem market = w.MatchOdds();
    ASSERT_NE(market.MarketId, 0);
    ASSERT_TRUE(w.Show(market));
    form.pgMarket->setCurrentWidget(form.tabGrid);
    QApplication::processEvents();

    // A bet from the grid goes out through the queue's own session.
    ASSERT_TRUE(ClickBestBack(form, 0));
    ASSERT_TRUE(WaitFor([&] { return form.Desk().Requests().InFlightRequests().empty(); }, 20000));
    ASSERT_EQ(first.Count("PlaceOrdersNoReceipt"), 1);
    ASSERT_TRUE(w.Refresh());  // prices, then the bets fetch behind them
    ASSERT_TRUE(w.Refresh());
    ASSERT_TRUE(WaitFor([&] { return first.Count("ListOrdersChangedSince") > 0; }, 20000));

    // Every kind of call the session makes went through the first proxy...
    for (const char* op : {"GetAccountBalances", "GetOddsLadder", "ListTopLevelEvents", "GetEventSubTreeNoSelections",
                           "GetPrices", "info.aspx", "ListBootstrapOrders", "ListOrdersChangedSince",
                           "PlaceOrdersNoReceipt"})
        EXPECT_GE(first.Count(op), 1) << op;
    // ...each with the proxy's credentials, and none went around it.
    EXPECT_EQ(first.Refused(), 0);
    for (const auto& s : first.Seen())
        EXPECT_EQ(s.Authorization, "Basic YWxpY2U6d29uZGVyIGxhbmQ=") << s.Operation;
    ExpectSameCalls(first, 0, w, 0);
    EXPECT_EQ(second.Count(), 0u);

    // The second proxy, without authentication, chosen while logged in.
    QTimer::singleShot(0, [&] {
        TOptionsForm* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TOptionsForm*>(top); f && f->isVisible())
                dialog = f;
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->chkUseProxy->isChecked());
        EXPECT_EQ(dialog->edProxyPort->value(), first.Port);
        dialog->edProxyPort->setValue(second.Port);
        dialog->chkProxyAuth->setChecked(false);
        EXPECT_FALSE(dialog->edProxyUserName->isEnabled());
        dialog->btnOK->click();
    });
    form.cmdOptions->trigger();
    EXPECT_EQ(notices, std::vector<QString>{ConnectionNextLoginNotice});
    EXPECT_EQ(AppOptions->ProxyPort, second.Port);
    EXPECT_FALSE(AppOptions->ProxyAuth);

    // This session keeps the proxy it logged in with, the queue's too.
    const std::size_t before = first.Count();
    ASSERT_TRUE(ClickBestBack(form, 1));
    ASSERT_TRUE(WaitFor([&] { return form.Desk().Requests().InFlightRequests().empty(); }, 20000));
    ASSERT_TRUE(w.Refresh());
    EXPECT_EQ(first.Count("PlaceOrdersNoReceipt"), 2);
    EXPECT_GE(first.Count("GetPrices", before), 1);
    EXPECT_EQ(second.Count(), 0u);

    // The next login takes the new one.
    ASSERT_TRUE(w.LogInOut(false));
    const std::size_t firstAtLogout = first.Count();
    const int logged = static_cast<int>(w.LoggedOperations().size());
    ASSERT_TRUE(w.LogInOut(true));
    form.pgMarket->setCurrentWidget(form.tabLadder);
    const TBFMenuItem another = w.MatchOdds(1);
    ASSERT_NE(another.MarketId, 0);
    ASSERT_TRUE(w.Show(another));
    form.pgMarket->setCurrentWidget(form.tabGrid);
    QApplication::processEvents();
    ASSERT_TRUE(ClickBestBack(form, 0));
    ASSERT_TRUE(WaitFor([&] { return form.Desk().Requests().InFlightRequests().empty(); }, 20000));
    ASSERT_TRUE(w.Refresh());
    ASSERT_TRUE(w.Refresh());
    for (const char* op : {"GetAccountBalances", "ListTopLevelEvents", "GetPrices", "info.aspx",
                           "PlaceOrdersNoReceipt"})
        EXPECT_GE(second.Count(op), 1) << op;
    EXPECT_GE(second.Count("ListOrdersChangedSince") + second.Count("ListBootstrapOrders"), 1);
    for (const auto& s : second.Seen())
        EXPECT_EQ(s.Authorization, "") << s.Operation;
    EXPECT_EQ(first.Count(), firstAtLogout);
    ExpectSameCalls(second, 0, w, logged);
    // Three bets placed, each once.
    EXPECT_EQ(first.Count("PlaceOrdersNoReceipt") + second.Count("PlaceOrdersNoReceipt"), 3);
    ASSERT_TRUE(w.LogInOut(false));
#endif
}
