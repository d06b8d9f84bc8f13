/*
 * Scroll positions here are item indexes, not pixels: TopLine is the first item shown, and pixel
 * places come from summing item heights from there. The item list calls ItemGone before it frees
 * an item, so the raw Selected pointer never outlives it, then Changed, which refits the scroll
 * bars and repaints. Navigation keys and typed search end in SelectAndReveal, which calls OnClick;
 * a mouse press selects at once, but OnClick waits for the release. ScrollTimer exists only while
 * a drag that began on an item lasts, so the mouse handlers test it as their drag flag.
 */
#include "gui/views/MyListBox2Unit.h"

#include "core/platform/Clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

// The clock value counts days, so this scales it to milliseconds and rounds to the nearest one.
std::int64_t NowMs() { return std::llround(Clock().Now().Value * TDateTime::MsPerDay); }

}  // namespace

// ---- Items ----

int TMyListItem::Index() const { return Owner ? Owner->Items().IndexOf(this) : -1; }

TMyListItem* TMyListItems::Add() { return Insert(Count()); }

TMyListItem* TMyListItems::Insert(int index) {
    // Out-of-range positions are pulled in: in a list of 4, -3 inserts at 0 and 99 appends at 4.
    index = std::clamp(index, 0, Count());
    auto item = std::make_unique<TMyListItem>();
    item->Owner = Owner;
    item->Height = Owner ? Owner->DefaultItemHeight() : 0;
    // Taken before the move empties `item`. The pointer stays valid while the vector grows, as
    // only the unique_ptrs are moved; Delete, Clear or Assign ends its life.
    TMyListItem* raw = item.get();
    Items.insert(Items.begin() + index, std::move(item));
    Changed();
    return raw;
}

void TMyListItems::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // Must come before the erase: afterwards this index names the next item, or none.
    if (Owner)
        Owner->ItemGone(Items[static_cast<size_t>(index)].get());
    Items.erase(Items.begin() + index);
    Changed();
}

void TMyListItems::Clear() {
    if (Items.empty())
        return;
    // Null tells the box that all its items are going.
    if (Owner)
        Owner->ItemGone(nullptr);
    Items.clear();
    Changed();
}

// Compares addresses, so two items with equal text stay distinct; null is never found and gives
// -1.
int TMyListItems::IndexOf(const TMyListItem* item) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void TMyListItems::Assign(const TMyListItems& from) {
    // Copying a list onto itself would otherwise clear the source before it is read.
    if (&from == this)
        return;
    if (Owner)
        Owner->ItemGone(nullptr);
    Items.clear();
    for (const auto& src : from.Items) {
        auto item = std::make_unique<TMyListItem>();
        // The selected flag is not copied, so the new items start unselected, in step with the
        // selection ItemGone has just dropped.
        item->Owner = Owner;
        item->Text = src->Text;
        item->Height = src->Height;
        item->ItemObject = src->ItemObject;
        Items.push_back(std::move(item));
    }
    Changed();
}

void TMyListItems::Changed() {
    if (Owner)
        Owner->ItemsChanged();
}

// ---- The list box ----

TMyListBox2::TMyListBox2(QWidget* parent)
    : TCustomScrollBox(parent), ItemList(std::make_unique<TMyListItems>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    SetBorderStyle(bsSingle);
    // PaintContent fills the whole client area itself.
    viewport()->setAutoFillBackground(false);
    setMouseTracking(false);
}

TMyListBox2::~TMyListBox2() {
    FreeTimer();
    Selected = nullptr;
    ItemList->Owner = nullptr;
}

void TMyListBox2::SetBorderStyle(TBorderStyle style) {
    Border = style;
    if (style == bsSingle)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::NoFrame);
}

void TMyListBox2::ItemsChanged() {
    // Comes first because it clamps the top line to the changed list; the repaint is only queued,
    // so several changes in a row can share one.
    UpdateScrollBars();
    viewport()->update();
}

// Leaves the item's own flag alone, since the item is about to be freed.
void TMyListBox2::ItemGone(TMyListItem* item) {
    if (!item || item == Selected)
        Selected = nullptr;
}

