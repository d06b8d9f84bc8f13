// The market navigation's logic over a scripted exchange: loads, orders,
// "Today's racing", My Markets and the refresh hand-shake.
#include "core/desk/MarketMenuModel.h"

#include "core/exchange/BFParseUtils.h"
#include "core/platform/Clock.h"
#include "core/platform/Paths.h"
#include "core/platform/RunJob.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// Writes one event line that ends in CRLF, so calls can be added together into a whole answer. The
// parent id is what places the event in the tree, and order is its display order.
std::string EventLine(std::int64_t id, const std::string& name, std::int64_t parent, int order) {
    return WriteMenuEventLine({id, name, parent, 0, order, TDateTime::Encode(2000, 1, 1), "none"}) + "\r\n";
}

// The desk's market type is derived from the exchange's type number, and both go into the line.
// The start must be given in UTC. Passing 0 winners makes a market that the menu is expected to
// leave out.
std::string MarketLine(std::int64_t id, std::int64_t event, const std::string& name, int exchangeType,
                       TDateTime startUtc, int winners = 1) {
    TMenuMarketLine r;
    r.MarketId = id;
    r.EventId = event;
    r.Name = name;
    r.MarketType = MarketTypeFromExchange(exchangeType);
    r.ExchangeMarketType = exchangeType;
    r.StartTimeUtc = startUtc;
    r.NumberOfWinners = winners;
    return WriteMenuMarketLine(r) + "\r\n";
}

// A scripted exchange; a load can be held until the test releases it.
struct TFakeMenuExchange {
    std::string TopText;
    struct TSub {
        std::string Markets, Events;
        bool Fail = false;
    };
    // Answers by event id. Asking for an id that was not set up creates an empty entry, which
    // counts as a good answer with no markets and no events.
    std::map<std::int64_t, TSub> Subs;
    // The id and the direct-only flag of each call in order, so a test can tell both whether a
    // load happened and how deep it went.
    std::vector<std::pair<std::int64_t, bool>> SubCalls;
    bool LoggedIn = true;
    bool Hold = false;
    std::mutex M;
    std::condition_variable Cv;
    int TopCalls = 0;

    // Also called by TearDown when nothing is held, where it has no effect.
    void Release() {
        std::scoped_lock l(M);
        Hold = false;
        Cv.notify_all();
    }

    // The functions keep a pointer to this object, so it must live until the last load has
    // finished, even when the menu that started it is gone.
    TMenuBackend Backend() {
        TMenuBackend b;
        b.LoggedIn = [this] { return LoggedIn; };
        b.GetTopLevelEvents = [this](std::string& text) {
            std::unique_lock l(M);
            // A held load stops here on its own thread and is counted after it gets through, so
            // TopCalls leaves out loads still waiting.
            Cv.wait(l, [this] { return !Hold; });
            ++TopCalls;
            text = TopText;
            return true;
        };
        b.GetEventSubTree = [this](std::int64_t id, bool directOnly, std::string& markets, std::string& events) {
            std::unique_lock l(M);
            Cv.wait(l, [this] { return !Hold; });
            // Recorded before the failure check, so failed loads are in the list too.
            SubCalls.push_back({id, directOnly});
            const TSub& s = Subs[id];
            if (s.Fail)
                throw std::runtime_error("Event not found. Error code: 5");
            markets = s.Markets;
            events = s.Events;
            return true;
        };
        return b;
    }
};

