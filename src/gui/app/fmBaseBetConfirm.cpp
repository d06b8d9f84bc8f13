/*
 * Provides the frame that the bet confirmation dialogs share, with helpers for their rows, colours
 * and money labels. A derived dialog fills Body with its controls and receives prices clicked on
 * the strip through PricePicked. It passes its bets to ShowWhatIf, which puts them into the grid's
 * model, so the grid behind the dialog shows their effect. That state belongs to the grid and not
 * to the dialog, so both closing and destruction clear it. The grid, its model and the options are
 * held by reference and must outlive the dialog.
 */
#include "gui/app/fmBaseBetConfirm.h"

#include "core/desk/BetConfirm.h"
#include "core/desk/MarketModel.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/HelpWindow.h"
#include "gui/settings/FormPlacement.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/CtrlUtils.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace torvex {

QColor BackRowColour() { return QColor(210, 225, 233); }
QColor LayRowColour() { return QColor(234, 203, 219); }

void ShowMoney(QLabel* label, double amount, const std::string& symbol, bool coloured) {
    label->setText(QString::fromStdString(FormatMoney(amount, symbol)));
    QPalette p = label->palette();
    // The same label is refilled as figures change, so the normal colour is set again explicitly;
    // otherwise a figure that went from -5 to 5 would stay red.
    p.setColor(QPalette::WindowText,
               coloured && amount < 0 ? QColor(Qt::red) : QPalette().color(QPalette::WindowText));
    label->setPalette(p);
}

QWidget* ColouredPanel(QWidget* parent, const QColor& colour) {
    auto* w = new QWidget(parent);
    // A child widget does not paint its own background by default, so without this the palette
    // colour would not show.
    w->setAutoFillBackground(true);
    SetPanelColour(w, colour);
    return w;
}

void SetPanelColour(QWidget* panel, const QColor& colour) {
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
}

// Uses grid rows 0 for captions and 1 for controls, in four columns from `first`: with first = 4
// the odds are in column 4 and the losing result in column 7. Two bets can share one panel if
// their columns do not overlap.
TBetRowWidgets AddBetRow(QWidget* panel, QGridLayout* g, int first, bool asianHandicap) {
    g->setContentsMargins(6, 4, 6, 6);
    g->setHorizontalSpacing(10);
    const char* heads[] = {"Your Odds", "Your Stake", "P/L if Win", "P/L if Lose"};
    for (int i = 0; i < 4; ++i)
        g->addWidget(new QLabel(heads[i], panel), 0, first + i);
    TBetRowWidgets w{new TOddsEdit(panel), new TFloatEdit(panel), new QLabel(panel), new QLabel(panel)};
    w.Odds->setObjectName("edOdds");
    w.Odds->SetUseCustomIncrement(asianHandicap);
    w.Stake->setObjectName("edStake");
    w.Stake->SetMax(ConfirmMaxStake);
    w.IfWin->setObjectName("lbPLIfWin");
    w.IfLose->setObjectName("lbPLIfLose");
    g->addWidget(w.Odds, 1, first);
    g->addWidget(w.Stake, 1, first + 1);
    g->addWidget(w.IfWin, 1, first + 2);
    g->addWidget(w.IfLose, 1, first + 3);
    for (int i = 0; i < 4; ++i)
        g->setColumnStretch(first + i, 1);
    return w;
}

// ---- TPriceStrip

TPriceStrip::TPriceStrip(TMarketView& grid, int row, QWidget* parent) : QWidget(parent), Grid(grid), Row(row) {
    setObjectName("plSelection");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(166, 202, 240));  // sky blue
    setPalette(p);
    setFont(grid.font());
    setFixedHeight(TMarketView::RowHeight + 1);
    setCursor(Qt::PointingHandCursor);
}

QSize TPriceStrip::sizeHint() const {
    const auto cols = Grid.GetColumnBounds(0);
    // The right edge of the last of the nine columns plus one pixel, the same pixel that painting
    // and hit testing take off width() again.
    return {cols[8].Left + cols[8].Width + 1, TMarketView::RowHeight + 1};
}

QSize TPriceStrip::minimumSizeHint() const { return sizeHint(); }

int TPriceStrip::ColumnAt(QPoint pos) const {
    // Must be the same width that paintEvent passes, or a click would be matched against columns
    // that differ from the painted ones.
    const auto cols = Grid.GetColumnBounds(width() - 1);
    for (int i = 0; i < 9; ++i) {
        // The left edge belongs to a column and the right edge does not, so a point on a shared
        // border hits one column only. Columns 2 to 4 and 6 to 8 hold prices; a point in column 5
        // is found but still gives -1.
        const auto& c = cols[static_cast<std::size_t>(i)];
        if (pos.x() >= c.Left && pos.x() < c.Left + c.Width && pos.y() >= 0 && pos.y() < TMarketView::RowHeight)
            return (i >= 2 && i <= 4) || (i >= 6 && i <= 8) ? i : -1;
    }
    return -1;
}

void TPriceStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    Grid.PaintRow(p, 0, 0, Row, false, width() - 1);
    if (Pressed >= 0) {
        const auto cols = Grid.GetColumnBounds(width() - 1);
        const auto& c = cols[static_cast<std::size_t>(Pressed)];
        PaintPressedCell(p, QRect(c.Left, 0, c.Width + 1, TMarketView::RowHeight + 1), Pressed);
    }
}

void TPriceStrip::mousePressEvent(QMouseEvent* e) {
    // Another button stores -1, so its release picks nothing.
    Pressed = e->button() == Qt::LeftButton ? ColumnAt(e->position().toPoint()) : -1;
    update();
}

void TPriceStrip::mouseReleaseEvent(QMouseEvent*) {
    // Copied and reset before the callback, so the strip no longer counts as pressed while the
    // callback runs, even if that opens another window.
    const int col = Pressed;
    Pressed = -1;
    update();
    if (col >= 0 && OnPricePicked)
        OnPricePicked(col, Row);
}

// ---- TBaseBetConfirmForm

TBaseBetConfirmForm::TBaseBetConfirmForm(TMarketView& grid, int row, TOptions& options,
                                         const std::string& eventName, const QString& helpTopic,
                                         const char* placementName, QWidget* parent)
    : QDialog(parent), Grid(grid), Model(grid.Model()), Options(options), Row(row), FHelpTopic(helpTopic),
      FPlacement(placementName) {
    setWindowTitle("Bet Confirmation");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(6);
    lbEventName = EventNameLabel(eventName, this);
    v->addWidget(lbEventName);
    plSelection = new TPriceStrip(grid, row, this);
    // PricePicked is pure virtual here, so it may be reached only from a later click, when the
    // derived dialog is fully built, and not from this constructor. Rows for which the model gives
    // no contender are ignored.
    plSelection->OnPricePicked = [this](int col, int r) {
        if (Model.Contenders(r))
            PricePicked(col, r);
    };
    v->addWidget(plSelection);
    Body = new QWidget(this);
    Body->setObjectName("Body");
    v->addWidget(Body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSubmit = new QPushButton("&Submit", this);
    btnSubmit->setObjectName("btnSubmit");
    btnSubmit->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton("&Help...", this);
    btnHelp->setObjectName("btnHelp");
    // Buttons in a QDialog are auto-default, so a focused one would take over the Enter key.
    // Switching that off for Help and Cancel leaves Submit as the default button.
    btnHelp->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    for (QPushButton* b : {btnSubmit, btnCancel, btnHelp}) {
        b->setMinimumWidth(75);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(btnSubmit, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHelpTopic(FHelpTopic); });

    // The strip follows the live prices.
    StripTimer = new QTimer(this);
    StripTimer->setInterval(110);
    // Repaints about nine times a second. The strip keeps no prices of its own; each repaint has
    // the grid paint the row from its present state.
    connect(StripTimer, &QTimer::timeout, plSelection, [this] { plSelection->update(); });
    StripTimer->start();
}

// Covers a dialog destroyed without passing through done(); after a normal close there is nothing
// left to clear.
TBaseBetConfirmForm::~TBaseBetConfirmForm() { ClearWhatIf(); }

void TBaseBetConfirmForm::ClearWhatIf() {
    if (!Model.WhatIfBets().empty() || Model.HasWhatIfBets())
        Model.ClearWhatIfBets();
    Grid.viewport()->update();
}

void TBaseBetConfirmForm::SetPriceStripVisible(bool visible) {
    plSelection->setVisible(visible);
    adjustSize();
}

void TBaseBetConfirmForm::ShowWhatIf(const std::vector<TWhatIfBet>& bets) {
    Model.SetWhatIfBets(bets);
    Grid.viewport()->update();
}

std::string TBaseBetConfirmForm::CurrencySymbol() const { return Grid.Model().CurrencySymbol; }

void TBaseBetConfirmForm::SaveOptions() {
    try {
        Options.Save();
    } catch (...) {
        // The choice stays in memory; the main window's next save writes it.
    }
}

// Accept and reject both end here, so the cleanup does not depend on the result. It comes before
// QDialog::done, which hides the dialog and ends exec().
void TBaseBetConfirmForm::done(int result) {
    StripTimer->stop();
    ClearWhatIf();
    // A dialog that was never shown has no position chosen by the user, and saving it would
    // replace the stored one.
    if (FPlaced) {
        try {
            SaveFormPlacement(*this, FPlacement);
        } catch (...) {
            // A lost dialog position is not worth an error.
        }
    }
    QDialog::done(result);
}

void TBaseBetConfirmForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        ShowHelpTopic(FHelpTopic);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TBaseBetConfirmForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Restored on the first show only, after the derived constructor has set its own size. A later
    // show keeps the place the user moved the dialog to.
    if (!FPlaced) {
        FPlaced = true;
        RestoreFormPlacement(*this, FPlacement, false);
    }
}

}  // namespace torvex
