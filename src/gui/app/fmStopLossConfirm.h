#pragma once

// The "Close Trade" confirmation: the trade's unmatched and pending bets
// that go first, the closing bet, and the result now and after it.

#include "core/desk/BetConfirm.h"
#include "gui/app/fmBaseBetConfirm.h"

class QCheckBox;
class QTreeWidget;

namespace torvex {

class TFloatEdit;
class TOddsEdit;

class TStopLossConfirmForm final : public TBaseBetConfirmForm {
public:
    TStopLossConfirmForm(TMarketView& grid, TOptions& options, const TCloseTradeConfirm& args,
                         QWidget* parent = nullptr);

    const TStopLossConfirmModel& Logic() const { return M; }
    std::string ResultLine() const { return M.ResultLine(); }

    QTreeWidget* lvBets;
    QLabel* lbSelectionName;
    QWidget* pnBet;
    TOddsEdit* edOdds;
    TFloatEdit* edStake;
    QLabel* lbPLIfWin;
    QLabel* lbPLIfLose;
    QLabel* lbCurrentPLIfWin;
    QLabel* lbCurrentPLIfLose;
    QLabel* lbTotalPLIfWin;
    QLabel* lbTotalPLIfLose;
    QCheckBox* chkSmartBets;
    QLabel* lbTradeGone;  // shown once the trade has closed; Submit goes off

protected:
    void PricePicked(int col, int row) override;

private:
    TStopLossConfirmModel M;
    void ShowModel();
    void Recalc();
    void ShowTradeState();
};

// Runs the dialog modally; true on Submit with args.OrderLine edited.
bool ExecuteStopLossConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TCloseTradeConfirm& args);

}  // namespace torvex
