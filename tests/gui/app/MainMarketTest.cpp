// The main window with a market on display, its fetch replaced by a stub:
// the layout at the default size, the Rules tab, the My Markets button, and
// the grid's P&L line and green-up cells from a matched bets text.
#include "gui/app/fmMain.h"

#include "StubMarketWindow.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/Clock.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/frGrid.h"
#include "support/ClockScope.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

class MainMarketTest : public TStubMarketWindow {};

}  // namespace

TEST_F(MainMarketTest, AllSixPriceColumnsShowAtTheDefaultSize) {
    ShowMarket();
    ASSERT_EQ(Form->width(), 1016);
    TMarketView* v = View();
    const auto cols = v->GetColumnBounds();
    EXPECT_LE(cols[8].Left + cols[8].Width, v->viewport()->width());
    EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0);
    // The navigation pane keeps a useful width beside it.
    EXPECT_GE(Form->pnlCurrentEvents->width(), 140);
    Render("main-market-default.png");
}

TEST_F(MainMarketTest, RulesTabShowsTheMarketsRulesAndKeepsRemoteContentOut) {
    OrderInfo = "<p>Rules of <b>Match Odds</b>: <a href=\"https://rules.example/football\">full rules</a>"
                " <a href=\"file:///etc/passwd\">local</a><img src=\"https://tracker.example/x.png\"></p>";
    Form->Desk().Display().EnhancedLadder = true;
    Form->Desk().Display().LadderTabActive = true;
    ShowMarket();
    EXPECT_EQ(Form->lblRulesMarketType->text(), "Win Only Market");
    EXPECT_TRUE(Form->RulesBrowser->toPlainText().contains("Rules of Match Odds"))
        << Form->RulesBrowser->toPlainText().toStdString();
    // Nothing the text refers to is loaded into the view.
    EXPECT_FALSE(Form->RulesBrowser->loadResource(QTextDocument::ImageResource,
                                                   QUrl("https://tracker.example/x.png"))
                     .isValid());
    EXPECT_FALSE(Form->RulesBrowser->loadResource(QTextDocument::StyleSheetResource,
                                                   QUrl("file:///etc/passwd"))
                     .isValid());
    // Web links go to the desktop's browser, others nowhere; the view stays.
    emit Form->RulesBrowser->anchorClicked(QUrl("https://rules.example/football"));
    emit Form->RulesBrowser->anchorClicked(QUrl("file:///etc/passwd"));
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], "https://rules.example/football");
    EXPECT_TRUE(Form->RulesBrowser->toPlainText().contains("Rules of Match Odds"));

    // The same rules again: the browser keeps its document (and scroll position).
    const int loads = Form->Desk().Display().Header().RulesHtmlLoads;
    Form->RulesBrowser->document()->setModified(true);
    Refresh();
    EXPECT_EQ(Form->Desk().Display().Header().RulesHtmlLoads, loads);
    EXPECT_TRUE(Form->RulesBrowser->document()->isModified());

    Form->pgBets->setCurrentWidget(Form->tabRules);
    Render("main-rules.png");

    // Logging out empties the tab.
    Form->cmdLoginLogout->trigger();
    ASSERT_TRUE(WaitFor([&] { return !Form->Session().SessionLoggedIn() && !Form->LoginBusy(); }));
    EXPECT_TRUE(Form->RulesBrowser->toPlainText().isEmpty());
}

