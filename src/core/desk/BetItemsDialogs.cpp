/*
 * Keeps the bet rows and inputs of two dialogs and recalculates them after each change. An edit
 * alters a row or an input and calls Recalc, which runs the derived class's DoRecalc and then
 * OnChanged. DoRecalc stores a result for the dialog to show and hands its what-if bets to the
 * market model, which the destructor clears again. Inputs that are also options are written to the
 * options object and saved as soon as they change.
 */
#include "core/desk/BetItemsDialogs.h"

#include "core/exchange/OddsRangeUtils.h"
#include "core/settings/OptionsUnit.h"

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {
// Callers use this ahead of std::clamp, because NaN fails each comparison there and would come out
// unchanged. Infinity is replaced by the fallback too, so it does not turn into the upper limit.
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
}  // namespace

TBetItemsDialogModel::TBetItemsDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                                           const TBetItemsSession& session, TBetItemsDialog kind,
                                           bool liveOdds)
    : FModel(model), FOptions(options), FSide(side), FSession(session), FKind(kind),
      FLiveOdds(liveOdds) {}

// The model is held by reference and used here, so it has to outlive this object.
TBetItemsDialogModel::~TBetItemsDialogModel() { FModel.ClearWhatIfBets(); }

TBetItem* TBetItemsDialogModel::Item(int index) {
    if (index < 0 || index >= static_cast<int>(FItems.size()))
        return nullptr;
    // The pointer goes into FItems, so do not keep it across RefreshPrices, which can add rows.
    return &FItems[static_cast<std::size_t>(index)];
}

void TBetItemsDialogModel::SaveOptions() {
    try {
        FOptions.Save();
    } catch (...) {
        // The value stays in memory; the main window's next save writes it
        // and reports a failure in its status bar.
    }
}

void TBetItemsDialogModel::RefreshPrices() {
    std::vector<TBetItemRow> rows;
    for (const TContender* c : FModel.ContenderList()) {
        TBetItemRow r;
        r.SelectionId = c->SelectionId;
        r.AsianLineId = c->AsianLineId();
        r.Name = const_cast<TContender*>(c)->DisplayName();
        r.BestBack = c->BackPrice(1);
        r.BestLay = c->LayPrice(1);
        rows.push_back(r);
    }
    // The snapshot is merged into the existing items instead of replacing them, with side and
    // dialog kind passed along to steer the merge.
    RefreshBetItemPrices(FItems, rows, FSide, FKind);
    Recalc();
}

void TBetItemsDialogModel::PricesUpdated() {
    // With live odds off a snapshot changes nothing here, so prices typed by hand stay.
    if (FLiveOdds)
        RefreshPrices();
}

void TBetItemsDialogModel::SetIncluded(int index, bool included) {
    if (TBetItem* item = Item(index)) {
        item->Included = included;
        Recalc();
    }
}

void TBetItemsDialogModel::SetSwap(int index, bool swap) {
    if (TBetItem* item = Item(index)) {
        SetItemSwap(*item, swap);
        Recalc();
    }
}

void TBetItemsDialogModel::SetPrice(int index, double price) {
    if (TBetItem* item = Item(index)) {
        // NaN or infinity leaves the row's price as it was.
        item->Price = FiniteOr(price, item->Price);
        Recalc();
    }
}

void TBetItemsDialogModel::SelectAll() {
    Batch([this] { SetAllIncluded(FItems, true); });
}

void TBetItemsDialogModel::SelectNone() {
    Batch([this] { SetAllIncluded(FItems, false); });
}

void TBetItemsDialogModel::SetSwapAll(bool swap) {
    Batch([this, swap] { SetAllSwap(FItems, swap); });
}

void TBetItemsDialogModel::SetLiveOdds(bool on) {
    FLiveOdds = on;
    StoreLiveOdds(on);
    SaveOptions();
    // Switching on takes over the current prices at once instead of at the next snapshot.
    // RefreshPrices ends in Recalc itself, so just the other branch has to call it.
    if (on)
        RefreshPrices();
    else
        Recalc();
}

bool TBetItemsDialogModel::PriceEditable(int index) const {
    if (index < 0 || index >= static_cast<int>(FItems.size()))
        return false;
    return FItems[static_cast<std::size_t>(index)].Included && !FLiveOdds;
}

std::string TBetItemsDialogModel::OrderText(int persistenceIndex) const {
    TOrderWords w;
    // Clamped so that the cast gets a value from 0 to 2: an index of -1 counts as 0, and 7 counts
    // as 2.
    w.Persistence = static_cast<TBetPersistence>(std::clamp(persistenceIndex, 0, 2));
    w.WithdrawalBack = static_cast<TWithdrawalBehaviour>(FOptions.WithdrawalBackBets);
    w.WithdrawalLay = static_cast<TWithdrawalBehaviour>(FOptions.WithdrawalLayBets);
    // A bet delay above zero is taken as the sign that the market is in play.
    w.InPlay = FModel.InplayDelay > 0;
    return BetItemsOrderText(FItems, w);
}

void TBetItemsDialogModel::Recalc() {
    // Batch keeps FUpdating above zero while its changes run and calls Recalc once the counter is
    // back down. Nested batches therefore recalculate when the outermost one ends.
    if (FUpdating > 0)
        return;
    DoRecalc();
    // Called after DoRecalc, so the callback reads the new result. During construction it is still
    // empty and nothing is called.
    if (OnChanged)
        OnChanged();
}

// ---- Dutching

