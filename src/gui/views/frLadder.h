#pragma once

// One ladder frame: the selection chooser, the P&L label, the green-up
// button, "Traded Volume", the information strip, the ladder, the stake
// buttons (collapsible) and a small price chart. It shows a ladder's rows and
// reports what the user did; the owner turns that into bets.

#include "core/desk/LadderRows.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace torvex {

class TBFArrow;
class TCollapsePanel;
class TGreeningUpButton;
class TInfoPanel;
class TLadderStakeRow;
class TLadderView;
class TOptions;

// The selection's P&L and what-if P&L, bold, one line.
class TPLLabel final : public QWidget {
public:
    explicit TPLLabel(QWidget* parent = nullptr);
    void SetRuns(const TPLRuns& runs);
    const TPLRuns& Runs() const { return R; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TPLRuns R;
};

// The small price chart: one bar per price, newest at the right; only the
// empty box while "Show Price Charts" is off.
class TSmallChart final : public QWidget {
public:
    explicit TSmallChart(QWidget* parent = nullptr);
    void SetPoints(const std::vector<TLadderChartPoint>& points);
    void SetShowChart(bool on);
    bool ShowChart() const { return Shown; }
    TColor Colour = 0xF0A0A0;
    TColor InPlayColour = 0xF04040;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<TLadderChartPoint> Points;
    bool Shown = true;
};

class TLadderFrame final : public QWidget {
public:
    // What the chooser's entries carry besides the name.
    static constexpr int RankRole = Qt::UserRole + 1;
    static constexpr int SelectionRole = Qt::UserRole + 2;
    static constexpr int LineRole = Qt::UserRole + 3;

    explicit TLadderFrame(QWidget* parent = nullptr);

    void ShowRows(const TLadderRows& rows);
    const TLadderRows& Rows() const;
    // Colours, weight of money, favourite boxes, chart colours and the
    // ladder's direction, which then wins over the rows' (a preview is shown
    // through refreshes that still carry the stored direction).
    void ApplyOptions(const TOptions& o);

    TLadderView* Ladder() const { return LadderView1; }
    TInfoPanel* Info() const { return InfoPanel1; }
    QComboBox* SelectionBox() const { return cbSelection; }
    QToolButton* GraphButton() const { return btnGraph; }
    TGreeningUpButton* GreenUpButton() const { return btnGreenUp; }
    QCheckBox* TradedVolumeBox() const { return chkTradedVolume; }
    TPLLabel* PLLabel() const { return lbPL; }
    TLadderStakeRow* StakeRow() const { return StakeButtonsFrame1; }
    TCollapsePanel* StakePanel() const { return CollapsePanel1; }
    TBFArrow* CollapseArrow() const { return BFArrow1; }
    QLabel* StakeButtonsDisabledLabel() const { return lbStakeButtonsDisabled; }
    TSmallChart* Chart() const { return plGraph; }
    bool StakeButtonsCollapsed() const { return Collapsed; }

    std::function<void(int column, int row, bool left)> OnCellClick;
    std::function<void(const TLadderMove& move)> OnMoveBet;
    std::function<void(std::int64_t selectionId, std::int64_t asianLineId)> OnSelectionChange;
    std::function<void(TStakeButton button)> OnStakeButton;
    std::function<void(bool collapsed)> OnCollapse;
    std::function<void(bool checked)> OnTradedVolume;
    std::function<void()> OnGreenUp;
    std::function<void()> OnGraph;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* cbSelection;
    QToolButton* btnGraph;
    QWidget* gbLadder;
    TPLLabel* lbPL;
    TGreeningUpButton* btnGreenUp;
    QCheckBox* chkTradedVolume;
    TInfoPanel* InfoPanel1;
    TLadderView* LadderView1;
    TCollapsePanel* CollapsePanel1;
    TBFArrow* BFArrow1;
    TLadderStakeRow* StakeButtonsFrame1;
    QLabel* lbStakeButtonsDisabled;
    TSmallChart* plGraph;
    std::vector<TLadderChoice> Choices;
    bool ChooserBehind = false;  // other entries wait for the open list to close
    bool Collapsed = false;
    bool SettingFromRows = false;
    int FavCount = 3;
    bool ShowFavPos = true;
    std::optional<bool> Reverse;  // from ApplyOptions

    void FillChooser(const TLadderRows& rows);
    void SetCollapsed(bool collapsed, bool byUser);
};

}  // namespace torvex
