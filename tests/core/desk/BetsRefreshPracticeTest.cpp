// The bets lists and the balance against the practice exchange: bets placed
// over the wire show in the right lists, a refresh asked for while one runs is
// dropped, a failing poll keeps the lists as they were.
#include "DeskEventsStub.h"
#include "core/desk/BetsRefresh.h"

#include "core/desk/MarketModel.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/PracticeControl.h"
#include "support/TestUtil.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// The fixture starts its own practice server for each test and points the exchange endpoints at
// it, so Place and the polls of TBetsRefresh go over the wire to the same server. Model, Options
// and Events are declared before R, which is built on them and reset first in TearDown.
class BetsRefreshPracticeTest : public ::testing::Test {
protected:
    std::unique_ptr<TPracticeServer> Server;
    TPracticeControl Control() const { return TPracticeControl(*Server); }
    // Taken while the fixture is constructed, before SetUp redirects the endpoints, so that
    // TearDown can put the real ones back.
    TEndpoints Saved = ExchangeEndpoints();
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("betsrefresh-practice") + "/s.reg")};
    TMarketModel Model;
    TDeskEventsStub Events;
    std::unique_ptr<TBetsRefresh> R;
    std::string Symbol;
    std::int64_t Selection = 0, Other = 0;

    // A gate in front of the real poll, to hold a fetch open.
    std::mutex Lock;
    // Lock guards Held, and Opened wakes a poll that waits for Held to become false.
    std::condition_variable Opened;
    bool Held = false;

    void SetUp() override {
#ifndef TORVEX_PRACTICE_BIN
        // A skip leaves SetUp here and the test body does not run, but TearDown still does, with
        // Server and R null.
        GTEST_SKIP() << "torvex-practice is not built";
#endif
        Server = std::make_unique<TPracticeServer>();
        Control().Configure({.Life = false});
        TEndpoints e = Saved;
        e.ApiUrl[0] = e.ApiUrl[1] = e.WebUrl = e.DataUrl = Server->BaseUrl();
        ExchangeSetEndpoints(e);
        double minStake = 0;
        std::string code;
        // The login has to come after the endpoints are redirected, and before R is set up,
        // because it fills the currency symbol R is given.
        ASSERT_TRUE(ExchangeLogin("demo", "demo", 0, minStake, code, Symbol));
        const TOpenMarket m = FindOpenMarket(*Server, 2);
        ASSERT_NE(m.Market, 0);
        Model.MarketId = m.Market;
        Selection = m.Selections[0];
        Other = m.Selections[1];
        // Both selections get the same one-level book, so the tests know what will match: a back
        // at 2.5 finds 100 waiting, a back at 10 finds nothing.
        for (auto [id, name] : {std::pair{Selection, "First"}, std::pair{Other, "Second"}}) {
            auto c = std::make_unique<TContender>();
            c->SelectionId = id;
            c->Name = name;
            Model.AddContender(std::move(c));
            Control().SetBook(id, {{"2.5", "100"}}, {{"2.52", "100"}});
        }
        R = std::make_unique<TBetsRefresh>(Model, Options, Events);
        R->CurrencySymbol = Symbol;
        // The wait happens before the request is sent, so a held poll reads the bets as they are
        // when the gate opens. The lock is released before the exchange call, so Hold never waits
        // for the network.
        R->GetBets = [this](std::int64_t key, std::int64_t id, bool force, std::string& matched,
                            std::string& unmatched) {
            {
                std::unique_lock l(Lock);
                Opened.wait(l, [this] { return !Held; });
            }
            return ExchangeGetBets(key, id, force, matched, unmatched);
        };
    }
    void TearDown() override {
        // The gate must open first, or a held job could not end and the wait below would run to
        // its timeout. R goes once the jobs have ended, and the logout still needs the practice
        // endpoints, so they are replaced last.
        Hold(false);
        WaitFor([] { return RunningJobCount() == 0; });
        R.reset();
        if (Server)
            ExchangeLogout();
        ExchangeSetEndpoints(Saved);
    }
    void Hold(bool h) {
        {
            std::scoped_lock l(Lock);
            Held = h;
        }
        Opened.notify_all();
    }
    // Returns the new bet's id as text. The checks are EXPECT, as ASSERT needs a function that
    // returns nothing.
    std::string Place(std::int64_t sel, double price, double stake, TBidType side) {
        TOrderLine o;
        o.SelectionId = sel;
        o.Price = price;
        o.Stake = stake;
        o.Side = side;
        o.Persistence = bpIP;
        std::string text;
        EXPECT_TRUE(MainClient()->PlaceBets(WriteOrderLine(o), 0, text));
        TPlacedBetLine p;
        EXPECT_TRUE(ParsePlacedBetLine(SplitLines(text).at(0), p)) << text;
        return std::to_string(p.BetId);
    }
    void Refresh(bool force) {
        R->RefreshBets(force);
        ASSERT_TRUE(WaitFor([this] { return !R->BetsRefreshRunning(); }, 20000));
    }
    // The ids are sorted as text, while the tests expect them in the order of placing. The two
    // agree as long as later bets get larger ids with the same number of digits.
    std::vector<std::string> Ids(TBetList list) const {
        std::vector<std::string> out;
        for (const TBetRow& r : R->Rows(list))
            out.push_back(std::to_string(r.BetId));
        // The poll's order is the client's business, not the lists'.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(BetsRefreshPracticeTest, PlacedBetsShowInTheirListsAndAFailingPollKeepsThem) {
    const std::string matched = Place(Selection, 2.5, 4, btBack);   // takes the money at 2.5
    const std::string resting = Place(Selection, 10, 3, btBack);    // nobody lays at 10
    const std::string layRest = Place(Other, 1.5, 2.5, btLay);      // nobody backs at 1.5
    Refresh(true);
    EXPECT_EQ(Ids(TBetList::Unmatched), (std::vector<std::string>{resting, layRest}));
    EXPECT_EQ(Ids(TBetList::Matched), std::vector<std::string>{matched});
    // Returns a copy. A missing id is reported as a failure and an empty row comes back, so the
    // checks that follow still run.
    auto row = [this](TBetList list, const std::string& id) {
        for (const TBetRow& r : R->Rows(list))
            if (std::to_string(r.BetId) == id)
                return r;
        ADD_FAILURE() << id;
        return TBetRow{};
    };
    const TBetRow u = row(TBetList::Unmatched, resting);
    EXPECT_EQ(u.Caption, "First");
    EXPECT_DOUBLE_EQ(u.Price, 10);
    EXPECT_DOUBLE_EQ(u.Stake, 3);
    EXPECT_EQ(u.Side, btBack);
    EXPECT_EQ(u.Persistence, bpIP);
    EXPECT_EQ(row(TBetList::Unmatched, layRest).Side, btLay);
    const TBetRow& m = R->Rows(TBetList::Matched)[0];
    EXPECT_DOUBLE_EQ(m.Price, 2.5);
    EXPECT_DOUBLE_EQ(m.Stake, 4);
    EXPECT_EQ(R->View(TBetList::Matched).Rows[0].Stake, Symbol + "4");
    EXPECT_TRUE(R->OnCheckMatched(Selection, 0));
    // Other has just a resting lay at this point, and an unmatched bet does not count.
    EXPECT_FALSE(R->OnCheckMatched(Other, 0));

    // Held open, a second refresh is dropped; the held one still sees the new bet.
    Hold(true);
    // This fetch stops at the gate with its request not yet sent, which is why it can still find
    // the bet placed next.
    R->RefreshBets(false);
    const std::string late = Place(Other, 2.5, 2, btBack);
    R->RefreshBets(true);
    // One fetch for the first Refresh and one for the held call; a dropped call is not counted.
    EXPECT_EQ(R->BetsFetchCount(), 2);
    Hold(false);
    ASSERT_TRUE(WaitFor([this] { return !R->BetsRefreshRunning(); }, 20000));
    EXPECT_EQ(Ids(TBetList::Matched), (std::vector<std::string>{matched, late}));

    // A poll that fails leaves the lists alone; the next one catches up.
    const std::string afterFault = Place(Other, 20, 2, btBack);
    // The bet is placed before the fault is set, so the fault meets the poll and not the order.
    Control().AddFault("*", {.Kind = "http500"});
    Refresh(true);
    EXPECT_EQ(Ids(TBetList::Unmatched), (std::vector<std::string>{resting, layRest}));
    Refresh(true);
    EXPECT_EQ(Ids(TBetList::Unmatched),
              (std::vector<std::string>{resting, layRest, afterFault}));
}

TEST_F(BetsRefreshPracticeTest, BalanceShowsTheAvailableFunds) {
    const double available = Control().Available();
    R->RefreshBalance();
    ASSERT_TRUE(WaitFor([this] { return !R->BalanceRefreshRunning(); }, 20000));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", available);
    EXPECT_EQ(R->BalanceCaption(), "Total balance: " + Symbol + buf);
    // The label looks up its amount by market key, separately from the total; key 5 reads as zero.
    Model.MarketKey = 5;
    EXPECT_EQ(R->FundsLabel().Amount, Symbol + "0.00");
}
