// The pane box of the chart window: proportions, minimum sizes and dragging.
#include "gui/charts/SplitterBox.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace torvex;

// Bands are taken off before the split: 300 less two bands of 2 leaves 296, shared as 148, 74 and
// 74. In the third case 146 is left, the lower panes are raised to 48 each, and the top keeps 50.
TEST(SplitterBox, PanesShareTheHeightByRatioDownToTheirMinimum) {
    struct {
        int Box, Splitter;
        std::vector<double> Ratios;
        std::vector<int> Mins;
        std::vector<int> Want;
    } const cases[] = {
        {300, 2, {0.5, 0.25, 0.25}, {30, 48, 48}, {148, 74, 74}},
        {102, 2, {1, 1}, {30, 30}, {50, 50}},                      // ratios summing to 2 are scaled
        {150, 2, {0.9, 0.05, 0.05}, {30, 48, 48}, {50, 48, 48}},   // the excess comes off the top pane last
        {100, 2, {0.2, 0.4, 0.4}, {30, 48, 48}, {30, 48, 48}},     // too small for all: minimums stick
        {240, 2, {0.3}, {30}, {240}},                             // one pane fills the box
    };
    for (const auto& k : cases)
        EXPECT_EQ(TMySplitterBox::PaneHeights(k.Box, k.Splitter, k.Ratios, k.Mins), k.Want) << k.Box;
}

TEST(SplitterBox, ADraggedBandStaysClearOfBothMinimums) {
    struct {
        int Y;
        int Upper, LowerTop, Lower;
    } const cases[] = {{100, 99, 101, 199}, {290, 250, 252, 48}, {10, 30, 32, 268}};
    // The panes span 0 to 300 with minimums of 30 and 48, and the band of 2 is centred on Y: 100
    // gives an upper height of 99. At 290 the upper pane stops at 300 - 48 - 2 = 250, at 10 it
    // stays at 30.
    for (const auto& k : cases) {
        const auto r = TMySplitterBox::DragTo(0, 30, 300, 48, 2, k.Y);
        EXPECT_EQ(r.UpperHeight, k.Upper) << k.Y;
        EXPECT_EQ(r.LowerTop, k.LowerTop) << k.Y;
        EXPECT_EQ(r.LowerHeight, k.Lower) << k.Y;
    }
}

TEST(SplitterBox, AddingAPaneAndDraggingItsBand) {
    TMySplitterBox box;
    box.SetSplitterSize(2);
    box.resize(400, 302);
    TMyPane* top = box.AddPane(0);
    box.ProportionalResize();
    EXPECT_EQ(top->height(), 302);
    TMyPane* low = box.AddPane(100, 48);
    box.ProportionalResize();
    // The new pane asks for 100 of the 300 left beside the band, so the first one's ratio drops
    // from the whole to two thirds.
    EXPECT_NEAR(top->Ratio, 2.0 / 3, 1e-9);
    EXPECT_EQ(top->height(), 200);
    EXPECT_EQ(low->y(), 202);
    EXPECT_EQ(low->height(), 100);

    int moved = 0;
    box.OnSplitterMoved = [&] { ++moved; };
    box.show();
    // The band covers rows 200 and 201, so this press lands on it; moving up by 50 takes the top
    // pane from 200 to 150.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(50, 201));
    EXPECT_TRUE(box.Dragging());
    QTest::mouseMove(&box, QPoint(50, 151));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(50, 151));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(top->height(), 150);
    EXPECT_EQ(low->y(), 152);
    EXPECT_EQ(low->height(), 150);
    EXPECT_NEAR(low->Ratio, 0.5, 1e-9);

    // A squeeze below the minimums and back keeps the proportions.
    box.resize(400, 60);
    // At a height of 60 each half would be 29, under the lower pane's minimum of 48. Getting 150
    // back shows that the squeezed heights did not overwrite the ratios.
    box.resize(400, 302);
    EXPECT_EQ(top->height(), 150);
    box.DeletePane(low);
    box.ProportionalResize();
    EXPECT_EQ(top->height(), 302);
}
