// The statistics window's round trips against the practice exchange: with
// GetPrices delayed by 300 ms its median shows it, the other operations stay
// below, and the window shows every figure unclipped.
#include "gui/monitoring/fmAPICallsStats.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"
#include "support/WidgetChecks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include <map>
#include <memory>

using namespace torvex;
using namespace torvex::test;

namespace {

struct TRow {
    int Calls = 0, Recent = 0, Failed = 0;
    double Median = -1, Worst = -1;
};

std::map<std::string, TRow> Rows(const QTableWidget& t) {
    std::map<std::string, TRow> out;
    for (int r = 0; r < t.rowCount(); ++r) {
        TRow row;
        row.Calls = t.item(r, 1)->text().toInt();
        row.Recent = t.item(r, 2)->text().toInt();
        row.Failed = t.item(r, 3)->text().toInt();
        row.Median = t.item(r, 4)->text().toDouble();
        row.Worst = t.item(r, 5)->text().toDouble();
        out[t.item(r, 0)->text().toStdString()] = row;
    }
    return out;
}

}  // namespace

TEST(CallTimingsPractice, ADelayedOperationShowsItsRoundTripAndTheOthersStayLow) {
    SetSettingsStore(std::make_shared<TRegistryStore>(TempDir("timings") + "/torvex.reg"));
    struct TStoreGuard {
        ~TStoreGuard() { SetSettingsStore(nullptr); }
    } storeGuard;
    TPracticeServer server({"--clock", "real", "--seed", "1", "--no-rate-limit"});
    TDataRequestManager manager;
    TBetfairAPI client;  // detaches from the manager when it goes, first
    {
        client.SetDataRequestManager(&manager);
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = server.BaseUrl();
        client.SetEndpoints(e);
        ASSERT_TRUE(client.Login("demo", "demo", 0));
        std::string top;
        ASSERT_TRUE(client.GetTopLevelEvents(top));
        server.Control("faults/add", R"({"operation":"GetPrices","kind":"delay","ms":300,"untilCleared":true})");
        for (int i = 0; i < 3; ++i) {
            std::string selections, market, prices, matched, unmatched;
            ASSERT_TRUE(client.GetMarketPrices(11000001, "GBP", selections, market, prices));
            double funds = 0;
            ASSERT_TRUE(client.GetBalance(funds));
            ASSERT_TRUE(client.GetBets(11000001, true, matched, unmatched));
        }
        server.Control("faults/clear");
    }
    // Freed before the manager and the client, whatever the outcome.
    const std::unique_ptr<TAPICallsStatsForm> form(ShowCallStatistics(manager));
    const auto rows = Rows(*form->tblTimings);
    ASSERT_TRUE(rows.count("GetPrices"));
    const TRow prices = rows.at("GetPrices");
    EXPECT_EQ(prices.Calls, 3);
    EXPECT_EQ(prices.Recent, 3);
    EXPECT_EQ(prices.Failed, 0);
    EXPECT_GE(prices.Median, 300);
    EXPECT_GE(prices.Worst, prices.Median);
    // The login and the balances are both GetAccountBalances; the first
    // order poll bootstraps, the others ask for changes.
    for (const char* op : {"GetAccountBalances", "ListTopLevelEvents", "ListBootstrapOrders",
                           "ListOrdersChangedSince"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(rows.count(op));
        EXPECT_GT(rows.at(op).Calls, 0);
        EXPECT_LT(rows.at(op).Median, 300);
    }
    EXPECT_EQ(rows.at("GetAccountBalances").Calls, 4);

    QApplication::processEvents();
    EXPECT_EQ(ClippedWidgets(form.get()).join("\n").toStdString(), "");
    EXPECT_TRUE(form->grab().save(QString::fromStdString(RenderDir()) + "/statistics-timings.png"));
}
