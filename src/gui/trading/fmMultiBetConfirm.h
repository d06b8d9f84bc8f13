#pragma once

// "Multiple Bet Confirmation": back all or lay all, a price and a stake per
// selection, set one by one or for all rows at once.

#include "core/desk/BetCommands.h"
#include "gui/trading/BetItemsForm.h"

namespace torvex {

class TFloatEdit;
class TOddsEdit;
class TOptions;

class TMultiBetConfirmForm final : public TBetItemsForm {
public:
    TMultiBetConfirmForm(TMarketView& grid, TOptions& options, const TBetItemsSession& session, TBidType side,
                         const std::string& eventName, QWidget* parent = nullptr);
    ~TMultiBetConfirmForm() override { Detach(); }

    TMultiBetDialogModel& Logic() { return M; }

    TOddsEdit* edOdds;
    QPushButton* btnSetOdds;
    TFloatEdit* edStake;
    QPushButton* btnSetStake;

protected:
    void ShowModel() override;

private:
    TMultiBetDialogModel M;
};

// Runs the dialog modally; true on Submit with args.OrderText filled.
bool ShowMultiBet(QWidget* parent, TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                  TMultiBetDialog& args);

}  // namespace torvex
