/*
 * Forwards the desk's event, query and dialog calls to std::function slots, so a test replaces
 * just the calls it cares about. An override looks at its slot when it is called and, if that is
 * empty, does nothing or returns a fixed default; AskLogin alone has no slot. Slots may therefore
 * be filled, swapped or cleared between steps of a test. Whatever a slot's lambda captures by
 * reference has to outlive the last call made through the stub.
 */
#pragma once

// The desk as the parts under test see it: what they report goes to the slots
// a test fills (unset: nothing), what they ask is answered by them, and the
// dialogs answer as the test says (unset: not confirmed).

#include "core/desk/BetsRefresh.h"
#include "core/desk/DeskEvents.h"
#include "core/desk/DeskViews.h"
#include "core/desk/MarketDisplay.h"
#include "core/platform/Clock.h"

#include <functional>
#include <optional>
#include <string>

namespace torvex::test {

struct TDeskEventsStub final : IDeskEvents, IDeskDialogs {
    // ---- Reports
    std::function<void()> OnOrderCallCompleted, OnBookChanged, OnBetsWanted, OnStopLossSent, OnBetMissing;
    // The key comes before the id here, while Requested and MyMarket take the id first. Both are
    // plain int64 values, so a lambda with the two swapped still compiles.
    std::function<void(std::int64_t marketKey, std::int64_t marketId, TDateTime at, std::int64_t betId)>
        OnFillOrKillPlaced;
    std::function<void(const TUncertainClose&)> OnCloseMayHaveReached;
    std::function<void(const std::string&)> OnShowError;
    // The slot gets the caller's own request, not a copy; keep no reference to it past the call
    // unless the test holds the request as well.
    std::function<void(TRequest&)> OnRequestAbandoned;
    std::function<void()> OnBusyBegan, OnBusyEnded;
    std::function<void()> OnMarketApplied, OnMarketHeaderChanged, OnMarketLeft, OnMarketRefreshStateChanged,
        OnMarketRefreshDue;
    std::function<void(const std::string& caption)> OnMarketChosen;
    std::function<void(TBetList)> OnBetListChanged;
    std::function<void()> OnBetsApplied, OnBalanceChanged;
    std::function<void(bool applied)> OnBetsFetched;
    std::function<void(const std::vector<std::int64_t>& marketIds)> OnGuardedMarketsFetched;
    // ---- Answers
    std::function<TDateTime()> FetchStarted;  // unset: the clock's now
    std::function<bool(TBookId)> Uncertain;   // unset: never
    // Returning true tells the caller that info holds an answer, so the slot has to fill it before
    // doing so.
    std::function<bool(int row, TGreenUpInfo& info)> GreenUp;  // unset: none
    std::function<bool()> OnDisplay;                           // unset: a market is shown
    // Unset: the grid's market (id and key as they came in).
    std::function<bool(std::int64_t& id, std::int64_t& key)> Requested;
    std::function<bool(std::int64_t id, std::int64_t key)> MyMarket;    // unset: none is
    std::function<bool(std::int64_t betId, double& seconds)> FoKLeft;  // unset: no watch
    std::function<int()> Delay;                                        // unset: not in play
    // The override drops the market id, so a slot gives the same answer for a selection in
    // whichever market it is asked about.
    std::function<bool(std::int64_t selectionId, int& count)> Reset;   // unset: no grid row
    // Unset: no model but the part's own.
    std::function<const TMarketModel*(std::int64_t marketId)> Models;
    // ---- Dialogs
    std::function<bool(TSingleConfirm&)> Single;
    // Dialog slots receive the caller's object by non-const reference: what they change in it is
    // seen by the caller along with the answer, which is how a test edits an order before
    // confirming it.
    std::function<bool(TDualConfirm&)> Dual;
    std::function<bool(TCloseTradeConfirm&)> CloseTrade;
    std::function<bool(TMultiBetDialog&)> Dutching, MultiBet;

