/*
 * Gives a list whose entries are measured and painted by two callbacks the owner sets, MeasureItem
 * and DrawItem. The delegate installed by the constructor calls them with the row number when Qt
 * lays out or paints an entry. Heights are asked for during layout, so the owner calls Remeasure
 * once MeasureItem would answer differently. The mouse handlers use EntryAt to tell an entry from
 * the empty space.
 */
#include "gui/app/ListBoxEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace torvex {

namespace {

class TListBoxExDelegate final : public QStyledItemDelegate {
public:
    explicit TListBoxExDelegate(TListBoxEx* list) : QStyledItemDelegate(list), List(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int h = List->MeasureItem ? List->MeasureItem(index.row()) : 16;
        // An option without a usable width takes the viewport's width: with no MeasureItem, a rect
        // 0 wide in a 200 pixel viewport gives 200 by 16.
        return {option.rect.width() > 0 ? option.rect.width() : List->viewport()->width(), h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // Saved and restored around DrawItem so that its painter changes do not reach the focus
        // rectangle or the next entry.
        p->save();
        p->setFont(List->font());
        if (selected) {
            p->setBrush(pal.color(QPalette::Highlight));
            p->setPen(pal.color(QPalette::HighlightedText));
        } else {
            p->setBrush(pal.color(QPalette::Base));
            p->setPen(pal.color(QPalette::Text));
        }
        if (List->DrawItem)
            List->DrawItem(*p, index.row(), option.rect, selected);
        p->restore();
        if (List->FocusRectEnabled() && (option.state & QStyle::State_HasFocus)) {
            p->save();
            QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            // A one pixel outline extends one pixel past the given width and height, so the rect
            // is shrunk to stay inside the entry.
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
            p->restore();
        }
    }

private:
    TListBoxEx* List;
};

}  // namespace

TListBoxEx::TListBoxEx(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TListBoxExDelegate(this));
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
}

void TListBoxEx::SetFocusRectEnabled(bool value) {
    if (FocusRect == value)
        return;
    FocusRect = value;
    viewport()->update();
}

void TListBoxEx::Remeasure() {
    doItemsLayout();
    viewport()->update();
}

int TListBoxEx::EntryAt(const QPoint& pos) const {
    const QModelIndex i = indexAt(pos);
    return i.isValid() ? i.row() : -1;
}

void TListBoxEx::mousePressEvent(QMouseEvent* event) {
    if (EntryAt(event->position().toPoint()) < 0) {
        // Below the entries: nothing stays selected for the commands.
        clearSelection();
        // Clearing the selection does not reset the current row, which would still name an entry.
        setCurrentRow(-1);
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    QListWidget::mousePressEvent(event);
}

void TListBoxEx::mouseReleaseEvent(QMouseEvent* event) {
    // A press on an entry that is released on empty space also ends with nothing selected.
    if (EntryAt(event->position().toPoint()) < 0) {
        clearSelection();
        setCurrentRow(-1);
    }
    QListWidget::mouseReleaseEvent(event);
}

}  // namespace torvex