// Runs the menu over the scripted exchange with a manual clock set to noon and a My Markets file
// in a temporary folder. Tests click through rows and path by their shown text, wait until no load
// is running, and compare the texts that result. The callbacks count what the menu reports and
// check the tree at each change.
class MarketMenuModelTest : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> ManualClock = std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 1, 12, 0));
    TFakeMenuExchange Fake;
    std::unique_ptr<TMarketMenuModel> Menu;
    // The folder belongs to the fixture and not to the menu, so a second menu made in the same
    // test reads what the first one saved.
    std::string Dir = TempDir("market-menu");
    int Refreshed = 0, Removed = 0, Changes = 0;
    bool LastKeepScroll = false, LastScrollToSelected = false;
    // Points into the menu's tree, so it is good just as long as the menu keeps that node.
    TNewBFMenuItem* Chosen = nullptr;

    void SetUp() override {
        SetClock(ManualClock);
        const TDateTime day = TDateTime::Encode(2026, 1, 1);
        // The last line has too few fields for an event and must be skipped; the tests expect
        // three rows from this text.
        Fake.TopText = WriteTopEventLine({100004, "Horse Racing", 0, 0}) + "\r\n" +
                       WriteTopEventLine({100003, "Football", 0, 0}) + "\r\n" +
                       WriteTopEventLine({100005, "Tennis & Squash", 0, 0}) + "\r\n" + "short;line\r\n";
        // Football: leagues in display order, "Coupons" in any case, a match
        // with markets of several types and a market with no winners.
        auto& fb = Fake.Subs[100003];
        // Zeta and Beta share order 10, so the name decides between them, and Alpha with 20 comes
        // last. "coupons" has order 0 and would lead the list if it were not left out.
        fb.Events = EventLine(200, "Zeta League", 100003, 10) + EventLine(201, "Alpha League", 100003, 20) +
                    EventLine(202, "coupons", 100003, 0) + EventLine(203, "Beta League", 100003, 10);
        auto& lg = Fake.Subs[200];
        lg.Events = EventLine(300, "Ajax v Porto", 200, 0);
        // Of these five, the types 3 and 10 show while 27 and 65 do not. The last has a type that
        // shows but no winners, so it is dropped for that reason alone.
        lg.Markets = MarketLine(401, 300, "Match Odds", 3, day + 13.0 / 24) +
                     MarketLine(402, 300, "Correct Score", 27, day + 13.0 / 24) +
                     MarketLine(403, 300, "Total Goals Line", 65, day + 13.0 / 24) +
                     MarketLine(404, 300, "Asian Handicap", 10, day + 13.0 / 24) +
                     MarketLine(405, 300, "Void Market", 3, day + 13.0 / 24, 0);
        // Horse racing: one meeting, races at 11:20 (too early), 11:40, 12:30
        // twice (two markets each), 23:30 and tomorrow 00:10.
        auto& hr = Fake.Subs[100004];
        // The list is flat and the parent ids give the levels: racing 100004 holds 500, which
        // holds the meetings 501 and 502, which hold the races. One name has its time with a dot,
        // to be read like the others.
        hr.Events = EventLine(500, "GB & Irish Racing", 100004, 0) + EventLine(501, "Ascot", 500, 0) +
                    EventLine(510, "11:20 Ascot", 501, 0) + EventLine(511, "11:40 Ascot", 501, 1) +
                    EventLine(512, "12.30 Ascot", 501, 2) + EventLine(513, "23:30 Ascot", 501, 3) +
                    EventLine(514, "00:10 Ascot", 501, 4) + EventLine(502, "Kempton", 500, 1) +
                    EventLine(520, "12:30 Kempton", 502, 0);
        // Starts are fractions of a day: 11:20 is 680 minutes out of 1440. The race of 00:10 has a
        // whole day added, so it falls on 2 January although it belongs to the same meeting.
        hr.Markets = MarketLine(610, 510, "Win", 1, day + (11 * 60 + 20) / 1440.0) +
                     MarketLine(611, 511, "Win", 1, day + (11 * 60 + 40) / 1440.0) +
                     MarketLine(612, 512, "Place Market", 2, day + 12.5 / 24, 3) +
                     MarketLine(613, 512, " Win  market ", 1, day + 12.5 / 24) +
                     MarketLine(620, 520, "Win", 1, day + 12.5 / 24) +
                     MarketLine(614, 513, "Win", 1, day + 23.5 / 24) +
                     MarketLine(615, 514, "Win", 1, day + 1 + 10 / 1440.0) +
                     MarketLine(616, 513, "Forecast", 40, day + 23.5 / 24);
        MakeMenu();
    }
    void TearDown() override {
        // A load still held would never finish, so the gate opens before the wait. The menu is
        // dropped after that, and the manual clock last.
        Fake.Release();
        // Let any job still out finish against the live fake.
        WaitFor([] { return RunningJobCount() == 0; });
        Menu.reset();
        SetClock(nullptr);
    }

    // Called again within a test to act as a new session: the tree starts empty, while the file,
    // the fake exchange and the counters carry on.
    void MakeMenu() {
        Menu = std::make_unique<TMarketMenuModel>();
        Menu->SetMyMarketsPath(Dir + "/MyMarkets.dat");
        Menu->SetBackend(Fake.Backend());
        Menu->OnMarketListRefreshed = [this] { ++Refreshed; };
        Menu->OnRemoveMyMarket = [this] { ++Removed; };
        Menu->OnMarketChanged = [this](TNewBFMenuItem& n) { Chosen = &n; };
        // Since this runs on each change, the tests of this fixture also check that no freed node
        // is shown. Rows without a node are passed over.
        Menu->OnChanged = [this](bool keep, bool toSelected) {
            ++Changes;
            // The widget re-reads rows and path at once: each must be a node
            // the tree still holds (a freed one is read by the list's measure).
            for (const auto& r : Menu->Rows())
                if (r.Node && !InTree(r.Node))
                    ADD_FAILURE() << "a row points at a node the tree no longer holds";
            for (auto* n : Menu->PathNodes())
                if (!InTree(n))
                    ADD_FAILURE() << "the path holds a node the tree no longer holds";
            LastKeepScroll = keep;
            LastScrollToSelected = toSelected;
        };
    }

    // Compares addresses only: never reads through `node`.
    bool InTree(const TNewBFMenuItem* node) const {
        // Walks the whole tree from the root with its own stack and compares each address with the
        // one asked for.
        std::vector<const TNewBFMenuItem*> todo{Menu->Root()};
        while (!todo.empty()) {
            const TNewBFMenuItem* n = todo.back();
            todo.pop_back();
            if (n == node)
                return true;
            for (const auto& c : n->Children())
                todo.push_back(c.get());
        }
        return false;
    }

    bool Idle() const { return !Menu->LoadingTop() && !Menu->LoadingSubTree(); }
    void Settle() { ASSERT_TRUE(WaitFor([this] { return Idle(); })); }

    std::vector<std::string> RowTexts() const {
        std::vector<std::string> out;
        for (const auto& r : Menu->Rows())
            out.push_back(r.Text);
        return out;
    }
    // Adds a failure and returns null when the text is not shown. The node returned must not be
    // kept across a reload that frees it.
    TNewBFMenuItem* Row(const std::string& text) const {
        for (const auto& r : Menu->Rows())
            if (r.Text == text)
                return r.Node;
        ADD_FAILURE() << "no row " << text;
        return nullptr;
    }
    std::vector<std::string> PathNames() const {
        std::vector<std::string> out;
        for (auto* n : Menu->PathNodes())
            out.push_back(n->ItemName);
        return out;
    }
    // Fits loaded and unloaded nodes alike: when the children are already there, no load starts
    // and Settle returns at once.
    void Open(const std::string& text) {
        Menu->ItemClick(Row(text));
        Settle();
    }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST_F(MarketMenuModelTest, TopLevelListsEventsInTextOrderWithAmpersandsDoubled) {
    Menu->LoadTopLevel();
    EXPECT_TRUE(Menu->LoadingTop());
    // The waiting text is there before any answer, as a single row in place of the list.
    EXPECT_EQ(RowTexts(), Rows{"Please wait.\r\nLoading menu items..."});
    Settle();
    // The exchange's own order is kept, as Horse Racing stays ahead of Football. The ampersand is
    // doubled in the row text.
    EXPECT_EQ(RowTexts(), (Rows{"Horse Racing", "Football", "Tennis && Squash"}));
    EXPECT_EQ(Row("Football")->ItemId, 100003);
    // My Markets is the root's first child but is not among the rows.
    EXPECT_EQ(Menu->Root()->Child(0), Menu->MyMarkets());
    EXPECT_EQ(PathNames(), Rows{"All Markets"});
    // A plain load is not a refresh and must not be reported as one.
    EXPECT_EQ(Refreshed, 0);
}

