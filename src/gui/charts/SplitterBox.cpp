/*
 * Lays out panes vertically with splitter bands between them and lets the user drag a band to
 * share height between its two neighbours. The ratios are the lasting state: every layout runs
 * ratios through PaneHeights and sets geometry without touching them, while a finished drag sets
 * geometry first and derives new ratios from it. Adding or deleting a pane changes just the list
 * and the ratios, so positions follow at the next ProportionalResize. During a drag FDragIndex
 * names the band and a separate bar follows the mouse; the panes stay put until the button is
 * released.
 */
#include "gui/charts/SplitterBox.h"

#include "gui/charts/MyChartUnit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace torvex {

TMyPane::TMyPane(QWidget* parent) : QWidget(parent) {}

// Reparenting makes the pane the owner of w, and resizeEvent then keeps w at the pane's full size.
// A null w just clears the pointer.
void TMyPane::SetContent(QWidget* w) {
    FContent = w;
    if (w) {
        w->setParent(this);
        w->setGeometry(rect());
        w->show();
    }
}

void TMyPane::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (FContent)
        FContent->setGeometry(rect());
}

TMySplitterBox::TMySplitterBox(QWidget* parent) : QWidget(parent) {
    FMoveBar = new QWidget(this);
    // A plain QWidget paints its palette's Window colour only with auto-fill on; mousePressEvent
    // sets that colour for each drag.
    FMoveBar->setAutoFillBackground(true);
    FMoveBar->hide();
    // Without tracking, moves with no button held would not arrive and the cursor could not change
    // over a band.
    setMouseTracking(true);
}

void TMySplitterBox::SetSplitterSize(int v) {
    if (v < 0 || v == FSplitterSize)
        return;
    FSplitterSize = v;
    ProportionalResize();
}

int TMySplitterBox::IndexOfPane(const TMyPane* p) const {
    const auto it = std::find(FPanes.begin(), FPanes.end(), p);
    return it == FPanes.end() ? -1 : static_cast<int>(it - FPanes.begin());
}

TMyPane* TMySplitterBox::PaneOf(const QWidget* w) const {
    for (TMyPane* p : FPanes)
        if (p->Content() == w)
            return p;
    return nullptr;
}

// Height left for panes once the bands are taken off: a box of 308 with 3 panes and bands of 4
// leaves 300.
int TMySplitterBox::Available() const {
    return height() - (PaneCount() - 1) * FSplitterSize;
}

void TMySplitterBox::SetPaneGeometry(TMyPane* p, int top, int h, bool keepRatio) {
    p->setGeometry(0, top, width(), h);
    const int avail = Available();
    // Laying out from the ratios keeps them: a box squeezed to its panes'
    // minimum sizes for a moment must not forget the user's proportions.
    if (!keepRatio && avail > 0)
        p->Ratio = static_cast<double>(h) / avail;
}

// Each pane gets its rounded share but no less than its minimum, and the overshoot is then taken
// back. For a box of 104, a band of 4, ratios 0.9 and 0.1 and minimums of 30, avail is 100, the
// first pass gives 90 and 30, the excess is 20, and the result is 70 and 30. minSizes needs an
// entry for each ratio.
std::vector<int> TMySplitterBox::PaneHeights(int boxHeight, int splitter, std::vector<double> ratios,
                                             const std::vector<int>& minSizes) {
    const std::size_t n = ratios.size();
    std::vector<int> heights(n, 0);
    if (n == 0)
        return heights;
    // A single pane fills the box, whatever its ratio or minimum size.
    if (n == 1) {
        heights[0] = std::max(0, boxHeight);
        return heights;
    }
    const double sum = std::accumulate(ratios.begin(), ratios.end(), 0.0);
    // Ratios need not add up to 1 after a pane is deleted or squeezed, so they are scaled here, on
    // a copy. A sum of zero is left alone and gives every pane its minimum.
    if (sum > 0 && std::fabs(sum - 1) > 1e-12)
        for (double& r : ratios)
            r /= sum;
    const int avail = boxHeight - static_cast<int>(n - 1) * splitter;
    for (std::size_t i = 0; i < n; ++i)
        heights[i] = std::max(minSizes[i], static_cast<int>(std::lround(avail * ratios[i])));
    int excess = std::accumulate(heights.begin(), heights.end(), 0) + static_cast<int>(n - 1) * splitter -
                 boxHeight;
    // Space is taken from the bottom pane upwards, never below a minimum. If all panes reach their
    // minimum, the total stays taller than the box.
    for (std::size_t i = n; i-- > 0 && excess > 0;) {
        const int take = std::min(excess, heights[i] - minSizes[i]);
        if (take > 0) {
            heights[i] -= take;
            excess -= take;
        }
    }
    return heights;
}

void TMySplitterBox::ProportionalResize() {
    std::vector<double> ratios;
    std::vector<int> mins;
    for (TMyPane* p : FPanes) {
        ratios.push_back(p->Ratio);
        mins.push_back(p->MinPaneSize);
    }
    const auto heights = PaneHeights(height(), FSplitterSize, ratios, mins);
    int top = 0;
    for (std::size_t i = 0; i < FPanes.size(); ++i) {
        SetPaneGeometry(FPanes[i], top, heights[i], true);
        top += heights[i] + FSplitterSize;
    }
    update();
}

