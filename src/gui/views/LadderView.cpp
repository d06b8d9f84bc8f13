/*
 * Scrolls, paints and hit-tests a price ladder from its own copy of the feed's rows. Measure turns
 * font and padding into a row height and a column width, and drawing, hit testing and scrolling
 * all calculate with these two numbers, so a change to font or padding has to pass through it.
 * SetRows replaces the copy and then resizes or re-centres as needed. In the mouse handlers a
 * press may arm a drag, enough movement starts it, and the release reports either a move or a
 * click through the callbacks.
 */
#include "gui/views/LadderView.h"

#include "core/exchange/OddsRangeUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace torvex {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kOwnStake(255, 197, 108);
constexpr int kDragDistance = 5;
constexpr int kPageStep = 80;

}  // namespace

void DrawFittedText(QPainter& p, const QRect& r, const QString& text, QFont font) {
    const int room = r.width() - 2;
    const int wide = QFontMetrics(font).horizontalAdvance(text);
    // The font shrinks in proportion to the overflow: at 8 points, a text 60 pixels wide in a room
    // of 45 is drawn at 6. It stops at 5 points, and anything still too wide runs over the edges
    // unclipped. A font set in pixels has no point size and counts as 8.
    if (wide > room && room > 0) {
        const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 8;
        font.setPointSizeF(std::max(5.0, size * room / wide));
    }
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

TLadderView::TLadderView(QWidget* parent) : TCustomScrollControl(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    QFont f = font();
    f.setFamily("Tahoma");
    f.setPointSize(8);
    setFont(f);
    Measure();
}

void TLadderView::SetRows(const TLadderRows& rows) {
    // These comparisons need the old rows, so they come before the assignment.
    const bool sized = rows.Rungs.size() != R.Rungs.size() || rows.ShowTraded != R.ShowTraded;
    const bool otherSelection = rows.SelectionId != R.SelectionId || rows.MarketId != R.MarketId;
    R = rows;
    if (otherSelection)
        EndDrag();  // a drag belongs to the bets of the selection it started on
    if (sized)
        UpdateGeometry();
    // A new serial is a request to centre; an unchanged one leaves the user's scroll position
    // alone. AppliedCentre starts at 0, so rows with serial 0 ask for nothing at first.
    if (R.CentreSerial != AppliedCentre) {
        AppliedCentre = R.CentreSerial;
        CentrePending = true;
        ApplyCentre();
    }
    viewport()->update();
}

void TLadderView::SetVertCellPadding(int value) {
    VPad = std::max(0, value);
    Measure();
}

void TLadderView::SetHorzCellPadding(int value) {
    HPad = std::max(0, value);
    Measure();
}

void TLadderView::SetShowTradedColumn(bool value) {
    // Written into the held rows, so the next SetRows replaces it with the feed's value.
    R.ShowTraded = value;
    UpdateGeometry();
}

void TLadderView::SetReverseLadder(bool value) {
    R.Reversed = value;
    viewport()->update();
}

void TLadderView::Measure() {
    // The price in the middle stays there when the rows change height.
    const int middle = RowH > 0 && isVisible() ? (VertOffset() + viewport()->height() / 2) / RowH : -1;
    QFont normal = font();
    normal.setBold(false);
    const QFontMetrics fm(normal);
    RowH = fm.height() + 2 * VPad;
    // Room for five digits, the padding on both sides and one pixel of outline: digits 30 pixels
    // wide with padding 3 give a column of 37.
    ColW = fm.horizontalAdvance("44444") + 2 * HPad + 1;
    UpdateGeometry();
    if (middle >= 0)
        ScrollToRow(middle);
}

int TLadderView::ColumnLeft(int column) const { return std::clamp(column, 0, LadderColumns) * ColW; }

int TLadderView::ContentWidth() const { return (R.ShowTraded ? 6 : 5) * ColW + 1; }

void TLadderView::UpdateGeometry() {
    SetContentSize(ContentWidth(), RowCount() * RowH + 1);
    verticalScrollBar()->setSingleStep(2 * RowH);
    const int w = ContentWidth() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    // Acts only on a real change, so OnWidthChanged does not fire for every update of the rows.
    // setFixedWidth also sets the minimum width, which is what this test and the page's fitting
    // read.
    if (w != minimumWidth()) {
        setFixedWidth(w);
        if (OnWidthChanged)
            OnWidthChanged();
    }
    viewport()->update();
}

double TLadderView::PriceAtRow(int row) const {
    return row >= 0 && row < RowCount() ? R.Rungs[static_cast<std::size_t>(row)].Price : 0;
}

void TLadderView::HitTest(QPoint point, int& column, int& row) const {
    column = row = -1;
    const int x = point.x() + HorzOffset(), y = point.y() + VertOffset();
    // Negative coordinates must be refused before dividing: integer division rounds towards zero,
    // so -3 / 20 would count as row 0.
    if (x < 0 || y < 0 || RowH <= 0 || ColW <= 0)
        return;
    const int r = y / RowH, c = x / ColW;
    if (r >= RowCount() || c >= (R.ShowTraded ? 6 : 5))
        return;
    column = c;
    row = r;
}

QRect TLadderView::CellRect(int column, int row) const {
    return QRect(ColumnLeft(column) - HorzOffset(), row * RowH - VertOffset(),
                 column == 5 && !R.ShowTraded ? 0 : ColW, RowH);
}

int TLadderView::TopRow() const { return RowH > 0 ? VertOffset() / RowH : 0; }

void TLadderView::ScrollToRow(int row) {
    // Puts half a viewport of rows above the wanted one. With 400 pixels and rows of 20, row 50
    // gives a top row of 40 and a scroll value of 800; near either end the scroll bar limits the
    // value.
    const int top = std::max(0, row - viewport()->height() / (2 * RowH));
    verticalScrollBar()->setValue(top * RowH);
}

void TLadderView::CentreOnPrice(double price) {
    const int row = RowOfPrice(RoundToTick(price));
    if (row >= 0)
        ScrollToRow(row);
}

void TLadderView::CentreOnBestPrices() {
    const int row = LadderBestPricesRow(R);
    if (row >= 0)
        ScrollToRow(row);
}

void TLadderView::ApplyCentre() {
    // A hidden view has no height to centre in: it waits until it is shown.
    if (!CentrePending || !isVisible() || viewport()->height() <= 0)
        return;
    // The request is used up by one centring, so later resizes do not pull the user back. A centre
    // price of 0 means the best prices are used instead.
    CentrePending = false;
    if (R.CentrePrice > 0)
        CentreOnPrice(R.CentrePrice);
    else
        CentreOnBestPrices();
}

void TLadderView::resizeEvent(QResizeEvent* e) {
    TCustomScrollControl::resizeEvent(e);
    verticalScrollBar()->setSingleStep(2 * RowH);
    // This may be the first moment the view has a height, so a waiting request is tried again here
    // and in showEvent.
    ApplyCentre();
}

void TLadderView::showEvent(QShowEvent* e) {
    TCustomScrollControl::showEvent(e);
    ApplyCentre();
}

void TLadderView::changeEvent(QEvent* e) {
    TCustomScrollControl::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        Measure();
}

// ---- Painting

void TLadderView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (RowH > 0 && RowCount() > 0) {
        const int top = VertOffset() / RowH;
        // Only rows near the viewport are painted, with one spare at each end for partly visible
        // ones. An offset of 210, rows of 20 and a height of 400 give rows 9 to 31.
        const int first = std::max(0, top - 1);
        const int last = std::min(RowCount() - 1, top + viewport()->height() / RowH + 1);
        const int columns = R.ShowTraded ? 6 : 5;
        for (int row = last; row >= first; --row)
            for (int col = 0; col < columns; ++col) {
                const QRect r = CellRect(col, row);
                if (r.intersects(viewport()->rect()))
                    PaintCell(p, col, row, r);
            }
        // The dashed outline marks a target only in the column the drag began in, and not on the
        // starting cell.
        if (Dragging && DropColumn == DragColumn && DropRow >= 0 && DropRow != DragRow) {
            QPen pen(QColor(255, 128, 0), 2, Qt::DashLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(CellRect(DropColumn, DropRow).adjusted(1, 1, -1, -1));
        }
    }
    if (R.Suspended) {
        QFont f = font();
        f.setPointSize(24);
        const QString text = "SUSPENDED";
        // The word fits the ladder's width on one line, whatever the font.
        const int room = viewport()->width() - 4;
        const int wide = QFontMetrics(f).horizontalAdvance(text);
        if (wide > room && room > 0)
            f.setPointSizeF(std::max(6.0, 24.0 * room / wide));
        p.setFont(f);
        p.setPen(Qt::red);
        p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void TLadderView::PaintCell(QPainter& p, int column, int row, const QRect& r) const {
    const TLadderCell c = LadderCell(R, row, column);
    QColor fill = Qt::white;
    switch (c.Fill) {
        case TLadderFill::White: break;
        case TLadderFill::Price: fill = kSilver; break;
        case TLadderFill::Back: fill = ToQColor(BackColor); break;
        case TLadderFill::Lay: fill = ToQColor(LayColor); break;
        case TLadderFill::BestBack: fill = ToQColor(BestPricesBackColor); break;
        case TLadderFill::BestLay: fill = ToQColor(BestPricesLayColor); break;
    }
    p.setPen(Qt::black);
    p.setBrush(fill);
    p.drawRect(r);  // one pixel wider than the column: neighbours share their edge
    QFont f = font();
    f.setBold(c.Bold);
    const QString text = QString::fromStdString(c.Text);
    if (c.OwnStake) {
        p.setBrush(kOwnStake);
        p.drawRect(r);
    } else if (column == 5 && c.Volume > 0) {
        // This is the cell inside its outline, so a full bar leaves the borders visible. The bar
        // is filled before the text is drawn, which keeps the digits on top.
        const QRect area = r.adjusted(1, 1, 0, 0);
        const int bar = VolumeBarWidth(c.Volume, R.TradedMax, R.TradedTotal, RelativeTradedVolume,
                                       area.width());
        if (bar > 0) {
            const QColor colour = ToQColor(VolumeBarColour(VolumeColor, c.Volume, R.TradedMax));
            p.fillRect(QRect(area.left(), area.top(), bar, area.height()), colour);
        }
        p.setPen(Qt::black);
        DrawFittedText(p, r.adjusted(2, 0, 0, 0), text, f);
        return;
    }
    if (!text.isEmpty()) {
        p.setPen(Qt::black);
        DrawFittedText(p, r, text, f);
    }
}

// ---- Mouse

void TLadderView::mousePressEvent(QMouseEvent* e) {
    PressPos = e->position().toPoint();
    PressLeft = e->button() == Qt::LeftButton;
    int col = -1, row = -1;
    HitTest(PressPos, col, row);
    if (PressLeft && LadderDragStarts(R, col, row)) {
        DragArmed = true;
        DragColumn = col;
        DragRow = row;
    }
}

void TLadderView::mouseMoveEvent(QMouseEvent* e) {
    if (!DragArmed || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = e->position().toPoint();
    if (!Dragging) {
        const QPoint d = pos - PressPos;
        // A movement of (3, 3) is about 4.2 pixels and is still a click; (3, 4) is exactly 5 and
        // starts the drag. Once started, it stays a drag even if the pointer comes back.
        if (std::hypot(d.x(), d.y()) < kDragDistance)
            return;
        Dragging = true;
    }
    HitTest(pos, DropColumn, DropRow);
    TLadderMove move;
    // Only the verdict is used here and the move itself is dropped. The release asks the same
    // function, so the cursor shows in advance whether a drop would count.
    viewport()->setCursor(LadderDropMove(R, DragColumn, DragRow, DropColumn, DropRow, move)
                              ? Qt::DragMoveCursor
                              : Qt::ForbiddenCursor);
    viewport()->update();
}

void TLadderView::EndDrag() {
    const bool was = Dragging;
    DragArmed = Dragging = false;
    DragColumn = DragRow = DropColumn = DropRow = -1;
    // A press that was armed but never dragged left no cursor or outline to clear.
    if (was) {
        viewport()->unsetCursor();
        viewport()->update();
    }
}

void TLadderView::mouseReleaseEvent(QMouseEvent* e) {
    if (Dragging) {
        if (e->button() != Qt::LeftButton)
            return;  // the drag ends with the button that started it
        int col = -1, row = -1;
        HitTest(e->position().toPoint(), col, row);
        TLadderMove move;
        // The move is worked out before EndDrag, which resets the starting cell. The drag is over
        // before the callback runs, so new rows set from there find no drag in progress.
        const bool moved = LadderDropMove(R, DragColumn, DragRow, col, row, move);
        EndDrag();
        if (moved && OnMoveBet)
            OnMoveBet(move);
        return;
    }
    // Disarms a press that never became a drag, then carries on to treat it as a click.
    if (e->button() == Qt::LeftButton)
        EndDrag();
    if (e->buttons() & Qt::LeftButton)
        return;  // the primary button is still down
    int col = -1, row = -1;
    // The cell under the press counts, not the one under the release, so a small slip of the hand
    // does not pick a neighbour.
    HitTest(PressPos, col, row);
    if (col == 2) {
        if (!PressLeft)
            return;
        if (R.LastPriceMatched > 0)
            CentreOnPrice(R.LastPriceMatched);
        else
            CentreOnBestPrices();
        return;
    }
    // Column and row are both -1 for a press outside the cells, so the receiver has to check them.
    if (OnCellClick)
        OnCellClick(col, row, PressLeft);
}

void TLadderView::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    // A purely horizontal turn is left for the parent widget.
    if (delta == 0) {
        e->ignore();
        return;
    }
    // A page and then a line per notch.
    const int notches = Wheel.Take(delta);
    QScrollBar* bar = verticalScrollBar();
    // With rows of 20 pixels one notch moves 80 + 40 = 120 pixels, and a positive count scrolls
    // up.
    bar->setValue(bar->value() - notches * (kPageStep + 2 * RowH));
    e->accept();
}

}  // namespace torvex
