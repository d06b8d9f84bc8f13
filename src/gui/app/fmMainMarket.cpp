// The main window's side of the market on display and the bet lists: it
// builds the grid and the lists, forwards their input to the desk and shows
// what the desk reports.
#include "gui/app/fmMain.h"

#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/frTradingBets.h"
#include "gui/charts/fmSelectionChartNew.h"
#include "gui/settings/fmOptions.h"
#include "gui/settings/fmViewSettings.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/LadderPage.h"
#include "gui/views/frGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolTip>
#include <QTreeWidget>

namespace torvex {

// Must run before ConnectMarketInput and before the desk pushes a header or market data, because
// those paths use Grid without a null test.
QWidget* TMainForm::CreateGridFrame(QWidget* parent) {
    Grid = new TGridFrame(Desk().Model(), parent);
    Grid->setObjectName("GridFrame1");
    Grid->ApplyOptions(*AppOptions);
    // The view gets the address of the desk's own figures, not a copy made here, so the pointer is
    // tied to the desk's lifetime.
    Grid->Grid()->SetFigures(&Desk().Figures());
    return Grid;
}

// Needs the grid, the tabs, the actions and the buttons to exist already, since it dereferences or
// connects to all of them.
void TMainForm::ConnectMarketInput() {
    TMarketView* view = Grid->Grid();
    // The price is read from the view at the moment of the click and sent along with the cell, so
    // the desk gets the view's figure for that cell and need not look it up again.
    view->OnCellClick = [this, view](int col, int row) {
        Desk().GridCellClick(col, row, view->GetPrice(col, row));
    };
    connect(view, &TMarketView::GreenUpClicked, this, [this](int row) { Desk().GreenUpClick(row); });
    connect(view, &TMarketView::NameClicked, this, [this](int row) {
        // The row is resolved against the model at click time. A row without a contender gives
        // null and opens no chart.
        if (const TContender* c = Desk().Model().Contenders(row))
            OpenChart(c->SelectionId, c->AsianLineId());
    });
    connect(cmdRefreshEvent, &QAction::triggered, this, [this] { Desk().RefreshMarketClicked(); });
    connect(pgMarket, &QTabWidget::currentChanged, this, [this](int) {
        const bool ladders = pgMarket->currentWidget() == tabLadder;
        // The grid's runner hint must not stay up over the ladders.
        if (ladders)
            QToolTip::hideText();
        // The desk learns which tab is active before CatchUpLadders may ask it to send the ladders
        // again. When the grid tab was chosen, the second call finds the ladders hidden and sends
        // nothing.
        Desk().SetLadderTabActive(ladders);
        CatchUpLadders();
    });
    connect(chkEnhancedLadder, &QCheckBox::toggled, this, [this](bool on) { Desk().SetEnhancedLadder(on); });
    connect(btnMyMarkets, &QPushButton::clicked, this, [this] { Desk().ToggleMyMarket(); });
}

// The light path for new market data: only the grid view is told. Labels, tabs and rules text
// change through MarketHeaderChanged.
void TMainForm::MarketDataChanged() { Grid->Grid()->ModelChanged(); }

void TMainForm::MarketHeaderChanged(const TMarketHeader& header) {
    // The copy is taken first because ShowRules, called further down, reads ShownHeader and not
    // the argument.
    ShownHeader = header;
    const TMarketHeader& h = ShownHeader;
    // ShowMarketPanels is called only when the visibility really changes, not on each header.
    if (h.PanelsVisible != MarketPanelsShown())
        ShowMarketPanels(h.PanelsVisible);
    lblEventName->setText(QString::fromStdString(h.EventName));
    btnMyMarkets->setText(QString::fromStdString(h.MyMarketsCaption));
    btnMyMarkets->setToolTip(QString::fromStdString(h.MyMarketsHint));

    lblInPlayDelay->setVisible(h.Delay.Visible);
    // A hidden label keeps its old text and colours; they are set again with the next header that
    // shows it.
    if (h.Delay.Visible) {
        lblInPlayDelay->setText(QString::fromStdString(h.Delay.Text));
        QPalette pal = lblInPlayDelay->palette();
        pal.setColor(QPalette::Window, ToQColor(h.Delay.Background));
        // clWindowTextMark is a marker rather than a colour to paint: it selects the window's own
        // text colour, which follows the desktop theme.
        pal.setColor(QPalette::WindowText, h.Delay.TextColour == clWindowTextMark
                                               ? palette().color(QPalette::WindowText)
                                               : ToQColor(h.Delay.TextColour));
        lblInPlayDelay->setPalette(pal);
    }
    lblInPlay->setVisible(h.InPlayVisible);
    lblTotalMatched->setText(QString::fromStdString(h.TotalMatched));

    lblStartTimeCaption->setVisible(h.StartTimeVisible);
    lblStartTimeCaption->setText(QString::fromStdString(h.StartTime.Caption));
    lblStartTime->setVisible(h.StartTimeVisible);
    lblStartTime->setText(QString::fromStdString(h.StartTime.Text));
    // Starting from the label's current palette changes the text colour alone. A start time that
    // is neither red nor green must be set back to the window's colour explicitly, or the previous
    // colour would stay.
    QPalette sp = lblStartTime->palette();
    sp.setColor(QPalette::WindowText,
                h.StartTime.Colour == TStartTimeColour::Red     ? QColor(Qt::red)
                : h.StartTime.Colour == TStartTimeColour::Green ? QColor(Qt::darkGreen)
                                                                : palette().color(QPalette::WindowText));
    lblStartTime->setPalette(sp);
    // For this label and the two after it an empty text means nothing to report, and the label is
    // hidden.
    lblMarketStatus->setVisible(!h.MarketStatusText.empty());
    lblMarketStatus->setText(QString::fromStdString(h.MarketStatusText));
    lblStale->setVisible(!h.StaleText.empty());
    lblStale->setText(QString::fromStdString(h.StaleText));
    lblGuarding->setVisible(!h.GuardingText.empty());
    lblGuarding->setText(QString::fromStdString(h.GuardingText));

    // Hiding the tab while it is the current one makes Qt select another, so the currentChanged
    // handler from ConnectMarketInput can run inside this call and tell the desk that the ladders
    // are no longer active.
    pgMarket->setTabVisible(pgMarket->indexOf(tabLadder), h.LadderTabVisible);
    btnMyMarkets->setEnabled(h.MyMarketsEnabled);
    ShowRules();
    Grid->UpdateSelectionCount();
    Grid->BookPercentages();
    Grid->Grid()->ModelChanged();
}

void TMainForm::ShowRules() {
    const TMarketHeader& h = ShownHeader;
    lblRulesStartTime->setText(QString::fromStdString(h.RulesStartTime));
    lblRulesMarketType->setText(QString::fromStdString(h.RulesMarketType));
    // The document is given to the browser only when it is a new one.
    if (h.RulesHtmlLoads != RulesLoadsShown) {
        // RulesHtmlLoads works as a change number. RulesLoadsShown starts at 0, so a header with 0
        // leaves the browser alone; one with 1 loads the text and stores 1, and later headers with
        // 1 skip it. Setting the same HTML again would throw away the reader's scroll position.
        RulesLoadsShown = h.RulesHtmlLoads;
        RulesBrowser->setHtml(QString::fromStdString(h.RulesHtml));
    }
}

// ---------------------------------------------------------------- bet lists

void TMainForm::ConnectBetsInput() {
    BetsPanel = new TBetsPanel(pnlMyBets);
    BetsPanel->setObjectName("BetsPanel");
    pnlMyBets->layout()->addWidget(BetsPanel);
    // The second member is the address of a form field, so the loop below can fill pnlPendingBets
    // and its two siblings with the panels that BetsPanel built.
    const std::pair<TBetList, QWidget**> lists[] = {{TBetList::Pending, &pnlPendingBets},
                                                    {TBetList::Unmatched, &pnlUnmatchedBets},
                                                    {TBetList::Matched, &pnlMatchedBets}};
    // Runs parallel to `lists`, so both must keep the same order. For i = 1 the unmatched list is
    // named "pnlUnmatchedBetsList" and its parent widget "pnlUnmatchedBets".
    const char* names[] = {"pnlPendingBets", "pnlUnmatchedBets", "pnlMatchedBets"};
    for (std::size_t i = 0; i < 3; ++i) {
        QTreeWidget* list = BetsPanel->List(lists[i].first);
        list->setObjectName(QString(names[i]) + "List");
        *lists[i].second = list->parentWidget();
        list->parentWidget()->setObjectName(names[i]);
    }
    // The splitter belongs to BetsPanel and is found by type, so splBets is valid only from here
    // on.
    splBets = BetsPanel->findChild<QSplitter*>();
    connect(BetsPanel, &TBetsPanel::PanelHeightsChanged, this, [this] { SplitterMoved(); });
    connect(BetsPanel, &TBetsPanel::SelectionChanged, this,
            [this](TBetList list, const std::vector<int>& rows) { Desk().SetSelectedBets(list, rows); });
    // The panel's requests trigger the same actions as the menus, so one handler per command
    // serves both ways in.
    connect(BetsPanel, &TBetsPanel::AmendBetRequested, cmdAmendBet, &QAction::trigger);
    connect(BetsPanel, &TBetsPanel::CancelSelectedRequested, cmdCancelSelectedBets, &QAction::trigger);
    connect(BetsPanel, &TBetsPanel::CancelAllRequested, cmdCancelAllUnmatchedBets, &QAction::trigger);
    connect(BetsPanel, &TBetsPanel::RowDoubleClicked, this, [this](TBetList list) {
        // A double click amends a pending or unmatched bet; on the matched list it does nothing.
        if (list != TBetList::Matched)
            cmdAmendBet->trigger();
    });
    // "Has the focus": the list the keyboard focus is in; a menu or another
    // window taking it for a while leaves the last one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !BetsPanel)
            return;
        // isAncestorOf does not count a widget as its own ancestor, hence the separate equality
        // test. The ancestor test covers focus on a child inside the list.
        auto within = [now](QWidget* w) { return w == now || w->isAncestorOf(now); };
        // When some other widget of the application takes the focus, None stays and is reported to
        // the desk. Only a null `now` leaves the earlier value in place.
        TBetsFocus focus = TBetsFocus::None;
        if (within(BetsPanel->List(TBetList::Unmatched)))
            focus = TBetsFocus::Unmatched;
        else if (within(BetsPanel->List(TBetList::Pending)))
            focus = TBetsFocus::Pending;
        else if (TradingBetsFrame1 && TradingBetsFrame1->ListHasFocus())
            focus = TBetsFocus::TradingBets;
        Desk().SetBetsFocus(focus);
    });

    connect(cmdRefreshBalance, &QAction::triggered, this, [this] { Desk().RefreshBalance(true); });
}

