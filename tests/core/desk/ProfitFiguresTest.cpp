// The grid's profit figures from the matched bets text: market P&L per row,
// the position on one selection, the P&L line and the green-up bet.
#include "core/desk/ProfitFigures.h"

#include "core/exchange/BFParseUtils.h"

#include "support/BetText.h"

#include <gtest/gtest.h>

using namespace torvex;
using torvex::test::Bet;

namespace {

const std::string Pound = "\xC2\xA3";

struct ProfitFiguresTest : ::testing::Test {
    TMarketModel Model;
    TProfitFigures Figures{Model};

    void Rows(int count, int winners = 1) {
        Model.ClearContenders();
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = 101 + i;
            c->Name = std::string(1, static_cast<char>('A' + i));
            c->SetBackPrice(2.48, 100);
            c->SetLayPrice(2.5, 100);
            Model.AddContender(std::move(c));
        }
        Model.NumberOfWinners = winners;
        Model.PlaceMarket = winners > 1;
        Figures.CurrencySymbol = Pound;
        Figures.MinStake = 0.5;
    }
    const TContender& Row(int i) const { return *Model.Contenders(i); }
    // The matched bets as the bets refresh reads them from the exchange's text.
    void SetBets(const std::string& text) { Figures.SetMatchedBets(ParseBetRecords(text)); }
};

}  // namespace

TEST_F(ProfitFiguresTest, WinMarketMovesEveryRowPlaceMarketOnlyTheBetsOwn) {
    Rows(3);
    const std::string text = Bet(1, 101, 3.0, 10, btBack) + "\r\n" + Bet(2, 102, 2.0, 10, btLay) +
                             "\r\nnot a bet record\r\n";
    SetBets(text);
    EXPECT_DOUBLE_EQ(Row(0).ProfitLoss, 30);   // 20 + 10
    EXPECT_DOUBLE_EQ(Row(1).ProfitLoss, -20);  // -10 - 10
    EXPECT_DOUBLE_EQ(Row(2).ProfitLoss, 0);    // -10 + 10

    Rows(3, 3);
    Figures.Apply();
    EXPECT_DOUBLE_EQ(Row(0).PlaceProfitLoss1, 20);
    EXPECT_DOUBLE_EQ(Row(0).PlaceProfitLoss2, -10);
    EXPECT_DOUBLE_EQ(Row(1).PlaceProfitLoss1, -10);
    EXPECT_DOUBLE_EQ(Row(1).PlaceProfitLoss2, 10);
    EXPECT_DOUBLE_EQ(Row(2).PlaceProfitLoss1, 0);
    EXPECT_DOUBLE_EQ(Row(0).ProfitLoss, 0);

    // A market change empties the text: every figure goes back to zero.
    SetBets("");
    EXPECT_DOUBLE_EQ(Row(0).PlaceProfitLoss1, 0);
    EXPECT_DOUBLE_EQ(Row(1).PlaceProfitLoss2, 0);
}

TEST_F(ProfitFiguresTest, PLLineShowsOnlyOnceSomeRowHasAFigure) {
    Rows(3);
    EXPECT_TRUE(Figures.PLRuns(0).empty());
    SetBets(Bet(1, 101, 3.0, 10, btBack) + "\r\n" + Bet(2, 101, 2.0, 20, btLay));
    // Back 10 at 3 and lay 20 at 2 on A: A +20 - 20 = 0, the others -10 + 20 = 10.
    EXPECT_EQ(Figures.PLRuns(0), (TPLRuns{{Pound + "0.00", TPLColour::Green}}));
    EXPECT_EQ(Figures.PLRuns(1), (TPLRuns{{Pound + "10.00", TPLColour::Green}}));
    EXPECT_TRUE(Figures.PLRuns(7).empty());

    // Net of 5 % commission; a loss shows unchanged.
    Model.Comission = 5;
    Figures.NetPL = true;
    EXPECT_EQ(Figures.PLRuns(1), (TPLRuns{{Pound + "9.50", TPLColour::Green}}));
    Figures.NetPL = false;

    // A prospective lay of 10 at 4 on B: B -30, the others +10.
    Model.RecalcWhatIf({{102, -30, 10}});
    EXPECT_EQ(CaptionOf(Figures.PLRuns(1)), Pound + "10.00 \xC2\xBB -" + Pound + "20.00");
    EXPECT_EQ(Figures.PLRuns(1).back().Colour, TPLColour::Red);
    Figures.ShowWhatIf = false;
    EXPECT_EQ(CaptionOf(Figures.PLRuns(1)), Pound + "10.00");

    Model.AHMarket = true;
    Figures.Apply();
    EXPECT_TRUE(Figures.PLRuns(1).empty());
    EXPECT_DOUBLE_EQ(Row(1).ProfitLoss, 0);
}

