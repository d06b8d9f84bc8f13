#pragma once

// The trading desk: the composition root of everything the main window
// decides. It owns the session, the market on display and its model, the
// profit figures, the bets refresh, the trade book, the bet commands, the
// request desk, the market navigation and the alert decisions, and connects
// them among themselves: what happens after a refresh or a completion is
// decided here. The window implements the view interfaces of DeskViews.h and
// forwards the user's input as the plain calls below. UI thread only.

#include "core/desk/BetCommands.h"
#include "core/desk/BetsRefresh.h"
#include "core/desk/DeskEvents.h"
#include "core/desk/DeskViews.h"
#include "core/desk/Guards.h"
#include "core/desk/LadderFeed.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketMenuModel.h"
#include "core/desk/MarketModel.h"
#include "core/desk/MarketWatch.h"
#include "core/desk/ProfitFigures.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/Session.h"
#include "core/desk/SoundAlerts.h"
#include "core/desk/TradeBook.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvex {

class TDataRequestManager;
class TOptions;

// The status bar's request figures.
struct TRequestRates final {
    int PerSecond = 0;
    int MaxPerSecond = 0;
    int BetsThisHour = 0;
};

class TTradingDesk final : private IDeskEvents {
public:
    static constexpr const char* IdleStatus = "Press F1 for Help!";

    // The menu talks to the shared exchange client until Menu().SetBackend
    // says otherwise.
    TTradingDesk(TDeskViews views, TOptions& options, TSessionBackend session = ExchangeSessionBackend());
    ~TTradingDesk() override;
    TTradingDesk(const TTradingDesk&) = delete;
    TTradingDesk& operator=(const TTradingDesk&) = delete;

    // ---- The desk's parts, for the views to read and tests to drive.
    TBetfair& Session() { return *Betfair; }
    TMarketModel& Model() { return *MarketModel; }
    TMarketDisplay& Display() { return *MarketDisplay; }
    TProfitFigures& Figures() { return *ProfitFigures; }
    TBetsRefresh& Bets() { return *BetsRefresh; }
    TTradeBook& Book() { return *TradeBook; }
    TBetCommands& Commands() { return *BetCommands; }
    TRequestDesk& Requests() { return *RequestDesk; }
    TMarketMenuModel& Menu() { return *MenuModel; }
    TSoundAlerts& Alerts() { return *SoundAlerts; }
    TLadderFeed& Ladders() { return *LadderFeed; }
    TGuards& Guards() { return *DeskGuards; }
    TMarketWatch& Watch() { return *MarketWatch; }

    // ---- Session
    void LoginLogout();
    void Login();
    void Logout();
    bool LoginBusy() const { return FLoginBusy; }
    bool LastLoginFailed() const { return FLastLoginFailed; }
    bool LoggedIn() const;

    // ---- Navigation and the market on display
    void RefreshEvents();  // "Refresh Market List"
    bool CanRefreshEvents() const;
    void ChooseMarket(const TNewBFMenuItem& node);
    void RefreshMarketClicked();  // the page bar's "Refresh"
    bool CanRefreshMarket() const;
    void RefreshTimerTick();      // ClassicTimer
    void StartTimeTick();         // StartTimeUpdateTimer1
    void ToggleMyMarket();        // the "+"/"-" button
    void SetLadderTabActive(bool active);
    void SetEnhancedLadder(bool on);  // "Full market depth"
    int RefreshIntervalMs() const;

    // ---- Bets
    void GridCellClick(int column, int row, double price);
    void GreenUpClick(int row);
    void SetBetsFocus(TBetsFocus focus);
    void SetSelectedBets(TBetList list, const std::vector<int>& rows);
    TBetListsState BetListsState() const;
    bool CanAmendBet() const;
    bool CanCancelSelected() const;
    bool CanCancelAll() const;
    bool CanDutch() const;
    void AmendBet();
    void CancelSelected();
    void CancelAll();
    void Dutching(TBidType side);
    void MultiBets(TBidType side);
    // The three ladders (0..2): a click in an amount or own-stakes column,
    // a dragged stake, the green-up button and the frame's own controls.
    void LadderClick(int ladder, const TLadderClick& click);
    void LadderMoveBets(int ladder, const TLadderMove& move);
    void LadderGreenUp(int ladder);
    void LadderSelectionChosen(int ladder, std::int64_t selectionId, std::int64_t asianLineId);
    void LadderStakeButtonChosen(int ladder, TStakeButton button);
    void LadderStakeButtonsCollapsed(int ladder, bool collapsed);
    void LadderTradedVolumeToggled(int ladder, bool checked);
    // The ladders once more as they are, to a view that skipped them while hidden.
    void ShowLaddersAgain();
    // The selection a ladder shows; false when it shows none.
    bool LadderSelection(int ladder, std::int64_t& selectionId, std::int64_t& asianLineId) const;
    void SetConsolidated(bool on);  // "Consolidated" of My Bets
    // The trading bets frame: its selected pair (null for none), its
    // "Consolidated" box and "Close Trade".
    void SetSelectedPair(TBookId pairId);
    void SetTradingConsolidated(bool on);
    bool CanCloseTrade() const;
    void CloseTrade();
    // FillOrKillUpdateTimer, every 250 ms.
    void FillOrKillTick();
    // The guarded markets' timer (GuardTimerMs): which markets stay watched,
    // their background fetches, the page bar's word and the positions.
    static constexpr int GuardTimerMs = 100;
    void GuardTimerTick();
    // The "Positions" tab: its rows as last pushed, and a double-click.
    const std::vector<TPositionRow>& Positions() const { return PushedPositions; }
    void ShowPositionMarket(std::int64_t marketId);
    void BetInfoChanged();          // "Bet Info": the rows grow or shrink

