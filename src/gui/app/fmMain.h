#pragma once

#include "core/desk/DeskViews.h"
#include "core/desk/TradingDesk.h"
#include "gui/app/fmLogin.h"

#include <QMainWindow>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QToolButton;

namespace torvex {

class TMarketMenu;
class TGridFrame;
class TLadderPage;
class TTradingBetsFrame;
class TPositionsFrame;
class TParametersGroup;
class TFloatEdit;
class TIntEdit;
class TInPlayProgressWindow;
class TAlertSounds;
class TBetsPanel;

// The main window: it builds the widgets, shows what the trading desk says
// through the desk's view interfaces, and forwards the user's input to the
// desk as plain calls. The desk decides everything else.
class TMainForm final : public QMainWindow,
                        public IStatusView,
                        public IMarketView,
                        public IBetListsView,
                        public IDeskDialogs,
                        public IAlertPlayer,
                        public ILadderView {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr,
                       TSessionBackend backend = ExchangeSessionBackend());
    ~TMainForm() override;

    // Replaceable in tests: the login dialog (nothing on Cancel), the close
    // query (true lets the window close), the display of a command's error
    // and the bet dialogs (true on Submit).
    std::function<std::optional<TLoginData>(const TLoginData&)> LoginDialog;
    std::function<bool()> ConfirmClose;
    std::function<void(const std::string&)> ShowErrorBox;
    std::function<bool(TSingleConfirm&)> ConfirmSingleDialog;
    std::function<bool(TDualConfirm&)> ConfirmDualDialog;
    std::function<bool(TCloseTradeConfirm&)> CloseTradeDialog;
    std::function<bool(TMultiBetDialog&)> DutchingDialog;
    std::function<bool(TMultiBetDialog&)> MultiBetDialog;
    // Opens a link of the rules text in the desktop's browser.
    std::function<void(const QUrl&)> OpenInBrowser;

    TTradingDesk& Desk() { return *TradingDesk; }
    TBetfair& Session() { return TradingDesk->Session(); }
    bool LoginBusy() const { return TradingDesk->LoginBusy(); }
    bool LastLoginFailed() const { return TradingDesk->LastLoginFailed(); }
    bool UpdatingControls() const { return FUpdatingControls; }
    bool PlacementRestored() const { return FPlacementRestored; }
    QString StatusText(int panel) const;

    // The caption is `name` followed by " - Melqara Torvex".
    void SetCaptionText(const QString& name);
    bool MarketPanelsShown() const { return FMarketPanelsShown; }
    void ToggleCurrentEvents();
    void UpdateActions();

    TGridFrame* GridFrame() const { return Grid; }
    TBetsPanel* BetsPanel = nullptr;
    TInPlayProgressWindow& InPlayProgressWindow() { return *ProgressWindow; }

