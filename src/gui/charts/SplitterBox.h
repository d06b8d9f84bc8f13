#pragma once

#include "core/charts/MyChartMath.h"

#include <QWidget>

#include <functional>
#include <vector>

// Panes stacked top to bottom with a splitter band between two of them; each
// pane keeps its share of the height (its ratio), so the box re-proportions
// them when it is resized and the user drags the bands.
namespace torvex {

class TMyPane final : public QWidget {
    Q_OBJECT
public:
    explicit TMyPane(QWidget* parent = nullptr);
    int MinPaneSize = 30;
    double Ratio = 0;  // height / (box height - (panes - 1) x splitter size)
    // The widget that fills the pane (owned by the pane).
    QWidget* Content() const { return FContent; }
    void SetContent(QWidget* w);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* FContent = nullptr;
};

class TMySplitterBox final : public QWidget {
    Q_OBJECT
public:
    explicit TMySplitterBox(QWidget* parent = nullptr);

    int SplitterSize() const { return FSplitterSize; }
    void SetSplitterSize(int v);
    TColor SplitterColor = clSilver;
    TColor SplitterMoveColor = clGray;

    int PaneCount() const { return static_cast<int>(FPanes.size()); }
    TMyPane* Panes(int i) const { return FPanes.at(static_cast<std::size_t>(i)); }
    int IndexOfPane(const TMyPane* p) const;
    // The pane whose content is `w`, or null.
    TMyPane* PaneOf(const QWidget* w) const;
    // A new pane of `height` at the bottom: the others give up their share.
    TMyPane* AddPane(int height, int minSize = 30);
    // Frees the pane (and its content).
    void DeletePane(TMyPane* p);
    // Heights from the ratios for the box's height; panes placed top down.
    void ProportionalResize();

    std::function<void()> OnSplitterMoved;

    // The layout arithmetic, for a box of `boxHeight`: each pane's height.
    static std::vector<int> PaneHeights(int boxHeight, int splitter, std::vector<double> ratios,
                                        const std::vector<int>& minSizes);
    // Where the upper pane of a dragged band ends when released at `y`:
    // its new height and the lower pane's.
    struct TDragResult {
        int UpperHeight;
        int LowerTop;
        int LowerHeight;
    };
    static TDragResult DragTo(int upperTop, int upperMin, int lowerBottom, int lowerMin, int splitter,
                              int y);
    bool Dragging() const { return FDragIndex >= 0; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int FSplitterSize = 4;
    std::vector<TMyPane*> FPanes;
    int FDragIndex = -1;  // the band below pane FDragIndex
    QWidget* FMoveBar;    // follows the mouse while a band is dragged
    void SetPaneGeometry(TMyPane* p, int top, int height, bool keepRatio);
    int Available() const;
    int BandAt(int y) const;
    int ClampDrag(int y) const;
};

}  // namespace torvex
