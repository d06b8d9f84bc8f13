#include "gui/app/fmMain.h"

#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "gui/app/fmInPlayProgress.h"
#include "gui/monitoring/AlertSounds.h"
#include "gui/monitoring/fmAPICallsStats.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/frGrid.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/RunJob.h"
#include "gui/app/HelpWindow.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/StartUp.h"
#include "gui/navigation/MarketMenuUtils.h"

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

constexpr const char* IdleStatus = "Press F1 for Help!";
constexpr const char* ProductWebSite = "https://www.melqara.com/torvex/";
constexpr int PanelWidths[7] = {400, 126, 84, 150, 72, 100, 50};
// The right pane's splitter leaves the centre at least this wide.
constexpr int RightMinWidthOfCentre = 259;
constexpr double DeskFontPoints = 8.0;
// Narrow enough that the grid shows all six price columns beside a right
// pane of its default width in the default window.
constexpr int LeftPaneWidth = 140;

// A small label-and-control pair for the top bar.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return l;
}

QLineEdit* NumberEdit(const char* name, int width, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QCheckBox* Check(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// An empty, named region that a later widget replaces.
QWidget* Placeholder(const char* name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    return w;
}

// A coloured header strip with a caption, as the bet panels and ladders use.
QLabel* Header(const QString& text, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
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
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The two 17 by 17 images of the "Open/Close" strip: an arrow to the left
// while the pane is open, to the right while it is closed.
QIcon OpenCloseIcon(bool open) {
    QPixmap pm(17, 17);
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

TMainForm::TMainForm(QWidget* parent, TSessionBackend backend)
    : QMainWindow(parent), Betfair(std::make_unique<TBetfair>(std::move(backend))) {
    setObjectName("MainForm");
    setMinimumSize(800, 560);
    resize(1016, 684);
    // The desk is dense: the default sans at the size of the classic 8-point face.
    QFont f = QApplication::font();
    f.setPointSizeF(DeskFontPoints);
    setFont(f);

    LoginDialog = [this](const TLoginData& d) { return TLoginForm::Execute(this, d); };
    ConfirmClose = [this] {
        return QMessageBox::question(this, "Confirm", "Do you really want to quit Torvex at this time?",
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    OpenInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ShowError = [](const std::string& text) {
        if (ShowErrorMessage)
            ShowErrorMessage(text);
    };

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
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(CreateLeftPane());
    splMain->addWidget(CreateCentre());
    splMain->addWidget(CreateRightPane());
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setStretchFactor(2, 0);
    splMain->setHandleWidth(4);
    splMain->setSizes({LeftPaneWidth, 1016 - LeftPaneWidth - 272, 272});
    body->addWidget(splMain, 1);
    layout->addLayout(body, 1);
    setCentralWidget(central);

    CreateStatusBar();

    ClassicTimer = new QTimer(this);
    ClassicTimer->setObjectName("ClassicTimer");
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
    // The market refresh, the start-time label and the fill-or-kill scan are
    // driven by these timers once the market display and guards are wired in.
    StatsTimer->start();
    FillOrKillUpdateTimer->start();

    Betfair->OnLogin = [this](TBetfair& s) { BetfairLogin(s); };
    Betfair->OnLoginError = [this](TBetfair& s, const std::string& t) { BetfairLoginError(s, t); };
    Betfair->OnStatus = [this](TBetfair& s, const std::string& t) { BetfairStatus(s, t); };
    Betfair->OnLogout = [this](TBetfair& s, const std::string& t) { BetfairLogout(s, t); };

    // The market navigation.
    MarketMenu1->SetBFAPI(MainClient());
    MarketMenu1->OnMarketChanged = [this](TMarketMenu&, TNewBFMenuItem& item) {
        ChosenMenuMarket = std::make_unique<TNewBFMenuItem>();
        ChosenMenuMarket->AssignFields(item);
        RunCommand([this, &item] { MarketChosen(item); });
    };
    WireMarketDisplay();
    WireProfitFigures();
    WireRequestDesk();
    WireBets();
    MarketMenu1->OnMarketListRefreshed = [this](TMarketMenu&) {
        MarketListRefreshRunning = false;
        EndWaitCursor();
        UpdateActions();
    };
    MarketMenu1->OnRemoveMyMarket = [this](TMarketMenu& menu) {
        RunCommand([&menu] { menu.SaveMyMarkets(); });
        MarketDisplay->UpdateMyMarketsButton();
        ShowMarketHeader();
    };
    MarketMenu1->OnError = [this](TMarketMenu&, const std::string& text) {
        if (ShowError)
            ShowError(text);
    };

    SetStatusText(0, IdleStatus);
    ConnectOptionHandlers();
    LoadControlsFromOptions();
    ShowMarketPanels(false);
    StatsTimerTimer();
    UpdateActions();

    // Centred on the screen until a saved placement says otherwise.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

TMainForm::~TMainForm() {
    if (!FUpdatingControls) {
        SavePlacement();
        SaveOptions();
    }
    // The queue's last callbacks still find the window whole.
    Desk.StopQueue();
    ProgressWindow.reset();
    Desk.InplayDelay = nullptr;
    Desk.FindResetCount = nullptr;
    Desk.BeginWaitCursor = nullptr;
    Desk.EndWaitCursor = nullptr;
    // No event may reach a half-destroyed window.
    MarketMenu1->OnMarketChanged = nullptr;
    MarketMenu1->OnMarketListRefreshed = nullptr;
    MarketMenu1->OnRemoveMyMarket = nullptr;
    MarketMenu1->OnError = nullptr;
    // The lists paint from the refresher and the refresher follows the
    // display: the lists go first, then the refresher (its running jobs
    // then find it gone), then the display.
    MarketDisplay->ClearBetLists = nullptr;
    MarketDisplay->StartBetsRefresh = nullptr;
    delete BetsPanel;
    BetsPanel = nullptr;
    splBets = nullptr;
    Bets.reset();
    MarketDisplay.reset();
    Betfair->OnLogin = nullptr;
    Betfair->OnLoginError = nullptr;
    Betfair->OnStatus = nullptr;
    Betfair->OnLogout = nullptr;
}

// ---------------------------------------------------------------- building

void TMainForm::CreateActions() {
    auto make = [this](const char* name, const QString& text, bool enabled = true) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setEnabled(enabled);
        return a;
    };
    cmdLoginLogout = make("cmdLoginLogout", "&Login...");
    connect(cmdLoginLogout, &QAction::triggered, this, [this] { RunCommand([this] { cmdLoginLogoutExecute(); }); });
    cmdStatistics = make("cmdStatistics", "Statistics...");
    connect(cmdStatistics, &QAction::triggered, this, [this] {
        RunCommand([this] {
            if (TDataRequestManager* m = ExchangeRequestManager())
                ShowCallStatistics(*m, this);
        });
    });
    // Commands whose windows and desk classes come later stay disabled until then.
    cmdExit = make("cmdExit", "Exit");
    cmdExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(cmdExit, &QAction::triggered, this, [this] { close(); });
    cmdOptions = make("cmdOptions", "Options...", false);
    cmdAmendBet = make("cmdAmendBet", "Amend Bet...", false);
    cmdAmendBet->setShortcut(QKeySequence(Qt::Key_F2));
    cmdCancelSelectedBets = make("cmdCancelSelectedBets", "Cancel Selected", false);
    cmdCancelAllUnmatchedBets = make("cmdCancelAllUnmatchedBets", "Cancel All", false);
    cmdDutchingBack = make("cmdDutchingBack", "&Dutching (Back)...", false);
    cmdDutchingBack->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    cmdDutchingLay = make("cmdDutchingLay", "Du&tching (Lay)...", false);
    cmdDutchingLay->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    cmdBackAll = make("cmdBackAll", "Back All...", false);
    cmdLayAll = make("cmdLayAll", "Lay All...", false);
    cmdStopLoss = make("cmdStopLoss", "Close Trade", false);
    cmdContents = make("cmdContents", "Contents");
    cmdContents->setShortcut(QKeySequence(Qt::Key_F1));
    connect(cmdContents, &QAction::triggered, this, [] { ShowHelpTopic(HelpContentsTopic); });
    cmdTutorial = make("cmdTutorial", "Getting started with Torvex tutorial");
    connect(cmdTutorial, &QAction::triggered, this, [] { ShowHelpTopic(HelpTutorialTopic); });
    cmdWebSite = make("cmdWebSite", "Visit Torvex Web site...");
    connect(cmdWebSite, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(ProductWebSite)); });
    cmdAbout = make("cmdAbout", "&About...");
    connect(cmdAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(this, "About Torvex",
                           "<b>Torvex</b> " + QString::fromStdString(ApplicationIdentifier()).section(' ', 1) +
                               "<br>A trading client for the Betdaq betting exchange."
                               "<br><br>Melqara Software");
    });
    cmdRefreshBalance = make("cmdRefreshBalance", "Refresh", false);
    cmdRefreshEvents = make("cmdRefreshEvents", "Refresh Market List", false);
    cmdRefreshEvents->setToolTip("Refresh Current Market List");
    connect(cmdRefreshEvents, &QAction::triggered, this, [this] { cmdRefreshEventsExecute(); });
    cmdRefreshEvent = make("cmdRefreshEvent", "Refresh", false);
}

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
        h->addWidget(l, i == 6 ? 1 : 0);
        StatusPanels[static_cast<size_t>(i)] = l;
    }
    bar->addWidget(row, 1);
}

QWidget* TMainForm::CreateTopBar() {
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);

    grpParameters = new QGroupBox("Parameters", top);
    grpParameters->setObjectName("grpParameters");
    auto* g = grpParameters;
    edManualBackStake = NumberEdit("edManualBackStake", 56, g);
    edManualLayStake = NumberEdit("edManualLayStake", 56, g);
    chkLayStakeIsLiability = Check("chkLayStakeIsLiability", "Lay Stake is Liability", g);
    chkManualConfirm = Check("chkManualConfirm", "Confirm", g);
    chkManualConfirm->setToolTip("Confirm Bet before Placing");
    chkSwap = Check("chkSwap", "Swap", g);
    chkSwap->setToolTip("Swap Bid Type");
    edRefreshTime = NumberEdit("edRefreshTime", 44, g);
    chkManualTrading = Check("chkManualTrading", "Trading", g);
    edManualOffset = NumberEdit("edManualOffset", 36, g);
    chkManualSmartBets = Check("chkManualSmartBets", "Smart Bets", g);
    chkUseKeepBets = Check("chkUseKeepBets", "Use \"Keep Bets\"", g);
    chkFillOrKill = Check("chkFillOrKill", "Fill or Kill after", g);
    edFillOrKillDelay = NumberEdit("edFillOrKillDelay", 40, g);
    chkStopLoss = Check("chkStopLoss", "Stop Loss", g);
    edSafety = NumberEdit("edSafety", 32, g);
    edPlaceStopAt = NumberEdit("edPlaceStopAt", 32, g);
    chkTrailingSL = Check("chkTrailingSL", "Trailing Stop Loss", g);
    chkAutoSLSmartBets = Check("chkAutoSLSmartBets", "Smart Bets", g);

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    auto pair = [g](const QString& text, QWidget* w, const QString& unit = {}) {
        auto* box = new QWidget(g);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        if (!text.isEmpty())
            h->addWidget(Caption(text, box));
        h->addWidget(w);
        if (!unit.isEmpty())
            h->addWidget(Caption(unit, box));
        h->addStretch();
        return box;
    };
    // Row 0: stakes and how a bet is placed.
    grid->addWidget(pair("Back Stake", edManualBackStake), 0, 0);
    grid->addWidget(pair("Lay Stake", edManualLayStake), 0, 1);
    grid->addWidget(chkLayStakeIsLiability, 0, 2);
    grid->addWidget(chkManualConfirm, 0, 3);
    grid->addWidget(chkSwap, 0, 4);
    grid->addWidget(pair("Refresh Time", edRefreshTime, "sec."), 0, 5);
    // Row 1: trading.
    grid->addWidget(chkManualTrading, 1, 0);
    grid->addWidget(pair("Offset", edManualOffset, "ticks"), 1, 1);
    grid->addWidget(chkManualSmartBets, 1, 2);
    grid->addWidget(chkUseKeepBets, 1, 3, 1, 2);
    {
        auto* box = new QWidget(g);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(chkFillOrKill);
        h->addWidget(edFillOrKillDelay);
        h->addWidget(Caption("sec.", box));
        h->addStretch();
        grid->addWidget(box, 1, 5);
    }
    // Row 2: stop loss.
    grid->addWidget(chkStopLoss, 2, 0);
    grid->addWidget(pair("Trigger at", edSafety, "ticks."), 2, 1);
    grid->addWidget(pair("Place stop at", edPlaceStopAt, "ticks"), 2, 2);
    grid->addWidget(chkTrailingSL, 2, 3, 1, 2);
    grid->addWidget(chkAutoSLSmartBets, 2, 5);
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
    lblFundsCaption->setVisible(false);
    lblFunds->setVisible(false);
    btnRefreshBalance = new QPushButton(grpAccount);
    btnRefreshBalance->setObjectName("btnRefreshBalance");
    btnLoginLogout = new QPushButton(grpAccount);
    btnLoginLogout->setObjectName("btnLoginLogout");
    btnLoginLogout->setDefault(false);
    btnLoginLogout->setAutoDefault(false);
    for (auto [button, action] : {std::pair{btnRefreshBalance, cmdRefreshBalance},
                                  std::pair{btnLoginLogout, cmdLoginLogout}}) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text().remove("&").remove("..."));
            button->setEnabled(action->isEnabled());
        });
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
    acc->setRowStretch(3, 1);
    row->addWidget(grpAccount, 0);
    return top;
}