TEST_F(MarketMenuModelTest, WithoutAClientLoadingRaisesAndCanBeRetried) {
    TMarketMenuModel bare;
    try {
        bare.LoadTopLevel();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "BFAPI not assigned");
    }
    // The flag must be down again after the exception, or the menu would look busy for good and
    // could not be retried.
    EXPECT_FALSE(bare.LoadingTop());
    EXPECT_THROW(bare.LoadSubTree(bare.Root()), std::exception);
    EXPECT_FALSE(bare.LoadingSubTree());
    // Refresh ends (so the caller's wait cursor goes) even when it raises.
    int refreshed = 0;
    bare.OnMarketListRefreshed = [&] { ++refreshed; };
    EXPECT_THROW(bare.Refresh(), std::exception);
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(bare.RefreshPending());
}

TEST_F(MarketMenuModelTest, EventsSortedMarketsFilteredAndMarketClickFires) {
    Menu->LoadTopLevel();
    Settle();
    Open("Football");
    // Football asks for its direct level, whereas Horse Racing in the next test asks for the full
    // tree.
    EXPECT_EQ(Fake.SubCalls.back(), (std::pair<std::int64_t, bool>(100003, true)));
    // Display order, then name; "coupons" never shows.
    EXPECT_EQ(RowTexts(), (Rows{"Beta League", "Zeta League", "Alpha League"}));
    EXPECT_EQ(PathNames(), (Rows{"All Markets", "Football"}));
    Open("Zeta League");
    Open("Ajax v Porto");  // loaded with the league, so no new call
    EXPECT_EQ(Fake.SubCalls.size(), 2u);
    EXPECT_EQ(RowTexts(), (Rows{"Match Odds", "Asian Handicap"}));
    EXPECT_EQ(PathNames(), (Rows{"All Markets", "Football", "Zeta League", "Ajax v Porto"}));

    Menu->ItemClick(Row("Asian Handicap"));
    ASSERT_NE(Chosen, nullptr);
    EXPECT_EQ(Chosen->ItemId, 404);
    EXPECT_EQ(Chosen->MarketType, mtOdds);
    EXPECT_EQ(Menu->SelectedMarketId(), 404);
    EXPECT_TRUE(Menu->Rows()[1].Selected);

    // Back up the path and down again: the selection is found and revealed.
    Menu->PathClick(Menu->PathNodes()[2]);
    Menu->ItemClick(Row("Ajax v Porto"));
    EXPECT_TRUE(Menu->Rows()[1].Selected);
    EXPECT_TRUE(LastScrollToSelected);
}

