/*
 * Confirms closing a trade: it lists the bets to cancel, offers the closing bet for editing and
 * shows the result now and afterwards. Input goes to the model M, and ShowModel or Recalc brings
 * the screen back in line with it. ShowModel also rewrites the two edits, with Updating set so
 * that their handlers stay quiet, while Recalc leaves them alone. A timer keeps checking whether
 * the trade still exists, because that can change while the dialog is open. The order line reaches
 * the caller only on Submit.
 */
#include "gui/app/fmStopLossConfirm.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

namespace {

// Changes a copy of the label's own font, so family and size stay as they were. The parent owns
// the label.
QLabel* Bold(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

// Builds the controls from top to bottom in Body, then attaches the handlers, and fills the edits
// last through ShowModel. By then OnChange is live, so the first fill depends on the Updating
// guard there.
TStopLossConfirmForm::TStopLossConfirmForm(TMarketView& grid, TOptions& options, const TCloseTradeConfirm& args,
                                           QWidget* parent)
    : TBaseBetConfirmForm(grid, args.Row, options, args.EventName, "Torvex.chm::/StopLossConfirmationDialog.htm",
                          "StopLossConfirmForm", parent),
      M(args, options, grid.Model().CurrencySymbol) {
    setObjectName("StopLossConfirmForm");
    setWindowTitle(StopLossConfirmCaption);
    auto* v = new QVBoxLayout(Body);
    v->setContentsMargins(0, 0, 0, 0);

    v->addWidget(new QLabel("Bet(s) to cancel:", Body));
    lvBets = new QTreeWidget(Body);
    lvBets->setObjectName("lvBets");
    lvBets->setRootIsDecorated(false);
    lvBets->setHeaderLabels({"Contender", "Odds", "Stake", "Bid Type", "Status"});
    QFont headerFont = lvBets->header()->font();
    headerFont.setBold(true);
    lvBets->header()->setFont(headerFont);
    // The classic widths, or what a caption needs at a larger font.
    const int widths[] = {120, 60, 60, 60, 100};
    const QFontMetrics hm(headerFont);
    // The 14 pixels are room around the caption. For a 60 pixel column, a caption measuring 40
    // needs 54 and the column stays at 60; one measuring 70 widens it to 84.
    for (int i = 0; i < 5; ++i)
        lvBets->setColumnWidth(i, std::max(widths[i], hm.horizontalAdvance(lvBets->headerItem()->text(i)) + 14));
    lvBets->setTextElideMode(Qt::ElideRight);
    for (const TCloseTradeRow& r : M.Rows()) {
        auto* item = new QTreeWidgetItem(lvBets, {QString::fromStdString(r.Contender), QString::fromStdString(r.Odds),
                                                 QString::fromStdString(r.Stake), QString::fromStdString(r.BidType),
                                                 QString::fromStdString(r.Status)});
        QFont f = lvBets->font();
        f.setBold(true);
        // The underline on odds and stake is what sets pending bets apart in these two columns;
        // both kinds are bold.
        f.setUnderline(r.Pending);
        item->setFont(1, f);
        item->setFont(2, f);
        // Columns 1 to 3 are odds, stake and bid type and take the colour of the bet's side. The
        // status column is set to white and the contender keeps the default background.
        for (int c = 1; c <= 3; ++c)
            item->setBackground(c, r.Side == btLay ? LayRowColour() : BackRowColour());
        item->setBackground(4, Qt::white);
    }
    // The list is fixed at a height that fits all its rows, with space for at least three. With a
    // font height of 20, one bet gives 3 * 26 + 4 = 82 pixels below the header and five bets give
    // 134.
    const int rowsShown = std::max<int>(3, static_cast<int>(M.Rows().size()));
    lvBets->setFixedHeight(lvBets->header()->sizeHint().height() + rowsShown * (lvBets->fontMetrics().height() + 6) + 4);
    v->addWidget(lvBets);

    v->addWidget(new QLabel("Bet to place:", Body));
    pnBet = ColouredPanel(Body, BackRowColour());
    pnBet->setObjectName("pnBet");
    auto* g = new QGridLayout(pnBet);
    const TBetRowWidgets row = AddBetRow(pnBet, g, 1, args.AsianHandicap);
    edOdds = row.Odds;
    edStake = row.Stake;
    lbPLIfWin = row.IfWin;
    lbPLIfLose = row.IfLose;
    lbSelectionName = Bold(QString::fromStdString(args.SelectionName), pnBet);
    lbSelectionName->setObjectName("lbSelectionName");
    // The name goes into grid row 1, the same row number that was passed to AddBetRow, and column
    // 0 gets stretch so that a long name has room.
    g->addWidget(lbSelectionName, 1, 0);
    g->setColumnStretch(0, 2);
    v->addWidget(pnBet);

    auto* figures = new QGridLayout;
    figures->setContentsMargins(6, 0, 6, 0);
    figures->addWidget(new QLabel("P/L if Win", Body), 0, 1);
    figures->addWidget(new QLabel("P/L if Lose", Body), 0, 2);
    figures->addWidget(new QLabel("Current P/L:", Body), 1, 0);
    figures->addWidget(new QLabel("Total P/L:", Body), 2, 0);
    lbCurrentPLIfWin = new QLabel(Body);
    lbCurrentPLIfLose = new QLabel(Body);
    lbTotalPLIfWin = new QLabel(Body);
    lbTotalPLIfLose = new QLabel(Body);
    lbCurrentPLIfWin->setObjectName("lbCurrentPLIfWin");
    lbCurrentPLIfLose->setObjectName("lbCurrentPLIfLose");
    lbTotalPLIfWin->setObjectName("lbTotalPLIfWin");
    lbTotalPLIfLose->setObjectName("lbTotalPLIfLose");
    figures->addWidget(lbCurrentPLIfWin, 1, 1);
    figures->addWidget(lbCurrentPLIfLose, 1, 2);
    figures->addWidget(lbTotalPLIfWin, 2, 1);
    figures->addWidget(lbTotalPLIfLose, 2, 2);
    figures->setColumnStretch(3, 1);
    v->addLayout(figures);
    chkSmartBets = new QCheckBox("Smart Bets", Body);
    chkSmartBets->setObjectName("chkSmartBets");
    chkSmartBets->setChecked(M.SmartBets());
    v->addWidget(chkSmartBets);
    lbTradeGone = Bold("This trade has closed.", Body);
    lbTradeGone->setObjectName("lbTradeGone");
    QPalette gone = lbTradeGone->palette();
    gone.setColor(QPalette::WindowText, Qt::red);
    lbTradeGone->setPalette(gone);
    // Hidden until ShowTradeState finds the trade gone.
    lbTradeGone->hide();
    v->addWidget(lbTradeGone);
    v->addStretch();

    // The current result is "0.##" money, coloured by its sign.
    const std::string sign = CurrencySymbol();
    // These two labels are filled once, here; Recalc updates only the bet and total figures. An
    // amount of -2.5 is shown in red, while 0 and 3 use the normal text colour.
    for (auto [label, amount] : {std::pair{lbCurrentPLIfWin, M.Current().IfWin},
                                 std::pair{lbCurrentPLIfLose, M.Current().IfLose}}) {
        label->setText(QString::fromStdString(FormatMoneyShort(amount, sign)));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, amount < 0 ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
        label->setPalette(p);
    }

    // New odds go through ShowModel, which rewrites the stake too, so the field shows whatever
    // stake M holds for those odds.
    edOdds->OnChange = [this] {
        if (Updating)
            return;
        M.SetOdds(edOdds->Value());
        ShowModel();
    };
    // A typed stake needs only Recalc; ShowModel would write into the field while the user is
    // still typing in it.
    edStake->OnChange = [this] {
        if (Updating)
            return;
        M.SetStake(edStake->Value());
        Recalc();
    };
    // The choice goes into the options as soon as the box is toggled, not on Submit, so cancelling
    // the dialog does not take it back. ShowModel follows because the setting may alter the bet
    // held by M.
    connect(chkSmartBets, &QCheckBox::toggled, this, [this](bool on) {
        this->Options.SLSmartBets = on;
        SaveOptions();
        M.SetSmartBets(on);
        ShowModel();
    });
    QWidget* order[] = {edOdds, edStake, chkSmartBets, btnSubmit, btnCancel, btnHelp, lvBets};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    SetPriceStripVisible(options.ShowStopLossDlgPriceData);
    // Refreshes go on behind the dialog and may close the trade it is for.
    auto* watch = new QTimer(this);
    // The timer fires inside the dialog's own event loop, so a closed trade is noticed within
    // about 250 ms even if the user touches nothing. As a child of the form it ends with it.
    connect(watch, &QTimer::timeout, this, [this] { ShowTradeState(); });
    watch->start(250);
    ShowModel();
    resize(std::max(sizeHint().width(), 580), sizeHint().height());
    edOdds->setFocus();
}

// Both edits are written under one guard. Without it, setting the odds would fire OnChange and
// call ShowModel again before the stake was written.
void TStopLossConfirmForm::ShowModel() {
    Updating = true;
    edOdds->SetValue(M.Odds());
    edStake->SetValue(M.Stake());
    Updating = false;
    Recalc();
}

// Bet and total figures come from M on each call, and nothing is cached here. The trade state is
// refreshed as well, so Submit is right straight after an edit and not only at the next timer
// tick.
void TStopLossConfirmForm::Recalc() {
    const std::string sign = CurrencySymbol();
    SetPanelColour(pnBet, M.Side() == btLay ? LayRowColour() : BackRowColour());
    ShowMoney(lbPLIfWin, M.Bet().IfWin, sign, true);
    ShowMoney(lbPLIfLose, M.Bet().IfLose, sign, true);
    ShowMoney(lbTotalPLIfWin, M.Total().IfWin, sign, true);
    ShowMoney(lbTotalPLIfLose, M.Total().IfLose, sign, true);
    ShowWhatIf({M.WhatIf()});
    ShowTradeState();
}

// Works out label and button afresh on each call instead of latching, so both follow M.TradeGone()
// in either direction.
void TStopLossConfirmForm::ShowTradeState() {
    const bool gone = M.TradeGone();
    lbTradeGone->setVisible(gone);
    btnSubmit->setEnabled(!gone);
}

// A refused pick leaves the dialog alone. An accepted one may bring a new stake along with the
// odds, hence ShowModel.
void TStopLossConfirmForm::PricePicked(int col, int row) {
    if (M.PickPrice(col, Grid.GetPrice(col, row)))
        ShowModel();
}

// args is only read while the dialog runs; its order line is replaced after Submit and stays
// untouched on any other way out.
bool ExecuteStopLossConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TCloseTradeConfirm& args) {
    TStopLossConfirmForm form(grid, options, args, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    args.OrderLine = form.ResultLine();
    return true;
}

}  // namespace torvex
