// The bets lists and the account group with the exchange replaced by a stub:
// texts handed over as the order poll writes them, a gate to hold a fetch
// open, failures on demand.
#include "DeskEventsStub.h"
#include "core/desk/BetsRefresh.h"

#include "core/desk/MarketDisplay.h"
#include "core/desk/MarketModel.h"
#include "core/desk/ProfitFigures.h"
#include "core/exchange/BFParseUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "core/trading/BetUtils.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// The symbol is two bytes long, so code that strips it has to drop its whole length. It is also
// joined to amounts with + because digits written straight after the last escape would be read as
// part of it.
const std::string Pound = "\xC2\xA3";

// Builds one line of poll text. The second time is a minute after the placed time, so a test can
// tell which of the two a list shows: with the default minute, 09:05 is the placing and 09:06 the
// matching. The market is the one the fixture's model has.
std::string Record(std::int64_t betId, std::int64_t sel, double price, double stake, TBidType side,
                   TBetPersistence p = bpNone, double handicap = 0, int minute = 5) {
    TBetRecord r;
    r.BetId = betId;
    r.SelectionId = sel;
    r.Price = price;
    r.Stake = stake;
    r.Side = side;
    r.PlacedTime = TDateTime::Encode(2026, 2, 3, 9, minute, 0);
    r.SecondTime = TDateTime::Encode(2026, 2, 3, 9, minute + 1, 0);
    r.MarketId = 11000001;
    r.Handicap = handicap;
    r.Persistence = p;
    return WriteBetRecord(r);
}

std::string Lines(const std::vector<std::string>& lines) { return JoinLines(lines); }

// A row's fields, with its time as the lists write it.
struct TRowFields {
    double Price = 0, Stake = 0;
    std::int64_t BetId = 0;
    TBidType Side = btBack;
    std::int64_t SelectionId = 0;
    std::string Time;
    std::int64_t AsianLineId = 0;
    TBetPersistence Persistence = bpNone;
    // The doubles are compared exactly, so the expected values must be the very numbers the record
    // text parses to.
    bool operator==(const TRowFields&) const = default;
};
// The time is compared as the text on screen, which has minutes but no seconds.
TRowFields Fields(const TBetRow& r) {
    return {r.Price, r.Stake, r.BetId, r.Side, r.SelectionId, BetTimeText(r.Time), r.AsianLineId,
            r.Persistence};
}
// Lets gtest print the fields when a comparison fails. The enums are written as numbers.
std::ostream& operator<<(std::ostream& o, const TRowFields& f) {
    return o << f.Price << " " << f.Stake << " " << f.BetId << " " << int(f.Side) << " "
             << f.SelectionId << " " << f.Time << " " << f.AsianLineId << " " << int(f.Persistence);
}

// The order poll as the refresher sees it.
class TStubBets {
public:
    // Guards the fields below while a fetch may run on another thread. The tests read Forces and
    // set Failures without it, so they must do that when no fetch is running.
    std::mutex Lock;
    std::condition_variable Opened;
    bool Held = false;
    // How many of the next fetches throw; each failing one counts it down, so 1 fails a single
    // fetch.
    int Failures = 0;
    std::string Unmatched, Matched;
    std::vector<bool> Forces;
    std::vector<std::int64_t> Markets;

    void Hold(bool h) {
        {
            std::scoped_lock l(Lock);
            Held = h;
        }
        Opened.notify_all();
    }
    // Takes the unmatched text first, while the fetch function hands out the matched one first;
    // swapping them would compile, as both are plain strings.
    void Set(const std::string& unmatched, const std::string& matched) {
        std::scoped_lock l(Lock);
        Unmatched = unmatched;
        Matched = matched;
    }
    // The returned function keeps a pointer to this stub, so the stub must outlive the refresher
    // that holds it. The texts are read after the gate opens: a Set during a hold reaches the held
    // fetch.
    auto Fn() {
        return [this](std::int64_t, std::int64_t id, bool force, std::string& matched,
                      std::string& unmatched) {
            std::unique_lock l(Lock);
            Opened.wait(l, [this] { return !Held; });
            // Noted before the failure check, so a fetch that throws is recorded as well.
            Forces.push_back(force);
            Markets.push_back(id);
            if (Failures > 0) {
                --Failures;
                throw ETorvexError("Connection reset");
            }
            matched = Matched;
            unmatched = Unmatched;
            return true;
        };
    }
};

