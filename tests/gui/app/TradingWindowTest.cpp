// Trading from the main window against the practice exchange, as a trader
// does it: a click on the grid's price, "Trading" with an offset and smart
// stakes, a consecutive trade whose second leg waits in "Pending Bets",
// amending through the confirmation dialog, "Cancel Selected" and "Cancel
// All". Each ends with the lists showing what the exchange holds.
#include "TradingWindowFixture.h"

#include "core/desk/TradeBook.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/fmSingleBetConfirm.h"
#include "gui/app/frTradingBets.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QPainter>
#include <QTimer>

using namespace torvex;
using namespace torvex::test;

namespace {

const std::string Pound = "\xC2\xA3";

std::string Text(const QTreeWidgetItem* item, int column) { return item->text(column).toStdString(); }

// What the mouse sends for a double click: QTest's own sends the second half only.
void DoubleClick(QWidget* w, QPoint at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}


}  // namespace

TEST_F(TradingWindow, BackAtTheBestPriceIsMatchedAndShownEverywhere) {
    const std::int64_t a = Selections[0];
    SetBook(a, {{"3", "500"}}, {{"3.2", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 3.0));
    const int row = RowOf(a);
    EXPECT_EQ(Form->lblFundsCaption->text(), "This market:");
    EXPECT_EQ(Form->lblFunds->text().toStdString(), Pound + "1000.00");

    ClickCell(BestBack, row);
    QTreeWidget* matched = List(TBetList::Matched);
    ASSERT_TRUE(WaitFor([&] { return matched->topLevelItemCount() == 1; }, 20000)) << ListsVersusExchange();
    EXPECT_EQ(Errors, std::vector<std::string>{});
    const TBetRow& bet = Bets().Rows(TBetList::Matched).at(0);
    EXPECT_EQ(bet.SelectionId, a);
    EXPECT_EQ(bet.Side, btBack);
    EXPECT_DOUBLE_EQ(bet.Price, 3);
    EXPECT_DOUBLE_EQ(bet.Stake, 10);
    EXPECT_EQ(Text(matched->topLevelItem(0), 0), Model().Contenders(row)->DisplayName());
    EXPECT_EQ(Text(matched->topLevelItem(0), 1), "3");
    EXPECT_EQ(Text(matched->topLevelItem(0), 2), Pound + "10");
    EXPECT_EQ(List(TBetList::Unmatched)->topLevelItemCount(), 0);
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_DOUBLE_EQ(orders[0].Matched, 10);

    // Back 10 at 3: the selection wins 10 x (3 - 1) = 20, every other loses the 10.
    for (int r = 0; r < Model().ContenderCount(); ++r)
        EXPECT_EQ(CaptionOf(Form->Desk().Figures().PLRuns(r)), r == row ? Pound + "20.00" : "-" + Pound + "10.00")
            << "row " << r;

    // "This market:" is the account's available funds (the market key is 0)
    // as the last balance fetch had them: 1000 less the 10 at risk.
    EXPECT_EQ(Form->lblFunds->text().toStdString(), Pound + "1000.00") << "no balance fetch yet";
    Form->btnRefreshBalance->click();
    EXPECT_TRUE(WaitFor([&] { return !Bets().BalanceRefreshRunning(); }, 20000));
    EXPECT_TRUE(Form->lblFundsCaption->isVisible());
    EXPECT_EQ(Form->lblFunds->text().toStdString(), Pound + "990.00");
    EXPECT_EQ(Form->lblBalance->text().toStdString(), "Total balance: " + Pound + "990.00");
    ExpectListsRight("after the back");
}

TEST_F(TradingWindow, TradingWithOffsetPlacesASmartLayTwoTicksBelow) {
    const std::int64_t a = Selections[0];
    SetBook(a, {{"6.8", "500"}}, {{"7", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 6.8));
    Form->chkManualTrading->click();
    ASSERT_TRUE(AppOptions->ManualTrading);
    Form->edManualOffset->SetValue(2);
    EXPECT_EQ(AppOptions->ManualOffset, 2);
    ASSERT_TRUE(Form->chkManualSmartBets->isChecked());

    ClickCell(BestBack, RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Matched).size() == 1 &&
                                     Bets().Rows(TBetList::Unmatched).size() == 1; }, 20000))
        << ListsVersusExchange();
    EXPECT_EQ(Errors, std::vector<std::string>{});
    // Two ticks below 6.8 is 6.4; 6.8 x 10 / 6.4 = 10.625, which halves to the even 10.62.
    const TBetRow& lay = Bets().Rows(TBetList::Unmatched).at(0);
    EXPECT_EQ(lay.Side, btLay);
    EXPECT_DOUBLE_EQ(lay.Price, 6.4);
    EXPECT_DOUBLE_EQ(lay.Stake, 10.62);
    EXPECT_EQ(Text(List(TBetList::Unmatched)->topLevelItem(0), 2), Pound + "10.62");
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(PlaceCalls(), 1) << "both legs in one call";

    // One pair: the matched back and the waiting lay.
    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    ASSERT_TRUE(WaitFor([&] { return Form->TradingBetsFrame1->Entries().size() == 1; }));
    const TTradingPairRow& pair = Form->TradingBetsFrame1->Entries()[0].Pair;
    EXPECT_EQ(pair.Name, Model().Contenders(RowOf(a))->Name);
    EXPECT_EQ(pair.Back, (std::vector<TPairBetLine>{{"6.8", Pound + "10", false, false}}));
    EXPECT_EQ(pair.Lay, (std::vector<TPairBetLine>{{"6.4", Pound + "10.62", true, false}}));
    ExpectListsRight("after the trade");
}