QWidget* TMainForm::CreateLeftPane() {
    pnlCurrentEvents = new QWidget(this);
    pnlCurrentEvents->setObjectName("pnlCurrentEvents");
    pnlCurrentEvents->setMinimumWidth(140);
    auto* v = new QVBoxLayout(pnlCurrentEvents);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(Header("Current Events", QColor(0x2f, 0x4f, 0x7f), pnlCurrentEvents));
    MarketMenu1 = new TMarketMenu(pnlCurrentEvents);
    MarketMenu1->setObjectName("MarketMenu1");
    v->addWidget(MarketMenu1, 1);
    btnRefreshEvents = new QPushButton(cmdRefreshEvents->text(), pnlCurrentEvents);
    btnRefreshEvents->setObjectName("btnRefreshEvents");
    btnRefreshEvents->setToolTip(cmdRefreshEvents->toolTip());
    connect(btnRefreshEvents, &QPushButton::clicked, cmdRefreshEvents, &QAction::trigger);
    connect(cmdRefreshEvents, &QAction::changed, btnRefreshEvents,
            [this] { btnRefreshEvents->setEnabled(cmdRefreshEvents->isEnabled()); });
    btnRefreshEvents->setEnabled(cmdRefreshEvents->isEnabled());
    v->addWidget(btnRefreshEvents);
    return pnlCurrentEvents;
}

