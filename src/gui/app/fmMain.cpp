/*
 * Builds the main window and connects it to the trading desk, which holds the session and the
 * betting logic. The desk reaches the window through the view interfaces collected in TDeskViews;
 * the window passes clicks and timer ticks to the desk and asks its Can... methods which commands
 * to enable. Dialogs go through replaceable callable members set in the constructor. The desk is
 * made before the panes that use it, and the widgets tied to its data are deleted before it.
 * Closing asks the user first, then serves events in a nested loop until the desk has settled.
 */
#include "gui/app/fmMain.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/StartUp.h"
#include "gui/app/fmDualBetConfirm.h"
#include "gui/app/fmSingleBetConfirm.h"
#include "gui/app/fmStopLossConfirm.h"
#include "gui/app/frParameters.h"
#include "gui/app/frTradingBets.h"
#include "gui/app/fmInPlayProgress.h"
#include "gui/views/frPositions.h"
#include "gui/monitoring/AlertSounds.h"
#include "gui/monitoring/fmAPICallsStats.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/charts/ChartWebPage.h"
#include "gui/charts/fmSelectionChartNew.h"
#include "gui/trading/fmDutchingConfirm.h"
#include "gui/trading/fmMultiBetConfirm.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/LadderPage.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frGrid.h"
#include "gui/views/frIntEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace torvex {