    // The requested market as the desk answers it: the display's.
    void FollowDisplay(const TMarketDisplay& display) {
        // Holds the display by reference and asks it again on each call, so a later change of
        // market is followed without calling this again. The display must outlive the slot. A
        // Requested slot set earlier is replaced.
        Requested = [&display](std::int64_t& id, std::int64_t& key) {
            const auto& m = display.RequestedMarket();
            if (!m)
                return false;
            // Written only once a market is known; on the false path id and key keep the caller's
            // values.
            id = m->MarketId;
            key = m->MarketKey;
            return true;
        };
    }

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
    void RequestAbandoned(TRequest& r) override {
        if (OnRequestAbandoned)
            OnRequestAbandoned(r);
    }
    void BusyBegan() override { Call(OnBusyBegan); }
    void BusyEnded() override { Call(OnBusyEnded); }
    void MarketApplied() override { Call(OnMarketApplied); }
    void MarketHeaderChanged() override { Call(OnMarketHeaderChanged); }
    void MarketChosen(const std::string& caption) override {
        if (OnMarketChosen)
            OnMarketChosen(caption);
    }
    void MarketLeft() override { Call(OnMarketLeft); }
    void MarketRefreshStateChanged() override { Call(OnMarketRefreshStateChanged); }
    void MarketRefreshDue() override { Call(OnMarketRefreshDue); }
    void BetListChanged(TBetList list) override {
        if (OnBetListChanged)
            OnBetListChanged(list);
    }
    void BetsApplied() override { Call(OnBetsApplied); }
    void BetsFetched(bool applied) override {
        if (OnBetsFetched)
            OnBetsFetched(applied);
    }
    void BalanceChanged() override { Call(OnBalanceChanged); }
    void GuardedMarketsFetched(const std::vector<std::int64_t>& marketIds) override {
        if (OnGuardedMarketsFetched)
            OnGuardedMarketsFetched(marketIds);
    }
    // With the slot unset the clock is read anew on each call, so advancing a manual clock between
    // two calls moves the reported start as well. A test that needs a start before some event has
    // to fix it through FetchStarted.
    TDateTime BetsFetchStarted() const override { return FetchStarted ? FetchStarted() : Clock().Now(); }
    bool CloseUncertain(TBookId pairId) const override { return Uncertain && Uncertain(pairId); }
    bool GreenUpInfo(int row, TGreenUpInfo& info) const override { return GreenUp && GreenUp(row, info); }
    // The default is true here, hence the negated test joined with ||; the && form used by most
    // other queries would turn an unset slot into "no market shown".
    bool MarketOnDisplay() const override { return !OnDisplay || OnDisplay(); }
    bool RequestedMarket(std::int64_t& id, std::int64_t& key) const override {
        // An unset slot returns true without writing to id or key, so the caller must have set
        // both before asking.
        return !Requested || Requested(id, key);
    }
    bool IsMyMarket(std::int64_t id, std::int64_t key) const override { return MyMarket && MyMarket(id, key); }
    bool FillOrKillLeft(std::int64_t betId, double& seconds) const override {
        return FoKLeft && FoKLeft(betId, seconds);
    }
    // The market id is ignored: one Delay slot answers for every market.
    int InplayDelay(std::int64_t) const override { return Delay ? Delay() : 0; }
    bool ResetCount(std::int64_t, std::int64_t selectionId, int& count) const override {
        return Reset && Reset(selectionId, count);
    }
    const TMarketModel* MarketModelOf(std::int64_t marketId) const override {
        // The pointer is passed on as the slot returns it, so the model behind it must live as
        // long as the caller uses it.
        return Models ? Models(marketId) : nullptr;
    }

    std::optional<TLoginData> AskLogin(const TLoginData&) override { return std::nullopt; }
    // A path that goes through a dialog stops there unless the test fills the slot, since an unset
    // one counts as a refusal.
    bool ConfirmSingle(TSingleConfirm& a) override { return Single && Single(a); }
    bool ConfirmDual(TDualConfirm& a) override { return Dual && Dual(a); }
    bool ConfirmCloseTrade(TCloseTradeConfirm& a) override { return CloseTrade && CloseTrade(a); }
    bool OpenDutching(TMultiBetDialog& a) override { return Dutching && Dutching(a); }
    bool OpenMultiBet(TMultiBetDialog& a) override { return MultiBet && MultiBet(a); }

private:
    // Calling an empty std::function throws std::bad_function_call, so the slot is tested first.
    // This serves the reports without arguments; those with arguments make the same check in their
    // own bodies.
    static void Call(const std::function<void()>& f) {
        if (f)
            f();
    }
};

}  // namespace torvex::test