// Rows that arrive before ConnectBetsInput has created the panel are dropped, not kept for later.
void TMainForm::BetListChanged(TBetList list, const TBetListView& rows) {
    if (BetsPanel)
        BetsPanel->SetRows(list, rows);
}

void TMainForm::BetRowHeightsChanged(bool scrollToTop) {
    if (BetsPanel)
        BetsPanel->ApplyRowHeights(scrollToTop);
}

// One flag shows or hides the funds caption and amount together; the balance line is not affected
// by it.
void TMainForm::AccountChanged(const std::string& balanceCaption, const TFundsLabel& funds) {
    lblBalance->setText(QString::fromStdString(balanceCaption));
    lblFundsCaption->setText(QString::fromStdString(funds.Caption));
    lblFunds->setText(QString::fromStdString(funds.Amount));
    lblFundsCaption->setVisible(funds.Visible);
    lblFunds->setVisible(funds.Visible);
}

// ---------------------------------------------------------------- trading bets

void TMainForm::ConnectTradingBetsInput() {
    TTradingBetsFrame* f = TradingBetsFrame1;
    // The saved state is set before ConsolidatedClicked is connected, so loading it cannot come
    // back to the desk as a user's choice.
    f->SetConsolidated(AppOptions->TradingConsolidated);
    // Closing a trade from this list runs the stop loss command; there is no separate action for
    // it.
    connect(f, &TTradingBetsFrame::CloseTradeRequested, cmdStopLoss, &QAction::trigger);
    connect(f, &TTradingBetsFrame::CancelSelectedRequested, cmdCancelSelectedBets, &QAction::trigger);
    connect(f, &TTradingBetsFrame::CancelAllRequested, cmdCancelAllUnmatchedBets, &QAction::trigger);
    connect(f, &TTradingBetsFrame::ConsolidatedClicked, this, [this](bool on) { Desk().SetTradingConsolidated(on); });
    // The signal carries no rows, so the handler asks the frame for the pair selected at that
    // moment.
    connect(f, &TTradingBetsFrame::SelectionChanged, this,
            [this, f] { Desk().SetSelectedPair(f->SelectedPair()); });
    // Brings the actions up to date just before the popup menu appears.
    connect(f, &TTradingBetsFrame::PopupAboutToShow, this, [this] { UpdateActions(); });
}

