/*
 * Shows a back and a lay bet on one selection side by side and lets the user adjust both before
 * they are submitted. The figures live in a TDualBetConfirmModel; the controls only pass changes
 * to it and display its answers. An edit calls a setter, then ShowModel writes the values back
 * into the edits, and Recalc refreshes the results and the what-if bets on the grid. The Updating
 * flag is set while the dialog fills its own controls, so that those changes are not taken for
 * user input. The caller's arguments are written only after Submit.
 */
#include "gui/app/fmDualBetConfirm.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

// The order matters: controls are built, filled from the model, connected to it, and only then
// shown through ShowModel, which needs all of them to exist.
TDualBetConfirmForm::TDualBetConfirmForm(TMarketView& grid, TOptions& options, const TDualConfirm& args,
                                         QWidget* parent)
    : TBaseBetConfirmForm(grid, args.Row, options, args.EventName, "Torvex.chm::/DualBetConfirmationDialog.htm",
                          "DualBetConfirmForm", parent),
      M(args, options) {
    setObjectName("DualBetConfirmForm");
    setWindowTitle("Dual Bet Confirmation");
    auto* v = new QVBoxLayout(Body);
    v->setContentsMargins(0, 0, 0, 0);

    auto* rows = new QWidget(Body);
    auto* g = new QGridLayout(rows);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(0);
    g->setVerticalSpacing(0);
    const char* heads[] = {"", "Your Odds", "Your Stake", "P/L if Win", "P/L if Lose"};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(heads[i], rows);
        l->setContentsMargins(6, 0, 6, 2);
        g->addWidget(l, 0, i);
    }
    // Takes the member pointers by reference, so one body creates the controls of both rows and
    // stores them in the right members. The prefix gives each control a distinct object name, such
    // as "edBackOdds" and "edLayOdds".
    auto makeRow = [&](int r, const QColor& colour, QLabel*& name, TOddsEdit*& odds, TFloatEdit*& stake,
                       QLabel*& win, QLabel*& lose, const char* prefix) {
        QWidget* cells[5];
        for (int i = 0; i < 5; ++i) {
            // Each cell is a panel of its own and the grid has no spacing, so the five panels join
            // into one unbroken band of colour.
            cells[i] = ColouredPanel(rows, colour);
            auto* h = new QHBoxLayout(cells[i]);
            h->setContentsMargins(6, 4, 6, 4);
            g->addWidget(cells[i], r, i);
        }
        name = new QLabel(QString::fromStdString(args.SelectionName), cells[0]);
        name->setObjectName(QString("lb%1Name").arg(prefix));
        odds = new TOddsEdit(cells[1]);
        odds->setObjectName(QString("ed%1Odds").arg(prefix));
        odds->SetUseCustomIncrement(args.AsianHandicap);
        stake = new TFloatEdit(cells[2]);
        stake->setObjectName(QString("ed%1Stake").arg(prefix));
        stake->SetMax(ConfirmMaxStake);
        win = new QLabel(cells[3]);
        win->setObjectName(QString("lb%1PLIfWin").arg(prefix));
        lose = new QLabel(cells[4]);
        lose->setObjectName(QString("lb%1PLIfLose").arg(prefix));
        QWidget* content[5] = {name, odds, stake, win, lose};
        for (int i = 0; i < 5; ++i)
            cells[i]->layout()->addWidget(content[i]);
    };
    makeRow(1, BackRowColour(), lbBackName, edBackOdds, edBackStake, lbBackPLIfWin, lbBackPLIfLose, "Back");
    makeRow(2, LayRowColour(), lbLayName, edLayOdds, edLayStake, lbLayPLIfWin, lbLayPLIfLose, "Lay");
    auto* total = new QLabel("Total:", rows);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setContentsMargins(6, 4, 6, 4);
    lbTotalPLIfWin = new QLabel(rows);
    lbTotalPLIfWin->setObjectName("lbTotalPLIfWin");
    lbTotalPLIfLose = new QLabel(rows);
    lbTotalPLIfLose->setObjectName("lbTotalPLIfLose");
    lbTotalPLIfWin->setContentsMargins(6, 4, 6, 4);
    lbTotalPLIfLose->setContentsMargins(6, 4, 6, 4);
    g->addWidget(total, 3, 2);
    g->addWidget(lbTotalPLIfWin, 3, 3);
    g->addWidget(lbTotalPLIfLose, 3, 4);
    g->setColumnStretch(0, 2);
    for (int i = 1; i < 5; ++i)
        g->setColumnStretch(i, 1);
    v->addWidget(rows);

    auto* options1 = new QHBoxLayout;
    chkSmartBets = new QCheckBox("Smart Bets", Body);
    chkSmartBets->setObjectName("chkSmartBets");
    chkLockOffset = new QCheckBox("Lock Offset", Body);
    chkLockOffset->setObjectName("chkLockOffset");
    edOffset = new TIntEdit(Body);
    edOffset->setObjectName("edOffset");
    edOffset->SetMax(100);
    // The minimum width plus room for two more digits, so that the largest offset, 100, fits
    // without the edit stretching across the row.
    edOffset->setMaximumWidth(edOffset->minimumSizeHint().width() + edOffset->fontMetrics().horizontalAdvance("00"));
    auto* offsetCaption = new QLabel("Offset", Body);
    options1->addWidget(chkSmartBets);
    options1->addSpacing(16);
    options1->addWidget(chkLockOffset);
    options1->addWidget(offsetCaption);
    options1->addWidget(edOffset);
    options1->addStretch();
    v->addLayout(options1);
    chkPlaceConsecutively = new QCheckBox("Place Bets Consecutively", Body);
    chkPlaceConsecutively->setObjectName("chkPlaceConsecutively");
    rbLayWhenBackMatched = new QRadioButton("Place Lay Bet when Back Bet is matched", Body);
    rbLayWhenBackMatched->setObjectName("rbLayWhenBackMatched");
    rbBackWhenLayMatched = new QRadioButton("Place Back Bet when Lay Bet is matched", Body);
    rbBackWhenLayMatched->setObjectName("rbBackWhenLayMatched");
    auto* group = new QButtonGroup(this);
    // The ids are the values of the model's ConsecutiveOption: 0 places the lay bet second, 1 the
    // back bet. The idToggled handler passes them on unchanged.
    group->addButton(rbLayWhenBackMatched, 0);
    group->addButton(rbBackWhenLayMatched, 1);
    v->addWidget(chkPlaceConsecutively);
    for (QRadioButton* rb : {rbLayWhenBackMatched, rbBackWhenLayMatched}) {
        auto* h = new QHBoxLayout;
        h->addSpacing(20);
        h->addWidget(rb);
        v->addLayout(h);
    }
    v->addStretch();

    // The controls take the model's state before their handlers are connected, so opening the
    // dialog neither changes the model nor saves an option.
    Updating = true;
    chkSmartBets->setChecked(M.SmartBets());
    chkLockOffset->setChecked(M.LockOffset());
    edOffset->SetValue(M.Offset());
    chkPlaceConsecutively->setChecked(M.Consecutive());
    // Any value other than 0 or 1 leaves both buttons unchecked.
    if (M.ConsecutiveOption() == 0)
        rbLayWhenBackMatched->setChecked(true);
    else if (M.ConsecutiveOption() == 1)
        rbBackWhenLayMatched->setChecked(true);
    Updating = false;

    // Builds the handler for one edit from a setter of the model and the edit it reads. Setter and
    // edit are captured by value because the handler outlives this constructor. After the setter
    // all edits are refreshed, since a change to one value may alter the others.
    auto onEdit = [this](auto setter, auto* edit) {
        return [this, setter, edit] {
            if (Updating)
                return;
            (M.*setter)(edit->Value());
            ShowModel();
        };
    };
    edBackOdds->OnChange = onEdit(&TDualBetConfirmModel::SetBackOdds, edBackOdds);
    edBackStake->OnChange = onEdit(&TDualBetConfirmModel::SetBackStake, edBackStake);
    edLayOdds->OnChange = onEdit(&TDualBetConfirmModel::SetLayOdds, edLayOdds);
    edLayStake->OnChange = onEdit(&TDualBetConfirmModel::SetLayStake, edLayStake);
    edOffset->OnChange = [this] {
        // Besides the dialog's own updates, a change that leaves the offset as the model has it is
        // dropped, so it does not cause a recalculation.
        if (Updating || edOffset->Value() == M.Offset())
            return;
        M.SetOffset(edOffset->Value());
        ShowModel();
    };
    connect(chkLockOffset, &QCheckBox::toggled, this, [this](bool on) {
        if (Updating)
            return;
        // Unlike the bet figures, this choice is stored in the options at once, so it is kept even
        // if the dialog is then cancelled.
        M.SetLockOffset(on);
        this->Options.LockOffset = on;
        SaveOptions();
        ShowModel();
    });
    connect(chkSmartBets, &QCheckBox::toggled, this, [this](bool on) {
        if (Updating)
            return;
        M.SetSmartBets(on);  // the option stays as the top bar has it
        ShowModel();
    });
    connect(chkPlaceConsecutively, &QCheckBox::toggled, this, [this](bool on) {
        // Only Recalc follows, as the odds and stakes need not be written back; it enables or
        // disables the two radio buttons to match the box.
        M.SetConsecutive(on);
        Recalc();
    });
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching from one radio button to the other reports both, one unchecked and one
        // checked; only the checked one carries the new choice.
        if (checked)
            M.SetConsecutiveOption(id);
    });

    QWidget* order[] = {edBackOdds, edBackStake, edLayOdds, edLayStake, chkSmartBets, chkLockOffset, edOffset,
                        chkPlaceConsecutively, rbLayWhenBackMatched, btnSubmit, btnCancel, btnHelp};
    // Each call links a control to the one before it, so the array order becomes the tab order and
    // the loop starts at 1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Hiding or showing the strip changes the size hint, and so do the texts and bold names set by
    // ShowModel. Both therefore come before the resize, which widens a hint of 500 to 580 and
    // leaves one of 640 alone.
    SetPriceStripVisible(options.ShowDualBetDlgPriceData);
    ShowModel();
    resize(std::max(sizeHint().width(), 580), sizeHint().height());
    (M.Leading() == btLay ? edLayStake : edBackStake)->setFocus();
}