namespace {

// Pixel widths of the status panels, by panel number. The first six are fixed; the last value is a
// minimum, because panel 6 takes what is left of the row.
constexpr int PanelWidths[7] = {400, 126, 84, 150, 72, 100, 50};
// The right pane's splitter leaves the centre at least this wide.
constexpr int RightMinWidthOfCentre = 259;
constexpr double DeskFontPoints = 8.0;
// Narrow enough that the grid shows all six price columns beside a right
// pane of its default width in the default window.
constexpr int LeftPaneWidth = 140;

QCheckBox* Check(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// A coloured header strip with a caption, as the bet panels and ladders use.
QLabel* Header(const QString& text, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // A label does not paint a background of its own by default, so without this the Window colour
    // set in the palette below would not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(4, 2, 4, 2);
    return l;
}

// The rules come from the exchange's web page: links open in the desktop's
// browser, and nothing the text refers to (images, style sheets) is fetched
// or read from disk into the view.
class TRulesBrowser final : public QTextBrowser {
public:
    explicit TRulesBrowser(QWidget* parent) : QTextBrowser(parent) {
        // With this off a click does not navigate the view, but anchorClicked is still emitted;
        // the handler connected in CreateRightPane decides what happens to the link.
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The two 17 by 17 images of the "Open/Close" strip: an arrow to the left
// while the pane is open, to the right while it is closed.
QIcon OpenCloseIcon(bool open) {
    QPixmap pm(17, 17);
    // A new pixmap starts with undefined pixels, so it is cleared before the arrow is drawn over
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    QPolygonF arrow;
    if (open)
        arrow << QPointF(11.5, 3.5) << QPointF(4.5, 8.5) << QPointF(11.5, 13.5);
    else
        arrow << QPointF(5.5, 3.5) << QPointF(12.5, 8.5) << QPointF(5.5, 13.5);
    p.drawPolygon(arrow);
    return QIcon(pm);
}

}  // namespace

// The steps depend on each other: the desk comes before the panes, the actions before the menus
// and buttons that use them, and the widgets before the Connect... calls and the first
// UpdateActions. The dialog lambdas look up the grid, the options and the desk when they run, so
// they can be set before the grid and the desk exist.
TMainForm::TMainForm(QWidget* parent, TSessionBackend backend) : QMainWindow(parent) {
    setObjectName("MainForm");
    setMinimumSize(800, 560);
    resize(1016, 684);
    // The desk is dense: the default sans at the size of the classic 8-point face.
    QFont f = QApplication::font();
    f.setPointSizeF(DeskFontPoints);
    setFont(f);

    // The dialogs sit behind callable members, so they can be replaced without touching the code
    // that asks the question. An empty LoginDialog counts as a cancelled login, while an empty
    // ConfirmClose counts as consent to close.
    LoginDialog = [this](const TLoginData& d) { return TLoginForm::Execute(this, d); };
    ConfirmClose = [this] {
        return QMessageBox::question(this, "Confirm", "Do you really want to quit Torvex at this time?",
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    OpenInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The chart windows' "Open in Browser" goes the same way.
    SavedChartOpener = TChartWebPage::OpenExternal;
    // This hook is shared by the chart pages and now captures this window, which is why the
    // previous one is kept and put back in the destructor. It would otherwise point to a destroyed
    // window.
    TChartWebPage::OpenExternal = [this](const QUrl& url) {
        if (OpenInBrowser)
            OpenInBrowser(url);
        return true;
    };
    ShowErrorBox = [](const std::string& text) {
        if (ShowErrorMessage)
            ShowErrorMessage(text);
    };
    ConfirmSingleDialog = [this](TSingleConfirm& a) {
        return ExecuteSingleBetConfirm(this, *Grid->Grid(), *AppOptions, a);
    };
    ConfirmDualDialog = [this](TDualConfirm& a) {
        return ExecuteDualBetConfirm(this, *Grid->Grid(), *AppOptions, a);
    };
    CloseTradeDialog = [this](TCloseTradeConfirm& a) {
        return ExecuteStopLossConfirm(this, *Grid->Grid(), *AppOptions, a);
    };
    DutchingDialog = [this](TMultiBetDialog& a) {
        return ShowDutching(this, *Grid->Grid(), *AppOptions,
                            {Desk().Model().CurrencySymbol, Desk().Session().MinStake()}, a);
    };
    MultiBetDialog = [this](TMultiBetDialog& a) {
        return ShowMultiBet(this, *Grid->Grid(), *AppOptions,
                            {Desk().Model().CurrencySymbol, Desk().Session().MinStake()}, a);
    };

    // The window itself plays six of these views, so the desk's calls for status, market, bet
    // lists, dialogs, sound and ladders arrive at TMainForm. The seventh view, the positions, is a
    // frame of its own.
    TDeskViews views;
    views.Status = this;
    views.Market = this;
    views.BetLists = this;
    views.Dialogs = this;
    views.Sound = this;
    views.Ladders = this;
    // Made before the desk that fills it; the right pane puts it in its tab.
    PositionsFrame1 = new TPositionsFrame(this);
    PositionsFrame1->setObjectName("PositionsFrame1");
    views.Positions = PositionsFrame1;
    // The backend is moved into the desk and must not be used here afterwards. The desk has to
    // exist before the panes are built, as CreateLeftPane already asks it for the menu model.
    TradingDesk = std::make_unique<TTradingDesk>(views, *AppOptions, std::move(backend));
    Sounds = std::make_unique<TAlertSounds>(*AppOptions);

    // The actions come first: the menus, the top bar and the panes add these objects or connect to
    // them, and would otherwise take null pointers.
    CreateActions();
    CreateMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(3);
    layout->addWidget(CreateTopBar());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    // The "Open/Close" strip: hides or shows the "Current Events" pane.
    auto* strip = new QWidget(central);
    strip->setObjectName("pnlOpenClose");
    strip->setFixedWidth(21);
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(1, 2, 1, 2);
    imgOpenClose = new QToolButton(strip);
    imgOpenClose->setObjectName("imgOpenClose");
    imgOpenClose->setToolTip("Open/Close");
    imgOpenClose->setAutoRaise(true);
    imgOpenClose->setIconSize(QSize(17, 17));
    imgOpenClose->setIcon(OpenCloseIcon(true));
    connect(imgOpenClose, &QToolButton::clicked, this, [this] { ToggleCurrentEvents(); });
    stripLayout->addWidget(imgOpenClose);
    stripLayout->addStretch();
    body->addWidget(strip);

    splMain = new QSplitter(Qt::Horizontal, central);
    splMain->setObjectName("splMain");
    // A dragged handle stops at a pane's minimum width instead of squeezing the pane away to
    // nothing.
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(CreateLeftPane());
    splMain->addWidget(CreateCentre());
    splMain->addWidget(CreateRightPane());
    // Only the centre has a stretch factor, so extra window width goes to the market while the
    // side panes keep theirs.
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setStretchFactor(2, 0);
    splMain->setHandleWidth(4);
    // At the default window width the centre is asked to take 1016 - 140 - 272 = 604 pixels. The
    // splitter adjusts the three sizes to the width it really has, so their proportions matter
    // more than the exact numbers.
    splMain->setSizes({LeftPaneWidth, 1016 - LeftPaneWidth - 272, 272});
    body->addWidget(splMain, 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);

    CreateStatusBar();

    ClassicTimer = new QTimer(this);
    ClassicTimer->setObjectName("ClassicTimer");
    // Each refresh has to be armed anew through ArmRefreshTimer, so ticks cannot pile up behind a
    // refresh that is still under way.
    ClassicTimer->setSingleShot(true);
    StartTimeUpdateTimer1 = new QTimer(this);
    StartTimeUpdateTimer1->setObjectName("StartTimeUpdateTimer1");
    StartTimeUpdateTimer1->setInterval(1000);
    StatsTimer = new QTimer(this);
    StatsTimer->setObjectName("StatsTimer");
    StatsTimer->setInterval(1000);
    FillOrKillUpdateTimer = new QTimer(this);
    FillOrKillUpdateTimer->setObjectName("FillOrKillUpdateTimer");
    FillOrKillUpdateTimer->setInterval(250);
    connect(StatsTimer, &QTimer::timeout, this, [this] { StatsTimerTimer(); });
    connect(ClassicTimer, &QTimer::timeout, this, [this] { Desk().RefreshTimerTick(); });
    connect(StartTimeUpdateTimer1, &QTimer::timeout, this, [this] { Desk().StartTimeTick(); });
    connect(FillOrKillUpdateTimer, &QTimer::timeout, this, [this] { Desk().FillOrKillTick(); });
    GuardTimer = new QTimer(this);
    GuardTimer->setObjectName("GuardTimer");
    GuardTimer->setInterval(TTradingDesk::GuardTimerMs);
    connect(GuardTimer, &QTimer::timeout, this, [this] { Desk().GuardTimerTick(); });
    // These three timers run from here on. ClassicTimer and StartTimeUpdateTimer1 are only
    // prepared above and wait for ArmRefreshTimer and SetStartTimeTimer.
    StatsTimer->start();
    FillOrKillUpdateTimer->start();
    GuardTimer->start();

    // The progress window hooks itself into a model that belongs to the desk's requests. The desk
    // must therefore outlive it, and the destructor keeps to that order.
    ProgressWindow = std::make_unique<TInPlayProgressWindow>(Desk().Requests().InPlayProgress(), this);
    // These calls work on widgets made by the Create... methods, so they have to stay below them.
    ConnectMarketInput();
    ConnectBetsInput();
    ConnectLadderInput();
    ConnectTradingBetsInput();
    connect(MarketMenu1, &TMarketMenu::Error, this,
            [this](const QString& text) { ShowError(text.toStdString()); });

    SetStatusText(0, TTradingDesk::IdleStatus);
    ConnectOptionHandlers();
    LoadControlsFromOptions();
    // The window starts with the notice instead of a market; this call also gives it the title for
    // "Untitled".
    ShowMarketPanels(false);
    // Fills the request panels at once; they would otherwise stay empty until the first tick a
    // second later.
    StatsTimerTimer();
    UpdateActions();

    // Centred on the screen until a saved placement says otherwise.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // For an available area of 1920 by 1040 at the origin, the centre is (959, 519). A window
        // of 1016 by 684 then goes to (959 - 508, 519 - 342) = (451, 177).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

TMainForm::~TMainForm() {
    if (!FUpdatingControls) {
        // closeEvent saves the placement too. Saving it here as well covers a window that is
        // destroyed without having been closed first.
        SavePlacement();
        SaveOptions();
    }
    // The queue's last callbacks still find the window whole.
    TradingDesk->Requests().StopQueue();
    // Its destructor clears the model's OnChanged and deletes the form, so it must run while the
    // desk that owns the model is still alive.
    ProgressWindow.reset();
    // Chart windows listen to the desk's model.
    CloseAllSelectionCharts();
    // From here on a chart page no longer reaches this window through the hook.
    TChartWebPage::OpenExternal = SavedChartOpener;
    // The widgets that show desk data go before the desk.
    delete BetsPanel;
    // UpdateActions tests this pointer before it uses the panel, so it must not keep the address
    // of a deleted one. splBets is cleared along with it.
    BetsPanel = nullptr;
    splBets = nullptr;
    delete MarketMenu1;
    MarketMenu1 = nullptr;
    TradingDesk.reset();
}

// ---------------------------------------------------------------- building

void TMainForm::CreateActions() {
    // The window is the parent and so owns each action. Commands made with enabled set to false
    // stay off until UpdateActions, or other code, finds that they can run.
    auto make = [this](const char* name, const QString& text, bool enabled = true) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setEnabled(enabled);
        return a;
    };
    cmdLoginLogout = make("cmdLoginLogout", "&Login...");
    connect(cmdLoginLogout, &QAction::triggered, this, [this] {
        // While closing, the close itself decides about the session.
        if (!Closing && !CloseDone)
            Desk().LoginLogout();
    });
    cmdStatistics = make("cmdStatistics", "Statistics...");
    connect(cmdStatistics, &QAction::triggered, this, [this] {
        // Without a request manager there is nothing to show, and the command quietly does
        // nothing.
        if (TDataRequestManager* m = Desk().RequestManager())
            ShowCallStatistics(*m, this);
    });
    // Commands whose windows and desk classes come later stay disabled until then.
    cmdExit = make("cmdExit", "Exit");
    cmdExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(cmdExit, &QAction::triggered, this, [this] { close(); });
    cmdOptions = make("cmdOptions", "Options...");
    connect(cmdOptions, &QAction::triggered, this, [this] { ShowOptions(); });
    cmdAmendBet = make("cmdAmendBet", "Amend Bet...", false);
    cmdAmendBet->setShortcut(QKeySequence(Qt::Key_F2));
    // The handler asks the desk again because the enabled state may be out of date: it is
    // refreshed by UpdateActions, which runs on a timer, and the bet may have changed since the
    // last tick. The two cancel commands and the dutching group below do the same.
    connect(cmdAmendBet, &QAction::triggered, this, [this] {
        if (Desk().CanAmendBet())
            Desk().AmendBet();
    });
    cmdCancelSelectedBets = make("cmdCancelSelectedBets", "Cancel Selected", false);
    connect(cmdCancelSelectedBets, &QAction::triggered, this, [this] {
        if (Desk().CanCancelSelected())
            Desk().CancelSelected();
    });
    cmdCancelAllUnmatchedBets = make("cmdCancelAllUnmatchedBets", "Cancel All", false);
    connect(cmdCancelAllUnmatchedBets, &QAction::triggered, this, [this] {
        if (Desk().CanCancelAll())
            Desk().CancelAll();
    });
    cmdDutchingBack = make("cmdDutchingBack", "&Dutching (Back)...", false);
    cmdDutchingBack->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    cmdDutchingLay = make("cmdDutchingLay", "Du&tching (Lay)...", false);
    cmdDutchingLay->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    cmdBackAll = make("cmdBackAll", "Back All...", false);
    cmdLayAll = make("cmdLayAll", "Lay All...", false);
    // One handler serves the four commands: the tuple names the action, the side and whether it is
    // dutching. For example, cmdLayAll carries btLay and false and so ends in MultiBets(btLay).
    // Side and dutch are captured by value because the loop variables are gone by the time of a
    // click.
    for (auto [action, side, dutch] : {std::tuple{cmdDutchingBack, btBack, true}, std::tuple{cmdDutchingLay, btLay, true},
                                       std::tuple{cmdBackAll, btBack, false}, std::tuple{cmdLayAll, btLay, false}})
        connect(action, &QAction::triggered, this, [this, side, dutch] {
            if (!Desk().CanDutch())
                return;
            if (dutch)
                Desk().Dutching(side);
            else
                Desk().MultiBets(side);
        });
    cmdStopLoss = make("cmdStopLoss", "Close Trade", false);
    connect(cmdStopLoss, &QAction::triggered, this, [this] { Desk().CloseTrade(); });
    cmdContents = make("cmdContents", "Contents");
    cmdContents->setShortcut(QKeySequence(Qt::Key_F1));
    connect(cmdContents, &QAction::triggered, this, [] { ShowHelpTopic(HelpContentsTopic); });
    cmdTutorial = make("cmdTutorial", "Getting started with Torvex tutorial");
    connect(cmdTutorial, &QAction::triggered, this, [] { ShowHelpTopic(HelpTutorialTopic); });
    cmdWebSite = make("cmdWebSite", "Visit Torvex Web site...");
    connect(cmdWebSite, &QAction::triggered, this, [this] {
        if (OpenInBrowser)
            OpenInBrowser(QUrl(QString::fromStdString(AppOptions->ProductWebSite)));
    });
    cmdAbout = make("cmdAbout", "&About...");
    connect(cmdAbout, &QAction::triggered, this, [this] {
        // section(' ', 1) drops the first word of the identifier, which is already printed in
        // bold: from "Name 1.2" only "1.2" is left.
        QMessageBox::about(this, "About Torvex",
                           "<b>Torvex</b> " + QString::fromStdString(ApplicationIdentifier()).section(' ', 1) +
                               "<br>A trading client for the Betdaq betting exchange."
                               "<br><br>Melqara Software");
    });
    cmdRefreshBalance = make("cmdRefreshBalance", "Refresh", false);
    cmdRefreshEvents = make("cmdRefreshEvents", "Refresh Market List", false);
    cmdRefreshEvents->setToolTip("Refresh Current Market List");
    connect(cmdRefreshEvents, &QAction::triggered, this, [this] { Desk().RefreshEvents(); });
    cmdRefreshEvent = make("cmdRefreshEvent", "Refresh", false);
}

// The menus show the same QAction objects as the buttons and popups, so a single setEnabled or
// setText in UpdateActions is seen in each of these places. The menus do not own the actions; the
// window does.
void TMainForm::CreateMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(cmdLoginLogout);
    file->addAction(cmdStatistics);
    file->addSeparator();
    file->addAction(cmdExit);
    QMenu* view = menuBar()->addMenu("&View");
    view->addAction(cmdOptions);
    QMenu* bets = menuBar()->addMenu("&Bets");
    bets->addAction(cmdAmendBet);
    bets->addSeparator();
    bets->addAction(cmdCancelSelectedBets);
    bets->addAction(cmdCancelAllUnmatchedBets);
    bets->addSeparator();
    bets->addAction(cmdDutchingBack);
    bets->addAction(cmdDutchingLay);
    bets->addAction(cmdBackAll);
    bets->addAction(cmdLayAll);
    bets->addSeparator();
    bets->addAction(cmdStopLoss);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(cmdContents);
    help->addAction(cmdTutorial);
    help->addAction(cmdWebSite);
    help->addSeparator();
    help->addAction(cmdAbout);
}

void TMainForm::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet("QStatusBar::item { border: none; }");
    // The panels sit side by side in a row of their own, so that their pixel
    // widths are the whole story; a condensed face of the same family lets
    // their texts fit as they did in the narrower classic font.
    auto* row = new QWidget(bar);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    // Starts from the window's own font, so the panels keep the desk's point size and differ in
    // the stretch alone.
    QFont panelFont = font();
    panelFont.setStretch(QFont::Condensed);
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(row);
        l->setObjectName(QString("StatusPanel%1").arg(i));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(1, 0, 1, 0);
        l->setFont(panelFont);
        if (i < 6)
            l->setFixedWidth(PanelWidths[i]);
        else
            l->setMinimumWidth(PanelWidths[i]);
        // Panel 6 gets the only stretch factor and grows with the window; the others hold their
        // place at the left.
        h->addWidget(l, i == 6 ? 1 : 0);
        StatusPanels[static_cast<size_t>(i)] = l;
    }
    bar->addWidget(row, 1);
}

QWidget* TMainForm::CreateTopBar() {
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    grpParameters = new TParametersGroup(*AppOptions, top);
    TParametersGroup* g = grpParameters;
    // These members are copies of the group's pointers, so that other methods of the window can
    // use the editors without going through grpParameters. They are valid only as long as the
    // group's widgets are.
    edManualBackStake = g->edManualBackStake;
    edManualLayStake = g->edManualLayStake;
    chkLayStakeIsLiability = g->chkLayStakeIsLiability;
    chkManualConfirm = g->chkManualConfirm;
    chkSwap = g->chkSwap;
    edRefreshTime = g->edRefreshTime;
    chkManualTrading = g->chkManualTrading;
    edManualOffset = g->edManualOffset;
    chkManualSmartBets = g->chkManualSmartBets;
    chkUseKeepBets = g->chkUseKeepBets;
    chkFillOrKill = g->chkFillOrKill;
    edFillOrKillDelay = g->edFillOrKillDelay;
    chkStopLoss = g->chkStopLoss;
    edSafety = g->edSafety;
    edPlaceStopAt = g->edPlaceStopAt;
    chkTrailingSL = g->chkTrailingSL;
    chkAutoSLSmartBets = g->chkAutoSLSmartBets;
    connect(g, &TParametersGroup::OptionChanged, this, [this] { ApplyDependentStates(); });
    // A failed save is reported in the first status panel and not in a message box, so it does not
    // interrupt the user who is changing a parameter.
    connect(g, &TParametersGroup::SaveFailed, this,
            [this](const QString& text) { SetStatusText(0, text.toStdString()); });
    row->addWidget(grpParameters, 1);

    grpAccount = new QGroupBox("Account", top);
    grpAccount->setObjectName("grpAccount");
    auto* acc = new QGridLayout(grpAccount);
    acc->setContentsMargins(6, 2, 6, 4);
    acc->setVerticalSpacing(2);
    lblBalance = new QLabel("Total balance:", grpAccount);
    lblBalance->setObjectName("lblBalance");
    lblFundsCaption = new QLabel("This market:", grpAccount);
    lblFunds = new QLabel(grpAccount);
    lblFunds->setObjectName("lblFunds");
    // The caption and the value form one row and have to be hidden or shown together.
    lblFundsCaption->setVisible(false);
    lblFunds->setVisible(false);
    btnRefreshBalance = new QPushButton(grpAccount);
    btnRefreshBalance->setObjectName("btnRefreshBalance");
    btnLoginLogout = new QPushButton(grpAccount);
    btnLoginLogout->setObjectName("btnLoginLogout");
    btnLoginLogout->setDefault(false);
    btnLoginLogout->setAutoDefault(false);
    // Ties each button to its action in both directions: a click triggers the action, and a change
    // of the action is copied to the button. The button drops the mnemonic and the dots, so
    // "&Login..." becomes "Login", and the same button reads "Logout" once UpdateActions changes
    // the action's text.
    for (auto [button, action] : {std::pair{btnRefreshBalance, cmdRefreshBalance},
                                  std::pair{btnLoginLogout, cmdLoginLogout}}) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text().remove("&").remove("..."));
            button->setEnabled(action->isEnabled());
        });
        // The changed signal reports later changes only, so the present text and state have to be
        // copied once by hand.
        button->setText(action->text().remove("&").remove("..."));
        button->setEnabled(action->isEnabled());
        button->setMinimumWidth(72);
    }
    acc->addWidget(lblBalance, 0, 0, 1, 2);
    acc->addWidget(lblFundsCaption, 1, 0);
    acc->addWidget(lblFunds, 1, 1);
    acc->addWidget(btnRefreshBalance, 2, 0);
    acc->addWidget(btnLoginLogout, 2, 1);
    acc->setColumnMinimumWidth(0, 80);
    // The empty row below takes up spare height, so the rows above stay close together.
    acc->setRowStretch(3, 1);
    row->addWidget(grpAccount, 0);
    return top;
}