QWidget* TMainForm::CreateCentre() {
    pnlCentre = new QWidget(this);
    pnlCentre->setObjectName("pnlCentre");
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
    LadderPage = Placeholder("LadderPage", tabLadder);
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
    lblStartTime = new QLabel(pnlPageBar);
    lblStartTime->setObjectName("lblStartTime");
    btnViewSettings = new QPushButton("Settings...", pnlPageBar);
    btnViewSettings->setObjectName("btnViewSettings");
    btnViewSettings->setEnabled(false);
    btnRefreshEvent = new QPushButton(cmdRefreshEvent->text(), pnlPageBar);
    btnRefreshEvent->setObjectName("btnRefreshEvent");
    connect(btnRefreshEvent, &QPushButton::clicked, cmdRefreshEvent, &QAction::trigger);
    connect(cmdRefreshEvent, &QAction::changed, btnRefreshEvent,
            [this] { btnRefreshEvent->setEnabled(cmdRefreshEvent->isEnabled()); });
    btnRefreshEvent->setEnabled(false);
    b->addWidget(lblInPlay);
    b->addWidget(lblStartTime);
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
    TradingBetsFrame1 = Placeholder("TradingBetsFrame1", tabTradingBets);
    tv->addWidget(TradingBetsFrame1);
    pgBets->addTab(tabTradingBets, "Trading Bets");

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

// ---------------------------------------------------------------- state

QString TMainForm::StatusText(int panel) const {
    if (panel < 0 || panel >= 7)
        return {};
    return StatusPanels[static_cast<size_t>(panel)]->text();
}

void TMainForm::SetStatusText(int panel, const QString& text) {
    if (panel < 0 || panel >= 7)
        return;
    StatusPanels[static_cast<size_t>(panel)]->setText(text);
}

void TMainForm::SetCaption(const QString& name) {
    setWindowTitle(name + " - Melqara Torvex");
}

void TMainForm::ShowMarketPanels(bool show) {
    FMarketPanelsShown = show;
    pnlMarket->setVisible(show);
    pnlHelpNotice->setVisible(!show);
    if (Bets) {
        // The funds label shows only beside market panels.
        Bets->MarketPanelsShown = show;
        ShowBalance();
    }
    if (!show) {
        lblInPlayDelay->setVisible(false);
        lblInPlay->setVisible(false);
        SetCaption("Untitled");
    }
}

void TMainForm::ToggleCurrentEvents() {
    const bool open = !pnlCurrentEvents->isVisible();
    pnlCurrentEvents->setVisible(open);
    imgOpenClose->setIcon(OpenCloseIcon(open));
    ShowMarketPanels(FMarketPanelsShown);
}

void TMainForm::UpdateActions() {
    const bool loggedIn = Betfair->SessionLoggedIn();
    cmdLoginLogout->setEnabled(!FLoginBusy && !Closing && !CloseDone);
    cmdLoginLogout->setText(loggedIn ? "&Logout..." : "&Login...");
    cmdRefreshEvents->setEnabled(loggedIn && !MarketListRefreshRunning);
    cmdRefreshBalance->setEnabled(Bets && Bets->CanRefreshBalance(loggedIn));
}

void TMainForm::StatsTimerTimer() {
    int rate = 0, maxRate = 0, bets = 0;
    if (TDataRequestManager* m = ExchangeRequestManager()) {
        m->UpdateMaxPerSecond();
        rate = m->DataRequestsLastSecond();
        maxRate = m->MaxPerSecond();
        bets = m->BetsThisHour();
    }
    SetStatusText(4, QString("Req/Sec: %1").arg(rate));
    SetStatusText(5, QString("Max. Req/Sec: %1").arg(maxRate));
    SetStatusText(6, QString("Bet Count: %1").arg(bets));
    UpdateActions();
}

void TMainForm::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        if (ShowError)
            ShowError(ExceptionText(std::current_exception()));
    }
}

