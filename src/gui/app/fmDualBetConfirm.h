#pragma once

// The dual bet confirmation of a "Trading" click: a back and a lay bet on
// one selection, kept an offset apart ("Lock Offset") and with equal
// returns ("Smart Bets"), optionally placed one after the other.

#include "core/desk/BetConfirm.h"
#include "gui/app/fmBaseBetConfirm.h"

class QCheckBox;
class QRadioButton;

namespace torvex {

class TFloatEdit;
class TIntEdit;
class TOddsEdit;

class TDualBetConfirmForm final : public TBaseBetConfirmForm {
public:
    // Throws "Different Selection Ids!" / "Different Subevent Ids".
    TDualBetConfirmForm(TMarketView& grid, TOptions& options, const TDualConfirm& args,
                        QWidget* parent = nullptr);

    const TDualBetConfirmModel& Logic() const { return M; }
    void Store(TDualConfirm& args) const { M.Store(args); }

    QLabel* lbBackName;
    QLabel* lbLayName;
    TOddsEdit* edBackOdds;
    TFloatEdit* edBackStake;
    TOddsEdit* edLayOdds;
    TFloatEdit* edLayStake;
    QLabel* lbBackPLIfWin;
    QLabel* lbBackPLIfLose;
    QLabel* lbLayPLIfWin;
    QLabel* lbLayPLIfLose;
    QLabel* lbTotalPLIfWin;
    QLabel* lbTotalPLIfLose;
    QCheckBox* chkSmartBets;
    QCheckBox* chkLockOffset;
    TIntEdit* edOffset;
    QCheckBox* chkPlaceConsecutively;
    QRadioButton* rbLayWhenBackMatched;
    QRadioButton* rbBackWhenLayMatched;

protected:
    void PricePicked(int col, int row) override;

private:
    TDualBetConfirmModel M;
    void ShowModel();  // the model's values into the edits, then the figures
    void Recalc();
};

// Runs the dialog modally; true on Submit with both lines and the
// consecutive choice edited. Throws when the lines are of two selections.
bool ExecuteDualBetConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TDualConfirm& args);

}  // namespace torvex
