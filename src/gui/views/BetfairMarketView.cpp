/*
 * Draws the betting grid and turns mouse input into cell, name and green-up clicks. ApplyOptions
 * copies the settings in, ModelChanged asks for a new layout or just a repaint, and paintEvent
 * goes down through PaintRow and PaintCell to the chart, WoM and price drawing. GetColumnBounds
 * supplies the columns for painting and hit tests alike, so the two must keep using it together.
 * Between mouse events the view remembers the pressed cell, the armed green-up row and the hovered
 * name, and painting reads all three.
 */
#include "gui/views/BetfairMarketView.h"

#include "core/desk/BetCommands.h"
#include "core/desk/GridColumns.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/Text.h"

#include "core/settings/OptionsUnit.h"
#include "gui/views/GreeningUpButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kHover(123, 152, 171);
const QColor kPLGreen(0, 128, 0);

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Multiplies in double, so the product cannot overflow an int, and rounds to nearest instead of
// cutting off.
int MulDiv(int a, int b, int c) { return c == 0 ? 0 : static_cast<int>(std::lround(double(a) * b / c)); }

QColor RunColour(TPLColour c) {
    switch (c) {
    case TPLColour::Green: return kPLGreen;
    case TPLColour::Red: return Qt::red;
    case TPLColour::GrayText: return Qt::gray;
    default: return Qt::black;
    }
}

struct TFavColours {
    QColor Brush, Text;
};
// Indexed by rank from zero, the favourite first. Anyone reading it must keep the rank within 0 to
// 8.
const TFavColours kFav[9] = {
    {Qt::red, Qt::white},           {Qt::yellow, Qt::black},       {QColor(0, 128, 0), Qt::white},
    {QColor(128, 0, 128), Qt::white}, {QColor(128, 0, 0), Qt::white}, {QColor(0, 0, 255), Qt::white},
    {QColor(0, 255, 255), Qt::black}, {QColor(128, 128, 0), Qt::white}, {QColor(0, 128, 128), Qt::white},
};

}  // namespace

// Draws a sunken bevel inside the cell: two darker lines along the top and left, a white one along
// the right and bottom. Columns up to 3 use a different inner shade from the rest.
void PaintPressedCell(QPainter& p, const QRect& r, int col) {
    p.save();
    // QRect's right() and bottom() name the last pixel inside, so one is added to get the outer
    // bounds the offsets count from.
    const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    p.setPen(col <= 3 ? QColor(123, 152, 171) : QColor(200, 165, 183));
    p.drawPolyline(QPolygon({QPoint(R - 4, T + 2), QPoint(L + 2, T + 2), QPoint(L + 2, B - 3)}));
    p.setPen(QColor(128, 128, 128));
    p.drawPolyline(QPolygon({QPoint(R - 3, T + 1), QPoint(L + 1, T + 1), QPoint(L + 1, B - 2)}));
    p.setPen(Qt::white);
    p.drawPolyline(QPolygon({QPoint(R - 2, T + 1), QPoint(R - 2, B - 2), QPoint(L, B - 2)}));
    p.restore();
}

void FavouriteBoxColours(int rank, QColor& brush, QColor& text) {
    // A rank outside the table takes the nearest entry's colours, so 12 is treated as 8.
    const TFavColours& c = kFav[std::clamp(rank, 0, 8)];
    brush = c.Brush;
    text = c.Text;
}

// ---- TCustomScrollControl

TCustomScrollControl::TCustomScrollControl(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
}

void TCustomScrollControl::SetContentSize(int width, int height) {
    ContentWidth = width;
    ContentHeight = height;
    UpdateBars();
}

int TCustomScrollControl::HorzOffset() const { return horizontalScrollBar()->value(); }
int TCustomScrollControl::VertOffset() const { return verticalScrollBar()->value(); }