// A book that writes down what it was asked, in order.
class TLogBook : public IBetsBook {
public:
    // Has to be set before the book is used, since the calls below write through it unchecked. The
    // fixture points it at the log its events write to, so one list shows the order of book calls
    // and events together.
    std::vector<std::string>* Log = nullptr;
    bool Awaits = false;
    std::vector<std::int64_t> Amended;
    std::vector<TPendingBet*> Pending;

    bool AwaitsBetIn(std::int64_t) const override { return Awaits; }
    std::vector<std::int64_t> RecentlyAmendedBets() const override { return Amended; }
    // Really removes the id, so that a test can check which amended bets are still remembered
    // afterwards.
    void ForgetAmendedBet(std::int64_t id) override {
        std::erase(Amended, id);
        Log->push_back("forget " + std::to_string(id));
    }
    void CheckPendingBets(std::int64_t id, std::int64_t, const std::vector<TBetRecord>&,
                          const std::vector<TBetRecord>&) override {
        Log->push_back("pending " + std::to_string(id));
    }
    void ReconcilePairs(std::int64_t id, const std::vector<TBetRecord>&,
                        const std::vector<TBetRecord>&) override {
        Log->push_back("pairs " + std::to_string(id));
    }
    // The pointers are not owned here; the test that fills Pending keeps the bets alive.
    std::vector<TPendingBet*> PendingBets(std::int64_t) const override { return Pending; }
};

// The fixture runs TBetsRefresh on a clock moved by hand and a model with three contenders. A test
// sets the texts in Stub, calls Refresh and then looks at the rows, or at Log, where the events
// and the book's calls end up in the order they came. R is declared last because it is built on
// the other members.
class BetsRefreshTest : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> Clock_ =
        std::make_shared<TManualClock>(TDateTime::Encode(2026, 2, 3, 9, 30));
    TOptions Options{std::make_shared<TRegistryStore>(TempDir("betsrefresh") + "/settings.reg")};
    TMarketModel Model;
    TProfitFigures Figures{Model};
    std::vector<std::string> Log;
    TLogBook Book;
    TStubBets Stub;
    test::TDeskEventsStub Events;
    std::unique_ptr<TBetsRefresh> R;

    void SetUp() override {
        // The clock is set for the whole process, so TearDown takes it away again before the
        // fixture's objects are gone.
        SetClock(Clock_);
        Book.Log = &Log;
        Model.MarketId = 11000001;
        // The balance test relies on this key: its second line starts with 7 and is this market's
        // funds.
        Model.MarketKey = 7;
        // With one winner, each contender's figure is the result of all matched bets if that
        // contender wins.
        Model.NumberOfWinners = 1;
        AddRow(501, "Alpha");
        AddRow(502, "Bravo");
        AddRow(503, "Charlie");
        R = std::make_unique<TBetsRefresh>(Model, Options, Events, &Book, &Figures);
        R->CurrencySymbol = Pound;
        R->GetBets = Stub.Fn();
        // The list events become words in the same log as the book's calls, which lets a test
        // check the order across both.
        Events.OnBetListChanged = [this](TBetList l) {
            Log.push_back(l == TBetList::Pending     ? "list pending"
                          : l == TBetList::Unmatched ? "list unmatched"
                                                     : "list matched");
        };
        Events.OnBetsApplied = [this] { Log.push_back("applied"); };
    }
    void TearDown() override {
        // A fetch still held would keep its job alive, so the gate opens before the wait, and R is
        // destroyed after the jobs have ended.
        Stub.Hold(false);
        WaitFor([] { return RunningJobCount() == 0; });
        R.reset();
        SetClock(nullptr);
    }
    void AddRow(std::int64_t id, const std::string& name, double handicap = 0) {
        auto c = std::make_unique<TContender>();
        c->SelectionId = id;
        c->Name = name;
        c->SetHandicap(handicap);
        Model.AddContender(std::move(c));
    }
    // Returns when the fetch has been handled, so the rows can be read straight away. A timeout
    // ends this helper with a failure, but not the test that called it.
    void Refresh(bool force = false) {
        R->RefreshBets(force);
        ASSERT_TRUE(WaitFor([this] { return !R->BetsRefreshRunning(); }));
    }
    // Gives each row as its selection key, with a star if it is selected: bet 11 at 2.5 for 10 is
    // "11=2.5;10", and "11=2.5;10*" when selected.
    std::vector<std::string> Keys(TBetList list) const {
        std::vector<std::string> out;
        for (const TBetRow& r : R->Rows(list))
            out.push_back(r.SelectionKey() + (r.Selected ? "*" : ""));
        return out;
    }
};

}  // namespace

