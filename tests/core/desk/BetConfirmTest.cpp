// The confirmation dialogs' decisions: amending, picking a strip price,
// Lock Offset and Smart Bets, the figures, and the close-trade bet.
#include "core/desk/BetConfirm.h"

#include "core/exchange/BFParseUtils.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"
#include "core/trading/BetUtils.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

// Selection 501, Asian line 0, "IP" or "NONE", withdrawal "REPRICE", in play "0".
std::string Line(double price, double stake, const char* side, const char* persistence = "NONE",
                 std::int64_t selection = 501, int line = 0) {
    TOrderLine o;
    o.SelectionId = selection;
    o.Price = price;
    o.Stake = stake;
    o.Side = std::string(side) == "L" ? btLay : btBack;
    o.ExpectedSelectionResetCount = line;
    o.Persistence = std::string(persistence) == "IP" ? bpIP : bpNone;
    o.WithdrawalBehaviour = wbReprice;
    return WriteOrderLine(o);
}

TSingleConfirm Single(TConfirmMode mode, const std::string& line) {
    TSingleConfirm s;
    s.Mode = mode;
    s.OrderLine = line;
    return s;
}

TOrderLine Read(const std::string& text) {
    TOrderLine o;
    EXPECT_TRUE(ParseOrderLine(text, o)) << text;
    return o;
}

}  // namespace

TEST(SingleBetConfirm, AmendingChangesEitherThePriceOrTheStake) {
    TSingleBetConfirmModel m(Single(TConfirmMode::Amend, Line(3.0, 10, "B", "IP")));
    EXPECT_EQ(m.Caption(), "Amend Bet");
    EXPECT_EQ(m.SubmitCaption(), "&Submit");
    EXPECT_TRUE(m.KeepInPlay());
    EXPECT_TRUE(m.OddsEnabled());
    EXPECT_TRUE(m.StakeEnabled());
    EXPECT_FALSE(m.SubmitEnabled()) << "nothing differs from the bet yet";

    m.SetStake(12);
    EXPECT_FALSE(m.OddsEnabled());
    EXPECT_TRUE(m.StakeEnabled());
    EXPECT_TRUE(m.SubmitEnabled());
    EXPECT_FALSE(m.PickPrice(3, 3.05)) << "a locked price is not changed from the strip";
    EXPECT_DOUBLE_EQ(m.Odds(), 3.0);

    m.SetStake(10);
    EXPECT_TRUE(m.OddsEnabled());
    EXPECT_FALSE(m.SubmitEnabled());

    m.SetOdds(3.1);
    EXPECT_FALSE(m.StakeEnabled());
    EXPECT_TRUE(m.SubmitEnabled());
    m.SetOdds(3.0);
    m.SetKeepInPlay(false);
    EXPECT_TRUE(m.SubmitEnabled()) << "the in-play choice alone is an amendment";
    EXPECT_EQ(Read(m.ResultLine()).Persistence, bpNone);
}

TEST(SingleBetConfirm, StripPriceSetsOddsAndSideExceptWhenAmending) {
    TSingleBetConfirmModel normal(Single(TConfirmMode::Normal, Line(3.0, 10, "B")));
    EXPECT_EQ(normal.Caption(), "Single Bet Confirmation");
    EXPECT_TRUE(normal.PickPrice(6, 3.1));
    EXPECT_EQ(normal.Side(), btLay);
    EXPECT_DOUBLE_EQ(normal.Odds(), 3.1);
    EXPECT_TRUE(normal.PickPrice(4, 2.98));
    EXPECT_EQ(normal.Side(), btBack);
    EXPECT_FALSE(normal.PickPrice(5, 3.0)) << "the WoM column is no price";
    EXPECT_FALSE(normal.PickPrice(7, 0)) << "an empty cell";

    TSingleBetConfirmModel amend(Single(TConfirmMode::Amend, Line(3.0, 10, "B")));
    EXPECT_FALSE(amend.PickPrice(6, 3.1));
    EXPECT_EQ(amend.Side(), btBack);
    EXPECT_DOUBLE_EQ(amend.Odds(), 3.0);
    EXPECT_TRUE(amend.PickPrice(2, 2.96));
    EXPECT_DOUBLE_EQ(amend.Odds(), 2.96);

    TSingleBetConfirmModel pending(Single(TConfirmMode::Pending, Line(3.0, 10, "L")));
    EXPECT_EQ(pending.Caption(), "Amend Bet");
    EXPECT_EQ(pending.SubmitCaption(), "&Ok");
    EXPECT_TRUE(pending.SubmitEnabled());
    EXPECT_TRUE(pending.PickPrice(3, 2.98)) << "a pending bet may change side";
    EXPECT_EQ(Read(pending.ResultLine()).Side, btBack);
}

