// The selection chart window on a market model: opening, the commands, the
// indicators with their panes and file, and a look at it.
#include "ChartWindowFixture.h"

#include "core/charts/FunctionsFile.h"
#include "core/platform/Errors.h"
#include "core/platform/Paths.h"
#include "gui/charts/ChartWebPage.h"
#include "gui/charts/MyChartPanel.h"
#include "gui/charts/MyChartUnit.h"
#include "gui/charts/SplitterBox.h"
#include "gui/views/HelpLink.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

using namespace torvex;
using namespace torvex::test;

namespace {

constexpr double kSec = 1.0 / 86400;

class SelectionChartFormTest : public TChartWindowFixture {
protected:
    // Indicators are added as if their dialogs were confirmed unchanged.
    static void AcceptDialogs(TSelectionChartNewForm* w) {
        w->EditProperties = [](QWidget*, TMyChartFunc&) { return true; };
    }
};

}  // namespace

TEST_F(SelectionChartFormTest, OneWindowPerSelectionAndASecondOpenRaisesTheFirst) {
    Market(20);
    TSelectionChartNewForm* a = Open(100);
    EXPECT_EQ(a->windowTitle(), "Night Harbour - 14:30 Ascot / Win");
    a->showMinimized();
    EXPECT_EQ(Open(100), a);
    EXPECT_FALSE(a->isMinimized());  // restored when opened again
    TSelectionChartNewForm* b = Open(101);
    EXPECT_NE(b, a);
    ASSERT_EQ(OpenSelectionCharts().size(), 2u);

    // Switching the first to the second's selection brings the second forward instead.
    a->ChooseSelection(1);
    EXPECT_EQ(a->SelectionId(), 100);
    EXPECT_EQ(a->cbSelections->currentIndex(), 0);
    a->ChooseSelection(2);
    EXPECT_EQ(a->SelectionId(), 102);
    EXPECT_EQ(a->windowTitle(), "Lantern Bay - 14:30 Ascot / Win");

    CloseAllSelectionCharts();
    EXPECT_TRUE(OpenSelectionCharts().empty());
    Snapshot(2.5, 2000);  // the grid goes on without them
}

TEST_F(SelectionChartFormTest, EscClosesTheWindowAndF1OpensItsHelp) {
    Market(5);
    QString topic;
    SetHelpHandler([&](const QString& t) {
        topic = t;
        return true;
    });
    TSelectionChartNewForm* w = Open();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F1);
    EXPECT_EQ(topic, "Torvex.chm::/SelectionDetailsDialog.htm");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(OpenSelectionCharts().empty());
    SetHelpHandler(nullptr);
}

TEST_F(SelectionChartFormTest, SnapshotsGrowTheChartAndTheSecondPageLabels) {
    AppOptions->TimeScale = 60;
    AppOptions->LineStyle = opt::csCandleStick;
    Snapshot(2.0, 100);  // 14:00:05
    TSelectionChartNewForm* w = Open();
    EXPECT_EQ(w->Chart().serPrice.Count(), 1);
    for (int i = 0; i < 12; ++i)  // to 14:01:05: the second minute's candle
        Snapshot(2.02, 150);
    EXPECT_EQ(w->Chart().serPrice.Count(), 2);
    EXPECT_EQ(w->Chart().serPrice.CloseValue(1), 2.02);
    EXPECT_EQ(w->lblLastPriceValue->text(), "2.02");
    EXPECT_EQ(w->lblTotalValue->text(), "\xC2\xA3" "900");
    EXPECT_EQ(w->lblVolumeValue->text(), "\xC2\xA3" "150");
    EXPECT_EQ(w->lblReductionValue->text(), "0%");
    // Another market's snapshot is none of its business.
    const int before = w->Chart().serPrice.Count();
    Model.MarketId = 78;
    Snapshot(2.5, 500, 120);
    EXPECT_EQ(w->Chart().serPrice.Count(), before);
    EXPECT_EQ(w->lblLastPriceValue->text(), "2.02");
}

