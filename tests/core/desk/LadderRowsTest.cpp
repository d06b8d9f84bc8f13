// The rules of one ladder's cells, strip and gestures, read from typed rows
// without a window: colours, texts, centring, the side of each column, and
// which drags and clicks turn into commands.
#include "core/desk/LadderRows.h"

#include "core/exchange/OddsRangeUtils.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

// A ladder's rows with every rung and nothing on it.
TLadderRows Empty() {
    // Only the price of each rung is set; the rest keeps its defaults, among them ShowTraded,
    // which is off. Row i holds the i-th price of LadderRungPrices.
    TLadderRows r;
    r.Visible = true;
    r.SelectionId = 50000001;
    for (double p : LadderRungPrices())
        r.Rungs.push_back({.Price = p});
    return r;
}

// The price must be a rung of the ladder, since a failed EXPECT does not stop the indexing below
// it. The reference points into r.Rungs and ends when r is assigned anew.
TLadderRung& At(TLadderRows& r, double price) {
    const int row = LadderRowOfPrice(r, price);
    EXPECT_GE(row, 0) << price;
    return r.Rungs[static_cast<std::size_t>(row)];
}

}  // namespace

TEST(LadderRows, RungsRunFrom1000DownTo101AlongTheOddsLadder) {
    const std::vector<double> p = LadderRungPrices();
    ASSERT_GT(p.size(), 300u);
    EXPECT_DOUBLE_EQ(p.front(), 1000);
    EXPECT_DOUBLE_EQ(p.back(), 1.01);
    // Starts at the second rung because each is compared with the one above it: one tick up from
    // p[i] must give p[i - 1], so no rung is skipped or doubled.
    for (std::size_t i = 1; i < p.size(); ++i)
        ASSERT_EQ(CompareOdds(NextTick(false, p[i]), p[i - 1]), 0) << p[i];
    const TLadderRows r = Empty();
    EXPECT_EQ(LadderRowOfPrice(r, 1000), 0);
    EXPECT_EQ(LadderRowOfPrice(r, 1.01), static_cast<int>(p.size()) - 1);
    // A price slightly off a rung still finds it. The steps here are 0.02, so 2.51 lies midway
    // between 2.5 and 2.52 and finds none.
    EXPECT_EQ(LadderRowOfPrice(r, 2.5), LadderRowOfPrice(r, 2.5004));
    EXPECT_EQ(LadderRowOfPrice(r, 2.51), -1);  // not a price of the ladder above 2
}

TEST(LadderRows, NoPricesMarksNothingAndLeavesTheCentreAlone) {
    const TLadderRows r = Empty();
    // -1 stands for no row to centre on.
    EXPECT_EQ(LadderBestPricesRow(r), -1);
    for (int row = 0; row < static_cast<int>(r.Rungs.size()); ++row)
        for (int col : {1, 3}) {
            // Columns 1 and 3 must keep their plain colours: without prices, no cell may take a
            // best-price colour.
            const TLadderCell c = LadderCell(r, row, col);
            ASSERT_TRUE(c.Text.empty());
            ASSERT_TRUE(c.Fill == TLadderFill::Back || c.Fill == TLadderFill::Lay);
        }
}

TEST(LadderRows, CentreBetweenTheBestPricesOrOnTheOnlySide) {
    TLadderRows r = Empty();
    At(r, 2.5).Back = 10;
    EXPECT_EQ(LadderBestPricesRow(r), LadderRowOfPrice(r, 2.5));  // one back, no lay
    // The deeper back at 2.4 and the lay at 2.7 are there to show that only the best price of each
    // side counts.
    At(r, 2.4).Back = 10;
    At(r, 2.6).Lay = 10;
    At(r, 2.7).Lay = 10;
    // Between best back 2.5 and best lay 2.6: their rows differ by 5 (0.02 steps).
    EXPECT_EQ(LadderBestPricesRow(r), (LadderRowOfPrice(r, 2.5) + LadderRowOfPrice(r, 2.6)) / 2);
    // Starting afresh removes the backs, so that the lay is the only side.
    r = Empty();
    At(r, 3.0).Lay = 5;
    EXPECT_EQ(LadderBestPricesRow(r), LadderRowOfPrice(r, 3.0));
}