TEST(SingleBetConfirm, FiguresResultLineAndUnreadableLine) {
    TSingleBetConfirmModel back(Single(TConfirmMode::Normal, Line(3.0, 10, "B")));
    EXPECT_DOUBLE_EQ(back.Figures().IfWin, 20);
    EXPECT_DOUBLE_EQ(back.Figures().IfLose, -10);
    TSingleBetConfirmModel lay(Single(TConfirmMode::Normal, Line(3.0, 10, "L", "IP", 777, 3)));
    EXPECT_DOUBLE_EQ(lay.Figures().IfWin, 10);
    EXPECT_DOUBLE_EQ(lay.Figures().IfLose, -20);
    lay.SetOdds(3.05);
    lay.SetStake(7.5);
    const TOrderLine out = Read(lay.ResultLine());
    EXPECT_EQ(out.SelectionId, 777);
    EXPECT_DOUBLE_EQ(out.Price, 3.05);
    EXPECT_DOUBLE_EQ(out.Stake, 7.5);
    EXPECT_EQ(out.Side, btLay);
    EXPECT_EQ(out.ExpectedSelectionResetCount, 3);
    EXPECT_EQ(out.Persistence, bpIP);
    EXPECT_EQ(lay.WhatIf().SelectionId, 777);

    TSingleBetConfirmModel broken(Single(TConfirmMode::Normal, "not a line"));
    EXPECT_DOUBLE_EQ(broken.Odds(), 1.01);
    EXPECT_DOUBLE_EQ(broken.Stake(), 0);
}

class DualBetConfirm : public ::testing::Test {
protected:
    TOptions Options{std::make_shared<TRegistryStore>(test::TempDir("dualconfirm") + "/settings.reg"), nullptr};
    TDualConfirm Args(double back, double lay, double stake = 10) {
        TDualConfirm d;
        d.BackLine = Line(back, stake, "B");
        d.LayLine = Line(lay, stake, "L");
        d.PlaceConsecutively = true;
        d.ConsecutiveOption = tcPlaceOppositeIfMatched;
        return d;
    }
};

TEST_F(DualBetConfirm, LockOffsetMovesTheOtherOddsAndSmartBetsTheStake) {
    Options.LockOffset = true;
    Options.ManualOffset = 2;
    Options.ManualSmartBets = true;
    TDualBetConfirmModel m(Args(3.0, 2.96), Options);
    m.SetBackOdds(3.5);
    EXPECT_DOUBLE_EQ(m.LayOdds(), 3.4) << "two ticks of 0.05 below";
    // 3.5 x 10 / 3.4 = 10.294...
    EXPECT_DOUBLE_EQ(m.LayStake(), 10.29);
    m.SetLayOdds(1.99);
    EXPECT_EQ(m.Leading(), btLay);
    EXPECT_DOUBLE_EQ(m.BackOdds(), 2.02) << "up across the 2.00 boundary";
    m.SetOffset(4);
    EXPECT_DOUBLE_EQ(m.BackOdds(), 2.06);

    m.SetLockOffset(false);
    m.SetBackOdds(5.0);
    EXPECT_DOUBLE_EQ(m.LayOdds(), 1.99) << "unlocked: the lay odds stay";
    m.SetLockOffset(true);
    EXPECT_DOUBLE_EQ(m.LayOdds(), 4.6) << "locking again moves them from the leading side";

    m.SetSmartBets(false);
    const double layStake = m.LayStake();
    m.SetBackStake(20);
    EXPECT_DOUBLE_EQ(m.LayStake(), layStake) << "without Smart Bets the lay stake stays";
    m.SetSmartBets(true);
    EXPECT_DOUBLE_EQ(m.LayStake(), 21.74) << "5 x 20 / 4.6 = 21.739";
}

