// The item list: layout by item heights, scrolling, keys, search and mouse.
#include "gui/views/MyListBox2Unit.h"

#include "core/platform/Clock.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace torvex;

namespace {

// Drives a TMyListBox2 with key, mouse and wheel events and direct calls, then checks selection,
// top line, bar range and clicks. SetUp builds a borderless list on a clock that moves only when a
// test advances it, and Fill gives the list its size and rows of known height. Ten rows of 20 in
// 110 pixels is the usual case: five whole rows show, so the top line runs from 0 to 5. Events are
// handled before sendEvent returns, so a test can check the result at once. Clicks adds up over a
// whole test and is not reset between steps.
class MyListBox2Test : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> ManualClock = std::make_shared<TManualClock>();
    std::unique_ptr<TMyListBox2> List;
    int Clicks = 0;

    void SetUp() override {
        // The manual clock is in place before the list exists, and TearDown destroys the list
        // before changing the clock again, so the fixture's list never outlives it.
        SetClock(ManualClock);
        List = std::make_unique<TMyListBox2>();
        List->SetBorderStyle(TMyListBox2::bsNone);
        List->OnClick = [this](TMyListBox2&) { ++Clicks; };
    }
    void TearDown() override {
        List.reset();
        SetClock(nullptr);
    }

    // Items of fixed height in a client area of the given height.
    void Fill(int count, int height, int clientHeight, const std::vector<QString>& texts = {}) {
        // Without a border the client height equals the widget height, which the assertion at the
        // end of Fill relies on.
        List->resize(200, clientHeight);
        List->show();
        // Captures height by value because the handler stays in the list after Fill has returned.
        List->OnMeasureItem = [height](TMyListBox2&, TMyListItem&, int& h) { h = height; };
        // Rows beyond the end of texts get "Item 0", "Item 1" and so on by their index.
        for (int i = 0; i < count; ++i)
            List->Items().Add()->Text = i < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(i)]
                                                                           : QString("Item %1").arg(i);
        List->RemeasureItems();
        // A failed ASSERT leaves only Fill, not the calling test, which would run on with a wrong
        // size.
        ASSERT_EQ(List->ClientHeight(), clientHeight);
    }

    void Key(int key, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(List.get(), &e);
    }
    // Sends key code 0, so the list has only the text to go by, as the search needs.
    void Type(const QString& ch) { Key(0, ch); }
    // The position is in viewport coordinates and may lie outside it. The defaults suit a left
    // press; a release has to pass NoButton as held, since the button is already up by then.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent e(type, QPointF(pos), List->viewport()->mapToGlobal(QPointF(pos)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(List->viewport(), &e);
    }
    int Sel() const { return List->SelectedIndex(); }
};

}  // namespace

TEST_F(MyListBox2Test, TenItemsInAClientOf110Pixels) {
    Fill(10, 20, 110);
    // Five whole rows take 100 of the 110 pixels, so the last top line is 10 - 5 = 5. Max is the
    // last index, 9, and the bar's maximum is 9 - 5 + 1 = 5.
    EXPECT_EQ(List->MaxTopLine(), 5);
    EXPECT_EQ(List->VertInfo().Max, 9);
    EXPECT_EQ(List->VertInfo().Page, 5);
    EXPECT_EQ(List->verticalScrollBar()->maximum(), 5);
    List->VScroll(TCustomScrollBox::scPageDown);
    // A page moves by one line less than the five that fit, so the old last row stays in view as
    // the new first. The next page would reach 8 and is held at 5; a page up from there gives 1.
    EXPECT_EQ(List->TopLine(), 4);
    List->VScroll(TCustomScrollBox::scPageDown);
    EXPECT_EQ(List->TopLine(), 5);
    List->VScroll(TCustomScrollBox::scPageUp);
    EXPECT_EQ(List->TopLine(), 1);
    List->VScroll(TCustomScrollBox::scLineUp);
    List->VScroll(TCustomScrollBox::scLineUp);
    EXPECT_EQ(List->TopLine(), 0);
    // A thumb position past the end is clamped to the last top line, and the bar's own value
    // follows.
    List->VScroll(TCustomScrollBox::scThumbTrack, 99);
    EXPECT_EQ(List->TopLine(), 5);
    EXPECT_EQ(List->verticalScrollBar()->value(), 5);
    // The bar's own page step follows the same rule.
    List->VScroll(TCustomScrollBox::scThumbPosition, 0);
    List->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(List->TopLine(), 4);
    EXPECT_EQ(List->verticalScrollBar()->value(), 4);

    // The top line is 4 here, so item 6 is two rows down, at y = 40, and the point at y = 45 falls
    // inside it.
    EXPECT_EQ(List->ItemRect(6), QRect(0, 40, List->ClientWidth(), 20));
    EXPECT_EQ(List->ItemAtPoint(QPoint(5, 45)), 6);
    // Counts whole rows only: 5 * 20 = 100, without the 10 pixels of the cut-off sixth row.
    EXPECT_EQ(List->VisibleHeight(), 100);
    // The vertical position is in lines, not pixels, so 42 is clamped to 5; the horizontal part
    // ends up as 0.
    List->SetScrollPos(QPoint(3, 42));
    EXPECT_EQ(List->ScrollPos(), QPoint(0, 5));

    // The wheel moves one line a notch.
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(List->viewport(), &up);
    EXPECT_EQ(List->TopLine(), 4);
}