TEST_F(MarketMenuModelTest, TodaysRacingListsTheDaysRacesFromHalfAnHourAgoInStartOrder) {
    Menu->LoadTopLevel();
    Settle();
    Open("Horse Racing");
    // The false asks for the whole tree at once, from which "Today's racing" can pick races
    // several levels down.
    EXPECT_EQ(Fake.SubCalls.back(), (std::pair<std::int64_t, bool>(100004, false)));
    EXPECT_EQ(RowTexts(), (Rows{"GB && Irish Racing", "Today's racing"}));

    // Half an hour before 12:10 is 11:40, so the race at 11:40 sits exactly on the edge and still
    // shows, while the one at 11:20 is out.
    ManualClock->Set(TDateTime::Encode(2026, 1, 1, 12, 10));
    Open("Today's racing");
    // Always reloaded, since the window moves with the clock.
    EXPECT_EQ(Fake.SubCalls.size(), 2u);
    EXPECT_EQ(Fake.SubCalls.back(), (std::pair<std::int64_t, bool>(100004, false)));
    EXPECT_EQ(PathNames(), (Rows{"All Markets", "Horse Racing", "Today's racing"}));
    // 11:40 is within half an hour; equal times list the later name first;
    // "Forecast" (no type letter) and tomorrow's race do not show.
    EXPECT_EQ(RowTexts(), (Rows{"11:40 Ascot Win", "12:30 Kempton Win", "12:30 Ascot Win", "12:30 Ascot Place",
                                "23:30 Ascot Win"}));
    // Built from the event "12.30 Ascot" and the market "Place Market": the time is written anew
    // with a colon, and the word "Market" is cut.
    EXPECT_EQ(Row("12:30 Ascot Place")->ItemId, 612);
    // The copy's event is the race's own, found in the tree (its status is read there).
    EXPECT_EQ(Menu->EventIdOf(*Row("12:30 Ascot Place")), 512);
    EXPECT_EQ(Menu->EventIdOf(*Row("11:40 Ascot Win")), 511);

    // The full tree came with it: the meeting lists its races without a call.
    Menu->PathClick(Menu->PathNodes()[1]);
    Open("GB && Irish Racing");
    Open("Ascot");
    EXPECT_EQ(Fake.SubCalls.size(), 2u);
    EXPECT_EQ(RowTexts(), (Rows{"11:20 Ascot", "11:40 Ascot", "12.30 Ascot", "23:30 Ascot", "00:10 Ascot"}));
    // A My Markets entry of a race the tree holds, and one it does not.
    Menu->AddMyMarket("Win", 611, "Ascot / 11:40 Win", TDateTime(), mvDefault, mtOdds, 0);
    Menu->AddMyMarket("Elsewhere", 999, "", TDateTime(), mvDefault, mtOdds, 0);
    // Market 611 is in the loaded tree under race 511. Market 999 is in no race there, so its
    // event id is 0.
    for (const auto& entry : Menu->MyMarkets()->Children())
        EXPECT_EQ(Menu->EventIdOf(*entry), entry->ItemId == 611 ? 511 : 0) << entry->ItemId;
}