TMyPane* TMySplitterBox::AddPane(int h, int minSize) {
    // The panes there give up the new pane's share, keeping their proportions.
    const int avail = height() - PaneCount() * FSplitterSize;
    // With one pane in a box of 304 and bands of 4, avail is 300, counting the band the new pane
    // brings; h = 100 gives a share of 1/3 and the old pane drops to 2/3.
    const double share = avail > 0 ? static_cast<double>(h) / avail : 0;
    double sum = 0;
    for (TMyPane* p : FPanes)
        sum += p->Ratio;
    const double target = std::max(0.0, 1 - share);
    for (TMyPane* p : FPanes)
        p->Ratio = sum > 0 ? p->Ratio * target / sum : 0;
    auto* pane = new TMyPane(this);
    pane->MinPaneSize = minSize;
    // The first pane takes the whole box, so h has no effect on it.
    pane->Ratio = FPanes.empty() ? 1 : share;
    FPanes.push_back(pane);
    pane->show();
    // A new child widget is stacked above its siblings, so the bar is lifted back over the panes.
    FMoveBar->raise();
    return pane;
}

void TMySplitterBox::DeletePane(TMyPane* p) {
    const auto it = std::find(FPanes.begin(), FPanes.end(), p);
    if (it == FPanes.end())
        return;
    FPanes.erase(it);
    delete p;
}

void TMySplitterBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ProportionalResize();
}

void TMySplitterBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The bands are simply the parts of this background that the panes leave uncovered.
    p.fillRect(rect(), ToQColor(SplitterColor));
}

int TMySplitterBox::BandAt(int y) const {
    for (std::size_t i = 0; i + 1 < FPanes.size(); ++i) {
        // QRect::bottom() is the last row inside the pane, hence the + 1: a pane at 0 with height
        // 50 has its band of 4 on rows 50 to 53.
        const int top = FPanes[i]->geometry().bottom() + 1;
        if (y >= top && y < top + FSplitterSize)
            return static_cast<int>(i);
    }
    return -1;
}

// Limits the band's centre so that both neighbours keep their minimum. With the upper pane at 0,
// the lower at 54 with height 50, minimums of 30 and a band of 4, y stays within 32 to 72. Needs a
// drag in progress, as FDragIndex is used as an index.
int TMySplitterBox::ClampDrag(int y) const {
    const TMyPane* upper = FPanes[static_cast<std::size_t>(FDragIndex)];
    const TMyPane* lower = FPanes[static_cast<std::size_t>(FDragIndex) + 1];
    const int half = FSplitterSize / 2;
    const int lo = upper->y() + upper->MinPaneSize + half;
    const int hi = lower->y() + lower->height() + half - lower->MinPaneSize - FSplitterSize;
    // std::clamp requires its low bound not to exceed the high one, which fails when both minimums
    // do not fit.
    return std::clamp(y, lo, std::max(lo, hi));
}

TMySplitterBox::TDragResult TMySplitterBox::DragTo(int upperTop, int upperMin, int lowerBottom, int lowerMin,
                                                   int splitter, int y) {
    TDragResult r;
    const int half = splitter / 2;
    // y is the band's centre. With y = 72 and the panes described at ClampDrag, the upper height
    // is 70, the lower pane starts at 74 and keeps 30. When space is short the upper minimum wins.
    r.UpperHeight = std::max(upperMin, std::min(y - half, lowerBottom - lowerMin - splitter) - upperTop);
    r.LowerTop = upperTop + r.UpperHeight + splitter;
    r.LowerHeight = std::max(lowerMin, lowerBottom - r.LowerTop);
    return r;
}

void TMySplitterBox::mousePressEvent(QMouseEvent* e) {
    const int band = e->button() == Qt::LeftButton ? BandAt(e->position().toPoint().y()) : -1;
    if (band < 0) {
        QWidget::mousePressEvent(e);
        return;
    }
    FDragIndex = band;
    QPalette pal = FMoveBar->palette();
    pal.setColor(QPalette::Window, ToQColor(SplitterMoveColor));
    FMoveBar->setPalette(pal);
    FMoveBar->setGeometry(0, ClampDrag(e->position().toPoint().y()) - FSplitterSize / 2, width(),
                          std::max(1, FSplitterSize));
    FMoveBar->show();
    FMoveBar->raise();
}

void TMySplitterBox::mouseMoveEvent(QMouseEvent* e) {
    const int y = e->position().toPoint().y();
    if (FDragIndex < 0) {
        setCursor(BandAt(y) >= 0 ? Qt::SplitVCursor : Qt::ArrowCursor);
        return;
    }
    FMoveBar->move(0, ClampDrag(y) - FSplitterSize / 2);
}

void TMySplitterBox::mouseReleaseEvent(QMouseEvent* e) {
    if (FDragIndex < 0) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    TMyPane* upper = FPanes[static_cast<std::size_t>(FDragIndex)];
    TMyPane* lower = FPanes[static_cast<std::size_t>(FDragIndex) + 1];
    // Both panes are measured before either is moved, and passing false below turns the new
    // heights into their ratios.
    const TDragResult r = DragTo(upper->y(), upper->MinPaneSize, lower->y() + lower->height(),
                                 lower->MinPaneSize, FSplitterSize, ClampDrag(e->position().toPoint().y()));
    SetPaneGeometry(upper, upper->y(), r.UpperHeight, false);
    SetPaneGeometry(lower, r.LowerTop, r.LowerHeight, false);
    // Cleared before the callback, so that Dragging() is already false when OnSplitterMoved runs.
    FDragIndex = -1;
    FMoveBar->hide();
    update();
    if (OnSplitterMoved)
        OnSplitterMoved();
}

}  // namespace torvex
