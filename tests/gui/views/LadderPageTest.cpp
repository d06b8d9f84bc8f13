// The ladder page and its widgets: what a ladder paints, what clicks and
// drags report (QTest input), the stake buttons and their panel, and renders
// of three ladders at the size the main window gives the "Ladder" tab.
#include "gui/views/LadderPage.h"

#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/OddsRangeUtils.h"
#include "core/platform/Clock.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "gui/views/BFArrow.h"
#include "gui/views/CollapsePanel.h"
#include "gui/views/GreeningUpButton.h"
#include "gui/views/InfoPanel.h"
#include "gui/views/LadderStakeRow.h"
#include "gui/views/LadderView.h"
#include "gui/views/frLadder.h"
#include "gui/views/frStakeButtons.h"
#include "support/TestUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace torvex;
using namespace torvex::test;

namespace {

// The "Ladder" tab of the main window at its default size, less the "Full
// market depth" box above the page.
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 495;

// Runs the real chain: the feed reads the model, options and figures and writes through View to
// the page, and the page's signals end up in Clicks and Moves. The tests either go through the
// feed or hand changed rows straight to the page. Feed must stay declared after the three objects
// it is built from.
class LadderPageTest : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> Clock_ = std::make_shared<TManualClock>();
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("ladderpage") + "/s.reg")};
    TMarketModel Model;
    TProfitFigures Figures{Model};
    TLadderFeed Feed{Model, Options, &Figures};
    std::unique_ptr<TLadderPage> Page;
    std::unique_ptr<TLadderPageView> View;
    // The feed asks for this list through a callback set in SetUp, so a change made here can reach
    // the ladders without being passed to the feed again.
    std::vector<TListedBet> Unmatched;

    struct TClick {
        int Ladder;
        TLadderClick Click;
    };
    std::vector<TClick> Clicks;
    std::vector<std::pair<int, TLadderMove>> Moves;

    void SetUp() override {
        // The clock is installed before anything is built or any price snapshot taken, so the
        // history in Race runs on manual time.
        SetClock(Clock_);
        Options.ReverseLadder = false;
        // Only the first ladder starts with its volume column. The paint test reads that column
        // there, and the chooser test turns it on for the second.
        Options.TradedVolumeLadder1 = true;
        Options.TradedVolumeLadder2 = false;
        Options.TradedVolumeLadder3 = false;
        Feed.CurrencySymbol = "\xC2\xA3";
        Figures.CurrencySymbol = "\xC2\xA3";
        Figures.MinStake = 2;
        Feed.UnmatchedBets = [this] { return Unmatched; };
        Page = std::make_unique<TLadderPage>();
        Page->resize(kPageWidth, kPageHeight);
        Page->ApplyOptions(Options);
        View = std::make_unique<TLadderPageView>(*Page);
        Feed.SetView(View.get());
        QObject::connect(Page.get(), &TLadderPage::LadderClicked,
                         [this](int i, const TLadderClick& c) { Clicks.push_back({i, c}); });
        QObject::connect(Page.get(), &TLadderPage::BetsMoved,
                         [this](int i, const TLadderMove& m) { Moves.emplace_back(i, m); });
        Race();
        // Answers true for the one refresh that follows and is then removed, so the refreshes made
        // by the tests are not answered that way.
        Feed.NewMarketShown = [] { return true; };
        Feed.RefreshLadders();
        Feed.NewMarketShown = nullptr;
        Page->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The feed lets go of the view before the page behind it is destroyed, so nothing can be
        // written to a page that is gone. The clock is taken out last.
        Feed.SetView(nullptr);
        Page.reset();
        SetClock(nullptr);
    }

    // A race of eight with full books, some history and traded volume.
    void Race() {
        const char* names[] = {"Silver Arrow", "Kings Gambit", "Misty Harbour", "Northern Dancer Boy",
                               "Quiet Storm", "Rocket Lad", "Bold Venture", "Copper Kettle"};
        const double best[] = {3.5, 4.2, 5.5, 7.0, 9.0, 11.0, 15.0, 21.0};
        Model.MarketId = 11000031;
        Model.MarketKey = 1;
        for (int i = 0; i < 8; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 50000001 + i;
            c->Name = names[i];
            c->RowIndex = i;
            // The best lay is one rung above the best back: 3.55 against 3.5 for the first runner.
            // Several tests count on this pair.
            double b = best[i], l = NextTick(false, best[i]);
            // Twelve levels on each side, walking away from the middle. The amounts come from the
            // level and the runner by remainder, so they vary but are the same in each run.
            for (int d = 0; d < 12; ++d) {
                c->SetBackPrice(b, 40 + (d * 37 + i * 11) % 900);
                c->SetLayPrice(l, 25 + (d * 53 + i * 7) % 700);
                b = PrevTick(false, b);
                l = NextTick(false, l);
            }
            // After the loop b already stands twelve rungs below the best back. Two steps more
            // leave two empty rungs between the book and this order.
            c->SetBackPrice(PrevTick(false, PrevTick(false, b)), 15342);  // a big order deep down
            c->LastMatchedPrice = best[i];
            c->TotalMatched = 25000.0 / (i + 1);
            double p = best[i];
            // Volume lies on nine rungs from the best back upwards and peaks in the middle: for
            // the first runner 7500 at 3.5, 13500 four rungs up at 3.7, and 7500 again at the
            // ninth.
            for (int t = 0; t < 9; ++t) {
                c->SetTraded(p, 1500.0 * (9 - std::abs(t - 4)) / (i + 1));
                p = NextTick(false, p);
            }
            Model.AddContender(std::move(c));
        }
        // 150 snapshots for the charts, with prices swinging by up to 6% and the runners out of
        // step with each other.
        for (int s = 0; s < 150; ++s) {
            for (int i = 0; i < 8; ++i)
                Model.Contenders(i)->LastMatchedPrice = best[i] * (1 + 0.06 * std::sin((s + i * 5) / 8.0));
            Model.AddPriceSnapshot(Model.MarketId, Model.MarketKey);
            Clock_->Advance(2);
        }
        // Puts the last matched prices back to the best backs after the swing. The re-centring
        // test needs this: it expects the first ladder to return to 3.5.
        for (int i = 0; i < 8; ++i)
            Model.Contenders(i)->LastMatchedPrice = best[i];
        TBetRecord bet;
        bet.BetId = 3000000001;
        bet.SelectionId = 50000001;
        bet.Price = 4.5;
        bet.Stake = 20;
        bet.MarketId = Model.MarketId;
        // One bet of 20 at 4.5 on the first runner, now priced lower. It is what makes the first
        // ladder offer greening.
        Figures.SetMatchedBets({bet});
        // Two of the backs share the price 3.3, so that rung has to show 5 + 3 = 8. The last bet
        // is on the second runner and must stay off the first ladder.
        Unmatched = {Own(50000001, btBack, "3.3", "5"), Own(50000001, btBack, "3.3", "3"),
                     Own(50000001, btLay, "3.7", "10"), Own(50000002, btLay, "4.5", "12.5")};
    }
    TListedBet Own(std::int64_t sel, TBidType side, const char* price, const char* stake) {
        TListedBet b;
        b.SelectionId = sel;
        b.Side = side;
        b.PriceText = price;
        b.StakeText = std::string("\xC2\xA3") + stake;
        b.BetId = 3000000100 + static_cast<std::int64_t>(Unmatched.size());
        return b;
    }

    TLadderFrame* F(int i) { return Page->Frame(i); }
    TLadderView* L(int i) { return F(i)->Ladder(); }
    // The price has to be on the ladder and scrolled into view, or the point falls outside the
    // viewport. Tests call CentreOnPrice first for that reason.
    QPoint Centre(int i, int column, double price) {
        return L(i)->CellRect(column, L(i)->RowOfPrice(price)).center();
    }
    // Press, move with the left button held, release: the view's own drag.
    void Drag(int i, QPoint from, QPoint to) {
        QWidget* vp = L(i)->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // The moves go from a small one of 3 pixels through the half-way point to the target, so
        // the view sees a drag grow and not a single jump.
        for (QPoint p : {from + QPoint(0, 3), from + (to - from) / 2, to}) {
            // A move event names no button of its own; the held left button goes into the argument
            // after it, and that is where a view sees that a drag is on.
            QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    void Render(QWidget* w, const std::string& name) {
        // Layout and repaint requests still waiting are handled first, so the picture shows the
        // state the test has just set.
        QApplication::processEvents();
        ASSERT_TRUE(w->grab().save(QString::fromStdString(RenderDir() + "/" + name + ".png")));
    }
    // Every visible frame lies inside the page and every ladder shows all its columns.
    void ExpectNothingClipped() {
        for (int i = 0; i < LadderCount; ++i) {
            if (!F(i)->isVisible())
                continue;
            const QRect r = F(i)->geometry();
            EXPECT_GE(r.left(), 0) << i;
            EXPECT_LE(F(i)->mapTo(Page.get(), QPoint(r.width(), 0)).x(), kPageWidth) << i;
            // If the viewport is narrower than the content, the last columns can be reached only
            // by scrolling sideways.
            EXPECT_GE(L(i)->viewport()->width(), L(i)->ContentWidth()) << i;
            EXPECT_GE(L(i)->height(), 8 * L(i)->RowHeight()) << i;  // a useful ladder still
            for (QWidget* w : F(i)->findChildren<QWidget*>()) {
                // Windows are left out because a combo box's popup is a child object too, yet it
                // is placed on the screen and not inside the frame.
                if (w->isVisible() && !w->isWindow()) {
                    EXPECT_LE(w->mapTo(F(i), QPoint(w->width(), 0)).x(), r.width())
                        << i << " " << w->objectName().toStdString();
                }
            }
        }
    }
};

}  // namespace