void TMainForm::TradingPairsChanged(std::vector<TTradingPairRow> rows) {
    if (TradingBetsFrame1)
        TradingBetsFrame1->RefreshPairs(std::move(rows));
}

// Without a dialog function the answer is false, the same as a refusal, so nothing is confirmed by
// default. The dialog receives the caller's own `args` and can change them. The other
// confirmations at the end work the same way.
bool TMainForm::ConfirmCloseTrade(TCloseTradeConfirm& args) { return CloseTradeDialog && CloseTradeDialog(args); }

// ---------------------------------------------------------------- ladders

void TMainForm::ConnectLadderInput() {
    // The first argument of each signal is the ladder's index, which is passed on unchanged so the
    // desk knows which ladder is meant.
    TLadderPage* p = LadderPage;
    connect(p, &TLadderPage::LadderClicked, this,
            [this](int i, const TLadderClick& c) { Desk().LadderClick(i, c); });
    connect(p, &TLadderPage::BetsMoved, this, [this](int i, const TLadderMove& m) { Desk().LadderMoveBets(i, m); });
    connect(p, &TLadderPage::GreenUpClicked, this, [this](int i) { Desk().LadderGreenUp(i); });
    connect(p, &TLadderPage::SelectionChanged, this, [this](int i, std::int64_t sel, std::int64_t line) {
        Desk().LadderSelectionChosen(i, sel, line);
    });
    connect(p, &TLadderPage::StakeButtonChosen, this,
            [this](int i, TStakeButton b) { Desk().LadderStakeButtonChosen(i, b); });
    connect(p, &TLadderPage::StakeButtonsCollapsed, this,
            [this](int i, bool collapsed) { Desk().LadderStakeButtonsCollapsed(i, collapsed); });
    connect(p, &TLadderPage::TradedVolumeToggled, this,
            [this](int i, bool on) { Desk().LadderTradedVolumeToggled(i, on); });
    connect(p, &TLadderPage::GraphClicked, this, [this](int i) {
        std::int64_t selectionId = 0, asianLineId = 0;
        // The two ids are filled in by the desk and used only when it returns true; otherwise no
        // chart opens.
        if (Desk().LadderSelection(i, selectionId, asianLineId))
            OpenChart(selectionId, asianLineId);
    });
    // The tab may already show the ladders when the window comes up.
    Desk().SetLadderTabActive(pgMarket->currentWidget() == tabLadder);
}