TEST_F(SelectionChartFormTest, TimeScaleKeepsTheBarsInViewAndPicksTheStyle) {
    AppOptions->TimeScale = 10;
    AppOptions->ChartWidth = 30 * 10 * kSec;
    Market(800, 2);
    TSelectionChartNewForm* w = Open();
    EXPECT_NEAR(w->Chart().Span() / (10 * kSec), 30, 1e-6);
    w->SetTimeScale(60);
    EXPECT_NEAR(w->Chart().Span() / (60 * kSec), 30, 1e-6);
    EXPECT_NEAR(AppOptions->ChartWidth, 30 * 60 * kSec, 1e-9);
    EXPECT_EQ(AppOptions->TimeScale, 60);
    EXPECT_TRUE(w->TimeScaleActions[6]->isChecked());  // "1 minute"

    w->SetTimeScale(0);  // tick by tick: a line, "Bar" and "Candle" off
    EXPECT_EQ(AppOptions->LineStyle, opt::csLine);
    EXPECT_TRUE(w->cmdStyleLine->isChecked());
    EXPECT_FALSE(w->cmdStyleCandle->isEnabled());
    EXPECT_TRUE(w->Chart().serPrice2.Visible());
    w->SetTimeScale(30);  // a line turns into candles
    EXPECT_EQ(AppOptions->LineStyle, opt::csCandleStick);
    EXPECT_TRUE(w->cmdStyleCandle->isChecked());
    EXPECT_TRUE(w->cmdStyleBar->isEnabled());

    // An unknown stored scale opens tick by tick and is corrected.
    CloseAllSelectionCharts();
    AppOptions->TimeScale = 7;
    w = Open();
    EXPECT_EQ(AppOptions->TimeScale, 0);
    EXPECT_TRUE(w->TimeScaleActions[0]->isChecked());
}

TEST_F(SelectionChartFormTest, TheScrollBarFollowsTheNewestDataOnlyAtItsEnd) {
    AppOptions->TimeScale = 10;
    AppOptions->ChartWidth = 120 * kSec;
    Market(200, 2);
    TSelectionChartNewForm* w = Open();
    QScrollBar* sb = w->ScrollBar;
    ASSERT_TRUE(sb->isEnabled());
    EXPECT_EQ(sb->value(), sb->maximum());
    Market(10, 2);
    EXPECT_NEAR(w->PriceChart->BottomAxis()->Max(), w->Chart().DataEnd(), 1e-9);

    sb->setValue(500);  // the user looks back
    const double min = w->PriceChart->BottomAxis()->Min();
    Market(10, 2);
    EXPECT_EQ(w->PriceChart->BottomAxis()->Min(), min);
    EXPECT_EQ(sb->value(), 500);

    sb->setValue(sb->maximum());
    Market(3, 2);
    EXPECT_NEAR(w->PriceChart->BottomAxis()->Max(), w->Chart().DataEnd(), 1e-9);

    // Zoom saves the span; "Zoom In" stops once three bars or fewer are in view.
    w->cmdZoomIn->trigger();
    EXPECT_NEAR(AppOptions->ChartWidth, 90 * kSec, 1e-9);
    for (int i = 0; i < 10; ++i)
        w->cmdZoomIn->trigger();
    EXPECT_FALSE(w->cmdZoomIn->isEnabled());
    EXPECT_LE(w->Chart().Span(), 30 * kSec);
    EXPECT_GT(w->Chart().Span(), 30 * 0.75 * kSec);
    EXPECT_NEAR(AppOptions->ChartWidth, w->Chart().Span(), 1e-12);
}