TEST(LadderRows, AmountColumnsTakeTheirSidesColoursAndReversedSwapsThem) {
    TLadderRows r = Empty();
    // The values go in by position: price, back, lay, three zeros, then the marks for best back
    // and best lay. A field added in the middle of TLadderRung would shift them.
    At(r, 2.5) = {2.5, 120, 0, 0, 0, 0, true, false};
    At(r, 2.2) = {2.2, 40, 0, 0, 0, 0, false, false};
    At(r, 2.6) = {2.6, 0, 80.5, 0, 0, 0, false, true};
    const int back = LadderRowOfPrice(r, 2.5), deep = LadderRowOfPrice(r, 2.2),
              lay = LadderRowOfPrice(r, 2.6);
    struct TCase {
        bool Reversed;
        int Row, Column;
        TLadderFill Fill;
        const char* Text;
    } cases[] = {
        {false, back, 1, TLadderFill::BestBack, "120"}, {false, deep, 1, TLadderFill::Back, "40"},
        {false, lay, 1, TLadderFill::Back, ""},         {false, lay, 3, TLadderFill::BestLay, "80.5"},
        {false, back, 3, TLadderFill::Lay, ""},         {true, back, 1, TLadderFill::BestLay, "120"},
        {true, deep, 1, TLadderFill::Lay, "40"},        {true, lay, 3, TLadderFill::BestBack, "80.5"},
        {true, back, 3, TLadderFill::Back, ""},         {false, back, 2, TLadderFill::Price, "2.5"},
        {false, back, 0, TLadderFill::White, ""},       {false, back, 5, TLadderFill::White, ""},
    };
    for (const auto& c : cases) {
        r.Reversed = c.Reversed;
        const TLadderCell cell = LadderCell(r, c.Row, c.Column);
        EXPECT_EQ(cell.Fill, c.Fill) << c.Reversed << " " << c.Row << " " << c.Column;
        EXPECT_EQ(cell.Text, c.Text) << c.Reversed << " " << c.Row << " " << c.Column;
    }
    EXPECT_TRUE(LadderCell(r, back, 2).Bold);
    EXPECT_EQ(LadderCell(r, 0, 2).Text, "1000");
    // A row above the first or below the last gives an empty cell, so callers may ask without
    // checking the range.
    EXPECT_EQ(LadderCell(r, -1, 2).Text, "");
    EXPECT_EQ(LadderCell(r, static_cast<int>(r.Rungs.size()), 2).Text, "");
}

TEST(LadderRows, OwnStakesShowOnTheirSideAndReversedSwapsTheColumns) {
    TLadderRows r = Empty();
    At(r, 4.0).OwnBack = 5 + 3;  // two bets at one price, summed by the feed
    At(r, 4.1).OwnLay = 2.5;
    const int b = LadderRowOfPrice(r, 4.0), l = LadderRowOfPrice(r, 4.1);
    EXPECT_TRUE(LadderCell(r, b, 0).OwnStake);
    EXPECT_EQ(LadderCell(r, b, 0).Text, "8");
    EXPECT_FALSE(LadderCell(r, b, 4).OwnStake);
    EXPECT_EQ(LadderCell(r, l, 4).Text, "2.5");
    // Unlike the book amounts, the user's own stakes do change places: the back stake moves from
    // column 0 to 4 and the lay stake from 4 to 0.
    r.Reversed = true;
    EXPECT_EQ(LadderCell(r, b, 4).Text, "8");
    EXPECT_FALSE(LadderCell(r, b, 0).OwnStake);
    EXPECT_EQ(LadderCell(r, l, 0).Text, "2.5");

    TBidType side = btBack;
    // The return value tells whether the column has a side at all. Columns 2 and 5 have none, in
    // either direction.
    const struct {
        int Column;
        bool Reversed, Has;
        TBidType Side;
    } sides[] = {{0, false, true, btBack}, {1, false, true, btBack}, {3, false, true, btLay},
                 {4, false, true, btLay},  {0, true, true, btLay},   {1, true, true, btLay},
                 {3, true, true, btBack},  {4, true, true, btBack},  {2, false, false, btBack},
                 {5, true, false, btBack}};
    for (const auto& s : sides) {
        EXPECT_EQ(LadderColumnSide(s.Column, s.Reversed, side), s.Has) << s.Column;
        // The side is compared only where the column has one.
        if (s.Has) {
            EXPECT_EQ(side, s.Side) << s.Column << s.Reversed;
        }
    }
}

