// The selection chart windows from the main window: a click on a selection's
// name opens its window once (a second click brings it back), the ladder's
// graph button does the same, another market and a logout close them all; the
// "Betdaq Chart" page hands its address to the window's browser opener where
// the web engine cannot start; "Visit Torvex Web site..." uses the same opener.
#include "GridClicks.h"
#include "StubMarketWindow.h"

#include "core/desk/LadderFeed.h"
#include "gui/charts/ChartWebPage.h"
#include "gui/charts/fmSelectionChartNew.h"
#include "gui/views/LadderPage.h"
#include "gui/views/frLadder.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>

using namespace torvex;
using namespace torvex::test;

namespace {

class MainChartTest : public TStubMarketWindow {
protected:
    void SetUp() override {
        // No "Functions.dat" of an earlier test: the windows start bare.
        std::remove(TSelectionChartNewForm::FunctionsFilePath().c_str());
        TStubMarketWindow::SetUp();
    }
    static std::size_t Open() { return OpenSelectionCharts().size(); }
    static TSelectionChartNewForm* Chart(std::size_t i) { return OpenSelectionCharts().at(i); }
};

}  // namespace

TEST_F(MainChartTest, ANameClickOpensTheChartOnceAndAnotherMarketOrALogoutClosesThem) {
    ShowMarket();
    Refresh();
    ASSERT_EQ(Open(), 0u);

    ASSERT_TRUE(ClickName(*Form, 0));
    ASSERT_EQ(Open(), 1u);
    TSelectionChartNewForm* arsenal = Chart(0);
    EXPECT_EQ(arsenal->SelectionId(), 101);
    EXPECT_EQ(arsenal->MarketId(), 11000001);
    EXPECT_TRUE(arsenal->isVisible());
    EXPECT_EQ(arsenal->windowTitle(), "Arsenal - Football - Arsenal v Chelsea - Match Odds");
    // It already holds the grid's history.
    EXPECT_GE(arsenal->Chart().serPrice.Count() + arsenal->Chart().serPrice2.Count(), 1);

    // A second click brings the same window back.
    arsenal->showMinimized();
    ASSERT_TRUE(ClickName(*Form, 0));
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ(Chart(0), arsenal);
    EXPECT_FALSE(arsenal->isMinimized());

    // Another selection has a window of its own; so has the ladder's.
    ASSERT_TRUE(ClickName(*Form, 2));
    ASSERT_EQ(Open(), 2u);
    EXPECT_EQ(Chart(1)->SelectionId(), 103);
    Form->Desk().LadderSelectionChosen(1, 102, 0);
    Form->LadderPage->Frame(1)->GraphButton()->click();
    ASSERT_EQ(Open(), 3u);
    EXPECT_EQ(Chart(2)->SelectionId(), 102);
    Form->LadderPage->Frame(1)->GraphButton()->click();
    EXPECT_EQ(Open(), 3u);

    // Another market closes them all.
    TBFMenuItem other = Descriptor();
    other.MarketId = 11000002;
    Form->Desk().Display().ChooseMarket(other, "Football - Other");
    EXPECT_EQ(Open(), 0u);

    // And so does a logout.
    ShowMarket();
    ASSERT_TRUE(ClickName(*Form, 1));
    ASSERT_EQ(Open(), 1u);
    Form->cmdLoginLogout->trigger();
    EXPECT_EQ(Open(), 0u);
    ASSERT_TRUE(WaitFor([&] { return !Form->Session().SessionLoggedIn() && !Form->LoginBusy(); }));
    EXPECT_EQ(Open(), 0u);
}

TEST_F(MainChartTest, TheExchangesChartPageAndTheWebSiteOpenThroughTheWindowsBrowser) {
    AppOptions->DataUrl = "https://data.example/";
    ShowMarket();
    Form->cmdWebSite->trigger();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QString::fromStdString(AppOptions->ProductWebSite));

    ASSERT_TRUE(ClickName(*Form, 2));
    ASSERT_EQ(Open(), 1u);
    TSelectionChartNewForm* w = Chart(0);
    const QString address = "https://data.example/#/gbe.exchange.datasite/11000001/1/GBP/103";
    EXPECT_EQ(w->DataSiteAddress(), address);
    const QString why = TChartWebPage::EngineUnavailableReason();
    if (why.isEmpty()) {
        // Where the engine runs the page loads inside the window instead.
        std::printf("[ web engine ] can start here: the fallback's button is not reachable\n");
        return;
    }
    std::printf("[ web engine ] cannot start here (%s): checking the fallback\n", why.toUtf8().constData());
    w->PageControl->setCurrentIndex(1);
    TChartWebPage* page = w->WebPage;
    ASSERT_TRUE(WaitFor([&] { return page->State() == TChartWebPage::TState::Fallback; }));
    EXPECT_TRUE(page->FallbackLabel()->text().contains(address));
    page->OpenButton()->click();
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1], address);
}
