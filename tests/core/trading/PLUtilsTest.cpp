/*
 * Checks the profit and loss arithmetic and the texts built from it. Matched bets, given as parts
 * or read from bet record text, become figures per selection: a win market fills Win, a place
 * market fills Placed and NotPlaced. Those figures then travel as text lines, get what-if deltas
 * from bets not yet placed, and end as money texts and coloured runs. Amounts are worked by hand
 * for selections A, B and C, which the market tests share.
 */
#include "core/trading/PLUtils.h"

#include "core/exchange/BFParseUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace torvex;

namespace {

constexpr std::int64_t A = 101, B = 102, C = 103;
// The order of this array fixes the order of the figures: index 0 is A, 1 is B and 2 is C in the
// expected arrays below.
const std::array<std::int64_t, 3> ABC = {A, B, C};

TBetPart Matched(std::int64_t sel, TBidType side, double price, double stake, std::int64_t line = 0) {
    return {sel, line, side, price, stake, true};
}

// Returns a reference into the vector, so the vector must outlive it. A missing selection throws,
// which fails the test instead of reading past the end.
const TSelectionPL& Of(const std::vector<TSelectionPL>& figures, std::int64_t sel) {
    for (const TSelectionPL& f : figures)
        if (f.SelectionId == sel) return f;
    throw std::runtime_error("selection missing");
}

// Goes through the writer rather than a literal, so the reading side is tested on lines in the
// real layout.
std::string BetRecord(std::int64_t id, std::int64_t sel, double price, double stake, TBidType side) {
    TBetRecord r;
    r.BetId = id;
    r.SelectionId = sel;
    r.Price = price;
    r.Stake = stake;
    r.Side = side;
    r.PlacedTime = TDateTime::Encode(2026, 12, 15, 11);
    r.SecondTime = r.PlacedTime;
    r.MarketId = 900;
    return WriteBetRecord(r);
}

}  // namespace

// Commission comes off a gain alone: a loss or a zero passes unchanged. The result is not rounded
// to cents, as 3.114 x 0.95 = 2.9583 shows.
TEST(NetAmount, TakesCommissionOnlyFromAPositiveAmount) {
    struct Case {
        double amount, commission, discount, net;
    } cases[] = {
        {-5.00, 5, 0, -5.00},
        {10.00, 5, 10, 9.55},  // 10 - 10 x 5 x 90 / 10000
        {10.00, 5, 0, 9.50},
        {100, 0, 0, 100},
        {0, 5, 0, 0},
        {3.114, 5, 0, 2.9583},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " at " << c.commission << "% less " << c.discount << "%");
        EXPECT_NEAR(NetAmount(c.amount, c.commission, c.discount), c.net, 1e-9);
    }
}