TEST_F(DualBetConfirm, StripPriceLeadsAndOffsetAppliesEvenUnlocked) {
    Options.LockOffset = false;
    Options.ManualOffset = 1;
    TDualBetConfirmModel m(Args(3.0, 2.98), Options);
    EXPECT_TRUE(m.PickPrice(7, 4.0));
    EXPECT_DOUBLE_EQ(m.LayOdds(), 4.0);
    EXPECT_DOUBLE_EQ(m.BackOdds(), 4.1);
    EXPECT_EQ(m.Leading(), btLay);
    EXPECT_TRUE(m.PickPrice(2, 2.0));
    EXPECT_DOUBLE_EQ(m.BackOdds(), 2.0);
    EXPECT_DOUBLE_EQ(m.LayOdds(), 1.99);
    EXPECT_EQ(m.Leading(), btBack);
}

TEST_F(DualBetConfirm, FiguresAndTotals) {
    Options.ManualSmartBets = false;
    TDualBetConfirmModel m(Args(3.2, 3.0), Options);
    // The lay row with 10 at 3.0: -20.00 if it wins, +10.00 if it loses.
    EXPECT_DOUBLE_EQ(m.LayFigures().IfWin, -20);
    EXPECT_DOUBLE_EQ(m.LayFigures().IfLose, 10);
    EXPECT_DOUBLE_EQ(m.BackFigures().IfWin, 22);
    EXPECT_DOUBLE_EQ(m.BackFigures().IfLose, -10);
    EXPECT_DOUBLE_EQ(m.Totals().IfWin, 2);
    EXPECT_DOUBLE_EQ(m.Totals().IfLose, 0);
    const auto bets = m.WhatIf();
    ASSERT_EQ(bets.size(), 2u);
    EXPECT_EQ(bets[1].Side, btLay);
    EXPECT_DOUBLE_EQ(bets[1].Odds, 3.0);
}

TEST_F(DualBetConfirm, LinesOfTwoSelectionsAreRefused) {
    TDualConfirm d = Args(3.0, 2.98);
    d.LayLine = Line(2.98, 10, "L", "NONE", 502);
    EXPECT_THROW(
        {
            try {
                TDualBetConfirmModel m(d, Options);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Different Selection Ids!");
                throw;
            }
        },
        std::exception);
    d.LayLine = Line(2.98, 10, "L", "NONE", 501, 4);
    try {
        TDualBetConfirmModel m(d, Options);
        ADD_FAILURE() << "accepted two Asian lines";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Different Subevent Ids");
    }
}

TEST_F(DualBetConfirm, ConsecutiveChoiceInAndOut) {
    struct Case {
        int Stored;
        bool ClickedLay;
        int Radio;
    };
    for (const Case c : {Case{tcPlaceLayIfBackMatched, true, 0}, Case{tcPlaceBackIfLayMatched, false, 1},
                         Case{tcPlaceOppositeIfMatched, false, 0}, Case{tcPlaceOppositeIfMatched, true, 1}}) {
        TDualConfirm d = Args(3.0, 2.98);
        d.ConsecutiveOption = c.Stored;
        d.ClickedLay = c.ClickedLay;
        TDualBetConfirmModel m(d, Options);
        EXPECT_EQ(m.ConsecutiveOption(), c.Radio);
        EXPECT_EQ(m.Leading(), c.ClickedLay ? btLay : btBack);
    }
    TDualConfirm d = Args(3.0, 2.98);
    TDualBetConfirmModel m(d, Options);
    m.SetConsecutive(false);
    m.SetConsecutiveOption(2);
    m.SetBackStake(4);
    m.Store(d);
    EXPECT_FALSE(d.PlaceConsecutively);
    EXPECT_EQ(d.ConsecutiveOption, 2);
    EXPECT_DOUBLE_EQ(Read(d.BackLine).Stake, 4);
    EXPECT_EQ(Read(d.LayLine).Side, btLay);
}

