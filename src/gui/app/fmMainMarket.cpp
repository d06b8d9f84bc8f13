// The main window's side of the market on display and the bet lists: it
// builds the grid and the lists, forwards their input to the desk and shows
// what the desk reports.
#include "gui/app/fmMain.h"

#include "core/exchange/BFParseUtils.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/frGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

namespace torvex {

QWidget* TMainForm::CreateGridFrame(QWidget* parent) {
    Grid = new TGridFrame(Desk().Model(), parent);
    Grid->setObjectName("GridFrame1");
    Grid->ApplyOptions(*AppOptions);
    Grid->Grid()->SetFigures(&Desk().Figures());
    return Grid;
}

void TMainForm::ConnectMarketInput() {
    TMarketView* view = Grid->Grid();
    connect(view, &TMarketView::CellClicked, this, [this, view](int col, int row) {
        Desk().GridCellClick(col, row, view->GetPrice(col, row));
    });
    connect(view, &TMarketView::GreenUpClicked, this, [this](int row) { Desk().GreenUpClick(row); });
    connect(cmdRefreshEvent, &QAction::triggered, this, [this] { Desk().RefreshMarketClicked(); });
    connect(pgMarket, &QTabWidget::currentChanged, this,
            [this](int) { Desk().SetLadderTabActive(pgMarket->currentWidget() == tabLadder); });
    connect(chkEnhancedLadder, &QCheckBox::toggled, this, [this](bool on) { Desk().SetEnhancedLadder(on); });
    connect(btnMyMarkets, &QPushButton::clicked, this, [this] { Desk().ToggleMyMarket(); });
}

void TMainForm::MarketDataChanged() { Grid->Grid()->viewport()->update(); }

void TMainForm::MarketHeaderChanged() {
    TMarketDisplay& display = Desk().Display();
    const TMarketHeader& h = display.Header();
    if (h.PanelsVisible != MarketPanelsShown())
        ShowMarketPanels(h.PanelsVisible);
    lblEventName->setText(QString::fromStdString(h.EventName));
    btnMyMarkets->setText(QString::fromStdString(h.MyMarketsCaption));
    btnMyMarkets->setToolTip(QString::fromStdString(h.MyMarketsHint));

    lblInPlayDelay->setVisible(h.Delay.Visible);
    if (h.Delay.Visible) {
        lblInPlayDelay->setText(QString::fromStdString(h.Delay.Text));
        QPalette pal = lblInPlayDelay->palette();
        pal.setColor(QPalette::Window, ToQColor(h.Delay.Background));
        pal.setColor(QPalette::WindowText, h.Delay.TextColour == clWindowTextMark
                                               ? palette().color(QPalette::WindowText)
                                               : ToQColor(h.Delay.TextColour));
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
    lblStale->setVisible(!h.StaleText.empty());
    lblStale->setText(QString::fromStdString(h.StaleText));

    pgMarket->setTabVisible(pgMarket->indexOf(tabLadder), h.LadderTabVisible);
    btnMyMarkets->setEnabled(h.PanelsVisible && display.RequestedMarket().has_value());
    ShowRules();
    Grid->UpdateSelectionCount();
    Grid->BookPercentages();
    Grid->Grid()->update();
}

void TMainForm::ShowRules() {
    const TMarketHeader& h = Desk().Display().Header();
    lblRulesStartTime->setText(QString::fromStdString(h.RulesStartTime));
    lblRulesMarketType->setText(QString::fromStdString(h.RulesMarketType));
    // The document is given to the browser only when it is a new one.
    if (h.RulesHtmlLoads != RulesLoadsShown) {
        RulesLoadsShown = h.RulesHtmlLoads;
        RulesBrowser->setHtml(QString::fromStdString(h.RulesHtml));
    }
}

// ---------------------------------------------------------------- bet lists

void TMainForm::ConnectBetsInput() {
    BetsPanel = new TBetsPanel(pnlMyBets);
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
    connect(BetsPanel, &TBetsPanel::PanelHeightsChanged, this, [this] { SplitterMoved(); });
    connect(BetsPanel, &TBetsPanel::SelectionChanged, this,
            [this](TBetList list, const std::vector<int>& rows) { Desk().SetSelectedBets(list, rows); });
    // Amending and cancelling wait for the bet commands: greyed out rather
    // than doing half of it.
    for (QAction* a : BetsPanel->PopupMenu()->actions())
        a->setEnabled(false);

    connect(cmdRefreshBalance, &QAction::triggered, this, [this] { Desk().RefreshBalance(true); });
}

void TMainForm::BetListChanged(TBetList list, const TBetListView& rows) {
    if (BetsPanel)
        BetsPanel->SetRows(list, rows);
}

void TMainForm::BetRowHeightsChanged(bool scrollToTop) {
    if (!BetsPanel)
        return;
    TBetsRefresh& bets = Desk().Bets();
    for (TBetList l : {TBetList::Pending, TBetList::Unmatched, TBetList::Matched})
        if (BetsPanel->Rows(l).RowHeight != bets.RowHeight(l))
            BetsPanel->SetRows(l, bets.View(l));
    BetsPanel->ApplyRowHeights(scrollToTop);
}

void TMainForm::AccountChanged(const std::string& balanceCaption, const TFundsLabel& funds) {
    lblBalance->setText(QString::fromStdString(balanceCaption));
    lblFundsCaption->setText(QString::fromStdString(funds.Caption));
    lblFunds->setText(QString::fromStdString(funds.Amount));
    lblFundsCaption->setVisible(funds.Visible);
    lblFunds->setVisible(funds.Visible);
}

// ---------------------------------------------------------------- confirmations

// Until the confirmation dialogs come, a confirmation is a plain question
// showing the orders; OK sends them as they are.
bool TMainForm::ConfirmSingle(TSingleConfirm& args) {
    return AskQuestion && AskQuestion("Confirm", "Place this bet?\n\n" + args.OrderLine);
}

bool TMainForm::ConfirmDual(TDualConfirm& args) {
    return AskQuestion &&
           AskQuestion("Confirm", "Place these bets?\n\n" + args.BackLine + "\n" + args.LayLine);
}

bool TMainForm::OpenDutching(TMultiBetDialog&) { return false; }

bool TMainForm::OpenMultiBet(TMultiBetDialog&) { return false; }

}  // namespace torvex
