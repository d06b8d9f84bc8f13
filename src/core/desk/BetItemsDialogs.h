#pragma once

// The dutching and the back all / lay all dialogs without their widgets:
// the bet rows of the displayed market, the user's edits, the stored
// choices, one recalculation after every change (with the grid's what-if
// bets kept in step) and the order text that goes to the bet commands. The
// dialogs show Items() and Result() and forward every click here.

#include "core/desk/MarketModel.h"
#include "core/trading/DutchingUtils.h"
#include "core/trading/MultiBetUtils.h"

#include <string>

namespace torvex {

class TOptions;

// What the dialogs know of the session.
struct TBetItemsSession final {
    std::string CurrencySymbol;
    double MinStake = 2.0;
};

class TBetItemsDialogModel {
public:
    // Leaves the market's what-if bets cleared.
    virtual ~TBetItemsDialogModel();
    TBetItemsDialogModel(const TBetItemsDialogModel&) = delete;
    TBetItemsDialogModel& operator=(const TBetItemsDialogModel&) = delete;

    TBidType Side() const { return FSide; }
    const TBetItems& Items() const { return FItems; }
    bool PlaceMarket() const { return FModel.PlaceMarket; }
    int NumberOfWinners() const { return FModel.NumberOfWinners; }
    const std::string& CurrencySymbol() const { return FSession.CurrencySymbol; }
    bool LiveOdds() const { return FLiveOdds; }

    // Prices from the market's rows (new rows get an item), then recalculate.
    void RefreshPrices();
    // A price snapshot of the market: refreshes while "Live Odds" is ticked.
    void PricesUpdated();

    void SetIncluded(int index, bool included);
    void SetSwap(int index, bool swap);
    void SetPrice(int index, double price);
    void SelectAll();
    void SelectNone();
    void SetSwapAll(bool swap);
    void SetLiveOdds(bool on);

    bool SelectAllEnabled() const { return torvex::SelectAllEnabled(FItems); }
    bool SelectNoneEnabled() const { return torvex::SelectNoneEnabled(FItems); }
    TSwapAllState SwapAll() const { return SwapAllState(FItems); }
    // A price is edited by hand only on an included row while the prices
    // do not follow the market.
    bool PriceEditable(int index) const;

    virtual bool SubmitEnabled() const = 0;
    // The order lines (persistence by the caller's index: 0 "NONE", 1 "IP", 2 "SP").
    std::string OrderText(int persistenceIndex) const;

    // Runs after every recalculation (the dialog repaints).
    std::function<void()> OnChanged;

protected:
    TBetItemsDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                         const TBetItemsSession& session, TBetItemsDialog kind, bool liveOdds);
    TMarketModel& FModel;
    TOptions& FOptions;
    TBidType FSide;
    TBetItemsSession FSession;
    TBetItemsDialog FKind;
    TBetItems FItems;
    bool FLiveOdds = false;
    int FUpdating = 0;

    void Recalc();
    virtual void DoRecalc() = 0;
    virtual void StoreLiveOdds(bool on) = 0;
    void SaveOptions();
    TBetItem* Item(int index);
    // Several changes, one recalculation.
    template <class Fn>
    void Batch(Fn fn) {
        ++FUpdating;
        fn();
        --FUpdating;
        Recalc();
    }
};

class TDutchingDialogModel final : public TBetItemsDialogModel {
public:
    // The stored choices and values, then prices and stakes.
    TDutchingDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                         const TBetItemsSession& session);

    bool RequiredProfit() const { return FInput.RequiredProfit; }
    double RequiredProfitValue() const { return FInput.RequiredProfitValue; }
    double StakeAvailable() const { return FInput.StakeAvailable; }
    TDutchingTypeControls TypeControls() const;
    // "%s" of the exceeded notice filled.
    std::string ExceededText() const;

    // Each stores its option at once and recalculates.
    void SetRequiredProfit(bool chosen);
    void SetRequiredProfitValue(double value);
    void SetStakeAvailable(double value);

    const TDutchingResult& Result() const { return FResult; }
    bool SubmitEnabled() const override { return FResult.SubmitEnabled; }

private:
    TDutchingInput FInput;
    TDutchingResult FResult;
    void DoRecalc() override;
    void StoreLiveOdds(bool on) override;
};

class TMultiBetDialogModel final : public TBetItemsDialogModel {
public:
    TMultiBetDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                         const TBetItemsSession& session);

    double AllOdds() const { return FAllOdds; }      // edOdds
    double AllStake() const { return FAllStake; }    // edStake
    // edOdds and edStake store their options at once.
    void SetAllOdds(double odds);
    void SetAllStake(double stake);
    // "Set Odds" and "Set Stake": the value into every row.
    void ApplyAllOdds();
    void ApplyAllStake();
    void SetStake(int index, double stake);

    const TMultiBetResult& Result() const { return FResult; }
    bool SubmitEnabled() const override { return FResult.SubmitEnabled; }

private:
    double FAllOdds = 1.01, FAllStake = 0;
    TMultiBetResult FResult;
    void DoRecalc() override;
    void StoreLiveOdds(bool on) override;
};

}  // namespace torvex