// A line a notch (120), in whole or in parts: a touchpad or a fine wheel
// sends a notch in small steps, which add up; a turn back drops the part.
TEST_F(MyListBox2Test, TheWheelMovesALineANotchAddingUpSmallSteps) {
    struct TCase {
        const char* Name;
        std::vector<int> Deltas;
        int Top;  // from line 2 of 0..5
    };
    const TCase cases[] = {
        {"a notch away", {120}, 1},
        {"a notch towards", {-120}, 3},
        {"two notches at once", {-240}, 4},
        {"a small step alone", {-15}, 2},
        {"a third of a notch", {40}, 2},
        {"three thirds", {40, 40, 40}, 1},
        {"eight touchpad steps", {-15, -15, -15, -15, -15, -15, -15, -15}, 3},
        {"a turn back", {90, -60, -60}, 3},
    };
    for (const TCase& c : cases) {
        // A fresh list for each case keeps a part notch left by one case, such as the -15, from
        // leaking into the next.
        List = std::make_unique<TMyListBox2>();
        List->SetBorderStyle(TMyListBox2::bsNone);
        Fill(10, 20, 110);
        List->SetScrollPos(QPoint(0, 2));
        for (int d : c.Deltas) {
            QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, d), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(List->viewport(), &e);
        }
        EXPECT_EQ(List->TopLine(), c.Top) << c.Name;
    }
}

TEST_F(MyListBox2Test, ItemsThatFitNeedNoBarAndTheBarGoesWithTheItems) {
    Fill(5, 20, 110);
    EXPECT_EQ(List->MaxTopLine(), 0);
    EXPECT_EQ(List->verticalScrollBar()->maximum(), 0);
    // No RemeasureItems call follows, so the bar's range has to react to Add and Clear by
    // themselves.
    for (int i = 0; i < 5; ++i)
        List->Items().Add();
    EXPECT_GT(List->verticalScrollBar()->maximum(), 0);
    List->Items().Clear();
    EXPECT_EQ(List->verticalScrollBar()->maximum(), 0);
}

TEST_F(MyListBox2Test, AnEmptyListDoesNothing) {
    Fill(0, 20, 110);
    EXPECT_EQ(List->ItemAtPoint(QPoint(5, 5)), -1);
    EXPECT_EQ(List->ItemRect(0), QRect(0, 0, 0, 0));
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home})
        Key(key);
    Type("a");
    EXPECT_EQ(List->SelectedItem(), nullptr);
    EXPECT_EQ(Clicks, 0);
}

TEST_F(MyListBox2Test, KeysMoveTheSelectionAndRevealIt) {
    Fill(10, 20, 110);
    Key(Qt::Key_Down);
    EXPECT_EQ(Sel(), -1);  // nothing selected: keys do nothing
    List->SetSelectedItem(List->Items()[0]);
    // Selecting from code raises no OnClick, unlike a key that moves the selection.
    EXPECT_EQ(Clicks, 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(Clicks, 1);
    Key(Qt::Key_PageDown);  // items 1..5 fit, 6 would overflow
    EXPECT_EQ(Sel(), 5);
    // With item 0 on top, item 5 would span 100 to 120 and be cut off, so the list scrolls by just
    // one line.
    EXPECT_EQ(List->TopLine(), 1);
    Key(Qt::Key_End);
    EXPECT_EQ(Sel(), 9);
    EXPECT_EQ(List->TopLine(), 5);
    Key(Qt::Key_Down);
    EXPECT_EQ(Sel(), 9);
    // Items 5 to 9 fill the page that ends at the selected item 9, so page up lands on 5, which is
    // already in view.
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Sel(), 5);
    EXPECT_EQ(List->TopLine(), 5);
    Key(Qt::Key_Up);
    EXPECT_EQ(Sel(), 4);
    EXPECT_EQ(List->TopLine(), 4);
    Key(Qt::Key_Home);
    EXPECT_EQ(Sel(), 0);
    EXPECT_EQ(List->TopLine(), 0);
    // Six keys moved the selection. The Down with nothing selected and the Down on the last item
    // changed nothing and raised no click.
    EXPECT_EQ(Clicks, 6);
    // An item taller than the list still moves the selection one step.
    List->Items()[1]->Height = 500;
    // Item 0 and the 500-pixel item 1 cannot share a page, so a plain count of fitting rows would
    // leave the selection stuck at 0.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Sel(), 1);
}

