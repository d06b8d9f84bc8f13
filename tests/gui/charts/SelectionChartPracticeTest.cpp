// The chart window against the practice exchange: the market display's
// refreshes feed the grid's history, the window grows a candle a minute as
// the selection trades, and its "Betdaq Chart" page shows the practice
// exchange's data-site page for the selection.
#include "ChartWindowFixture.h"

#include "core/desk/DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/RunJob.h"
#include "gui/charts/ChartWebPage.h"
#include "gui/charts/MyChartUnit.h"
#include "support/PracticeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <memory>
#include <set>

using namespace torvex;
using namespace torvex::test;

namespace {

class SelectionChartPracticeTest : public TChartWindowFixture {
protected:
    std::unique_ptr<TPracticeServer> Server;
    // Read at construction, before SetUp points the endpoints at the local server, so TearDown can
    // put them back even after a skipped or failed SetUp.
    TEndpoints Saved = ExchangeEndpoints();
    test::TDeskEventsStub Events;
    std::unique_ptr<TMarketDisplay> D;
    QJsonObject Market;
    std::string Currency;

    void SetUp() override {
        TChartWindowFixture::SetUp();
#ifndef TORVEX_PRACTICE_BIN
        // The skip returns from SetUp here, with D still null; TearDown relies on that to know
        // that there is no display to stop and no login to end.
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        // Both clocks start at 2026-01-01 12:00 UTC and move together.
        ManualClock->Set(TDateTime::Encode(2026, 1, 1, 12, 0, 0));
        // The base fixture's invented contenders and market id go before the display starts to
        // work on the same Model.
        Model.ClearContenders();
        Model.MarketId = 0;
        Server = std::make_unique<TPracticeServer>();
        Server->Control("config", "{\"life\":false}");  // only the trades the test makes
        TEndpoints e = Saved;
        // Both API addresses, the web address and the data address lead to the practice server,
        // and this has to happen before the login below.
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server->BaseUrl();
        ExchangeSetEndpoints(e);
        AppOptions->DataUrl = Server->BaseUrl();
        double minStake = 0;
        std::string symbol;
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, Currency, symbol));
        D = std::make_unique<TMarketDisplay>(Model, Events);
        D->LoggedIn = true;
        D->CurrencySymbol = symbol;
        // Open windows are tied to the market they were opened on, so choosing a market closes
        // them.
        Events.OnMarketChosen = [](const std::string&) { CloseAllSelectionCharts(); };
        const auto all = QJsonDocument::fromJson(QByteArray::fromStdString(Server->Control("markets"))).array();
        // Takes the first market with this name; if there is none, Market stays empty and the
        // assertion after the loop ends the set-up.
        for (const auto& v : all)
            if (v.toObject()["name"].toString() == "Match Odds") {
                Market = v.toObject();
                break;
            }
        ASSERT_FALSE(Market.isEmpty());
        TBFMenuItem m;
        m.MarketId = Market["id"].toInteger();
        m.MarketKey = 1;
        m.Name = "Match Odds";
        m.MarketType = mtOdds;
        D->ChooseMarket(m, "Football / Match Odds");
        Settle();
        // The assertion inside Settle returns only from Settle, so a refresh that timed out does
        // not stop SetUp by itself; this check does.
        ASSERT_TRUE(D->DisplayedMarket());
    }
    void TearDown() override {
        CloseAllSelectionCharts();
        // The order matters: background jobs finish before the display they may serve is
        // destroyed, and the logout goes out while the endpoints still lead to the practice
        // server, which lives until the fixture is destroyed.
        if (D) {
            WaitFor([] { return RunningJobCount() == 0; });
            D.reset();
            ExchangeLogout();
        }
        ExchangeSetEndpoints(Saved);
        TChartWindowFixture::TearDown();
    }
    void Settle() { ASSERT_TRUE(WaitFor([this] { return !D->MarketRefreshRunning(); }, 20000)); }
    qint64 Selection(int i) const { return Market["selections"].toArray()[i].toObject()["id"].toInteger(); }

    // Ten seconds on both clocks, a trade at `price`, and a refresh.
    void Step(qint64 selection, const std::string& price) {
        // The two clocks must move by the same amount, or the exchange's times and the history's
        // drift apart. The trade comes before TimerTick so that this refresh can pick it up, and
        // Settle returns once the refresh is over, so the caller can check the window at once.
        Server->Control("clock/advance", "{\"seconds\":10}");
        ManualClock->Advance(10);
        Server->Control("selection/trade", "{\"selectionId\":" + std::to_string(selection) + ",\"price\":\"" + price +
                                               "\",\"stake\":\"12\",\"tradeType\":1}");
        D->TimerTick();
        Settle();
    }
};

}  // namespace

