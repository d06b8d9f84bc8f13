// The chart window and the statistics window from the main window, against
// the practice exchange with the desk refreshing on a manual clock: the chart
// opened from the grid grows a candle per bar length as the selection trades,
// with Bollinger bands over the prices and RSI and MACD below; with GetPrices
// held 300 ms at the exchange, "Statistics..." shows its median there and the
// other operations low.
#include "GridClicks.h"
#include "PracticeWindowRig.h"

#include "core/platform/Clock.h"
#include "gui/charts/MyChartUnit.h"
#include "gui/charts/SplitterBox.h"
#include "gui/charts/fmSelectionChartNew.h"
#include "gui/monitoring/fmAPICallsStats.h"
#include "support/WidgetChecks.h"
#include "support/ClockScope.h"

#include <QTableWidget>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

using namespace torvex;
using namespace torvex::test;

namespace {

struct TTimingRow {
    int Recent = 0;
    double Median = -1;
};

std::map<std::string, TTimingRow> TimingRows(const QTableWidget& t) {
    std::map<std::string, TTimingRow> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out[t.item(r, 0)->text().toStdString()] = {t.item(r, 2)->text().toInt(), t.item(r, 4)->text().toDouble()};
    return out;
}

}  // namespace

TEST(PracticeChart, TheChartFromTheGridGrowsACandlePerBarAndStatisticsShowASlowGetPrices) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#else
    TPracticeWindow w("practice-chart");
    // Both clocks start at 2026-01-01 12:00 UTC and move together.
    const TDateTime start = TDateTime::Encode(2026, 1, 1, 12, 0, 0);
    auto clock = std::make_shared<TManualClock>(start);
    TClockScope clockScope(clock);
    w.Control.Configure({.Life = false});  // only the trades the test makes
    std::remove(TSelectionChartNewForm::FunctionsFilePath().c_str());
    AppOptions->ManualTimeInterval = 3600;  // the test refreshes as ClassicTimer would
    AppOptions->TimeScale = 10;
    AppOptions->LineStyle = opt::csCandleStick;
    AppOptions->ChartShowVolume = true;
    AppOptions->ShowGrid = true;
    AppOptions->ChartWidth = 420.0 / 86400;  // seven minutes: every bar of the test in view

    TMainForm& form = w.Open();
    ASSERT_TRUE(w.LogInOut(true));
    // The market's first selection, trading about 2.5 from the start.
    const TBFMenuItem market = w.MatchOdds();
    const std::int64_t sel = w.SelectionsOf(market.MarketId).at(0);
    w.Control.SetFair(sel, "2.5");
    w.Control.Trade(sel, "2.5", "12");
    ASSERT_TRUE(w.Show(market));
    ASSERT_EQ(form.Desk().Model().Contenders(0)->SelectionId, sel);

    // Five seconds on both clocks, a trade, then the window's refresh; the
    // bars a sample falls in, counted apart from the window.
    std::set<long long> bars;
    auto step = [&](const std::string& price) {
        w.Control.AdvanceClock(5);
        clock->Advance(5);
        w.Control.Trade(sel, price, "12");
        if (!w.Refresh())
            return false;
        bars.insert(std::llround((clock->Now().Value - start.Value) * 86400) / 10);
        return true;
    };
    const char* prices[] = {"2.5", "2.52", "2.56", "2.54", "2.5", "2.46", "2.42", "2.44", "2.48", "2.5"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(step(prices[i]));

    ASSERT_TRUE(ClickName(form, 0));
    ASSERT_EQ(OpenSelectionCharts().size(), 1u);
    TSelectionChartNewForm* chart = OpenSelectionCharts()[0];
    ASSERT_EQ(chart->SelectionId(), sel);
    EXPECT_EQ(chart->Chart().serPrice.Count(), static_cast<int>(bars.size()));
    chart->EditProperties = [](QWidget*, TMyChartFunc&) { return true; };  // the defaults, as OK gives them
    for (const char* f : {"TBollingerBandsFunc", "TRSIFunc", "TMACDFunc"})
        chart->AddIndicator(f);
    EXPECT_EQ(chart->Box->PaneCount(), 3);

    // Two refreshes a bar: a new candle every second refresh, closing at the last trade.
    for (int i = 0; i < 76; ++i) {
        const char* price = prices[(i + 4) % 10];
        ASSERT_TRUE(step(price));
        ASSERT_EQ(chart->Chart().serPrice.Count(), static_cast<int>(bars.size())) << i;
        EXPECT_DOUBLE_EQ(chart->Chart().serPrice.CloseValue(chart->Chart().serPrice.Count() - 1), std::stod(price));
    }
    EXPECT_EQ(bars.size(), 41u);  // 12:00:05 to 12:06:40
    // Every candle within the prices traded: the first sample was a trade too.
    for (int i = 0; i < chart->Chart().serPrice.Count(); ++i) {
        EXPECT_GE(chart->Chart().serPrice.LowValue(i), 2.42) << i;
        EXPECT_LE(chart->Chart().serPrice.HighValue(i), 2.56) << i;
    }
    EXPECT_EQ(chart->lblLastPriceValue->text(), "2.50");
    chart->resize(900, 640);
    chart->PageControl->setCurrentIndex(0);
    QApplication::processEvents();
    chart->grab().save(QString::fromStdString(RenderDir() + "/main-chart-from-grid.png"));
    EXPECT_TRUE(ClippedWidgets(chart).isEmpty()) << ClippedWidgets(chart).join("\n").toStdString();
    // Every label of the price and volume axes inside the chart: the money
    // matched fits the margin. (The time axis is the lowest pane's.)
    for (const auto& box : chart->PriceChart->LabelRects()) {
        if (box.Owner != chart->PriceChart->BottomAxis()) {
            EXPECT_TRUE(chart->PriceChart->rect().contains(box.Rect)) << box.Rect.x() << "," << box.Rect.y();
        }
    }

    // GetPrices held at the exchange while the window refreshes; the calls
    // before lie more than a minute back.
    w.Control.AddFault("GetPrices", {.Kind = "delay", .Ms = 300, .Count = 0});
    clock->Advance(120);
    for (int i = 0; i < 8; ++i) {
        clock->Advance(1);
        form.Desk().RequestRates();  // as the status bar's timer does each second
        ASSERT_TRUE(w.Refresh());
    }
    clock->Advance(1);
    w.Control.ClearFaults();
    form.cmdStatistics->trigger();
    TAPICallsStatsForm* stats = CallStatisticsForm();
    ASSERT_NE(stats, nullptr);
    stats->UpdateTimings();
    const auto rows = TimingRows(*stats->tblTimings);
    ASSERT_TRUE(rows.count("GetPrices"));
    EXPECT_EQ(rows.at("GetPrices").Recent, 8);
    EXPECT_GE(rows.at("GetPrices").Median, 295);
    EXPECT_LT(rows.at("GetPrices").Median, 600);
    int others = 0;
    for (const auto& [op, row] : rows)
        if (op != "GetPrices" && row.Recent > 0) {
            ++others;
            EXPECT_LT(row.Median, 150) << op;
        }
    EXPECT_GE(others, 1);  // the bets fetch behind each refresh
    stats->Timer1Timer();
    EXPECT_EQ(stats->lblReqPerSec->text(), "2");  // GetPrices and the bets fetch
    // The most in any second since the process started: earlier tests may have gone higher.
    EXPECT_GE(stats->lblMaxReqPerSec->text().toInt(), 2);
    QApplication::processEvents();
    stats->grab().save(QString::fromStdString(RenderDir() + "/main-statistics.png"));
    EXPECT_TRUE(ClippedWidgets(stats).isEmpty()) << ClippedWidgets(stats).join("\n").toStdString();
    stats->close();

    // The logout takes the chart window with it.
    ASSERT_TRUE(w.LogInOut(false));
    EXPECT_TRUE(OpenSelectionCharts().empty());
#endif
}
