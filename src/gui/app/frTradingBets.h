#pragma once

// The "Trading Bets" page: one entry per trading pair of the displayed market,
// its selection's name and, under "Odds"/"Stake" of the back side and of the
// lay side, the pending legs waiting on the pair's bets and every part of its
// bets. A losing pair blinks its name red. The page paints copies (the rows
// the desk builds, TradingPairRows) and hands the selected pair back to the
// commands; "Close Trade", "Cancel Selected" and "Cancel All" (button and
// popup) and the "Consolidated" box go out as signals.

#include "core/desk/TradingPairRows.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QHeaderView;
class QMenu;
class QAction;
class QScrollArea;
class QTimer;
class QToolButton;

namespace torvex {

class TListBoxEx;

// One entry's copy of its pair; its PairId is what the commands act on.
struct TPairInfo final {
    TTradingPairRow Pair;  // what the entry paints
};

class TTradingBetsFrame final : public QWidget {
    Q_OBJECT
public:
    explicit TTradingBetsFrame(QWidget* parent = nullptr);
    ~TTradingBetsFrame() override;

    // The entries anew from the desk's rows, after every change of the pairs
    // and of the prices; the selected pair stays selected while it is there.
    void RefreshPairs(std::vector<TTradingPairRow> rows);
    // The "Consolidated" box, set without a signal (the desk builds the rows).
    void SetConsolidated(bool value);
    bool Consolidated() const;
    // BackColor and LayColor (0x00BBGGRR).
    void SetSideColors(std::uint32_t backColor, std::uint32_t layColor);
    // What the commands may do now (cmdStopLoss, cmdCancelSelectedBets,
    // cmdCancelAllUnmatchedBets): the button and the popup follow.
    void SetCommandsEnabled(bool closeTrade, bool cancelSelected, bool cancelAll);

    // The book's id of the selected entry's pair; 0 without a selection.
    std::uint64_t SelectedPair() const;
    // As the selected pair was at the last refresh; false without a selection.
    bool SelectedHasMatched() const;
    bool SelectedHasUnmatched() const;
    bool SelectedIsClosed() const;
    bool ListHasFocus() const;

    // The blink clock: toggled every second by the frame's timer.
    bool BlinkOn() const { return Blink; }
    void SetBlinkOn(bool value);

    const std::vector<TPairInfo>& Entries() const { return Infos; }
    TListBoxEx* List() const { return ListBox1; }
    QHeaderView* Header() const { return HeaderControl1; }
    QScrollArea* ScrollBox() const { return ScrollBox1; }
    QMenu* PopupMenu() const { return Popup; }
    QToolButton* CloseTradeButton() const { return CloseButton; }
    QCheckBox* ConsolidatedBox() const { return chkTradingConsolidated; }

signals:
    void CloseTradeRequested();
    void CancelSelectedRequested();
    void CancelAllRequested();
    void ConsolidatedClicked(bool checked);
    // The selection or the list's focus changed: the commands' enabling may differ.
    void SelectionChanged();
    // Just before the popup shows, for SetCommandsEnabled.
    void PopupAboutToShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* CloseButton = nullptr;
    QCheckBox* chkTradingConsolidated = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Inner = nullptr;
    QHeaderView* HeaderControl1 = nullptr;
    TListBoxEx* ListBox1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* Popup = nullptr;
    QAction* ActClose = nullptr;
    QAction* ActCancelSelected = nullptr;
    QAction* ActCancelAll = nullptr;
    std::vector<TPairInfo> Infos;
    std::uint32_t BackColor = 0xE9E1D2;
    std::uint32_t LayColor = 0xDBCBEA;
    bool Blink = false;
    bool SectionsSizedByUser = false;
    bool FittingSections = false;

    const TPairInfo* Selected() const;
    void ApplyLayout();
    void DrawEntry(QPainter& p, int index, const QRect& rect, bool selected) const;
    void ShowPopup(const QPoint& at);
};

}  // namespace torvex