TEST(BetsRefreshTexts, TimesStakesAndRowHeights) {
    // The seconds are cut off, not rounded: 09:05:59 stays 09:05. The day has no leading zero,
    // while the year keeps two digits.
    EXPECT_EQ(BetTimeText(TDateTime::Encode(2026, 2, 3, 9, 5, 59)), "09:05 3-Feb-26");
    EXPECT_EQ(BetTimeText(TDateTime::Encode(2009, 12, 31, 23, 0)), "23:00 31-Dec-09");

    // The symbol is taken off before the number is read, and a comma is accepted as the decimal
    // sign: "Fr.7,25" leaves "7,25", which is 7.25. With nothing after the symbol the stake is 0.
    EXPECT_DOUBLE_EQ(StakeFromText(Pound + "12.5", Pound), 12.5);
    EXPECT_DOUBLE_EQ(StakeFromText("Fr.7,25", "Fr."), 7.25);  // the symbol's dot is not the stake's
    EXPECT_DOUBLE_EQ(StakeFromText(Pound, Pound), 0);

    // A row starts at 16 and grows to 27 and then 40. Bet info adds one step, and so does a market
    // that is not in play, as there is an in-play action to show. Matched rows have no such
    // action, so bet info alone decides: 27 with it, 16 without.
    struct {
        TBetList List;
        bool BetInfo, InPlay;
        int Height;
    } const cases[] = {
        {TBetList::Unmatched, true, false, 40}, {TBetList::Unmatched, true, true, 27},
        {TBetList::Unmatched, false, false, 27}, {TBetList::Unmatched, false, true, 16},
        {TBetList::Pending, true, false, 40},   {TBetList::Pending, false, true, 16},
        {TBetList::Matched, true, false, 27},   {TBetList::Matched, true, true, 27},
        {TBetList::Matched, false, false, 16},  {TBetList::Matched, false, true, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BetRowHeight(c.List, c.BetInfo, c.InPlay), c.Height)
            << int(c.List) << c.BetInfo << c.InPlay;
}

TEST_F(BetsRefreshTest, RowsCarryEveryColumnTheCommandsAndGridRead) {
    // The handicap is put on the contender while the matched record for 502 carries 0, so the
    // caption checked below has to come from the model.
    Model.FindContender(502, 0)->SetHandicap(-1.25);
    // The ids are above 2147483647, so a signed 32-bit integer anywhere between the text and the
    // row would spoil them.
    Stub.Set(Lines({Record(3000000001, 501, 2.5, 10, btBack, bpIP, 0.75),
                    "garbage;record",
                    Record(3000000002, 999, 4, 2.5, btLay, bpSP)}),
             Lines({Record(3000000003, 502, 3.05, 4.2, btLay)}));
    // Moves the clock away from its value at construction, so the refresh time can match Now if
    // the refresh itself has stamped it.
    Clock_->Advance(3);
    Refresh(true);
    EXPECT_EQ(Stub.Forces, std::vector<bool>{true});
    EXPECT_EQ(R->BetsRefreshTime(), Clock_->Now());

    const auto& u = R->Rows(TBetList::Unmatched);
    ASSERT_EQ(u.size(), 2u);  // the unreadable record is skipped
    // A quarter handicap is shown as the two half steps around it: 0.75 gives +0.5 and +1.0. It
    // comes from the bet's record here, because the contender's own handicap is 0.
    EXPECT_EQ(u[0].Caption, "Alpha +0.5&+1.0");
    EXPECT_EQ(Fields(u[0]), (TRowFields{2.5, 10, 3000000001, btBack, 501, "09:05 3-Feb-26", 0, bpIP}));
    EXPECT_EQ(u[1].Caption, "");  // not in the grid
    EXPECT_EQ(u[1].Persistence, bpSP);
    // The cells the list shows.
    const TBetListView view = R->View(TBetList::Unmatched);
    ASSERT_EQ(view.Rows.size(), 2u);
    EXPECT_EQ(view.Rows[0].Odds, "2.5");
    EXPECT_EQ(view.Rows[0].Stake, Pound + "10");
    EXPECT_EQ(view.Rows[1].Stake, Pound + "2.5");

    const auto& m = R->Rows(TBetList::Matched);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Caption, "Bravo -1.0&-1.5");  // the display name
    // A matched row shows the second time of its record, 09:06, where the unmatched row showed the
    // placed time, 09:05.
    EXPECT_EQ(Fields(m[0]), (TRowFields{3.05, 4.2, 3000000003, btLay, 502, "09:06 3-Feb-26", 0, bpNone}));
    EXPECT_TRUE(R->OnCheckMatched(502, 0));
    EXPECT_FALSE(R->OnCheckMatched(502, 1));
    EXPECT_FALSE(R->OnCheckMatched(501, 0));

    // What "Cancel Selected" reads from a row.
    const TListedBet l = R->Listed(TBetList::Unmatched)[0];
    EXPECT_EQ(l.BetId, 3000000001);
    EXPECT_EQ(l.SelectionId, 501);
    EXPECT_EQ(l.Side, btBack);
    EXPECT_EQ(l.Persistence, bpIP);
    EXPECT_EQ(CancelLineOf(l), "3000000001;501;2.5;10;B;0");
}

