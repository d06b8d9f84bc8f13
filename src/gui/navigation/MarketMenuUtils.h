#pragma once

#include "core/desk/MarketMenuModel.h"
#include "gui/views/MyListBox2Unit.h"

#include <QWidget>

#include <functional>

namespace torvex {

// The "Current Events" tree: the path walked so far, the events and markets
// under it and the "My Markets" row, each an owner-drawn list. The tree, its
// loading and its rules live in the TMarketMenuModel it is given (the desk's);
// this draws it and hands it the clicks.
class TMarketMenu : public QWidget {
    Q_OBJECT
public:
    explicit TMarketMenu(TMarketMenuModel& model, QWidget* parent = nullptr);
    ~TMarketMenu() override;

    TMarketMenuModel& Model() { return Menu; }

    TMyListBox2* PathList() const { return Path; }
    TMyListBox2* ItemsList() const { return Items; }
    TMyListBox2* MyMarketsList() const { return MyList; }

    // The "-" button of an items row in the My Markets view, in the list's
    // viewport; empty elsewhere.
    QRect RemoveButtonRect(int index) const;
    // A row's text as shown: the doubled "&" of the rows once.
    static QString ShownText(const QString& rowText);

    QSize sizeHint() const override { return {100, 300}; }

signals:
    // A load a click started could not begin ("BFAPI not assigned").
    void Error(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Guarded(const std::function<void()>& fn);
    void Rebuild(bool keepScroll, bool scrollToSelected);
    void LayOutFixedLists();
    bool InMyMarketsView() const;
    int TypeBoxWidth() const;
    int WrappedHeight(const QString& text, int width, bool bold) const;
    void MeasureFramed(TMyListBox2& list, TMyListItem& item, int& height, int extra);
    void DrawFramed(TMyListBox2& list, TMyListItem& item, QPainter& p, const QRect& r);
    void MeasureRow(TMyListItem& item, int& height);
    void DrawRow(TMyListItem& item, QPainter& p, const QRect& r);

    TMarketMenuModel& Menu;
    TMyListBox2* Path;
    TMyListBox2* Items;
    TMyListBox2* MyList;
    std::uint64_t ScrollRequest = 0;
};

}  // namespace torvex