QWidget* TMainForm::CreateLeftPane() {
    pnlCurrentEvents = new QWidget(this);
    pnlCurrentEvents->setObjectName("pnlCurrentEvents");
    // Equal to LeftPaneWidth: the pane starts at its smallest width and can only be dragged wider.
    pnlCurrentEvents->setMinimumWidth(140);
    auto* v = new QVBoxLayout(pnlCurrentEvents);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(Header("Current Events", QColor(0x2f, 0x4f, 0x7f), pnlCurrentEvents));
    // The menu widget shows a model that the desk owns, which is why the destructor deletes it
    // before the desk.
    MarketMenu1 = new TMarketMenu(Desk().Menu(), pnlCurrentEvents);
    MarketMenu1->setObjectName("MarketMenu1");
    v->addWidget(MarketMenu1, 1);
    btnRefreshEvents = new QPushButton(cmdRefreshEvents->text(), pnlCurrentEvents);
    btnRefreshEvents->setObjectName("btnRefreshEvents");
    btnRefreshEvents->setToolTip(cmdRefreshEvents->toolTip());
    connect(btnRefreshEvents, &QPushButton::clicked, cmdRefreshEvents, &QAction::trigger);
    // Only the enabled state is followed here. The caption and the tool tip were copied once
    // above, since this action's text is not changed by UpdateActions.
    connect(cmdRefreshEvents, &QAction::changed, btnRefreshEvents,
            [this] { btnRefreshEvents->setEnabled(cmdRefreshEvents->isEnabled()); });
    btnRefreshEvents->setEnabled(cmdRefreshEvents->isEnabled());
    v->addWidget(btnRefreshEvents);
    return pnlCurrentEvents;
}

