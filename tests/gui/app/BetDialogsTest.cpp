// The bet dialogs and the Parameters group as a trader uses them: amending,
// picking a price from the strip, Lock Offset, the figures, the grid's
// what-if figures while a dialog is open, Enter / Escape / F1, tab order,
// and renders at the default font and at 125 %.
#include "AppFixture.h"

#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/fmDualBetConfirm.h"
#include "gui/app/fmSingleBetConfirm.h"
#include "gui/app/fmStopLossConfirm.h"
#include "gui/app/frParameters.h"
#include "gui/trading/fmDutchingConfirm.h"
#include "gui/trading/fmMultiBetConfirm.h"
#include "gui/trading/frBetItem.h"
#include "gui/views/BetfairMarketView.h"
#include "gui/views/frFloatEdit.h"
#include "gui/views/frIntEdit.h"
#include "gui/views/frOddsEdit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace torvex;
using namespace torvex::test;

namespace {

const std::string Pound = "\xC2\xA3";

// Gives each test a market of three selections, 501 to 503, with a grid and its figures on top and
// a profile of its own. The helpers write the order lines and confirmation data the dialogs take,
// pick prices from a strip and run a dialog modally.
class BetDialogs : public ::testing::Test {
protected:
    BetDialogs() : Profile("betdialogs"), Options(*Profile.Options), Figures(Model) {
        Model.EventName = "14:30 Ascot";
        Model.MarketId = 11000001;
        // Row r is selection 501 + r, and prices run from the best outwards: for 501 the best back
        // is 3.0 and the best lay 3.05. Tests rely on these numbers when they pick a column or
        // swap a price.
        const double backs[3][3] = {{3.0, 2.98, 2.96}, {4.0, 3.95, 3.9}, {5.0, 4.9, 4.8}};
        const double lays[3][3] = {{3.05, 3.1, 3.15}, {4.1, 4.2, 4.3}, {5.1, 5.2, 5.3}};
        for (int r = 0; r < 3; ++r) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 501 + r;
            c->Name = std::string(r == 0 ? "Red Rum" : r == 1 ? "Arkle" : "Desert Orchid");
            for (int d = 0; d < 3; ++d) {
                c->SetBackPrice(backs[r][d], 100 + 10 * d);
                c->SetLayPrice(lays[r][d], 80 + 10 * d);
            }
            Model.AddContender(std::move(c));
        }
        Grid.Model().CurrencySymbol = Pound;
        Figures.CurrencySymbol = Pound;
        Grid.SetFigures(&Figures);
        Grid.resize(620, 140);
        Options.ManualOffset = 1;
    }
    // LargeFont changes the font of the whole application, so it has to be put back or the next
    // test would measure with it.
    ~BetDialogs() override { QApplication::setFont(DefaultFont); }

    // Selection 501 unless told, in-play flag and withdrawal as the desk writes them.
    static std::string Line(double price, double stake, TBidType side, std::int64_t selection = 501) {
        // Written by the same writer whose output ParseOrderLine reads, so a test can hand a line
        // in and parse what the dialog returns.
        TOrderLine o;
        o.SelectionId = selection;
        o.Price = price;
        o.Stake = stake;
        o.Side = side;
        o.WithdrawalBehaviour = wbCancel;
        return WriteOrderLine(o);
    }
    // Row 0 and the name belong to selection 501, the default of Line; a line for another
    // selection would not fit them.
    TSingleConfirm Single(TConfirmMode mode, const std::string& line) {
        TSingleConfirm s;
        s.Mode = mode;
        s.Row = 0;
        s.OrderLine = line;
        s.SelectionName = "Red Rum";
        s.EventName = Model.EventName;
        return s;
    }
    // Both legs share one stake, so the total if the selection loses is 0: with the default stake,
    // -10 + 10.
    TDualConfirm Dual(double back, double lay, double stake = 10) {
        TDualConfirm d;
        d.Row = 0;
        d.BackLine = Line(back, stake, btBack);
        d.LayLine = Line(lay, stake, btLay);
        d.SelectionName = "Red Rum";
        d.EventName = Model.EventName;
        d.PlaceConsecutively = true;
        return d;
    }
    // What the grid's P&L line says for a row.
    std::string GridLine(int row) { return CaptionOf(Figures.PLRuns(row)); }