// ---------------------------------------------------------------- session

void TMainForm::cmdLoginLogoutExecute() {
    // While closing, the close itself decides about the session.
    if (FLoginBusy || Closing || CloseDone)
        return;
    if (Betfair->SessionLoggedIn())
        Logout();
    else
        Login();
}

// Every way the refresh ends, a load or none, comes back through
// OnMarketListRefreshed, which ends the wait and enables the button again.
void TMainForm::cmdRefreshEventsExecute() {
    if (!Betfair->SessionLoggedIn() || MarketListRefreshRunning)
        return;
    MarketListRefreshRunning = true;
    BeginWaitCursor();
    UpdateActions();
    RunCommand([this] { MarketMenu1->Refresh(); });
}

void TMainForm::Login() {
    FLoginBusy = true;
    UpdateActions();
    try {
        ApplyEndpointsAndProxy();
        TLoginData d = ReadLoginOptions();
        std::string password = d.Password;
        if (d.UserName.empty() || d.Password.empty() || FLastLoginFailed) {
            std::optional<TLoginData> answer = LoginDialog ? LoginDialog(d) : std::nullopt;
            if (!answer) {
                FLoginBusy = false;
                UpdateActions();
                return;
            }
            d = *answer;
            password = d.Password;
            // The password is kept only when the user asked for it.
            if (!d.RememberPassword)
                d.Password.clear();
            WriteLoginOptions(d);
            SaveOptions();
        }
        Betfair->Login(d.UserName, password, d.Site);
    } catch (...) {
        FLoginBusy = false;
        UpdateActions();
        throw;
    }
}