QWidget* TMainForm::CreateCentre() {
    pnlCentre = new QWidget(this);
    pnlCentre->setObjectName("pnlCentre");
    // Together with the non-collapsible splitter, this keeps the side panes from pushing the
    // market below 259 pixels.
    pnlCentre->setMinimumWidth(RightMinWidthOfCentre);
    auto* outer = new QVBoxLayout(pnlCentre);
    outer->setContentsMargins(0, 0, 0, 0);

    pnlMarket = new QWidget(pnlCentre);
    pnlMarket->setObjectName("pnlMarket");
    auto* v = new QVBoxLayout(pnlMarket);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    auto* header = new QWidget(pnlMarket);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(2, 0, 2, 0);
    lblEventName = new QLabel(header);
    lblEventName->setObjectName("lblEventName");
    QFont bold = lblEventName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    lblEventName->setFont(bold);
    btnMyMarkets = new QPushButton("+", header);
    btnMyMarkets->setObjectName("btnMyMarkets");
    btnMyMarkets->setFixedSize(22, 20);
    btnMyMarkets->setEnabled(false);
    lblInPlayDelay = new QLabel(header);
    lblInPlayDelay->setObjectName("lblInPlayDelay");
    lblInPlayDelay->setAutoFillBackground(true);
    lblInPlayDelay->setToolTip("Displays the number of seconds delay between submission and a bet actually "
                               "getting placed for in-play markets.");
    h->addWidget(lblEventName);
    h->addWidget(btnMyMarkets);
    h->addStretch();
    h->addWidget(lblInPlayDelay);
    v->addWidget(header);

    pgMarket = new QTabWidget(pnlMarket);
    pgMarket->setObjectName("pgMarket");
    // No frame around the pages: the grid needs every pixel of the width.
    pgMarket->setDocumentMode(true);
    tabGrid = new QWidget(pgMarket);
    auto* gv = new QVBoxLayout(tabGrid);
    gv->setContentsMargins(0, 0, 0, 0);
    GridFrame1 = CreateGridFrame(tabGrid);
    gv->addWidget(GridFrame1);
    pgMarket->addTab(tabGrid, "Grid");
    tabLadder = new QWidget(pgMarket);
    auto* lv = new QVBoxLayout(tabLadder);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    chkEnhancedLadder = Check("chkEnhancedLadder", "Full market depth", tabLadder);
    lv->addWidget(chkEnhancedLadder);
    LadderPage = new TLadderPage(tabLadder);
    LadderPage->setObjectName("LadderPage");
    LadderPage->SetFullDepthBox(chkEnhancedLadder);
    lv->addWidget(LadderPage, 1);
    pgMarket->addTab(tabLadder, "Ladder");
    v->addWidget(pgMarket, 1);

    pnlPageBar = new QWidget(pnlMarket);
    pnlPageBar->setObjectName("pnlPageBar");
    auto* b = new QHBoxLayout(pnlPageBar);
    b->setContentsMargins(2, 0, 2, 2);
    lblInPlay = new QLabel("In-play", pnlPageBar);
    lblInPlay->setObjectName("lblInPlay");
    lblInPlay->setVisible(false);
    lblStartTimeCaption = new QLabel(pnlPageBar);
    lblStartTimeCaption->setObjectName("lblStartTimeCaption");
    lblStartTime = new QLabel(pnlPageBar);
    lblStartTime->setObjectName("lblStartTime");
    lblMarketStatus = new QLabel(pnlPageBar);
    lblMarketStatus->setObjectName("lblMarketStatus");
    lblMarketStatus->setVisible(false);
    {
        QFont f = lblMarketStatus->font();
        f.setBold(true);
        lblMarketStatus->setFont(f);
    }
    lblStale = new QLabel(pnlPageBar);
    lblStale->setObjectName("lblStale");
    lblStale->setVisible(false);
    {
        QPalette sp = lblStale->palette();
        sp.setColor(QPalette::WindowText, Qt::red);
        lblStale->setPalette(sp);
    }
    lblGuarding = new QLabel(pnlPageBar);
    lblGuarding->setObjectName("lblGuarding");
    lblGuarding->setVisible(false);
    btnViewSettings = new QPushButton("Settings...", pnlPageBar);
    btnViewSettings->setObjectName("btnViewSettings");
    connect(btnViewSettings, &QPushButton::clicked, this, [this] { ShowViewSettings(); });
    btnRefreshEvent = new QPushButton(cmdRefreshEvent->text(), pnlPageBar);
    btnRefreshEvent->setObjectName("btnRefreshEvent");
    connect(btnRefreshEvent, &QPushButton::clicked, cmdRefreshEvent, &QAction::trigger);
    // As with the other refresh button, the state follows the action. The button can start
    // disabled because cmdRefreshEvent is also created disabled.
    connect(cmdRefreshEvent, &QAction::changed, btnRefreshEvent,
            [this] { btnRefreshEvent->setEnabled(cmdRefreshEvent->isEnabled()); });
    btnRefreshEvent->setEnabled(false);
    b->addWidget(lblInPlay);
    // A nested row keeps the caption 4 pixels from its time, whatever spacing the bar uses between
    // its other items.
    auto* startTime = new QHBoxLayout;
    startTime->setSpacing(4);
    startTime->addWidget(lblStartTimeCaption);
    startTime->addWidget(lblStartTime);
    b->addLayout(startTime);
    b->addWidget(lblMarketStatus);
    b->addWidget(lblStale);
    b->addWidget(lblGuarding);
    b->addStretch();
    b->addWidget(btnViewSettings);
    b->addWidget(btnRefreshEvent);
    v->addWidget(pnlPageBar);
    outer->addWidget(pnlMarket, 1);

    // Shown over the page area while no market is on display.
    pnlHelpNotice = new QLabel("Please, login then choose an event from the menu on the left.",
                               pnlCentre);
    pnlHelpNotice->setObjectName("pnlHelpNotice");
    pnlHelpNotice->setAlignment(Qt::AlignCenter);
    pnlHelpNotice->setWordWrap(true);
    pnlHelpNotice->setFrameShape(QFrame::StyledPanel);
    pnlHelpNotice->setAutoFillBackground(true);
    QPalette np = pnlHelpNotice->palette();
    np.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
    pnlHelpNotice->setPalette(np);
    pnlHelpNotice->setFixedSize(300, 64);
    // The notice and pnlMarket share this layout, but ShowMarketPanels makes just one of them
    // visible at a time. A hidden widget takes no room, so the notice then stands alone in the
    // middle.
    outer->addWidget(pnlHelpNotice, 0, Qt::AlignCenter);
    return pnlCentre;
}