// Each range is the part of the content that does not fit: 600 pixels in a 450 pixel viewport
// scroll from 0 to 150. When everything fits the range is empty, which also pulls the offset back
// to zero.
void TCustomScrollControl::UpdateBars() {
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, ContentWidth - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, ContentHeight - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(TMarketView::RowHeight);
}

void TCustomScrollControl::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Runs before UpdateBars, so that a content size set in it is already counted when the ranges
    // are computed.
    ContentResized();
    UpdateBars();
}

void TCustomScrollControl::scrollContentsBy(int dx, int) {
    // Replaces the base class's pixel scrolling with a full repaint, since the offsets are applied
    // while painting. OnHScroll is told of sideways moves only.
    viewport()->update();
    if (dx != 0 && OnHScroll)
        OnHScroll();
}

// ---- TMarketView

TMarketView::TMarketView(TMarketModel& model, QWidget* parent) : TCustomScrollControl(parent), M(model) {
    // Without tracking, moves arrive only while a button is held, and the name would not react to
    // hovering.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    QFont f = font();
    f.setFamily("Tahoma");
    f.setPointSize(8);
    setFont(f);
}

// Copies the options, so later changes to them show only after another call. It ends in
// UpdateScrollBars because ShowWoM changes the column widths.
void TMarketView::ApplyOptions(const TOptions& o) {
    ShowPL = o.ManualShowPL;
    ShowJointCoFavs = o.ManualShowJointCoFavs;
    ShowWhatIf = o.DisplayWhatIf;
    ShowPriceCharts = o.ShowPriceChartsOnTheGrid;
    ShowWoM = o.ShowWoM;
    WoMColorIfPriceLengthens = o.WoMColorIfPriceLengthens;
    WoMColorIfPriceShortens = o.WoMColorIfPriceShortens;
    WoMHighlightIfExceeds = o.WoMHighlightIfExceeds;
    WoMHighlightThreshold = o.WoMHighlightThreshold;
    WoMOldStyle = o.WoMOldStyle;
    BackColor = o.BackColor;
    LayColor = o.LayColor;
    ShowFavPos = o.DisplayFavPos;
    FavCount = o.PosCount;
    WoMType = o.WoMType;
    SmallGraphColor = o.SmallGraphColor;
    SmallGraphInPlayColor = o.SmallGraphInPlayColor;
    M.SnapshotWoMType = WoMType;
    UpdateScrollBars();
}

// Lays out nine columns for a width of a pixels. Below the sum of fixed and minimum widths each
// column keeps its minimum and the grid scrolls sideways. For a = 600 with WoM shown, f is 64 and
// m is 482; each proportional column gets 49 * 536 / 482, rounded to 54, and column 0 gets 600 - 1
// - 442 = 157.
TGridColumns TMarketView::GetColumnBounds(int a) const {
    struct Spec {
        int Kind;  // 0 fill, 1 fixed, 2 proportional
        int Fixed, Min, Max;
    };
    Spec s[9] = {{0, 0, 139, 0},  {1, 64, 0, 0},  {2, 0, 49, 60}, {2, 0, 49, 60}, {2, 0, 49, 60},
                 {2, 0, 49, 60}, {2, 0, 49, 60}, {2, 0, 49, 60}, {2, 0, 49, 60}};
    // With WoM off, column 5 shrinks to a 7 pixel gap but keeps its index, so the column numbers
    // used elsewhere still hold.
    if (!ShowWoM)
        s[5] = {1, 7, 0, 0};
    int f = 0, m = 0, fills = 0;
    for (const auto& x : s) {
        f += x.Kind == 1 ? x.Fixed : 0;
        m += x.Kind != 1 ? x.Min : 0;
        fills += x.Kind == 0;
    }
    TGridColumns cols;
    int used = 0;
    for (int i = 0; i < 9; ++i) {
        const Spec& x = s[i];
        int w = x.Kind == 1 ? x.Fixed : x.Min;
        // The cap of 60 stops price columns from growing on wide views; what they leave goes to
        // the fill column below.
        if (f + m < a && x.Kind == 2)
            w = std::min(MulDiv(x.Min, a - f, m), x.Max);
        cols[static_cast<std::size_t>(i)].Width = w;
        if (x.Kind != 0)
            used += w;
    }
    // Must follow the first loop, which totals the other columns in used. The one pixel held back
    // makes room for the right edge of the last cell, as PaintRow makes each cell one pixel wider
    // than its column.
    if (f + m < a)
        for (int i = 0; i < 9; ++i)
            if (s[i].Kind == 0)
                cols[static_cast<std::size_t>(i)].Width = std::max((a - 1 - used) / fills, s[i].Min);
    int left = 0;
    for (auto& c : cols) {
        c.Left = left;
        left += c.Width;
    }
    return cols;
}