TEST_F(MarketMenuModelTest, AFailedLoadEmptiesTheListAndTheNodeLoadsAgainOnTheNextClick) {
    Menu->LoadTopLevel();
    Settle();
    Fake.Subs[100003].Fail = true;
    TNewBFMenuItem* football = Row("Football");
    Menu->ItemClick(football);
    Settle();
    EXPECT_TRUE(Menu->Rows().empty());
    // The failed load leaves no children but keeps the node as the current one, so clicking it in
    // the path can ask again. The rows are empty by then, which leaves the path as the way to
    // reach it.
    EXPECT_EQ(football->ChildCount(), 0);
    EXPECT_EQ(Menu->Current(), football);
    Fake.Subs[100003].Fail = false;
    Menu->PathClick(football);
    Settle();
    EXPECT_EQ(RowTexts().size(), 3u);
}

TEST_F(MarketMenuModelTest, RefreshReportsOnEveryPathAndOnlyOnce) {
    // Logged out: nothing loads, and the refresh still ends.
    Fake.LoggedIn = false;
    // With nobody logged in there is no load to wait for, so the report comes before Refresh
    // returns.
    Menu->Refresh();
    EXPECT_EQ(Refreshed, 1);
    EXPECT_FALSE(Menu->RefreshPending());

    Fake.LoggedIn = true;
    Menu->Refresh();
    // Still 1, because the load has only just started and the report waits for its answer.
    EXPECT_EQ(Refreshed, 1);
    Menu->Refresh();  // ignored while one is pending
    Settle();
    EXPECT_EQ(Refreshed, 2);
    // One load for two calls shows that the second Refresh was ignored and not queued.
    EXPECT_EQ(Fake.TopCalls, 1);

    Open("Football");
    Menu->Refresh();
    Settle();
    EXPECT_EQ(Refreshed, 3);
    // One call from opening Football and one from refreshing it: a refresh reloads the node the
    // user is on.
    EXPECT_EQ(Fake.SubCalls.size(), 2u);
    EXPECT_EQ(RowTexts().size(), 3u);

    // My Markets shown: no load, but the refresh ends.
    Menu->MyMarketsClick();
    Menu->Refresh();
    EXPECT_EQ(Refreshed, 4);
    EXPECT_EQ(Fake.SubCalls.size(), 2u);

    // A failing load ends it too.
    Menu->PathClick(Menu->PathNodes()[0]);
    Open("Football");
    Fake.Subs[100003].Fail = true;
    Menu->Refresh();
    Settle();
    EXPECT_EQ(Refreshed, 5);
}

