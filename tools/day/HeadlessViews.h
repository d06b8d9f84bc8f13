#pragma once

// The window's side of the trading desk without a window: it keeps what the
// desk tells it that a trader would act on (the trading pairs, the ladders,
// the refresh timer), answers every question yes, fills the dutching and
// back all / lay all dialogs as a trader would, and logs in as the day's user.

#include "core/desk/BetItemsDialogs.h"
#include "core/desk/DeskViews.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/TradingDesk.h"
#include "core/platform/DateTime.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvex::day {

struct THeadlessViews final : IStatusView, IMarketView, IBetListsView, IDeskDialogs, IAlertPlayer, ILadderView {
    TTradingDesk* Desk = nullptr;
    TOptions* Options = nullptr;
    std::string User = "demo", Password = "demo";
    // What the dialogs enter: the dutching's stake, back all / lay all's stake and odds.
    double DutchStake = 10, MultiStake = 2, MultiOdds = 1000;

    std::optional<TDateTime> RefreshDue;  // the one-shot refresh timer, on the client's clock
    bool StartTimeTimer = false;
    std::vector<TTradingPairRow> Pairs;
    std::map<int, TLadderRows> Ladders;
    std::vector<std::string> Errors;  // every message box, in order
    int Beeps = 0, Confirmations = 0, Dialogs = 0;
    std::string Status[7];

    void SetStatusText(int panel, const std::string& text) override {
        if (panel >= 0 && panel < 7)
            Status[panel] = text;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void DeskStateChanged() override {}
    void ArmRefreshTimer(int ms) override;
    void StopRefreshTimer() override { RefreshDue.reset(); }
    void SetStartTimeTimer(bool on) override { StartTimeTimer = on; }
    void MarketHeaderChanged(const TMarketHeader&) override {}
    void MarketDataChanged() override {}
    void SetCaption(const std::string&) override {}
    void CloseChartWindows() override {}
    void BetListChanged(TBetList, const TBetListView&) override {}
    void BetRowHeightsChanged(bool) override {}
    void AccountChanged(const std::string&, const TFundsLabel&) override {}
    void TradingPairsChanged(std::vector<TTradingPairRow> rows) override { Pairs = std::move(rows); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::optional<TLoginData> AskLogin(const TLoginData& data) override {
        TLoginData d = data;
        d.UserName = User;
        d.Password = Password;
        return d;
    }
    bool ConfirmSingle(TSingleConfirm&) override { return Confirm(); }
    bool ConfirmDual(TDualConfirm&) override { return Confirm(); }
    bool ConfirmCloseTrade(TCloseTradeConfirm&) override { return Confirm(); }
    bool Confirm() {
        ++Confirmations;
        return true;
    }
    bool OpenDutching(TMultiBetDialog& d) override;
    bool OpenMultiBet(TMultiBetDialog& d) override;
    void PlayAlert(const TAlertSound&) override {}
    void Beep(int, int) override { ++Beeps; }
    void LadderChanged(int index, const TLadderRows& rows) override { Ladders[index] = rows; }
    void LadderPageChanged(const TLadderPageState&) override {}

    TDeskViews All() { return {this, this, this, this, this, this}; }
};

}  // namespace torvex::day