// Painting and hit tests share this one layout: the viewport's width, which
// is the widget's less its frame and a vertical scroll bar when one shows.
TGridColumns TMarketView::GetColumnBounds() const { return GetColumnBounds(viewport()->width()); }

void TMarketView::UpdateScrollBars() {
    const auto cols = GetColumnBounds();
    // Remembered so that ModelChanged can tell a changed row count, which needs new scroll ranges,
    // from changed prices, which need only a repaint.
    RowsLaidOut = M.ContenderCount();
    SetContentSize(cols[8].Left + cols[8].Width, RowsLaidOut * RowHeight);
    viewport()->update();
}

void TMarketView::ModelChanged() {
    if (M.ContenderCount() != RowsLaidOut)
        UpdateScrollBars();
    else
        viewport()->update();
}

// Adds the scroll offsets to get content coordinates, then looks up row and column. Both results
// are -1 together when the point is below the last row or right of the last column, so callers
// need to test only one.
void TMarketView::HitTest(QPoint client, int& col, int& row) const {
    col = row = -1;
    const int x = client.x() + HorzOffset(), y = client.y() + VertOffset();
    if (y < 0 || x < 0)
        return;
    const int r = y / RowHeight;
    if (r >= M.ContenderCount())
        return;
    const auto cols = GetColumnBounds();
    for (int i = 0; i < 9; ++i) {
        const auto& c = cols[static_cast<std::size_t>(i)];
        if (x >= c.Left && x < c.Left + c.Width) {
            col = i;
            row = r;
            return;
        }
    }
}

// Returns 0 for a missing row and for columns that hold no price.
double TMarketView::GetPrice(int col, int row) const {
    const TContender* c = M.Contenders(row);
    if (!c)
        return 0;
    if (IsBackPriceColumn(col))
        return c->BackPrice(PriceColumnDepth(col));
    if (IsLayPriceColumn(col))
        return c->LayPrice(PriceColumnDepth(col));
    return 0;
}

void TMarketView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    // PaintCell reads Ranks for the position boxes, so they must be worked out before the first
    // row is drawn.
    Ranks = M.FavouritePositions(ShowJointCoFavs);
    const int width = viewport()->width();
    // Starts at the row cut by the top edge and stops below the viewport, so the cost depends on
    // the visible rows and not on the size of the field.
    const int first = std::max(0, VertOffset() / RowHeight);
    for (int row = first; row < M.ContenderCount(); ++row) {
        const int top = row * RowHeight - VertOffset();
        if (top > viewport()->height())
            break;
        PaintRow(p, -HorzOffset(), top, row, true, width);
    }
    const auto cols = GetColumnBounds();
    const int contentWidth = cols[8].Left + cols[8].Width;
    // These two states take precedence over Suspended, and the settled text wins when both are
    // set. The message is drawn after the rows because it lies on top of them.
    if (M.UnAvailable || M.NotOpenYet) {
        // On a panel of its own: the last prices under it stay readable as such.
        QFont f = font();
        f.setPointSize(16);
        p.setFont(f);
        const QRect area(-HorzOffset(), RowHeight, contentWidth, viewport()->height() - RowHeight);
        const QString text = M.UnAvailable
                                 ? QStringLiteral("That event is no longer available as it has been settled or closed recently.")
                                 : QStringLiteral("This market is not open for betting.");
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        const QRect textRect = p.boundingRect(area.adjusted(24, 0, -24, 0), flags, text);
        p.fillRect(textRect.adjusted(-12, -8, 12, 8), QColor(255, 255, 255, 230));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(textRect.adjusted(-12, -8, 12, 8));
        p.drawText(textRect, flags, text);
    } else if (M.Suspended) {
        QFont f = font();
        f.setPointSize(28);
        p.setFont(f);
        p.setPen(Qt::red);
        // Starts at column 1, so the word does not cover the names.
        p.drawText(QRect(cols[1].Left - HorzOffset(), 0, contentWidth - cols[1].Left, viewport()->height()),
                   Qt::AlignHCenter | Qt::AlignTop, "Suspended");
    }
}

