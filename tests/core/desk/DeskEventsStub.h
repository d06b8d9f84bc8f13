#pragma once

// The desk as the parts under test see it: what they report goes to the slots
// a test fills (unset: nothing), what they ask is answered by them, and the
// dialogs answer as the test says (unset: not confirmed).

#include "core/desk/DeskEvents.h"
#include "core/desk/DeskViews.h"
#include "core/platform/Clock.h"

#include <functional>
#include <optional>
#include <string>

namespace torvex::test {

struct TDeskEventsStub final : IDeskEvents, IDeskDialogs {
    // ---- Reports
    std::function<void()> OnOrderCallCompleted, OnBookChanged, OnBetsWanted, OnStopLossSent, OnBetMissing;
    std::function<void(std::int64_t marketKey, std::int64_t marketId, TDateTime at, std::int64_t betId)>
        OnFillOrKillPlaced;
    std::function<void(const TUncertainClose&)> OnCloseMayHaveReached;
    std::function<void(const std::string&)> OnShowError;
    // ---- Answers
    std::function<TDateTime()> FetchStarted;  // unset: the clock's now
    std::function<bool(TBookId)> Uncertain;   // unset: never
    std::function<bool(int row, TGreenUpInfo& info)> GreenUp;  // unset: none
    std::function<bool()> OnDisplay;                           // unset: a market is shown
    // ---- Dialogs
    std::function<bool(TSingleConfirm&)> Single;
    std::function<bool(TDualConfirm&)> Dual;
    std::function<bool(TCloseTradeConfirm&)> CloseTrade;
    std::function<bool(TMultiBetDialog&)> Dutching, MultiBet;

    void OrderCallCompleted() override { Call(OnOrderCallCompleted); }
    void BookChanged() override { Call(OnBookChanged); }
    void BetsWanted() override { Call(OnBetsWanted); }
    void FillOrKillPlaced(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                          std::int64_t betId) override {
        if (OnFillOrKillPlaced)
            OnFillOrKillPlaced(marketKey, marketId, at, betId);
    }
    void CloseMayHaveReached(const TUncertainClose& close) override {
        if (OnCloseMayHaveReached)
            OnCloseMayHaveReached(close);
    }
    void StopLossSent() override { Call(OnStopLossSent); }
    void BetMissing() override { Call(OnBetMissing); }
    void ShowError(const std::string& text) override {
        if (OnShowError)
            OnShowError(text);
    }
    TDateTime BetsFetchStarted() const override { return FetchStarted ? FetchStarted() : Clock().Now(); }
    bool CloseUncertain(TBookId pairId) const override { return Uncertain && Uncertain(pairId); }
    bool GreenUpInfo(int row, TGreenUpInfo& info) const override { return GreenUp && GreenUp(row, info); }
    bool MarketOnDisplay() const override { return !OnDisplay || OnDisplay(); }

    std::optional<TLoginData> AskLogin(const TLoginData&) override { return std::nullopt; }
    bool ConfirmSingle(TSingleConfirm& a) override { return Single && Single(a); }
    bool ConfirmDual(TDualConfirm& a) override { return Dual && Dual(a); }
    bool ConfirmCloseTrade(TCloseTradeConfirm& a) override { return CloseTrade && CloseTrade(a); }
    bool OpenDutching(TMultiBetDialog& a) override { return Dutching && Dutching(a); }
    bool OpenMultiBet(TMultiBetDialog& a) override { return MultiBet && MultiBet(a); }

private:
    static void Call(const std::function<void()>& f) {
        if (f)
            f();
    }
};

}  // namespace torvex::test