TEST(LadderRows, TradedVolumeTextsBarsAndColours) {
    // Volumes are cut, not rounded: 999.6 stays 999 and does not become 1K.
    const struct {
        double Volume;
        const char* Text;
    } texts[] = {{1500, "1.5K"}, {999.6, "999"}, {1000, "1K"}, {12345, "12.3K"},
                 {0.4, "0"},     {2500000, "2.5M"}};
    for (const auto& t : texts)
        EXPECT_EQ(VolumeText(t.Volume), t.Text) << t.Volume;

    // Relative to the largest volume, or to the total.
    EXPECT_EQ(VolumeBarWidth(50, 100, 400, true, 30), 15);
    EXPECT_EQ(VolumeBarWidth(50, 100, 400, false, 30), 3);
    EXPECT_EQ(VolumeBarWidth(100, 100, 100, true, 30), 30);
    EXPECT_EQ(VolumeBarWidth(0, 100, 400, true, 30), 0);
    // A total of zero gives no bar, even when the width is measured against the largest volume.
    EXPECT_EQ(VolumeBarWidth(10, 100, 0, true, 30), 0);

    // The largest bar in the full colour; half of it halfway to white.
    EXPECT_EQ(VolumeBarColour(0x00FF00, 100, 100), 0x00FF00u);
    EXPECT_EQ(VolumeBarColour(0x00FF00, 50, 100), 0x80FF80u);  // 0 + 255 x 50 / 100 rounds to 128
    // 255 x 999 / 1000 is 254.7 and rounds to 255, so a very small volume is plain white.
    EXPECT_EQ(VolumeBarColour(0x00FF00, 1, 1000), 0xFFFFFFu);

    TLadderRows r = Empty();
    At(r, 3.0).Traded = 1500;
    const int row = LadderRowOfPrice(r, 3.0);
    EXPECT_EQ(LadderCell(r, row, 5).Text, "");  // "Traded Volume" unticked
    r.ShowTraded = true;
    EXPECT_EQ(LadderCell(r, row, 5).Text, "1.5K");
    // The cell carries the exact volume beside the shortened text.
    EXPECT_DOUBLE_EQ(LadderCell(r, row, 5).Volume, 1500);
}

TEST(LadderRows, InfoStripTexts) {
    const TInfoPanelStyle plain{wmType1, false, 200};
    TInfoPanelTexts t = InfoPanelTexts({}, plain);
    EXPECT_EQ(t.WoM, "+0%");  // all zero: equal sides
    EXPECT_EQ(t.WoMFill, TWoMFill::White);
    EXPECT_EQ(t.Probability, "");
    EXPECT_EQ(t.LastPrice, "");
    EXPECT_EQ(t.TotalMatched, "0");

    TInfoFigures f;
    f.LastPriceMatched = 2.5;
    f.TotalMatchedVolume = 1234567.6;
    f.BackAmt3 = 300;  // best back
    f.LayAmt1 = 100;   // best lay
    t = InfoPanelTexts(f, plain);
    // The difference is taken over the smaller side: (300 - 100) / 100 = 200 %. A larger back side
    // gives plus, a larger lay side minus.
    EXPECT_EQ(t.WoM, "+200%");
    EXPECT_EQ(t.WoMFill, TWoMFill::Lengthens);
    // The chance is 1 / 2.5 = 40 %. The total below is rounded to the nearest whole, unlike the
    // volume texts, which are cut.
    EXPECT_EQ(t.Probability, "40.00%");
    EXPECT_EQ(t.LastPrice, "2.50");
    EXPECT_EQ(t.TotalMatched, "1,234,568");
    // Below the threshold it stays white when highlighting is asked for.
    EXPECT_EQ(InfoPanelTexts(f, {wmType1, true, 250}).WoMFill, TWoMFill::White);
    std::swap(f.BackAmt3, f.LayAmt1);
    t = InfoPanelTexts(f, plain);
    EXPECT_EQ(t.WoM, "-200%");
    EXPECT_EQ(t.WoMFill, TWoMFill::Shortens);
    // Level 2 only (type 6) sees no money: equal, "+0%"; one side only: no value.
    EXPECT_EQ(InfoPanelTexts(f, {wmType6, false, 200}).WoM, "+0%");
    // After the swap the lay side holds 300. With the back side at 0 there is nothing to divide
    // by, so the text is empty.
    f.BackAmt3 = 0;
    EXPECT_EQ(InfoPanelTexts(f, plain).WoM, "");
}