TEST_F(MyListBox2Test, TypingSearchesFromTheStartOfTheTextsIgnoringCase) {
    Fill(5, 20, 110, {"Alpha", "Hotel", "horse", "Oscar", "Hover"});
    Type("h");
    EXPECT_EQ(Sel(), 1);
    // One millisecond short of the 500 that start a new search, so the "O" extends "h"; alone it
    // would have found Oscar.
    ManualClock->AdvanceMs(499);
    Type("O");
    EXPECT_EQ(Sel(), 1);  // "ho" matches Hotel first
    ManualClock->AdvanceMs(100);
    Type("v");
    EXPECT_EQ(Sel(), 4);
    ManualClock->AdvanceMs(100);
    Type("x");  // no match: the selection stays
    EXPECT_EQ(Sel(), 4);
    ManualClock->AdvanceMs(100);
    // The unmatched "x" had still joined the search text, so backspace returns to "hov" and Hover.
    // Had it been left out, backspace would give "ho" and select Hotel.
    Key(Qt::Key_Backspace, "\b");
    EXPECT_EQ(Sel(), 4);
    ManualClock->AdvanceMs(500);
    Type("o");  // after a pause, "o" alone
    EXPECT_EQ(Sel(), 3);
    ManualClock->AdvanceMs(100);
    Key(Qt::Key_Backspace, "\b");  // empty again: the first item
    EXPECT_EQ(Sel(), 0);
    // Enter is not part of the search.
    ManualClock->AdvanceMs(100);
    Key(Qt::Key_Return, "\r");
    EXPECT_EQ(Sel(), 0);
}

