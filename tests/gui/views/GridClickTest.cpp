// A click on the grid bets exactly on the price drawn under the pointer: the
// cell edges are read from the painted picture, not from the layout code, and
// every price column is clicked near both of its edges, with and without a
// vertical scroll bar.
#include "gui/views/frGrid.h"

#include "support/TestUtil.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

namespace {

// Back levels 1..3 at 2.0, 1.9, 1.8 and lay levels at 2.1, 2.2, 2.3, shifted
// by the row so that every cell of the grid has a price of its own.
void AddRows(TMarketModel& model, int count) {
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<TContender>();
        c->SelectionId = 100 + i;
        c->Name = "Runner " + std::to_string(i + 1);
        for (int level = 0; level < 3; ++level) {
            c->SetBackPrice(2.0 - level * 0.1 + i, 10);
            c->SetLayPrice(2.1 + level * 0.1 + i, 10);
        }
        model.AddContender(std::move(c));
    }
}

// The x of every silver cell edge on a line through the middle of a row.
std::vector<int> PaintedEdges(const QImage& image, int y) {
    std::vector<int> edges;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(192, 192, 192) && (edges.empty() || edges.back() != x - 1))
            edges.push_back(x);
    return edges;
}

struct TCase {
    const char* Name;
    int Rows;
    Qt::ScrollBarPolicy VerticalBar;
    bool ScrollToEnd;
};

class GridClickTest : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(GridClickTest, EveryPriceColumnClicksThePriceDrawnThere) {
    const TCase c = GetParam();
    TMarketModel model;
    AddRows(model, c.Rows);
    TGridFrame frame(model);
    TMarketView* view = frame.Grid();
    view->setVerticalScrollBarPolicy(c.VerticalBar);
    view->ShowPriceCharts = false;
    view->ShowPL = false;
    frame.resize(760, TGridFrame::HeaderHeight + 4 * TMarketView::RowHeight);
    frame.show();
    view->UpdateScrollBars();
    QApplication::processEvents();
    ASSERT_EQ(view->verticalScrollBar()->isVisible(), c.VerticalBar != Qt::ScrollBarAlwaysOff);
    if (c.ScrollToEnd) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }

    int clickedCol = -1, clickedRow = -1;
    view->OnCellClick = [&](int col, int row) {
        clickedCol = col;
        clickedRow = row;
    };
    const QImage shot = view->viewport()->grab().toImage();
    // The row whose middle is in view: the first, or the last after scrolling.
    const int row = c.ScrollToEnd ? c.Rows - 1 : 0;
    const int y = row * TMarketView::RowHeight - view->verticalScrollBar()->value() + TMarketView::RowHeight / 2;
    const std::vector<int> edges = PaintedEdges(shot, y);
    // Ten edges around nine cells: the WoM cell's own frame is white.
    ASSERT_EQ(edges.size(), 10u) << c.Name;
    EXPECT_GE(edges.back(), view->viewport()->width() - 3) << "the last column reaches the right edge";
    const std::pair<int, double> priceColumns[] = {{2, 1.8}, {3, 1.9}, {4, 2.0},
                                                   {6, 2.1}, {7, 2.2}, {8, 2.3}};
    for (const auto& [col, price] : priceColumns) {
        for (int x : {edges[static_cast<std::size_t>(col)] + 2, edges[static_cast<std::size_t>(col) + 1] - 2}) {
            clickedCol = clickedRow = -1;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, y));
            EXPECT_EQ(clickedCol, col) << c.Name << " x " << x;
            EXPECT_EQ(clickedRow, row) << c.Name << " x " << x;
            EXPECT_NEAR(view->GetPrice(clickedCol, clickedRow), price + row, 1e-9) << c.Name << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ScrollBars, GridClickTest,
                         ::testing::Values(TCase{"NoScrollBar", 3, Qt::ScrollBarAlwaysOff, false},
                                           TCase{"ScrollBarRowsFit", 3, Qt::ScrollBarAlwaysOn, false},
                                           TCase{"ScrollBarAtTheTop", 12, Qt::ScrollBarAlwaysOn, false},
                                           TCase{"ScrollBarAtTheEnd", 12, Qt::ScrollBarAlwaysOn, true}),
                         [](const auto& info) { return std::string(info.param.Name); });
