/*
 * Builds one ladder's panel (selection chooser, profit and loss line, ladder, collapsible stake
 * buttons and small price chart) and fills it from a TLadderRows. Data comes in through ShowRows,
 * which hands each part its share; what the user does goes out through the On... callbacks, which
 * may be left empty. Since ShowRows drives the same widgets the user does, signal blockers and
 * SettingFromRows keep its changes from being reported as the user's. ApplyOptions supplies
 * colours, ladder direction and favourite settings, and the chooser holds back new entries while
 * its list is open.
 */
#include "gui/views/frLadder.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/BFArrow.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/CollapsePanel.h"
#include "gui/views/GreeningUpButton.h"
#include "gui/views/InfoPanel.h"
#include "gui/views/LadderStakeRow.h"
#include "gui/views/LadderView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

constexpr int kRankRole = TLadderFrame::RankRole;
constexpr int kSelectionRole = TLadderFrame::SelectionRole;
constexpr int kLineRole = TLadderFrame::LineRole;

// The same entries in the same order: only favourite ranks may differ.
bool SameEntries(const std::vector<TLadderChoice>& a, const std::vector<TLadderChoice>& b) {
    // The form of std::equal with both ends also compares the lengths. FillChooser relies on that
    // when it walks both lists with one index.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TLadderChoice& x, const TLadderChoice& y) {
        return x.Name == y.Name && x.SelectionId == y.SelectionId && x.AsianLineId == y.AsianLineId;
    });
}

// Shared by the panel's header size, the label's height and the arrow's square, so that a
// collapsed panel shows exactly its header row.
constexpr int kStakeHeader = 17;

QColor RunColour(TPLColour c, const QPalette& pal) {
    switch (c) {
    case TPLColour::Green: return QColor(0, 128, 0);
    case TPLColour::Red: return QColor(255, 0, 0);
    case TPLColour::GrayText: return pal.color(QPalette::Disabled, QPalette::WindowText);
    case TPLColour::Black: return Qt::black;
    default: return pal.color(QPalette::WindowText);
    }
}

// The chooser's entries: the favourite rank in the grid's colours, then the name.
class TSelectionDelegate final : public QStyledItemDelegate {
public:
    // Keeps references, not copies: ApplyOptions writes the frame's members later, and the next
    // paint sees the new values without the delegate being told. The members must therefore
    // outlive any painting done here.
    TSelectionDelegate(const int& favCount, const bool& showFav, QObject* parent)
        : QStyledItemDelegate(parent), FavCount(favCount), ShowFav(showFav) {}

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        p->save();
        p->fillRect(o.rect, Qt::white);
        const QFontMetrics fm(o.font);
        const QRect box(o.rect.left() + 1, o.rect.top() + 1, fm.horizontalAdvance('W'), fm.height());
        const int rank = index.data(kRankRole).toInt();
        // Ranks count from 0 and are shown from 1, so with FavCount 3 the ranks 0 to 2 get boxes 1
        // to 3. A negative rank has no box, and the limit of 9 keeps the number to one digit, as
        // the box is one letter wide.
        if (ShowFav && rank >= 0 && rank < FavCount && rank < 9) {
            QColor brush, text;
            FavouriteBoxColours(rank, brush, text);
            p->setPen(Qt::black);
            p->setBrush(brush);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence
            // the shrink to stay inside the box.
            p->drawRect(box.adjusted(0, 0, -1, -1));
            p->setPen(text);
            p->drawText(box, Qt::AlignCenter, QString::number(rank + 1));
        }
        const bool selected = o.state & QStyle::State_Selected;
        // Starts right of the box whether or not one was drawn, so the names line up and the
        // highlight leaves the rank alone. In a row from 0 to 99 with a box from 1 to 10, the rest
        // starts at 11 and is 99 - 10 = 89 wide.
        const QRect rest(box.right() + 1, o.rect.top(), o.rect.right() - box.right(), o.rect.height());
        if (selected)
            p->fillRect(rest, o.palette.highlight());
        p->setPen(selected ? o.palette.color(QPalette::HighlightedText) : QColor(Qt::black));
        p->setFont(o.font);
        p->drawText(rest.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, rest.width() - 2));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(o, index).width(), 15);
    }