// Market P&L worked by hand for three selections A, B, C.
TEST(MarketPL, WinMarketMovesEverySelectionPlaceMarketOnlyTheBetsOwn) {
    struct Case {
        const char* name;
        std::vector<TBetPart> parts;
        // With 1 winner the bets move win and the place figures stay 0; with 2 or 3 it is the
        // other way round.
        int winners;
        // Each array is in the order A, B, C. For the back of 10 at 3.0 on A with the lay of 10 at
        // 2.0 on B: if A wins 20 + 10 = 30, if B wins -10 - 10 = -20, if C wins -10 + 10 = 0.
        std::array<double, 3> win, placed, notPlaced;
    } cases[] = {
        {"back 10 at 2.0 on A", {Matched(A, btBack, 2.0, 10)}, 1, {10, -10, -10}, {0, 0, 0}, {0, 0, 0}},
        {"the same in a place market", {Matched(A, btBack, 2.0, 10)}, 3, {0, 0, 0}, {10, 0, 0}, {-10, 0, 0}},
        {"lay 10 at 3.0 on B", {Matched(B, btLay, 3.0, 10)}, 1, {10, -20, 10}, {0, 0, 0}, {0, 0, 0}},
        {"back 10 at 3.0 on A, lay 10 at 2.0 on B",
         {Matched(A, btBack, 3.0, 10), Matched(B, btLay, 2.0, 10)}, 1, {30, -20, 0}, {0, 0, 0}, {0, 0, 0}},
        {"the same in a place market",
         {Matched(A, btBack, 3.0, 10), Matched(B, btLay, 2.0, 10)}, 2, {0, 0, 0}, {20, -10, 0}, {-10, 10, 0}},
        {"back and lay on A: 10 at 4.0, 10 at 3.0",
         {Matched(A, btBack, 4.0, 10), Matched(A, btLay, 3.0, 10)}, 1, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"an unmatched remainder adds nothing",
         {Matched(A, btBack, 2.0, 10), {C, 0, btBack, 5.0, 50, false}}, 1, {10, -10, -10}, {0, 0, 0}, {0, 0, 0}},
        {"a bet on a selection not listed is a loser for all of them",
         {Matched(999, btBack, 2.0, 10)}, 1, {-10, -10, -10}, {0, 0, 0}, {0, 0, 0}},
        {"cents at odd prices sum without noise",
         {Matched(A, btBack, 3.3, 0.1), Matched(A, btLay, 3.3, 0.1), Matched(A, btBack, 1.01, 0.3)}, 1,
         {0.003, -0.3, -0.3}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figures = MarketPL(ABC, c.parts, c.winners);
        ASSERT_EQ(figures.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(figures[i].SelectionId, ABC[i]);
            // Compared exactly, not within a tolerance: 0.1 x 2.3 - 0.1 x 2.3 + 0.3 x 0.01 has to
            // come out as the double written 0.003, so leftover binary noise would fail the case.
            EXPECT_EQ(figures[i].Win, c.win[i]) << i;
            EXPECT_EQ(figures[i].Placed, c.placed[i]) << i;
            EXPECT_EQ(figures[i].NotPlaced, c.notPlaced[i]) << i;
        }
    }
}

TEST(SelectionPosition, SumsTheMatchedPartsOfOneSelectionAndLine) {
    const std::vector<TBetPart> parts = {
        Matched(A, btBack, 3.0, 10),       // +20 / -10
        Matched(A, btLay, 2.5, 4),         // -6 / +4
        Matched(A, btBack, 2.0, 100, 7),   // another line
        Matched(B, btBack, 2.0, 100),      // another selection
        {A, 0, btLay, 1.5, 50, false},     // unmatched
    };
    // Both the selection and the line have to match: 20 - 6 = 14 if A wins and -10 + 4 = -6 if it
    // loses.
    const TPosition p = SelectionPosition(A, 0, parts);
    EXPECT_DOUBLE_EQ(p.PLW, 14);
    EXPECT_DOUBLE_EQ(p.PLL, -6);
    const TPosition line7 = SelectionPosition(A, 7, parts);
    EXPECT_DOUBLE_EQ(line7.PLW, 100);
    EXPECT_DOUBLE_EQ(line7.PLL, -100);
    const TPosition none = SelectionPosition(C, 0, parts);
    EXPECT_EQ(none.PLW, 0);
    EXPECT_EQ(none.PLL, 0);
}

TEST(ProfitFigures, ReadsTheMatchedTextAndSkipsWhatItCannotRead) {
    // Two readable records surround one line that is too short and one on B whose price is x;
    // neither of those may add a bet.
    const std::string text = BetRecord(1, A, 3.0, 10, btBack) + "\r\n" +
                             "garbage;line\r\n" +
                             "5;" + std::to_string(B) + ";x;10;B;0;;;900;0;NONE\r\n" +
                             BetRecord(2, B, 2.0, 10, btLay) + "\r\n";
    const auto win = ProfitFigures(text, ABC, 1);
    // If A wins, its back brings 20 and the lay on B keeps 10; if B wins, both bets lose 10.
    EXPECT_EQ(Of(win, A).Win, 30);
    EXPECT_EQ(Of(win, B).Win, -20);
    EXPECT_EQ(Of(win, C).Win, 0);

    // Three winners make it a place market, where the lay on B no longer adds to A.
    const auto place = ProfitFigures(text, ABC, 3);
    EXPECT_EQ(Of(place, A).Placed, 20);
    EXPECT_EQ(Of(place, A).NotPlaced, -10);
    EXPECT_EQ(Of(place, B).Placed, -10);
    EXPECT_EQ(Of(place, B).NotPlaced, 10);
    EXPECT_EQ(Of(place, C), (TSelectionPL{C, 0, 0, 0}));

    // An empty text still gives one zero entry for each selection, the same as a market without
    // bets.
    EXPECT_EQ(ProfitFigures("", ABC, 1), MarketPL(ABC, {}, 1));
    // Whatever the text holds, it never throws and never counts a broken line.
    const std::string junk = ";;;;;;;;;;\r\n\r\n1;2;3;4;B;5;6;7;8;9;10\n\x01;\xff;;;\r" +
                             std::string(20, ';') + "\r\n";
    EXPECT_EQ(ProfitFigures(junk, ABC, 1), MarketPL(ABC, {}, 1));
}

TEST(ProfitFigures, TravelAsProfitAndLossLines) {
    const std::vector<TSelectionPL> figures = {{A, 30, 0, 0}, {B, -20.5, 0, 0}};
    // One name for two figures: the second line goes out with an empty name. The semicolon
    // separates fields, so the one inside the name is turned into a comma.
    const std::vector<std::string> names = {"Red; Rum"};
    const std::string text = ProfitLossLines(figures, names, false);
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 2u);
    TProfitLossLine a, b;
    ASSERT_TRUE(ParseProfitLossLine(lines[0], a));
    ASSERT_TRUE(ParseProfitLossLine(lines[1], b));
    EXPECT_EQ(a.SelectionId, A);
    EXPECT_EQ(a.Name, "Red, Rum");
    EXPECT_EQ(a.ProfitLoss, 30);
    EXPECT_EQ(b.Name, "");
    EXPECT_EQ(b.ProfitLoss, -20.5);
    EXPECT_EQ(b.NotPlaced, 0);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    const std::vector<TSelectionPL> place = {{A, 0, 20, -10}};
    TProfitLossLine p;
    ASSERT_TRUE(ParseProfitLossLine(SplitLines(ProfitLossLines(place, {}, true))[0], p));
    EXPECT_EQ(p.ProfitLoss, 20);
    EXPECT_EQ(p.NotPlaced, -10);
    EXPECT_EQ(p.Value3, 0);
    EXPECT_EQ(p.Value4, 0);
}

