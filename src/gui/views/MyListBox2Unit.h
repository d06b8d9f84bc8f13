#pragma once

#include "gui/views/ScrollBoxUnit.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace torvex {

class TMyListBox2;

class TMyListItem final {
public:
    QString Text;
    int Height = 0;
    void* ItemObject = nullptr;  // the owner's, not owned

    bool Selected() const { return IsSelected; }
    int Index() const;
    TMyListBox2* ListBox() const { return Owner; }

private:
    friend class TMyListItems;
    friend class TMyListBox2;
    TMyListBox2* Owner = nullptr;
    bool IsSelected = false;
};

// The items of a list box; every change lays the list out again.
class TMyListItems final {
public:
    explicit TMyListItems(TMyListBox2* owner) : Owner(owner) {}
    TMyListItems(const TMyListItems&) = delete;
    TMyListItems& operator=(const TMyListItems&) = delete;

    TMyListItem* Add();
    TMyListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(Items.size()); }
    TMyListItem* operator[](int index) const { return Items[static_cast<size_t>(index)].get(); }
    int IndexOf(const TMyListItem* item) const;
    // Copies texts, heights and owner objects.
    void Assign(const TMyListItems& from);

private:
    friend class TMyListBox2;
    void Changed();
    TMyListBox2* Owner;
    std::vector<std::unique_ptr<TMyListItem>> Items;
};

// An owner-drawn list of text items of individual heights, with a selected
// item, keyboard navigation, incremental search by typing and selection by
// dragging with automatic scrolling.
class TMyListBox2 : public TCustomScrollBox {
    Q_OBJECT
public:
    enum TBorderStyle { bsNone, bsSingle };

    explicit TMyListBox2(QWidget* parent = nullptr);
    ~TMyListBox2() override;

    TMyListItems& Items() { return *ItemList; }
    const TMyListItems& Items() const { return *ItemList; }
    void SetItems(const TMyListItems& from) { ItemList->Assign(from); }

    TBorderStyle BorderStyle() const { return Border; }
    void SetBorderStyle(TBorderStyle style);

    TMyListItem* SelectedItem() const { return Selected; }
    void SetSelectedItem(TMyListItem* item);
    int SelectedIndex() const;

    void RemeasureItems();
    QRect ItemRect(int index) const;
    int ItemAtPoint(QPoint point) const;
    void MakeVisible(TMyListItem* item, bool centre);

    int DefaultItemHeight() const;
    int VisibleHeight() const;
    // The width items are measured at: the full client width during the
    // first pass, without the vertical bar once it shows.
    int MeasureWidth() const { return MeasuringWidth > 0 ? MeasuringWidth : ClientWidth(); }

    // The auto-scroll timer of a drag, or null; TimerTick is what it runs.
    QTimer* AutoScrollTimer() const { return ScrollTimer; }
    void AutoScrollTick();

    std::function<void(TMyListBox2&, TMyListItem&, int& height)> OnMeasureItem;
    // Draws one item; the painter's brush and pen hold the background and
    // text colours for the item's state.
    std::function<void(TMyListBox2&, TMyListItem&, QPainter&, const QRect&)> OnCustomDrawItem;
    std::function<void(TMyListBox2&)> OnClick;
    std::function<void(TMyListBox2&)> OnDblClick;

    int LineCount() const override { return ItemList->Count(); }
    int ContentWidth() const override { return 1; }
    int MaxTopLine() const override;
    int MaxLeftPos() const override { return 0; }
    int PageUpLine() const override;
    int PageDownLine() const override;

protected:
    void PaintContent(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TMyListItems;
    void ItemsChanged();
    void ItemGone(TMyListItem* item);
    void SelectAndReveal(int index);
    bool Search(const QString& typed);
    int HeightsBefore(int index) const;
    int LineAtPixel(int y) const;
    void MeasureAll(int width);
    void FreeTimer();

    std::unique_ptr<TMyListItems> ItemList;
    TMyListItem* Selected = nullptr;
    TBorderStyle Border = bsSingle;
    QString SearchText;
    std::int64_t LastKeyMs = 0;
    QTimer* ScrollTimer = nullptr;
    int LastMouseY = 0;
    int MeasuringWidth = 0;
};

}  // namespace torvex