TEST_F(LadderPageTest, RendersThreeLaddersOneReversedOneSuspended) {
    ASSERT_TRUE(F(0)->isVisible() && F(1)->isVisible() && F(2)->isVisible());
    ExpectNothingClipped();
    Render(Page.get(), "ladders-three");

    // The second reversed, the third suspended, as the feed would send them.
    TLadderRows reversed = Feed.Rows(1);
    // Rows are taken by value and changed in the copy. The page shows what it is handed, while the
    // feed's own idea of the ladder stays as it was.
    reversed.Reversed = true;
    Page->ShowLadder(1, reversed);
    TLadderRows suspended = Feed.Rows(2);
    suspended.Suspended = true;
    Page->ShowLadder(2, suspended);
    QApplication::processEvents();
    ExpectNothingClipped();
    Render(Page.get(), "ladders-reversed-suspended");

    // Traded volume on all three still fits the tab.
    for (int i = 0; i < LadderCount; ++i)
        Feed.TradedVolumeToggled(i, true);
    // Switching the volume on adds a column to the ladders that had none, so the layout must
    // settle before the widths are checked again.
    QApplication::processEvents();
    ExpectNothingClipped();
    Render(Page.get(), "ladders-volume-on-all");

    QCheckBox fullDepth("Full market depth");
    // Shown first, so that finding it hidden further down proves the page hid it.
    fullDepth.show();
    Page->SetFullDepthBox(&fullDepth);
    // The flag is set in the model and travels through the feed, unlike the reversed and suspended
    // rows above, which went to the page directly.
    Model.UnAvailable = true;
    Feed.RefreshLadders();
    EXPECT_FALSE(fullDepth.isVisible());
    EXPECT_TRUE(Page->UnavailableLabel()->isVisible());
    EXPECT_FALSE(F(0)->isVisible());
    Render(Page.get(), "ladders-unavailable");
}

