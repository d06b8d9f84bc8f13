// The trading bets page painted from the desk's rows: three pairs, one losing
// with its blink on, one closed, one with a pending leg; the consolidated
// view; the selection following the pair; the popup and the commands; the
// header wider than the page.

#include "gui/app/frTradingBets.h"

#include "core/desk/MarketModel.h"
#include "core/trading/BetUtils.h"
#include "gui/app/ListBoxEx.h"
#include "support/TestUtil.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

constexpr std::int64_t Market = 11000001;

class TradingBetsFrameTest : public ::testing::Test {
protected:
    TradingBetsFrameTest() {
        Model.MarketId = Market;
        Pairs.MarketId = Market;
        const std::vector<std::pair<std::int64_t, const char*>> names = {
            {1, "Lucky Star"}, {2, "Morning Glory"}, {3, "Blue Horizon Express"}};
        for (const auto& [id, name] : names) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = id;
            c->Name = name;
            Model.AddContender(std::move(c));
        }
        SetPrices(1, 3.05, 3.1);  // the back at 3.0 now loses
        SetPrices(2, 2.8, 2.82);
        SetPrices(3, 4.0, 4.1);
        // Losing: back 10 at 3.0 matched, its offset lay resting.
        TTradingPair& losing = Pairs.Add();
        Part(losing, 1, 101, btBack, 3.0, 10, true);
        Part(losing, 1, 102, btLay, 2.98, 10, false);
        // Closed: +2 if it wins, 0 if it loses.
        TTradingPair& closed = Pairs.Add();
        Part(closed, 2, 201, btBack, 3.0, 10, true);
        Part(closed, 2, 202, btLay, 2.8, 10, true);
        // A consecutive trade: the back matched in fragments, its lay waiting.
        TTradingPair& waiting = Pairs.Add();
        Part(waiting, 3, 301, btBack, 4.0, 1.5, true);
        Part(waiting, 3, 301, btBack, 4.0, 1.5, true);
        Part(waiting, 3, 301, btBack, 4.0, 2, false);
        Leg.BidType = btLay;
        Leg.Odds = 3.95;
        Leg.Stake = 5.06;
        Leg.FirstBetRef = 301;
        Frame.resize(330, 200);
        Frame.SetSideColors(0xE9E1D2, 0xDBCBEA);
        Frame.RefreshPairs(Rows(false));
    }
    void SetPrices(std::int64_t sel, double back, double lay) {
        TContender* c = Model.FindContender(sel, 0);
        c->ClearBack();
        c->ClearLay();
        c->SetBackPrice(back, 100);
        c->SetLayPrice(lay, 100);
    }
    static void Part(TTradingPair& pair, std::int64_t sel, std::int64_t id, TBidType side,
                     double price, double stake, bool matched) {
        TExistingBets& bets = pair.BetsOfSide(side);
        TExistingBet* bet = bets.FindByBetRefId(id);
        if (!bet)
            bet = &bets.Add();
        TSingleBet& s = bet->SingleBets.Add();
        s.BetRefId = id;
        s.EventId = Market;
        s.ContenderId = sel;
        s.BidType = side;
        s.Odds = price;
        s.Stake = stake;
        s.Matched = matched;
    }
    std::vector<TTradingPairRow> Rows(bool consolidated) {
        return TradingPairRows(&Pairs, {&Leg}, Model, consolidated, "\xC2\xA3");
    }
    QRect EntryRect(int i) { return Frame.List()->visualItemRect(Frame.List()->item(i)); }

    TMarketModel Model;
    TTradingPairs Pairs;
    TPendingBet Leg;
    TTradingBetsFrame Frame;
};

TEST_F(TradingBetsFrameTest, ThreePairsPaintWithTheLosingOneBlinkingAndTheConsolidatedView) {
    Frame.show();
    Frame.SetBlinkOn(true);
    ASSERT_EQ(Frame.List()->count(), 3);
    EXPECT_EQ(EntryRect(0).height(), 16);
    EXPECT_EQ(EntryRect(2).height(), 3 * 16);  // three parts under the back columns
    EXPECT_TRUE(Frame.Entries()[0].Pair.Losing);
    EXPECT_TRUE(Frame.Entries()[1].Pair.Closed);
    const QImage blinkOn = Frame.grab().toImage();
    blinkOn.save(QString::fromStdString(RenderDir() + "/trading-bets-frame.png"));
    // The name of the losing pair is red with the blink on, and not with it off.
    const QRect name = EntryRect(0).translated(Frame.List()->mapTo(&Frame, QPoint(0, 0)));
    auto reds = [&](const QImage& img) {
        int n = 0;
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x < name.left() + 110; ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    };
    EXPECT_GT(reds(blinkOn), 10);
    Frame.SetBlinkOn(false);
    EXPECT_EQ(reds(Frame.grab().toImage()), 0);

    Frame.SetConsolidated(true);
    Frame.RefreshPairs(Rows(true));
    EXPECT_EQ(EntryRect(2).height(), 2 * 16);  // the two matched fragments are one line
    Frame.SetBlinkOn(true);
    Frame.grab().save(QString::fromStdString(RenderDir() + "/trading-bets-frame-consolidated.png"));
}

