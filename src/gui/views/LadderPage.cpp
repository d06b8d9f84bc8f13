/*
 * Hosts the ladder frames in a row, forwards each frame's callbacks as signals carrying the
 * ladder's index, and picks one font size and padding for all of them. Rows arrive through
 * ShowLadder, which refits only when a ladder's width or visibility may have changed; a new page
 * width refits too. ShowPage swaps the ladders for the notice when the market is unavailable.
 */
#include "gui/views/LadderPage.h"

#include "gui/views/InfoPanel.h"
#include "gui/views/LadderView.h"
#include "gui/views/frLadder.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace torvex {

namespace {

// From roomy to compact: the three ladders share the tab's width, and every
// column stays whole and readable rather than cut off.
struct TFitStep {
    double PointSize;
    int HorzPadding;
};
// Tried in order until the ladders fit. Going from padding 3 to 2 saves two pixels a column, so 12
// in a ladder that shows all six columns.
constexpr TFitStep kFitSteps[] = {{8, 3}, {8, 2}, {7.5, 2}, {7.5, 1}, {7, 1}, {6.5, 1}, {6, 1}};

}  // namespace

TLadderPage::TLadderPage(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    lbUnavailable =
        new QLabel("That event is no longer available as it has been settled or closed recently.", this);
    lbUnavailable->setObjectName("lbUnavailable");
    lbUnavailable->setWordWrap(true);
    lbUnavailable->setAlignment(Qt::AlignCenter);
    QFont big = lbUnavailable->font();
    big.setPointSize(12);
    lbUnavailable->setFont(big);
    lbUnavailable->hide();
    v->addWidget(lbUnavailable);
    Ladders = new QWidget(this);
    auto* h = new QHBoxLayout(Ladders);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    for (int i = 0; i < LadderCount; ++i) {
        auto* f = new TLadderFrame(Ladders);
        f->setObjectName(QString("LadderFrame%1").arg(i + 1));
        f->hide();
        h->addWidget(f);
        Frames[static_cast<std::size_t>(i)] = f;
        f->OnCellClick = [this, i, f](int column, int row, bool left) {
            // Only the left button bets or cancels; the price column re-centres in the view.
            if (!left || row < 0 || column == 2 || column == 5)
                return;
            emit LadderClicked(i, LadderClickOf(f->Rows(), column, row));
        };
        f->OnMoveBet = [this, i](const TLadderMove& m) {
            emit BetsMoved(i, m);
        };
        f->OnGreenUp = [this, i] {
            emit GreenUpClicked(i);
        };
        f->OnSelectionChange = [this, i](std::int64_t sel, std::int64_t line) {
            emit SelectionChanged(i, sel, line);
        };
        f->OnStakeButton = [this, i](TStakeButton b) {
            emit StakeButtonChosen(i, b);
        };
        f->OnCollapse = [this, i](bool collapsed) {
            emit StakeButtonsCollapsed(i, collapsed);
        };
        f->OnTradedVolume = [this, i](bool on) {
            // The volume column changes the ladder's width, so the fit is redone before listeners
            // hear of the toggle.
            Fit();
            emit TradedVolumeToggled(i, on);
        };
        f->OnGraph = [this, i] {
            emit GraphClicked(i);
        };
    }
    h->addStretch(1);
    v->addWidget(Ladders, 1);
}

TLadderFrame* TLadderPage::Frame(int index) const {
    return index >= 0 && index < LadderCount ? Frames[static_cast<std::size_t>(index)] : nullptr;
}

void TLadderPage::ShowLadder(int index, const TLadderRows& rows) {
    TLadderFrame* f = Frame(index);
    if (!f)
        return;
    // Compared before ShowRows and setVisible, which overwrite the old state.
    const bool wider = rows.ShowTraded != f->Rows().ShowTraded || rows.Visible != f->isVisible();
    f->ShowRows(rows);
    f->setVisible(rows.Visible);
    if (wider)
        Fit();
}

void TLadderPage::ShowPage(const TLadderPageState& state) {
    lbUnavailable->setVisible(state.Unavailable);
    Ladders->setVisible(!state.Unavailable);
    // The box belongs to the window and stays null until SetFullDepthBox is called.
    if (FullDepthBox)
        FullDepthBox->setVisible(state.FullDepthVisible);
}

void TLadderPage::ApplyOptions(const TOptions& o) {
    for (TLadderFrame* f : Frames)
        f->ApplyOptions(o);
}

void TLadderPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Fitting depends on the width alone, so a change of height is ignored.
    if (e->size().width() != FittedFor)
        Fit();
}

void TLadderPage::Fit() {
    FittedFor = width();
    // One pixel lies between neighbouring ladders, so three ladders leave the page width less 2.
    const int room = width() - (LadderCount - 1);  // the layout's spacing
    for (const TFitStep& step : kFitSteps) {
        int total = 0;
        for (TLadderFrame* f : Frames) {
            // Hidden frames get the font and padding as well, so a ladder shown later matches the
            // others. Setting them makes the ladder measure itself again, which is why the width
            // can be read just below.
            QFont font = f->Ladder()->font();
            font.setPointSizeF(step.PointSize);
            f->Ladder()->setFont(font);
            f->Ladder()->SetHorzCellPadding(step.HorzPadding);
            f->Info()->setFont(font);
            // Asks whether the frame would show if the page did, so the sum is right even while
            // another tab is in front.
            if (f->isVisibleTo(this))
                total += f->minimumWidth();  // the frame is as wide as its ladder
        }
        // If even the last step is too wide, its smallest font and padding stay in force.
        if (total <= room)
            break;
    }
}

}  // namespace torvex
