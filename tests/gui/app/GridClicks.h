#pragma once

// Mouse clicks on the main window's grid, as a trader makes them.
#include "gui/app/fmMain.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frGrid.h"

#include <QFontMetrics>
#include <QTest>

namespace torvex::test {

// Press and release on the best back price of `row`: a back bet at that price.
inline void ClickBestBack(TMainForm& form, int row) {
    TMarketView* v = form.GridFrame()->Grid();
    const auto c = v->GetColumnBounds();
    const QPoint p(c[4].Left + c[4].Width / 2, row * TMarketView::RowHeight + 17);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
}

// A click on the selection's name of `row` (the grid reacts to the release),
// on the name's first letters at the top left of the cell.
inline void ClickName(TMainForm& form, int row) {
    TMarketView* v = form.GridFrame()->Grid();
    QFont bold = v->font();
    bold.setBold(true);
    const QPoint p(8, row * TMarketView::RowHeight + 4 + QFontMetrics(bold).height() / 2);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
}

}  // namespace torvex::test