TEST_F(LadderPageTest, PaintsAmountsOwnStakesVolumeAndSuspended) {
    TLadderView* v = L(0);
    v->CentreOnPrice(3.5);
    QApplication::processEvents();
    // One picture is taken and the cells are looked up in it, so it has to be taken again after
    // each change to the view.
    const QImage img = v->viewport()->grab().toImage();
    // Just inside the cell's top left corner, clear of the centred text.
    auto pixel = [&](int column, double price) {
        const QRect r = v->CellRect(column, v->RowOfPrice(price));
        return img.pixelColor(r.left() + 2, r.top() + 1);
    };
    // The columns read here are 0 for the user's backs, 1 for back amounts, 2 for prices, 3 for
    // lay amounts, 4 for the user's lays and 5 for traded volume.
    EXPECT_EQ(pixel(1, 3.5), ToQColor(v->BestPricesBackColor));  // the best back price
    EXPECT_EQ(pixel(3, 3.55), ToQColor(v->BestPricesLayColor));
    EXPECT_EQ(pixel(1, 3.3), ToQColor(v->BackColor));  // deeper than the third
    EXPECT_EQ(pixel(2, 3.5), QColor(192, 192, 192));
    EXPECT_EQ(pixel(0, 3.3), QColor(255, 197, 108));  // 5 + 3 of the user's backs
    EXPECT_EQ(LadderCell(v->Rows(), v->RowOfPrice(3.3), 0).Text, "8");
    EXPECT_EQ(pixel(4, 3.7), QColor(255, 197, 108));
    // The largest volume fills its cell in the volume colour.
    const QRect big = v->CellRect(5, v->RowOfPrice(3.7));  // four rungs above the best back
    // Read near the right end of the cell, which a bar reaches only when it fills the whole width.
    EXPECT_EQ(img.pixelColor(big.right() - 2, big.top() + 1), ToQColor(v->VolumeColor));

    v->SetReverseLadder(true);
    const QImage rev = v->viewport()->grab().toImage();
    // The rectangle is asked for again because reversing moves the prices to other rows. Column 1
    // now carries the lay colour, and the user's backs at 3.3 have gone from column 0 to column 4.
    const QRect best = v->CellRect(1, v->RowOfPrice(3.5));
    EXPECT_EQ(rev.pixelColor(best.left() + 2, best.top() + 1), ToQColor(v->BestPricesLayColor));
    const QRect own = v->CellRect(4, v->RowOfPrice(3.3));
    EXPECT_EQ(rev.pixelColor(own.left() + 2, own.top() + 1), QColor(255, 197, 108));

    TLadderRows r = v->Rows();
    r.Suspended = true;
    v->SetRows(r);
    const QImage sus = v->viewport()->grab().toImage();
    // Counts pure red pixels on one line through the middle. Smoothed letter edges are other
    // shades, so a low threshold is used instead of an exact number.
    int red = 0;
    for (int x = 0; x < sus.width(); ++x)
        red += sus.pixelColor(x, sus.height() / 2) == QColor(Qt::red);
    EXPECT_GT(red, 5);  // "SUSPENDED" across the middle
}