TEST_F(MainMarketTest, MyMarketsButtonAddsAndRemovesTheMarket) {
    TMarketMenuModel& menu = Form->MarketMenu1->Model();
    EXPECT_FALSE(Form->btnMyMarkets->isEnabled() && Form->btnMyMarkets->isVisible());
    ShowMarket();
    ASSERT_TRUE(Form->btnMyMarkets->isEnabled());
    EXPECT_EQ(Form->btnMyMarkets->text(), "+");
    EXPECT_EQ(Form->btnMyMarkets->toolTip(), "Add to My Markets");

    Form->btnMyMarkets->click();
    EXPECT_TRUE(menu.IsMyMarket(11000001, 0));
    EXPECT_EQ(Form->btnMyMarkets->text(), "-");
    EXPECT_EQ(Form->btnMyMarkets->toolTip(), "Remove from My Markets");
    ASSERT_EQ(menu.MyMarkets()->ChildCount(), 1);
    const TNewBFMenuItem& entry = *menu.MyMarkets()->Child(0);
    EXPECT_EQ(entry.ItemName, "Arsenal v Chelsea - Match Odds");
    EXPECT_EQ(entry.GMTStartTime.Value, TDateTime::Encode(2026, 1, 2, 15, 0).Value);
    EXPECT_EQ(entry.MarketType, mtOdds);
    // Saved at once: a fresh menu reads it back.
    {
        TMarketMenuModel again;
        again.SetMyMarketsPath(menu.GetMyMarketsPath());
        again.LoadMyMarkets();
        EXPECT_TRUE(again.IsMyMarket(11000001, 0));
    }

    Form->btnMyMarkets->click();
    EXPECT_FALSE(menu.IsMyMarket(11000001, 0));
    EXPECT_EQ(Form->btnMyMarkets->text(), "+");
    {
        TMarketMenuModel again;
        again.SetMyMarketsPath(menu.GetMyMarketsPath());
        again.LoadMyMarkets();
        EXPECT_FALSE(again.IsMyMarket(11000001, 0));
    }

    // Removed from the menu's own list: the caption follows.
    Form->btnMyMarkets->click();
    ASSERT_EQ(Form->btnMyMarkets->text(), "-");
    menu.RemoveMyMarket(11000001, 0);
    EXPECT_EQ(Form->btnMyMarkets->text(), "+");
}

TEST_F(MainMarketTest, MatchedBetsGiveThePLLineAndGreenUpCells) {
    ShowMarket();
    // Back 10 at 3.0 and lay 5 at 2.5 on Arsenal.
    TProfitFigures& figures = Form->Desk().Figures();
    figures.SetMatchedBets(ParseBetRecords(Bet(1, 101, 3.0, 10, btBack) + "\r\n" + Bet(2, 101, 2.5, 5, btLay)));
    // Arsenal: +20 - 7.50 = 12.50; the others: -10 + 5 = -5.
    TMarketView* v = View();
    EXPECT_EQ(CaptionOf(figures.PLRuns(0)), Pound + "12.50");
    EXPECT_EQ(figures.PLRuns(0)[0].Colour, TPLColour::Green);
    EXPECT_EQ(CaptionOf(figures.PLRuns(1)), "-" + Pound + "5.00");
    EXPECT_EQ(figures.PLRuns(1)[0].Colour, TPLColour::Red);
    EXPECT_EQ(CaptionOf(figures.PLRuns(2)), "-" + Pound + "5.00");
    double w = 0, l = 0;
    figures.OnGetSelectionPL(0, w, l);
    EXPECT_DOUBLE_EQ(w, 12.5);
    EXPECT_DOUBLE_EQ(l, -5);

    // Arsenal's position (12.50 if it wins, -5 if not) closes with a lay at
    // its best lay, 2.12: 17.50 / 2.12 = 8.25. Then a win pays
    // 12.50 - 8.25 x 1.12 = 3.26 and a loss -5 + 8.25 = 3.25: 3.25 is locked in.
    TPLRun caption;
    ASSERT_TRUE(figures.GreenUpCaption(0, caption));
    TGreenUpInfo info;
    ASSERT_TRUE(figures.GreenUpInfo(0, info));
    EXPECT_EQ(info.Side, btLay);
    EXPECT_DOUBLE_EQ(info.Odds, 2.12);
    EXPECT_DOUBLE_EQ(info.Stake, 8.25);
    EXPECT_NEAR(info.FuturePL, 3.25, 1e-9);
    EXPECT_EQ(caption.Text, Pound + "3.25");
    EXPECT_EQ(caption.Colour, TPLColour::Green);
    EXPECT_FALSE(figures.GreenUpCaption(1, caption));  // no bet of its own

    // A click on the cell asks, with "Greening Up" confirmation on, before
    // it places the lay of 8.25 at 2.12; Cancel places nothing.
    AppOptions->ConfirmGreeningUp = true;
    std::vector<std::string> asked;
    Form->ConfirmSingleDialog = [&](TSingleConfirm& args) {
        asked.push_back(args.OrderLine);
        return false;
    };
    const auto cols = v->GetColumnBounds();
    const QPoint cell(cols[1].Left + cols[1].Width / 2, 17);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(asked.size(), 1u);
    TOrderLine order;
    ASSERT_TRUE(ParseOrderLine(asked[0], order)) << asked[0];
    EXPECT_EQ(order.Side, btLay);
    EXPECT_DOUBLE_EQ(order.Price, 2.12);
    EXPECT_DOUBLE_EQ(order.Stake, 8.25);
    EXPECT_TRUE(Form->Desk().Requests().InFlightRequests().empty());

    // The figures survive the next price refresh, and a market change drops them.
    Refresh();
    EXPECT_EQ(CaptionOf(figures.PLRuns(0)), Pound + "12.50");
    Form->pgBets->setCurrentWidget(Form->tabMyBets);
    Render("main-market-pl.png");

    TBFMenuItem other = Descriptor();
    other.MarketId = 11000002;
    Form->Desk().Display().ChooseMarket(other, "Football - Other");
    ASSERT_TRUE(WaitFor([&] { return !Form->Desk().Display().MarketRefreshRunning(); }));
    EXPECT_TRUE(figures.PLRuns(0).empty());
}