TEST_F(MyListBox2Test, PressAndReleaseClickOnceEvenOutsideAndNotBelowTheItems) {
    Fill(3, 20, 110);
    Mouse(QEvent::MouseButtonPress, QPoint(10, 25));
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(Clicks, 0);
    ASSERT_NE(List->AutoScrollTimer(), nullptr);
    EXPECT_EQ(List->AutoScrollTimer()->interval(), 300);
    // The click comes on release, wherever the pointer is then, and the release also ends the
    // timer that the press started.
    Mouse(QEvent::MouseButtonRelease, QPoint(500, 500), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(List->AutoScrollTimer(), nullptr);

    // Below the last item: nothing selected, no click.
    List->SetSelectedItem(nullptr);
    // Three rows end at y = 60, so this press hits no item.
    Mouse(QEvent::MouseButtonPress, QPoint(10, 90));
    EXPECT_EQ(Sel(), -1);
    Mouse(QEvent::MouseButtonRelease, QPoint(10, 90), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Clicks, 1);

    // The right button changes neither selection nor timer.
    Mouse(QEvent::MouseButtonPress, QPoint(10, 5));
    // A left press here would select item 2; the drag begun on item 0 has to go on undisturbed.
    Mouse(QEvent::MouseButtonPress, QPoint(10, 45), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(Sel(), 0);
    EXPECT_NE(List->AutoScrollTimer(), nullptr);
    Mouse(QEvent::MouseButtonRelease, QPoint(10, 45), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Clicks, 2);
}

TEST_F(MyListBox2Test, DraggingAboveScrollsUpFasterTheFurtherAway) {
    Fill(10, 20, 110);
    List->VScroll(TCustomScrollBox::scThumbPosition, 5);
    Mouse(QEvent::MouseButtonPress, QPoint(10, 30));
    EXPECT_EQ(Sel(), 6);
    Mouse(QEvent::MouseMove, QPoint(10, 50));
    EXPECT_EQ(Sel(), 7);
    const int row = List->DefaultItemHeight();
    // Distances are in units of DefaultItemHeight, not the 20 pixels set by Fill. The interval
    // halves from step to step: 300, 150, 75, then 37.5 cut to 37.
    const struct {
        int Y, Interval;
    } distances[] = {{-1, 300}, {-row - 1, 150}, {-3 * row - 1, 75}, {-5 * row - 1, 37},
                     {100 + 2 * row, 150}};
    for (const auto& d : distances) {
        Mouse(QEvent::MouseMove, QPoint(10, d.Y));
        EXPECT_EQ(List->AutoScrollTimer()->interval(), d.Interval) << d.Y;
    }
    // Back over the items: a tick slows the timer down again.
    Mouse(QEvent::MouseMove, QPoint(10, 50));
    List->AutoScrollTick();
    EXPECT_EQ(List->AutoScrollTimer()->interval(), 300);
    EXPECT_EQ(List->TopLine(), 5);
    // Three rows above the list: each tick selects the item above the top
    // one and scrolls one line, until the first item is at the top.
    Mouse(QEvent::MouseMove, QPoint(10, -3 * row - 1));
    EXPECT_EQ(List->AutoScrollTimer()->interval(), 75);
    // Ticks are called directly, as no event loop runs here to fire the timer. Five of them take
    // the top line from 5 to 0, and one more changes nothing.
    for (int expectTop = 4; expectTop >= 0; --expectTop) {
        List->AutoScrollTick();
        EXPECT_EQ(List->TopLine(), expectTop);
        EXPECT_EQ(Sel(), expectTop);
    }
    List->AutoScrollTick();
    EXPECT_EQ(List->TopLine(), 0);
    EXPECT_EQ(Sel(), 0);
    // Below the items it scrolls down again.
    Mouse(QEvent::MouseMove, QPoint(10, 200));
    List->AutoScrollTick();
    EXPECT_EQ(Sel(), 5);
    EXPECT_EQ(List->TopLine(), 1);
    EXPECT_EQ(Clicks, 0);
    Mouse(QEvent::MouseButtonRelease, QPoint(10, 200), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(MyListBox2Test, MakeVisibleScrollsOnlyWhenNeeded) {
    Fill(20, 20, 110);
    // Item 3 is already in view, so even a request to centre it scrolls nothing.
    List->MakeVisible(List->Items()[3], true);
    EXPECT_EQ(List->TopLine(), 0);
    List->MakeVisible(List->Items()[12], false);  // the item becomes the last complete one
    // Items 8 to 12 are the five whole rows that end with item 12.
    EXPECT_EQ(List->TopLine(), 8);
    List->MakeVisible(List->Items()[2], false);
    EXPECT_EQ(List->TopLine(), 2);
    List->MakeVisible(List->Items()[15], true);  // centred
    const QRect r = List->ItemRect(15);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), 110);
    EXPECT_NEAR(r.center().y(), 55, 20);
}

TEST_F(MyListBox2Test, DeletingTheSelectedItemClearsTheSelection) {
    Fill(3, 20, 110);
    List->SetSelectedItem(List->Items()[1]);
    EXPECT_TRUE(List->Items()[1]->Selected());
    List->SetSelectedItem(List->Items()[2]);
    EXPECT_FALSE(List->Items()[1]->Selected());
    List->Items().Delete(0);
    // The selection follows the item, not the index: the same item moves from 2 to 1 when item 0
    // goes.
    EXPECT_EQ(Sel(), 1);
    List->Items().Delete(1);
    EXPECT_EQ(List->SelectedItem(), nullptr);
    TMyListBox2 other;
    other.Items().Add()->Text = "x";
    List->SetItems(other.Items());
    EXPECT_EQ(List->Items().Count(), 1);
    // Items taken over from another list must name this list as their owner.
    EXPECT_EQ(List->Items()[0]->ListBox(), List.get());
}

TEST_F(MyListBox2Test, WrappedItemsAreMeasuredAgainWithoutTheBarsWidth) {
    List->resize(200, 110);
    List->show();
    std::vector<int> widths;
    List->OnMeasureItem = [&](TMyListBox2& box, TMyListItem&, int& h) {
        // Records the width offered at each call, so the order of the entries shows when the bar
        // began to take its share.
        widths.push_back(box.MeasureWidth());
        h = 30;
    };
    for (int i = 0; i < 5; ++i)
        List->Items().Add();
    List->RemeasureItems();
    // Five rows of 30 need 150 pixels, more than the 110 available, so a bar appears and the rows
    // are measured again: ten calls, the first with the full width and the sixth with less. ASSERT
    // stops the test before widths[5] could be read out of range.
    ASSERT_EQ(widths.size(), 10u);
    EXPECT_EQ(widths[0], 200);
    EXPECT_LT(widths[5], 200);
}