TEST_F(MarketMenuModelTest, ResetDuringALoadFreesTheTreeAndTheLateAnswerIsDropped) {
    Menu->LoadTopLevel();
    Settle();
    Fake.Hold = true;
    Menu->ItemClick(Row("Football"));
    // Starts no load of its own but waits for the one already held, which leaves a report open
    // when Reset comes.
    Menu->Refresh();  // pending on the running load
    ASSERT_TRUE(Menu->LoadingSubTree());
    Menu->Reset();
    EXPECT_FALSE(Menu->LoadingSubTree());
    EXPECT_EQ(Menu->Current(), Menu->Root());
    // My Markets is the one child that is left.
    EXPECT_EQ(Menu->Root()->ChildCount(), 1);
    EXPECT_TRUE(Menu->Rows().empty());
    // A new session loads at once, while the old answer is still out.
    Menu->LoadTopLevel();
    // The old load is still held at the gate, yet it does not block the new one.
    EXPECT_TRUE(Menu->LoadingTop());
    Fake.Release();
    Settle();
    // The menu can be idle before the old answer is through, so the jobs are waited for as well;
    // otherwise the checks below might run too early to catch a late answer.
    ASSERT_TRUE(WaitFor([] { return RunningJobCount() == 0; }));
    // Reported once for the refresh that Reset cut off, and not again by the late answer or the
    // new load.
    EXPECT_EQ(Refreshed, 1);
    EXPECT_EQ(RowTexts(), (Rows{"Horse Racing", "Football", "Tennis && Squash"}));
    EXPECT_EQ(Menu->Current(), Menu->Root());
}

// "Refresh Market List" frees the tree it reloads; the rows shown until the
// answer comes must not be the freed nodes, wherever the user was.
TEST_F(MarketMenuModelTest, RefreshNeverShowsRowsOfTheTreeItFrees) {
    Menu->LoadTopLevel();
    Settle();
    Menu->Refresh();  // from the top: the whole tree goes
    Settle();
    EXPECT_EQ(RowTexts(), (Rows{"Horse Racing", "Football", "Tennis && Squash"}));

    Open("Football");
    Open("Zeta League");
    Menu->Refresh();  // a sub-tree reloads in place
    Settle();
    // The user stays in Zeta League and sees its rows again, not the top of the tree.
    EXPECT_EQ(RowTexts(), (Rows{"Ajax v Porto"}));

    const TDateTime t = TDateTime::Encode(2026, 1, 1, 15);
    Menu->AddMyMarket("Win", 11, "Ascot / 15:00 Win", t, mvDefault, mtOdds, 0);
    // Needed before the refresh from the top, which reads My Markets from the file: an entry that
    // was not saved would be lost.
    Menu->SaveMyMarkets();
    Menu->MyMarketsClick();
    Menu->PathClick(Menu->Root());
    Menu->Refresh();  // My Markets are read again from the file
    Settle();
    EXPECT_EQ(Menu->MyMarkets()->ChildCount(), 1);
    Open("Horse Racing");
    Open("Today's racing");
    Menu->Refresh();
    Settle();
    // Shows that the node checks in OnChanged really ran, since without a single change they would
    // have passed unseen.
    EXPECT_GT(Changes, 0);
}

TEST_F(MarketMenuModelTest, DestroyingTheMenuDuringALoadIsSafe) {
    Fake.Hold = true;
    Menu->LoadTopLevel();
    // The load is still held at the gate here. It is released after the menu is gone and must
    // finish without touching it.
    Menu.reset();
    Fake.Release();
    EXPECT_TRUE(WaitFor([] { return RunningJobCount() == 0; }));
}

