// The "Current Events" pane: clicks through the lists, the My Markets view
// with its remove buttons, and renders of what a trader sees.
#include "gui/navigation/MarketMenuUtils.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/PracticeServer.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace torvex;
using namespace torvex::test;

namespace {

// Sends a left press and release to the viewport, with pos in viewport coordinates. sendEvent
// delivers at once, so the list's handlers have run when this returns; work they queue or start in
// the background has not necessarily finished. The release reports no button as held, as a real
// one does.
void ClickAt(TMyListBox2* list, QPoint pos) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(pos), list->viewport()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &e);
    }
}

// Compares with the stored text, in which an ampersand is doubled, and returns the first match or
// -1.
int RowIndex(TMyListBox2* list, const QString& text) {
    for (int i = 0; i < list->Items().Count(); ++i)
        if (list->Items()[i]->Text == text)
            return i;
    return -1;
}

// Scrolls the row into view before asking for its rectangle, since the click must fall inside the
// viewport. A missing row fails the test, but the assertion leaves only this helper: the caller's
// next lines still run.
void ClickRow(TMyListBox2* list, const QString& text) {
    const int i = RowIndex(list, text);
    ASSERT_GE(i, 0) << text.toStdString();
    list->MakeVisible(list->Items()[i], false);
    ClickAt(list, list->ItemRect(i).center());
}

class MarketMenuTest : public ::testing::Test {
protected:
    std::string Dir = TempDir("market-menu-gui");
    TMarketMenuModel Model;
    std::unique_ptr<TMarketMenu> Menu;
    // The market last reported by OnMarketChanged, or null while none has been chosen. It points
    // at a node of the model and does not own it.
    TNewBFMenuItem* Chosen = nullptr;
    int Removed = 0;

    void SetUp() override {
        Menu = std::make_unique<TMarketMenu>(Model);
        Model.SetMyMarketsPath(Dir + "/MyMarkets.dat");
        Model.OnMarketChanged = [this](TNewBFMenuItem& n) { Chosen = &n; };
        // Saving on each removal is what lets a test read the result back from the file.
        Model.OnRemoveMyMarket = [this] {
            ++Removed;
            Model.SaveMyMarkets();
        };
        // A fixed size keeps the renders comparable and makes the list short enough for thirty
        // rows to need scrolling.
        Menu->resize(220, 420);
        Menu->show();
    }
    // Waits for background jobs to end before the menu is destroyed and the manual clock taken
    // away.
    void TearDown() override {
        WaitFor([] { return RunningJobCount() == 0; });
        Menu.reset();
        SetClock(nullptr);
    }
    // Loading runs in the background, so a test calls this after a click that may load rows and
    // before it reads the lists. It allows 20 seconds for both loads, then lets queued interface
    // work run.
    void Settle() {
        ASSERT_TRUE(WaitFor([this] {
            return !Menu->Model().LoadingTop() && !Menu->Model().LoadingSubTree();
        }, 20000));
        QApplication::processEvents();
    }
    void Render(const char* name) {
        QApplication::processEvents();
        Menu->grab().save(QString::fromStdString(RenderDir() + "/" + name));
    }
    // Ids, names and start times all rise together, one minute (1/1440 of a day) apart, so row i
    // of the fresh list is market 1000 + i.
    void AddMarkets(int count) {
        const TDateTime t = TDateTime::Encode(2026, 1, 1, 13);
        for (int i = 0; i < count; ++i)
            Model.AddMyMarket("Win", 1000 + i, "Race " + std::to_string(i) + " / Win & Each Way",
                              t + i / 1440.0, mvDefault, mtOdds, 0);
    }
};

}  // namespace

TEST(MarketMenuTextTest, DoubledAmpersandsShowOnce) {
    EXPECT_EQ(TMarketMenu::ShownText("Tom && Jerry"), "Tom & Jerry");
    // Each pair becomes one ampersand and the result is not scanned again: four give two, not one.
    EXPECT_EQ(TMarketMenu::ShownText("A&&&&B"), "A&&B");
    EXPECT_EQ(TMarketMenu::ShownText("plain"), "plain");
}

TEST_F(MarketMenuTest, RemovingAMyMarketKeepsTheScrollPositionAndAClickElsewhereChooses) {
    AddMarkets(30);
    ClickAt(Menu->MyMarketsList(), QPoint(10, 5));
    ASSERT_TRUE(Menu->Model().ShowingMyMarkets());
    EXPECT_FALSE(Menu->MyMarketsList()->isVisible());
    TMyListBox2* items = Menu->ItemsList();
    ASSERT_EQ(items->Items().Count(), 30);
    ASSERT_GT(items->MaxTopLine(), 10);
    items->VScroll(TCustomScrollBox::scThumbPosition, 8);
    ASSERT_EQ(items->TopLine(), 8);

    // The argument is the row's index in the whole list, not its place on screen, so this button
    // belongs to market 1010.
    const QRect button = Menu->RemoveButtonRect(10);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_EQ(button.size(), QSize(20, 20));
    ClickAt(items, button.center());
    EXPECT_EQ(Removed, 1);
    EXPECT_FALSE(Model.IsMyMarket(1010, 0));
    EXPECT_EQ(items->Items().Count(), 29);
    // Lets queued interface work run first, since a late refresh could still move the list.
    QApplication::processEvents();
    EXPECT_EQ(items->TopLine(), 8);
    // A click on the button must remove the market without also choosing it.
    EXPECT_EQ(Chosen, nullptr);

    // The text of a row chooses the market.
    ClickAt(items, items->ItemRect(12).center());
    ASSERT_NE(Chosen, nullptr);
    // With 1010 gone, the rows from index 10 on have moved up by one: index 10 holds 1011 and
    // index 12 holds 1013.
    EXPECT_EQ(Chosen->ItemId, 1013);
    EXPECT_EQ(items->TopLine(), 8);

    // The file follows the removal.
    TMarketMenuModel other;
    other.SetMyMarketsPath(Dir + "/MyMarkets.dat");
    other.LoadMyMarkets();
    EXPECT_EQ(other.MyMarkets()->ChildCount(), 29);
    EXPECT_EQ(other.MyMarkets()->Child(0)->FullMarketName, "Race 0 / Win & Each Way");

    // Back to the root from the path: the root is empty, so it loads, and
    // without an exchange that is reported rather than thrown at Qt.
    std::string error;
    QObject::connect(Menu.get(), &TMarketMenu::Error, [&](const QString& text) { error = text.toStdString(); });
    ClickAt(Menu->PathList(), Menu->PathList()->ItemRect(0).center());
    EXPECT_EQ(error, "BFAPI not assigned");
    EXPECT_FALSE(Menu->Model().ShowingMyMarkets());
    EXPECT_TRUE(Menu->MyMarketsList()->isVisible());
}