TEST_F(BetsRefreshTest, CompletionRunsItsStepsInOrderAndForgetsAmendedBetsItSees) {
    // The first id comes back among the matched bets, 77 in neither list. An id is forgotten once
    // the poll has shown it, so 77 must stay.
    Book.Amended = {3000000002, 77};
    auto pending = std::make_unique<TPendingBet>();
    pending->ContenderId = 503;
    pending->Odds = 6.2;
    pending->Stake = 3;
    pending->BidType = btLay;
    pending->BetPersistence = bpIP;
    pending->FirstBetRef = 3000000001;
    Book.Pending = {pending.get()};
    Stub.Set(Lines({Record(3000000001, 501, 2.5, 10, btBack)}),
             Lines({Record(3000000002, 501, 2.5, 5, btBack)}));
    Refresh();
    // Both lists are announced before the book is called. The pending list follows the book's
    // check of its pending bets, whose outcome it has to show, and "applied" comes last, when
    // everything is up to date.
    EXPECT_EQ(Log, (std::vector<std::string>{"list unmatched", "list matched", "forget 3000000002",
                                             "pending 11000001", "pairs 11000001", "list pending",
                                             "applied"}));
    EXPECT_EQ(Book.Amended, std::vector<std::int64_t>{77});
    const auto& p = R->Rows(TBetList::Pending);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].Caption, "Charlie");
    EXPECT_DOUBLE_EQ(p[0].Price, 6.2);
    EXPECT_DOUBLE_EQ(p[0].Stake, 3);
    EXPECT_EQ(p[0].Side, btLay);
    EXPECT_EQ(p[0].SelectionId, 503);
    EXPECT_EQ(p[0].TriggerBetId, 3000000001);
    EXPECT_EQ(p[0].Persistence, bpIP);
    // The info line is empty unless this option is on.
    Options.ManualBetInfo = true;
    EXPECT_EQ(R->Drawing(TBetList::Pending, 0).InfoLine, "waiting for bet #3000000001 is matched");
    EXPECT_EQ(R->View(TBetList::Pending).Rows[0].Stake, Pound + "3");
    // A pending bet is not at the exchange yet, so it has no bet id and is known by its pending
    // id.
    EXPECT_EQ(R->Listed(TBetList::Pending)[0].PendingId, pending->Id);
    EXPECT_EQ(R->Listed(TBetList::Pending)[0].BetId, 0);
}