// Hidden ladders wait for their tab: laying them out and measuring their
// text is most of a bets refresh's work on the UI thread.
bool TMainForm::LaddersOnShow() {
    // More than a query: a false answer also sets LaddersBehind, which is how CatchUpLadders later
    // knows that an update was skipped.
    if (pgMarket->currentWidget() == tabLadder)
        return true;
    LaddersBehind = true;
    return false;
}

// Rows for a hidden ladder are not stored. The desk sends the current state again through
// CatchUpLadders, so several skipped updates cost one redraw request. LadderPage is tested first,
// so without a page nothing is marked as skipped.
void TMainForm::LadderChanged(int index, const TLadderRows& rows) {
    if (LadderPage && LaddersOnShow())
        LadderPage->ShowLadder(index, rows);
}

void TMainForm::LadderPageChanged(const TLadderPageState& page) {
    if (LadderPage && LaddersOnShow())
        LadderPage->ShowPage(page);
}

void TMainForm::CatchUpLadders() {
    if (!LadderPage || !LaddersBehind || !LaddersOnShow())
        return;
    // Cleared before the desk is asked, because its answer comes back through LadderChanged and
    // LadderPageChanged. Clearing it afterwards would lose a skip recorded during the call.
    LaddersBehind = false;
    Desk().ShowLaddersAgain();
}