    // ---- IStatusView
    void SetStatusText(int panel, const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void DeskStateChanged() override { UpdateActions(); }
    void ArmRefreshTimer(int ms) override;
    void StopRefreshTimer() override;
    void SetStartTimeTimer(bool on) override;
    // ---- IMarketView
    void MarketHeaderChanged(const TMarketHeader& header) override;
    void MarketDataChanged() override;
    void SetCaption(const std::string& name) override;
    void CloseChartWindows() override;
    // ---- IBetListsView
    void BetListChanged(TBetList list, const TBetListView& rows) override;
    void BetRowHeightsChanged(bool scrollToTop) override;
    void AccountChanged(const std::string& balanceCaption, const TFundsLabel& funds) override;
    void TradingPairsChanged(std::vector<TTradingPairRow> rows) override;
    // ---- IDeskDialogs
    void ShowError(const std::string& text) override;
    std::optional<TLoginData> AskLogin(const TLoginData& data) override;
    bool ConfirmSingle(TSingleConfirm& args) override;
    bool ConfirmDual(TDualConfirm& args) override;
    bool ConfirmCloseTrade(TCloseTradeConfirm& args) override;
    bool OpenDutching(TMultiBetDialog& args) override;
    bool OpenMultiBet(TMultiBetDialog& args) override;
    // ---- IAlertPlayer
    void PlayAlert(const TAlertSound& sound) override;
    void Beep(int hz, int ms) override;
    // ---- ILadderView
    void LadderChanged(int index, const TLadderRows& rows) override;
    void LadderPageChanged(const TLadderPageState& page) override;

    // Loads the controls from the options with UpdatingControls set.
    void LoadControlsFromOptions();
    // Applies the saved window placement and splitter positions.
    void RestorePlacement();
    void SavePlacement();

    // Actions of the menus and buttons.
    QAction* cmdLoginLogout;
    QAction* cmdStatistics;
    QAction* cmdExit;
    QAction* cmdOptions;
    QAction* cmdAmendBet;
    QAction* cmdCancelSelectedBets;
    QAction* cmdCancelAllUnmatchedBets;
    QAction* cmdDutchingBack;
    QAction* cmdDutchingLay;
    QAction* cmdBackAll;
    QAction* cmdLayAll;
    QAction* cmdStopLoss;
    QAction* cmdContents;
    QAction* cmdTutorial;
    QAction* cmdWebSite;
    QAction* cmdAbout;
    QAction* cmdRefreshBalance;
    QAction* cmdRefreshEvents;
    QAction* cmdRefreshEvent;

    QTimer* ClassicTimer;
    QTimer* StartTimeUpdateTimer1;
    QTimer* StatsTimer;
    QTimer* FillOrKillUpdateTimer;
    QTimer* GuardTimer;  // the markets guarded off screen

    // "Parameters" group; the controls are the group's.
    TParametersGroup* grpParameters;
    TFloatEdit* edManualBackStake;
    TFloatEdit* edManualLayStake;
    QCheckBox* chkLayStakeIsLiability;
    QCheckBox* chkManualConfirm;
    QCheckBox* chkSwap;
    QCheckBox* chkManualTrading;
    TIntEdit* edManualOffset;
    QCheckBox* chkManualSmartBets;
    QCheckBox* chkUseKeepBets;
    QCheckBox* chkStopLoss;
    TIntEdit* edSafety;
    TIntEdit* edPlaceStopAt;
    QCheckBox* chkTrailingSL;
    QCheckBox* chkAutoSLSmartBets;
    QCheckBox* chkFillOrKill;
    TIntEdit* edFillOrKillDelay;
    TFloatEdit* edRefreshTime;

    // "Account" group.
    QGroupBox* grpAccount;
    QLabel* lblBalance;
    QLabel* lblFundsCaption;
    QLabel* lblFunds;
    QPushButton* btnRefreshBalance;
    QPushButton* btnLoginLogout;

    // Left: the strip and the "Current Events" pane.
    QToolButton* imgOpenClose;
    QWidget* pnlCurrentEvents;
    TMarketMenu* MarketMenu1;
    QPushButton* btnRefreshEvents;

    // Centre.
    QWidget* pnlCentre;
    QWidget* pnlMarket;
    QLabel* lblEventName;
    QPushButton* btnMyMarkets;
    QLabel* lblInPlayDelay;
    QTabWidget* pgMarket;
    QWidget* tabGrid;
    QWidget* GridFrame1;   // placeholder for the market grid
    QWidget* tabLadder;
    TLadderPage* LadderPage;  // the three ladders
    QCheckBox* chkEnhancedLadder;
    QWidget* pnlPageBar;
    QLabel* lblInPlay;
    QLabel* lblStartTimeCaption;  // "Time until Start:" / "Time from Start:"
    QLabel* lblStartTime;         // the time, in its colour
    QLabel* lblStale;  // the exchange has not answered for a while
    QLabel* lblGuarding;  // the guarded markets' refresh is slower than the market's
    QLabel* lblMarketStatus;  // "Completed", "Not open yet"...: the market does not trade
    QPushButton* btnViewSettings;
    QPushButton* btnRefreshEvent;
    QLabel* pnlHelpNotice;

    // Right.
    QWidget* pnlRight;
    QLabel* lblTotalMatched;
    QTabWidget* pgBets;
    QWidget* tabMyBets;
    QWidget* tabTradingBets;
    QWidget* tabRules;
    QCheckBox* chkManualBetInfo;
    QCheckBox* chkManualMatchedBets;
    QCheckBox* chkManualConsolidated;
    QWidget* pnlMyBets;         // holds BetsPanel
    QWidget* pnlPendingBets;    // the three panels of BetsPanel
    QWidget* pnlUnmatchedBets;
    QWidget* pnlMatchedBets;
    TTradingBetsFrame* TradingBetsFrame1;
    TPositionsFrame* PositionsFrame1;
    QCheckBox* chkConfirmGreeningUp;
    QCheckBox* chkConfirmStopLoss;
    QLabel* lblRulesStartTime;
    QLabel* lblRulesMarketType;
    QTextBrowser* RulesBrowser;

    QSplitter* splMain;     // left pane | centre | right pane (Splitter3: right width)
    QSplitter* splBets;     // BetsPanel's pending / unmatched / matched (Splitter2, Splitter1)

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateStatusBar();
    QWidget* CreateTopBar();
    QWidget* CreateLeftPane();
    QWidget* CreateCentre();
    QWidget* CreateRightPane();
    QToolButton* BackLayOperationsButton(const char* name, QWidget* parent);
    void ConnectOptionHandlers();

    bool FormCloseQuery();
    void WaitForBackgroundWork();
    void ApplyDependentStates();
    void SaveOptions();
    void StatsTimerTimer();
    void SplitterMoved();
    void ApplySplitterPositions();
    void ShowOptionsMessage();
    // With a market the market panels show; without, the help notice does.
    void ShowMarketPanels(bool show);
    // The market on display (fmMainMarket.cpp).
    QWidget* CreateGridFrame(QWidget* parent);
    void ConnectMarketInput();
    void ConnectBetsInput();
    void ConnectLadderInput();
    void ConnectTradingBetsInput();
    void OpenChart(std::int64_t selectionId, std::int64_t asianLineId);
    // The ladders' widgets follow the desk only while their tab shows.
    bool LaddersBehind = false;
    bool LaddersOnShow();
    void CatchUpLadders();
    void ShowOptions();
    void ShowViewSettings();
    // The view options the grid and the ladders show, from `o`.
    void ApplyViewOptions(const TOptions& o);
    void ShowRules();
    // One change handler per control: copy the value, apply what depends on
    // it, save. Each binding also loads its control from the options.
    void BindCheck(QCheckBox* box, bool TOptions::*field);
    std::vector<std::function<void()>> OptionLoaders;

    std::unique_ptr<TTradingDesk> TradingDesk;
    std::array<QLabel*, 7> StatusPanels{};
    bool FUpdatingControls = false;
    bool FPlacementRestored = false;
    bool FMarketPanelsShown = true;
    std::unique_ptr<TInPlayProgressWindow> ProgressWindow;
    std::unique_ptr<TAlertSounds> Sounds;
    int RulesLoadsShown = 0;
    TMarketHeader ShownHeader;  // as the desk last pushed it
    TGridFrame* Grid = nullptr;
    bool Closing = false;
    bool CloseDone = false;
    std::function<bool(const QUrl&)> SavedChartOpener;  // given back at destruction
};

}  // namespace torvex