TEST_F(ProfitFiguresTest, PlaceMarketLineIsThePairOfTheRow) {
    Rows(4, 2);
    SetBets(Bet(1, 102, 4.0, 5, btLay));
    EXPECT_TRUE(Figures.PLRuns(0).empty());
    EXPECT_EQ(Figures.PLRuns(1), (TPLRuns{{"-" + Pound + "15.00", TPLColour::Red},
                                          {",", TPLColour::WindowText},
                                          {Pound + "5.00", TPLColour::Green}}));
}

TEST_F(ProfitFiguresTest, PositionCountsOnlyTheSelectionsOwnMatchedBets) {
    Rows(3);
    SetBets(Bet(1, 101, 3.0, 10, btBack) + "\r\n" + Bet(2, 101, 4.0, 5, btLay) +
                           "\r\n" + Bet(3, 102, 2.0, 10, btLay));
    double w = 0, l = 0;
    Figures.OnGetSelectionPL(0, w, l);
    EXPECT_DOUBLE_EQ(w, 20 - 15);
    EXPECT_DOUBLE_EQ(l, -10 + 5);
    w = l = 7;
    Figures.OnGetSelectionPL(9, w, l);  // no such row: left alone
    EXPECT_DOUBLE_EQ(w, 7);
}

TEST_F(ProfitFiguresTest, GreenUpClosesTheRowsPosition) {
    // Three runners: the position of A alone. Back 10 at 3.0, best lay 2.5:
    // lay 12.00 locks in 2 whichever way it goes.
    Rows(3);
    SetBets(Bet(1, 101, 3.0, 10, btBack));
    TGreenUpInfo info;
    ASSERT_TRUE(Figures.GreenUpInfo(0, info));
    EXPECT_EQ(info.Side, btLay);
    EXPECT_DOUBLE_EQ(info.Odds, 2.5);
    EXPECT_DOUBLE_EQ(info.Stake, 12);
    EXPECT_DOUBLE_EQ(info.FuturePL, 2);
    TPLRun caption;
    ASSERT_TRUE(Figures.GreenUpCaption(0, caption));
    EXPECT_EQ(caption, (TPLRun{Pound + "2", TPLColour::Green}));
    // B and C hold no bet of their own.
    EXPECT_FALSE(Figures.GreenUpCaption(1, caption));
    EXPECT_FALSE(Figures.GreenUpInfo(5, info));

    // A symbol of more than one character stays off the button.
    Figures.CurrencySymbol = "HK$";
    ASSERT_TRUE(Figures.GreenUpCaption(0, caption));
    EXPECT_EQ(caption.Text, "2");

    Model.Suspended = true;
    EXPECT_FALSE(Figures.GreenUpCaption(0, caption));
}

TEST_F(ProfitFiguresTest, TwoRunnersGreenTheMarketFigures) {
    // Two runners: the position is the row's figure against the other's, so a
    // bet on B alone gives A a button too.
    Rows(2);
    SetBets(Bet(1, 102, 3.0, 10, btBack));  // A -10, B +20
    TGreenUpInfo info;
    ASSERT_TRUE(Figures.GreenUpInfo(0, info));
    EXPECT_EQ(info.Side, btBack);  // A loses if it wins: back it
    EXPECT_DOUBLE_EQ(info.Odds, 2.48);
    ASSERT_TRUE(Figures.GreenUpInfo(1, info));
    EXPECT_EQ(info.Side, btLay);
}