TEST_F(MainMarketTest, OldPricesAreGreyedAndThePageBarSaysForHowLong) {
    auto clock = std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 2, 12));
    TClockScope clockScope(clock);
    AppOptions->ManualTimeInterval = 3;
    ShowMarket();
    Form->Desk().StartTimeTick();
    EXPECT_FALSE(Form->lblStale->isVisible());

    // The exchange stops answering: the prices stay, and after three refresh
    // periods (at least 3 s) they are marked old.
    bool answering = false;
    Form->Desk().Display().GetPrices = [&answering](std::int64_t, std::int64_t, TMarketPrices&) {
        return answering;
    };
    Refresh();
    clock->Advance(8.5);
    Form->Desk().StartTimeTick();
    EXPECT_FALSE(Form->lblStale->isVisible());  // 9 s is three periods of 3 s
    clock->Advance(1.5);
    Form->Desk().StartTimeTick();
    EXPECT_TRUE(Form->lblStale->isVisible());
    EXPECT_EQ(Form->lblStale->text(), "Old prices: no answer for 10 s");
    EXPECT_TRUE(Form->Desk().Model().Stale);
    EXPECT_EQ(Form->Desk().Model().ContenderCount(), 3);
    Render("main-market-stale.png");

    // The next answer clears it.
    answering = true;
    Form->Desk().Display().GetPrices = TMarketDisplay::PricesFromTexts(
        [this](std::int64_t, std::int64_t, std::string& sel, std::string& mkt, std::string& prices) {
            std::scoped_lock l(Lock);
            sel = Selections;
            mkt = Market;
            prices = Prices;
            return true;
        },
        false);
    Refresh();
    EXPECT_FALSE(Form->lblStale->isVisible());
    EXPECT_FALSE(Form->Desk().Model().Stale);
}

// Of the start time only the time takes a colour, 4 pixels right of its
// caption; the in-play delay label says what its figure is.
TEST_F(MainMarketTest, OnlyTheStartTimeIsColouredAndTheDelayLabelExplainsItself) {
    auto clock = std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 2, 15, 30));
    SetClock(clock);
    ShowMarket();
    Form->Desk().StartTimeTick();
    QApplication::processEvents();
    const QColor text = Form->palette().color(QPalette::WindowText);
    QLabel* caption = Form->lblStartTimeCaption;
    QLabel* time = Form->lblStartTime;
    EXPECT_EQ(caption->text(), "Time from Start:");
    EXPECT_EQ(time->text(), "-00:30:00");
    EXPECT_EQ(time->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(time->x() - (caption->x() + caption->width()), 4);
    EXPECT_FALSE(Form->lblInPlayDelay->isVisible());

    // In play with a delay of 3 seconds, a minute after it turned.
    {
        std::scoped_lock l(Lock);
        TMarketRecord r;
        r.MarketId = 11000001;
        r.Status = "ACTIVE";
        r.NumberOfWinners = 1;
        r.Currency = "GBP";
        r.InRunningDelay = 3;
        r.TotalMatched = 12345.67;
        Market = WriteMarketRecord(r);
    }
    Refresh();
    clock->Advance(65);
    Refresh();
    Form->Desk().StartTimeTick();
    QApplication::processEvents();
    EXPECT_EQ(caption->text(), "Time from Start:");
    EXPECT_EQ(time->text(), "00:01:05");
    EXPECT_EQ(time->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
    EXPECT_EQ(caption->palette().color(QPalette::WindowText), text);
    ASSERT_TRUE(Form->lblInPlayDelay->isVisible());
    EXPECT_EQ(Form->lblInPlayDelay->text(), "In-play delay: 3 sec.");
    EXPECT_TRUE(Form->lblInPlayDelay->toolTip().startsWith(
        "Displays the number of seconds delay between submission and a bet actually getting placed for "
        "in-play markets."));
    Render("main-market-in-play.png");
    SetClock(nullptr);
}