// Moves the flag from the old item to the new one; clearing before setting keeps a reselected item
// selected. Null just deselects. The item must belong to this box, and scrolling and repainting
// are left to the caller.
void TMyListBox2::SetSelectedItem(TMyListItem* item) {
    if (Selected)
        Selected->IsSelected = false;
    Selected = item;
    if (Selected)
        Selected->IsSelected = true;
}

int TMyListBox2::SelectedIndex() const { return Selected ? ItemList->IndexOf(Selected) : -1; }

int TMyListBox2::DefaultItemHeight() const { return QFontMetrics(font()).height(); }

// An index beyond the end gives the height of the whole list, which is what MaxTopLine asks for
// with the item count.
int TMyListBox2::HeightsBefore(int index) const {
    int sum = 0;
    for (int i = 0; i < index && i < ItemList->Count(); ++i)
        sum += (*ItemList)[i]->Height;
    return sum;
}

// Counts whole items only: with 30-pixel items and a client height of 100 it returns 90. It is 0
// when even the top item does not fit.
int TMyListBox2::VisibleHeight() const {
    const int c = ClientHeight();
    int sum = 0;
    for (int i = TopLine(); i < ItemList->Count(); ++i) {
        const int h = (*ItemList)[i]->Height;
        if (sum + h > c)
            break;
        sum += h;
    }
    return sum;
}

// Finds the first item from which all the rest fit, adding heights from the end. With ten 30-pixel
// items and a client height of 100, the sum reaches 120 at item 6, so the answer is 7 and items 7
// to 9 fill 90 pixels. An empty list gives 0.
int TMyListBox2::MaxTopLine() const {
    const int n = ItemList->Count();
    const int c = ClientHeight();
    if (HeightsBefore(n) <= c)
        return 0;
    int sum = 0;
    for (int k = n - 1; k >= 0; --k) {
        sum += (*ItemList)[k]->Height;
        if (sum > c)
            return std::min(k + 1, n - 1);  // a last item taller than the list still shows its top
    }
    return 0;
}

// Makes the present top item the last whole one on the new page. With 30-pixel items, a client
// height of 100 and top 5, items 5, 4 and 3 fit and 2 does not, so the result is 3. The `top - 1`
// bound still moves up one item when the top one alone is too tall.
int TMyListBox2::PageUpLine() const {
    const int c = ClientHeight();
    const int top = TopLine();
    int sum = 0;
    for (int k = std::min(top, ItemList->Count() - 1); k >= 0; --k) {
        sum += (*ItemList)[k]->Height;
        if (sum > c)
            return std::min({MaxTopLine(), k + 1, std::max(0, top - 1)});
    }
    return 0;
}

// The mirror of PageUpLine: the last whole item becomes the top. With ten 30-pixel items, a client
// height of 100 and top 0, the sum passes 100 at item 3, giving 2. The `top + 1` bound guarantees
// progress past a tall item, and maxTop caps it.
int TMyListBox2::PageDownLine() const {
    const int c = ClientHeight();
    const int top = TopLine();
    const int maxTop = MaxTopLine();
    int sum = 0;
    for (int k = top; k <= maxTop && k < ItemList->Count(); ++k) {
        sum += (*ItemList)[k]->Height;
        if (sum > c)
            return std::max({0, k - 1, std::min(maxTop, top + 1)});
    }
    return maxTop;
}

QRect TMyListBox2::ItemRect(int index) const {
    if (index < 0 || index >= ItemList->Count())
        return QRect(0, 0, 0, 0);
    const int top = HeightsBefore(index) - HeightsBefore(TopLine());
    return QRect(0, top, ClientWidth(), (*ItemList)[index]->Height);
}

// The lower edge of the client area is not tested, so a point below it can still hit an item that
// lies there; a point past the last item gives -1. An item of height 0 is never hit.
int TMyListBox2::ItemAtPoint(QPoint point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= ClientWidth())
        return -1;
    int y = 0;
    for (int i = TopLine(); i < ItemList->Count(); ++i) {
        const int h = (*ItemList)[i]->Height;
        if (point.y() >= y && point.y() < y + h)
            return i;
        y += h;
    }
    return -1;
}

// Here `y` counts from the top of the first item, not from the viewport. Past the end it gives the
// last item, and 0 for an empty list.
int TMyListBox2::LineAtPixel(int y) const {
    int sum = 0;
    for (int i = 0; i < ItemList->Count(); ++i) {
        sum += (*ItemList)[i]->Height;
        if (y < sum)
            return i;
    }
    return std::max(0, ItemList->Count() - 1);
}