TEST(LadderRows, ClicksCarryPriceSelectionStakeAndOwnAmount) {
    TLadderRows r = Empty();
    r.SelectionId = 7;
    r.AsianLineId = 0;
    // The panel's state comes first, then the stake of the chosen button; both are handed on with
    // each click.
    r.Stake = {true, 20};
    At(r, 5.0).OwnLay = 4;
    const int row = LadderRowOfPrice(r, 5.0);
    TLadderClick c = LadderClickOf(r, 1, row);
    EXPECT_TRUE(c.HasSelection);
    EXPECT_EQ(c.SelectionId, 7);
    EXPECT_DOUBLE_EQ(c.Price, 5.0);
    EXPECT_EQ(c.Column, 1);
    EXPECT_TRUE(c.Stake.PanelExpanded);
    EXPECT_DOUBLE_EQ(c.Stake.ButtonStake, 20);
    EXPECT_FALSE(c.OwnAmountShown);
    // Column 4 holds the user's lay stakes, so the 4 at this price is shown there, while column 0
    // has nothing. Reversing turns this round.
    EXPECT_TRUE(LadderClickOf(r, 4, row).OwnAmountShown);
    EXPECT_FALSE(LadderClickOf(r, 0, row).OwnAmountShown);
    r.Reversed = true;
    EXPECT_TRUE(LadderClickOf(r, 0, row).OwnAmountShown);
    EXPECT_TRUE(LadderClickOf(r, 0, row).Reversed);
    // A click outside the rungs or on a hidden ladder has no selection, and this flag is how the
    // receiver can tell.
    EXPECT_FALSE(LadderClickOf(r, 1, -1).HasSelection);
    r.Visible = false;
    EXPECT_FALSE(LadderClickOf(r, 1, row).HasSelection);
}

TEST(LadderRows, ADropMovesOnlyWithinItsColumnToAnotherPrice) {
    TLadderRows r = Empty();
    At(r, 3.0).OwnBack = 2;
    const int from = LadderRowOfPrice(r, 3.0), up2 = LadderRowOfPrice(r, 3.1);
    // The steps here are 0.05, so 3.1 is two rungs above 3.0, and a higher price has the smaller
    // row number.
    ASSERT_EQ(from - up2, 2);
    EXPECT_TRUE(LadderDragStarts(r, 0, from));
    EXPECT_FALSE(LadderDragStarts(r, 0, up2));  // nothing of the user's there
    EXPECT_FALSE(LadderDragStarts(r, 1, from));
    // Its fields are read only after a drop that returned true.
    TLadderMove m;
    EXPECT_FALSE(LadderDropMove(r, 0, from, 0, from, m));  // its own price
    EXPECT_FALSE(LadderDropMove(r, 0, from, 4, up2, m));   // the other stake column
    EXPECT_FALSE(LadderDropMove(r, 0, from, 1, up2, m));
    EXPECT_FALSE(LadderDropMove(r, 0, from, 0, -1, m));
    ASSERT_TRUE(LadderDropMove(r, 0, from, 0, up2, m));
    EXPECT_EQ(m.Side, btBack);
    EXPECT_DOUBLE_EQ(m.OldPrice, 3.0);
    EXPECT_DOUBLE_EQ(m.NewPrice, 3.1);
    EXPECT_EQ(m.SelectionId, r.SelectionId);
    r.Reversed = true;  // the back stake is in column 4 now
    EXPECT_FALSE(LadderDropMove(r, 0, from, 0, up2, m));
    ASSERT_TRUE(LadderDropMove(r, 4, from, 4, up2, m));
    // The side follows the stake, not the column: column 4 of a reversed ladder still moves a back
    // bet.
    EXPECT_EQ(m.Side, btBack);
}