// Writes all the values back, not just the edited one, with Updating set so that an OnChange
// raised by SetValue returns at once instead of calling the setters again.
void TDualBetConfirmForm::ShowModel() {
    Updating = true;
    edBackOdds->SetValue(M.BackOdds());
    edBackStake->SetValue(M.BackStake());
    edLayOdds->SetValue(M.LayOdds());
    edLayStake->SetValue(M.LayStake());
    edOffset->SetValue(M.Offset());
    Updating = false;
    Recalc();
}

// Refreshes what is derived from the model and the check boxes without touching the edits, so it
// can be called alone when no bet value has changed.
void TDualBetConfirmForm::Recalc() {
    const std::string sign = CurrencySymbol();
    // The last argument allows red for a negative amount. A back bet gains if the selection wins
    // and a lay bet gains if it loses, so those two figures go without it. Before any commission,
    // a back of 10 at odds 3.0 wins 20 or loses 10, and only the loss is red.
    ShowMoney(lbBackPLIfWin, M.BackFigures().IfWin, sign, false);
    ShowMoney(lbBackPLIfLose, M.BackFigures().IfLose, sign, true);
    ShowMoney(lbLayPLIfWin, M.LayFigures().IfWin, sign, true);
    ShowMoney(lbLayPLIfLose, M.LayFigures().IfLose, sign, false);
    ShowMoney(lbTotalPLIfWin, M.Totals().IfWin, sign, true);
    ShowMoney(lbTotalPLIfLose, M.Totals().IfLose, sign, true);
    // The leading side's name is underlined.
    for (auto [label, side] : {std::pair{lbBackName, btBack}, std::pair{lbLayName, btLay}}) {
        QFont f = label->font();
        f.setBold(true);
        f.setUnderline(M.Leading() == side);
        label->setFont(f);
    }
    edOffset->setEnabled(chkLockOffset->isChecked());
    rbLayWhenBackMatched->setEnabled(chkPlaceConsecutively->isChecked());
    rbBackWhenLayMatched->setEnabled(chkPlaceConsecutively->isChecked());
    // Comes with every recalculation, so the grid behind the dialog keeps showing the bets as they
    // now stand.
    ShowWhatIf(M.WhatIf());
}

void TDualBetConfirmForm::PricePicked(int col, int row) {
    // A pick the model does not accept returns false and leaves the edits as they are.
    if (M.PickPrice(col, Grid.GetPrice(col, row)))
        ShowModel();
}

// Runs the dialog modally. On Cancel `args` keeps its values and the result is false; on Submit
// the form's final state is stored into it before the form is destroyed.
bool ExecuteDualBetConfirm(QWidget* parent, TMarketView& grid, TOptions& options, TDualConfirm& args) {
    TDualBetConfirmForm form(grid, options, args, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(args);
    return true;
}

}  // namespace torvex
