#pragma once

// The "My Bets" tab: the pending, unmatched and matched lists stacked with
// their headers and splitters, painted from the rows the desk pushes in.
// Selection, focus and the popup's commands go out as signals.

#include "core/desk/BetsRefresh.h"

#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace torvex {

class TBetsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TBetsPanel(QWidget* parent = nullptr);

    // Shows a list's rows (their drawings, cells, height and selection).
    void SetRows(TBetList list, const TBetListView& rows);
    const TBetListView& Rows(TBetList list) const;
    // After each market refresh and when "Bet Info" changes; "Bet Info" also
    // scrolls to the top.
    void ApplyRowHeights(bool scrollToTop = false);
    // "Matched Bets".
    void SetMatchedVisible(bool visible);
    // Splitter2Pos (pending) and Splitter1Pos (matched).
    void SetPanelHeights(int pending, int matched);
    int PendingHeight() const;
    int MatchedHeight() const;

    QTreeWidget* List(TBetList list) const;
    // The list that had the focus last, for the commands.
    TBetList FocusedList() const { return Focused; }
    bool HasFocusedList() const { return FocusSeen; }

    // The lists' shared popup: "Amend Bet...", "Cancel Selected", "Cancel All".
    QMenu* PopupMenu() const { return Popup; }

signals:
    void AmendBetRequested();
    void CancelSelectedRequested();
    void CancelAllRequested();
    void ListFocused(TBetList list);
    void SelectionChanged(TBetList list, const std::vector<int>& rows);
    void PanelHeightsChanged(int pending, int matched);
    void RowDoubleClicked(TBetList list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBetListView Views[3];
    QSplitter* Splitter = nullptr;
    QMenu* Popup = nullptr;
    QWidget* Panels[3] = {};
    QTreeWidget* Lists[3] = {};
    TBetList Focused = TBetList::Unmatched;
    bool FocusSeen = false;
    bool Loading = false;

    QWidget* MakePanel(TBetList list, const char* header);
    void ReadSelection(TBetList list);
    void ShowPopup(TBetList list, const QPoint& at);
};

}  // namespace torvex
