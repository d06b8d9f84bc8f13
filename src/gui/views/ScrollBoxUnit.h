#pragma once

#include "gui/views/CtrlUtils.h"

#include <QAbstractScrollArea>

class QPainter;

namespace torvex {

// A control that scrolls by whole lines and keeps its scroll bars in step.
// Descendants say how many lines there are and how far one may scroll; the
// bars follow: vertical maximum LineCount - 1 with a page that leaves
// MaxTopLine as the last position, likewise horizontally.
class TCustomScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCustomScrollBox(QWidget* parent = nullptr);

    int TopLine() const { return Top; }
    int LeftPos() const { return Left; }

    // Recomputes both bars; after every resize and every change of the lines.
    void UpdateScrollBars();

    // (LeftPos, TopLine); setting clamps each to its maximum.
    QPoint ScrollPos() const { return {Left, Top}; }
    void SetScrollPos(QPoint pos);

    // The scroll requests a bar, the keys or the wheel make.
    enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scThumbPosition, scThumbTrack, scOther };
    void VScroll(TScrollCode code, int pos = 0);
    void HScroll(TScrollCode code, int pos = 0);

    // The bars as range, page and position (maximum is inclusive).
    struct TScrollInfo {
        int Min = 0, Max = 0, Page = 0, Pos = 0;
    };
    TScrollInfo VertInfo() const { return Vert; }
    TScrollInfo HorzInfo() const { return Horz; }

    int ClientHeight() const;
    int ClientWidth() const;

    virtual int PageUpLine() const;
    virtual int PageDownLine() const;
    virtual int LineCount() const = 0;
    virtual int ContentWidth() const = 0;
    virtual int MaxTopLine() const = 0;
    virtual int MaxLeftPos() const = 0;

protected:
    virtual void PaintContent(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void BarAction(bool vertical, int action);
    void ApplyBars();

    int Top = 0;
    int Left = 0;
    bool Updating = false;
    bool Applying = false;
    TScrollInfo Vert, Horz;
    TWheelNotches Wheel;
};

}  // namespace torvex
