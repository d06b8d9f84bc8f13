// The main window's side of the market on display: it builds the grid,
// hands the chosen market to TMarketDisplay and shows what that decides.
#include "gui/app/fmMain.h"

#include "core/desk/BetsRefresh.h"
#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/StartUp.h"
#include "gui/app/fmInPlayProgress.h"
#include "gui/monitoring/AlertSounds.h"
#include "gui/navigation/MarketMenuUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/frGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QLayout>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace torvex {

namespace {

QColor FromBGR(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The node's path in the tree, "Soccer - English - Arsenal v Chelsea - Match Odds".
std::string NodePath(const TNewBFMenuItem& item) {
    std::string path = item.ItemName;
    for (const TNewBFMenuItem* p = item.Parent(); p && p->Parent(); p = p->Parent())
        path = p->ItemName + " - " + path;
    return path;
}

}  // namespace

QWidget* TMainForm::CreateGridFrame(QWidget* parent) {
    MarketModel = std::make_unique<TMarketModel>();
    Grid = new TGridFrame(*MarketModel, parent);
    Grid->setObjectName("GridFrame1");
    Grid->ApplyOptions(*AppOptions);
    return Grid;
}

void TMainForm::WireMarketDisplay() {
    MarketDisplay = std::make_unique<TMarketDisplay>(*MarketModel);
    Sounds = std::make_unique<TAlertSounds>(*AppOptions);
    TMarketDisplay& d = *MarketDisplay;
    d.EnhancedLadder = AppOptions->EnhancedLadder;
    d.IsMyMarket = [this](std::int64_t id, std::int64_t key) {
        return MarketMenu1->Model().IsMyMarket(id, static_cast<int>(key));
    };
    d.BeginWaitCursor = [] { torvex::BeginWaitCursor(); };
    d.EndWaitCursor = [] { torvex::EndWaitCursor(); };
    d.SetRefreshEnabled = [this](bool on) { cmdRefreshEvent->setEnabled(on); };
    d.EnableTimer = [this] {
        if (Betfair->SessionLoggedIn())
            ClassicTimer->start();
    };
    d.SetCaption = [this](const std::string& name) { SetCaption(QString::fromStdString(name)); };
    d.OnHeaderChanged = [this] { ShowMarketHeader(); };
    d.OnMarketApplied = [this] {
        // Rows come and go with the prices: their figures follow.
        ProfitFigures->Apply();
        Grid->Grid()->update();
        // The row heights follow the in-play state the refresh brought.
        if (BetsPanel)
            BetsPanel->ApplyRowHeights();
        Sounds->CheckMarketState(MarketModel->MarketId, MarketModel->InplayDelay > 0, MarketModel->Suspended);
    };
    d.ClearBetLists = [this] {
        ProfitFigures->SetMatchedBets("");
        if (Bets)
            Bets->MarketChanged();
    };
    d.StartBetsRefresh = [this] {
        if (Bets)
            Bets->RefreshBets(false);
    };

    ClassicTimer->setSingleShot(true);
    connect(ClassicTimer, &QTimer::timeout, this, [this] {
        RunCommand([this] { MarketDisplay->TimerTick(); });
    });
    connect(StartTimeUpdateTimer1, &QTimer::timeout, this, [this] {
        MarketDisplay->UpdateStartTime();
        const auto& shown = MarketDisplay->DisplayedMarket();
        Sounds->CheckPrestart(shown.has_value(), shown ? shown->StartTime : TDateTime());
    });
    connect(cmdRefreshEvent, &QAction::triggered, this,
            [this] { RunCommand([this] { MarketDisplay->RefreshMarket(true, true); }); });
    connect(pgMarket, &QTabWidget::currentChanged, this,
            [this](int) { MarketDisplay->LadderTabActive = pgMarket->currentWidget() == tabLadder; });
    connect(chkEnhancedLadder, &QCheckBox::toggled, this,
            [this](bool on) { MarketDisplay->EnhancedLadder = on; });
    connect(btnMyMarkets, &QPushButton::clicked, this,
            [this] { RunCommand([this] { btnMyMarketsClick(); }); });
}

void TMainForm::WireProfitFigures() {
    ProfitFigures = std::make_unique<TProfitFigures>(*MarketModel);
    ProfitFigures->ShowWhatIf = AppOptions->DisplayWhatIf;
    ProfitFigures->GreeningUpPrice = AppOptions->GreeningUpPrice;
    TMarketView* view = Grid->Grid();
    view->OnGetPLRuns = [this](int row) { return ProfitFigures->PLRuns(row); };
    view->OnGetGreenUpCaption = [this](int row, TPLRun& caption) {
        return ProfitFigures->GreenUpCaption(row, caption);
    };
    view->OnGreenUpClick = [this](int row) { RunCommand([this, row] { GridFrame1GreenUpClick(row); }); };
}

// The bets refresh after every market refresh, the three lists of the
// "My Bets" tab and the balance. The trading book, the ladders and the
// fill-or-kill and stop-loss watches are not there yet: their hooks stay
// unset and the refresher keeps a book of its own that holds nothing.
void TMainForm::WireBets() {
    Bets = std::make_unique<TBetsRefresh>(*MarketModel, nullptr, nullptr, ProfitFigures.get());
    TBetsRefresh& b = *Bets;
    b.FollowDisplay(*MarketDisplay);
    b.MarketPanelsShown = MarketPanelsShown();
    b.RepaintGrid = [this] { Grid->Grid()->update(); };
    b.EndWaitCursor = [] { torvex::EndWaitCursor(); };
    b.OnBalanceChanged = [this] {
        ShowBalance();
        UpdateActions();
    };

    BetsPanel = new TBetsPanel(b, pnlMyBets);
    BetsPanel->setObjectName("BetsPanel");
    pnlMyBets->layout()->addWidget(BetsPanel);
    const std::pair<TBetList, QWidget**> lists[] = {{TBetList::Pending, &pnlPendingBets},
                                                    {TBetList::Unmatched, &pnlUnmatchedBets},
                                                    {TBetList::Matched, &pnlMatchedBets}};
    const char* names[] = {"pnlPendingBets", "pnlUnmatchedBets", "pnlMatchedBets"};
    for (std::size_t i = 0; i < 3; ++i) {
        QTreeWidget* list = BetsPanel->List(lists[i].first);
        list->setObjectName(QString(names[i]) + "List");
        *lists[i].second = list->parentWidget();
        list->parentWidget()->setObjectName(names[i]);
    }
    splBets = BetsPanel->findChild<QSplitter*>();
    b.OnListChanged = [this](TBetList list) { BetsPanel->Reload(list); };
    BetsPanel->OnPanelHeightsChanged = [this](int, int) { SplitterMoved(); };
    // Amending and cancelling wait for the bet commands: greyed out rather
    // than doing half of it.
    for (QAction* a : BetsPanel->PopupMenu()->actions())
        a->setEnabled(false);

    connect(cmdRefreshBalance, &QAction::triggered, this, [this] {
        RunCommand([this] {
            if (!Bets->CanRefreshBalance(Betfair->SessionLoggedIn()))
                return;
            // The completion ends the wait.
            torvex::BeginWaitCursor();
            try {
                Bets->RefreshBalance(true);
            } catch (...) {
                torvex::EndWaitCursor();
                throw;
            }
            UpdateActions();
        });
    });
}

void TMainForm::ShowBalance() {
    lblBalance->setText(QString::fromStdString(Bets->BalanceCaption()));
    const TFundsLabel funds = Bets->FundsLabel();
    lblFundsCaption->setText(QString::fromStdString(funds.Caption));
    lblFunds->setText(QString::fromStdString(funds.Amount));
    lblFundsCaption->setVisible(funds.Visible);
    lblFunds->setVisible(funds.Visible);
}

void TMainForm::SetMatchedBets(const std::string& text) {
    ProfitFigures->SetMatchedBets(text);
    Grid->Grid()->update();
}

// The closing bet is worked out and shown; placing it is the bet commands' work.
void TMainForm::GridFrame1GreenUpClick(int row) {
    TGreenUpInfo info;
    const TContender* c = MarketModel->Contenders(row);
    if (!c || !ProfitFigures->GreenUpInfo(row, info))
        return;
    const std::string symbol = MarketDisplay->CurrencySymbol;
    SetStatusText(0, QString::fromStdString(
                         "Green up " + c->Name + ": " + (info.Side == btBack ? "back " : "lay ") +
                         FormatMoneyShort(info.Stake, symbol) + " at " + FormatMoneyShort(info.Odds, "") +
                         " locks in " + FormatMoney(info.FuturePL, symbol)));
}

void TMainForm::btnMyMarketsClick() {
    const std::optional<TBFMenuItem>& m = MarketDisplay->RequestedMarket();
    if (!m || !MarketPanelsShown())
        return;
    TMarketMenuModel& menu = MarketMenu1->Model();
    const int key = static_cast<int>(m->MarketKey);
    if (menu.IsMyMarket(m->MarketId, key)) {
        // The menu's removal event saves the file and updates the button.
        menu.RemoveMyMarket(m->MarketId, key);
        return;
    }
    const TDateTime listed =
        m->ListedTime.Value >= TDateTime::Encode(2001, 1, 1).Value ? m->ListedTime : MarketDisplay->StartTimeUtc();
    menu.AddMyMarket(m->Name, m->MarketId, MarketModel->EventName, listed,
                     static_cast<TMarketTypeVariant>(m->MarketVariant), m->MarketType, key);
    MarketDisplay->UpdateMyMarketsButton();
    ShowMarketHeader();
    menu.SaveMyMarkets();
}

void TMainForm::WireRequestDesk() {
    Desk.InplayDelay = [this] { return MarketModel->InplayDelay; };
    Desk.FindResetCount = [this](std::int64_t selectionId, int& resetCount) {
        const TContender* c = MarketModel->FindContender(selectionId, 0);
        if (c)
            resetCount = c->ResetCount;
        return c != nullptr;
    };
    Desk.BeginWaitCursor = [] { torvex::BeginWaitCursor(); };
    Desk.EndWaitCursor = [] { torvex::EndWaitCursor(); };
    ProgressWindow = std::make_unique<TInPlayProgressWindow>(Desk.InPlayProgress(), this);
}

// A queue of its own for the new session: the session's credentials and
// currency, the site and the proxy of the options; the endpoints are the
// facade's, which the login has just set.
void TMainForm::StartTransactionQueue() {
    const TOptions& o = *AppOptions;
    TQueueLogin login;
    login.UserName = Betfair->UserName();
    login.Password = Betfair->Password();
    login.CurrencyCode = Betfair->CurrencyCode();
    login.Site = Betfair->Site();
    login.UseProxy = o.UseProxy;
    login.ProxyHost = o.ProxyServer;
    login.ProxyPort = o.ProxyPort;
    login.UseProxyAuth = o.ProxyAuth;
    login.ProxyUser = o.ProxyUserName;
    login.ProxyPassword = o.ProxyPassword;
    Desk.StartQueue(std::move(login));
}

void TMainForm::MarketChosen(const TNewBFMenuItem& item) {
    if (!item.IsMarket())
        return;
    TBFMenuItem m;
    m.MarketId = item.ItemId;
    m.MarketKey = item.ProductId;
    m.MarketType = item.MarketType;
    m.MarketVariant = static_cast<std::uint8_t>(item.MarketTypeVariant);
    m.StartTime = item.StartTime;
    m.ListedTime = item.GMTStartTime;
    const TNewBFMenuItem* parent = item.Parent();
    m.Name = parent && parent->Parent() ? MarketNameWithEvent(parent->ItemName, item.ItemName)
                                        : item.ItemName;
    MarketDisplay->ChooseMarket(m, NodePath(item));
}

void TMainForm::ShowMarketHeader() {
    const TMarketHeader& h = MarketDisplay->Header();
    if (h.PanelsVisible != MarketPanelsShown())
        ShowMarketPanels(h.PanelsVisible);
    lblEventName->setText(QString::fromStdString(h.EventName));
    btnMyMarkets->setText(QString::fromStdString(h.MyMarketsCaption));
    btnMyMarkets->setToolTip(QString::fromStdString(h.MyMarketsHint));

    lblInPlayDelay->setVisible(h.Delay.Visible);
    if (h.Delay.Visible) {
        lblInPlayDelay->setText(QString::fromStdString(h.Delay.Text));
        QPalette pal = lblInPlayDelay->palette();
        pal.setColor(QPalette::Window, FromBGR(h.Delay.Background));
        pal.setColor(QPalette::WindowText, h.Delay.TextColour == clWindowTextMark
                                               ? palette().color(QPalette::WindowText)
                                               : FromBGR(h.Delay.TextColour));
        lblInPlayDelay->setPalette(pal);
    }
    lblInPlay->setVisible(h.InPlayVisible);
    lblTotalMatched->setText(QString::fromStdString(h.TotalMatched));

    lblStartTime->setVisible(h.StartTimeVisible);
    lblStartTime->setText(QString::fromStdString(h.StartTime.Caption + " " + h.StartTime.Text));
    QPalette sp = lblStartTime->palette();
    sp.setColor(QPalette::WindowText,
                h.StartTime.Colour == TStartTimeColour::Red     ? QColor(Qt::red)
                : h.StartTime.Colour == TStartTimeColour::Green ? QColor(Qt::darkGreen)
                                                                : palette().color(QPalette::WindowText));
    lblStartTime->setPalette(sp);

    pgMarket->setTabVisible(pgMarket->indexOf(tabLadder), h.LadderTabVisible);
    btnMyMarkets->setEnabled(h.PanelsVisible && MarketDisplay->RequestedMarket().has_value());
    ShowRules();
    ShowBalance();
    Grid->UpdateSelectionCount();
    Grid->BookPercentages();
    Grid->Grid()->update();
}

}  // namespace torvex

namespace torvex {

void TMainForm::ShowRules() {
    const TMarketHeader& h = MarketDisplay->Header();
    lblRulesStartTime->setText(QString::fromStdString(h.RulesStartTime));
    lblRulesMarketType->setText(QString::fromStdString(h.RulesMarketType));
    // The document is given to the browser only when it is a new one.
    if (h.RulesHtmlLoads != RulesLoadsShown) {
        RulesLoadsShown = h.RulesHtmlLoads;
        RulesBrowser->setHtml(QString::fromStdString(h.RulesHtml));
    }
}

}  // namespace torvex