    // Presses and releases the strip's cell of a grid column.
    static void PickFromStrip(TPriceStrip* strip, int column, TMarketView& grid) {
        // The strip is laid out in the grid's columns, so the grid's bounds for the strip's width
        // tell where a column is. The press lands 10 pixels inside its left edge at half a row's
        // height.
        const auto cols = grid.GetColumnBounds(strip->width() - 1);
        const QPoint at(cols[static_cast<std::size_t>(column)].Left + 10, TMarketView::RowHeight / 2);
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
    }

    // Runs `dialog` modally while `act` runs inside its loop; the result of exec.
    static int RunModal(QDialog& dialog, const std::function<void()>& act) {
        // exec blocks, so the actions are queued first and run once its event loop starts. The
        // dialog is the timer's context object: if it is destroyed before that, the call is
        // dropped.
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            QApplication::setActiveWindow(&dialog);
            act();
            // When the actions leave the dialog open, a queued reject ends exec; otherwise the
            // test would hang.
            if (dialog.isVisible())
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
        });
        return dialog.exec();
    }

    // Every visible label and button gets at least its size hint and lies in the dialog.
    static void ExpectNothingClipped(QWidget& w, const std::string& name) {
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // isVisibleTo asks whether the child would show with its dialog, and the window test
            // leaves out children that are windows of their own.
            if (!c->isVisibleTo(&w) || c->window() != &w)
                continue;
            const bool text = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c);
            // A label that wraps may be narrower than its size hint without losing text, so it is
            // not measured.
            if (!text || (qobject_cast<QLabel*>(c) && qobject_cast<QLabel*>(c)->wordWrap()))
                continue;
            EXPECT_GE(c->width(), c->sizeHint().width())
                << name << ": " << c->metaObject()->className() << " '" << c->objectName().toStdString() << "' "
                << (qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text().toStdString()
                                             : qobject_cast<QAbstractButton*>(c)->text().toStdString());
            // The position is mapped to the dialog because a child's own coordinates are relative
            // to its parent, which may be a nested frame.
            const QRect inWindow(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(inWindow)) << name << ": " << c->objectName().toStdString();
        }
    }
    static void Render(QWidget& w, const std::string& name) {
        w.show();
        // The layout has to settle before anything is measured or grabbed.
        QApplication::processEvents();
        ExpectNothingClipped(w, name);
        w.grab().save(QString::fromStdString(RenderDir() + "/" + name + ".png"));
    }
    void LargeFont() {
        // Scales the saved font, not the current one, so a second call would not enlarge it again.
        QFont f = DefaultFont;
        f.setPointSizeF(f.pointSizeF() * 1.25);
        QApplication::setFont(f);
        Grid.setFont(f);
    }

    // The order of these members matters: they are built from top to bottom, and Options refers
    // into Profile while Figures and Grid refer to Model. They are destroyed the other way round,
    // grid first.
    QFont DefaultFont = QApplication::font();
    TAppProfile Profile;
    TOptions& Options;
    TMarketModel Model;
    TProfitFigures Figures;
    TMarketView Grid{Model};
};

}  // namespace

TEST_F(BetDialogs, AmendingEnablesEitherOddsOrStake) {
    TSingleBetConfirmForm f(Grid, Options, Single(TConfirmMode::Amend, Line(3.0, 10, btBack)));
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(f.windowTitle(), "Amend Bet");
    // An amendment without a change has nothing to send; changing the stake enables submitting and
    // locks the odds, and setting the old stake again undoes both.
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    f.edStake->SetValue(12);
    EXPECT_FALSE(f.edOdds->isEnabled());
    EXPECT_TRUE(f.btnSubmit->isEnabled());
    f.edStake->SetValue(10);
    EXPECT_TRUE(f.edOdds->isEnabled());
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    // Column 6 is the best lay, next to the second-best lay in column 7 used below.
    PickFromStrip(f.plSelection, 6, Grid);
    EXPECT_EQ(f.Logic().Side(), btBack) << "amending never changes the side";

    TSingleBetConfirmForm pending(Grid, Options, Single(TConfirmMode::Pending, Line(3.0, 10, btBack)));
    EXPECT_EQ(pending.btnSubmit->text(), "&Ok");
    EXPECT_TRUE(pending.btnSubmit->isEnabled());
}