QWidget* TMainForm::CreateRightPane() {
    pnlRight = new QWidget(this);
    pnlRight->setObjectName("pnlRight");
    pnlRight->setMinimumWidth(200);
    auto* v = new QVBoxLayout(pnlRight);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    lblTotalMatched = new QLabel("Total Matched:", pnlRight);
    lblTotalMatched->setObjectName("lblTotalMatched");
    v->addWidget(lblTotalMatched);

    pgBets = new QTabWidget(pnlRight);
    pgBets->setObjectName("pgBets");
    tabMyBets = new QWidget(pgBets);
    auto* mv = new QVBoxLayout(tabMyBets);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(0);
    // Two rows: the three boxes side by side do not fit the pane's usual width.
    auto* checks = new QGridLayout;
    checks->setContentsMargins(4, 2, 4, 2);
    checks->setHorizontalSpacing(8);
    checks->setVerticalSpacing(0);
    chkManualBetInfo = Check("chkManualBetInfo", "Bet Info", tabMyBets);
    chkManualMatchedBets = Check("chkManualMatchedBets", "Matched Bets", tabMyBets);
    chkManualConsolidated = Check("chkManualConsolidated", "Consolidated", tabMyBets);
    checks->addWidget(chkManualBetInfo, 0, 0);
    checks->addWidget(chkManualMatchedBets, 0, 1);
    checks->addWidget(chkManualConsolidated, 1, 1);
    checks->addWidget(BackLayOperationsButton("btnBackLayOperations1", tabMyBets), 1, 0);
    // The empty third column absorbs spare width, which keeps the boxes together at the left.
    checks->setColumnStretch(2, 1);
    mv->addLayout(checks);
    // The lists need the bets refresher, which comes with the market model:
    // WireBets puts them in here.
    pnlMyBets = new QWidget(tabMyBets);
    pnlMyBets->setObjectName("pnlMyBets");
    auto* bl = new QVBoxLayout(pnlMyBets);
    bl->setContentsMargins(0, 0, 0, 0);
    mv->addWidget(pnlMyBets, 1);
    pgBets->addTab(tabMyBets, "My Bets");

    tabTradingBets = new QWidget(pgBets);
    auto* tv = new QVBoxLayout(tabTradingBets);
    tv->setContentsMargins(0, 0, 0, 0);
    {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(4, 2, 4, 2);
        bar->addWidget(BackLayOperationsButton("btnBackLayOperations2", tabTradingBets));
        bar->addStretch();
        tv->addLayout(bar);
        // Which closing commands ask first.
        auto* confirm = new QHBoxLayout;
        confirm->setContentsMargins(4, 0, 4, 2);
        confirm->addWidget(new QLabel("Confirm:", tabTradingBets));
        chkConfirmGreeningUp = Check("chkConfirmGreeningUp", "Greening Up", tabTradingBets);
        chkConfirmStopLoss = Check("chkConfirmStopLoss", "Close Trade", tabTradingBets);
        confirm->addWidget(chkConfirmGreeningUp);
        confirm->addWidget(chkConfirmStopLoss);
        confirm->addStretch();
        tv->addLayout(confirm);
    }
    TradingBetsFrame1 = new TTradingBetsFrame(tabTradingBets);
    TradingBetsFrame1->setObjectName("TradingBetsFrame1");
    tv->addWidget(TradingBetsFrame1);
    pgBets->addTab(tabTradingBets, "Trading Bets");
    // The frame was made in the constructor, before the desk; here it gets its callback and its
    // place. Adding it as a tab hands it over to the tab widget as its new parent.
    PositionsFrame1->OnShowMarket = [this](std::int64_t marketId) { Desk().ShowPositionMarket(marketId); };
    pgBets->addTab(PositionsFrame1, "Positions");

    tabRules = new QWidget(pgBets);
    auto* rv = new QVBoxLayout(tabRules);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(2);
    auto* facts = new QGridLayout;
    facts->setContentsMargins(4, 4, 4, 2);
    facts->addWidget(new QLabel("Event Start Time:", tabRules), 0, 0);
    lblRulesStartTime = new QLabel(tabRules);
    lblRulesStartTime->setObjectName("lblRulesStartTime");
    facts->addWidget(lblRulesStartTime, 1, 0);
    lblRulesMarketType = new QLabel(tabRules);
    lblRulesMarketType->setObjectName("lblRulesMarketType");
    QFont typeFont = lblRulesMarketType->font();
    typeFont.setBold(true);
    lblRulesMarketType->setFont(typeFont);
    facts->addWidget(lblRulesMarketType, 2, 0);
    rv->addLayout(facts);
    RulesBrowser = new TRulesBrowser(tabRules);
    RulesBrowser->setObjectName("RulesBrowser");
    // Links reach the desktop only with one of three schemes. The scheme is lowered first, so
    // "HTTPS" passes as well, while "file" or a relative link with no scheme is ignored. An empty
    // OpenInBrowser also ends the click without effect.
    connect(RulesBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if ((scheme == "http" || scheme == "https" || scheme == "mailto") && OpenInBrowser)
            OpenInBrowser(url);
    });
    rv->addWidget(RulesBrowser, 1);
    pgBets->addTab(tabRules, "Rules");
    v->addWidget(pgBets, 1);
    return pnlRight;
}