void TMainForm::Logout() {
    FLoginBusy = true;
    UpdateActions();
    try {
        ClassicTimer->stop();
        StartTimeUpdateTimer1->stop();
        Betfair->Logout();
        SetStatusText(0, "Logging out...");
    } catch (...) {
        FLoginBusy = false;
        UpdateActions();
        throw;
    }
}

void TMainForm::BetfairStatus(TBetfair&, const std::string& text) {
    SetStatusText(0, QString::fromStdString(text));
}

void TMainForm::BetfairLoginError(TBetfair&, const std::string& text) {
    FLoginBusy = false;
    FLastLoginFailed = true;
    SetStatusText(0, "Login error: " + QString::fromStdString(text));
    UpdateActions();
}

void TMainForm::BetfairLogin(TBetfair& session) {
    FLoginBusy = false;
    FLastLoginFailed = false;
    RunCommand([this] { MarketMenu1->LoadTopLevel(); });
    SetStatusText(3, "Username: " + QString::fromStdString(session.UserName()));
    SetStatusText(0, IdleStatus);
    StartTimeUpdateTimer1->start();
    SetStatusText(1, "Time Zone: " + QString::fromStdString(session.TimeZoneText()));
    SetStatusText(2, "Currency: " + QString::fromStdString(session.CurrencyCode()));
    SetCaption("Untitled");
    MarketDisplay->LoggedIn = true;
    MarketDisplay->CurrencySymbol = session.CurrencySymbol();
    Grid->Grid()->CurrencySymbol = session.CurrencySymbol();
    ProfitFigures->CurrencySymbol = session.CurrencySymbol();
    ProfitFigures->MinStake = session.MinStake();
    Bets->CurrencySymbol = session.CurrencySymbol();
    RunCommand([this] { Bets->RefreshBalance(); });
    RunCommand([this] { StartTransactionQueue(); });
    UpdateActions();
}