TEST_F(SelectionChartFormTest, IndicatorPanesComeAndGoAndTheFileKeepsThem) {
    AppOptions->TimeScale = 60;
    Market(400);
    TSelectionChartNewForm* w = Open();
    AcceptDialogs(w);
    w->AddIndicator("TBollingerBandsFunc");
    w->AddIndicator("TRSIFunc");
    w->AddIndicator("TMACDFunc");
    ASSERT_EQ(w->Chart().IndicatorCount(), 3);
    EXPECT_EQ(w->Box->PaneCount(), 3);
    EXPECT_EQ(w->PriceChart->MarginBottom(), 1);
    TMyChartFunc* bb = w->Chart().Indicator(0).Func.get();
    TMyChartFunc* rsi = w->Chart().Indicator(1).Func.get();
    TMyChartFunc* macd = w->Chart().Indicator(2).Func.get();
    EXPECT_EQ(w->LabelOf(bb)->DataString(), "Bol(20,2)");
    EXPECT_EQ(w->LabelOf(bb)->parentWidget(), w->PriceChart);
    EXPECT_EQ(w->ChartOf(macd)->MarginBottom(), 24);
    EXPECT_GT(w->Chart().Indicator(1).Series->Count(), 10);

    // Cancelling the dialog adds nothing.
    w->EditProperties = [](QWidget*, TMyChartFunc&) { return false; };
    w->AddIndicator("TCCIFunc");
    EXPECT_EQ(w->Chart().IndicatorCount(), 3);

    // Editing through the label's popup: the label follows the new period.
    w->EditProperties = [](QWidget*, TMyChartFunc& f) {
        f.SetPeriod(9);
        return true;
    };
    w->EditIndicator(rsi);
    EXPECT_EQ(w->LabelOf(rsi)->DataString(), "RSI(9,EMA)");

    // The pane sizes as the user left them, then the file holds it all.
    w->Box->Panes(0)->Ratio = 0.6;
    w->Box->Panes(1)->Ratio = 0.15;
    w->Box->Panes(2)->Ratio = 0.25;
    w->Box->ProportionalResize();
    w->Box->OnSplitterMoved();
    TFunctionsFileData saved;
    ASSERT_TRUE(LoadFunctionsFile(TSelectionChartNewForm::FunctionsFilePath(), saved));
    ASSERT_EQ(saved.Functions.size(), 3u);
    EXPECT_EQ(saved.Functions[1]->Period(), 9);
    ASSERT_EQ(saved.Ratios.size(), 3u);

    // Another window starts with the same indicators and panes.
    TSelectionChartNewForm* other = Open(101);
    ASSERT_EQ(other->Chart().IndicatorCount(), 3);
    EXPECT_EQ(other->Box->PaneCount(), 3);
    EXPECT_EQ(other->Chart().Indicator(1).Func->Name, "Func2");
    EXPECT_EQ(other->Chart().Indicator(1).Func->GetProperties(), rsi->GetProperties());
    EXPECT_NEAR(other->Box->Panes(0)->Ratio, w->Box->Panes(0)->Ratio, 0.02);

    // Deleting the panes gives the price chart its 24 pixels back.
    w->DeleteIndicator(macd);
    EXPECT_EQ(w->ChartOf(rsi)->MarginBottom(), 24);
    w->DeleteIndicator(rsi);
    EXPECT_EQ(w->Box->PaneCount(), 1);
    EXPECT_EQ(w->PriceChart->MarginBottom(), 24);
    w->DeleteIndicator(bb);
    EXPECT_EQ(w->LabelOf(bb), nullptr);
    ASSERT_TRUE(LoadFunctionsFile(TSelectionChartNewForm::FunctionsFilePath(), saved));
    EXPECT_TRUE(saved.Functions.empty());
}