TEST(MatchedRowOutcome, ReadsPriceStakeAndSideTexts) {
    TBetPL pl;
    // The literal is split because a hex escape takes in the digits after it: \xA310 would be read
    // as one escape.
    ASSERT_TRUE(MatchedRowOutcome("3", "\xC2\xA3" "10", "B", pl));  // "£10"
    EXPECT_DOUBLE_EQ(pl.IfWins, 20);
    EXPECT_DOUBLE_EQ(pl.IfLoses, -10);
    ASSERT_TRUE(MatchedRowOutcome("2.5", "HK$4", "L", pl));
    EXPECT_DOUBLE_EQ(pl.IfWins, -6);
    EXPECT_DOUBLE_EQ(pl.IfLoses, 4);
    // A comma is read as the decimal sign, so this is a lay of 4.5 at 2.5: 1.5 x 4.5 = 6.75.
    ASSERT_TRUE(MatchedRowOutcome("2,5", "SG$4,5", "b", pl));  // anything but "B" is lay
    EXPECT_DOUBLE_EQ(pl.IfWins, -6.75);
    EXPECT_DOUBLE_EQ(pl.IfLoses, 4.5);
    // No price, or a stake text without a number, returns false, so the caller must check before
    // using the figures.
    EXPECT_FALSE(MatchedRowOutcome("", "10", "B", pl));
    EXPECT_FALSE(MatchedRowOutcome("3", "AUD", "B", pl));
}

