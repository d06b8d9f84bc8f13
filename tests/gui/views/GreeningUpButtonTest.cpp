// The green-up button and the grid's green-up cells: caption, colours,
// clicks only on a row that has a button.
#include "gui/views/GreeningUpButton.h"
#include "gui/views/frGrid.h"

#include "support/TestUtil.h"
#include "core/exchange/BFParseUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace torvex;
using namespace torvex::test;

// Follows the caption through its cases: zero or a gain is green, a loss is red with the minus
// before the currency sign, and a disabled button is grey whatever its figure. Trailing zeros are
// dropped, so 2 reads "2" and -1.5 reads "1.5" after the sign.
TEST(GreeningUpButton, CaptionFollowsTheResultAndTheState) {
    const std::string pound = "\xC2\xA3";
    QWidget strip;
    auto* h = new QHBoxLayout(&strip);
    auto* up = new TGreeningUpButton(&strip);
    auto* down = new TGreeningUpButton(&strip);
    auto* off = new TGreeningUpButton(&strip);
    for (auto* b : {up, down, off}) {
        b->SetCurrencySign(pound);
        h->addWidget(b);
    }
    EXPECT_EQ(up->Caption(), (TPLRun{pound + "0", TPLColour::Green}));
    up->SetFuturePL(2);
    down->SetFuturePL(-1.5);
    off->SetFuturePL(3.25);
    off->setEnabled(false);
    EXPECT_EQ(up->Caption(), (TPLRun{pound + "2", TPLColour::Green}));
    EXPECT_EQ(down->Caption(), (TPLRun{"-" + pound + "1.5", TPLColour::Red}));
    EXPECT_EQ(off->Caption(), (TPLRun{pound + "3.25", TPLColour::GrayText}));
    strip.show();
    QApplication::processEvents();
    strip.grab().save(QString::fromStdString(RenderDir() + "/greening-up-buttons.png"));
}

TEST(GridGreenUp, ClickReachesTheOwnerOnlyWhereAButtonShows) {
    TMarketModel model;
    const char* names[] = {"Arsenal", "Chelsea", "The Draw"};
    for (int i = 0; i < 3; ++i) {
        auto c = std::make_unique<TContender>();
        c->SelectionId = 1 + i;
        c->Name = names[i];
        c->SetBackPrice(2.5, 100);
        c->SetLayPrice(2.52, 100);
        model.AddContender(std::move(c));
    }
    // Back 10 at 3.0 and lay 5 at 2.5 on Arsenal: only its row has a button
    // (with two runners the other could close the position too).
    TProfitFigures figures(model);
    figures.CurrencySymbol = "\xC2\xA3";
    TBetRecord back, lay;
    back.BetId = 1;
    back.SelectionId = 1;
    back.Price = 3.0;
    back.Stake = 10;
    // Copying keeps the selection id, so both bets lie on the same runner; the fields that differ
    // are set after it.
    lay = back;
    lay.BetId = 2;
    lay.Side = btLay;
    lay.Price = 2.5;
    lay.Stake = 5;
    // If Arsenal wins the bets make 20 - 7.5 = 12.5, otherwise -10 + 5 = -5. Laying 17.5 / 2.52,
    // about 6.94, on Arsenal levels both at about 1.94.
    figures.SetMatchedBets({back, lay});
    TGridFrame frame(model);
    frame.resize(640, 33 + 3 * 34 + 20);
    TMarketView* v = frame.Grid();
    v->SetFigures(&figures);
    std::vector<int> clicks;
    QObject::connect(v, &TMarketView::GreenUpClicked, [&](int row) { clicks.push_back(row); });
    frame.show();
    QApplication::processEvents();
    const auto cols = v->GetColumnBounds();
    for (int row : {0, 1, 2}) {
        // The middle of the second column, 17 pixels below the row's top. There is no scroll
        // offset in the sum, so it holds while the grid stands at its top.
        const QPoint p(cols[1].Left + cols[1].Width / 2, row * TMarketView::RowHeight + 17);
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
    }
    // All three rows were pressed at the same place in the column; the two without a button must
    // report nothing.
    EXPECT_EQ(clicks, std::vector<int>{0});
    frame.grab().save(QString::fromStdString(RenderDir() + "/grid-green-up.png"));
}
