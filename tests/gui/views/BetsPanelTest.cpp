// The three bet lists: rows pushed in from the bets refresh, their height and
// colours, selection handed back so that a refill keeps it, the popup's commands.
#include "gui/views/BetsPanel.h"

#include "core/desk/DeskEventsStub.h"
#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "core/trading/BetUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

// Builds one bet as a line of record text. The tests join such lines and send them through
// ParseBetRecords, so each bet goes through the written form before it reaches the refresh. Both
// times are fixed.
std::string Record(std::int64_t betId, std::int64_t sel, double price, double stake, TBidType side,
                   TBetPersistence p = bpNone) {
    TBetRecord r;
    r.BetId = betId;
    r.SelectionId = sel;
    r.Price = price;
    r.Stake = stake;
    r.Side = side;
    r.PlacedTime = TDateTime::Encode(2026, 2, 3, 9, 5);
    r.SecondTime = TDateTime::Encode(2026, 2, 3, 9, 7);
    r.Persistence = p;
    return WriteBetRecord(r);
}

// Joins a real TBetsRefresh to a panel made by each test. Bets takes Model, Options and Events in
// its constructor, so those three must stay declared above it: members are built in that order and
// destroyed in reverse.
class BetsPanelTest : public ::testing::Test {
protected:
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("betspanel") + "/s.reg")};
    TMarketModel Model;
    test::TDeskEventsStub Events;
    TBetsRefresh Bets{Model, Options, Events};

    void SetUp() override {
        Model.MarketId = 11000001;
        const char* names[] = {"Sea The Stars", "Frankel", "A Runner With A Very Long Name Indeed"};
        // The ids run from 501 to 503, the ids that the records in Fill refer to. A record for any
        // other selection would have no contender here.
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 501 + i;
            c->Name = names[i];
            Model.AddContender(std::move(c));
        }
        Bets.CurrencySymbol = "\xC2\xA3";
        // Writes 7.2 whatever the id but returns true for bet 3000000001 alone, so the other
        // unmatched bets get a false answer.
        Events.FoKLeft = [](std::int64_t id, double& s) {
            s = 7.2;
            return id == 3000000001;
        };
    }
    // Puts three bets in the unmatched list and two in the matched one. The second unmatched bet,
    // 3000000002, is the lay that the tests pick out as row 1. Call Connect first, or the panel
    // isn't told of these rows.
    void Fill() {
        Bets.ApplyBets(Model.MarketId, 0,
                       ParseBetRecords(JoinLines({Record(3000000001, 501, 2.5, 10, btBack, bpNone),
                                                  Record(3000000002, 502, 3.45, 25.5, btLay, bpIP),
                                                  Record(3000000003, 503, 12, 2, btBack, bpSP)})),
                       ParseBetRecords(JoinLines({Record(3000000004, 501, 2.48, 4, btBack),
                                                  Record(3000000005, 502, 3.5, 6, btLay)})));
    }
    // The window's part: rows pushed in, selection handed back.
    void Connect(TBetsPanel& panel) {
        // The hook holds the panel by reference and stays in Events after a test's local panel is
        // gone, so the bets must not be changed past that point.
        Events.OnBetListChanged = [&](TBetList l) { panel.SetRows(l, Bets.View(l)); };
        QObject::connect(&panel, &TBetsPanel::SelectionChanged,
                         [this](TBetList l, const std::vector<int>& rows) { Bets.SetSelected(l, rows); });
    }
};

}  // namespace