TEST_F(MarketMenuTest, WalkingThePracticeTreeAndRenders) {
#ifndef TORVEX_PRACTICE_BIN
    GTEST_SKIP() << "torvex-practice is not built";
#endif
    TPracticeServer server;
    const TDateTime utc = TDateTime::Encode(2026, 1, 1, 12, 5);
    server.Control("clock/set", "{\"unixMs\":" + std::to_string(utc.ToUnixMs()) + "}");
    const TDateTime local = utc.UtcToLocal();
    // The offset is the difference in days times 1440, in minutes. It is rounded because day
    // fractions are inexact: a zone one hour ahead could give 59.9999 and must become 60.
    SetClock(std::make_shared<TManualClock>(local, static_cast<int>(std::lround((local - utc) * 1440))));
    TBetfairAPI api;
    TEndpoints e;
    e.ApiUrl[0] = e.ApiUrl[1] = server.BaseUrl();
    api.SetEndpoints(e);
    ASSERT_TRUE(api.Login("demo", "demo", 0));
    Model.SetBFAPI(&api);

    Model.LoadTopLevel();
    Settle();
    EXPECT_EQ(Menu->ItemsList()->Items().Count(), 3);
    Render("market-menu-events.png");

    ClickRow(Menu->ItemsList(), "Horse Racing");
    Settle();
    ClickRow(Menu->ItemsList(), "GB && Irish Racing");
    Settle();
    TMyListBox2* items = Menu->ItemsList();
    ASSERT_GE(items->Items().Count(), 4);
    // Kept as a copy, because the click replaces the rows of this same list.
    const QString meeting = items->Items()[0]->Text;
    ClickRow(items, meeting);
    Settle();
    // The root, Horse Racing, GB && Irish Racing and the meeting.
    ASSERT_EQ(Menu->PathList()->Items().Count(), 4);
    EXPECT_EQ(Menu->PathList()->Items()[3]->Text, meeting);
    const QString race = items->Items()[2]->Text;
    ClickRow(items, race);
    Settle();
    ClickRow(items, "Win");
    ASSERT_NE(Chosen, nullptr);
    EXPECT_EQ(Chosen->ItemName, "Win");
    EXPECT_EQ(Chosen->Parent()->ItemName, race.toStdString());
    // Up one level in the path; the chosen race's rows were not reloaded.
    ClickAt(Menu->PathList(), Menu->PathList()->ItemRect(3).center());
    // Choosing the race had added a fifth row to the path; clicking index 3, the meeting, cuts it
    // back to four.
    EXPECT_EQ(Menu->PathList()->Items().Count(), 4);
    Render("market-menu-path.png");

    // Today's racing, then a few of its markets kept in My Markets.
    ClickAt(Menu->PathList(), Menu->PathList()->ItemRect(1).center());
    ClickRow(Menu->ItemsList(), "Today's racing");
    Settle();
    ASSERT_GT(items->Items().Count(), 6);
    // Races that started up to half an hour ago may still be listed: at 12:05 UTC the limit is
    // 11:35 UTC.
    EXPECT_GE(static_cast<TNewBFMenuItem*>(items->Items()[0]->ItemObject)->StartTime, local - 30.0 / 1440);
    Render("market-menu-today.png");
    for (int i = 0; i < 6; ++i) {
        const TNewBFMenuItem* n = static_cast<TNewBFMenuItem*>(items->Items()[i]->ItemObject);
        // The full name is built by splitting the item name at its first space and putting the
        // start time between the parts: "A B C" starting at 13:10 becomes "GB & Irish Racing / A /
        // 13:10 B C".
        Model.AddMyMarket(n->ItemName, n->ItemId,
                          "GB & Irish Racing / " + n->ItemName.substr(0, n->ItemName.find(' ')) + " / " +
                              StartTimeText(*n).substr(0, 5) + " " +
                              n->ItemName.substr(n->ItemName.find(' ') + 1),
                          n->GMTStartTime, n->MarketTypeVariant, n->MarketType, n->ProductId);
    }
    ClickAt(Menu->MyMarketsList(), QPoint(10, 5));
    EXPECT_EQ(items->Items().Count(), 6);
    // Selects a row and gives the list the focus so that the picture shows a selected row too.
    items->SetSelectedItem(items->Items()[1]);
    items->setFocus();
    Render("market-menu-mymarkets.png");
}