private:
    const int& FavCount;
    const bool& ShowFav;
};

}  // namespace

// ---- TPLLabel

TPLLabel::TPLLabel(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TPLLabel::SetRuns(const TPLRuns& runs) {
    // Equal runs cost no repaint, so the label can be given its runs on every ShowRows.
    if (runs == R)
        return;
    R = runs;
    update();
}

// The width does not depend on the text, so a long figure cannot push the layout wider; paintEvent
// fits the text to the width it gets.
QSize TPLLabel::sizeHint() const { return QSize(60, QFontMetrics(font()).height() + 2); }

// Measures all the runs at full size first, then draws them with one common font. At 8 points, a
// text 120 wide in a label 90 wide is drawn at 6 points; the size stops at 5, and what is still
// too long is cut at the edge.
void TPLLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    int total = 0;
    for (const auto& run : R)
        total += QFontMetrics(f).horizontalAdvance(QString::fromStdString(run.Text));
    // A long what-if figure shrinks before it is cut.
    if (total > width() && total > 0)
        f.setPointSizeF(std::max(5.0, f.pointSizeF() * width() / total));
    p.setFont(f);
    const QFontMetrics fm(f);
    int x = 0;
    // drawText at a point takes the baseline, not the top, so the ascent is added to the centred
    // top: height 20, font height 14 and ascent 11 give 3 + 11 = 14.
    const int y = (height() - fm.height()) / 2 + fm.ascent();
    for (const auto& run : R) {
        const QString t = QString::fromStdString(run.Text);
        p.setPen(RunColour(run.Colour, palette()));
        p.drawText(QPoint(x, y), t);
        x += fm.horizontalAdvance(t);
    }
}

// ---- TSmallChart

TSmallChart::TSmallChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TSmallChart::SetPoints(const std::vector<TLadderChartPoint>& points) {
    Points = points;
    update();
}

void TSmallChart::SetShowChart(bool on) {
    if (on != Shown) {
        Shown = on;
        update();
    }
}

void TSmallChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::white);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (!Shown || Points.empty())
        return;
    // The range covers every point, also those that later find no room at the left and are not
    // drawn.
    double lo = Points[0].Price, hi = lo;
    for (const auto& v : Points) {
        lo = std::min(lo, v.Price);
        hi = std::max(hi, v.Price);
    }
    // Equal prices, or a single point, leave just the empty frame; this also keeps the division
    // below from a zero range.
    if (hi - lo <= 0)
        return;
    // One bar per price, newest at the right, as the grid's charts.
    QVector<QLine> pre, inPlay;
    const int bottom = r.bottom() - 2;
    // Points[0] is the newest and goes to the right end. Each further point moves one pixel left
    // until the frame is reached, so a chart 100 wide holds 96 bars, from x 97 down to 2.
    int x = r.right() - 2;
    for (const auto& v : Points) {
        if (x <= r.left() + 1)
            break;
        // The added 1 keeps the lowest price visible. At height 48, with prices from 2.0 to 3.0,
        // the price 2.5 gives 22 + 1 = 23 pixels, and the highest gives 45, which ends just under
        // the top frame line.
        const int h = static_cast<int>(std::lround((v.Price - lo) * (r.height() - 4) / (hi - lo))) + 1;
        (v.InPlay ? inPlay : pre).append(QLine(x, bottom, x, bottom - h + 1));
        --x;
    }
    p.setPen(ToQColor(Colour));
    p.drawLines(pre);
    p.setPen(ToQColor(InPlayColour));
    p.drawLines(inPlay);
}

// ---- TLadderFrame

