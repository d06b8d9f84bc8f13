#pragma once

// The grid's profit figures of the displayed market: the market P&L of every
// row from the matched bets text of the last bets refresh, the user's
// position on one selection (the grid's OnGetSelectionPL), the P&L line each
// row shows, and the green-up bet of a row with the result it locks in.
// Lives on the UI thread beside the market model it writes into.

#include "core/desk/MarketModel.h"
#include "core/trading/GreeningUpUtils.h"
#include "core/trading/PLUtils.h"

#include <string>
#include <vector>

namespace torvex {

class TProfitFigures final {
public:
    explicit TProfitFigures(TMarketModel& model);

    // What the window tells us.
    std::string CurrencySymbol;
    bool NetPL = false;
    bool ShowWhatIf = true;
    TGreeningUpPrice GreeningUpPrice = gpAvailable;
    double MinStake = 0;  // of the account currency

    // The matched bets of the displayed market; the figures go into the rows
    // at once. The bets refresh feeds it; a market change empties it.
    void SetMatchedBets(const std::vector<TBetRecord>& bets);
    // Writes the figures into the rows again (rows come and go with refreshes).
    void Apply();

    // The user's matched position on the row's selection and Asian line.
    void OnGetSelectionPL(int row, double& PLW, double& PLL) const;
    // The P&L line under the row's name: empty for Asian handicap markets and
    // for a win market where no row has a figure.
    TPLRuns PLRuns(int row) const;
    // What a TWhatIfPLLabel shows for the row (a ladder's P&L label): the
    // row's figures, and the what-if part while a dialog's bets are on the
    // market. False for a missing row or an Asian handicap market.
    bool LabelFigures(int row, TWhatIfPLFigures& figures) const;
    // The row's closing bet; false when it cannot be greened.
    bool GreenUpInfo(int row, TGreenUpInfo& info) const;
    // The green-up cell's caption: the locked-in result, net of commission
    // with NetPL, the symbol only when it is one character.
    bool GreenUpCaption(int row, TPLRun& caption) const;

private:
    TMarketModel& Model;
    std::vector<TBetPart> Parts;
};

}  // namespace torvex
