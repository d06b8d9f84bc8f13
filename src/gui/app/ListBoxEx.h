#pragma once

// An owner-drawn list of entries of different heights: the owner measures and
// paints each entry, the list prepares the painter (its font, the highlight
// colours of a selected entry) and draws the focus rectangle of the focused
// entry only while FocusRectEnabled is set. A press below the last entry
// clears the selection.

#include <QListWidget>

#include <functional>

class QPainter;

namespace torvex {

class TListBoxEx : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(bool FocusRectEnabled READ FocusRectEnabled WRITE SetFocusRectEnabled)
public:
    explicit TListBoxEx(QWidget* parent = nullptr);

    bool FocusRectEnabled() const { return FocusRect; }
    // A different value repaints.
    void SetFocusRectEnabled(bool value);

    // The entry's height in pixels; unset: 16.
    std::function<int(int index)> MeasureItem;
    // Paints the entry into `rect`; the painter comes with the list's font
    // and, for a selected entry, the highlight colours as pen and brush.
    std::function<void(QPainter& painter, int index, const QRect& rect, bool selected)> DrawItem;

    // Measures every entry anew (after the owner's data changed).
    void Remeasure();
    // The entry under a point of the viewport; -1 for none.
    int EntryAt(const QPoint& pos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FocusRect = false;
};

}  // namespace torvex