// "Back/Lay Operations": the dutching and back all / lay all commands; a
// click on the button itself opens the menu too.
QToolButton* TMainForm::BackLayOperationsButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText("Back/Lay Operations");
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // setMenu does not take ownership, so the button is made the menu's parent and frees it. The
    // actions still belong to the window, and both operation buttons share them.
    auto* menu = new QMenu(b);
    menu->addAction(cmdDutchingBack);
    menu->addAction(cmdDutchingLay);
    menu->addAction(cmdBackAll);
    menu->addAction(cmdLayAll);
    b->setMenu(menu);
    // The style draws the menu's arrow in the corner, over the caption's end.
    b->setMinimumWidth(b->sizeHint().width() + 2 * b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b));
    return b;
}

// ---------------------------------------------------------------- state

QString TMainForm::StatusText(int panel) const {
    // Panels are numbered 0 to 6. A number such as -1 or 7 gives an empty text instead of reading
    // past the array; SetStatusText ignores such numbers in the same way.
    if (panel < 0 || panel >= 7)
        return {};
    return StatusPanels[static_cast<size_t>(panel)]->text();
}

void TMainForm::SetStatusText(int panel, const std::string& text) {
    if (panel < 0 || panel >= 7)
        return;
    StatusPanels[static_cast<size_t>(panel)]->setText(QString::fromStdString(text));
}

