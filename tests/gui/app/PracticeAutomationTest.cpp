// The automation in the running window against the practice exchange: the
// stop loss closing each triggered trade once while the grid, the ladders and
// the trading bets frame repaint (the delay from the prices that crossed the
// trigger to the closing bet at the exchange is measured and printed, never
// asserted), fill-or-kill counting down in the unmatched row and cancelling
// once, Close Trade from the frame's button with and without an unmatched
// part, and renders of the trading bets frame in the window.
// (Named to run after MainFormTest, which wants a process that has placed
// no bets yet.)

#include "PracticeWindow.h"

#include "core/desk/Guards.h"
#include "core/settings/OptionsUnit.h"
#include "gui/app/ListBoxEx.h"
#include "gui/app/frTradingBets.h"
#include "gui/views/BetsPanel.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <cstdio>
#include <set>

using namespace torvex;
using namespace torvex::test;

namespace {

class PracticeAutomationTest : public PracticeWindow {
protected:
    void Configure(TOptions& o) override {
        o.Stake1 = 10;  // the ladders' first stake button
        o.ManualBackStake = 10;
        o.ManualLayStake = 10;
    }

    // A back of 10 at 3.0 on `sel`, taken at once: from the grid's best back
    // cell, or from the first ladder's back column.
    void BackAtThree(std::int64_t sel, bool fromLadder) {
        Book(sel, {{"3", "1000"}}, {{"3.05", "1000"}});
        ASSERT_TRUE(WaitRefreshes(1));
        if (fromLadder) {
            ASSERT_EQ(LadderRows(0).SelectionId, sel);
            ClickLadder(0, BackColumn(0), 3.0);
        } else {
            ClickGrid(sel, 4);
        }
    }
    // "Trading" with the offset `ticks` away and the offset's stake as typed
    // ("Smart Bets" off); the legs go one after the other (the default).
    void Trading(int ticks) {
        Tick(Form->chkManualTrading, true);
        Tick(Form->chkManualSmartBets, false);
        Form->edManualOffset->SetValue(ticks);
        ASSERT_TRUE(AppOptions->PlaceBetsConsecutively);
    }
    // `count` pairs, the last with its back matched and its offset placed
    // once that was seen, and every bet of the market seen in the lists.
    bool PairsSettled(int count) {
        return WaitFor([&] {
            const TTradingPairs* p = Pairs();
            return p && p->Count() == count && p->Items(count - 1).BackBets.HasMatched() &&
                   !p->Items(count - 1).LayBets.Empty() && !Form->Desk().Book().AwaitsBetIn(MarketId);
        }, 20000);
    }
    int EntryOf(const TTradingPair* pair) {
        const auto& entries = Form->TradingBetsFrame1->Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].Pair.PairId == pair->Id)
                return static_cast<int>(i);
        return -1;
    }
    // A click on the pair's entry: it is selected and the list has the focus.
    void SelectPair(const TTradingPair* pair) {
        TListBoxEx* list = Form->TradingBetsFrame1->List();
        const int i = EntryOf(pair);
        ASSERT_GE(i, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
        ASSERT_EQ(Form->TradingBetsFrame1->SelectedPair(), pair->Id);
    }
    void Render(QWidget* w, const std::string& name) {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TEST_F(PracticeAutomationTest, StopLossClosesEachTriggeredTradeOnceWhileTheViewsRepaint) {
    // The Parameters group: trading with the offset a tick away, the stop
    // triggered two ticks against the back and placed five ticks out.
    Trading(1);
    Tick(Form->chkStopLoss, true);
    Form->edSafety->SetValue(2);
    Form->edPlaceStopAt->SetValue(5);
    Form->edRefreshTime->SetValue(0.2);
    ASSERT_TRUE(AppOptions->StopLoss);
    ASSERT_EQ(AppOptions->Safety, 2);
    ASSERT_EQ(AppOptions->PlaceStopAt, 5);
    ASSERT_DOUBLE_EQ(AppOptions->ManualTimeInterval, 0.2);
    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    const std::int64_t sel = Model().Contenders(0)->SelectionId;

    constexpr int Triggers = 24;
    std::vector<double> delays, cancelToClose;
    int refreshesBetween = 0;
    for (int i = 0; i < Triggers; ++i) {
        // The grid and the ladders take turns on the market's page.
        BackAtThree(sel, i % 2 == 1);
        ASSERT_TRUE(PairsSettled(i + 1)) << "trigger " << i;
        ASSERT_TRUE(Pairs()->Items(i).LayBets.HasUnmatched()) << "the offset lay rests";
        // Best lay 3.05: one tick against the back, nothing goes out.
        EXPECT_FALSE(Pairs()->Items(i).StopLossPlaced);

        // Between two refreshes the best lay goes to 3.10: two ticks.
        ASSERT_TRUE(WaitFor([&] { return !Form->Desk().Display().MarketRefreshRunning(); }));
        const std::int64_t from = LogNext();
        Book(sel, {{"3", "1000"}}, {{"3.1", "1000"}});
        ASSERT_TRUE(WaitFor([&] { return Pairs()->Items(i).StopLossPlaced; }, 20000)) << "trigger " << i;

        // The offset is cancelled, then the one closing lay goes out; the
        // first prices fetched after the move are the ones that crossed.
        const std::vector<TPracticeCall> calls = Calls(from);
        auto at = [&](const char* op, std::size_t after) {
            for (std::size_t k = after; k < calls.size(); ++k)
                if (calls[k].Operation == op)
                    return k;
            return calls.size();
        };
        const std::size_t crossed = at("GetPrices", 0);
        ASSERT_LT(crossed, calls.size());
        const std::size_t cancel = at("CancelOrders", crossed);
        const std::size_t close = at("PlaceOrdersNoReceipt", crossed);
        ASSERT_LT(cancel, calls.size()) << "trigger " << i;
        ASSERT_LT(close, calls.size()) << "trigger " << i;
        EXPECT_LT(cancel, close) << "trigger " << i;
        EXPECT_EQ(Count(calls, "PlaceOrdersNoReceipt"), 1) << "trigger " << i;
        delays.push_back(static_cast<double>(calls[close].Ms - calls[crossed].Ms));
        cancelToClose.push_back(static_cast<double>(calls[close].Ms - calls[cancel].Ms));
        for (std::size_t k = crossed + 1; k < close; ++k)
            refreshesBetween += calls[k].Operation == "GetPrices";
    }

    // At the exchange: one closing lay of 10 at 3.25 per trade, each taken at
    // 3.10, and every offset cancelled whole.
    const auto closes = OrdersAt(sel, 2, 3.25);
    ASSERT_EQ(closes.size(), static_cast<std::size_t>(Triggers));
    for (const auto& c : closes)
        EXPECT_DOUBLE_EQ(c.Matched, 10);
    const auto offsets = OrdersAt(sel, 2, 2.98);
    ASSERT_EQ(offsets.size(), static_cast<std::size_t>(Triggers));
    for (const auto& o : offsets)
        EXPECT_DOUBLE_EQ(o.Cancelled, 10);
    EXPECT_EQ(Form->TradingBetsFrame1->Entries().size(), static_cast<std::size_t>(Triggers));
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    const double worst = *std::max_element(delays.begin(), delays.end());
    std::printf("[ measured ] stop loss, %d triggers at a 0.2 s refresh: prices that crossed -> closing "
                "bet at the exchange median %.0f ms, worst %.0f ms (cancel -> close median %.0f ms, "
                "worst %.0f ms); price refreshes in between: %d\n",
                Triggers, Median(delays), worst, Median(cancelToClose),
                *std::max_element(cancelToClose.begin(), cancelToClose.end()), refreshesBetween);
}

TEST_F(PracticeAutomationTest, FillOrKillCountsDownInTheUnmatchedRowAndCancelsOnce) {
    Tick(Form->chkFillOrKill, true);
    Form->edFillOrKillDelay->SetValue(3);
    ASSERT_EQ(AppOptions->FillOrKillDelay, 3);
    const std::int64_t sel = Model().Contenders(0)->SelectionId;
    Book(sel, {{"3", "100"}}, {{"3.05", "100"}});
    ASSERT_TRUE(WaitRefreshes(1));

    // A back of 10 at 3.5 from the ladder: nobody lays that high, it rests.
    const std::int64_t from = LogNext();
    ClickLadder(0, BackColumn(0), 3.5);
    Form->pgBets->setCurrentWidget(Form->tabMyBets);
    // The unmatched row counts its seconds down.
    std::vector<int> seen;
    bool rendered = false;
    const bool gone = WaitFor([&] {
        for (const TBetRowView& r : Form->BetsPanel->Rows(TBetList::Unmatched).Rows)
            if (r.Odds == "3.5" && !r.Drawing.Seconds.empty()) {
                const int s = std::stoi(r.Drawing.Seconds);
                if (seen.empty() || seen.back() != s)
                    seen.push_back(s);
                if (!rendered && s == 2) {
                    Render(Form.get(), "window-fill-or-kill");
                    rendered = true;
                }
                return false;
            }
        return !seen.empty() && Form->Desk().Guards().FillOrKillWatches().empty();
    }, 20000);
    ASSERT_TRUE(gone);
    ASSERT_GE(seen.size(), 3u) << "the countdown shows at least 3, 2 and 1";
    EXPECT_EQ(seen.front(), 3);
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "it only counts down";

    // Cancelled whole, by one cancel, and nothing more goes out.
    ASSERT_TRUE(WaitExchange([&] {
        const auto o = OrdersAt(sel, 1, 3.5);
        return o.size() == 1 && o[0].Cancelled == 10;
    }));
    WaitFor([] { return false; }, 1500);  // time for a second cancel, which must not come
    const auto calls = Calls(from);
    EXPECT_EQ(Count(calls, "PlaceOrdersNoReceipt"), 1);
    EXPECT_EQ(Count(calls, "CancelOrders"), 1);
    ASSERT_TRUE(WaitFor([&] { return Form->BetsPanel->Rows(TBetList::Unmatched).Rows.empty(); }));
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PracticeAutomationTest, CloseTradeFromTheFrameLaysTheDifferenceAndCancelsFirst) {
    // Trading with the offset 25 ticks away: back 10 at 3.0, lay at 2.5.
    Trading(25);
    Form->edManualLayStake->SetValue(4);
    const std::int64_t a = Model().Contenders(0)->SelectionId;
    const std::int64_t b = Model().Contenders(1)->SelectionId;
    // Pair A: the lay of 4 is taken whole by a backer.
    BackAtThree(a, false);
    ASSERT_TRUE(PairsSettled(1));
    Book(a, {}, {{"3.05", "100"}});
    Money(a, 1, "2.5", "4");
    Book(a, {{"2.9", "100"}}, {{"2.94", "100"}});
    // Pair B: a lay of 10, of which 4 are taken and 6 rest.
    Form->edManualLayStake->SetValue(10);
    BackAtThree(b, false);
    ASSERT_TRUE(PairsSettled(2));
    Book(b, {}, {{"3.05", "100"}});
    Money(b, 1, "2.5", "4");
    Book(b, {{"2.9", "100"}}, {{"2.94", "100"}});
    const TTradingPair* pairA = &Pairs()->Items(0);
    const TTradingPair* pairB = &Pairs()->Items(1);
    ASSERT_TRUE(WaitFor([&] {
        return pairA->LayBets.HasMatched() && !pairA->BackBets.HasUnmatched() && !pairA->LayBets.HasUnmatched() && pairB->LayBets.HasMatched() &&
               pairB->LayBets.HasUnmatched() && Model().FindContender(b, 0)->BackPrice(1) == 2.9;
    }, 20000)) << DumpPairs();

    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    TTradingBetsFrame* frame = Form->TradingBetsFrame1;
    QToolButton* button = frame->CloseTradeButton();
    ASSERT_EQ(frame->Entries().size(), 2u);
    EXPECT_FALSE(button->isEnabled()) << "no pair selected";

    // A: nothing to cancel; a lay of 6 one tick above the best back price.
    SelectPair(pairA);
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    std::int64_t from = LogNext();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitExchange([&] { return OrdersAt(a, 2, 2.92).size() == 1; }));
    EXPECT_DOUBLE_EQ(OrdersAt(a, 2, 2.92)[0].Unmatched, 6);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(Calls(from), "CancelOrders"), 0);
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    // B from the popup menu, the cancel fails: the error shows and nothing is placed.
    SelectPair(pairB);
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    Fault("CancelOrders", {.Kind = "http500"});
    TListBoxEx* list = frame->List();
    const QPoint at = list->visualItemRect(list->item(EntryOf(pairB))).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list, &menu);
    ASSERT_TRUE(frame->PopupMenu()->isVisible());
    QAction* popupClose = frame->PopupMenu()->actions().at(0);
    ASSERT_EQ(popupClose->text(), "Close Trade");
    ASSERT_TRUE(popupClose->isEnabled());
    popupClose->trigger();
    frame->PopupMenu()->hide();
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }, 20000));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(OrdersAt(b, 2, 2.92).empty());
    EXPECT_DOUBLE_EQ(OrdersAt(b, 2, 2.5).at(0).Unmatched, 6);

    // Again with the button: the 6 still resting are cancelled, then the closing lay of 6 goes out.
    Errors.clear();
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    from = LogNext();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitExchange([&] { return OrdersAt(b, 2, 2.92).size() == 1; }));
    EXPECT_DOUBLE_EQ(OrdersAt(b, 2, 2.92)[0].Unmatched, 6);
    EXPECT_DOUBLE_EQ(OrdersAt(b, 2, 2.5).at(0).Cancelled, 6);
    const auto calls = Calls(from);
    std::vector<std::string> ops;
    for (const auto& c : calls)
        if (c.Operation == "CancelOrders" || c.Operation == "PlaceOrdersNoReceipt")
            ops.push_back(c.Operation);
    EXPECT_EQ(ops, (std::vector<std::string>{"CancelOrders", "PlaceOrdersNoReceipt"}));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PracticeAutomationTest, TradingBetsFrameInTheWindowRenders) {
    const std::int64_t losing = Model().Contenders(0)->SelectionId;
    const std::int64_t closed = Model().Contenders(1)->SelectionId;
    const std::int64_t waiting = Model().Contenders(2)->SelectionId;
    ASSERT_EQ(LadderRows(2).SelectionId, waiting);
    // Losing: back 10 at 3.0 with its offset a tick below; the best back goes to 3.05.
    Trading(1);
    BackAtThree(losing, false);
    ASSERT_TRUE(PairsSettled(1));
    Book(losing, {{"3.05", "100"}}, {{"3.1", "100"}});
    // Closed: back 10 at 3.0 and lay 10 at 2.8, both taken.
    Trading(10);
    BackAtThree(closed, false);
    ASSERT_TRUE(PairsSettled(2));
    Book(closed, {}, {{"3.05", "100"}});
    Money(closed, 1, "2.8", "10");
    Book(closed, {{"2.8", "100"}}, {{"2.82", "100"}});
    // Waiting: a back at 3.5 from the third ladder rests, its lay a leg to come.
    Trading(1);
    Book(waiting, {{"3", "100"}}, {{"3.05", "100"}});
    ASSERT_TRUE(WaitRefreshes(1));
    ClickLadder(2, BackColumn(2), 3.5);

    TTradingBetsFrame* frame = Form->TradingBetsFrame1;
    ASSERT_TRUE(WaitFor([&] {
        const auto& e = frame->Entries();
        return e.size() == 3 && e[0].Pair.Losing && e[1].Pair.Closed && e[2].Pair.Lay.size() == 1 &&
               e[2].Pair.Lay[0].Underlined && !Form->Desk().Book().AwaitsBetIn(MarketId);
    }, 20000)) << DumpPairs();
    Form->pgMarket->setCurrentWidget(Form->tabGrid);
    Form->pgBets->setCurrentWidget(Form->tabTradingBets);
    Tick(frame->ConsolidatedBox(), false);
    EXPECT_FALSE(AppOptions->TradingConsolidated);
    frame->SetBlinkOn(true);
    QApplication::processEvents();
    // Both sides' odds and stakes in view at the default size.
    const QHeaderView* header = frame->Header();
    EXPECT_LE(header->sectionPosition(4) + header->sectionSize(4), frame->ScrollBox()->viewport()->width());
    // The menu arrow of "Back/Lay Operations" stays clear of its text.
    for (const char* name : {"btnBackLayOperations1", "btnBackLayOperations2"}) {
        const QToolButton* b = Form->findChild<QToolButton*>(name);
        ASSERT_NE(b, nullptr);
        const int arrow = b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 2 * arrow) << name;
    }
    Render(Form.get(), "window-trading-bets");
    Render(frame, "window-trading-bets-frame");

    Tick(frame->ConsolidatedBox(), true);
    EXPECT_TRUE(AppOptions->TradingConsolidated);
    ASSERT_TRUE(WaitRefreshes(1));
    frame->SetBlinkOn(true);
    Render(frame, "window-trading-bets-consolidated");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