TLadderFrame::TLadderFrame(QWidget* parent) : QWidget(parent) {
    QFont f = font();
    f.setFamily("Tahoma");
    f.setPointSize(8);
    setFont(f);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    cbSelection = new QComboBox(this);
    cbSelection->setObjectName("cbSelection");
    cbSelection->setMaxVisibleItems(20);
    cbSelection->setItemDelegate(new TSelectionDelegate(FavCount, ShowFavPos, cbSelection));
    // Sizes the chooser by a minimum length instead of its longest name, so a long selection name
    // does not fight the fixed width set from the ladder below.
    cbSelection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbSelection->setMinimumContentsLength(4);
    btnGraph = new QToolButton(this);
    btnGraph->setObjectName("btnGraph");
    btnGraph->setText("...");
    btnGraph->setToolTip("Selection details");
    top->addWidget(cbSelection, 1);
    top->addWidget(btnGraph);
    outer->addLayout(top);

    gbLadder = new QWidget(this);
    gbLadder->setObjectName("gbLadder");
    auto* box = new QVBoxLayout(gbLadder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto* plRow = new QHBoxLayout;
    plRow->setSpacing(2);
    lbPL = new TPLLabel(gbLadder);
    lbPL->setObjectName("lbPL");
    btnGreenUp = new TGreeningUpButton(gbLadder);
    btnGreenUp->setObjectName("btnGreenUp");
    btnGreenUp->setToolTip("Greening Up");
    btnGreenUp->setFixedSize(64, 27);
    QSizePolicy keep = btnGreenUp->sizePolicy();
    keep.setRetainSizeWhenHidden(true);  // the label keeps its place when greening is off
    btnGreenUp->setSizePolicy(keep);
    plRow->addWidget(lbPL, 1);
    plRow->addWidget(btnGreenUp);
    box->addLayout(plRow);
    chkTradedVolume = new QCheckBox("Traded Volume", gbLadder);
    chkTradedVolume->setObjectName("chkTradedVolume");
    box->addWidget(chkTradedVolume);
    InfoPanel1 = new TInfoPanel(gbLadder);
    InfoPanel1->setObjectName("InfoPanel1");
    box->addWidget(InfoPanel1);
    LadderView1 = new TLadderView(gbLadder);
    LadderView1->setObjectName("LadderView1");
    box->addWidget(LadderView1, 1);

    // The stake buttons under a coloured header whose arrow collapses them
    // to the header; collapsed, the header says so.
    CollapsePanel1 = new TCollapsePanel(gbLadder);
    CollapsePanel1->setObjectName("CollapsePanel1");
    CollapsePanel1->SetHeaderSize(kStakeHeader);
    CollapsePanel1->SetHeaderColor(QColor(132, 165, 191));
    CollapsePanel1->SetCollapseSteps(0);
    CollapsePanel1->SetCollapseDelay(0);
    CollapsePanel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* panel = new QVBoxLayout(CollapsePanel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    lbStakeButtonsDisabled = new QLabel("Stake Buttons are disabled", CollapsePanel1);
    lbStakeButtonsDisabled->setObjectName("lbStakeButtonsDisabled");
    lbStakeButtonsDisabled->setFixedHeight(kStakeHeader);
    lbStakeButtonsDisabled->setMinimumWidth(0);
    lbStakeButtonsDisabled->setContentsMargins(4, 0, 0, 0);
    lbStakeButtonsDisabled->hide();
    BFArrow1 = new TBFArrow(CollapsePanel1);
    BFArrow1->setObjectName("BFArrow1");
    BFArrow1->setFixedSize(kStakeHeader, kStakeHeader);
    BFArrow1->SetArrowDirection(TArrowDirection::adBottom);
    BFArrow1->setToolTip("Stake Buttons");
    header->addWidget(lbStakeButtonsDisabled, 1);
    header->addStretch(0);
    header->addWidget(BFArrow1);
    panel->addLayout(header);
    StakeButtonsFrame1 = NewLadderStakeRow(CollapsePanel1);
    StakeButtonsFrame1->setObjectName("StakeButtonsFrame1");
    panel->addWidget(StakeButtonsFrame1);
    box->addWidget(CollapsePanel1);
    outer->addWidget(gbLadder, 1);

    plGraph = new TSmallChart(this);
    plGraph->setObjectName("plGraph");
    outer->addWidget(plGraph);

    // The frame is as wide as its ladder; everything above and below shrinks to it.
    LadderView1->OnWidthChanged = [this, outer] {
        const QMargins m = outer->contentsMargins();
        setFixedWidth(LadderView1->minimumWidth() + m.left() + m.right());
    };
    // Called once by hand, because the ladder got its first width before the handler was there. A
    // minimum width of 200 with margins of 2 on both sides makes the frame 204 wide.
    LadderView1->OnWidthChanged();
    LadderView1->OnCellClick = [this](int column, int row, bool left) {
        if (OnCellClick)
            OnCellClick(column, row, left);
    };
    LadderView1->OnMoveBet = [this](const TLadderMove& m) {
        if (OnMoveBet)
            OnMoveBet(m);
    };
    // The open list closes by a choice, Escape or a click elsewhere: entries
    // that changed meanwhile follow then.
    cbSelection->view()->window()->installEventFilter(this);
    // Qt emits activated for the user's choice, not for setCurrentIndex, and also when the current
    // entry is chosen again. The ids are read from the entry itself, so they match the list the
    // user saw even if newer rows are waiting.
    connect(cbSelection, &QComboBox::activated, this, [this](int index) {
        const QVariant sel = cbSelection->itemData(index, kSelectionRole);
        if (sel.isValid() && OnSelectionChange)
            OnSelectionChange(sel.toLongLong(), cbSelection->itemData(index, kLineRole).toLongLong());
    });
    StakeButtonsFrame1->OnButtonClick = [this](TStakeButton b) {
        if (OnStakeButton)
            OnStakeButton(b);
    };
    // Goes through SetCollapsed rather than straight to the panel, so that the height to return to
    // is set first.
    BFArrow1->OnClick = [this](TBFArrow&) { SetCollapsed(!CollapsePanel1->Collapsed(), true); };
    CollapsePanel1->OnCollapseExpand = [this](TCollapsePanel& p) {
        // Follows the panel for both the user's toggle and the rows' one; ShowRows compares
        // against this copy.
        Collapsed = p.Collapsed();
        StakeButtonsFrame1->setVisible(!Collapsed);
        lbStakeButtonsDisabled->setVisible(Collapsed);
        // Only the user's toggle is reported, not the rows' own state.
        if (!SettingFromRows && OnCollapse)
            OnCollapse(Collapsed);
    };
    // Qt emits clicked for the user's click but not for setChecked, so ShowRows setting the box
    // does not come back here.
    connect(chkTradedVolume, &QCheckBox::clicked, this, [this](bool on) {
        // The column shows at once; the volume comes with the next poll.
        LadderView1->SetShowTradedColumn(on);
        if (OnTradedVolume)
            OnTradedVolume(on);
    });
    connect(btnGreenUp, &QAbstractButton::clicked, this, [this] {
        if (OnGreenUp)
            OnGreenUp();
    });
    connect(btnGraph, &QToolButton::clicked, this, [this] {
        if (OnGraph)
            OnGraph();
    });
}

const TLadderRows& TLadderFrame::Rows() const { return LadderView1->Rows(); }

void TLadderFrame::ApplyOptions(const TOptions& o) {
    LadderView1->BackColor = o.BackColor;
    LadderView1->LayColor = o.LayColor;
    // Kept for ShowRows, which applies the direction again after each SetRows and leaves the
    // ladder's own alone while nothing is held here.
    Reverse = o.ReverseLadder;
    LadderView1->SetReverseLadder(o.ReverseLadder);
    InfoPanel1->ApplyOptions(o);
    plGraph->Colour = o.SmallGraphColor;
    plGraph->InPlayColour = o.SmallGraphInPlayColor;
    plGraph->SetShowChart(o.ShowPriceChartsOnTheGrid);
    // SetShowChart repaints on a switch alone; changed colours need this one.
    plGraph->update();
    FavCount = o.PosCount;
    ShowFavPos = o.DisplayFavPos;
}

void TLadderFrame::SetCollapsed(bool collapsed, bool byUser) {
    if (collapsed == CollapsePanel1->Collapsed())
        return;
    // Expanded, the panel is as high as its content asks: what it returns to,
    // also when it collapses before it was ever laid out.
    if (collapsed)
        CollapsePanel1->resize(CollapsePanel1->width(), CollapsePanel1->sizeHint().height());
    // The flag stands just for the length of the panel's SetCollapsed call: OnCollapseExpand must
    // run within it for a change from the rows to stay unreported.
    SettingFromRows = !byUser;
    CollapsePanel1->SetCollapsed(collapsed);
    SettingFromRows = false;
}

bool TLadderFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == cbSelection->view()->window() && ChooserBehind) {
        // After the choice that closed the list has gone out with its old index.
        QTimer::singleShot(0, this, [this] {
            if (ChooserBehind)
                FillChooser(LadderView1->Rows());
        });
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the chooser in line with the rows in one of three ways: changed ranks are written in
// place, even under an open list; changed entries rebuild a closed list; changed entries under an
// open list just set ChooserBehind, and eventFilter calls again once the list has closed.
void TLadderFrame::FillChooser(const TLadderRows& rows) {
    // The user's open list is neither rebuilt nor moved under the pointer.
    const bool open = cbSelection->view()->isVisible();
    if (rows.Choices != Choices) {
        if (SameEntries(rows.Choices, Choices)) {
            // Favourites moved: the ranks change in place.
            for (std::size_t i = 0; i < Choices.size(); ++i)
                if (rows.Choices[i].FavouriteRank != Choices[i].FavouriteRank)
                    cbSelection->setItemData(static_cast<int>(i), rows.Choices[i].FavouriteRank, kRankRole);
            Choices = rows.Choices;
        } else if (open) {
            // Choices keeps describing what the list shows, so the next call still finds the
            // difference. The index is not touched either, as it counts in the new entries.
            ChooserBehind = true;
            return;
        } else {
            Choices = rows.Choices;
            // Clearing and adding move the current index (to -1, then 0 with the first entry),
            // which would otherwise be signalled as changes of selection.
            const QSignalBlocker block(cbSelection);
            cbSelection->clear();
            for (const auto& c : Choices) {
                cbSelection->addItem(QString::fromStdString(c.Name));
                const int i = cbSelection->count() - 1;
                cbSelection->setItemData(i, c.FavouriteRank, kRankRole);
                cbSelection->setItemData(i, QVariant::fromValue<qlonglong>(c.SelectionId), kSelectionRole);
                cbSelection->setItemData(i, QVariant::fromValue<qlonglong>(c.AsianLineId), kLineRole);
            }
        }
    }
    // Also reached when the rows have gone back to the entries shown while the list was open;
    // nothing is left to catch up on then.
    ChooserBehind = false;
    // An index held back by an open list is set by the next call that finds the list closed.
    if (!open && cbSelection->currentIndex() != rows.ChoiceIndex) {
        const QSignalBlocker block(cbSelection);
        cbSelection->setCurrentIndex(rows.ChoiceIndex);
    }
}

void TLadderFrame::ShowRows(const TLadderRows& rows) {
    FillChooser(rows);
    lbPL->SetRuns(rows.PL);
    btnGreenUp->setVisible(rows.GreenUpVisible);
    btnGreenUp->SetCurrencySign(rows.GreenUpSign);
    btnGreenUp->SetFuturePL(rows.GreenUpFuturePL);
    if (chkTradedVolume->isChecked() != rows.ShowTraded) {
        const QSignalBlocker block(chkTradedVolume);
        chkTradedVolume->setChecked(rows.ShowTraded);
    }
    InfoPanel1->SetFigures(rows.Info);
    // The direction is applied after the rows, so it has the last word over whatever SetRows
    // leaves.
    LadderView1->SetRows(rows);
    if (Reverse)
        LadderView1->SetReverseLadder(*Reverse);
    // The two flags have opposite meanings, so being equal means out of step: collapsed with
    // buttons wanted, or expanded with none wanted. Passing false for byUser keeps OnCollapse
    // quiet.
    if (Collapsed == rows.StakeButtonsVisible)
        SetCollapsed(!rows.StakeButtonsVisible, false);
    StakeButtonsFrame1->ShowStakes(rows.StakeValues, rows.NetCaption, rows.StakeButton);
    plGraph->SetPoints(rows.Chart);
}

}  // namespace torvex