// The namespace qualifier selects the free function. Without it the member would call itself
// without end; the same holds for EndWaitCursor.
void TMainForm::BeginWaitCursor() { torvex::BeginWaitCursor(); }
void TMainForm::EndWaitCursor() { torvex::EndWaitCursor(); }

// Starting a running timer restarts it, so arming twice leaves one pending tick, counted from the
// later call.
void TMainForm::ArmRefreshTimer(int ms) {
    ClassicTimer->setInterval(ms);
    ClassicTimer->start();
}

void TMainForm::StopRefreshTimer() { ClassicTimer->stop(); }

void TMainForm::SetStartTimeTimer(bool on) {
    if (on)
        StartTimeUpdateTimer1->start();
    else
        StartTimeUpdateTimer1->stop();
}

void TMainForm::SetCaption(const std::string& name) { SetCaptionText(QString::fromStdString(name)); }

void TMainForm::SetCaptionText(const QString& name) { setWindowTitle(name + " - Melqara Torvex"); }

// Switches between the market and the notice and remembers the choice for ToggleCurrentEvents.
// Hiding also clears the two in-play labels and resets the title, so nothing of the last market
// stays behind. Showing does not bring these back; they have to be set separately for the new
// market.
void TMainForm::ShowMarketPanels(bool show) {
    FMarketPanelsShown = show;
    pnlMarket->setVisible(show);
    pnlHelpNotice->setVisible(!show);
    lblTotalMatched->setVisible(show);
    if (!show) {
        lblInPlayDelay->setVisible(false);
        lblInPlay->setVisible(false);
        SetCaptionText("Untitled");
    }
}