// The column layout follows the width argument and not the viewport, so a row can be painted at
// another size; left and top only shift it.
void TMarketView::PaintRow(QPainter& p, int left, int top, int row, bool withGreenUp, int width) const {
    const TContender* c = M.Contenders(row);
    if (!c)
        return;
    const auto cols = GetColumnBounds(width);
    for (int i = 0; i < 9; ++i) {
        const auto& b = cols[static_cast<std::size_t>(i)];
        PaintCell(p, QRect(left + b.Left, top, b.Width + 1, RowHeight + 1), i, row, *c, cols, withGreenUp);
    }
}

// Paints the frame first, then the pressed bevel, then the content, so text ends up on top. The
// save and restore pair keeps pen, brush and font changes from leaking into the next cell.
void TMarketView::PaintCell(QPainter& p, const QRect& r, int col, int row, const TContender& c,
                            const TGridColumns& cols, bool withGreenUp) const {
    p.save();
    // The frame: neighbouring cells share their one-pixel edge.
    QRect frame = r.adjusted(0, 0, -1, -1);
    if (col == 5) {
        p.setPen(Qt::white);
        p.setBrush(Qt::white);
        p.drawRect(frame.adjusted(1, 1, -1, -1));
    } else {
        p.setPen(kSilver);
        // Only the two columns on either side of column 5 are tinted; the others stay white.
        p.setBrush(col == 4 ? ToQColor(BackColor) : col == 6 ? ToQColor(LayColor) : QColor(Qt::white));
        p.drawRect(frame);
    }
    const bool pressed = col == PressedCol && row == PressedRow && IsPriceColumn(col);
    if (pressed)
        PaintPressedCell(p, r, col);
    QFont bold = font();
    bold.setBold(true);
    QFont normal = font();
    if (col == 0) {
        // The chart goes down before the name and figures, which would otherwise be hidden behind
        // its lines.
        if (ShowPriceCharts)
            PaintChart(p, r, c);
        QFont nameFont = bold;
        if (row == Hovered)
            nameFont.setUnderline(true);
        p.setFont(nameFont);
        p.setPen(row == Hovered ? kHover : QColor(Qt::black));
        TContender& mc = const_cast<TContender&>(c);
        const QString name = Q(M.AHMarket ? mc.DisplayName() : c.Name);
        const QFontMetrics fm(nameFont);
        const int nameH = fm.height();
        p.drawText(QRect(r.left() + 4, r.top() + 4, r.width() - 8, nameH), Qt::AlignLeft | Qt::AlignTop,
                   fm.elidedText(name, Qt::ElideRight, r.width() - 8));
        const QFontMetrics nfm(normal);
        const int wWidth = nfm.horizontalAdvance('W');
        int x = r.left() + 6 + wWidth;
        const int y = r.top() + 4 + nameH;
        if (ShowPL && !M.AHMarket && Figures) {
            p.setFont(normal);
            for (const auto& run : Figures->PLRuns(row)) {
                p.setPen(RunColour(run.Colour));
                const QString t = Q(run.Text);
                // drawText with a point takes the baseline, hence the added ascent. Moving x on by
                // each run's width joins runs of different colours into one line.
                p.drawText(QPoint(x, y + nfm.ascent()), t);
                x += nfm.horizontalAdvance(t);
            }
        }
        const std::size_t ri = static_cast<std::size_t>(row);
        // Ranks can be shorter than the row list, and a row beyond its end counts as unranked.
        const int rank = ri < Ranks.size() ? Ranks[ri] : -1;
        // Ranks count from zero but are shown from one: with FavCount at 3, ranks 0 to 2 get boxes
        // marked 1 to 3. The test against 9 guards the colour table.
        if (!M.Suspended && ShowFavPos && rank >= 0 && rank < FavCount && rank < 9) {
            const QRect box(r.left() + 4, y, wWidth, nfm.height());
            p.setPen(Qt::black);
            p.setBrush(kFav[rank].Brush);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setFont(normal);
            p.setPen(kFav[rank].Text);
            p.drawText(box, Qt::AlignCenter, QString::number(rank + 1));
        }
    } else if (col == 1) {
        TPLRun caption;
        // This rectangle is repeated in GreenUpRowAt; change both together, or clicks will miss
        // the drawn button.
        if (withGreenUp && Figures && Figures->GreenUpCaption(row, caption))
            PaintGreeningUpButton(p, QRect(r.left() + 2, r.top() + 2, cols[1].Width - 3, 31), this, bold,
                                  caption, true, GreenUpPressed == row);
    } else if (col == 5) {
        if (ShowWoM)
            PaintWoM(p, r, c);
    } else {
        const int depth = PriceColumnDepth(col);
        const double price = IsBackPriceColumn(col) ? c.BackPrice(depth) : c.LayPrice(depth);
        const double amount = IsBackPriceColumn(col) ? c.BackAmount(depth) : c.LayAmount(depth);
        // A price of zero means there is none at this depth, and the cell stays blank.
        if (price > 0) {
            const QFontMetrics bfm(bold), nfm(normal);
            const int h = bfm.height() + nfm.height();
            // Price and amount are centred as one block: two lines of 13 pixels in a 36 pixel cell
            // start 5 pixels down.
            const int top = r.top() + (r.height() - h) / 2;
            // Old prices are greyed: the exchange has not answered for a while.
            p.setPen(M.Stale ? QColor(160, 160, 160) : QColor(Qt::black));
            p.setFont(bold);
            p.drawText(QRect(r.left(), top, r.width(), bfm.height()), Qt::AlignCenter,
                       Q(FormatFloat("0.##", price)));
            p.setFont(normal);
            p.drawText(QRect(r.left(), top + bfm.height(), r.width(), nfm.height()), Qt::AlignCenter,
                       Q(SingleCharSymbol(M.CurrencySymbol) + FormatFloat("0.##", amount)));
        }
    }
    p.restore();
}