void TMyListBox2::MakeVisible(TMyListItem* item, bool centre) {
    const int index = ItemList->IndexOf(item);
    // Also catches a null item, before its height is read below.
    if (index < 0)
        return;
    // Top and bottom pixel of the item, and the first visible pixel, all counted from the start of
    // the list.
    const int t = HeightsBefore(index);
    const int b = t + item->Height - 1;
    const int v = HeightsBefore(TopLine());
    const int c = ClientHeight();
    int top;
    // An item above the view becomes the top line; one below is brought in from the bottom edge.
    // With 30-pixel items, a client height of 100 and top 0, item 5 ends at pixel 179; pixel 79
    // lies in item 2, so the top becomes 3 and items 3 to 5 show. Centring instead starts half a
    // client height before the item.
    if (t < v)
        top = centre ? LineAtPixel(std::max(0, t - c / 2)) : index;
    else if (b - v <= c - 1)
        return;
    else
        top = centre ? LineAtPixel(std::max(0, b - c / 2))
                     : std::min(MaxTopLine(), LineAtPixel(std::max(0, b - c)) + 1);
    VScroll(scThumbPosition, top);
}

void TMyListBox2::MeasureAll(int width) {
    // While this is above zero MeasureWidth() returns it, so the handler measures at the width of
    // this pass and not at the present client width.
    MeasuringWidth = width;
    for (int i = 0; i < ItemList->Count(); ++i) {
        TMyListItem* item = (*ItemList)[i];
        // The handler gets the present height to start from, and an item it leaves alone keeps it.
        int h = item->Height;
        OnMeasureItem(*this, *item, h);
        item->Height = h;
    }
    MeasuringWidth = 0;
}

void TMyListBox2::RemeasureItems() {
    setUpdatesEnabled(false);
    // A guard object, so that updates are switched on again and the measuring width is reset even
    // if a measuring handler throws.
    struct TRedraw {
        TMyListBox2* Box;
        ~TRedraw() {
            Box->MeasuringWidth = 0;
            Box->setUpdatesEnabled(true);
            Box->viewport()->update();
        }
    } redraw{this};
    // First at the full width, as if no bar showed; again without the bar's
    // width when the items then need one.
    const int full = contentsRect().width();
    if (OnMeasureItem)
        MeasureAll(full);
    UpdateScrollBars();
    // A top line above 0 means the items do not all fit, so the vertical bar will take its share
    // of the width.
    if (MaxTopLine() > 0 && OnMeasureItem) {
        MeasureAll(full - verticalScrollBar()->sizeHint().width());
        UpdateScrollBars();
    }
}

void TMyListBox2::SelectAndReveal(int index) {
    if (index < 0 || index >= ItemList->Count())
        return;
    // Selection and scrolling come before OnClick, so the handler already sees the new state.
    SetSelectedItem((*ItemList)[index]);
    MakeVisible(Selected, false);
    if (OnClick)
        OnClick(*this);  // may rebuild the items: nothing below touches them
    UpdateScrollBars();
    viewport()->update();
}

void TMyListBox2::PaintContent(QPainter& p) {
    const QPalette pal = palette();
    const int c = ClientHeight();
    const int w = ClientWidth();
    p.setPen(pal.color(QPalette::Base));
    p.setBrush(pal.color(QPalette::Base));
    p.fillRect(QRect(0, 0, w, c), pal.color(QPalette::Base));
    p.setFont(font());
    int y = 0;
    // Stops at the first item that starts below the client area; a partly visible last one is
    // still drawn.
    for (int i = TopLine(); i < ItemList->Count() && y < c; ++i) {
        TMyListItem* item = (*ItemList)[i];
        const QRect r(-LeftPos(), y, w, item->Height);
        QColor back = pal.color(QPalette::Base);
        QColor text = pal.color(QPalette::Text);
        if (item->Selected()) {
            // The selection is highlighted only with the focus; without it the item gets the
            // button colour and keeps the normal text colour.
            if (hasFocus()) {
                back = pal.color(QPalette::Highlight);
                text = pal.color(QPalette::HighlightedText);
            } else {
                back = pal.color(QPalette::Button);
            }
        }
        // Keeps whatever a custom drawing handler does to the painter from reaching the next item.
        p.save();
        p.setBrush(back);
        p.setPen(text);
        if (OnCustomDrawItem) {
            OnCustomDrawItem(*this, *item, p, r);
        } else {
            p.fillRect(r, back);
            QString t = item->Text;
            // Leaves just the line feed, at which drawText breaks the line.
            t.replace("\r\n", "\n");
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, t);
        }
        p.restore();
        y += item->Height;
    }
}

