/*
 * Builds one selection row and keeps it in step with a TBetItem. The constructor creates all the
 * widgets once and picks the dialog's variant by visibility: stake edit or stake label, profit
 * text or the two-figure label. Show pushes an item and its outcome into the widgets, while user
 * edits travel the other way through four callbacks that carry the row's Index. The Updating flag
 * joins both directions: while Show runs, the callbacks stay silent.
 */
#include "gui/trading/frBetItem.h"

#include "gui/views/ProfitLossLabel.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace torvex {

namespace {
const QColor kBack(210, 225, 233), kLay(234, 203, 219);
}

// Widths come from sample texts measured in the given font, so captions built with the same font
// line up with the rows. The profit column is measured in bold because lbProfit and lbPL are bold.
TBetItemFrame::TColumns TBetItemFrame::Columns(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics fm(font), bm(bold);
    // Room for the spin buttons beside the digits.
    const int spin = 30;
    // 44 and 110 are lower limits for small fonts: a "Swap" 30 pixels wide gives 42, so 44 is
    // used.
    return {std::max(44, fm.horizontalAdvance("Swap") + 12), fm.horizontalAdvance("1000.00") + spin,
            fm.horizontalAdvance("99999.99") + spin,
            std::max(110, bm.horizontalAdvance(QString::fromUtf8("\xC2\xA3" "9999.99,-\xC2\xA3" "9999.99")) + 8)};
}

TBetItemFrame::TBetItemFrame(int index, bool stakeEditable, bool placeMarket, QWidget* parent)
    : QWidget(parent), Index(index) {
    setObjectName(QString("BetItemFrame%1").arg(index));
    setAutoFillBackground(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 3, 6, 3);
    h->setSpacing(6);
    chkSelected = new QCheckBox(this);
    chkSelected->setObjectName("chkSelected");
    QFont bold = chkSelected->font();
    bold.setBold(true);
    chkSelected->setFont(bold);
    chkSwap = new QCheckBox(this);
    chkSwap->setObjectName("chkSwap");
    chkSwap->setToolTip("Swap to the neighbouring price");
    const TColumns cols = Columns(font());
    chkSwap->setFixedWidth(cols.Swap);
    edOdds = new TOddsEdit(this);
    edOdds->setObjectName("edOdds");
    edOdds->setFixedWidth(cols.Odds);
    edStake = new TFloatEdit(this);
    edStake->setObjectName("edStake");
    edStake->SetMax(999999);
    edStake->setFixedWidth(cols.Stake);
    lbStake = new QLabel(this);
    lbStake->setObjectName("lbStake");
    lbStake->setFixedWidth(cols.Stake);
    lbStake->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbProfit = new QLabel(this);
    lbProfit->setObjectName("lbProfit");
    lbProfit->setFont(bold);
    lbPL = new TProfitLossLabel(this);
    lbPL->setObjectName("lbPL");
    lbPL->setFont(bold);
    // The name alone has a stretch factor, so it takes the spare width and the fixed columns keep
    // their places in all rows.
    h->addWidget(chkSelected, 1);
    h->addWidget(chkSwap);
    h->addWidget(edOdds);
    h->addWidget(edStake);
    h->addWidget(lbStake);
    h->addWidget(lbProfit);
    h->addWidget(lbPL);
    lbProfit->setFixedWidth(cols.Profit);
    lbPL->setFixedWidth(cols.Profit);
    edStake->setVisible(stakeEditable);
    lbStake->setVisible(!stakeEditable);
    lbProfit->setVisible(!placeMarket);
    lbPL->setVisible(placeMarket);

    // toggled also fires when code changes the box, so without the Updating test Show would report
    // its own refresh as a user's edit.
    connect(chkSelected, &QCheckBox::toggled, this, [this](bool on) {
        if (!Updating && OnIncludeChange)
            OnIncludeChange(Index, on);
    });
    connect(chkSwap, &QCheckBox::toggled, this, [this](bool on) {
        if (!Updating && OnSwap)
            OnSwap(Index, on);
    });
    edOdds->OnChange = [this] {
        if (!Updating && OnPriceChange)
            OnPriceChange(Index, edOdds->Value());
    };
    edStake->OnChange = [this] {
        if (!Updating && OnStakeChange)
            OnStakeChange(Index, edStake->Value());
    };
}

// Fills the hidden widgets too, so it need not know which variant the constructor chose.
void TBetItemFrame::Show(const TBetItem& item, const TItemOutcome& outcome, bool priceEditable,
                         const std::string& currencySymbol) {
    // Must be set before the first setter and cleared after the last; an early return in between
    // would leave the row mute.
    Updating = true;
    QPalette p = palette();
    p.setColor(QPalette::Window, item.Side == btLay ? kLay : kBack);
    setPalette(p);
    const QString name = QString::fromStdString(item.Name);
    if (chkSelected->text() != name)
        chkSelected->setText(name);
    chkSelected->setChecked(item.Included);
    chkSwap->setChecked(item.Swap);
    // Swap and stake follow the include box, while the price follows priceEditable alone.
    chkSwap->setEnabled(item.Included);
    edOdds->SetValue(item.Price);
    edOdds->setEnabled(priceEditable);
    edStake->SetValue(item.Stake);
    edStake->setEnabled(item.Included);
    // The stake is held in whole cents, so 1250 goes to the formatter as 12.5.
    lbStake->setText(QString::fromStdString(FormatMoneyShort(
        static_cast<double>(ItemStakeCents(item)) / 100.0, currencySymbol)));
    lbProfit->setText(QString::fromStdString(outcome.Text));
    // Excluded rows show their stake and result in grey.
    const QColor text = palette().color(QPalette::WindowText);
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    QPalette sp = lbStake->palette();
    sp.setColor(QPalette::WindowText, item.Included ? text : grey);
    lbStake->setPalette(sp);
    QPalette pp = lbProfit->palette();
    // Exclusion is tested first, so an excluded row stays grey whatever colour its outcome has.
    QColor profit = !item.Included                          ? grey
                    : outcome.Colour == TPLColour::Green    ? QColor(0, 128, 0)
                    : outcome.Colour == TPLColour::Red      ? QColor(255, 0, 0)
                                                            : text;
    pp.setColor(QPalette::WindowText, profit);
    lbProfit->setPalette(pp);
    lbPL->SetCurrencySign(currencySymbol);
    lbPL->SetFigures(outcome.Place.IfWins, outcome.Place.IfLoses);
    Updating = false;
}

}  // namespace torvex