TEST_F(LadderPageTest, AnEmptyInfoStripShowsPlusZeroOnWhite) {
    TInfoPanel panel;
    panel.resize(160, panel.sizeHint().height());
    panel.ApplyOptions(Options);
    EXPECT_EQ(panel.Texts().WoM, "+0%");
    const QImage img = panel.grab().toImage();
    EXPECT_EQ(img.pixelColor(3, img.height() / 2), QColor(Qt::white));
    TInfoFigures f;
    // 900 to back against 100 to lay, placed on different levels: the strip has to add up the
    // levels before it can weigh one side against the other.
    f.BackAmt3 = 900;
    f.LayAmt1 = 100;
    panel.SetFigures(f);
    const QImage lit = panel.grab().toImage();
    EXPECT_EQ(lit.pixelColor(3, lit.height() / 2), ToQColor(Options.WoMColorIfPriceLengthens));
}

// A notch moves a page and a line (80 pixels and two rows); a fine wheel or
// a touchpad sends a notch in parts, which add up; a turn back drops the part.
TEST_F(LadderPageTest, TheWheelScrollsAPageAndALineANotchInWholeOrInParts) {
    struct TCase {
        const char* Name;
        std::vector<int> Deltas;
        int Notches;  // away from the user: up the ladder
    };
    // The last case tells dropping from keeping: 90 is not yet a notch, the turn drops it, and -60
    // twice makes -120, one notch down. If the 90 were kept the sum would be -30 and nothing would
    // move.
    const TCase cases[] = {
        {"a notch away", {120}, 1},
        {"a notch towards", {-120}, -1},
        {"two notches at once", {240}, 2},
        {"a third of a notch", {40}, 0},
        {"three thirds", {40, 40, 40}, 1},
        {"eight touchpad steps", {-15, -15, -15, -15, -15, -15, -15, -15}, -1},
        {"a turn back", {90, -60, -60}, -1},
    };
    for (const TCase& c : cases) {
        // A new view for each case, so a part of a notch left over from one cannot count in the
        // next.
        TLadderView v;
        v.resize(v.width(), 400);
        v.SetRows(Feed.Rows(0));
        v.show();
        v.CentreOnPrice(3.5);
        const int start = v.verticalScrollBar()->value();
        // The scroll position must be above zero, or a notch up the ladder would be cut off at the
        // top and the sum below could not hold.
        ASSERT_GT(start, 0);
        for (int d : c.Deltas) {
            // The angle delta is given in eighths of a degree, where 120 is one notch. The pixel
            // delta is left empty, so the view has to work from the angle.
            QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, d), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(v.viewport(), &e);
        }
        // Going up the ladder lowers the scroll value, hence the minus. Two notches at once must
        // give 160 pixels and four rows.
        EXPECT_EQ(v.verticalScrollBar()->value(), start - c.Notches * (80 + 2 * v.RowHeight())) << c.Name;
    }
}