TEST_F(BetsRefreshTest, AppliesOnlyNewTextsOfTheRequestedMarket) {
    Stub.Set(Lines({Record(1, 501, 2.5, 10, btBack)}), "");
    Refresh();
    ASSERT_EQ(R->Rows(TBetList::Unmatched).size(), 1u);

    // Same texts: nothing is redone...
    Log.clear();
    Refresh();
    EXPECT_TRUE(Log.empty());
    // ...unless the book awaits a bet of this market.
    Book.Awaits = true;
    // The texts are unchanged, so it is the book's waiting alone that makes the refresher go
    // through its steps again.
    Refresh();
    EXPECT_FALSE(Log.empty());
    Book.Awaits = false;

    // The user moved on while the fetch ran: cached, not shown.
    Stub.Set(Lines({Record(2, 501, 3, 10, btBack)}), "");
    // The hook below captures this by reference, so the test can later move the user back by
    // assigning to it.
    std::int64_t requested = 11000002;
    Events.Requested = [&](std::int64_t& id, std::int64_t& key) {
        id = requested;
        key = 7;
        return true;
    };
    Log.clear();
    Refresh();
    // The fetch was for 11000001, but by the time it ended the user wanted 11000002. Nothing is
    // announced and bet 1 stays in the list, while the cache already has bet 2 under the market it
    // was fetched for.
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(R->Cache().MarketId, 11000001);
    ASSERT_EQ(R->Cache().Unmatched.size(), 1u);
    EXPECT_EQ(R->Cache().Unmatched[0].BetId, 2);
    EXPECT_DOUBLE_EQ(R->Cache().Unmatched[0].Price, 3);
    EXPECT_EQ(R->Rows(TBetList::Unmatched)[0].BetId, 1);

    // A new market forgets what was applied: its first fetch always shows.
    requested = 11000001;
    // Clears the rows at once and drops the memory of the applied texts, so the next fetch counts
    // as new whatever it brings. The requested market is set back first, or the result would be
    // cached and not shown.
    R->MarketChanged();
    EXPECT_TRUE(R->Rows(TBetList::Unmatched).empty());
    Stub.Set("", "");
    Log.clear();
    Refresh();
    EXPECT_FALSE(Log.empty());
    // ...and the same empty texts once more are nothing new.
    Log.clear();
    Refresh();
    EXPECT_TRUE(Log.empty());
}

TEST_F(BetsRefreshTest, ARefreshWhileOneRunsIsDroppedAndAnErrorKeepsTheRows) {
    Stub.Set(Lines({Record(1, 501, 2.5, 10, btBack)}), "");
    Stub.Hold(true);
    R->RefreshBets(false);
    // Remembered before the clock moves on, so a dropped call that stamped a new time would be
    // noticed.
    const TDateTime started = R->BetsRefreshTime();
    Clock_->Advance(2);
    R->RefreshBets(true);  // dropped: the force flag of the running fetch stays off
    EXPECT_EQ(R->BetsFetchCount(), 1);
    EXPECT_EQ(R->BetsRefreshTime(), started);
    Stub.Hold(false);
    ASSERT_TRUE(WaitFor([this] { return !R->BetsRefreshRunning(); }));
    EXPECT_EQ(Stub.Forces, std::vector<bool>{false});
    ASSERT_EQ(R->Rows(TBetList::Unmatched).size(), 1u);

    // The texts change together with the failure, so the rows could not stay the same by chance if
    // the failed fetch were applied.
    Stub.Failures = 1;
    Stub.Set("", "");
    Log.clear();
    Refresh();
    // A failed fetch announces nothing at all, not even "applied".
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(R->Rows(TBetList::Unmatched).size(), 1u);
    // The next one goes through.
    Refresh();
    EXPECT_TRUE(R->Rows(TBetList::Unmatched).empty());
}

TEST_F(BetsRefreshTest, ThreeFragmentsAtOnePriceAreOneRowWhenConsolidated) {
    // Five fragments of one bet id. The three backs at 2.5 add up to 2.1 + 3.2 + 0.7 = 6; the back
    // at 2.52 and the lay at 2.5 must stay apart, since one differs in price and the other in
    // side.
    const std::string matched = Lines({Record(9, 501, 2.5, 2.1, btBack), Record(9, 501, 2.5, 3.2, btBack),
                                       Record(9, 501, 2.5, 0.7, btBack), Record(9, 501, 2.52, 1, btBack),
                                       Record(9, 501, 2.5, 4, btLay)});
    Stub.Set("", matched);
    Options.ManualConsolidated = true;
    Refresh();
    std::vector<std::string> stakes;
    for (const TBetRow& r : R->Rows(TBetList::Matched))
        stakes.push_back(FormatDecimal(r.Price) + (r.Side == btBack ? "B" : "L") + Pound +
                         FormatDecimal(r.Stake));
    // The joined rows keep the order in which their first fragments appear.
    EXPECT_EQ(stakes, (std::vector<std::string>{"2.5B" + Pound + "6", "2.52B" + Pound + "1",
                                                "2.5L" + Pound + "4"}));

    // Toggling refills at once from the last matched text.
    R->SetConsolidated(false);
    // The switch is written to the options as well, so the setting and the rows agree.
    EXPECT_FALSE(Options.ManualConsolidated);
    EXPECT_EQ(R->Rows(TBetList::Matched).size(), 5u);

    // The position is the same either way.
    double w = 0, l = 0;
    R->OnGetSelectionPL(501, 0, w, l);
    // A back wins stake times price less one, and a lay loses it: 9 + 1.52 - 6 = 4.52. If the
    // selection loses, the backs cost 7 and the lay brings in 4, which makes -3.
    EXPECT_NEAR(w, 6 * 1.5 + 1 * 1.52 - 4 * 1.5, 1e-9);
    EXPECT_NEAR(l, -6 - 1 + 4, 1e-9);
}