TEST_F(BetDialogs, LayPriceFromTheStripTurnsABackIntoALay) {
    TSingleBetConfirmForm f(Grid, Options, Single(TConfirmMode::Normal, Line(3.0, 10, btBack)));
    f.show();
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    EXPECT_EQ(f.windowTitle(), "Single Bet Confirmation");
    EXPECT_EQ(f.lbPLIfWin->text().toStdString(), Pound + "20.00");
    EXPECT_EQ(f.lbPLIfLose->text().toStdString(), "-" + Pound + "10.00");
    PickFromStrip(f.plSelection, 7, Grid);  // second-best lay, 3.1
    EXPECT_EQ(f.Logic().Side(), btLay);
    EXPECT_DOUBLE_EQ(f.edOdds->Value(), 3.1);
    EXPECT_EQ(f.pnBet->palette().color(QPalette::Window), LayRowColour());
    // These two labels speak of the bet, not the selection: a lay of 10 at 3.1 loses 2.1 x 10 = 21
    // when the selection wins.
    EXPECT_EQ(f.lbPLIfLose->text().toStdString(), "-" + Pound + "21.00");
    TOrderLine out;
    ASSERT_TRUE(ParseOrderLine(f.ResultLine(), out));
    EXPECT_EQ(out.Side, btLay);
    EXPECT_DOUBLE_EQ(out.Price, 3.1);
}

TEST_F(BetDialogs, DualLockOffsetMovesTheLayOddsAndShowsTheFigures) {
    Options.LockOffset = true;
    Options.ManualOffset = 2;
    Options.ManualSmartBets = false;
    TDualBetConfirmForm f(Grid, Options, Dual(3.2, 3.0));
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(f.windowTitle(), "Dual Bet Confirmation");
    // A lay row of 10 at 3.0: -20.00 if the selection wins, 10.00 if it loses.
    EXPECT_EQ(f.lbLayPLIfWin->text().toStdString(), "-" + Pound + "20.00");
    EXPECT_EQ(f.lbLayPLIfLose->text().toStdString(), Pound + "10.00");
    // Back of 10 at 3.2 and lay of 10 at 3.0: 22 - 20 = 2 if the selection wins, -10 + 10 = 0 if
    // it loses.
    EXPECT_EQ(f.lbTotalPLIfWin->text().toStdString(), Pound + "2.00");
    EXPECT_EQ(f.lbTotalPLIfLose->text().toStdString(), Pound + "0.00");

    f.edBackOdds->setFocus();
    // The keys go to the line edit inside the odds box, as a user's typing would; selecting its
    // text first makes 4.5 replace the old odds.
    auto* line = f.edBackOdds->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClicks(line, "4.5");
    f.edBackStake->setFocus();  // leaving the box commits
    EXPECT_DOUBLE_EQ(f.edLayOdds->Value(), 4.3) << "two ticks of 0.1 below 4.5";
    EXPECT_TRUE(f.lbBackName->font().underline());
    EXPECT_FALSE(f.lbLayName->font().underline());

    f.chkLockOffset->setChecked(false);
    EXPECT_FALSE(Options.LockOffset) << "the choice is stored";
    EXPECT_FALSE(f.edOffset->isEnabled());
    f.chkPlaceConsecutively->setChecked(false);
    EXPECT_FALSE(f.rbLayWhenBackMatched->isEnabled());

    TDualConfirm wrong = Dual(3.0, 2.98);
    wrong.LayLine = Line(2.98, 10, btLay, 502);
    EXPECT_THROW(ExecuteDualBetConfirm(nullptr, Grid, Options, wrong), std::exception);
}