TEST_F(BetsPanelTest, ShowsTheRowsWithBetInfoAndKeepsTheSelection) {
    Options.ManualBetInfo = true;
    TBetsPanel panel;
    Connect(panel);
    panel.resize(330, 560);
    Fill();
    // The panel is built without the options, so the taller bet-info rows are asked for here: 40
    // pixels for an unmatched row and 27 for a matched one, as checked below.
    panel.ApplyRowHeights(true);
    panel.show();
    // Lets the layout run. Row rectangles and label positions read before this would not be the
    // shown ones.
    QApplication::processEvents();

    QTreeWidget* unmatched = panel.List(TBetList::Unmatched);
    ASSERT_EQ(unmatched->topLevelItemCount(), 3);
    EXPECT_EQ(panel.List(TBetList::Matched)->topLevelItemCount(), 2);
    EXPECT_EQ(unmatched->headerItem()->text(0), "Contender");
    EXPECT_EQ(unmatched->columnWidth(0), 138);
    EXPECT_EQ(unmatched->visualItemRect(unmatched->topLevelItem(0)).height(), 40);
    EXPECT_EQ(panel.List(TBetList::Matched)
                  ->visualItemRect(panel.List(TBetList::Matched)->topLevelItem(0))
                  .height(),
              27);
    // Top to bottom.
    auto labels = panel.findChildren<QLabel*>(QStringLiteral("header"));
    // findChildren returns the labels in object tree order, which need not be screen order. Their
    // own y() would be relative to different parents, so both are mapped to the panel before
    // comparing.
    std::sort(labels.begin(), labels.end(), [&](QLabel* a, QLabel* b) {
        return a->mapTo(&panel, QPoint()).y() < b->mapTo(&panel, QPoint()).y();
    });
    std::vector<QString> headers;
    for (auto* l : labels)
        headers.push_back(l->text());
    EXPECT_EQ(headers, (std::vector<QString>{"Pending Bets", "Unmatched Bets", "Matched Bets"}));

    // A lay row is painted in the lay colour.
    const QImage shot = panel.grab().toImage();
    const QRect layRow = unmatched->visualItemRect(unmatched->topLevelItem(1));
    // visualItemRect answers in viewport coordinates while the picture is of the whole panel,
    // hence the mapping. The point 130 pixels in still lies in the first column, 138 wide, and
    // near the row's top edge, so that it meets background and not the short name.
    const QPoint inPanel = unmatched->viewport()->mapTo(&panel, layRow.topLeft() + QPoint(130, 2));
    EXPECT_EQ(shot.pixelColor(inPanel), ToQColor(Options.LayColor));
    shot.save(QString::fromStdString(RenderDir() + "/bets-panel-betinfo.png"));

    // Selected by the user, kept across a refill that puts a row above.
    unmatched->topLevelItem(1)->setSelected(true);
    // The item was selected in the tree widget, so a count of one here shows that SelectionChanged
    // reached Bets.SetSelected.
    ASSERT_EQ(Bets.SelectedListed(TBetList::Unmatched).size(), 1u);
    // Bet 3000000009 comes in on top and 3000000003 goes, which moves 3000000002 from row 1 to row
    // 2. A selection kept by row number would now sit on 3000000001.
    Bets.ApplyBets(Model.MarketId, 0,
                   ParseBetRecords(JoinLines({Record(3000000009, 503, 4, 1, btBack),
                                              Record(3000000001, 501, 2.5, 10, btBack),
                                              Record(3000000002, 502, 3.45, 25.5, btLay, bpIP)})),
                   {});
    ASSERT_EQ(unmatched->topLevelItemCount(), 3);
    EXPECT_TRUE(unmatched->topLevelItem(2)->isSelected());
    EXPECT_FALSE(unmatched->topLevelItem(0)->isSelected());
    EXPECT_EQ(Bets.SelectedListed(TBetList::Unmatched).at(0).BetId, 3000000002);

    // The popup's commands.
    std::vector<std::string> calls;
    QObject::connect(&panel, &TBetsPanel::AmendBetRequested, [&] { calls.push_back("amend"); });
    QObject::connect(&panel, &TBetsPanel::CancelSelectedRequested, [&] { calls.push_back("selected"); });
    QObject::connect(&panel, &TBetsPanel::CancelAllRequested, [&] { calls.push_back("all"); });
    std::vector<QString> captions;
    // Triggers the actions without opening the menu. A separator would also be in actions() and
    // add an empty caption, so the comparison below fixes the menu's whole content and order.
    for (QAction* a : panel.PopupMenu()->actions()) {
        captions.push_back(a->text());
        a->trigger();
    }
    EXPECT_EQ(captions, (std::vector<QString>{"Amend Bet...", "Cancel Selected", "Cancel All"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"amend", "selected", "all"}));
}

// The fill-or-kill countdown pushes the unmatched rows four times a second:
// the rows change their texts in place, so the current row stays and a
// double-click that spans a push still amends.
TEST_F(BetsPanelTest, RowsPushedAgainKeepTheCurrentRowAndADoubleClickInProgress) {
    Options.ManualBetInfo = false;
    TBetsPanel panel;
    Connect(panel);
    panel.resize(330, 600);
    panel.SetPanelHeights(60, 60);
    Fill();
    panel.show();
    QApplication::processEvents();
    QTreeWidget* unmatched = panel.List(TBetList::Unmatched);
    // The clicks go to the centre of row 1; with panels this low the row has to be checked to lie
    // fully in view, or they would miss it.
    ASSERT_GT(unmatched->viewport()->height(), unmatched->visualItemRect(unmatched->topLevelItem(1)).bottom());
    QSignalSpy doubleClicks(&panel, &TBetsPanel::RowDoubleClicked);
    QWidget* vp = unmatched->viewport();
    const QPoint at = unmatched->visualItemRect(unmatched->topLevelItem(1)).center();
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    // A whole click and then a press without release: the button is still down on the row when the
    // push comes.
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    ASSERT_EQ(unmatched->currentItem(), unmatched->topLevelItem(1));

    // Kept as a pointer because identity is what counts. A new item with the same texts would lose
    // the current row and the press in progress.
    QTreeWidgetItem* before = unmatched->topLevelItem(1);
    panel.SetRows(TBetList::Unmatched, Bets.View(TBetList::Unmatched));  // the tick
    EXPECT_EQ(unmatched->topLevelItem(1), before);
    EXPECT_EQ(unmatched->currentItem(), before);
    EXPECT_TRUE(before->isSelected());

    // Sent by hand because QTest::mouseDClick would play a whole sequence of its own after the
    // push, and the double-click would no longer span it.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    EXPECT_EQ(doubleClicks.count(), 1);
}

TEST_F(BetsPanelTest, InPlayWithoutBetInfoRowsAreOneLine) {
    Options.ManualBetInfo = false;
    // Set before Fill, so the rows are made for a market already in play.
    Model.InplayDelay = 5;
    TBetsPanel panel;
    Connect(panel);
    panel.resize(330, 420);
    Fill();
    panel.ApplyRowHeights();
    panel.SetMatchedVisible(false);
    panel.show();
    QApplication::processEvents();
    QTreeWidget* unmatched = panel.List(TBetList::Unmatched);
    EXPECT_EQ(unmatched->visualItemRect(unmatched->topLevelItem(0)).height(), 16);
    // isVisible is false for any widget in a window not yet shown, so this check means something
    // only after show().
    EXPECT_FALSE(panel.List(TBetList::Matched)->isVisible());
    panel.grab().save(QString::fromStdString(RenderDir() + "/bets-panel-inplay.png"));
}
