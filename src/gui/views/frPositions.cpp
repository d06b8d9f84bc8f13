/*
 * Keeps a table of pushed position rows and turns a double-click back into a market id.
 * PositionsChanged rewrites the cells in place and refills RowMarkets in the same order, so one
 * row number indexes both. MarketIdOfRow makes that translation for the double-click handler and
 * for carrying the selection across an update.
 */
#include "gui/views/frPositions.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace torvex {

namespace {

// Zero legs give an empty cell, not "0".
QString Pending(int legs) { return legs > 0 ? QString::number(legs) : QString(); }

// The suffix needs a stop text: a trailing row without one stays empty.
QString StopText(const TPositionRow& r) {
    QString s = QString::fromStdString(r.StopAt);
    if (r.Trailing && !s.isEmpty())
        s += " (trailing)";
    return s;
}

// OnDisplay and Closed fall through to an invalid QColor, which PositionsChanged turns into the
// default text colour.
QColor GuardColour(TPositionGuard g) {
    switch (g) {
        case TPositionGuard::NotGuarded: return QColor(0xC0, 0, 0);
        case TPositionGuard::Guarded: return QColor(0, 0x80, 0);
        case TPositionGuard::OnDisplay:
        case TPositionGuard::Closed: break;
    }
    return {};
}

}  // namespace

TPositionsFrame::TPositionsFrame(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    List = new QTableWidget(0, ColumnCount, this);
    List->setObjectName("lvPositions");
    List->setHorizontalHeaderLabels({"Start", "Market", "Guard", "Best", "Worst", "Unmatched", "Stop at",
                                     "Fill or Kill", "Pending"});
    List->verticalHeader()->setVisible(false);
    List->verticalHeader()->setDefaultSectionSize(18);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setWordWrap(false);
    // The market and its guard first: the pane is narrow, the figures scroll.
    List->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would otherwise overrule it; a column sized to
    // its contents would not keep the width set next.
    List->horizontalHeader()->setSectionResizeMode(colMarket, QHeaderView::Interactive);
    List->setColumnWidth(colMarket, 110);
    v->addWidget(List);
    connect(List, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // An id of 0 stands for "no such row" and is not reported.
        const std::int64_t id = MarketIdOfRow(row);
        if (id != 0 && OnShowMarket)
            OnShowMarket(id);
    });
}

std::int64_t TPositionsFrame::MarketIdOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(RowMarkets.size()) ? RowMarkets[static_cast<std::size_t>(row)] : 0;
}

void TPositionsFrame::PositionsChanged(const std::vector<TPositionRow>& rows) {
    // Read before RowMarkets is cleared, since the old row number only means something in the old
    // list.
    const std::int64_t selected = MarketIdOfRow(List->currentRow());
    RowMarkets.clear();
    List->setRowCount(static_cast<int>(rows.size()));
    int current = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TPositionRow& r = rows[static_cast<std::size_t>(i)];
        RowMarkets.push_back(r.MarketId);
        const QString texts[ColumnCount] = {
            QString::fromStdString(r.StartTime),      QString::fromStdString(r.Name),
            QString::fromStdString(r.GuardText),      QString::fromStdString(r.BestPL),
            QString::fromStdString(r.WorstPL),        QString::fromStdString(r.UnmatchedStake),
            StopText(r),                              QString::fromStdString(r.FillOrKill),
            Pending(r.PendingLegs)};
        for (int c = 0; c < ColumnCount; ++c) {
            // Cells are null only in rows just added by setRowCount; the others keep their item
            // and get new text.
            QTableWidgetItem* item = List->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                List->setItem(i, c, item);
            }
            item->setText(texts[c]);
            if (c == colBest || c == colWorst || c == colUnmatched || c == colPending)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        const QColor colour = GuardColour(r.Guard);
        // The empty brush matters for reused items: it removes the red or green left by the row's
        // former market.
        List->item(i, colGuard)->setForeground(colour.isValid() ? QBrush(colour) : QBrush());
        List->item(i, colMarket)->setToolTip(QString::fromStdString(r.Name));
        if (r.MarketId == selected)
            current = i;
    }
    // Selection follows the market, not the row: if the selected market moves from row 0 to row 2,
    // row 2 is selected.
    if (current >= 0)
        List->selectRow(current);
}

}  // namespace torvex