TEST_F(TradingBetsFrameTest, SelectionFollowsThePairAndDrivesTheCommands) {
    Frame.show();
    QSignalSpy selection(&Frame, &TTradingBetsFrame::SelectionChanged);
    QTest::mouseClick(Frame.List()->viewport(), Qt::LeftButton, {}, EntryRect(2).center());
    EXPECT_EQ(Frame.SelectedPair(), Pairs.Items(2).Id);
    EXPECT_TRUE(Frame.SelectedHasMatched());
    EXPECT_TRUE(Frame.SelectedHasUnmatched());
    EXPECT_FALSE(Frame.SelectedIsClosed());
    EXPECT_GE(selection.count(), 1);

    // An earlier pair goes: the same pair stays selected, not the same index.
    Pairs.Delete(0);
    Frame.RefreshPairs(Rows(false));
    EXPECT_EQ(Frame.SelectedPair(), Pairs.Items(1).Id);
    // The selected pair goes: nothing is selected.
    Pairs.Delete(1);
    Frame.RefreshPairs(Rows(false));
    EXPECT_EQ(Frame.SelectedPair(), 0u);

    // A right click below the entries selects nothing; on an entry, that entry.
    Frame.RefreshPairs(Rows(false));
    QSignalSpy popup(&Frame, &TTradingBetsFrame::PopupAboutToShow);
    const QPoint below(10, Frame.List()->viewport()->height() - 5);
    QContextMenuEvent empty(QContextMenuEvent::Mouse, below, Frame.List()->viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(Frame.List(), &empty);
    Frame.PopupMenu()->hide();
    EXPECT_EQ(Frame.SelectedPair(), 0u);
    QContextMenuEvent onEntry(QContextMenuEvent::Mouse, EntryRect(0).center(),
                              Frame.List()->viewport()->mapToGlobal(EntryRect(0).center()));
    QCoreApplication::sendEvent(Frame.List(), &onEntry);
    Frame.PopupMenu()->hide();
    EXPECT_EQ(Frame.SelectedPair(), Pairs.Items(0).Id);
    EXPECT_EQ(popup.count(), 2);
    QStringList items;
    for (QAction* a : Frame.PopupMenu()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Close Trade", "-", "Cancel Selected", "Cancel All"}));

    // A press below the entries clears the selection.
    QTest::mousePress(Frame.List()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(Frame.SelectedPair(), 0u);

    // The commands go out as signals, as far as they are enabled.
    QSignalSpy close(&Frame, &TTradingBetsFrame::CloseTradeRequested);
    QSignalSpy cancelAll(&Frame, &TTradingBetsFrame::CancelAllRequested);
    QSignalSpy consolidated(&Frame, &TTradingBetsFrame::ConsolidatedClicked);
    QTest::mouseClick(Frame.CloseTradeButton(), Qt::LeftButton);
    EXPECT_EQ(close.count(), 0);  // disabled
    Frame.SetCommandsEnabled(true, false, true);
    QTest::mouseClick(Frame.CloseTradeButton(), Qt::LeftButton);
    EXPECT_EQ(close.count(), 1);
    Frame.PopupMenu()->actions()[3]->trigger();
    EXPECT_EQ(cancelAll.count(), 1);
    EXPECT_FALSE(Frame.PopupMenu()->actions()[2]->isEnabled());
    Frame.SetConsolidated(true);
    EXPECT_EQ(consolidated.count(), 0);  // set by the desk: no echo
    QTest::mouseClick(Frame.ConsolidatedBox(), Qt::LeftButton);
    ASSERT_EQ(consolidated.count(), 1);
    EXPECT_FALSE(consolidated[0][0].toBool());
}

TEST_F(TradingBetsFrameTest, ANarrowPaneNarrowsTheNameSoBothSidesStayInView) {
    auto lastRight = [&] { return Frame.Header()->sectionPosition(4) + Frame.Header()->sectionSize(4); };
    // The right pane's default width: the five columns did not fit.
    Frame.resize(268, 200);
    Frame.show();
    QCoreApplication::processEvents();
    int page = Frame.ScrollBox()->viewport()->width();
    EXPECT_LT(Frame.Header()->sectionSize(0), 120);
    EXPECT_LE(lastRight(), page);
    EXPECT_EQ(Frame.List()->width(), page);
    // Room again: the name takes its width back.
    Frame.resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame.Header()->sectionSize(0), 120);
    // Very narrow: the name gives way only so far, then the list scrolls.
    Frame.resize(150, 200);
    QCoreApplication::processEvents();
    page = Frame.ScrollBox()->viewport()->width();
    EXPECT_EQ(Frame.Header()->sectionSize(0), 72);
    EXPECT_GT(Frame.List()->width(), page);
}

TEST_F(TradingBetsFrameTest, AWiderHeaderMakesTheListWiderThanThePage) {
    Frame.show();
    const int page = Frame.ScrollBox()->viewport()->width();
    EXPECT_EQ(Frame.List()->width(), page);
    Frame.Header()->resizeSection(0, page + 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame.List()->width(), page + 100 + 4 * 46);
    EXPECT_EQ(Frame.Header()->width(), Frame.List()->width());
    EXPECT_EQ(Frame.List()->height(), Frame.ScrollBox()->viewport()->height() - 20);
}

}  // namespace