// ---------------------------------------------------------------- charts

void TMainForm::OpenChart(std::int64_t selectionId, std::int64_t asianLineId) {
    TMarketModel& m = Desk().Model();
    // A MarketId of 0 means no market is loaded, and the request is ignored.
    if (m.MarketId == 0)
        return;
    TSelectionChartSession session;
    session.CurrencyCode = Desk().Session().CurrencyCode();
    session.CurrencySymbol = m.CurrencySymbol;
    OpenSelectionChart(this, m, m.MarketId, selectionId, asianLineId, session);
}

void TMainForm::CloseChartWindows() { CloseAllSelectionCharts(); }

// ---------------------------------------------------------------- settings

void TMainForm::ApplyViewOptions(const TOptions& o) {
    // Works from `o` and not from AppOptions, because the view settings dialog passes its options
    // in through a callback. All three views must exist by then.
    Grid->ApplyOptions(o);
    LadderPage->ApplyOptions(o);
    TradingBetsFrame1->SetSideColors(o.BackColor, o.LayColor);
    // The view is a scroll area that paints on its viewport, so the repaint has to be requested
    // there and not on the view itself.
    Grid->Grid()->viewport()->update();
}

void TMainForm::ShowOptions() {
    // A false result ends here: neither the views nor the desk are told of a change.
    if (!ShowOptionsDialog(this, *AppOptions, Desk().LoggedIn()))
        return;
    ApplyViewOptions(*AppOptions);
    Desk().OptionsChanged();
    ShowOptionsMessage();
}

void TMainForm::ShowViewSettings() {
    // The callback restyles the views whenever the dialog calls it, while the desk is told once,
    // after the call returns. No result is tested, so the desk is told however the dialog ended.
    ShowViewSettingsDialog(btnViewSettings, *AppOptions, [this](const TOptions& o) { ApplyViewOptions(o); },
                           this);
    Desk().OptionsChanged();
}

// ---------------------------------------------------------------- confirmations

bool TMainForm::ConfirmSingle(TSingleConfirm& args) { return ConfirmSingleDialog && ConfirmSingleDialog(args); }

bool TMainForm::ConfirmDual(TDualConfirm& args) { return ConfirmDualDialog && ConfirmDualDialog(args); }

bool TMainForm::OpenDutching(TMultiBetDialog& args) { return DutchingDialog && DutchingDialog(args); }

bool TMainForm::OpenMultiBet(TMultiBetDialog& args) { return MultiBetDialog && MultiBetDialog(args); }

}  // namespace torvex