    // ---- Account
    void RefreshBalance(bool fromButton);
    bool CanRefreshBalance() const;

    // ---- Options changed in the window: refresh time, view options.
    void OptionsChanged();

    // ---- Monitoring
    TRequestRates RequestRates() const;
    TDataRequestManager* RequestManager() const;

    // ---- Closing: logs out when it can; true once no session, job or
    // request remains. The window keeps serving events until it is.
    bool CloseSettled();
    bool BackgroundWorkRunning() const;

private:
    TOptions& Options() const { return FOptions; }
    IStatusView& Status() const;
    IMarketView& MarketView() const;
    IBetListsView& BetListsView() const;
    IDeskDialogs& Dialogs() const;
    // Runs a command; what it throws is shown to the user.
    void Run(const std::function<void()>& command);
    void Error(const std::string& text);
    void StateChanged();

    // What the parts report, and what follows (IDeskEvents).
    IDeskEvents& Events();
    void OrderCallCompleted() override;
    void BookChanged() override;
    void BetsWanted() override;
    void FillOrKillPlaced(std::int64_t marketKey, std::int64_t marketId, TDateTime at,
                          std::int64_t betId) override;
    void CloseMayHaveReached(const TUncertainClose& close) override;
    void StopLossSent() override;
    void BetMissing() override;
    void ShowError(const std::string& text) override;
    TDateTime BetsFetchStarted() const override;
    bool CloseUncertain(TBookId pairId) const override;
    bool GreenUpInfo(int row, TGreenUpInfo& info) const override;
    bool MarketOnDisplay() const override;
    void RequestAbandoned(TRequest& request) override;
    void BusyBegan() override;
    void BusyEnded() override;
    void MarketApplied() override;
    void MarketHeaderChanged() override;
    void MarketChosen(const std::string& caption) override;
    void MarketLeft() override;
    void MarketRefreshStateChanged() override;
    void MarketRefreshDue() override;
    void BetListChanged(TBetList list) override;
    void BetsApplied() override;
    void BetsFetched(bool applied) override;
    void GuardedMarketsFetched(const std::vector<std::int64_t>& marketIds) override;
    void BalanceChanged() override;
    bool RequestedMarket(std::int64_t& id, std::int64_t& key) const override;
    bool IsMyMarket(std::int64_t id, std::int64_t key) const override;
    bool FillOrKillLeft(std::int64_t betId, double& seconds) const override;
    int InplayDelay(std::int64_t marketId) const override;
    bool ResetCount(std::int64_t marketId, std::int64_t selectionId, int& resetCount) const override;
    const TMarketModel* MarketModelOf(std::int64_t marketId) const override;

    // The markets left on screen that still have something to guard.
    bool HasSomethingToGuard(std::int64_t marketId) const;
    void UpdateGuarded();
    std::string GuardingText() const;
    void PushPositions();

    void WireMenu();
    void WireLadders();
    void RefreshTradingBets();
    // The frame's pair while it is still the book's; null otherwise.
    // The selected pair's id while the displayed market's book holds it; else 0.
    TBookId LiveSelectedPair() const;
    void ApplyViewOptions();
    void StartTransactionQueue();
    void ApplyEndpointsAndProxy();
    void SaveOptions();
    void ShowAccount();
    void PushHeader();
    void PushList(TBetList list);
    void ApplyRowHeights(bool scrollToTop);

    void SessionLogin();
    void SessionLoginError(const std::string& text);
    void SessionLogout();

    TDeskViews Views;
    TOptions& FOptions;
    // What runs later on the UI thread checks it: the desk may be gone.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

    std::unique_ptr<TBetfair> Betfair;
    std::unique_ptr<TMarketModel> MarketModel;
    std::unique_ptr<TMarketDisplay> MarketDisplay;
    std::unique_ptr<TProfitFigures> ProfitFigures;
    std::unique_ptr<TRequestDesk> RequestDesk;
    std::unique_ptr<TTradeBook> TradeBook;
    std::unique_ptr<TBetsRefresh> BetsRefresh;
    std::unique_ptr<TBetCommands> BetCommands;
    std::unique_ptr<TMarketMenuModel> MenuModel;
    std::unique_ptr<TSoundAlerts> SoundAlerts;
    std::unique_ptr<TLadderFeed> LadderFeed;
    std::unique_ptr<TGuards> DeskGuards;
    std::unique_ptr<TMarketWatch> MarketWatch;
    std::vector<TPositionRow> PushedPositions;
    bool PositionsPushed = false;
    std::string PushedGuardingText;

    bool FLoginBusy = false;
    bool FLastLoginFailed = false;
    bool MarketListRefreshRunning = false;
    TBetsFocus BetsFocus = TBetsFocus::None;
    TBookId SelectedPair = 0;
    // The row height of each list as last pushed (TBetList order).
    std::array<int, 3> PushedRowHeight{-1, -1, -1};
};

}  // namespace torvex