TEST_F(LadderPageTest, ClicksBetCancelOrRecentre) {
    TLadderView* v = L(0);
    v->CentreOnPrice(3.5);
    QWidget* vp = v->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, Centre(0, 1, 3.4));
    ASSERT_EQ(Clicks.size(), 1u);
    EXPECT_EQ(Clicks[0].Ladder, 0);
    EXPECT_EQ(Clicks[0].Click.Column, 1);
    EXPECT_DOUBLE_EQ(Clicks[0].Click.Price, 3.4);
    EXPECT_EQ(Clicks[0].Click.SelectionId, 50000001);
    EXPECT_TRUE(Clicks[0].Click.Stake.PanelExpanded);
    // The first stake button is active from the start, so the click carries Stake1 without any
    // button being pressed.
    EXPECT_DOUBLE_EQ(Clicks[0].Click.Stake.ButtonStake, Options.Stake1);

    // The user's own stake: a cancel of what shows there.
    QTest::mouseClick(vp, Qt::LeftButton, {}, Centre(0, 0, 3.3));
    ASSERT_EQ(Clicks.size(), 2u);
    EXPECT_EQ(Clicks[1].Click.Column, 0);
    // Column 0 at 3.3 holds the user's two backs; the flag tells the receiver that there was an
    // amount under the pointer.
    EXPECT_TRUE(Clicks[1].Click.OwnAmountShown);

    // A right click bets nothing; on the price column it does nothing at all.
    const int top = v->verticalScrollBar()->value();
    QTest::mouseClick(vp, Qt::RightButton, {}, Centre(0, 3, 3.6));
    QTest::mouseClick(vp, Qt::RightButton, {}, Centre(0, 2, 3.6));
    // Scrolled to the top first, away from the centred position, so that a re-centring by the
    // right click would be seen as a change.
    v->verticalScrollBar()->setValue(0);
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(v->ColumnLeft(2) + 5, 5));
    EXPECT_EQ(v->verticalScrollBar()->value(), 0);
    EXPECT_EQ(Clicks.size(), 2u);
    // The left button on the price column re-centres on the last price matched.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(v->ColumnLeft(2) + 5, 5));
    // The last matched price is 3.5, the same the test centred on at the start, so the scroll
    // position has to come back to the value saved then.
    EXPECT_EQ(v->verticalScrollBar()->value(), top);
    EXPECT_EQ(Clicks.size(), 2u);
}

