#pragma once

// A panel with a header strip whose button collapses it to the header (in
// height with the header on top, in width with the header on the left) and
// expands it again, in CollapseSteps synchronous steps.

#include <QFrame>
#include <QPixmap>

#include <functional>
#include <vector>

namespace torvex {

enum class THeaderPosition { hpTop, hpLeft };

class TCollapsePanel final : public QFrame {
public:
    explicit TCollapsePanel(QWidget* parent = nullptr);

    bool Collapsed() const { return FCollapsed; }
    // A different value runs the animation (ignored while one runs).
    void SetCollapsed(bool collapsed);
    int CollapseSteps() const { return FSteps; }
    void SetCollapseSteps(int steps) { FSteps = std::max(0, steps); }
    int CollapseDelay() const { return FDelay; }
    void SetCollapseDelay(int ms) { FDelay = std::max(0, ms); }
    int HeaderSize() const { return FHeaderSize; }
    void SetHeaderSize(int size);
    THeaderPosition HeaderPosition() const { return FPosition; }
    void SetHeaderPosition(THeaderPosition position);
    QColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(const QColor& colour);
    void SetMinButtonGlyph(const QPixmap& glyph);
    void SetMaxButtonGlyph(const QPixmap& glyph);
    int ExpandedSize() const { return FExpandedSize; }

    std::function<void(TCollapsePanel&)> OnCollapseExpand;

    QRect HeaderRect() const;
    QRect ButtonRect() const;
    // The sizes the panel passes through, the final one last.
    static std::vector<int> CollapseSizes(int expanded, int header, int steps, bool collapsing);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool FCollapsed = false;
    bool FBusy = false;
    int FSteps = 0, FDelay = 0, FHeaderSize = 20, FExpandedSize = 0;
    THeaderPosition FPosition = THeaderPosition::hpTop;
    QColor FHeaderColor{45, 111, 191};
    QPixmap FMinGlyph, FMaxGlyph;
    int CurrentSize() const;
    void ApplySize(int size);
};

}  // namespace torvex
