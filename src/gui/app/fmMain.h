#pragma once

#include "core/desk/MarketMenuModel.h"
#include "core/desk/RequestDesk.h"
#include "core/desk/Session.h"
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
class TMarketModel;
class TMarketDisplay;
class TGridFrame;
class TInPlayProgressWindow;
class TAlertSounds;
class TOptions;
class TProfitFigures;
class TBetsRefresh;
class TBetsPanel;

// The main window: wiring between the session, the desk classes and the
// widgets. It owns the session for the whole run.
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr,
                       TSessionBackend backend = ExchangeSessionBackend());
    ~TMainForm() override;

    // Replaceable in tests: the login dialog (nothing on Cancel), the close
    // query (true lets the window close) and the display of a command's error.
    std::function<std::optional<TLoginData>(const TLoginData&)> LoginDialog;
    std::function<bool()> ConfirmClose;
    std::function<void(const std::string&)> ShowError;
    // Opens a link of the rules text in the desktop's browser.
    std::function<void(const QUrl&)> OpenInBrowser;

    TBetfair& Session() { return *Betfair; }
    bool LoginBusy() const { return FLoginBusy; }
    bool LastLoginFailed() const { return FLastLoginFailed; }
    bool UpdatingControls() const { return FUpdatingControls; }
    bool PlacementRestored() const { return FPlacementRestored; }
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // Commands.
    void cmdLoginLogoutExecute();
    void cmdRefreshEventsExecute();
    void Login();
    void Logout();

    // The caption is `name` followed by " - Melqara Torvex".
    void SetCaption(const QString& name);
    // With a market the market panels show; without, the help notice does.
    void ShowMarketPanels(bool show);
    bool MarketPanelsShown() const { return FMarketPanelsShown; }
    void ToggleCurrentEvents();
    void UpdateActions();

    // The displayed market and its figures.
    TMarketDisplay& Display() { return *MarketDisplay; }
    TMarketModel& Market() { return *MarketModel; }
    TGridFrame* GridFrame() const { return Grid; }
    TProfitFigures& Figures() { return *ProfitFigures; }
    // The matched bets of the displayed market, as the bets refresh fetches
    // them: the grid's P&L line and green-up cells follow.
    void SetMatchedBets(const std::string& text);
    // The "My Bets" lists and the "Account" group's balance.
    TBetsRefresh& BetsRefresh() { return *Bets; }
    TBetsPanel* BetsPanel = nullptr;
    // The "+"/"-" button: adds the displayed market to My Markets or removes it.
    void btnMyMarketsClick();
    // A click on a row's green-up cell: works out the closing bet.
    void GridFrame1GreenUpClick(int row);

    // The hand-over of bet requests to the transaction queue, which runs
    // from login to logout.
    TRequestDesk Desk;
    TInPlayProgressWindow& InPlayProgressWindow() { return *ProgressWindow; }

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

    // "Parameters" group.
    QGroupBox* grpParameters;
    QLineEdit* edManualBackStake;
    QLineEdit* edManualLayStake;
    QCheckBox* chkLayStakeIsLiability;
    QCheckBox* chkManualConfirm;
    QCheckBox* chkSwap;
    QCheckBox* chkManualTrading;
    QLineEdit* edManualOffset;
    QCheckBox* chkManualSmartBets;
    QCheckBox* chkUseKeepBets;
    QCheckBox* chkStopLoss;
    QLineEdit* edSafety;
    QLineEdit* edPlaceStopAt;
    QCheckBox* chkTrailingSL;
    QCheckBox* chkAutoSLSmartBets;
    QCheckBox* chkFillOrKill;
    QLineEdit* edFillOrKillDelay;
    QLineEdit* edRefreshTime;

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
    QWidget* LadderPage;   // placeholder for the three ladders
    QCheckBox* chkEnhancedLadder;
    QWidget* pnlPageBar;
    QLabel* lblInPlay;
    QLabel* lblStartTime;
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
    QWidget* TradingBetsFrame1;  // placeholder for the trading bets frame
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
    void ConnectOptionHandlers();

    // Session events.
    void BetfairLogin(TBetfair& session);
    void BetfairLoginError(TBetfair& session, const std::string& text);
    void BetfairStatus(TBetfair& session, const std::string& text);
    void BetfairLogout(TBetfair& session, const std::string& text);

    bool FormCloseQuery();
    bool BackgroundWorkRunning() const;
    void WaitForBackgroundWork();
    void ApplyDependentStates();
    void ApplyRefreshInterval();
    void SaveOptions();
    void StatsTimerTimer();
    void SplitterMoved();
    void ApplyEndpointsAndProxy();
    void RunCommand(const std::function<void()>& command);
    TLoginData ReadLoginOptions() const;
    void WriteLoginOptions(const TLoginData& data);
    void ApplySplitterPositions();
    void ShowOptionsMessage();
    // The market on display (fmMainMarket.cpp).
    QWidget* CreateGridFrame(QWidget* parent);
    void WireMarketDisplay();
    void ShowMarketHeader();
    void ShowRules();
    void MarketChosen(const TNewBFMenuItem& item);
    void WireProfitFigures();
    void WireRequestDesk();
    void WireBets();
    void ShowBalance();
    void StartTransactionQueue();
    // One change handler per control: copy the value, apply what depends on
    // it, save. Each binding also loads its control from the options.
    void BindCheck(QCheckBox* box, bool TOptions::*field);
    void BindNumber(QLineEdit* edit, double TOptions::*field, double lo, double hi);
    void BindNumber(QLineEdit* edit, int TOptions::*field, int lo, int hi);
    std::vector<std::function<void()>> OptionLoaders;

    std::unique_ptr<TBetfair> Betfair;
    std::array<QLabel*, 7> StatusPanels{};
    bool FUpdatingControls = false;
    bool FLoginBusy = false;
    bool FLastLoginFailed = false;
    bool FPlacementRestored = false;
    bool FMarketPanelsShown = true;
    bool MarketListRefreshRunning = false;
    // The market last chosen in the navigation (a copy: the tree's nodes go
    // with a reload or a logout). Showing it is the market display's work.
    std::unique_ptr<TNewBFMenuItem> ChosenMenuMarket;
    std::unique_ptr<TMarketModel> MarketModel;
    std::unique_ptr<TMarketDisplay> MarketDisplay;
    std::unique_ptr<TProfitFigures> ProfitFigures;
    std::unique_ptr<TBetsRefresh> Bets;
    std::unique_ptr<TInPlayProgressWindow> ProgressWindow;
    std::unique_ptr<TAlertSounds> Sounds;
    int RulesLoadsShown = 0;
    TGridFrame* Grid = nullptr;
    bool Closing = false;
    bool CloseDone = false;
};

}  // namespace torvex