void TMarketView::PaintWoM(QPainter& p, QRect r, const TContender& c) const {
    const TWoMValue w = CalcWoM(c, WoMType, WoMOldStyle);
    if (!w.HasValue)
        return;
    r = r.adjusted(2, 0, -2, 0).adjusted(0, 1, -1, -2);
    // The old style measures how far the ratio is from even: R = 1.25 gives 25, which is then
    // compared with the threshold.
    const double magnitude = WoMOldStyle ? std::fabs(w.R * 100 - 100) : std::fabs(w.W);
    const double value = WoMOldStyle ? w.D : w.W;
    // Below the threshold the cell gets only an outline, and a value of exactly zero gets no fill.
    // The text is drawn in each of these cases.
    if (WoMHighlightIfExceeds && magnitude < WoMHighlightThreshold) {
        p.setPen(kSilver);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    } else if (value != 0) {
        p.fillRect(r, ToQColor(value < 0 ? WoMColorIfPriceShortens : WoMColorIfPriceLengthens));
    }
    p.setFont(font());
    p.setPen(Qt::black);
    QString text;
    if (!WoMOldStyle) {
        // Rounded before the sign is chosen, so 12.6 shows as +13% and -0.4 as +0%.
        const long long v = std::llround(w.W);
        text = (v >= 0 ? "+" : "") + QString::number(v) + "%";
    } else {
        text = Q(FormatFloat("0.##", w.R)) + "\n" + Q(SingleCharSymbol(M.CurrencySymbol)) +
               Q(FormatFloat("0.##", w.D));
    }
    p.drawText(r, Qt::AlignCenter, text);
}

