#pragma once

// "Dutching Confirmation": one order over several selections with the same
// result whichever wins, for a required profit or a stake available.

#include "core/desk/BetCommands.h"
#include "gui/trading/BetItemsForm.h"

class QRadioButton;
class QTreeWidget;

namespace torvex {

class TFloatEdit;
class TOptions;

class TDutchingConfirmForm final : public TBetItemsForm {
public:
    TDutchingConfirmForm(TMarketView& grid, TOptions& options, const TBetItemsSession& session, TBidType side,
                         const std::string& eventName, QWidget* parent = nullptr);
    ~TDutchingConfirmForm() override { Detach(); }

    TDutchingDialogModel& Logic() { return M; }

    QRadioButton* rbRequiredProfit;
    QRadioButton* rbStakeAvailable;
    TFloatEdit* edRequiredProfit;
    TFloatEdit* edStakeAvailable;
    QTreeWidget* lvTotals;  // place markets: totals by number of placed selections

protected:
    void ShowModel() override;

private:
    TDutchingDialogModel M;
};

// Runs the dialog modally; true on Submit with args.OrderText filled. The
// grid's what-if bets are cleared and its snapshots unhooked whatever the
// outcome.
bool ShowDutching(QWidget* parent, TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                  TMultiBetDialog& args);

}  // namespace torvex