TEST_F(BetDialogs, GridShowsWhatIfWhileOpenAndClearsItOnEveryClose) {
    // No dialog and no bets yet, so the line is empty; the later checks for an empty line compare
    // with this state.
    EXPECT_EQ(GridLine(1), "");
    struct Case {
        const char* Name;
        std::function<void(QDialog&)> Close;
        bool Accepted;
    };
    const std::vector<Case> cases = {
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"Cancel", [](QDialog& d) { d.findChild<QPushButton*>("btnCancel")->click(); }, false},
        {"Enter",
         [](QDialog& d) {
             // Enter goes to the widget with the focus, as from a keyboard, and to the dialog
             // itself if nothing has it.
             QWidget* focus = QApplication::focusWidget();
             EXPECT_NE(focus, nullptr);
             QTest::keyClick(focus ? focus : &d, Qt::Key_Return);
         },
         true},
        {"Submit", [](QDialog& d) { d.findChild<QPushButton*>("btnSubmit")->click(); }, true},
    };
    for (const Case& c : cases) {
        TSingleBetConfirmForm f(Grid, Options, Single(TConfirmMode::Normal, Line(3.0, 10, btBack)));
        std::string during;
        const int result = RunModal(f, [&] {
            // Read inside the modal loop, because the figures are gone once exec returns.
            during = GridLine(1);
            c.Close(f);
        });
        // Back 10 at 3.0 on row 0: every other row loses 10.
        EXPECT_EQ(during, "\xC2\xBB -" + Pound + "10.00") << c.Name;
        EXPECT_EQ(result == QDialog::Accepted, c.Accepted) << c.Name;
        // The dialog object still exists here, so it is closing that has to clear the bets, not
        // its destructor.
        EXPECT_FALSE(Model.HasWhatIfBets()) << c.Name;
        EXPECT_EQ(GridLine(1), "") << c.Name;
    }

    // The dutching dialog likewise.
    {
        TBetItemsSession session{Pound, 2.0};
        TDutchingConfirmForm d(Grid, Options, session, btBack, Model.EventName);
        std::string during;
        RunModal(d, [&] {
            during = GridLine(0);
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_NE(during.find("\xC2\xBB"), std::string::npos);
        EXPECT_FALSE(Model.HasWhatIfBets());
    }
}

TEST_F(BetDialogs, EnterSendsTheEditedLineAndTabOrderFollowsTheRow) {
    TSingleConfirm s = Single(TConfirmMode::Normal, Line(3.0, 10, btBack));
    TSingleBetConfirmForm f(Grid, Options, s);
    std::vector<QString> order;
    const int result = RunModal(f, [&] {
        QWidget* w = f.edOdds;
        w->setFocus();
        // Each round records the focused widget before Tab moves on, so five rounds give five
        // stops beginning with the odds.
        for (int i = 0; i < 5; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // A numeric edit has the focus in its inner line edit.
            if (focus && qobject_cast<QAbstractSpinBox*>(focus->parentWidget()))
                focus = focus->parentWidget();
            order.push_back(focus ? focus->objectName() : "");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        f.edStake->setFocus();
        auto* line = f.edStake->findChild<QLineEdit*>();
        line->selectAll();
        QTest::keyClicks(line, "25");
        QTest::keyClick(line, Qt::Key_Return);  // commits the stake and submits
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(order, (std::vector<QString>{"edOdds", "edStake", "rbCancel", "btnSubmit", "btnCancel"}));
    TOrderLine out;
    ASSERT_TRUE(ParseOrderLine(f.ResultLine(), out));
    EXPECT_DOUBLE_EQ(out.Stake, 25);
}

// Page keys in the price or the stake, and a wheel passing over them, leave
// the bet as it was: Enter sends the line unchanged.
TEST_F(BetDialogs, PageKeysAndAPassingWheelLeaveThePriceAndTheStake) {
    TSingleConfirm s = Single(TConfirmMode::Normal, Line(3.0, 10, btBack));
    TSingleBetConfirmForm f(Grid, Options, s);
    const int result = RunModal(f, [&] {
        for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(f.edOdds),
                                      static_cast<QAbstractSpinBox*>(f.edStake)}) {
            box->setFocus();
            // Two steps up and one down: if the keys worked, a net change would remain instead of
            // cancelling out.
            for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown})
                QTest::keyClick(QApplication::focusWidget(), key);
        }
        // The stake has the focus; the wheel goes over the price.
        const QPointF at(f.edOdds->width() / 2.0, f.edOdds->height() / 2.0);
        // An angle delta of 360 is three notches of an ordinary wheel, at 120 each. It is sent
        // straight to the price box, which does not have the focus.
        QWheelEvent wheel(at, f.edOdds->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.edOdds, &wheel);
        EXPECT_DOUBLE_EQ(f.edOdds->Value(), 3.0);
        EXPECT_DOUBLE_EQ(f.edStake->Value(), 10);
        QTest::keyClick(f.edStake->findChild<QLineEdit*>(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    TOrderLine out;
    ASSERT_TRUE(ParseOrderLine(f.ResultLine(), out));
    EXPECT_DOUBLE_EQ(out.Price, 3.0);
    EXPECT_DOUBLE_EQ(out.Stake, 10);
}

TEST_F(BetDialogs, F1AndHelpOpenEachDialogsTopic) {
    TSingleBetConfirmForm single(Grid, Options, Single(TConfirmMode::Normal, Line(3.0, 10, btBack)));
    TDualBetConfirmForm dual(Grid, Options, Dual(3.0, 2.98));
    TCloseTradeConfirm sl;
    sl.Row = 0;
    sl.OrderLine = Line(3.1, 5, btLay);
    TStopLossConfirmForm stop(Grid, Options, sl);
    TBetItemsSession session{Pound, 2.0};
    TDutchingConfirmForm dutch(Grid, Options, session, btBack, Model.EventName);
    TMultiBetConfirmForm multi(Grid, Options, session, btBack, Model.EventName);
    const std::pair<QWidget*, QString> dialogs[] = {
        {&single, "SingleBetConfirmationDialog.htm"}, {&dual, "DualBetConfirmationDialog.htm"},
        {&stop, "StopLossConfirmationDialog.htm"},    {&dutch, "DutchingConfirmationDialog.htm"},
        {&multi, "MultiBetConfirmForm.htm"},
    };
    for (auto [dialog, topic] : dialogs) {
        // Checks that the topic resolves to a page before the window is opened with it.
        EXPECT_FALSE(THelpWindow::TopicPath(topic).isEmpty()) << topic.toStdString();
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_F1);
        THelpWindow* help = nullptr;
        // F1 returns no pointer, so the help window is searched for among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = dynamic_cast<THelpWindow*>(w))
                help = h;
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->CurrentTopic().endsWith(topic)) << help->CurrentTopic().toStdString();
        help->close();
        QApplication::processEvents();
        dialog->hide();
    }
}

// Refreshes run behind the Close Trade confirmation: once its trade is gone
// the dialog says so and cannot be submitted; edits read nothing of it.
TEST_F(BetDialogs, CloseTradeConfirmationSaysWhenItsTradeHasClosed) {
    auto pair = std::make_unique<TTradingPair>();
    TSingleBet& b = pair->BackBets.Add().SingleBets.Add();
    b.BidType = btBack, b.Odds = 3.0, b.Stake = 10, b.Matched = true;
    TCloseTradeConfirm sl;
    sl.Row = 0;
    // 9.68 is the stake that levels the trade at 3.1: 3.0 x 10 / 3.1 = 9.677.
    sl.OrderLine = Line(3.1, 9.68, btLay);
    // The dialog gets a callback instead of a pointer. It captures the unique_ptr by reference, so
    // once the pair is reset it returns null, and the dialog can tell that the trade is gone.
    sl.Pair = [&pair]() -> const TTradingPair* { return pair.get(); };
    Options.SLSmartBets = true;
    TStopLossConfirmForm f(Grid, Options, sl);
    f.show();
    auto* gone = f.findChild<QLabel*>("lbTradeGone");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isVisible());
    EXPECT_TRUE(f.btnSubmit->isEnabled());

    pair.reset();  // a refresh frees the trade
    // The edit makes the dialog ask for the trade again. Levelling at 3.2 would give 30 / 3.2 =
    // 9.38, so a stake still at 9.68 shows that nothing was sized from the freed trade.
    f.edOdds->SetValue(3.2);  // Smart Bets would size the stake from it
    EXPECT_TRUE(gone->isVisible());
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    EXPECT_DOUBLE_EQ(f.edStake->Value(), 9.68);  // left as it was
    // Enter must not get past the disabled Submit button.
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_NE(f.result(), QDialog::Accepted);
}

TEST_F(BetDialogs, DutchingSwapTakesTheNeighbouringPriceAndPlaceTotalsShow) {
    // The market kind is set before the dialog is built, as it decides what the dialog offers:
    // here totals by number placed and no required profit.
    Model.PlaceMarket = true;
    Model.NumberOfWinners = 2;
    TBetItemsSession session{Pound, 2.0};
    TDutchingConfirmForm f(Grid, Options, session, btBack, Model.EventName);
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(f.windowTitle(), "Dutching Confirmation");
    ASSERT_EQ(f.FrameCount(), 3);
    TBetItemFrame* first = f.Frame(0);
    EXPECT_DOUBLE_EQ(first->edOdds->Value(), 3.0);
    first->chkSwap->click();
    EXPECT_DOUBLE_EQ(first->edOdds->Value(), 3.05) << "one tick above the best back price";
    EXPECT_EQ(f.chkSwapAll->checkState(), Qt::PartiallyChecked);
    first->chkSwap->click();
    EXPECT_DOUBLE_EQ(first->edOdds->Value(), 3.0);
    EXPECT_FALSE(f.rbRequiredProfit->isEnabled()) << "a place market dutches a stake";
    EXPECT_TRUE(f.lvTotals->isVisibleTo(&f));
    EXPECT_EQ(f.lvTotals->headerItem()->text(2), "2 selections placed");
    // With no row selected there is nothing to submit, and no what-if bet may be left in the
    // market.
    f.btnSelectNone->click();
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    EXPECT_FALSE(Model.HasWhatIfBets());
}

TEST_F(BetDialogs, BackAllSetStakeFillsTheRowsAndTheTotal) {
    TBetItemsSession session{Pound, 2.0};
    TMultiBetConfirmForm f(Grid, Options, session, btBack, Model.EventName);
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_FALSE(f.btnSubmit->isEnabled());
    // Clicking takes row 1 out, which leaves two of three rows: 2 x 10 = 20 and two order lines.
    f.Frame(1)->chkSelected->click();
    f.edStake->SetValue(10);
    f.btnSetStake->click();
    EXPECT_EQ(f.lbTotalStake->text().toStdString(), Pound + "20");
    EXPECT_TRUE(f.btnSubmit->isEnabled());
    EXPECT_DOUBLE_EQ(Options.MultiBetStake, 10);
    EXPECT_EQ(SplitLines(f.Logic().OrderText(0)).size(), 2u);
}

TEST_F(BetDialogs, ParametersGroupCommitsFinishedValuesOnly) {
    // Stored before the group is built, since the box takes its text from the options then.
    Options.ManualBackStake = 15;
    TParametersGroup g(Options);
    int changes = 0;
    // Counts the signal, to show that a whole typed entry is reported once and not for each key.
    QObject::connect(&g, &TParametersGroup::OptionChanged, [&] { ++changes; });
    EXPECT_EQ(g.objectName(), "grpParameters");
    EXPECT_EQ(g.title(), "Parameters");
    EXPECT_EQ(g.chkManualConfirm->toolTip(), "Confirm Bet before Placing");
    EXPECT_EQ(g.chkUseKeepBets->text(), "Use \"Keep Bets\"");
    g.show();
    QApplication::setActiveWindow(&g);
    auto* line = g.edManualBackStake->findChild<QLineEdit*>();
    EXPECT_EQ(line->text(), "15");
    g.edManualBackStake->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, "1");
    EXPECT_DOUBLE_EQ(Options.ManualBackStake, 15) << "half-typed: nothing stored";
    QTest::keyClicks(line, "2x");
    EXPECT_EQ(line->text(), "12") << "letters are refused";
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Options.ManualBackStake, 12);
    EXPECT_EQ(changes, 1);

    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    g.edManualLayStake->setFocus();  // leaving an empty box keeps the value
    EXPECT_EQ(line->text(), "12");
    EXPECT_DOUBLE_EQ(Options.ManualBackStake, 12);

    g.edRefreshTime->SetValue(0.1);
    EXPECT_DOUBLE_EQ(Options.ManualTimeInterval, 0.2) << "clamped to its range";
    EXPECT_FALSE(g.edManualOffset->isEnabled());
    g.chkManualTrading->click();
    EXPECT_TRUE(Options.ManualTrading);
    EXPECT_TRUE(g.edManualOffset->isEnabled());
    // 150 is above the range and is cut to 99, the same way 0.1 was raised to 0.2.
    g.edSafety->SetValue(150);
    EXPECT_EQ(Options.Safety, 99);

    // Saved: a fresh options object on the same store reads the values.
    Profile.Store->Flush();
    // Reads through the same store into another object, so values that were set just in the live
    // options would be missing.
    TOptions again(Profile.Store, std::make_shared<TNoVault>());
    again.Load();
    EXPECT_DOUBLE_EQ(again.ManualBackStake, 12);
    EXPECT_EQ(again.Safety, 99);
    EXPECT_TRUE(again.ManualTrading);
}