void TMyListBox2::keyPressEvent(QKeyEvent* event) {
    const int count = ItemList->Count();
    // -1 with nothing selected: the navigation keys are then accepted but do nothing.
    const int sel = SelectedIndex();
    const int c = ClientHeight();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (sel > 0)
            SelectAndReveal(sel - 1);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (sel >= 0 && sel < count - 1)
            SelectAndReveal(sel + 1);
        event->accept();
        return;
    case Qt::Key_PageUp:
        if (sel > 0) {
            int target = 0;
            int sum = 0;
            // Looks for the item from which a page ends with the selected one: from 5, with
            // 30-pixel items and a client height of 100, it lands on 3. If the items above all
            // fit, the target stays 0.
            for (int k = sel; k >= 0; --k) {
                sum += (*ItemList)[k]->Height;
                if (sum > c) {
                    target = k + 1;
                    break;
                }
            }
            // A selected item taller than the client area stops the loop at once; the selection
            // must still move by one.
            if (target >= sel)
                target = sel - 1;
            SelectAndReveal(target);
        }
        event->accept();
        return;
    case Qt::Key_PageDown:
        if (sel >= 0 && sel < count - 1) {
            int target = count - 1;
            int sum = 0;
            // The same downwards: from 5, items 5 to 7 fit and 8 does not, so the target is 7.
            for (int k = sel; k < count; ++k) {
                sum += (*ItemList)[k]->Height;
                if (sum > c) {
                    target = k - 1;
                    break;
                }
            }
            if (target <= sel)
                target = sel + 1;
            SelectAndReveal(target);
        }
        event->accept();
        return;
    case Qt::Key_Home:
        if (sel > 0)
            SelectAndReveal(0);
        event->accept();
        return;
    case Qt::Key_End:
        if (sel >= 0 && sel < count - 1)
            SelectAndReveal(count - 1);
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    const bool backspace = event->key() == Qt::Key_Backspace;
    // Enter, Escape and Tab belong to the window, not to the search.
    if (typed.isEmpty() || (!backspace && (typed[0].category() == QChar::Other_Control))) {
        TCustomScrollBox::keyPressEvent(event);
        return;
    }
    // Backspace edits the search text but is still ignored, so the event can go on to the parent
    // widget.
    if (Search(backspace ? QString() : typed) && !backspace)
        event->accept();
    else
        event->ignore();
}

// Returns true when an item was selected; `typed` empty stands for backspace.
bool TMyListBox2::Search(const QString& typed) {
    const std::int64_t now = NowMs();
    // A pause of half a second starts a new search. Backspace after such a pause finds the text
    // empty and so goes to the first item.
    if (now - LastKeyMs >= 500)
        SearchText.clear();
    LastKeyMs = now;
    if (typed.isEmpty()) {
        if (!SearchText.isEmpty()) {
            // A character outside the basic plane takes two QChars, which must go together.
            const bool pair = SearchText.size() >= 2 && SearchText.back().isLowSurrogate();
            SearchText.chop(pair ? 2 : 1);
        }
    } else {
        SearchText += typed;
    }
    if (SearchText.isEmpty()) {
        if (ItemList->Count() > 0) {
            SelectAndReveal(0);
            return true;
        }
        return false;
    }
    // Searches from the top for the whole text typed so far, so pressing A twice quickly looks for
    // "aa" and not for the next item with "a". Text without a match is kept, and later letters add
    // to it.
    for (int i = 0; i < ItemList->Count(); ++i) {
        if ((*ItemList)[i]->Text.startsWith(SearchText, Qt::CaseInsensitive)) {
            SelectAndReveal(i);
            return true;
        }
    }
    return false;
}