// Draws the price history as one-pixel bars, the first value at the right edge and later ones
// further left. Repeated prices are skipped, so the horizontal axis counts price changes and not
// time.
void TMarketView::PaintChart(QPainter& p, const QRect& r, const TContender& c) const {
    const TEventPriceData* h = M.CurrentHistory();
    const TPriceData* d = h ? h->Find(c.SelectionId, c.AsianLineId()) : nullptr;
    if (!d || d->Values.empty())
        return;
    double lo = d->Values[0].Price, hi = lo;
    for (const auto& v : d->Values) {
        lo = std::min(lo, v.Price);
        hi = std::max(hi, v.Price);
    }
    // A flat history has no range to scale by, and the division below would be by zero.
    if (hi - lo <= 0)
        return;
    int x = r.right() - 2;
    const int bottom = r.bottom() - 2;
    double last = 0;
    // One batch per colour: a long history is hundreds of one-pixel lines.
    QVector<QLine> pre, inPlay;
    for (const auto& v : d->Values) {
        if (v.Price == last)
            continue;
        last = v.Price;
        // The lowest price still gets one pixel. With a cell 35 high and prices from 2 to 4, a
        // price of 3 gives 15.5, rounded to 16, plus 1.
        const int hgt = static_cast<int>(std::lround((v.Price - lo) * (r.height() - 4) / (hi - lo))) + 1;
        (v.InPlay ? inPlay : pre).append(QLine(x, bottom, x, bottom - hgt + 1));
        --x;
        if (x < -1)
            break;  // nothing further left is on screen
    }
    p.setPen(ToQColor(SmallGraphColor));
    p.drawLines(pre);
    p.setPen(ToQColor(SmallGraphInPlayColor));
    p.drawLines(inPlay);
}

// True only over the name's text, not the whole cell. The bold font and the 4 pixel inset repeat
// those in PaintCell and must change with them. The row is set even when the answer is false, so
// use it only after true.
bool TMarketView::OnName(QPoint client, int& row) const {
    int col = -1;
    HitTest(client, col, row);
    const TContender* c = M.Contenders(row);
    if (col != 0 || !c)
        return false;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int x = client.x() + HorzOffset(), y = client.y() + VertOffset() - row * RowHeight;
    TContender& mc = const_cast<TContender&>(*c);
    const int w = fm.horizontalAdvance(Q(M.AHMarket ? mc.DisplayName() : c->Name));
    return x >= 4 && x < 4 + w && y >= 4 && y < 4 + fm.height();
}

int TMarketView::GreenUpRowAt(QPoint client) const {
    int col = -1, row = -1;
    HitTest(client, col, row);
    // While a price cell is held there is no button to hit, so dragging from a price cannot arm a
    // green-up.
    if (col != 1 || row < 0 || PressedCol >= 0)
        return -1;
    const auto cols = GetColumnBounds();
    const QRect b(cols[1].Left + 2 - HorzOffset(), row * RowHeight + 2 - VertOffset(), cols[1].Width - 3, 31);
    return b.contains(client) ? row : -1;
}