TEST_F(BetsRefreshTest, SelectedRowsStaySelectedWhenRowsAppearAboveThem) {
    Stub.Set(Lines({Record(11, 501, 2.5, 10, btBack), Record(12, 502, 3, 5, btLay),
                    Record(13, 503, 4, 2, btBack)}),
             "");
    Refresh();
    // Rows 0 and 2 are bets 11 and 13. The selection must follow the bets, not these positions.
    R->SetSelected(TBetList::Unmatched, {0, 2});
    // Bet 14 has the price, stake and side of bet 11 and now stands above it, so a match that
    // ignored the id could select the wrong row.
    Stub.Set(Lines({Record(10, 503, 9, 1, btBack), Record(14, 501, 2.5, 10, btBack),
                    Record(11, 501, 2.5, 10, btBack), Record(12, 502, 3, 5, btLay),
                    Record(13, 503, 4, 2, btBack)}),
             "");
    Refresh();
    EXPECT_EQ(Keys(TBetList::Unmatched),
              (std::vector<std::string>{"10=9;1", "14=2.5;10", "11=2.5;10*", "12=3;5", "13=4;2*"}));
    const auto selected = R->SelectedListed(TBetList::Unmatched);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].BetId, 11);
    EXPECT_EQ(selected[1].BetId, 13);

    // A partly matched bet has a new stake: it is another row now.
    Stub.Set(Lines({Record(11, 501, 2.5, 4, btBack), Record(13, 503, 4, 2, btBack)}), "");
    Refresh();
    // The key holds the stake, so "11=2.5;10" is gone and "11=2.5;4" starts unselected, while bet
    // 13 keeps its key and its star.
    EXPECT_EQ(Keys(TBetList::Unmatched),
              (std::vector<std::string>{"11=2.5;4", "13=4;2*"}));
}

TEST_F(BetsRefreshTest, WinMarketFiguresFromTheMatchedBets) {
    // Back 10 at 3.0 on A, lay 10 at 2.0 on B.
    Stub.Set("", Lines({Record(1, 501, 3.0, 10, btBack), Record(2, 502, 2.0, 10, btLay)}));
    Refresh();
    // If A wins, the back earns 10 * 2 = 20 and the lay on B keeps 10, together 30. If B wins, the
    // back loses 10 and the lay pays 10 * 1, together -20. If C wins, -10 and +10 cancel out.
    EXPECT_NEAR(Model.FindContender(501, 0)->ProfitLoss, 30, 1e-9);
    EXPECT_NEAR(Model.FindContender(502, 0)->ProfitLoss, -20, 1e-9);
    EXPECT_NEAR(Model.FindContender(503, 0)->ProfitLoss, 0, 1e-9);
    double w = 0, l = 0;
    R->OnGetSelectionPL(501, 0, w, l);
    // These two figures count the bets on the one selection, without the lay on B: 20 if A wins,
    // -10 if it loses.
    EXPECT_NEAR(w, 20, 1e-9);
    EXPECT_NEAR(l, -10, 1e-9);
    R->OnGetSelectionPL(502, 0, w, l);
    EXPECT_NEAR(w, -10, 1e-9);
    EXPECT_NEAR(l, 10, 1e-9);
    // w and l still hold the figures of the previous call, so the zeros show that they are written
    // even for a selection without bets.
    R->OnGetSelectionPL(503, 0, w, l);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(l, 0);
}

