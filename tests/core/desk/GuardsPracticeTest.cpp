// The stop loss, fill-or-kill and Close Trade through the desk classes
// against the practice exchange, its books held still: the closing bet goes
// out once, only after the cancel of the pair's unmatched part went through,
// whatever faults the exchange injects on the cancel or on the close, and
// never twice at the exchange.

#include "DeskRig.h"

#include <ostream>

using namespace torvex;
using namespace torvex::test;

namespace {

class GuardsPracticeTest : public DeskRig {
protected:
    // Back 10 at 3.0, taken at once, with its offset lay of 10 at 2.98 resting.
    void OpenTrade() {
        Commands().GridCellClick(2, Row(), 3.0);
        Settle();
        ASSERT_TRUE(Errors().empty()) << Errors()[0];
        Cycle();
        ASSERT_TRUE(Pairs());
        ASSERT_EQ(Pairs()->Count(), 1);
        const TTradingPair& pair = Pairs()->Items(0);
        ASSERT_TRUE(pair.BackBets.HasMatched());
        ASSERT_TRUE(pair.LayBets.HasUnmatched());
        ASSERT_EQ(OrdersAt(2, 2.98).size(), 1u);
    }
    // The best lay goes to 3.10: two ticks against the back.
    void PriceMovesAgainst() { Book({{"3", "100"}}, {{"3.1", "100"}}); }

    // The offset lay was cancelled before the one closing lay went out.
    void ExpectCancelledThenClosedOnce() {
        const auto closes = OrdersAt(2, 3.25);
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_DOUBLE_EQ(closes[0].Matched, 10);  // taken at 3.10
        const auto offset = OrdersAt(2, 2.98);
        ASSERT_EQ(offset.size(), 1u);
        EXPECT_DOUBLE_EQ(offset[0].Cancelled, 10);
        EXPECT_LT(offset[0].Sequence, closes[0].Sequence);
    }
};

TEST_F(GuardsPracticeTest, StopLossCancelsTheOffsetThenClosesOnceAtTheStopPrice) {
    OpenTrade();
    Options.StopLoss = true;
    Cycle();  // best lay 3.05: one tick, nothing
    EXPECT_EQ(Orders().size(), 2u);

    PriceMovesAgainst();
    Cycle();
    ExpectCancelledThenClosedOnce();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Errors().empty());
    for (int i = 0; i < 5; ++i)
        Cycle();
    EXPECT_EQ(Orders().size(), 3u);
    const TTradingPair& pair = Pairs()->Items(0);
    EXPECT_TRUE(pair.StopLossPlaced);
    EXPECT_FALSE(TradeBook().AwaitsBetIn(Market.MarketId));
}

// A fault the exchange injects into one call.
struct TFaultCase {
    const char* Name;
    TPracticeFault Fault;
    bool ReachedExchange = false;  // the call ran although the client saw it fail
};
std::ostream& operator<<(std::ostream& os, const TFaultCase& c) { return os << c.Name; }