TEST_F(SelectionChartFormTest, ADamagedIndicatorFileOpensWithoutIndicatorsAndIsKept) {
    Market(30);
    const std::string path = TSelectionChartNewForm::FunctionsFilePath();
    WriteFileAtomic(path, "Torvex indicators 1\nindicator TRSIFunc\nPeriod 14\n", 0644);
    TSelectionChartNewForm* w = Open();
    EXPECT_EQ(w->Chart().IndicatorCount(), 0);
    EXPECT_EQ(w->Box->PaneCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
    w->EditProperties = [](QWidget*, TMyChartFunc&) { return true; };
    w->AddIndicator("TWoMFunc");  // a save now does not touch the kept file
    std::string kept;
    ASSERT_TRUE(ReadFile(path + ".bad", kept));
    EXPECT_EQ(kept, "Torvex indicators 1\nindicator TRSIFunc\nPeriod 14\n");
}

TEST_F(SelectionChartFormTest, AWindowThatFailsToOpenLeavesNothingListeningToTheGrid) {
    // Opening saves the options it had to correct (a time scale the menu does
    // not offer, from an older profile); here that save fails.
    struct TUnsavableOptions final : TOptions {
        void Save() override { throw ETorvexError("Cannot write the settings file: Read-only file system"); }
    };
    Market(10);
    AppOptions->TimeScale = 7;
    TUnsavableOptions unsavable;
    unsavable.Assign(*AppOptions);
    TOptions* const saved = AppOptions;
    struct TPutBack {
        TOptions* Options;
        ~TPutBack() { AppOptions = Options; }
    } putBack{saved};
    AppOptions = &unsavable;
    EXPECT_THROW(Open(), ETorvexError);
    EXPECT_TRUE(OpenSelectionCharts().empty());
    Snapshot(2.5, 2000);  // the grid's next refresh must not reach the window that never opened

    // A window that opens follows the refreshes as before.
    AppOptions = saved;
    TSelectionChartNewForm* w = Open();
    Snapshot(3.1, 2100);
    EXPECT_EQ(w->lblLastPriceValue->text(), "3.10");
}

TEST_F(SelectionChartFormTest, ThePageAndTheViewSwitchesAreKept) {
    Market(30);
    TSelectionChartNewForm* w = Open();
    w->PageControl->setCurrentIndex(1);
    EXPECT_EQ(AppOptions->PageIndex, 1);
    w->cmdShowVolume->trigger();
    EXPECT_FALSE(AppOptions->ChartShowVolume);
    EXPECT_FALSE(w->Chart().serVolume.Visible());
    EXPECT_EQ(w->PriceChart->RightAxis()->EndPosition(), 100);
    CloseAllSelectionCharts();
    w = Open();
    EXPECT_EQ(w->PageControl->currentIndex(), 1);
    EXPECT_FALSE(w->cmdShowVolume->isChecked());
    // The address of the exchange's page for this selection.
    AppOptions->DataUrl = "https://data.example.test/";
    EXPECT_EQ(w->DataSiteAddress(), "https://data.example.test/#/gbe.exchange.datasite/77/1/GBP/100");
}

TEST_F(SelectionChartFormTest, RendersCandlesWithBollingerRsiAndMacd) {
    AppOptions->TimeScale = 60;
    AppOptions->ChartWidth = 70 * 60 * kSec;
    AppOptions->PageIndex = 0;
    Market(1200);  // 100 minutes of 5-second refreshes
    TSelectionChartNewForm* w = Open();
    AcceptDialogs(w);
    w->AddIndicator("TBollingerBandsFunc");
    w->AddIndicator("TRSIFunc");
    w->AddIndicator("TMACDFunc");
    w->resize(900, 640);
    QApplication::processEvents();
    EXPECT_GE(w->Chart().serPrice.Count(), 100);
    for (int i = 0; i < w->Box->PaneCount(); ++i)
        EXPECT_GE(w->Box->Panes(i)->height(), 48);
    Save(*w, "selection_chart_candles_bollinger_rsi_macd");

    w->SetTimeScale(0);
    QApplication::processEvents();
    Save(*w, "selection_chart_tick_by_tick");
    w->PageControl->setCurrentIndex(1);
    QApplication::processEvents();
    Save(*w, "selection_chart_betdaq_page");
}
