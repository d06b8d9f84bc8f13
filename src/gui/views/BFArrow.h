#pragma once

// A small blue square button with a white arrow (head and bar), pointing
// left, right, up or down; Edges leaves a white pixel line on those sides.

#include <QWidget>

#include <functional>

namespace torvex {

enum class TArrowDirection { adLeft, adRight, adTop, adBottom };
enum TEdge : unsigned { edLeft = 1, edTop = 2, edRight = 4, edBottom = 8 };

class TBFArrow final : public QWidget {
public:
    explicit TBFArrow(QWidget* parent = nullptr);

    TArrowDirection ArrowDirection() const { return FDirection; }
    void SetArrowDirection(TArrowDirection direction);
    unsigned Edges() const { return FEdges; }
    void SetEdges(unsigned edges);

    std::function<void(TBFArrow&)> OnClick;

    // The picture drawn at DrawOrigin() for the current size, direction and edges.
    QImage ArrowImage() const;
    QPoint DrawOrigin() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TArrowDirection FDirection = TArrowDirection::adLeft;
    unsigned FEdges = 0;
};

}  // namespace torvex