TEST_F(LadderPageTest, DraggingAStakeMovesItWithinItsColumnOnly) {
    TLadderView* v = L(0);
    v->CentreOnPrice(3.5);
    Drag(0, Centre(0, 0, 3.3), Centre(0, 0, 3.4));  // two rungs up
    // Both backs at 3.3 go in a single move: what is reported is a side and two prices, not single
    // bets.
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0].first, 0);
    EXPECT_EQ(Moves[0].second.Side, btBack);
    EXPECT_DOUBLE_EQ(Moves[0].second.OldPrice, 3.3);
    EXPECT_DOUBLE_EQ(Moves[0].second.NewPrice, 3.4);
    EXPECT_TRUE(Clicks.empty());  // a drag is not a click

    // Nothing acted on the first move, so the stakes still stand at 3.3 and the next drags can
    // start there. Each ends where a stake cannot be moved to, and must report neither a move nor
    // a click.
    Drag(0, Centre(0, 0, 3.3), Centre(0, 0, 3.3) + QPoint(8, 0));  // its own price
    Drag(0, Centre(0, 0, 3.3), Centre(0, 4, 3.4));                  // the other stake column
    Drag(0, Centre(0, 0, 3.3), Centre(0, 1, 3.4));                  // an amount column
    EXPECT_EQ(Moves.size(), 1u);
    EXPECT_TRUE(Clicks.empty());
    // Where the user has no stake a drag starts nothing: it is a click.
    Drag(0, Centre(0, 0, 3.25), Centre(0, 0, 3.4));
    EXPECT_EQ(Moves.size(), 1u);
    ASSERT_EQ(Clicks.size(), 1u);
    // The click comes from the empty cell at 3.25 where the drag began, so it carries no amount of
    // the user's.
    EXPECT_FALSE(Clicks[0].Click.OwnAmountShown);
}