// Gives no lines unless the contender is a TExtContender. A stall draw of "0" and a claim that is
// not a whole number become empty values, but their labels stay.
std::vector<std::pair<std::string, std::string>> TMarketView::RunnerHintLines(const TContender& c) {
    const auto* e = dynamic_cast<const TExtContender*>(&c);
    if (!e)
        return {};
    std::int64_t n = 0;
    const std::string stall = e->StallDraw == "0" ? std::string() : e->StallDraw;
    const std::string claim = TryStrToInt64(e->JockeyClaim, n) ? e->JockeyClaim : std::string();
    return {{"Jockey name: ", e->JockeyName},
            {"Saddlecloth number: ", e->SaddleclothNumber},
            {"Stall draw: ", stall},
            {"Trainer: ", e->Trainer},
            {"Age/weight: ", e->AgeWeight},
            {"Form: ", e->Form},
            {"Days since last run: ", std::to_string(e->DaysSinceLastRun)},
            {"Jockey claim: ", claim},
            {"Wearing: ", e->Wearing}};
}

void TMarketView::ShowHint(int row, QPoint global) {
    const TContender* c = M.Contenders(row);
    // decltype does not evaluate its operand, so a null c is not dereferenced there; it only names
    // the type of the empty list.
    const auto lines = c ? RunnerHintLines(*c) : decltype(RunnerHintLines(*c)){};
    if (lines.empty()) {
        QToolTip::hideText();
        return;
    }
    QString html;
    for (const auto& [label, value] : lines)
        html += "<b>" + Q(label).toHtmlEscaped() + "</b>" + Q(value).toHtmlEscaped() + "<br>";
    QToolTip::showText(QPoint(mapToGlobal(QPoint(4, 0)).x(), global.y() + 16), html, this);
}

void TMarketView::mousePressEvent(QMouseEvent* e) {
    int col = -1, row = -1;
    HitTest(e->position().toPoint(), col, row);
    // Only the left button bets: a right click must never place anything.
    if (!TBetCommands::GridCanClick(e->button() == Qt::LeftButton))
        return;
    if (row >= 0 && IsPriceColumn(col)) {
        // A press only marks the cell; OnCellClick waits for the release.
        PressedCol = col;
        PressedRow = row;
    } else if (e->button() == Qt::LeftButton) {
        GreenUpPressed = GreenUpRowAt(e->position().toPoint());
    }
    viewport()->update();
}

void TMarketView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    // The armed row follows the pointer while the button is down, so sliding off the button
    // disarms it and sliding back arms it again.
    if (e->buttons() & Qt::LeftButton)
        GreenUpPressed = GreenUpRowAt(pt);
    int row = -1;
    if (OnName(pt, row)) {
        // The hint is built only on entering another name, not on each move within the same one.
        if (Hovered != row)
            ShowHint(row, e->globalPosition().toPoint());
        Hovered = row;
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        if (Hovered >= 0)
            QToolTip::hideText();
        Hovered = -1;
        viewport()->unsetCursor();
    }
    viewport()->update();
}

// No more moves arrive once the pointer is outside, so the hover state has to be cleared here.
void TMarketView::leaveEvent(QEvent*) {
    if (Hovered >= 0)
        QToolTip::hideText();
    Hovered = -1;
    viewport()->unsetCursor();
    viewport()->update();
}

void TMarketView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    int row = -1;
    if (PressedCol >= 0) {
        const int col = PressedCol, r = PressedRow;
        // Cleared before OnCellClick is called, so a handler that opens a dialog does not leave
        // the cell drawn as pressed.
        PressedCol = PressedRow = -1;
        viewport()->update();
        if (OnCellClick)
            OnCellClick(col, r);
    } else if (OnName(pt, row)) {
        QToolTip::hideText();
        emit NameClicked(row);
        Hovered = -1;
        viewport()->update();
    } else {
        const int g = GreenUpRowAt(pt);
        TPLRun caption;
        // The click counts only on the row that was armed. The caption is asked for again because
        // the figures may have changed since the press.
        if (g >= 0 && g == GreenUpPressed && Figures && Figures->GreenUpCaption(g, caption))
            emit GreenUpClicked(g);
    }
    // Reached on every path, so no armed row outlives the release.
    GreenUpPressed = -1;
}

}  // namespace torvex
