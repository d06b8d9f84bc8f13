/*
 * Lets the user check and change one bet in a modal dialog before it is submitted. The bet lives
 * in the model M: the edits, the radio buttons and a pick in the price grid write to M, and Recalc
 * then repaints results, colour and enabled states from it. The Updating flag keeps values written
 * by the code from coming back as user input. The caller's order line changes only when the dialog
 * is accepted.
 */
#include "gui/app/fmSingleBetConfirm.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

TSingleBetConfirmForm::TSingleBetConfirmForm(TMarketView& grid, TOptions& options, const TSingleConfirm& args,
                                             QWidget* parent)
    : TBaseBetConfirmForm(grid, args.Row, options, args.EventName, "Torvex.chm::/SingleBetConfirmationDialog.htm",
                          "SingleBetConfirmForm", parent),
      M(args) {
    setObjectName("SingleBetConfirmForm");
    setWindowTitle(QString::fromStdString(M.Caption()));
    btnSubmit->setText(QString::fromStdString(M.SubmitCaption()));

    auto* v = new QVBoxLayout(Body);
    v->setContentsMargins(0, 0, 0, 0);
    lbSelectionName = new QLabel(QString::fromStdString(args.SelectionName), Body);
    lbSelectionName->setObjectName("lbSelectionName");
    QFont bold = lbSelectionName->font();
    bold.setBold(true);
    lbSelectionName->setFont(bold);
    v->addWidget(lbSelectionName);

    // The back colour is only a starting value; the Recalc at the end of the constructor sets the
    // colour for the bet's real side before the dialog is shown.
    pnBet = ColouredPanel(Body, BackRowColour());
    pnBet->setObjectName("pnBet");
    const TBetRowWidgets row = AddBetRow(pnBet, new QGridLayout(pnBet), 0, args.AsianHandicap);
    edOdds = row.Odds;
    edStake = row.Stake;
    lbPLIfWin = row.IfWin;
    lbPLIfLose = row.IfLose;
    v->addWidget(pnBet);

    auto* inPlay = new QGroupBox("At In-Play", Body);
    inPlay->setObjectName("grpAtInPlay");
    auto* h = new QHBoxLayout(inPlay);
    rbCancel = new QRadioButton("Cancel", inPlay);
    rbCancel->setObjectName("rbCancel");
    rbKeep = new QRadioButton("Keep", inPlay);
    rbKeep->setObjectName("rbKeep");
    h->addWidget(rbCancel);
    h->addWidget(rbKeep);
    h->addStretch();
    v->addWidget(inPlay);
    v->addStretch();

    Updating = true;
    edOdds->SetValue(M.Odds());
    edStake->SetValue(M.Stake());
    (M.KeepInPlay() ? rbKeep : rbCancel)->setChecked(true);
    Updating = false;

    edOdds->OnChange = [this] {
        if (!Updating) {
            M.SetOdds(edOdds->Value());
            Recalc();
        }
    };
    edStake->OnChange = [this] {
        if (!Updating) {
            M.SetStake(edStake->Value());
            Recalc();
        }
    };
    // One connection covers both buttons: they exclude each other, so choosing Cancel unchecks
    // rbKeep and arrives here with keep false.
    connect(rbKeep, &QRadioButton::toggled, this, [this](bool keep) {
        M.SetKeepInPlay(keep);
        Recalc();
    });
    setTabOrder(edOdds, edStake);
    setTabOrder(edStake, rbCancel);
    setTabOrder(rbCancel, btnSubmit);
    setTabOrder(btnSubmit, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    SetPriceStripVisible(options.ShowSingleBetDlgPriceData);
    Recalc();
    // Sized after Recalc so the hint counts the filled figures. A hint 540 wide opens at 580, one
    // of 640 stays 640.
    resize(std::max(sizeHint().width(), 580), sizeHint().height());
    edStake->setFocus();
}

// Does not write the edits' values, so it can run on each change without disturbing what the user
// is typing.
void TSingleBetConfirmForm::Recalc() {
    const std::string sign = CurrencySymbol();
    const TConfirmFigures f = M.Figures();
    ShowMoney(lbPLIfWin, f.IfWin, sign, false);
    ShowMoney(lbPLIfLose, f.IfLose, sign, true);
    SetPanelColour(pnBet, M.Side() == btLay ? LayRowColour() : BackRowColour());
    edOdds->setEnabled(M.OddsEnabled());
    edStake->setEnabled(M.StakeEnabled());
    btnSubmit->setEnabled(M.SubmitEnabled());
    ShowWhatIf({M.WhatIf()});
}

// When M refuses the pick, nothing on screen changes. Otherwise only the odds are written back,
// under Updating, so that OnChange does not set them in M again and recalculate twice.
void TSingleBetConfirmForm::PricePicked(int col, int row) {
    if (!M.PickPrice(col, Grid.GetPrice(col, row)))
        return;
    Updating = true;
    edOdds->SetValue(M.Odds());
    Updating = false;
    Recalc();
}

// args is written only after Submit; on any other way out it stays as the caller passed it.
bool ExecuteSingleBetConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TSingleConfirm& args) {
    TSingleBetConfirmForm form(grid, options, args, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    args.OrderLine = form.ResultLine();
    return true;
}

}  // namespace torvex
