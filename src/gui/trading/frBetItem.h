#pragma once

// One selection of the dutching and back all / lay all dialogs: include box
// with the name, Swap, price, stake (an edit, or the computed stake as
// money), and the selection's outcome. It shows a TBetItem and reports the
// user's edits; the dialog's logic decides everything else.

#include "core/trading/DutchingUtils.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace torvex {

class TFloatEdit;
class TOddsEdit;
class TProfitLossLabel;

class TBetItemFrame final : public QWidget {
public:
    // Column widths shared with the dialog's column captions, for a font.
    struct TColumns {
        int Swap, Odds, Stake, Profit;
    };
    static TColumns Columns(const QFont& font);

    TBetItemFrame(int index, bool stakeEditable, bool placeMarket, QWidget* parent = nullptr);

    void Show(const TBetItem& item, const TItemOutcome& outcome, bool priceEditable,
              const std::string& currencySymbol);

    QCheckBox* chkSelected;
    QCheckBox* chkSwap;
    TOddsEdit* edOdds;
    TFloatEdit* edStake;
    QLabel* lbStake;
    QLabel* lbProfit;
    TProfitLossLabel* lbPL;

    std::function<void(int index, bool included)> OnIncludeChange;
    std::function<void(int index, bool swap)> OnSwap;
    std::function<void(int index, double price)> OnPriceChange;
    std::function<void(int index, double stake)> OnStakeChange;

private:
    int Index;
    bool Updating = false;
};

}  // namespace torvex
