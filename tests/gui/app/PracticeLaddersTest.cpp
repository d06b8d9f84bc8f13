// The ladders in the running window against the practice exchange: a click
// in a back column bets at that rung, a click on one's own stake cancels it,
// a drag moves it with one amend, green-up from the ladder, the traded
// volume growing as the exchange trades, a withdrawn selection giving its
// ladder to the next; the polling of three ladders at a 0.2 s refresh
// within the exchange's 20 data requests a second (with the window's CPU
// printed); and the three ladders rendered at the default window size.
// (Named to run after MainFormTest, which wants a process that has placed
// no bets yet.)

#include "PracticeWindow.h"

#include "core/desk/LadderFeed.h"
#include "core/settings/OptionsUnit.h"
#include "gui/views/GreeningUpButton.h"
#include "gui/views/frFloatEdit.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include <cstdio>
#include <map>
#include <set>
#include <sys/resource.h>

using namespace torvex;
using namespace torvex::test;

namespace {

class PracticeLaddersTest : public PracticeWindow {
protected:
    void Configure(TOptions& o) override {
        o.Stake1 = 10;  // the first stake button, chosen on every ladder
        o.TradedVolumeLadder1 = true;
    }
    void SetUp() override {
        PracticeWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Form->pgMarket->setCurrentWidget(Form->tabLadder);
        ASSERT_TRUE(WaitRefreshes(1));
        ASSERT_TRUE(LadderRows(0).Visible && LadderRows(1).Visible && LadderRows(2).Visible);
    }

    const TLadderRung& Rung(int ladder, double price) {
        const TLadderRows& r = LadderRows(ladder);
        return r.Rungs.at(static_cast<std::size_t>(LadderRowOfPrice(r, price)));
    }
    // Press, move with the left button held, release: a drag of the view.
    void Drag(int ladder, QPoint from, QPoint to) {
        QWidget* vp = Ladder(ladder)->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        for (QPoint p : {from + QPoint(0, 3), from + (to - from) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    // Pixels of the volume bar painted at a price: the coloured run across
    // the middle of its cell.
    int PaintedBar(int ladder, double price) {
        TLadderView* v = Ladder(ladder);
        const QRect cell = v->CellRect(5, v->RowOfPrice(price));
        const QImage img = v->viewport()->grab().toImage();
        int n = 0;
        for (int x = cell.left() + 1; x < cell.right(); ++x) {
            const QColor c = img.pixelColor(x, cell.top() + 2);
            n += c.green() > c.red() + 20 && c.green() > c.blue() + 20;
        }
        return n;
    }
    void Trade(std::int64_t sel, const char* price, const char* stake) { Control->Trade(sel, price, stake); }
    void Render(QWidget* w, const std::string& name) {
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    }
    // Every shown frame lies inside the page and shows all its columns.
    void ExpectNothingClipped() {
        TLadderPage* page = Form->LadderPage;
        for (int i = 0; i < LadderCount; ++i) {
            TLadderFrame* f = page->Frame(i);
            if (!f->isVisible())
                continue;
            EXPECT_LE(f->mapTo(page, QPoint(f->width(), 0)).x(), page->width()) << i;
            EXPECT_GE(Ladder(i)->viewport()->width(), Ladder(i)->ContentWidth()) << i;
            EXPECT_GE(Ladder(i)->viewport()->height(), 8 * Ladder(i)->RowHeight()) << i;
            for (QWidget* w : f->findChildren<QWidget*>())
                if (w->isVisible() && !w->isWindow()) {
                    EXPECT_LE(w->mapTo(f, QPoint(w->width(), 0)).x(), f->width())
                        << i << " " << w->objectName().toStdString();
                }
        }
    }
};

TEST_F(PracticeLaddersTest, ClicksBetCancelAndDragsMoveWithOneAmend) {
    const std::int64_t sel = LadderRows(0).SelectionId;
    Book(sel, {{"3", "100"}}, {{"3.1", "100"}});
    ASSERT_TRUE(WaitRefreshes(1));
    ASSERT_DOUBLE_EQ(Rung(0, 3.0).Back, 100);
    const int backs = BackColumn(0), own = OwnBackColumn(0);

    // The back amounts at 3.0: a back of 10 there, taken at once.
    ClickLadder(0, backs, 3.0);
    ASSERT_TRUE(WaitExchange([&] {
        const auto o = OrdersAt(sel, 1, 3.0);
        return o.size() == 1 && o[0].Matched == 10;
    }));
    // At 3.5 nobody lays: the back rests and shows as the user's stake.
    ClickLadder(0, backs, 3.5);
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.5).OwnBack == 10; }, 20000));
    EXPECT_EQ(torvex::LadderCell(LadderRows(0), LadderRowOfPrice(LadderRows(0), 3.5), own).Text, "10");
    EXPECT_DOUBLE_EQ(OrdersAt(sel, 1, 3.5).at(0).Unmatched, 10);