TEST_F(TradingWindow, ConsecutiveLayWaitsUntilTheBackIsFullyMatched) {
    AppOptions->PlaceBetsConsecutively = true;
    AppOptions->ConsecutivelyOption = tcPlaceOppositeIfMatched;
    const std::int64_t a = Selections[0];
    SetBook(a, {{"6.8", "500"}}, {{"7", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 6.8));
    Form->chkManualTrading->click();
    Form->edManualOffset->SetValue(2);
    // The money at 6.8 goes before the click reaches the exchange: the back
    // rests (no event runs between these lines, so the grid still shows 6.8).
    SetBook(a, {{"6.6", "500"}}, {{"7", "500"}});
    ASSERT_DOUBLE_EQ(Grid().GetPrice(BestBack, RowOf(a)), 6.8);
    ClickCell(BestBack, RowOf(a));

    QTreeWidget* pending = List(TBetList::Pending);
    ASSERT_TRUE(WaitFor([&] { return pending->topLevelItemCount() == 1 && Bets().Rows(TBetList::Unmatched).size() == 1; },
                        20000))
        << ListsVersusExchange();
    EXPECT_EQ(Errors, std::vector<std::string>{});
    const std::int64_t backId = Bets().Rows(TBetList::Unmatched).at(0).BetId;
    const TBetRow& leg = Bets().Rows(TBetList::Pending).at(0);
    EXPECT_EQ(leg.Side, btLay);
    EXPECT_DOUBLE_EQ(leg.Price, 6.4);
    EXPECT_DOUBLE_EQ(leg.Stake, 10.62);
    EXPECT_EQ(leg.TriggerBetId, backId);
    EXPECT_EQ(Text(pending->topLevelItem(0), 1), "6.4");
    EXPECT_EQ(Orders().size(), 1u);
    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    ASSERT_TRUE(WaitFor([&] { return Form->TradingBetsFrame1->Entries().size() == 1; }));
    EXPECT_EQ(Form->TradingBetsFrame1->Entries()[0].Pair.Lay,
              (std::vector<TPairBetLine>{{"6.4", Pound + "10.62", true, true}}))
        << "the pending leg, bold and underlined";

    // The first fragment: 4 of the 10. The lay keeps waiting.
    const auto money = [&](const char* stake) { return Control->AddMoney(a, 2, "6.8", stake); };
    EXPECT_DOUBLE_EQ(money("4"), 4);
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Matched).size() == 1; }, 20000));
    ASSERT_TRUE(NextBetsRefresh(3));
    EXPECT_EQ(pending->topLevelItemCount(), 1);
    EXPECT_EQ(Orders().size(), 1u) << "nothing placed while the back is partly matched";
    EXPECT_EQ(ListsVersusExchange(), "");

    // The rest: the back is fully matched and the lay goes.
    money("6");
    ASSERT_TRUE(WaitFor([&] { return pending->topLevelItemCount() == 0 && Orders().size() == 2; }, 20000));
    ExpectListsRight("after the lay went");
    const auto orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1].Polarity, 2);
    EXPECT_DOUBLE_EQ(orders[1].Price, 6.4);
    EXPECT_DOUBLE_EQ(orders[1].Unmatched, 10.62);
    EXPECT_EQ(PlaceCalls(), 2);
    ASSERT_TRUE(WaitFor([&] { return Form->TradingBetsFrame1->Entries().size() == 1 &&
                                     Form->TradingBetsFrame1->Entries()[0].Pair.Lay.size() == 1 &&
                                     !Form->TradingBetsFrame1->Entries()[0].Pair.Lay[0].Underlined; }));
    const TTradingPairRow& pair = Form->TradingBetsFrame1->Entries()[0].Pair;
    EXPECT_EQ(pair.Lay, (std::vector<TPairBetLine>{{"6.4", Pound + "10.62", true, false}}));
    EXPECT_EQ(pair.Back, (std::vector<TPairBetLine>{{"6.8", Pound + "10", false, false}}))
        << "consolidated: the two fragments as one line";
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(TradingWindow, AmendCancelSelectedAndCancelAll) {
    const std::int64_t a = Selections[0], b = Selections[1];
    SetBook(a, {{"3", "500"}}, {{"3.2", "500"}});
    SetBook(b, {{"4", "500"}}, {{"4.2", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 3.0));
    ASSERT_TRUE(WaitForPrice(b, BestBack, 4.0));
    // "Swap": the back price lays, below the best lay: it rests.
    Form->chkSwap->click();
    ASSERT_TRUE(AppOptions->ManualSwap);
    ClickCell(BestBack, RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Unmatched).size() == 1; }, 20000));
    QTreeWidget* unmatched = List(TBetList::Unmatched);
    EXPECT_EQ(Bets().Rows(TBetList::Unmatched)[0].Side, btLay);
    const std::int64_t first = Bets().Rows(TBetList::Unmatched)[0].BetId;

    // F2 on the focused list's row opens the amend dialog; the stake goes to 12.
    QApplication::setActiveWindow(Form.get());
    QTest::mouseClick(unmatched->viewport(), Qt::LeftButton, {}, RowCentre(unmatched, 0));
    ASSERT_TRUE(WaitFor([&] { return Form->cmdAmendBet->isEnabled(); })) << "the row is selected and focused";
    bool ran = false;
    std::string title;
    OnSingleConfirm(
        [&](TSingleBetConfirmForm& d) {
            title = d.windowTitle().toStdString();
            TypeAndEnter(d.edStake, "12");
        },
        &ran);
    QTest::keyClick(unmatched, Qt::Key_F2);
    ASSERT_TRUE(ran) << "F2 opened no dialog";
    EXPECT_EQ(title, "Amend Bet");
    ASSERT_TRUE(WaitFor([&] { return Orders().size() == 1 && std::fabs(Orders()[0].Unmatched - 12) < 0.001; }, 20000));
    ExpectListsRight("after the stake went to 12");
    ASSERT_EQ(Bets().Rows(TBetList::Unmatched).size(), 1u);
    EXPECT_EQ(Text(unmatched->topLevelItem(0), 2), Pound + "12");

    // A double click amends too; the price goes to 2.9. (The window manager
    // gives the window back its activation when the dialog closes.)
    QApplication::setActiveWindow(Form.get());
    ran = false;
    OnSingleConfirm([&](TSingleBetConfirmForm& d) { TypeAndEnter(d.edOdds, "2.9"); }, &ran);
    DoubleClick(unmatched->viewport(), RowCentre(unmatched, 0));
    ASSERT_TRUE(ran) << "the double click opened no dialog";
    ASSERT_TRUE(WaitFor([&] { return Orders().size() == 1 && std::fabs(Orders()[0].Price - 2.9) < 0.001; }, 20000));
    ExpectListsRight("after the price went to 2.9");
    ASSERT_EQ(Bets().Rows(TBetList::Unmatched).size(), 1u);
    EXPECT_DOUBLE_EQ(Bets().Rows(TBetList::Unmatched)[0].Price, 2.9);
    EXPECT_DOUBLE_EQ(Bets().Rows(TBetList::Unmatched)[0].Stake, 12);
    EXPECT_EQ(Orders()[0].Id, first) << "amended in place";

    // Two more resting lays, on both selections; "Cancel Selected" takes the selected one.
    ClickCell(BestBack, RowOf(a));
    ClickCell(BestBack, RowOf(b));
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Unmatched).size() == 3; }, 20000)) << ListsVersusExchange();
    int target = -1;
    for (int i = 0; i < 3; ++i)
        if (Bets().Rows(TBetList::Unmatched)[static_cast<std::size_t>(i)].SelectionId == b)
            target = i;
    ASSERT_GE(target, 0);
    const std::int64_t cancelled = Bets().Rows(TBetList::Unmatched)[static_cast<std::size_t>(target)].BetId;
    QApplication::setActiveWindow(Form.get());
    QTest::mouseClick(unmatched->viewport(), Qt::LeftButton, {}, RowCentre(unmatched, target));
    ASSERT_TRUE(WaitFor([&] { return Form->cmdCancelSelectedBets->isEnabled(); }));
    // Through the lists' popup, as the right mouse button opens it.
    QMenu* popup = Form->BetsPanel->PopupMenu();
    ASSERT_GE(popup->actions().size(), 3);
    EXPECT_EQ(popup->actions()[1]->text(), "Cancel Selected");
    EXPECT_TRUE(popup->actions()[1]->isEnabled());
    popup->actions()[1]->trigger();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& o : Orders())
            if (o.Id == cancelled)
                return o.Cancelled > 0 && o.Unmatched == 0;
        return false;
    }, 20000));
    ExpectListsRight("after Cancel Selected");
    EXPECT_EQ(Bets().Rows(TBetList::Unmatched).size(), 2u);

    // One more on the second selection, then "Cancel All" from the "Bets" menu.
    ClickCell(BestBack, RowOf(b));
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Unmatched).size() == 3; }, 20000));
    std::set<std::int64_t> onSelections;
    for (const auto& r : Bets().Rows(TBetList::Unmatched))
        onSelections.insert(r.SelectionId);
    EXPECT_EQ(onSelections, (std::set<std::int64_t>{a, b}));
    ASSERT_TRUE(Form->cmdCancelAllUnmatchedBets->isEnabled());
    Form->cmdCancelAllUnmatchedBets->trigger();
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& o : Orders())
            if (o.Unmatched > 0)
                return false;
        return true;
    }, 20000));
    ExpectListsRight("after Cancel All");
    EXPECT_EQ(unmatched->topLevelItemCount(), 0);
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