TEST(WhatIfDeltas, MoveTheFiguresLikeMatchedBets) {
    // Each key is a selection and its line. The same two bets as in the market test have to give
    // the same 30, -20 and 0.
    const std::array<TSelectionKey, 3> rows = {{{A, 0}, {B, 0}, {C, 0}}};
    const std::vector<TWhatIfBet> bets = {{A, btBack, 3.0, 10}, {B, btLay, 2.0, 10}};
    const auto win = WhatIfDeltas(rows, bets, false);
    ASSERT_EQ(win.size(), 3u);
    EXPECT_EQ(win[0].Win, 30);
    EXPECT_EQ(win[1].Win, -20);
    EXPECT_EQ(win[2].Win, 0);

    // In a place market only rows of line 0 that a bet names get a delta.
    const std::array<TSelectionKey, 3> lines = {{{A, 0}, {B, 5}, {C, 0}}};
    const auto place = WhatIfDeltas(lines, bets, true);
    ASSERT_EQ(place.size(), 1u);
    EXPECT_EQ(place[0].SelectionId, A);
    EXPECT_EQ(place[0].Placed, 20);
    EXPECT_EQ(place[0].NotPlaced, -10);

    // Without bets the result is empty rather than a list of zeros.
    EXPECT_TRUE(WhatIfDeltas(rows, {}, false).empty());
}

TEST(FormatMoney, SymbolThenAmountAndMinusBeforeTheSymbol) {
    const std::string gbp = "\xC2\xA3";
    EXPECT_EQ(FormatMoney(5, gbp), gbp + "5.00");
    EXPECT_EQ(FormatMoney(-5, gbp), "-" + gbp + "5.00");
    EXPECT_EQ(FormatMoney(0, "$"), "$0.00");
    EXPECT_EQ(FormatMoney(1234.5, ""), "1234.50");
    EXPECT_EQ(FormatMoney(2.005, "$"), "$2.01");   // halves away from zero on the decimal
    EXPECT_EQ(FormatMoney(-2.005, "$"), "-$2.01");
    EXPECT_EQ(FormatMoney(1.005, "$"), "$1.01");   // 1.00499999... in binary
    EXPECT_EQ(FormatMoney(2.0049, "$"), "$2.00");
    EXPECT_EQ(FormatMoney(-0.001, "$"), "$0.00");  // no minus on a zero amount
    EXPECT_EQ(FormatMoneyShort(0, "$"), "$0");
    EXPECT_EQ(FormatMoneyShort(2.5, "$"), "$2.5");
    EXPECT_EQ(FormatMoneyShort(-2.05, "$"), "-$2.05");
    EXPECT_EQ(FormatMoneyShort(9.999, "$"), "$10");
    EXPECT_EQ(FormatMoney(-1e16, "$"), "-$10000000000000000.00");  // past whole cents: still readable
    EXPECT_FALSE(FormatMoney(NAN, "$").empty());
}

TEST(SingleCharSymbol, KeepsOneCharacterSymbolsWhateverTheirBytes) {
    // The length is counted in characters, not bytes: the pound sign takes two bytes in UTF-8 and
    // the euro sign three.
    EXPECT_EQ(SingleCharSymbol("$"), "$");
    EXPECT_EQ(SingleCharSymbol("\xC2\xA3"), "\xC2\xA3");        // £
    EXPECT_EQ(SingleCharSymbol("\xE2\x82\xAC"), "\xE2\x82\xAC"); // €
    EXPECT_EQ(SingleCharSymbol("HK$"), "");
    EXPECT_EQ(SingleCharSymbol("AUD"), "");
    EXPECT_EQ(SingleCharSymbol(""), "");
}