TEST_F(SelectionChartPracticeTest, TheWindowGrowsACandleAMinuteAsTheMarketTrades) {
    AppOptions->TimeScale = 60;
    AppOptions->LineStyle = opt::csCandleStick;
    const qint64 sel = Selection(0);
    // This refresh falls at 12:00:10, in the same minute as the market's first load, so the window
    // opens with a single candle.
    Step(sel, "2.5");
    TSelectionChartNewForm* w = Open(sel);
    ASSERT_EQ(w->Chart().serPrice.Count(), 1);

    const char* prices[] = {"2.52", "2.54", "2.5", "2.48", "2.46", "2.5"};
    std::set<int> minutes;
    // The steps run from 12:00:20 to 12:04:10. The six prices repeat, and the last step, i = 23,
    // takes index 5, which is the 2.50 expected on the label below.
    for (int i = 0; i < 24; ++i) {
        Step(sel, prices[i % 6]);
        int y, mo, d, h, mi, s, ms;
        ManualClock->Now().Decode(y, mo, d, h, mi, s, ms);
        minutes.insert(h * 60 + mi);
        const TPriceData* history = Model.CurrentHistory()->Find(sel, 0);
        ASSERT_NE(history, nullptr);
        // One candle for each minute the samples fall in, the newest closing at the last trade.
        std::set<int> sampleMinutes;
        // The expected count comes from the samples the history holds now, not from the number of
        // steps. The set keeps each minute once: samples at 12:01:00 and 12:01:10 both give 721
        // and share a candle.
        for (const auto& v : history->Values) {
            v.Time.Decode(y, mo, d, h, mi, s, ms);
            sampleMinutes.insert(h * 60 + mi);
        }
        ASSERT_EQ(w->Chart().serPrice.Count(), static_cast<int>(sampleMinutes.size())) << i;
        EXPECT_DOUBLE_EQ(w->Chart().serPrice.CloseValue(w->Chart().serPrice.Count() - 1),
                         std::stod(prices[i % 6]));
    }
    EXPECT_GE(w->Chart().serPrice.Count(), 4);
    // Every minute traded: every candle has its volume bar, at least 12 a refresh.
    EXPECT_EQ(w->Chart().serVolume.Count(), w->Chart().serPrice.Count());
    // Candle 1 is the first full minute: six steps, 12:01:00 to 12:01:50, with a stake of 12 each
    // make at least 72. Candle 0 starts late and has fewer steps.
    EXPECT_GE(w->Chart().serVolume.CloseValue(1), 6 * 12);  // with the exchange's own flow
    EXPECT_EQ(w->lblLastPriceValue->text(), "2.50");
    // The view ends with the newest bar.
    EXPECT_NEAR(w->PriceChart->BottomAxis()->Max(), w->Chart().DataEnd(), 1e-9);
}

