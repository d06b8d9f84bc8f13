/*
 * Adds to the shared dialog one odds box and one stake box for the whole order, each with a button
 * that has the model M apply the figure. Editing a box hands its value to M, and ShowModel brings
 * the resulting book value, total stake and refusal back. ShowMultiBet runs the form modally and
 * fetches the order text after Submit.
 */
#include "gui/trading/fmMultiBetConfirm.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace torvex {

TMultiBetConfirmForm::TMultiBetConfirmForm(TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                                           TBidType side, const std::string& eventName, QWidget* parent)
    : TBetItemsForm(grid, eventName, "Multiple Bet Confirmation", "Torvex.chm::/MultiBetConfirmForm.htm", parent),
      M(grid.Model(), options, side, session) {
    setObjectName("MultiBetConfirmForm");
    auto* top = new QHBoxLayout(Top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* odds = new QGroupBox("Odds", Top);
    odds->setObjectName("grpOdds");
    auto* oh = new QHBoxLayout(odds);
    edOdds = new TOddsEdit(odds);
    edOdds->setObjectName("edOdds");
    btnSetOdds = new QPushButton("Set &Odds", odds);
    btnSetOdds->setObjectName("btnSetOdds");
    oh->addWidget(edOdds);
    oh->addWidget(btnSetOdds);
    auto* stake = new QGroupBox("Stake", Top);
    stake->setObjectName("grpStake");
    auto* sh = new QHBoxLayout(stake);
    edStake = new TFloatEdit(stake);
    edStake->setObjectName("edStake");
    edStake->SetMax(999999);
    btnSetStake = new QPushButton("Set S&take", stake);
    btnSetStake->setObjectName("btnSetStake");
    sh->addWidget(edStake);
    sh->addWidget(btnSetStake);
    // Enter thus stays with Submit and does not trigger one of these buttons.
    for (QPushButton* b : {btnSetOdds, btnSetStake})
        b->setAutoDefault(false);
    top->addWidget(odds);
    top->addWidget(stake);
    top->addStretch();

    // Loaded before OnChange is set, so the starting figures are not sent back to M as edits.
    edOdds->SetValue(M.AllOdds());
    edStake->SetValue(M.AllStake());
    edOdds->OnChange = [this] { M.SetAllOdds(edOdds->Value()); };
    edStake->OnChange = [this] { M.SetAllStake(edStake->Value()); };
    // Parsing comes first, so that text just typed in the box is taken in before M applies the
    // odds; the stake button below keeps the same order.
    connect(btnSetOdds, &QPushButton::clicked, this, [this] {
        edOdds->ParseText();
        M.ApplyAllOdds();
    });
    connect(btnSetStake, &QPushButton::clicked, this, [this] {
        edStake->ParseText();
        M.ApplyAllStake();
    });

    // The true makes the stake in each row editable, unlike in the dutching dialog.
    Attach(M, true);
    setTabOrder(edOdds, btnSetOdds);
    setTabOrder(btnSetOdds, edStake);
    setTabOrder(edStake, btnSetStake);
    resize(std::max(minimumWidth(), sizeHint().width()), std::max(440, sizeHint().height()));
    edStake->setFocus();
}

// The notice serves refusals alone and vanishes as soon as there is none. The false means that the
// book value is not shown in red here, whatever its figure.
void TMultiBetConfirmForm::ShowModel() {
    TBetItemsForm::ShowModel();
    const TMultiBetResult& r = M.Result();
    ShowBook(r.Book, false);
    ShowTotalStake(r.TotalStakeText);
    ShowNotice(!r.Refusal.empty(), r.Refusal);
}

bool ShowMultiBet(QWidget* parent, TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                  TMultiBetDialog& args) {
    TMultiBetConfirmForm form(grid, options, session, args.Side, args.EventName, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The form is already detached from the grid at this point, but its model lives until the
    // function returns.
    args.OrderText = form.Logic().OrderText(args.PersistenceIndex);
    return true;
}

}  // namespace torvex