TEST_F(LadderPageTest, ChooserStakeButtonsPanelGreenUpAndVolumeBox) {
    std::vector<std::pair<int, std::int64_t>> chosen;
    std::vector<std::pair<int, TStakeButton>> buttons;
    std::vector<std::pair<int, bool>> collapsed, volume;
    std::vector<int> greens;
    QObject::connect(Page.get(), &TLadderPage::SelectionChanged,
                     [&](int i, std::int64_t sel, std::int64_t) { chosen.emplace_back(i, sel); });
    QObject::connect(Page.get(), &TLadderPage::StakeButtonChosen,
                     [&](int i, TStakeButton b) { buttons.emplace_back(i, b); });
    QObject::connect(Page.get(), &TLadderPage::StakeButtonsCollapsed,
                     [&](int i, bool c) { collapsed.emplace_back(i, c); });
    QObject::connect(Page.get(), &TLadderPage::TradedVolumeToggled,
                     [&](int i, bool on) { volume.emplace_back(i, on); });
    QObject::connect(Page.get(), &TLadderPage::GreenUpClicked, [&](int i) { greens.push_back(i); });

    QComboBox* box = F(1)->SelectionBox();
    ASSERT_EQ(box->count(), 8);
    EXPECT_EQ(box->currentText(), "Kings Gambit");
    box->setCurrentIndex(5);
    // setCurrentIndex does not emit activated(), the signal for a choice made by the user, so the
    // test emits it. The single entry expected below also shows that the change of index alone
    // reports nothing.
    emit box->activated(5);
    ASSERT_EQ(chosen.size(), 1u);
    // Entry 5 is the sixth runner, so its id is 50000001 + 5.
    EXPECT_EQ(chosen[0], (std::pair<int, std::int64_t>{1, 50000006}));

    // The picture buttons: the active one yellow and bold, "NET" always bold.
    auto* row = dynamic_cast<TStakeButtonsFrame*>(F(2)->StakeRow());
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    // Accepts a range of colours and not one exact value, since the button is drawn with a
    // picture. The point is 3 pixels below the top, clear of the caption.
    auto yellow = [row](int b) {
        const QImage img = row->Button(b)->grab().toImage();
        const QColor c = img.pixelColor(img.width() / 2, 3);
        return c.red() > 200 && c.green() > 150 && c.blue() < 120;
    };
    EXPECT_EQ(row->Button(sb3)->text(), "10");
    EXPECT_EQ(row->Button(sbNET)->text(), "NET");
    EXPECT_EQ(row->Active(), sb1);
    EXPECT_TRUE(yellow(sb1));
    EXPECT_FALSE(yellow(sbNET));
    EXPECT_TRUE(row->Button(sbNET)->font().bold());
    EXPECT_FALSE(row->Button(sb2)->font().bold());
    QTest::mouseClick(row->Button(sbNET), Qt::LeftButton);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0], (std::pair<int, TStakeButton>{2, sbNET}));
    EXPECT_EQ(row->Active(), sbNET);
    EXPECT_TRUE(yellow(sbNET));
    EXPECT_FALSE(yellow(sb1));
    EXPECT_FALSE(row->Button(sb1)->font().bold());
    // Steps through the buttons as whole numbers, which needs sb1 to sbNET to be consecutive
    // values.
    for (int b = sb1; b <= sbNET; ++b)
        EXPECT_LE(row->Button(b)->geometry().right(), row->width() - 1) << b;

    // The coloured header with the arrow at its right end collapses them to the header.
    TCollapsePanel* panel = F(2)->StakePanel();
    const QImage header = panel->grab().toImage();
    EXPECT_EQ(header.pixelColor(3, 3), QColor(132, 165, 191));
    TBFArrow* arrow = F(2)->CollapseArrow();
    EXPECT_EQ(arrow->size(), QSize(17, 17));
    EXPECT_EQ(arrow->ArrowDirection(), TArrowDirection::adBottom);
    // The arrow is 17 pixels wide and sits flush with the panel's top right corner.
    EXPECT_EQ(arrow->mapTo(panel, QPoint(0, 0)), QPoint(panel->width() - 17, 0));
    Render(F(2), "ladder-stake-buttons-net-active");
    // Kept to check that opening the panel again gives back the same height.
    const int expanded = panel->height();
    QTest::mouseClick(arrow, Qt::LeftButton);
    ASSERT_EQ(collapsed.size(), 1u);
    EXPECT_EQ(collapsed[0], (std::pair<int, bool>{2, true}));
    EXPECT_TRUE(F(2)->StakeButtonsDisabledLabel()->isVisible());
    EXPECT_EQ(F(2)->StakeButtonsDisabledLabel()->text(), "Stake Buttons are disabled");
    EXPECT_FALSE(F(2)->StakeRow()->isVisible());
    EXPECT_EQ(panel->height(), 18);
    Render(F(2), "ladder-stake-buttons-collapsed");
    // The desk's rows say collapsed now: nothing more is reported.
    Feed.StakeButtonsCollapsed(2, true);
    // Feeding the collapsed state back must not raise the signal again; if it did, page and desk
    // would keep answering each other.
    QApplication::processEvents();
    EXPECT_EQ(collapsed.size(), 1u);
    QTest::mouseClick(arrow, Qt::LeftButton);
    ASSERT_EQ(collapsed.size(), 2u);
    EXPECT_EQ(collapsed[1], (std::pair<int, bool>{2, false}));
    EXPECT_EQ(panel->height(), expanded);
    EXPECT_TRUE(F(2)->StakeRow()->isVisible());

    QCheckBox* tick = F(1)->TradedVolumeBox();
    // The click is aimed at the tick mark at the left end. The middle of a box wider than its
    // caption may not respond.
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(6, tick->height() / 2));
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_TRUE(volume[0].second);
    // The ladder shows the column although the test passed nothing on to the feed: the frame does
    // this by itself.
    EXPECT_TRUE(L(1)->ShowTradedColumn());

    // Backed at 4.5 and now layable lower: the first ladder offers greening.
    ASSERT_TRUE(F(0)->GreenUpButton()->isVisible());
    // The second runner has no matched bet. On the first, 20 at 4.5 returns 90, and laying 90 /
    // 3.55, about 25.35, gives about 5.35 whether it wins or loses.
    EXPECT_FALSE(F(1)->GreenUpButton()->isVisible());
    QTest::mouseClick(F(0)->GreenUpButton(), Qt::LeftButton);
    EXPECT_EQ(greens, std::vector<int>{0});
}

