#pragma once

// The "My Bets" tab: the pending, unmatched and matched lists stacked with
// their headers and splitters, painted from the rows the bets refresher
// holds. Selection goes back to the refresher so that a refill keeps it; the
// popup's commands go out through the slots below.

#include "core/desk/BetsRefresh.h"

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace torvex {

class TBetsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TBetsPanel(TBetsRefresh& refresh, QWidget* parent = nullptr);

    // Rebuilds a list from the refresher's rows (wire to OnListChanged).
    void Reload(TBetList list);
    void ReloadAll();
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

    std::function<void()> OnAmendBet;        // "Amend Bet..."
    std::function<void()> OnCancelSelected;  // "Cancel Selected"
    std::function<void()> OnCancelAll;       // "Cancel All"
    std::function<void(TBetList)> OnListFocused;
    std::function<void(int pending, int matched)> OnPanelHeightsChanged;

    const TBetsRefresh& Refresh() const { return Bets; }
    // The lists' shared popup: "Amend Bet...", "Cancel Selected", "Cancel All".
    QMenu* PopupMenu() const { return Popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBetsRefresh& Bets;
    QSplitter* Splitter = nullptr;
    QMenu* Popup = nullptr;
    QWidget* Panels[3] = {};
    QTreeWidget* Lists[3] = {};
    TBetList Focused = TBetList::Unmatched;
    bool FocusSeen = false;
    bool Loading = false;

    QWidget* MakePanel(TBetList list, const char* header);
    void SelectionChanged(TBetList list);
    void ShowPopup(TBetList list, const QPoint& at);
};

}  // namespace torvex
