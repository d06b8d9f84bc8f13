#pragma once

// The single bet confirmation: one bet's odds, stake and in-play choice with
// its two results; also amending a bet (price or stake) and editing a
// pending bet ("&Ok").

#include "core/desk/BetConfirm.h"
#include "gui/app/fmBaseBetConfirm.h"

class QRadioButton;

namespace torvex {

class TFloatEdit;
class TOddsEdit;

class TSingleBetConfirmForm final : public TBaseBetConfirmForm {
public:
    TSingleBetConfirmForm(TMarketView& grid, TOptions& options, const TSingleConfirm& args,
                          QWidget* parent = nullptr);

    const TSingleBetConfirmModel& Logic() const { return M; }
    std::string ResultLine() const { return M.ResultLine(); }

    QLabel* lbSelectionName;
    QWidget* pnBet;
    TOddsEdit* edOdds;
    TFloatEdit* edStake;
    QLabel* lbPLIfWin;
    QLabel* lbPLIfLose;
    QRadioButton* rbCancel;
    QRadioButton* rbKeep;

protected:
    void PricePicked(int col, int row) override;

private:
    TSingleBetConfirmModel M;
    void Recalc();
};

// Runs the dialog modally; true on Submit with args.OrderLine edited.
bool ExecuteSingleBetConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TSingleConfirm& args);

}  // namespace torvex