TEST_F(MarketMenuModelTest, MyMarketsSortedShownSavedAndRemovedKeepingTheScroll) {
    const TDateTime t = TDateTime::Encode(2026, 1, 1, 15);
    Menu->AddMyMarket("Win", 11, "Ascot / 15:00 Win", t, mvDefault, mtOdds, 0);
    Menu->AddMyMarket("Place", 12, "Ascot / 15:00 Place", t, mvDefault, mtOdds, 0);
    Menu->AddMyMarket("Early & Late", 13, "", t - 1.0 / 24, mvDefault, mtOdds, 0);
    Menu->AddMyMarket("Line", 14, "Some Line", t - 2.0 / 24, mvDefault, mtLine, 0);
    // Has the id of the first entry, so it is not added: four entries remain from five calls.
    Menu->AddMyMarket("Dup", 11, "dup", t, mvDefault, mtOdds, 0);
    EXPECT_TRUE(Menu->IsMyMarket(11, 0));
    EXPECT_FALSE(Menu->IsMyMarket(11, 1));
    ASSERT_EQ(Menu->MyMarkets()->ChildCount(), 4);
    Menu->SaveMyMarkets();

    Menu->MyMarketsClick();
    EXPECT_TRUE(Menu->ShowingMyMarkets());
    // The line market is stored but not shown, so three rows come from four entries. Start time
    // goes first, then the text, which puts Place ahead of Win at 15:00. An entry without a path
    // text shows its time and name instead.
    EXPECT_EQ(RowTexts(), (Rows{"14:00 Early && Late", "Ascot / 15:00 Place", "Ascot / 15:00 Win"}));
    Menu->RemoveMyMarket(12, 0);
    EXPECT_EQ(Removed, 1);
    // Removing a row keeps the scroll position and does not jump to the selected market.
    EXPECT_TRUE(LastKeepScroll);
    EXPECT_FALSE(LastScrollToSelected);
    EXPECT_EQ(RowTexts(), (Rows{"14:00 Early && Late", "Ascot / 15:00 Win"}));

    // A new session reads the file written before the removal.
    MakeMenu();
    Menu->LoadTopLevel();
    Settle();
    // Four again, as the removal changed the tree but was not saved.
    ASSERT_EQ(Menu->MyMarkets()->ChildCount(), 4);
    // The line market at 13:00 comes first, so the 14:00 entry is at index 1. Its name is stored
    // with a single ampersand; the doubling belongs to the row text.
    EXPECT_EQ(Menu->MyMarkets()->Child(1)->ItemName, "Early & Late");
    // The saved time counts as UTC and comes back as local time.
    EXPECT_EQ(Menu->MyMarkets()->Child(1)->StartTime, (t - 1.0 / 24).UtcToLocal());
    EXPECT_EQ(Menu->MyMarkets()->Child(1)->Kind, 2);
    Menu->PathClick(Menu->Root());
    EXPECT_FALSE(Menu->ShowingMyMarkets());
}

TEST_F(MarketMenuModelTest, ATruncatedMyMarketsFileKeepsTheEntriesBeforeTheBreak) {
    const TDateTime t = TDateTime::Encode(2026, 1, 1, 15);
    for (int i = 0; i < 3; ++i)
        Menu->AddMyMarket("M" + std::to_string(i), 20 + i, "", t + i / 24.0, mvDefault, mtOdds, 0);
    Menu->SaveMyMarkets();
    std::string bytes;
    ASSERT_TRUE(ReadFile(Dir + "/MyMarkets.dat", bytes));
    // Cutting just before the third name leaves at most the beginning of that entry, which must be
    // dropped as a whole.
    const auto cut = bytes.find("M2");
    WriteFileAtomic(Dir + "/MyMarkets.dat", bytes.substr(0, cut));
    Menu->LoadMyMarkets();
    // Loading replaces the list and does not add to it: the three entries in memory give way to
    // the two that could be read.
    ASSERT_EQ(Menu->MyMarkets()->ChildCount(), 2);
    EXPECT_EQ(Menu->MyMarkets()->Child(1)->ItemId, 21);
}

// A time is cut when it has two digits on both sides of a colon or dot, so "10:0" and "1005" stay.
// The word "market" goes from the end of the name in any case of letters, but not from the front
// of "Market Rasen Win". If both parts end up empty, the joining space is all that remains.
TEST(MarketMenuOrderTest, TodaysRacingNames) {
    const struct {
        const char* Event;
        const char* Market;
        const char* Name;
    } cases[] = {
        {"10:05 Ascot", "Win", "Ascot Win"},
        {"10.05  Ascot ", "Place Market", "Ascot Place"},
        {"Ascot", " To Be Placed market ", "Ascot To Be Placed"},
        {"1005 Ascot", "Market Rasen Win", "1005 Ascot Market Rasen Win"},
        {"10:0", "Win", "10:0 Win"},
        {"10:05", "MARKET", " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodaysRacingName(c.Event, c.Market), c.Name) << c.Event << " / " << c.Market;
}

TEST(MarketMenuOrderTest, StartTimeText) {
    TNewBFMenuItem n;
    n.ItemName = "Win";
    // Without a start time the name stands alone.
    EXPECT_EQ(StartTimeText(n), "Win");
    n.StartTime = TDateTime::Encode(2026, 3, 4, 9, 7, 59);
    // The seconds are cut, so 09:07:59 does not become 09:08.
    EXPECT_EQ(StartTimeText(n), "09:07 Win");
}