class StopCancelFaultTest : public GuardsPracticeTest,
                            public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(StopCancelFaultTest, CloseWaitsUntilACancelGoesThrough) {
    OpenTrade();
    Options.StopLoss = true;
    Fault("CancelOrders", GetParam().Fault);
    PriceMovesAgainst();
    Cycle();
    for (int i = 0; i < 12 && OrdersAt(2, 3.25).empty(); ++i)
        Cycle();
    ExpectCancelledThenClosedOnce();
    for (int i = 0; i < 3; ++i)
        Cycle();
    EXPECT_EQ(OrdersAt(2, 3.25).size(), 1u);
    EXPECT_TRUE(Errors().empty());  // the automation shows nothing
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StopCancelFaultTest,
    ::testing::Values(
        TFaultCase{"Http500", {.Kind = "http500"}}, TFaultCase{"ReturnStatus", {.Kind = "status", .Code = 5}},
        // The client gives up; the exchange cancels later all the same.
        TFaultCase{"TimeOutActedOn", {.Kind = "delay", .Ms = RigQueueCallTimeoutMs + 3000}, true},
        TFaultCase{"ConnectionLostAfterRun", {.Kind = "drop", .Run = true}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

class CloseFaultTest : public GuardsPracticeTest,
                       public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(CloseFaultTest, NeverTwoClosingBetsAtTheExchange) {
    OpenTrade();
    Options.StopLoss = true;
    Fault("PlaceOrdersNoReceipt", GetParam().Fault);
    PriceMovesAgainst();
    Cycle();
    if (GetParam().ReachedExchange) {
        EXPECT_EQ(OrdersAt(2, 3.25).size(), 1u);
    }
    for (int i = 0; i < 12; ++i) {
        Cycle();
        ASSERT_LE(OrdersAt(2, 3.25).size(), 1u);
    }
    ExpectCancelledThenClosedOnce();
    const TTradingPair& pair = Pairs()->Items(0);
    EXPECT_TRUE(pair.StopLossPlaced);
    ASSERT_EQ(pair.LayBets.Count(), 1);
    EXPECT_EQ(pair.LayBets[0].BetRefId(), OrdersAt(2, 3.25)[0].Id);
    EXPECT_TRUE(Guards().UncertainCloses().empty());
    EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CloseFaultTest,
    ::testing::Values(TFaultCase{"Refused", {.Kind = "status", .Code = 5}},
                      TFaultCase{"ConnectionLostBeforeRun", {.Kind = "drop"}},
                      TFaultCase{"ConnectionLostAfterRun", {.Kind = "drop", .Run = true}, true},
                      TFaultCase{"Http500AfterRun", {.Kind = "http500", .Run = true}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GuardsPracticeTest, FillOrKillCancelsTheRestOnceAndTheOffsetLegFollowsTheMatchedPart) {
    // Consecutive trade: back 10 at 3.0 first, its lay waiting; 4 of the back
    // are taken, the rest is killed after 10 s and the lay goes for 4.
    Options.FillOrKill = true;
    Options.FillOrKillDelay = 10;
    Options.PlaceBetsConsecutively = true;
    Options.ConsecutivelyOption = tcPlaceOppositeIfMatched;
    Book({}, {{"3.05", "100"}});
    Commands().GridCellClick(2, Row(), 3.0);
    Settle();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    ASSERT_EQ(Guards().FillOrKillWatches().size(), 1u);
    Money(2, "3", "4");
    Cycle();
    const std::int64_t back = OrdersAt(1, 3.0).at(0).Id;
    int cancels = 0;
    for (int tick = 0; tick < 60; ++tick) {
        ClockRef->AdvanceMs(250);
        const std::size_t before = Requests().InFlightRequests().size();
        Guards().FillOrKillScan(Bets().Listed(TBetList::Unmatched));
        cancels += static_cast<int>(Requests().InFlightRequests().size() - before);
        Settle();
        if (tick % 4 == 3)
            Cycle();
    }
    EXPECT_EQ(cancels, 1);
    const auto backs = OrdersAt(1, 3.0);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0].Id, back);
    EXPECT_DOUBLE_EQ(backs[0].Matched, 4);
    EXPECT_DOUBLE_EQ(backs[0].Cancelled, 6);
    const auto legs = OrdersAt(2, 2.98);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_DOUBLE_EQ(legs[0].Unmatched + legs[0].Matched, 4);
    EXPECT_TRUE(Guards().FillOrKillWatches().empty());
    EXPECT_TRUE(TradeBook().PendingBets(Market.MarketId).empty());
}

TEST_F(GuardsPracticeTest, CloseTradeCancelsFirstAndClosesTheDifferenceOneTickInside) {
    // Back 10 at 3.0 with its offset lay of 10 at 2.5, 4 of which a backer takes.
    Options.ManualOffset = 25;
    Commands().GridCellClick(2, Row(), 3.0);
    Settle();
    ASSERT_TRUE(Errors().empty()) << Errors()[0];
    Book({}, {{"3.05", "100"}});
    Money(1, "2.5", "4");
    Book({{"2.9", "100"}}, {{"2.94", "100"}});
    Cycle();
    ASSERT_TRUE(Pairs());
    const TBookId pair = Pairs()->Items(0).Id;
    TBetListsState lists;
    lists.Focus = TBetsFocus::TradingBets;
    lists.SelectedPairId = pair;
    ASSERT_TRUE(Commands().CanCloseTrade(lists));

    // The cancel fails: an error, nothing placed.
    Fault("CancelOrders", {.Kind = "http500"});
    Commands().CloseTrade(pair);
    Settle();
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Orders().size(), 2u);
    EXPECT_DOUBLE_EQ(OrdersAt(2, 2.5).at(0).Unmatched, 6);

    // Again: the rest of the lay is cancelled, then a lay of 6 a tick above 2.9.
    Views.Errors.clear();
    Cycle();
    ASSERT_TRUE(Commands().CanCloseTrade(lists));
    Commands().CloseTrade(pair);
    Settle();
    EXPECT_TRUE(Errors().empty());
    const auto offset = OrdersAt(2, 2.5);
    ASSERT_EQ(offset.size(), 1u);
    EXPECT_DOUBLE_EQ(offset[0].Cancelled, 6);
    const auto closes = OrdersAt(2, 2.92);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_DOUBLE_EQ(closes[0].Unmatched + closes[0].Matched, 6);
    EXPECT_LT(offset[0].Sequence, closes[0].Sequence);
    Cycle();
    EXPECT_EQ(Orders().size(), 3u);
}

}  // namespace
