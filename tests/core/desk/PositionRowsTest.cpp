// The positions tab's rows as data: what each outcome pays on the matched
// bets, and what a row says of its market's guards.

#include "core/desk/MarketModel.h"
#include "core/desk/PositionRows.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace torvex;

namespace {

// Fills just the four fields the outcome and stake sums are checked on; the rest of the record
// keeps its defaults.
TBetRecord Bet(std::int64_t selection, TBidType side, double price, double stake) {
    TBetRecord r;
    r.SelectionId = selection;
    r.Side = side;
    r.Price = price;
    r.Stake = stake;
    return r;
}

// Backing 10 at 3.0 wins 10 * (3.0 - 1) = 20 or loses 10; laying 5 at 4.0 loses 5 * (4.0 - 1) = 15
// or wins 5. So selection 1 gives 20 + 5 = 25, selection 2 gives -10 - 15 = -25, and any other
// gives -10 + 5 = -5.
TEST(PositionRows, EachOutcomePaysWhatItsBetsWinAndTheOthersLose) {
    // Back 10 at 3.0 on 1, lay 5 at 4.0 on 2.
    const std::vector<TBetRecord> matched = {Bet(1, btBack, 3.0, 10), Bet(2, btLay, 4.0, 5)};
    // Without the market's selections: the two bet on, then any other.
    EXPECT_EQ(OutcomeResults(matched, nullptr), (std::vector<double>{25, -25, -5}));
    // With them: every selection, the third as "any other".
    TMarketModel model;
    for (std::int64_t id : {1, 2, 3}) {
        auto c = std::make_unique<TContender>();
        c->SelectionId = id;
        model.AddContender(std::move(c));
    }
    EXPECT_EQ(OutcomeResults(matched, &model), (std::vector<double>{25, -25, -5}));
    // With no bets the model still sets the length: one zero for each of its three selections, not
    // an empty list.
    EXPECT_TRUE(OutcomeResults({}, &model) == (std::vector<double>{0, 0, 0}));
}

// The figures are the same in every case, as only the guard fields vary. The one matched back pays
// 10 * 2 = 20 at best and -10 at worst; the unmatched stakes of both sides add up to 10.07 + 2 =
// 12.07.
TEST(PositionRows, ARowSaysWhatGuardsItsMarket) {
    TOptions options(std::make_shared<TRegistryStore>(test::TempDir("positionrows") + "/s.reg"));
    const std::vector<TBetRecord> matched = {Bet(1, btBack, 3.0, 10)};
    const std::vector<TBetRecord> unmatched = {Bet(1, btLay, 2.98, 10.07), Bet(2, btBack, 5, 2)};
    struct TCase {
        const char* What;
        TPositionGuard Guard;
        std::vector<double> FillOrKill;
        int Pending;
        TPositionGuard Shown;
        const char* Text;
        const char* FillOrKillText;
    };
    // The last two cases carry the same guard and differ in pending legs alone: with none left,
    // NotGuarded is shown as Closed. Of the fill-or-kill times, 6.6 shows as 7 s, and -0.2,
    // already past, as 0 s instead of a negative number.
    const TCase cases[] = {
        {"watched", TPositionGuard::Guarded, {6.6, -0.2}, 0, TPositionGuard::Guarded, "Guarded", "7 s, 0 s"},
        {"displayed", TPositionGuard::OnDisplay, {}, 1, TPositionGuard::OnDisplay, "On display", ""},
        {"left with a leg", TPositionGuard::NotGuarded, {}, 1, TPositionGuard::NotGuarded, "Not guarded", ""},
        {"left with nothing", TPositionGuard::NotGuarded, {}, 0, TPositionGuard::Closed, "Trade closed", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TPositionSource s;
        s.MarketId = 7;
        s.Name = "Ascot - Win";
        s.StartTime = TDateTime::Encode(2026, 1, 1, 14, 30);
        // The source takes the addresses of the two bet lists, so they must outlive the call that
        // builds the row.
        s.Matched = &matched;
        s.Unmatched = &unmatched;
        s.FillOrKillSeconds = c.FillOrKill;
        s.PendingLegs = c.Pending;
        s.Guard = c.Guard;
        const TPositionRow row = PositionRowOf(s, options, "$");
        EXPECT_EQ(row.MarketId, 7);
        EXPECT_EQ(row.StartTime, "14:30");
        EXPECT_EQ(row.Name, "Ascot - Win");
        EXPECT_EQ(row.BestPL, "$20.00");
        EXPECT_EQ(row.WorstPL, "-$10.00");
        EXPECT_EQ(row.UnmatchedStake, "$12.07");
        EXPECT_EQ(row.Guard, c.Shown);
        EXPECT_EQ(row.GuardText, c.Text);
        EXPECT_EQ(row.FillOrKill, c.FillOrKillText);
        EXPECT_EQ(row.PendingLegs, c.Pending);
        EXPECT_EQ(row.StopAt, "");  // no pairs
    }
}

}  // namespace