TEST_F(BetDialogs, RendersAtDefaultAndLargerFont) {
    Options.ManualTrading = true;
    // A trade with an unmatched lay and a pending back, for the close-trade dialog.
    TTradingPair pair;
    {
        TSingleBet& b = pair.BackBets.Add().SingleBets.Add();
        b.BidType = btBack, b.Odds = 3.0, b.Stake = 10, b.Matched = true;
        TSingleBet& l = pair.LayBets.Add().SingleBets.Add();
        l.BidType = btLay, l.Odds = 2.9, l.Stake = 4, l.Matched = false;
    }
    // The default font has to come first: LargeFont stays in force until the fixture is destroyed.
    for (const char* suffix : {"", "-125"}) {
        if (std::string(suffix) == "-125")
            LargeFont();
        const std::string s = suffix;
        {
            TParametersGroup g(Options);
            g.resize(g.sizeHint());
            Render(g, "parameters-group" + s);
        }
        {
            TSingleBetConfirmForm f(Grid, Options, Single(TConfirmMode::Normal, Line(3.0, 10, btBack)));
            Render(f, "single-bet-confirm" + s);
            TSingleBetConfirmForm a(Grid, Options, Single(TConfirmMode::Amend, Line(3.05, 12.5, btLay)));
            // A changed stake puts the amend dialog in its edited state, with the odds locked.
            a.edStake->SetValue(15);
            Render(a, "single-bet-amend" + s);
        }
        {
            TDualBetConfirmForm f(Grid, Options, Dual(3.0, 2.98));
            Render(f, "dual-bet-confirm" + s);
        }
        {
            TCloseTradeConfirm sl;
            sl.Row = 0;
            sl.OrderLine = Line(3.05, 6.5, btLay);
            // The pair is a local of the test and outlives the dialog, so the address stays valid.
            sl.Pair = [&pair]() -> const TTradingPair* { return &pair; };
            sl.HasPendingBet = true;
            sl.PendingBet.BidType = btLay, sl.PendingBet.Odds = 2.8, sl.PendingBet.Stake = 5;
            sl.SelectionName = "Red Rum";
            sl.EventName = Model.EventName;
            Options.ShowStopLossDlgPriceData = true;
            TStopLossConfirmForm f(Grid, Options, sl);
            Render(f, "close-trade-confirm" + s);
        }
        TBetItemsSession session{Pound, 2.0};
        {
            Options.DutchingType = dtRequiredProfit;
            TDutchingConfirmForm f(Grid, Options, session, btBack, Model.EventName);
            Render(f, "dutching-confirm" + s);
            // Two rows at 2.0 take 1/2 + 1/2 = 100% of the book and the third at 5.0 adds 20%,
            // which puts a required profit out of reach; at 3.0, 4.0 and 5.0 the sum was about
            // 78%.
            f.Frame(0)->edOdds->SetValue(2.0);
            f.Frame(1)->edOdds->SetValue(2.0);
            Render(f, "dutching-exceeded" + s);
        }
        {
            Model.PlaceMarket = true;
            Model.NumberOfWinners = 2;
            TDutchingConfirmForm f(Grid, Options, session, btBack, Model.EventName);
            Render(f, "dutching-place" + s);
            // Put back because the same model serves the dialogs after this and the second pass.
            Model.PlaceMarket = false;
        }
        {
            TMultiBetConfirmForm f(Grid, Options, session, btLay, Model.EventName);
            f.Frame(0)->chkSelected->click();
            f.Frame(0)->edStake->SetValue(5);
            Render(f, "multi-bet-confirm" + s);
        }
        {
            // This dialog stays open while the grid is rendered, since its bet is what gives the
            // grid the what-if figures.
            TSingleBetConfirmForm f(Grid, Options, Single(TConfirmMode::Normal, Line(3.0, 10, btBack)));
            f.show();
    QApplication::setActiveWindow(&f);
            Grid.show();
            QApplication::processEvents();
            Render(Grid, "grid-what-if" + s);
            Grid.hide();
        }
    }
}
