/*
 * Adds to the shared dialog the choice between a required profit and an available stake, and a
 * table of totals for place markets. The two edits and the radio buttons write into the model M;
 * ShowModel reads its result and the enabled states back into the controls. ShowDutching runs the
 * form modally and, after Submit, takes the order text from M while the form still exists.
 */
#include "gui/trading/fmDutchingConfirm.h"

#include "core/settings/OptionsUnit.h"
#include "gui/trading/frBetItem.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace torvex {

// M is a member, so it is built after the base class and destroyed before it; that is why this
// class detaches in its own destructor. The controls are created and filled before Attach, whose
// first ShowModel uses them.
TDutchingConfirmForm::TDutchingConfirmForm(TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                                           TBidType side, const std::string& eventName, QWidget* parent)
    : TBetItemsForm(grid, eventName, "Dutching Confirmation", "Torvex.chm::/DutchingConfirmationDialog.htm", parent),
      M(grid.Model(), options, side, session) {
    setObjectName("DutchingConfirmForm");
    auto* top = new QHBoxLayout(Top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* type = new QGroupBox("Dutching Type", Top);
    type->setObjectName("grpDutchingType");
    auto* g = new QGridLayout(type);
    rbRequiredProfit = new QRadioButton("Required Profit", type);
    rbRequiredProfit->setObjectName("rbRequiredProfit");
    rbStakeAvailable = new QRadioButton("Stake Available", type);
    rbStakeAvailable->setObjectName("rbStakeAvailable");
    edRequiredProfit = new TFloatEdit(type);
    edRequiredProfit->setObjectName("edRequiredProfit");
    edRequiredProfit->SetMax(999999);
    edRequiredProfit->SetIncrement(0.5);
    edStakeAvailable = new TFloatEdit(type);
    edStakeAvailable->setObjectName("edStakeAvailable");
    edStakeAvailable->SetMax(999999);
    g->addWidget(rbRequiredProfit, 0, 0);
    g->addWidget(edRequiredProfit, 0, 1);
    g->addWidget(rbStakeAvailable, 1, 0);
    g->addWidget(edStakeAvailable, 1, 1);
    top->addWidget(type);
    top->addStretch();

    // Place markets: the totals by number of placed selections.
    auto* ev = new QVBoxLayout(ExtraPanel);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->addWidget(new QLabel("Total P/L", ExtraPanel));
    lvTotals = new QTreeWidget(ExtraPanel);
    lvTotals->setObjectName("lvTotals");
    lvTotals->setRootIsDecorated(false);
    lvTotals->setSelectionMode(QAbstractItemView::NoSelection);
    // Room for the header and a single line, as ShowModel puts just one item in the table.
    lvTotals->setFixedHeight(lvTotals->header()->sizeHint().height() + lvTotals->fontMetrics().height() + 12);
    ev->addWidget(lvTotals);

    // Values and radio state are loaded before any handler is set, so that opening the dialog
    // writes nothing back to M.
    edRequiredProfit->SetValue(M.RequiredProfitValue());
    edStakeAvailable->SetValue(M.StakeAvailable());
    (M.RequiredProfit() ? rbRequiredProfit : rbStakeAvailable)->setChecked(true);
    // One button is enough to watch: the two share a parent and exclude each other, so choosing
    // Stake Available toggles this one with on false.
    connect(rbRequiredProfit, &QRadioButton::toggled, this, [this](bool on) {
        if (on != M.RequiredProfit())
            M.SetRequiredProfit(on);
    });
    edRequiredProfit->OnChange = [this] { M.SetRequiredProfitValue(edRequiredProfit->Value()); };
    edStakeAvailable->OnChange = [this] { M.SetStakeAvailable(edStakeAvailable->Value()); };

    // The false keeps the stakes in the rows from being edited; here they follow from the profit
    // or the stake given above.
    Attach(M, false);
    setTabOrder(rbRequiredProfit, edRequiredProfit);
    setTabOrder(edRequiredProfit, rbStakeAvailable);
    setTabOrder(rbStakeAvailable, edStakeAvailable);
    // The hint counts only above the minimum: a hint of 480 by 380 gives 529 by 440, with the
    // minimum width set by the base class.
    resize(std::max(minimumWidth(), sizeHint().width()), std::max(440, sizeHint().height()));
    (M.RequiredProfit() ? edRequiredProfit : edStakeAvailable)->setFocus();
}

// The base version runs first, so the rows exist and are up to date before the figures of this
// dialog are added.
void TDutchingConfirmForm::ShowModel() {
    TBetItemsForm::ShowModel();
    const TDutchingResult& r = M.Result();
    const TDutchingTypeControls c = M.TypeControls();
    rbRequiredProfit->setEnabled(c.RequiredProfitEnabled);
    edRequiredProfit->setEnabled(c.RequiredProfitEditEnabled);
    edStakeAvailable->setEnabled(c.StakeAvailableEditEnabled);
    ShowBook(r.Book, r.BookRed);
    ShowTotalStake(r.TotalStakeText);
    // Unchanged leaves the panel as it was. Otherwise notice and refusal share it: notice "A" with
    // refusal "B" shows both on separate lines, either alone shows by itself, and with neither the
    // panel is hidden.
    if (r.Notice != TNotice::Unchanged) {
        std::string text = r.Notice == TNotice::Shown ? r.NoticeText : std::string();
        ShowNotice(r.Notice == TNotice::Shown || !r.Refusal.empty(),
                   text.empty() ? r.Refusal : (r.Refusal.empty() ? text : text + "\n" + r.Refusal));
    }
    ExtraPanel->setVisible(r.ShowPlacedTotals);
    if (r.ShowPlacedTotals) {
        QStringList heads;
        for (const TPlacedColumn& col : r.PlacedTotals)
            heads << QString::fromStdString(col.Caption);
        lvTotals->setColumnCount(heads.size());
        lvTotals->setHeaderLabels(heads);
        // 110 pixels, or what the caption needs at a larger font.
        const QFontMetrics fm(lvTotals->header()->font());
        // A caption 80 pixels wide needs 96 and gets 110; one of 120 gets 136.
        for (int i = 0; i < heads.size(); ++i)
            lvTotals->setColumnWidth(i, std::max(110, fm.horizontalAdvance(heads[i]) + 16));
        // clear deletes the previous line but keeps the header. The new item is added to the tree
        // by its constructor, and the tree owns it.
        lvTotals->clear();
        auto* item = new QTreeWidgetItem(lvTotals);
        QFont bold = lvTotals->font();
        bold.setBold(true);
        for (int i = 0; i < heads.size(); ++i) {
            const TPlacedColumn& col = r.PlacedTotals[static_cast<std::size_t>(i)];
            item->setText(i, QString::fromStdString(col.Text));
            item->setFont(i, bold);
            // Figures that are neither red nor green take the application's text colour, so they
            // stay readable in a dark theme.
            item->setForeground(i, col.Colour == TPLColour::Red     ? QColor(255, 0, 0)
                                   : col.Colour == TPLColour::Green ? QColor(0, 128, 0)
                                                                    : QPalette().color(QPalette::WindowText));
        }
    }
}

bool ShowDutching(QWidget* parent, TMarketView& grid, TOptions& options, const TBetItemsSession& session,
                  TMultiBetDialog& args) {
    TDutchingConfirmForm form(grid, options, session, args.Side, args.EventName, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reached only after Submit; on Cancel args stays as the caller passed it.
    args.OrderText = form.Logic().OrderText(args.PersistenceIndex);
    return true;
}

}  // namespace torvex
