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

const std::string Pound = "\xC2\xA3";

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
    Form->chkStopLoss->click();
    ASSERT_TRUE(AppOptions->StopLoss);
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
    // The offset lay rests, with "Smart Bets" at 10 x 3 / 2.98.
    EXPECT_EQ(Cell(row, TPositionsFrame::colUnmatched), Pound + "10.07");

    QApplication::processEvents();
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(RenderDir() + "/positions-tab-window.png")));
    // The same rows in a frame wide enough for every column.
    TPositionsFrame wide;
    wide.PositionsChanged(Form->Desk().Positions());
    wide.resize(820, 140);
    EXPECT_TRUE(wide.grab().save(QString::fromStdString(RenderDir() + "/positions-tab.png")));

    // A double-click on the first market's row shows it again.
    QTableWidget* table = Table();
    const QRect cell = table->visualItemRect(table->item(row, TPositionsFrame::colMarket));
    std::vector<std::int64_t> asked;
    auto show = Form->PositionsFrame1->OnShowMarket;
    Form->PositionsFrame1->OnShowMarket = [&](std::int64_t id) {
        asked.push_back(id);
        show(id);
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(asked, std::vector<std::int64_t>{first});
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