// The window as a trader sees it with a matched pair, a resting bet and a
// pending leg, on both bet tabs and with the lists' popup open.
TEST_F(TradingWindow, RendersTheListsThePairsAndThePopup) {
    const std::int64_t a = Selections[0], b = Selections[1];
    Form->chkManualTrading->click();
    Form->edManualOffset->SetValue(2);
    SetBook(a, {{"6.8", "500"}}, {{"7", "500"}});
    ASSERT_TRUE(WaitForPrice(a, BestBack, 6.8));
    ClickCell(BestBack, RowOf(a));
    ASSERT_TRUE(WaitFor([&] { return Orders().size() == 2; }, 20000));
    // A backer takes the lay: the pair is matched on both sides.
    SetBook(a, {}, {{"7", "500"}});
    Control->AddMoney(a, 1, "6.4", "10.62");
    ASSERT_TRUE(WaitFor([&] { return Bets().Rows(TBetList::Matched).size() == 2; }, 20000)) << ListsVersusExchange();

    // A consecutive trade on the next selection: its back rests, its lay waits.
    AppOptions->PlaceBetsConsecutively = true;
    AppOptions->ConsecutivelyOption = tcPlaceOppositeIfMatched;
    SetBook(b, {{"4", "500"}}, {{"4.2", "500"}});
    ASSERT_TRUE(WaitForPrice(b, BestBack, 4.0));
    SetBook(b, {{"3.9", "500"}}, {{"4.2", "500"}});
    ClickCell(BestBack, RowOf(b));
    ASSERT_TRUE(WaitFor([&] { return List(TBetList::Pending)->topLevelItemCount() == 1 &&
                                     List(TBetList::Unmatched)->topLevelItemCount() == 1; }, 20000));
    ExpectListsRight("before the renders");
    EXPECT_EQ(Errors, std::vector<std::string>{});

    Form->pgBets->setCurrentWidget(Form->tabMyBets);
    QApplication::processEvents();
    Form->grab().save(QString::fromStdString(RenderDir() + "/trading-window-bets.png"));
    // Every list shows its whole stake text.
    for (TBetList l : {TBetList::Pending, TBetList::Unmatched, TBetList::Matched}) {
        QTreeWidget* list = List(l);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_GE(list->columnWidth(2), list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(2)))
                << "list " << static_cast<int>(l) << " row " << i;
    }

    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    ASSERT_TRUE(WaitFor([&] { return Form->TradingBetsFrame1->Entries().size() == 2; }));
    QApplication::processEvents();
    // The lay stakes are in view in the pane's default width.
    QHeaderView* header = Form->TradingBetsFrame1->Header();
    EXPECT_LE(header->sectionPosition(4) + header->sectionSize(4),
              Form->TradingBetsFrame1->ScrollBox()->viewport()->width());
    Form->grab().save(QString::fromStdString(RenderDir() + "/trading-window-pairs.png"));

    // The popup of the unmatched list, as the right button opens it, drawn over the window.
    Form->pgBets->setCurrentWidget(Form->tabMyBets);
    QApplication::processEvents();
    QTreeWidget* unmatched = List(TBetList::Unmatched);
    QTest::mouseClick(unmatched->viewport(), Qt::LeftButton, {}, RowCentre(unmatched, 0));
    const QPoint at = RowCentre(unmatched, 0);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, unmatched->viewport()->mapToGlobal(at));
    QApplication::sendEvent(unmatched->viewport(), &menuEvent);
    QMenu* popup = Form->BetsPanel->PopupMenu();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    EXPECT_TRUE(Form->cmdAmendBet->isEnabled());
    QApplication::processEvents();
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* act : popup->actions())
        if (!act->isSeparator())
            items.push_back({act->text().toStdString(), act->isEnabled()});
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{
                         {"Amend Bet...", true}, {"Cancel Selected", true}, {"Cancel All", true}}));
    QPixmap shot = Form->grab();
    {
        QPainter p(&shot);
        p.drawPixmap(Form->mapFromGlobal(popup->pos()), popup->grab());
    }
    shot.save(QString::fromStdString(RenderDir() + "/trading-window-popup.png"));
    popup->close();
}
