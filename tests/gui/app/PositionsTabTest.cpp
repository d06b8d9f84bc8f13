// The "Positions" tab of the window: a row for each market with a trade,
// the markets left on screen guarded, and a double-click on a row shows
// that market again.

#include "TradingWindowFixture.h"

#include "core/desk/TradeBook.h"
#include "core/settings/OptionsUnit.h"
#include "gui/views/frPositions.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

using namespace torvex;
using namespace torvex::test;

namespace {

class PositionsTab : public TradingWindow {
protected:
    // Another open market of the exchange, chosen as the tree would.
    void Show(const TPracticeMarket& m) {
        TNewBFMenuItem node;
        node.ItemId = m.Id;
        node.ItemName = m.Name;
        node.ProductId = 1;
        node.MarketType = mtOdds;
        node.Kind = 2;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        if (std::sscanf(m.StartTime.c_str(), "%d-%d-%dT%d:%d", &y, &mo, &d, &h, &mi) == 5)
            node.StartTime = TDateTime::Encode(y, mo, d, h, mi);
        Form->Desk().ChooseMarket(node);
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto& shown = Form->Desk().Display().DisplayedMarket();
                return shown && shown->MarketId == m.Id && Model().ContenderCount() > 0;
            },
            20000));
    }
    // Back 10 at 3.0 on the displayed market's selection, with Trading on: a pair.
    void Trade(std::int64_t marketId, std::int64_t selection) {
        SetBook(selection, {{"3", "500"}}, {{"3.05", "500"}});
        ASSERT_TRUE(WaitForPrice(selection, BestBack, 3.0));
        ClickCell(BestBack, RowOf(selection));
        ASSERT_TRUE(WaitFor(
            [&] {
                const TTradingPairs* p = Form->Desk().Book().FindTradingPairs(marketId);
                return p && p->Count() == 1 && p->Items(0).BackBets.HasMatched();
            },
            20000));
        EXPECT_EQ(Errors, std::vector<std::string>{});
    }
    QTableWidget* Table() { return Form->PositionsFrame1->Table(); }
    std::string Cell(int row, int column) {
        const QTableWidgetItem* item = Table()->item(row, column);
        return item ? item->text().toStdString() : std::string("<none>");
    }
    int RowOfMarket(std::int64_t marketId) {
        for (int r = 0; r < Table()->rowCount(); ++r)
            if (Form->PositionsFrame1->MarketIdOfRow(r) == marketId)
                return r;
        return -1;
    }
};

TEST_F(PositionsTab, ShowsEveryMarketWithATradeAndADoubleClickShowsItsMarket) {
    AppOptions->StopLoss = true;
    Form->chkManualTrading->click();
    ASSERT_TRUE(AppOptions->ManualTrading);
    const std::int64_t first = MarketId;
    Trade(first, Selections[0]);

    // Two more markets, a trade on each; the last stays on display.
    std::vector<TPracticeMarket> others;
    for (const TPracticeMarket& m : Control->Markets())
        if (m.Status == 2 && m.Id != first && !m.Selections.empty() && others.size() < 2)
            others.push_back(m);
    ASSERT_EQ(others.size(), 2u);
    for (const TPracticeMarket& m : others) {
        Show(m);
        Trade(m.Id, m.Selections[0]);
    }

    Form->pgBets->setCurrentWidget(Form->PositionsFrame1);
    ASSERT_TRUE(WaitFor([&] { return Table()->rowCount() == 3 && RowOfMarket(first) >= 0; }, 20000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return Cell(RowOfMarket(first), TPositionsFrame::colGuard) == "Guarded" &&
                   Cell(RowOfMarket(others[0].Id), TPositionsFrame::colGuard) == "Guarded";
        },
        20000));
    const int shown = RowOfMarket(others[1].Id);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(Cell(shown, TPositionsFrame::colGuard), "On display");
    // Back 10 at 3.0: 20 if the selection wins, 10 lost otherwise; stop five ticks up.
    const int row = RowOfMarket(first);
    EXPECT_EQ(Cell(row, TPositionsFrame::colBest), Pound + "20.00");
    EXPECT_EQ(Cell(row, TPositionsFrame::colWorst), "-" + Pound + "10.00");
    EXPECT_EQ(Cell(row, TPositionsFrame::colStopAt), "3.25");
    EXPECT_EQ(Cell(row, TPositionsFrame::colUnmatched), Pound + "10.00");  // the offset lay rests

    QApplication::processEvents();
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(RenderDir() + "/positions-tab-window.png")));
    EXPECT_TRUE(Form->PositionsFrame1->grab().save(QString::fromStdString(RenderDir() + "/positions-tab.png")));

    // A double-click on the first market's row shows it again.
    QTableWidget* table = Table();
    const QRect cell = table->visualItemRect(table->item(row, TPositionsFrame::colMarket));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto& m = Form->Desk().Display().DisplayedMarket();
            return m && m->MarketId == first;
        },
        20000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return Cell(RowOfMarket(first), TPositionsFrame::colGuard) == "On display" &&
                   Cell(RowOfMarket(others[1].Id), TPositionsFrame::colGuard) == "Guarded";
        },
        20000));
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

}  // namespace