TEST_F(BetsRefreshTest, BetInfoLinesFollowTheInPlayState) {
    // Bets 21 and 22 have a countdown, 3.6 and -0.4 seconds. For any other bet the answer is
    // false, and the value left in s must not be used.
    Events.FoKLeft = [](std::int64_t id, double& s) {
        s = id == 21 ? 3.6 : -0.4;
        return id == 21 || id == 22;
    };
    Stub.Set(Lines({Record(21, 501, 2.5, 10, btBack, bpNone), Record(22, 502, 3, 5, btLay, bpIP),
                    Record(23, 503, 3, 5, btLay, bpSP)}),
             Lines({Record(24, 501, 2.5, 1, btLay)}));
    Refresh();

    Options.ManualBetInfo = false;
    TBetRowDrawing d = R->Drawing(TBetList::Unmatched, 0);
    EXPECT_EQ(d.Lines, 1);
    // 3.6 seconds are shown as a whole number, 4.
    EXPECT_EQ(d.Seconds, "4");
    EXPECT_EQ(d.Caption, "Alpha");
    EXPECT_EQ(d.Background, Options.BackColor);
    EXPECT_TRUE(d.InfoLine.empty());
    EXPECT_EQ(R->Drawing(TBetList::Unmatched, 1).Seconds, "0");  // never below 0
    EXPECT_EQ(R->Drawing(TBetList::Unmatched, 1).Background, Options.LayColor);
    // Bet 23 has no countdown, so its cell stays empty instead of showing 0.
    EXPECT_EQ(R->Drawing(TBetList::Unmatched, 2).Seconds, "");
    // The height comes from the list, the bet info option and the in-play state: without bet info
    // but not in play it is 27, even though Lines is 1.
    EXPECT_EQ(R->RowHeight(TBetList::Unmatched), 27);

    Options.ManualBetInfo = true;
    // In the order of the three unmatched bets, whose persistence is bpNone, bpIP and bpSP: what
    // happens to each when the market goes in play.
    const char* actions[] = {"Cancel", "Keep", "Take SP"};
    for (int i = 0; i < 3; ++i) {
        d = R->Drawing(TBetList::Unmatched, i);
        EXPECT_EQ(d.Lines, 3);
        EXPECT_TRUE(d.InPlayLine);
        EXPECT_EQ(d.InPlayAction, actions[i]);
    }
    EXPECT_EQ(R->Drawing(TBetList::Unmatched, 0).InfoLine,
              "Ref: 21  Bet placed: 09:05 3-Feb-26");
    // A matched bet has its info line but no in-play action, hence two lines where the unmatched
    // ones have three.
    d = R->Drawing(TBetList::Matched, 0);
    EXPECT_EQ(d.InfoLine, "Ref: 24  Bet matched: 09:06 3-Feb-26");
    EXPECT_EQ(d.Lines, 2);
    EXPECT_FALSE(d.BoldCells);
    EXPECT_EQ(R->RowHeight(TBetList::Unmatched), 40);

    // A delay above zero puts the market in play. The in-play line has then served its purpose, so
    // unmatched rows shrink from 40 to 27, while matched rows, which never had it, stay at 27.
    Model.InplayDelay = 5;
    d = R->Drawing(TBetList::Unmatched, 0);
    EXPECT_EQ(d.Lines, 2);
    EXPECT_FALSE(d.InPlayLine);
    EXPECT_EQ(R->RowHeight(TBetList::Unmatched), 27);
    EXPECT_EQ(R->RowHeight(TBetList::Matched), 27);
}