void TMainForm::BetfairLogout(TBetfair&, const std::string&) {
    FLoginBusy = false;
    MarketMenu1->Reset();
    ChosenMenuMarket.reset();
    MarketDisplay->LoggedIn = false;
    MarketDisplay->Logout();
    ProfitFigures->SetMatchedBets("");
    // The lists and the balance were the session's: none of it stays up.
    Bets->MarketChanged();
    Bets->Logout();
    RulesBrowser->clear();
    RulesLoadsShown = MarketDisplay->Header().RulesHtmlLoads;
    lblRulesStartTime->clear();
    lblRulesMarketType->clear();
    // Requests still waiting are dropped; completions that arrive meanwhile run.
    Desk.StopQueue();
    ClassicTimer->stop();
    StartTimeUpdateTimer1->stop();
    for (int i = 1; i <= 3; ++i)
        SetStatusText(i, {});
    SetStatusText(0, IdleStatus);
    ShowMarketPanels(false);
    UpdateActions();
}

// ---------------------------------------------------------------- closing

bool TMainForm::FormCloseQuery() { return !ConfirmClose || ConfirmClose(); }

bool TMainForm::BackgroundWorkRunning() const {
    return FLoginBusy || Betfair->RunningJobs() > 0 || RunningJobCount() > 0 ||
           MarketListRefreshRunning || (Bets && (Bets->BalanceRefreshRunning() || Bets->BetsRefreshRunning())) ||
           !Desk.InFlightRequests().empty();
}

void TMainForm::WaitForBackgroundWork() {
    auto settled = [this] {
        // A login that completes while we wait is closed like any other.
        if (Betfair->SessionLoggedIn() && !FLoginBusy)
            RunCommand([this] { Logout(); });
        return !Betfair->SessionLoggedIn() && !BackgroundWorkRunning();
    };
    if (settled())
        return;
    // Keep serving the UI thread: completions arrive through it.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (settled())
            loop.quit();
    });
    tick.start();
    loop.exec();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (CloseDone) {
        event->accept();
        return;
    }
    if (Closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    Closing = true;
    if (Betfair->SessionLoggedIn() && !FLoginBusy)
        RunCommand([this] { Logout(); });
    WaitForBackgroundWork();
    Closing = false;
    CloseDone = true;
    SavePlacement();
    event->accept();
}

}  // namespace torvex