TEST_F(SelectionChartPracticeTest, TheBetdaqPageShowsTheSelectionOrSaysWhyNot) {
    const qint64 sel = Selection(1);
    for (const char* p : {"3.1", "3.15", "3.2"})
        Step(sel, p);
    TSelectionChartNewForm* w = Open(sel);
    // The 1 is the MarketKey given in SetUp. The currency here is the one the login returned,
    // while Open puts GBP in the session, so the two have to agree.
    const QString address = QString::fromStdString(Server->BaseUrl()) + "/#/gbe.exchange.datasite/" +
                            QString::number(Market["id"].toInteger()) + "/1/" + QString::fromStdString(Currency) +
                            "/" + QString::number(sel);
    EXPECT_EQ(w->DataSiteAddress(), address);
    TChartWebPage* page = w->WebPage;
    EXPECT_EQ(page->State(), TChartWebPage::TState::Waiting);  // "Please, wait..." until shown
    EXPECT_EQ(page->WaitLabel()->text(), "Please, wait...");
    w->PageControl->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return page->State() != TChartWebPage::TState::Waiting; }, 60000));

    // Either outcome can pass, since the web engine may not start on the machine running the test.
    // A started engine whose page did not load also goes to the else branch, which then insists on
    // the fallback state.
    if (page->EngineStarted() && page->State() == TChartWebPage::TState::Loaded) {
        std::printf("[ web engine ] started: checking the practice exchange's chart page\n");
        EXPECT_EQ(page->View()->url().toString(), address);
        // The page's script reads the fragment and draws the selection's trades.
        // One question at a time, its answer kept where a late one can still land.
        auto answer = std::make_shared<QString>();
        // The script's answer arrives later through a callback, perhaps after WaitFor has given up
        // and the test has returned. The callback therefore shares ownership of both values
        // instead of referring to locals.
        auto asking = std::make_shared<bool>(false);
        ASSERT_TRUE(WaitFor(
            [&] {
                if (!*asking) {
                    *asking = true;
                    page->View()->page()->runJavaScript("document.body.dataset.trades",
                                                        [answer, asking](const QVariant& v) {
                                                            *answer = v.toString();
                                                            *asking = false;
                                                        });
                }
                // An empty answer or -1 means the page has no count yet, so the next poll asks
                // again.
                return !answer->isEmpty() && *answer != "-1";
            },
            30000));
        const QString trades = *answer;
        EXPECT_GE(trades.toInt(), 3);  // the test's and the exchange's own
        const QString name = Market["selections"].toArray()[1].toObject()["name"].toString();
        EXPECT_EQ(page->View()->title(), "Betdaq Chart - " + name);
    } else {
        std::printf("[ web engine ] NOT started here (%s): checking the fallback page instead\n",
                    page->FallbackReason().toUtf8().constData());
        ASSERT_EQ(page->State(), TChartWebPage::TState::Fallback);
        EXPECT_FALSE(page->FallbackReason().isEmpty());
        EXPECT_TRUE(page->FallbackLabel()->text().contains(address));
        QUrl opened;
        const auto saved = TChartWebPage::OpenExternal;
        // The hook is static and the replacement refers to the local opened, so it is put back
        // right after the click, before a later test could call it.
        TChartWebPage::OpenExternal = [&](const QUrl& u) {
            opened = u;
            return true;
        };
        page->OpenButton()->click();
        TChartWebPage::OpenExternal = saved;
        EXPECT_EQ(opened.toString(), address);
    }
    w->resize(820, 560);
    QTest::qWait(300);  // the page's canvas is painted
    Save(*w, page->EngineStarted() ? "selection_chart_betdaq_page_engine" : "selection_chart_betdaq_page_fallback");
    // The rest of the window works either way.
    Step(sel, "3.25");
    EXPECT_EQ(w->lblLastPriceValue->text(), "3.25");
    // This test does not set TimeScale, so the data may be in the tick-by-tick line or in the
    // bars; the sum accepts either.
    EXPECT_GE(w->Chart().serPrice2.Count() + w->Chart().serPrice.Count(), 1);
}
