#pragma once

// The "Ladder" tab's page: three ladder frames side by side and the label
// shown when the market is gone. It shows the ladder feed's rows and passes
// on what the user did, with the ladder's index (0..2): a left click in an
// amount or own-stakes column as a TLadderClick (TBetCommands::LadderClick
// bets or cancels with it), a dragged stake as a TLadderMove
// (TBetCommands::MoveBets), the green-up button, the chooser, the stake
// buttons, their panel and "Traded Volume".

#include "core/desk/LadderFeed.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;

namespace torvex {

class TLadderFrame;

class TLadderPage final : public QWidget {
    Q_OBJECT
public:
    explicit TLadderPage(QWidget* parent = nullptr);

    void ShowLadder(int index, const TLadderRows& rows);
    void ShowPage(const TLadderPageState& state);
    // Colours, weight of money, favourite boxes and chart colours of the options.
    void ApplyOptions(const TOptions& o);

    TLadderFrame* Frame(int index) const;
    QLabel* UnavailableLabel() const { return lbUnavailable; }
    // The window's "Full market depth" box, hidden while the market is gone.
    void SetFullDepthBox(QWidget* box) { FullDepthBox = box; }

signals:
    void LadderClicked(int ladder, const TLadderClick& click);
    void BetsMoved(int ladder, const TLadderMove& move);
    void GreenUpClicked(int ladder);
    void SelectionChanged(int ladder, std::int64_t selectionId, std::int64_t asianLineId);
    void StakeButtonChosen(int ladder, TStakeButton button);
    void StakeButtonsCollapsed(int ladder, bool collapsed);
    void TradedVolumeToggled(int ladder, bool checked);
    void GraphClicked(int ladder);  // "Selection details"

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::array<TLadderFrame*, LadderCount> Frames{};
    QWidget* Ladders;
    QLabel* lbUnavailable;
    QWidget* FullDepthBox = nullptr;
    int FittedFor = -1;
    void Fit();
};

// The feed's view interface on a page: each change goes to the page at once.
class TLadderPageView final : public ILadderView {
public:
    explicit TLadderPageView(TLadderPage& page) : Page(page) {}
    void LadderChanged(int index, const TLadderRows& rows) override { Page.ShowLadder(index, rows); }
    void LadderPageChanged(const TLadderPageState& page) override { Page.ShowPage(page); }

private:
    TLadderPage& Page;
};

}  // namespace torvex