TEST(StopLossConfirm, RowsCurrentResultAndSmartStake) {
    // Back 10 matched at 3.0, lay 4 matched at 2.5, an unmatched lay of 2 at 2.4.
    TTradingPair pair;
    auto part = [](TExistingBets& bets, TBidType side, double odds, double stake, bool matched) {
        TSingleBet& s = bets.Add().SingleBets.Add();
        s.BidType = side;
        s.Odds = odds;
        s.Stake = stake;
        s.Matched = matched;
    };
    part(pair.BackBets, btBack, 3.0, 10, true);
    part(pair.LayBets, btLay, 2.5, 4, true);
    part(pair.LayBets, btLay, 2.4, 2, false);
    TCloseTradeConfirm args;
    args.OrderLine = Line(2.6, 6, "L");
    args.Pair = [&pair]() -> const TTradingPair* { return &pair; };
    args.HasPendingBet = true;
    args.PendingBet.Odds = 2.2;
    args.PendingBet.Stake = 5;
    args.PendingBet.BidType = btLay;
    args.SelectionName = "Red Rum";
    TOptions options(std::make_shared<TRegistryStore>(test::TempDir("slconfirm") + "/settings.reg"), nullptr);
    options.SLSmartBets = true;
    TStopLossConfirmModel m(args, options, "\xC2\xA3");

    ASSERT_EQ(m.Rows().size(), 2u);
    EXPECT_EQ(m.Rows()[0].Contender, "Red Rum");
    EXPECT_EQ(m.Rows()[0].Odds, "2.4");
    EXPECT_EQ(m.Rows()[0].Stake, "\xC2\xA3" "2");
    EXPECT_EQ(m.Rows()[0].BidType, "Lay");
    EXPECT_EQ(m.Rows()[0].Status, "unmatched");
    EXPECT_EQ(m.Rows()[1].Status, "pending");
    EXPECT_TRUE(m.Rows()[1].Pending);

    // Back 10 @ 3.0 wins 20, lay 4 @ 2.5 loses 6: +14 if it wins; -10 + 4 = -6 if it loses.
    EXPECT_DOUBLE_EQ(m.Current().IfWin, 14);
    EXPECT_DOUBLE_EQ(m.Current().IfLose, -6);
    // Lay 6 at 2.6: -9.6 and +6; totals 4.4 and 0.
    EXPECT_DOUBLE_EQ(m.Bet().IfWin, -9.6);
    EXPECT_DOUBLE_EQ(m.Bet().IfLose, 6);
    EXPECT_DOUBLE_EQ(m.Total().IfWin, 4.4);
    EXPECT_DOUBLE_EQ(m.Total().IfLose, 0);

    // Smart Bets: the green-up stake at 4.0 is (14 - -6) / 4 = 5.
    m.SetOdds(4.0);
    EXPECT_DOUBLE_EQ(m.Stake(), 5);
    EXPECT_DOUBLE_EQ(m.Total().IfWin, -1);
    EXPECT_DOUBLE_EQ(m.Total().IfLose, -1);
    m.SetSmartBets(false);
    m.SetOdds(2.0);
    EXPECT_DOUBLE_EQ(m.Stake(), 5) << "without Smart Bets the stake stays";
    EXPECT_TRUE(m.PickPrice(2, 3.5));
    EXPECT_EQ(m.Side(), btLay) << "a back column keeps the closing side";
    EXPECT_DOUBLE_EQ(Read(m.ResultLine()).Price, 3.5);
}
