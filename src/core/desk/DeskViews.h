#pragma once

// What the trading desk asks of the window. The window implements these few
// interfaces; a test implements them with plain recorders. Each call comes
// on the UI thread. Data goes out as typed values, never as record text.

#include "core/desk/BetCommandTypes.h"
#include "core/desk/BetListRows.h"
#include "core/desk/LadderView.h"
#include "core/desk/MarketHeader.h"
#include "core/desk/PositionRows.h"
#include "core/desk/SoundAlerts.h"
#include "core/desk/TradingPairRows.h"

#include <optional>
#include <string>
#include <vector>

namespace torvex {

// What the login dialog edits.
struct TLoginData final {
    std::string UserName;
    std::string Password;
    bool RememberPassword = false;
    int Site = 0;  // 0 the international site, 1 the UK site
};

// The status bar, the wait cursor and the timers the window owns.
class IStatusView {
public:
    virtual ~IStatusView() = default;
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Session, busy flags or selections changed: the commands' enabling.
    virtual void DeskStateChanged() = 0;
    // ClassicTimer: one shot after `ms`; stopped at logout.
    virtual void ArmRefreshTimer(int ms) = 0;
    virtual void StopRefreshTimer() = 0;
    // StartTimeUpdateTimer1: every second while logged in.
    virtual void SetStartTimeTimer(bool on) = 0;
};

// The market on display: its header, the grid and the windows that belong
// to the market.
class IMarketView {
public:
    virtual ~IMarketView() = default;
    virtual void MarketHeaderChanged(const TMarketHeader& header) = 0;
    // Rows, prices or figures changed: repaint the grid.
    virtual void MarketDataChanged() = 0;
    virtual void SetCaption(const std::string& name) = 0;
    virtual void CloseChartWindows() = 0;
};

// The "My Bets" lists and the "Account" group.
class IBetListsView {
public:
    virtual ~IBetListsView() = default;
    virtual void BetListChanged(TBetList list, const TBetListView& rows) = 0;
    // "Bet Info" or the in-play state changed the rows' height.
    virtual void BetRowHeightsChanged(bool scrollToTop) = 0;
    virtual void AccountChanged(const std::string& balanceCaption, const TFundsLabel& funds) = 0;
    // The "Trading Bets" tab: the displayed market's pairs and pending legs.
    virtual void TradingPairsChanged(std::vector<TTradingPairRow> rows) = 0;
};

// What only the user can decide: messages, questions and the dialogs.
class IDeskDialogs {
public:
    virtual ~IDeskDialogs() = default;
    // A command's error, in a message box with OK.
    virtual void ShowError(const std::string& text) = 0;
    // "Connect to Betdaq": the edited values, nothing on Cancel.
    virtual std::optional<TLoginData> AskLogin(const TLoginData& data) = 0;
    // The confirmations and the multi-bet dialogs: true on Submit.
    virtual bool ConfirmSingle(TSingleConfirm& args) = 0;
    virtual bool ConfirmDual(TDualConfirm& args) = 0;
    virtual bool ConfirmCloseTrade(TCloseTradeConfirm& args) = 0;
    virtual bool OpenDutching(TMultiBetDialog& args) = 0;
    virtual bool OpenMultiBet(TMultiBetDialog& args) = 0;
};

// The alert sounds' output.
class IAlertPlayer {
public:
    virtual ~IAlertPlayer() = default;
    virtual void PlayAlert(const TAlertSound& sound) = 0;
    // One short tone: the stop loss sent a closing bet.
    virtual void Beep(int hz, int ms) = 0;
};

// The "Positions" tab: a row per market with a position or a guard.
class IPositionsView {
public:
    virtual ~IPositionsView() = default;
    virtual void PositionsChanged(const std::vector<TPositionRow>& rows) = 0;
};

// The window's side as one bundle; an unset view is a silent one.
struct TDeskViews final {
    IStatusView* Status = nullptr;
    IMarketView* Market = nullptr;
    IBetListsView* BetLists = nullptr;
    IDeskDialogs* Dialogs = nullptr;
    IAlertPlayer* Sound = nullptr;
    ILadderView* Ladders = nullptr;  // the three ladders (LadderView.h)
    IPositionsView* Positions = nullptr;
};

}  // namespace torvex