TDutchingDialogModel::TDutchingDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                                           const TBetItemsSession& session)
    : TBetItemsDialogModel(model, options, side, session, TBetItemsDialog::Dutching,
                           options.DutchingLiveOdds) {
    FInput.Side = side;
    FInput.RequiredProfit = RequiredProfitChosen(options.DutchingType, side, model.PlaceMarket);
    FInput.RequiredProfitValue = std::clamp(FiniteOr(options.RequiredProfit, 2.0), 0.0, 999999.0);
    FInput.StakeAvailable = std::clamp(FiniteOr(options.StakeAvailable, 100.0), 0.0, 999999.0);
    // This has to run here and not in the base constructor: it reaches the virtual DoRecalc, which
    // does not resolve to this class until the base is built, and it needs FInput filled in.
    RefreshPrices();
}

TDutchingTypeControls TDutchingDialogModel::TypeControls() const {
    return DutchingTypeControls(FInput.RequiredProfit, FSide, FModel.PlaceMarket);
}

std::string TDutchingDialogModel::ExceededText() const {
    return ExceededNotice(FModel.PlaceMarket, FModel.NumberOfWinners);
}

void TDutchingDialogModel::SetRequiredProfit(bool chosen) {
    // Required profit is refused while its control is disabled, before the option is touched.
    // Going back to stake available is accepted in either case.
    if (chosen && !TypeControls().RequiredProfitEnabled)
        return;
    FInput.RequiredProfit = chosen;
    FOptions.DutchingType = chosen ? dtRequiredProfit : dtStakeAvailable;
    SaveOptions();
    Recalc();
}

void TDutchingDialogModel::SetRequiredProfitValue(double value) {
    // The value is cleaned before it is stored, so the option gets the same number the calculation
    // uses: -5 becomes 0, 2000000 becomes 999999, and NaN keeps the previous value.
    FInput.RequiredProfitValue = std::clamp(FiniteOr(value, FInput.RequiredProfitValue), 0.0, 999999.0);
    FOptions.RequiredProfit = FInput.RequiredProfitValue;
    SaveOptions();
    Recalc();
}

void TDutchingDialogModel::SetStakeAvailable(double value) {
    FInput.StakeAvailable = std::clamp(FiniteOr(value, FInput.StakeAvailable), 0.0, 999999.0);
    FOptions.StakeAvailable = FInput.StakeAvailable;
    SaveOptions();
    Recalc();
}

void TDutchingDialogModel::StoreLiveOdds(bool on) { FOptions.DutchingLiveOdds = on; }

void TDutchingDialogModel::DoRecalc() {
    TDutchingMarket m;
    m.PlaceMarket = FModel.PlaceMarket;
    // A winner count of 0 or less is calculated as one winner.
    m.NumberOfWinners = std::max(1, FModel.NumberOfWinners);
    m.CurrencySign = FSession.CurrencySymbol;
    m.MinStake = FSession.MinStake;
    FResult = RecalcDutching(FItems, FInput, m);
    FModel.SetWhatIfBets(FResult.WhatIf);
}

// ---- Back all / lay all

TMultiBetDialogModel::TMultiBetDialogModel(TMarketModel& model, TOptions& options, TBidType side,
                                           const TBetItemsSession& session)
    : TBetItemsDialogModel(model, options, side, session, TBetItemsDialog::MultiBet,
                           options.MultiBetLiveOdds) {
    // Rounding comes before the clamp, so whatever tick it returns still ends within 1.01 to 1000.
    FAllOdds = std::clamp(RoundToTick(FiniteOr(options.MultiBetOdds, 1.01)), 1.01, 1000.0);
    FAllStake = std::clamp(FiniteOr(options.MultiBetStake, 0.0), 0.0, 999999.0);
    RefreshPrices();
}

// This stores the value for later use and leaves the rows alone until ApplyAllOdds, so no
// recalculation is needed. SetAllStake and ApplyAllStake work the same way.
void TMultiBetDialogModel::SetAllOdds(double odds) {
    FAllOdds = std::clamp(FiniteOr(odds, FAllOdds), 1.01, 1000.0);
    FOptions.MultiBetOdds = FAllOdds;
    SaveOptions();
}

void TMultiBetDialogModel::SetAllStake(double stake) {
    FAllStake = std::clamp(FiniteOr(stake, FAllStake), 0.0, 999999.0);
    FOptions.MultiBetStake = FAllStake;
    SaveOptions();
}

void TMultiBetDialogModel::ApplyAllOdds() {
    // Batch makes filling all rows cost one recalculation and one OnChanged.
    Batch([this] { SetAllPrices(FItems, FAllOdds); });
}

void TMultiBetDialogModel::ApplyAllStake() {
    Batch([this] { SetAllStakes(FItems, FAllStake); });
}

void TMultiBetDialogModel::SetStake(int index, double stake) {
    if (TBetItem* item = Item(index)) {
        // The fallback is this row's own stake, so bad input changes nothing, while a negative
        // stake becomes 0.
        item->Stake = std::clamp(FiniteOr(stake, item->Stake), 0.0, 999999.0);
        Recalc();
    }
}

void TMultiBetDialogModel::StoreLiveOdds(bool on) { FOptions.MultiBetLiveOdds = on; }

void TMultiBetDialogModel::DoRecalc() {
    TMultiBetMarket m;
    m.PlaceMarket = FModel.PlaceMarket;
    m.CurrencySign = FSession.CurrencySymbol;
    m.MinStake = FSession.MinStake;
    FResult = RecalcMultiBet(FItems, m);
    FModel.SetWhatIfBets(FResult.WhatIf);
}

}  // namespace torvex