TEST(ProfitLossLabel, ShowsBothOutcomesZeroAsTheSymbolAndNought) {
    // A zero takes the short form and the neutral colour, while other amounts keep two decimals.
    const TPLRuns runs = ProfitLossLabelRuns(0, -5, "$");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (TPLRun{"$0", TPLColour::WindowText}));
    EXPECT_EQ(runs[1], (TPLRun{",", TPLColour::WindowText}));
    EXPECT_EQ(runs[2], (TPLRun{"-$5.00", TPLColour::Red}));
    EXPECT_EQ(CaptionOf(runs), "$0,-$5.00");
    const TPLRuns won = ProfitLossLabelRuns(20, -10, "");
    EXPECT_EQ(won[0], (TPLRun{"20.00", TPLColour::Green}));
    EXPECT_EQ(CaptionOf(won), "20.00,-10.00");
}

TEST(WhatIfPLLabel, ShowsWhatIsSetInTheRightColours) {
    const std::string raquo = "\xC2\xBB ";
    struct Case {
        const char* name;
        TWhatIfPLFigures f;
        TPLRuns runs;
    };
    TWhatIfPLFigures zero;
    zero.CurrencySign = "$";
    TWhatIfPLFigures forced = zero;
    forced.ForceShowPL = true;
    TWhatIfPLFigures win = zero;
    win.PL = -12.5;
    win.ShowFuturePL = true;
    win.FuturePL = 7.5;
    TWhatIfPLFigures futureOnly = zero;
    futureOnly.ShowFuturePL = true;
    futureOnly.FuturePL = -3;
    TWhatIfPLFigures place = zero;
    place.MarketKind = TMarketKind::mkPlace;
    place.PLIfWin = 20;
    place.PLIfLose = -10;
    place.PL = 99;  // not a place figure
    TWhatIfPLFigures placeFuture = place;
    placeFuture.ShowFuturePL = true;
    placeFuture.FuturePLIfWin = 0;
    placeFuture.FuturePLIfLose = -0.5;
    TWhatIfPLFigures net = zero;
    net.PL = 10;
    // Net of commission and its discount: 10 - 10 x 5 x 90 / 10000 = 9.55.
    net.NetPL = true;
    net.Commission = 5;
    net.CommissionDiscount = 10;
    net.ShowFuturePL = true;
    net.FuturePL = -4;  // a loss pays no commission
    const Case cases[] = {
        {"nothing to show", zero, {}},
        {"forced zero shows in green", forced, {{"$0.00", TPLColour::Green}}},
        {"win figure and what-if", win,
         {{"-$12.50", TPLColour::Red}, {" " + raquo + "$7.50", TPLColour::Green}}},
        {"what-if alone has no leading space", futureOnly, {{raquo + "-$3.00", TPLColour::Red}}},
        {"place pair", place,
         {{"$20.00", TPLColour::Green}, {",", TPLColour::WindowText}, {"-$10.00", TPLColour::Red}}},
        {"place pair and what-if",
         placeFuture,
         {{"$20.00", TPLColour::Green},
          {",", TPLColour::WindowText},
          {"-$10.00", TPLColour::Red},
          {" " + raquo, TPLColour::Black},
          {"$0.00", TPLColour::Green},
          {",", TPLColour::WindowText},
          {"-$0.50", TPLColour::Red}}},
        {"net of commission", net, {{"$9.55", TPLColour::Green}, {" " + raquo + "-$4.00", TPLColour::Red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WhatIfPLLabelRuns(c.f), c.runs);
    }
    EXPECT_EQ(CaptionOf(WhatIfPLLabelRuns(win)), "-$12.50 " + raquo + "$7.50");
}