void TMyListBox2::FreeTimer() {
    delete ScrollTimer;
    ScrollTimer = nullptr;
}

void TMyListBox2::mousePressEvent(QMouseEvent* event) {
    TCustomScrollBox::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        LastMouseY = pos.y();
        const int index = ItemAtPoint(pos);
        if (index >= 0) {
            SetSelectedItem((*ItemList)[index]);
            // A further press may come before the release, so an earlier timer is dropped before
            // its pointer is overwritten.
            FreeTimer();
            ScrollTimer = new QTimer(this);
            ScrollTimer->setInterval(300);
            connect(ScrollTimer, &QTimer::timeout, this, &TMyListBox2::AutoScrollTick);
            ScrollTimer->start();
        }
    }
    viewport()->update();
    event->accept();
}

void TMyListBox2::mouseMoveEvent(QMouseEvent* event) {
    TCustomScrollBox::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !ScrollTimer)
        return;
    const int y = event->position().toPoint().y();
    LastMouseY = y;
    const int visible = VisibleHeight();
    if (y >= 0 && y < visible) {
        // A fixed x keeps the selection following the mouse when it strays sideways out of the
        // list.
        const int index = ItemAtPoint(QPoint(1, y));
        if (index >= 0)
            SetSelectedItem((*ItemList)[index]);
        viewport()->update();
        return;
    }
    const int rowHeight = std::max(1, DefaultItemHeight());
    // Whole rows beyond the edge set the speed: with 15-pixel rows, 45 pixels above the list is 3
    // rows, so a tick comes every 75 ms.
    const int d = y < 0 ? -y / rowHeight : (y - visible) / rowHeight;
    ScrollTimer->setInterval(d == 0 ? 300 : d <= 2 ? 150 : d <= 4 ? 75 : 37);
}

void TMyListBox2::mouseReleaseEvent(QMouseEvent* event) {
    TCustomScrollBox::mouseReleaseEvent(event);
    if (!ScrollTimer)
        return;
    // Ends the drag before OnClick runs. Selected is tested as the items may have been removed
    // during the drag.
    FreeTimer();
    if (Selected && OnClick)
        OnClick(*this);
}

void TMyListBox2::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so it is handled as one. On an item the
    // usual order is OnClick, OnDblClick, then OnClick again at the second release.
    mousePressEvent(event);
    if (OnDblClick)
        OnDblClick(*this);
}

// Carries the drag on while the mouse rests outside the items, when no move events come; it works
// from the last known y.
void TMyListBox2::AutoScrollTick() {
    if (!ScrollTimer)
        return;
    const int y = LastMouseY;
    const int visible = VisibleHeight();
    const int top = TopLine();
    if (y < 0) {
        if (top > 0 && top < ItemList->Count()) {
            // Selects the item just above the view, which the scroll then makes the top line.
            SetSelectedItem((*ItemList)[top - 1]);
            VScroll(scLineUp);
        }
    } else if (y < visible) {
        ScrollTimer->setInterval(300);
        return;
    } else {
        // The last completely visible item, at least the top one.
        int last = top;
        int sum = 0;
        for (int i = top; i < ItemList->Count(); ++i) {
            sum += (*ItemList)[i]->Height;
            if (sum > ClientHeight())
                break;
            last = i;
        }
        if (last + 1 < ItemList->Count()) {
            // With 30-pixel items, a client height of 100 and top 2, the last whole item is 4;
            // item 5 is selected and the top becomes 3.
            SetSelectedItem((*ItemList)[last + 1]);
            VScroll(scLineDown);
        }
    }
    viewport()->update();
}

void TMyListBox2::focusInEvent(QFocusEvent* event) {
    TCustomScrollBox::focusInEvent(event);
    // The colour of the selected item depends on the focus.
    viewport()->update();
}

void TMyListBox2::focusOutEvent(QFocusEvent* event) {
    TCustomScrollBox::focusOutEvent(event);
    viewport()->update();
}

void TMyListBox2::changeEvent(QEvent* event) {
    TCustomScrollBox::changeEvent(event);
    // Item heights stay as they were; RemeasureItems is what asks for new ones.
    if (event->type() == QEvent::FontChange)
        viewport()->update();
}

}  // namespace torvex
