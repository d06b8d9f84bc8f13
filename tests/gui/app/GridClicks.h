#pragma once

// Mouse clicks on the main window's grid, as a trader makes them.
#include "gui/app/fmMain.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frGrid.h"

#include <QFontMetrics>
#include <QTest>

#include <optional>

namespace torvex::test {

// Where a point of a cell lies in the grid's viewport, by the view's own
// column layout and scroll position: `inCell` from the cell's top left, the
// cell's centre when absent.
inline QPoint GridCellPoint(const TMarketView& v, int column, int row, std::optional<QPoint> inCell = {}) {
    const TColumnBounds c = v.GetColumnBounds()[static_cast<std::size_t>(column)];
    const QPoint offset = inCell.value_or(QPoint(c.Width / 2, TMarketView::RowHeight / 2));
    return {c.Left + offset.x() - v.HorzOffset(), row * TMarketView::RowHeight + offset.y() - v.VertOffset()};
}

// Press and release on a cell of the grid; false, and no click, when the
// point is scrolled out of view.
[[nodiscard]] inline bool ClickGridCell(TMarketView& v, int column, int row, std::optional<QPoint> inCell = {}) {
    const QPoint at = GridCellPoint(v, column, row, inCell);
    if (!v.viewport()->rect().contains(at))
        return false;
    QTest::mousePress(v.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, at);
    return true;
}

// On the best back price of `row`: a back bet at that price.
[[nodiscard]] inline bool ClickBestBack(TMainForm& form, int row) {
    return ClickGridCell(*form.GridFrame()->Grid(), 4, row);
}

// On the selection's name of `row` (the grid reacts to the release), on the
// name's first letters at the top left of the cell.
[[nodiscard]] inline bool ClickName(TMainForm& form, int row) {
    TMarketView& v = *form.GridFrame()->Grid();
    QFont bold = v.font();
    bold.setBold(true);
    return ClickGridCell(v, 0, row, QPoint(8, 4 + QFontMetrics(bold).height() / 2));
}

}  // namespace torvex::test