void TMainForm::ToggleCurrentEvents() {
    // The new state is the opposite of what is visible now, and the icon is drawn for the new
    // state, not the old one.
    const bool open = !pnlCurrentEvents->isVisible();
    pnlCurrentEvents->setVisible(open);
    imgOpenClose->setIcon(OpenCloseIcon(open));
    // Passes the remembered flag back in, so toggling the side pane does not change whether the
    // market or the notice is shown.
    ShowMarketPanels(FMarketPanelsShown);
}

// Asks the desk afresh for each command instead of tracking single events. The constructor,
// closeEvent and the one-second StatsTimer call it, so a change in the desk reaches the menus and
// buttons within about a second even if nothing else reports it.
void TMainForm::UpdateActions() {
    TTradingDesk& desk = *TradingDesk;
    const bool loggedIn = desk.LoggedIn();
    // Also off while a close is waiting and after it is done, so that the user cannot start a
    // login or logout in the nested event loop.
    cmdLoginLogout->setEnabled(!desk.LoginBusy() && !Closing && !CloseDone);
    // Changing the text raises the action's changed signal, which in turn relabels the button in
    // the account box.
    cmdLoginLogout->setText(loggedIn ? "&Logout..." : "&Login...");
    cmdRefreshEvents->setEnabled(desk.CanRefreshEvents());
    cmdRefreshEvent->setEnabled(desk.CanRefreshMarket());
    cmdAmendBet->setEnabled(desk.CanAmendBet());
    cmdCancelSelectedBets->setEnabled(desk.CanCancelSelected());
    cmdCancelAllUnmatchedBets->setEnabled(desk.CanCancelAll());
    const bool dutch = desk.CanDutch();
    for (QAction* a : {cmdDutchingBack, cmdDutchingLay, cmdBackAll, cmdLayAll})
        a->setEnabled(dutch);
    cmdStopLoss->setEnabled(desk.CanCloseTrade());
    // The frame has command controls of its own, so it is handed the states just worked out above
    // and does not ask the desk again.
    if (TradingBetsFrame1)
        TradingBetsFrame1->SetCommandsEnabled(cmdStopLoss->isEnabled(), cmdCancelSelectedBets->isEnabled(),
                                              cmdCancelAllUnmatchedBets->isEnabled());
    // The panel may be missing: the bet lists are put in only when there is a market model, and
    // the destructor clears the pointer.
    if (BetsPanel) {
        const QList<QAction*> popup = BetsPanel->PopupMenu()->actions();
        const QAction* mirrors[] = {cmdAmendBet, cmdCancelSelectedBets, cmdCancelAllUnmatchedBets};
        // The popup's entries are matched by position, so its first three must stay in the order
        // amend, cancel selected, cancel all. A popup with two entries gets two updates, and a
        // fourth entry would be left alone.
        for (int i = 0; i < popup.size() && i < 3; ++i)
            popup[i]->setEnabled(mirrors[i]->isEnabled());
    }
    cmdRefreshBalance->setEnabled(desk.CanRefreshBalance());
}

// Serves two purposes: it writes the desk's request figures into panels 4 to 6, and it is the
// regular poll that keeps the commands' states up to date.
void TMainForm::StatsTimerTimer() {
    const TRequestRates r = Desk().RequestRates();
    SetStatusText(4, Format("Req/Sec: %d", r.PerSecond));
    SetStatusText(5, Format("Max. Req/Sec: %d", r.MaxPerSecond));
    SetStatusText(6, Format("Bet Count: %d", r.BetsThisHour));
    UpdateActions();
}

// ---------------------------------------------------------------- dialogs

void TMainForm::ShowError(const std::string& text) {
    // With no box set the message is dropped. The default box passes the text on to
    // ShowErrorMessage, which may be empty as well.
    if (ShowErrorBox)
        ShowErrorBox(text);
}

std::optional<TLoginData> TMainForm::AskLogin(const TLoginData& data) {
    // nullopt is also what a cancelled dialog returns, so the desk need not tell the two cases
    // apart.
    return LoginDialog ? LoginDialog(data) : std::nullopt;
}

void TMainForm::PlayAlert(const TAlertSound& sound) { Sounds->Play(sound); }

void TMainForm::Beep(int hz, int ms) { Sounds->Beep(hz, ms); }

// ---------------------------------------------------------------- closing

bool TMainForm::FormCloseQuery() { return !ConfirmClose || ConfirmClose(); }

// Returns once the desk reports that it has settled, and at once if it already has. Otherwise a
// nested event loop keeps the window alive and checks every 100 ms, so the return can come up to a
// tick after the work ends. Clicks and further close events are delivered meanwhile, which is why
// closeEvent sets Closing before it calls this.
void TMainForm::WaitForBackgroundWork() {
    if (Desk().CloseSettled())
        return;
    // Keep serving the UI thread: completions arrive through it.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (Desk().CloseSettled())
            loop.quit();
    });
    tick.start();
    loop.exec();
}

// Runs through three states. The first accepted request sets Closing and waits; requests that
// arrive during the wait are ignored; once CloseDone is set, later ones are accepted without a
// question.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (CloseDone) {
        event->accept();
        return;
    }
    // Closing is tested first, so a second close request during the wait does not bring up the
    // question again.
    if (Closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Must be set before UpdateActions, which reads it to turn the login command off, and before
    // the wait, whose event loop can deliver another close event.
    Closing = true;
    UpdateActions();
    WaitForBackgroundWork();
    Closing = false;
    // Keeps the login command off after Closing is cleared, and lets a repeated close event
    // through at once.
    CloseDone = true;
    // Saved after the wait, so a move or resize made while the work was finishing is still
    // included.
    SavePlacement();
    event->accept();
}

}  // namespace torvex