    // A click on that stake cancels it.
    ClickLadder(0, own, 3.5);
    ASSERT_TRUE(WaitExchange([&] { return OrdersAt(sel, 1, 3.5).at(0).Cancelled == 10; }));
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.5).OwnBack == 0; }, 20000));

    // Again at 3.5, then dragged two rungs up: one amend moves it to 3.6.
    ClickLadder(0, backs, 3.5);
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.5).OwnBack == 10; }, 20000));
    ASSERT_TRUE(Settle());
    const std::int64_t from = LogNext();
    const QPoint start = LadderCell(0, own, 3.5);
    Drag(0, start, LadderCell(0, own, 3.6));
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.6).OwnBack == 10 && Rung(0, 3.5).OwnBack == 0; }, 20000));
    ASSERT_TRUE(Settle());
    const auto moved = OrdersAt(sel, 1, 3.6);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_DOUBLE_EQ(moved[0].Unmatched, 10);
    const auto calls = Calls(from);
    EXPECT_EQ(Count(calls, "UpdateOrdersNoReceipt"), 1);
    EXPECT_EQ(Count(calls, "PlaceOrdersNoReceipt"), 0);
    EXPECT_EQ(Count(calls, "CancelOrders"), 0);

    // Green-up from the ladder: the back of 10 at 3.0 is laid off at the
    // new price, for the same result whichever way the race goes.
    Book(sel, {{"3.2", "100"}}, {{"3.25", "100"}});
    TLadderFrame* frame = Form->LadderPage->Frame(0);
    ASSERT_TRUE(WaitFor([&] { return frame->GreenUpButton()->isVisible() && Rung(0, 3.25).Lay > 0; }, 20000));
    const std::size_t before = Orders().size();
    QTest::mouseClick(frame->GreenUpButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitExchange([&] { return Orders().size() == before + 1; }));
    const TPracticeOrder green = Orders().back();
    EXPECT_EQ(green.SelectionId, sel);
    EXPECT_EQ(green.Polarity, 2);
    const double stake = green.Unmatched + green.Matched;
    EXPECT_NEAR(stake, std::round(3000 / green.Price) / 100, 0.011) << green.Price;
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Pairs() == nullptr || Pairs()->Empty()) << "green-up is no trading pair";
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PracticeLaddersTest, TradedVolumeBarsGrowAsTheExchangeTrades) {
    const std::int64_t sel = LadderRows(0).SelectionId;
    ASSERT_TRUE(LadderRows(0).ShowTraded);
    EXPECT_TRUE(Form->LadderPage->Frame(0)->TradedVolumeBox()->isChecked());
    Trade(sel, "3.1", "1000");
    Trade(sel, "3.2", "500");
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.2).Traded >= 500 && Rung(0, 3.1).Traded >= 1000; }, 30000));
    LadderCell(0, 5, 3.2);  // in view
    QApplication::processEvents();
    const int small = PaintedBar(0, 3.2);
    EXPECT_GT(small, 0);
    EXPECT_LT(small, PaintedBar(0, 3.1));

    // More at 3.2: after the ten seconds a selection's volume is kept, the bar
    // at 3.2 outgrows the one at 3.1.
    Trade(sel, "3.2", "2000");
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.2).Traded >= 2500; }, 30000));
    QApplication::processEvents();
    EXPECT_GT(PaintedBar(0, 3.2), PaintedBar(0, 3.1));
    EXPECT_GE(LadderRows(0).TradedTotal, 3500);

    // Unticked, the column goes and the ladder is narrower.
    const int wide = Form->LadderPage->Frame(0)->width();
    QCheckBox* box = Form->LadderPage->Frame(0)->TradedVolumeBox();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_FALSE(AppOptions->TradedVolumeLadder1);
    ASSERT_TRUE(WaitFor([&] { return !LadderRows(0).ShowTraded; }, 20000));
    EXPECT_LT(Form->LadderPage->Frame(0)->width(), wide);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PracticeLaddersTest, AWithdrawnSelectionLeavesItsLadderToTheNext) {
    ASSERT_GE(Model().ContenderCount(), 4);
    const std::int64_t first = LadderRows(0).SelectionId, gone = LadderRows(1).SelectionId,
                       third = LadderRows(2).SelectionId;
    std::int64_t next = 0;
    for (int i = 0; i < Model().ContenderCount() && !next; ++i) {
        const std::int64_t s = Model().Contenders(i)->SelectionId;
        if (s != first && s != gone && s != third)
            next = s;
    }
    Control->Withdraw(gone, "10");
    ASSERT_TRUE(WaitFor([&] { return LadderRows(1).SelectionId != gone; }, 20000));
    EXPECT_EQ(LadderRows(0).SelectionId, first);
    EXPECT_EQ(LadderRows(1).SelectionId, next);
    EXPECT_EQ(LadderRows(2).SelectionId, third);
    // Neither the grid nor any chooser offers the withdrawn runner.
    EXPECT_EQ(Model().FindContender(gone, 0), nullptr);
    for (int i = 0; i < LadderCount; ++i)
        for (const TLadderChoice& c : LadderRows(i).Choices)
            EXPECT_NE(c.SelectionId, gone) << i;
    QApplication::processEvents();
    EXPECT_EQ(Form->LadderPage->Frame(1)->SelectionBox()->currentText().toStdString(), LadderRows(1).Name);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(PracticeLaddersTest, ThreeLaddersRenderSideBySideAtTheDefaultSize) {
    ASSERT_EQ(Form->size(), QSize(1016, 684));
    const std::int64_t sel = LadderRows(0).SelectionId;
    Book(sel, {{"3", "120"}, {"2.98", "340"}, {"2.96", "75"}}, {{"3.05", "95"}, {"3.1", "410"}, {"3.15", "60"}});
    Trade(sel, "3", "1500");
    Trade(sel, "3.05", "800");
    ClickLadder(0, BackColumn(0), 3.3);  // a resting back of 10
    ASSERT_TRUE(WaitFor([&] { return Rung(0, 3.3).OwnBack == 10 && Rung(0, 3.0).Traded >= 1500; }, 30000))
        << Rung(0, 3.3).OwnBack << " " << Rung(0, 3.0).Traded << " " << Form->Desk().Ladders().TradedVolumeFetches();
    Ladder(0)->CentreOnPrice(3.05);
    ExpectNothingClipped();
    Render(Form.get(), "window-ladders");

    // The second reversed the other way, the third suspended, as the feed sends them.
    ASSERT_TRUE(WaitFor([&] { return !Form->Desk().Display().MarketRefreshRunning(); }));
    TLadderRows flipped = LadderRows(1);
    flipped.Reversed = !flipped.Reversed;
    TLadderRows suspended = LadderRows(2);
    suspended.Suspended = true;
    Form->LadderPage->ShowLadder(1, flipped);
    Form->LadderPage->ShowLadder(2, suspended);
    ExpectNothingClipped();
    Render(Form.get(), "window-ladders-reversed-suspended");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// With the exchange's own life on: prices drift and trades come, so the
// traded-volume polls run as they would.
class PracticeLadderPollingTest : public PracticeLaddersTest {
protected:
    bool Life() const override { return true; }
};

struct TCpu {
    double Process = 0, UiThread = 0;  // seconds of CPU
    static TCpu Now() {
        rusage self{}, thread{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_THREAD, &thread);
        auto s = [](const rusage& u) {
            return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        return {s(self), s(thread)};
    }
};

TEST_F(PracticeLadderPollingTest, ThreeLaddersAtAFifthOfASecondKeepWithinTwentyDataRequestsASecond) {
    Form->edRefreshTime->SetValue(0.2);
    ASSERT_DOUBLE_EQ(AppOptions->ManualTimeInterval, 0.2);
    // Every depth of the book, and the volume on all three.
    Tick(Form->chkEnhancedLadder, true);
    for (int i = 0; i < LadderCount; ++i)
        Tick(Form->LadderPage->Frame(i)->TradedVolumeBox(), true);
    ASSERT_TRUE(WaitRefreshes(2));
    ASSERT_TRUE(LadderRows(0).ShowTraded && LadderRows(1).ShowTraded && LadderRows(2).ShowTraded);

    // Fifteen seconds of it, with a resting back from a ladder every two and a half.
    using clock = std::chrono::steady_clock;
    const std::int64_t from = LogNext();
    const TCpu cpu0 = TCpu::Now();
    const auto start = clock::now();
    constexpr int bets = 6;
    for (int k = 0; k < bets; ++k) {
        ServeFor(2500);
        ClickLadder(k % LadderCount, BackColumn(k % LadderCount), 1000);
    }
    const TCpu cpu1 = TCpu::Now();
    const double wall = std::chrono::duration<double>(clock::now() - start).count();
    ASSERT_TRUE(Settle());
    const std::vector<TPracticeCall> calls = Calls(from);

    const std::set<std::string> data = {"GetPrices", "ListSelectionTrades", "ListOrdersChangedSince",
                                    "ListBootstrapOrders"};
    std::map<std::string, int> perSecond;
    std::map<std::string, int> perOperation;
    int refused = 0;
    for (const TPracticeCall& c : calls) {
        refused += c.Code == 406;
        if (!data.count(c.Operation))
            continue;
        ++perSecond[c.Second];
        ++perOperation[c.Operation];
    }
    int most = 0, total = 0;
    for (const auto& [second, n] : perSecond) {
        most = std::max(most, n);
        total += n;
    }
    EXPECT_LE(most, 20);
    EXPECT_EQ(refused, 0);
    EXPECT_GT(perOperation["ListSelectionTrades"], 0) << "the ladders' volume was polled";
    EXPECT_EQ(Count(calls, "PlaceOrdersNoReceipt"), bets);
    std::printf("[ measured ] three ladders with traded volume at a 0.2 s refresh for %.0f s: data requests "
                "a calendar second max %d, mean %.1f (GetPrices %d, ListOrdersChangedSince %d, "
                "ListSelectionTrades %d); CPU of the window's process %.1f %% of one core (UI thread %.1f %%)\n",
                wall, most, perSecond.empty() ? 0.0 : double(total) / perSecond.size(),
                perOperation["GetPrices"], perOperation["ListOrdersChangedSince"],
                perOperation["ListSelectionTrades"], (cpu1.Process - cpu0.Process) / wall * 100,
                (cpu1.UiThread - cpu0.UiThread) / wall * 100);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