TEST_F(BetsRefreshTest, BalanceSumsItsLinesAndFindsTheMarketsFunds) {
    // Each line is a key and an amount. The total is the sum of them, 1234.5 - 12.25 = 1222.25,
    // and the line whose key is the market's gives that market's funds.
    std::string answer = "0;1234.5\r\n7;-12.25\r\n";
    bool fail = false;
    // The function uses the test's local variables by reference, so each refresh has to be waited
    // for before they change or go out of scope.
    R->GetBalance = [&](std::string& text) {
        if (fail)
            return false;
        text = answer;
        return true;
    };
    // Counts the busy cursors still to be ended: the test adds one where the button would start
    // it, and the event takes one away.
    int cursor = 0, changes = 0;
    Events.OnBusyEnded = [&] { --cursor; };
    Events.OnBalanceChanged = [&] { ++changes; };
    EXPECT_EQ(R->BalanceCaption(), "Total balance:");

    R->RefreshBalance();
    // Even a request from the button is refused while a refresh is running.
    EXPECT_FALSE(R->CanRefreshBalance(true));
    ASSERT_TRUE(WaitFor([this] { return !R->BalanceRefreshRunning(); }));
    EXPECT_EQ(cursor, 0);  // not started by the button: no cursor to end
    EXPECT_EQ(R->BalanceCaption(), "Total balance: " + Pound + "1222.25");

    R->MarketPanelsShown = true;
    TFundsLabel f = R->FundsLabel();
    EXPECT_TRUE(f.Visible);
    EXPECT_EQ(f.Caption, "This market:");
    // The minus sign goes in front of the currency symbol, not between it and the number.
    EXPECT_EQ(f.Amount, "-" + Pound + "12.25");
    Model.MarketKey = 8;  // no line of its own
    EXPECT_EQ(R->FundsLabel().Amount, Pound + "0.00");

    // The button's refresh ends its cursor even when it fails, and the old balance stays.
    fail = true;
    ++cursor;
    // One cursor was started but there are two calls. If the dropped one also ended a cursor, the
    // count below would be -1.
    R->RefreshBalance(true);
    R->RefreshBalance(true);  // dropped
    ASSERT_TRUE(WaitFor([this] { return !R->BalanceRefreshRunning(); }));
    EXPECT_EQ(cursor, 0);
    // The one change is from the first refresh; a failed one does not announce a new balance.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(R->BalanceCaption(), "Total balance: " + Pound + "1222.25");

    R->Logout();
    EXPECT_EQ(R->BalanceCaption(), "Total balance:");
}

TEST_F(BetsRefreshTest, FollowsTheMarketTheUserChose) {
    TMarketDisplay display(Model, Events);
    // The price and order calls answer false, so choosing a market runs to its end without any
    // market data.
    display.GetPrices = display.GetPricesFull = [](std::int64_t, std::int64_t, TMarketPrices&) {
        return false;
    };
    display.GetOrderInfo = [](std::int64_t, std::string&) { return false; };
    // From here on the events take the requested market from the display, which has none until
    // ChooseMarket is called.
    Events.FollowDisplay(display);
    Stub.Set(Lines({Record(1, 501, 2.5, 10, btBack)}), "");
    Refresh();  // nothing chosen yet: cached only
    EXPECT_TRUE(R->Cache().Valid);
    EXPECT_TRUE(R->Rows(TBetList::Unmatched).empty());

    TBFMenuItem m;
    m.MarketId = Model.MarketId;
    m.MarketKey = Model.MarketKey;
    display.ChooseMarket(m, "Racing / Win");
    ASSERT_TRUE(WaitFor([&] { return !display.MarketRefreshRunning(); }));
    // The poll brings the same text as the first time, and it is still shown: having been cached
    // does not count as having been applied.
    Refresh();
    EXPECT_EQ(R->Rows(TBetList::Unmatched).size(), 1u);
}

TEST_F(BetsRefreshTest, AHeldRefreshStartsOnceTheHoldIsOverForcedIfAnyAskerWantedIt) {
    Stub.Set("", "");
    R->HoldFor(100);
    // The three calls during the hold become one waiting request. Its force flag is set by the
    // second call, and the third, which does not ask for force, must not clear it.
    R->RefreshBets(false);
    R->RefreshBets(true);
    R->RefreshBets(false);
    // A waiting request is neither counted as a fetch nor reported as running.
    EXPECT_EQ(R->BetsFetchCount(), 0);
    EXPECT_FALSE(R->BetsRefreshRunning());
    // One fetch, forced, once the hold is over (a UI timer, not the clock).
    ASSERT_TRUE(WaitFor([this] { return R->BetsFetchCount() == 1 && !R->BetsRefreshRunning(); }));
    EXPECT_EQ(Stub.Forces, std::vector<bool>{true});
    // No hold: at once.
    Refresh();
    // One fetch from the hold and one from this call, so the waiting request was used up and did
    // not start again.
    EXPECT_EQ(R->BetsFetchCount(), 2);
}