// The chooser's list stays as the user opened it: new favourites change the
// ranks in place, other entries (a runner gone) wait until it closes, and the
// entry chosen from the open list is the one the user saw there.
TEST_F(LadderPageTest, AnOpenChooserIsNotRebuiltUnderThePointer) {
    std::vector<std::int64_t> chosen;
    QObject::connect(Page.get(), &TLadderPage::SelectionChanged,
                     [&](int, std::int64_t sel, std::int64_t) { chosen.push_back(sel); });
    TLadderFrame* f = F(1);
    QComboBox* box = f->SelectionBox();
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    // A persistent index follows its entry and turns invalid when the entry is removed or the
    // model is reset, so it reveals a rebuild that leaves the same texts behind.
    const QPersistentModelIndex sixth = box->model()->index(5, 0);
    list->setCurrentIndex(sixth);

    TLadderRows rows = Feed.Rows(1);
    ASSERT_EQ(rows.Choices.size(), 8u);
    // Swapping two equal ranks would change nothing and the checks after it would prove nothing,
    // so the ranks are made sure to differ.
    ASSERT_NE(rows.Choices[0].FavouriteRank, rows.Choices[5].FavouriteRank);
    std::swap(rows.Choices[0].FavouriteRank, rows.Choices[5].FavouriteRank);
    f->ShowRows(rows);
    EXPECT_TRUE(sixth.isValid()) << "the entries stay";
    EXPECT_EQ(list->currentIndex(), QModelIndex(sixth)) << "and so does the entry under the pointer";
    EXPECT_EQ(box->itemData(0, TLadderFrame::RankRole).toInt(), rows.Choices[0].FavouriteRank);
    EXPECT_EQ(box->itemData(5, TLadderFrame::RankRole).toInt(), rows.Choices[5].FavouriteRank);
    Render(list->window(), "ladder-chooser-open");

    // Without the first runner each later one moves up a place, and ChoiceIndex 0 now means
    // 50000002.
    rows.Choices.erase(rows.Choices.begin());
    rows.ChoiceIndex = 0;
    f->ShowRows(rows);
    EXPECT_EQ(box->count(), 8) << "a runner gone waits for the list to close";
    EXPECT_TRUE(sixth.isValid());
    // Return takes the highlighted entry and closes the list, which lets the rows held back come
    // through.
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(chosen.size(), 1u);
    // In the waiting list position 5 already belongs to 50000007, so looking up the chosen
    // position there would pick the wrong runner.
    EXPECT_EQ(chosen[0], 50000006) << "the sixth entry as the user saw it";
    EXPECT_EQ(box->count(), 7) << "closed, the list follows";
    EXPECT_EQ(box->itemData(0, TLadderFrame::SelectionRole).toLongLong(), 50000002);
    EXPECT_EQ(box->currentIndex(), 0);
}

// With "Show Price Charts" off the ladder's small chart is the empty box.
TEST_F(LadderPageTest, TheSmallChartFollowsShowPriceCharts) {
    TSmallChart* chart = F(0)->Chart();
    // Makes sure there is history to draw; otherwise an empty chart would say nothing about the
    // option.
    ASSERT_FALSE(Feed.Rows(0).Chart.empty());
    // Counts the pixels that are not white, leaving out a margin of two so that the box's own
    // border is not taken for a line.
    auto inked = [&] {
        const QImage img = chart->grab().toImage();
        int n = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x)
                n += img.pixelColor(x, y) != QColor(Qt::white);
        return n;
    };
    EXPECT_GT(inked(), 0);
    Options.ShowPriceChartsOnTheGrid = false;
    Page->ApplyOptions(Options);
    EXPECT_EQ(inked(), 0);
    Render(F(0), "ladder-price-charts-off");
    // Switched back without a refresh of the feed, so the chart must still have its points and
    // draw them again.
    Options.ShowPriceChartsOnTheGrid = true;
    Page->ApplyOptions(Options);
    EXPECT_GT(inked(), 0);
}

TEST_F(LadderPageTest, AMarketOfTwoHidesTheThirdLadder) {
    // Removes from the end, so the first two runners keep their places and their ladders.
    while (Model.ContenderCount() > 2)
        Model.DeleteContender(Model.ContenderCount() - 1);
    Feed.RefreshLadders();
    QApplication::processEvents();
    EXPECT_TRUE(F(0)->isVisible());
    EXPECT_TRUE(F(1)->isVisible());
    EXPECT_FALSE(F(2)->isVisible());
    // The chooser must follow the market as well: two entries are left of the eight.
    EXPECT_EQ(F(0)->SelectionBox()->count(), 2);
}
