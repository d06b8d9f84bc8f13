// The refresh cycle with the fetch replaced by a stub: the texts the exchange
// client would hand over, a gate to hold a fetch open, injected failures.
#include "DeskEventsStub.h"
#include "core/desk/MarketDisplay.h"

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace torvex;
using namespace torvex::test;

namespace {

// The parts one answer is built from. They are turned into texts again on each fetch, so a change
// made between two fetches shows in the second.
struct TStubMarket {
    std::vector<TSelectionLine> Selections;
    std::vector<TPriceLine> Prices;
    TMarketRecord Record;
};

// Puts CRLF between lines and none at the end: "a" and "b" give "a\r\nb". The separator depends on
// the text so far being empty, so an empty first line would leave no trace.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += (s.empty() ? "" : "\r\n") + l;
    return s;
}

// Stands in for the exchange's price call. A call passes the gate, is recorded, may fail by one of
// the two switches, and otherwise writes the market's current state as three texts. The function
// it hands out keeps a pointer to the stub, so the stub must outlive any fetch still running.
class TStub {
public:
    std::mutex Lock;
    std::condition_variable Opened;
    std::map<std::int64_t, TStubMarket> Markets;
    std::vector<std::int64_t> Calls;
    // Used up one per call: 1 fails a single fetch and lets the next through, while 100 keeps the
    // exchange silent for a whole test. NotTrading is not used up and stays until reset.
    int Failures = 0;
    int NotTrading = 0;  // answers "MarketNeitherSuspendedNorActive" while set
    bool Held = false;

    TMarketDisplay::TPriceTextsFn Fn() {
        return [this](std::int64_t, std::int64_t id, std::string& sel, std::string& mkt,
                      std::string& prices) {
            std::unique_lock l(Lock);
            // The wait gives the lock up while the gate is shut, so Hold can take it to open the
            // gate. With the gate open the condition is already true and the call goes straight
            // on.
            Opened.wait(l, [this] { return !Held; });
            // Recorded after the gate but before the failures, so a held fetch is not counted yet
            // while a failed one is.
            Calls.push_back(id);
            if (Failures > 0) {
                --Failures;
                throw ETorvexError("Connection reset");
            }
            if (NotTrading)
                throw EExchangeError("MarketNeitherSuspendedNorActive", 16);
            // An id that was not set up throws here, unlike Edit, which would create an empty
            // market for it.
            const TStubMarket& m = Markets.at(id);
            std::vector<std::string> s, p;
            for (const auto& x : m.Selections)
                s.push_back(WriteSelectionLine(x));
            for (const auto& x : m.Prices)
                p.push_back(WritePriceLine(x));
            sel = Join(s);
            prices = Join(p);
            mkt = WriteMarketRecord(m.Record);
            return true;
        };
    }
    void Hold(bool h) {
        {
            std::scoped_lock l(Lock);
            Held = h;
        }
        // Notified after the lock is released, so a woken fetch can take it at once.
        Opened.notify_all();
    }
};

// Builds predictable ids and prices: market 2 with five runners gets selections 200 to 204, with
// back prices 2, 3, 4, 5 and 6. The amounts carry a fraction on purpose of the whole-unit check:
// 100.7 must appear in the model as 100.
TStubMarket MakeMarket(std::int64_t id, int runners) {
    TStubMarket m;
    m.Record.MarketId = id;
    m.Record.Status = "ACTIVE";
    m.Record.NumberOfWinners = 1;
    m.Record.Currency = "GBP";
    for (int i = 0; i < runners; ++i) {
        const std::int64_t sel = id * 100 + i;
        m.Selections.push_back({sel, 0, "Runner " + std::to_string(i + 1), 0});
        TPriceLine p;
        p.SelectionId = sel;
        p.Back[0] = {2.0 + i, 100.7};
        p.Lay[0] = {2.02 + i, 50.2};
        p.LastMatchedPrice = 2.0 + i;
        m.Prices.push_back(p);
    }
    return m;
}

// The start is 26 hours, 3 minutes and 4 seconds after the fixture's clock, which is where the
// expected "1 day, 02:03:04" comes from.
TBFMenuItem Descriptor(std::int64_t id, TMarketType type = mtOdds) {
    TBFMenuItem d;
    d.MarketId = id;
    d.MarketKey = 1;
    d.Name = "Market " + std::to_string(id);
    d.MarketType = type;
    d.StartTime = TDateTime::Encode(2026, 1, 2, 14, 3, 4);
    return d;
}

// Joins the display to the stub and a clock that moves when told to. The display's events feed
// plain counters, so a test can check what was reported and how often as well as what the model
// holds. Tests change the exchange's side through Edit, start a fetch and call Settle before
// looking at the result.
class MarketDisplayTest : public ::testing::Test {
protected:
    std::shared_ptr<TManualClock> Clock_ =
        std::make_shared<TManualClock>(TDateTime::Encode(2026, 1, 1, 12));
    TStub Stub;
    TMarketModel Model;
    test::TDeskEventsStub Events;
    std::unique_ptr<TMarketDisplay> D;
    // Cursor goes up when busy begins and down when it ends, so 0 after a fetch shows that the two
    // events were paired, on failure too.
    int TimerArms = 0, Applied = 0, Cursor = 0;
    bool RefreshEnabled = true;

    void SetUp() override {
        // The clock is installed before the display is built, so the display does not see real
        // time at any point of its life.
        SetClock(Clock_);
        D = std::make_unique<TMarketDisplay>(Model, Events);
        // Both price functions end in the same stub, so Calls counts a fetch whichever of the two
        // the display used.
        D->GetPrices = TMarketDisplay::PricesFromTexts(Stub.Fn(), false);
        D->GetPricesFull = TMarketDisplay::PricesFromTexts(Stub.Fn(), true);
        D->GetOrderInfo = [](std::int64_t, std::string&) { return false; };
        D->LoggedIn = true;
        D->CurrencySymbol = "\xC2\xA3";
        Events.OnMarketRefreshDue = [this] { ++TimerArms; };
        Events.OnMarketApplied = [this] { ++Applied; };
        Events.OnBusyBegan = [this] { ++Cursor; };
        Events.OnBusyEnded = [this] { --Cursor; };
        // Updated from the event alone, so a test that reads RefreshEnabled also proves that the
        // change was announced.
        Events.OnMarketRefreshStateChanged = [this] { RefreshEnabled = !D->RefreshDisabled(); };
        Stub.Markets[1] = MakeMarket(1, 3);
        Stub.Markets[2] = MakeMarket(2, 5);
    }
    void TearDown() override {
        // The gate opens first: a test that stopped early while holding it would leave a job
        // blocked, and the wait below could not succeed.
        Stub.Hold(false);
        WaitFor([] { return RunningJobCount() == 0; });
        D.reset();
        SetClock(nullptr);
    }
    void Settle() {
        ASSERT_TRUE(WaitFor([this] { return !D->MarketRefreshRunning(); }));
    }
    int Calls() {
        std::scoped_lock l(Stub.Lock);
        return static_cast<int>(Stub.Calls.size());
    }
    // The edit runs under the stub's lock, so a fetch sees all of it or nothing. The function
    // passed in must not take that lock again, since the mutex is not recursive.
    void Edit(std::int64_t id, const std::function<void(TStubMarket&)>& f) {
        std::scoped_lock l(Stub.Lock);
        f(Stub.Markets[id]);
    }
};

}  // namespace

// The result is the event, " - " and the market, after a leading "(RES)" or a valid time has been
// cut from the event. The time may use a colon or a dot, but 25:30 has no such hour and "1000" has
// no separator, so both stay. An empty or "(Coupons)" parent leaves the market name alone.
TEST(MarketDisplayTexts, EventNameRules) {
    struct Case {
        const char* Parent;
        const char* Expected;
    } cases[] = {
        {"Arsenal v Chelsea", "Arsenal v Chelsea - Match Odds"},
        {"(RES) Arsenal v Chelsea", "Arsenal v Chelsea - Match Odds"},
        {"14:30 Ascot", "Ascot - Match Odds"},
        {"14.30 Ascot", "Ascot - Match Odds"},
        {"25:30 Ascot", "25:30 Ascot - Match Odds"},  // not a time
        {"1000 Guineas", "1000 Guineas - Match Odds"},
        {"(Coupons)", "Match Odds"},
        {"", "Match Odds"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(MarketNameWithEvent(k.Parent, "Match Odds"), k.Expected) << k.Parent;
}

TEST(MarketDisplayTexts, StartTimeAndTotalMatched) {
    const TDateTime now = TDateTime::Encode(2026, 1, 1, 12);
    // Times count in days, so seconds are divided by 86400: 2 h, 3 min and 4 s are 7384 s, added
    // to one whole day.
    auto ahead = StartTimeText(now + 1 + (2 * 3600 + 3 * 60 + 4) / 86400.0, now, false);
    EXPECT_EQ(ahead.Caption, "Time until Start:");
    EXPECT_EQ(ahead.Text, "1 day, 02:03:04");
    EXPECT_EQ(ahead.Colour, TStartTimeColour::WindowText);
    EXPECT_EQ(StartTimeText(now + 3 + 1 / 86400.0, now, false).Text, "3 days, 00:00:01");
    // 30/1440 of a day is half an hour. The same moment is tried twice: a late start shows a minus
    // sign in red, and a market in running shows the time without the sign in green.
    auto late = StartTimeText(now - 30 / 1440.0, now, false);
    EXPECT_EQ(late.Caption, "Time from Start:");
    EXPECT_EQ(late.Text, "-00:30:00");
    EXPECT_EQ(late.Colour, TStartTimeColour::Red);
    auto running = StartTimeText(now - 30 / 1440.0, now, true);
    EXPECT_EQ(running.Text, "00:30:00");
    EXPECT_EQ(running.Colour, TStartTimeColour::Green);

    // The literals are split because a hex escape takes in all the hex digits that follow, so
    // "\xA3" joined to "12" would be read as one number.
    EXPECT_EQ(TotalMatchedText(12345.67, "\xC2\xA3"), "\xC2\xA3" "12,345");
    EXPECT_EQ(TotalMatchedText(1234567, "\xE2\x82\xAC"), "\xE2\x82\xAC" "1,234,567");
    // The amount is cut, not rounded: 999.99 gives 999. With no currency symbol, as below, the
    // thousands separators go too.
    EXPECT_EQ(TotalMatchedText(999.99, "$"), "$999");
    EXPECT_EQ(TotalMatchedText(12345.67, ""), "12345");
}

// The delays tried fall into three colour bands: 1, then 3 and 5 together, then 6, which also
// changes the text colour. A delay of 0 hides the label.
TEST(MarketDisplayTexts, DelayLabelColours) {
    struct Case {
        int Delay;
        bool Visible;
        std::uint32_t Back, Text;
    } cases[] = {
        {0, false, 0, clWindowTextMark},
        {1, true, 0x00FF00, clWindowTextMark},
        {3, true, 0x00FFFF, clWindowTextMark},
        {5, true, 0x00FFFF, clWindowTextMark},
        {6, true, 0x0000FF, 0xFFFFFF},
    };
    for (const auto& k : cases) {
        const auto l = DelayLabelFor(k.Delay);
        EXPECT_EQ(l.Visible, k.Visible) << k.Delay;
        // A hidden label's text and colours are not compared, so the zero background in the first
        // case says nothing about the real value.
        if (k.Visible) {
            EXPECT_EQ(l.Text, "In-play delay: " + std::to_string(k.Delay) + " sec.");
            EXPECT_EQ(l.Background, k.Back) << k.Delay;
            EXPECT_EQ(l.TextColour, k.Text) << k.Delay;
        }
    }
}

TEST(MarketDisplayTexts, RunnerDetailsFromTheInformationRow) {
    // The row is comma-separated with the selection id in field 1, counting from 0. The loop fills
    // fields 2 to 18, which puts the saddlecloth number in field 19 and the days since the last
    // run in field 27.
    std::string row = "x,777";
    for (int i = 2; i < 19; ++i)
        row += ",v" + std::to_string(i);
    // Quotes of both kinds are stripped and outer spaces trimmed. The comma inside "Trainer, Jr"
    // must not split the field, or every value after it would move by one.
    row += ",'7',\"3\",a,b,  P. Jockey ,\"Trainer, Jr\",5/9-4,1231,12,3,Blinkers";
    TRunnerDetails d;
    // The short row in front belongs to another selection and must be passed over without ending
    // the search.
    ASSERT_TRUE(FindRunnerDetails("1,2,3\r\n" + row, 777, d));
    EXPECT_EQ(d.SaddleclothNumber, "7");
    EXPECT_EQ(d.StallDraw, "3");
    EXPECT_EQ(d.JockeyName, "P. Jockey");
    EXPECT_EQ(d.Trainer, "Trainer, Jr");
    EXPECT_EQ(d.DaysSinceLastRun, 12);
    EXPECT_EQ(d.Wearing, "Blinkers");
    EXPECT_FALSE(FindRunnerDetails(row, 778, d));
}

TEST_F(MarketDisplayTest, FirstLoadBuildsRowsAndHeader) {
    Edit(1, [](TStubMarket& m) { m.Record.TotalMatched = 12345.67; });
    D->ChooseMarket(Descriptor(1), "  Football / Match Odds ");
    // Checked without waiting, as the busy event comes before ChooseMarket returns.
    EXPECT_EQ(Cursor, 1);
    Settle();
    EXPECT_EQ(Cursor, 0);
    EXPECT_EQ(TimerArms, 1);
    EXPECT_EQ(Model.ContenderCount(), 3);
    EXPECT_DOUBLE_EQ(Model.Contenders(0)->BackAmount(1), 100);  // whole units
    const auto& h = D->Header();
    EXPECT_TRUE(h.PanelsVisible);
    EXPECT_EQ(h.TotalMatched, "Total Matched: \xC2\xA3" "12,345");
    EXPECT_EQ(h.EventName, "14:03 Market 1");
    EXPECT_EQ(h.SelectionCount, "(3)");
    EXPECT_EQ(h.BackBook, "108.3%");  // 50 + 33.3 + 25
    EXPECT_TRUE(h.LadderTabVisible);
    EXPECT_EQ(h.RulesMarketType, "Win Only Market");
    EXPECT_EQ(h.StartTime.Text, "1 day, 02:03:04");
    EXPECT_FALSE(h.Delay.Visible);
    // Selection 100 is the first runner of market 1, and one answer has left one entry in its
    // history.
    EXPECT_EQ(Model.History(1)->Find(100, 0)->Count(), 1);
}

TEST_F(MarketDisplayTest, SameMarketTwiceDoesNotRefetch) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    EXPECT_EQ(Calls(), 1);
}

TEST_F(MarketDisplayTest, AnotherMarketChosenDuringAFetchShowsOnlyTheNewOne) {
    // With the gate shut the first fetch cannot end, so choosing market 2 must be remembered and
    // not started: the fetch count stays at 1.
    Stub.Hold(true);
    D->ChooseMarket(Descriptor(1), "a");
    D->ChooseMarket(Descriptor(2), "b");
    D->TimerTick();  // absorbed while fetching
    EXPECT_EQ(D->FetchCount(), 1);
    Stub.Hold(false);
    ASSERT_TRUE(WaitFor([this] { return D->DisplayedMarket() && !D->MarketRefreshRunning(); }));
    EXPECT_EQ(D->DisplayedMarket()->MarketId, 2);
    EXPECT_EQ(Model.ContenderCount(), 5);
    EXPECT_EQ(Model.Contenders(0)->SelectionId, 200);
    EXPECT_EQ(Cursor, 0);
    std::scoped_lock l(Stub.Lock);
    // Market 1 is still asked for, its answer is dropped, and one fetch for market 2 follows. The
    // tick taken in between adds no third call.
    EXPECT_EQ(Stub.Calls, (std::vector<std::int64_t>{1, 2}));
}

// A newly chosen market in another state (here in play): by the time its
// first answer is reported (the desk then fetches its bets), the model holds
// the new market, not the one shown before.
TEST_F(MarketDisplayTest, TheFirstLoadIsReportedForTheNewMarket) {
    std::vector<std::int64_t> fetchedFor;
    // Replaces the fixture's counter and notes which market the model holds at the moment of the
    // report.
    Events.OnMarketApplied = [&] { fetchedFor.push_back(Model.MarketId); };
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    Edit(2, [](TStubMarket& m) { m.Record.InRunningDelay = 5; });
    // Drops the report of market 1's own load, so the loop below judges those made after market 2
    // was chosen.
    fetchedFor.clear();
    D->ChooseMarket(Descriptor(2), "b");
    Settle();
    // Without this check the loop would pass on an empty list and prove nothing.
    ASSERT_FALSE(fetchedFor.empty());
    for (std::int64_t id : fetchedFor)
        EXPECT_EQ(id, 2);
}

TEST_F(MarketDisplayTest, WithdrawnSelectionDisappearsAndRowsAreNeverAdded) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    Edit(1, [](TStubMarket& m) {
        // Removes the price line of selection 101 but leaves it among the selections, so it is the
        // missing price line that takes the row away. The added line for 999 has no row and must
        // not get one.
        m.Prices.erase(m.Prices.begin() + 1);
        TPriceLine extra;
        extra.SelectionId = 999;
        m.Prices.push_back(extra);
        m.Record.WithdrawalSequenceNumber = 1;
    });
    D->TimerTick();
    Settle();
    ASSERT_EQ(Model.ContenderCount(), 2);
    EXPECT_EQ(Model.Contenders(0)->SelectionId, 100);
    EXPECT_EQ(Model.Contenders(1)->SelectionId, 102);
    // Selection 102 moves up from index 2 to 1, so row indexes stay without gaps after a removal.
    EXPECT_EQ(Model.Contenders(1)->RowIndex, 1);
    EXPECT_EQ(Model.WithdrawalSequenceNumber, 1);
    EXPECT_EQ(D->Header().SelectionCount, "(2)");
}

TEST_F(MarketDisplayTest, InRunningDelayLabelAndInPlayMoment) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    for (int delay : {1, 3, 6}) {
        Edit(1, [delay](TStubMarket& m) { m.Record.InRunningDelay = delay; });
        const int before = Applied;
        D->TimerTick();
        Settle();
        EXPECT_EQ(D->Header().Delay.Background, DelayLabelFor(delay).Background);
        EXPECT_TRUE(D->Header().InPlayVisible);
        EXPECT_EQ(Model.InplayDelay, delay);
        // Reported once per answer, in play or not: the desk starts the bets fetch.
        EXPECT_EQ(Applied - before, 1);
    }
    // Three in-play answers leave a single remembered start.
    ASSERT_EQ(D->StartTimes().size(), 1u);
    // The clock has not moved since the market went in play, so 90 s give "00:01:30". The time
    // runs from that moment and not from the planned start, which is still a day ahead.
    Clock_->Advance(90);
    D->UpdateStartTime();
    EXPECT_EQ(D->Header().StartTime.Text, "00:01:30");
    EXPECT_EQ(D->Header().StartTime.Colour, TStartTimeColour::Green);
}

TEST_F(MarketDisplayTest, LadderTabOnlyForOddsMarketsAndPlaceRules) {
    // More than one winner makes it a place market, and the number itself goes into the rules
    // text.
    Edit(2, [](TStubMarket& m) { m.Record.NumberOfWinners = 2; });
    D->ChooseMarket(Descriptor(1, mtLine), "a");
    Settle();
    EXPECT_FALSE(D->Header().LadderTabVisible);
    EXPECT_EQ(D->Header().RulesMarketType, "Line Betting");
    D->ChooseMarket(Descriptor(2, mtOdds), "b");
    Settle();
    EXPECT_TRUE(D->Header().LadderTabVisible);
    EXPECT_EQ(D->Header().RulesMarketType, "2 to be placed");
    EXPECT_TRUE(Model.PlaceMarket);
    EXPECT_EQ(D->Header().RulesStartTime, "2026-01-02 14:03 (GMT+0.00)");
}

TEST_F(MarketDisplayTest, ClosedMarketStopsTheTimerButRefreshWorks) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    Edit(1, [](TStubMarket& m) { m.Record.Status = "CLOSED"; });
    D->TimerTick();
    Settle();
    EXPECT_TRUE(Model.UnAvailable);
    const int calls = Calls();
    D->TimerTick();
    D->TimerTick();
    EXPECT_FALSE(D->MarketRefreshRunning());
    EXPECT_EQ(Calls(), calls);
    // A direct refresh goes through where the ticks did not. The refresh control is off while the
    // fetch runs and comes back when it ends.
    D->RefreshMarket(true, true);
    EXPECT_FALSE(RefreshEnabled);
    Settle();
    EXPECT_TRUE(RefreshEnabled);
    EXPECT_EQ(Calls(), calls + 1);
}

TEST_F(MarketDisplayTest, FailedRefreshKeepsTheDataAndTheNextTickRecovers) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    // A new price waits at the exchange, so the two outcomes can be told apart: the failed refresh
    // leaves 2.0 and the next good one brings 5.0.
    Edit(1, [](TStubMarket& m) { m.Prices[0].Back[0] = {5.0, 10}; });
    {
        std::scoped_lock l(Stub.Lock);
        Stub.Failures = 1;
    }
    D->RefreshMarket(true, true);
    Settle();
    EXPECT_EQ(Cursor, 0);
    EXPECT_TRUE(RefreshEnabled);
    EXPECT_EQ(TimerArms, 2);  // the timer is re-armed even after a failure
    EXPECT_DOUBLE_EQ(Model.Contenders(0)->BackPrice(1), 2.0);
    D->TimerTick();
    Settle();
    EXPECT_DOUBLE_EQ(Model.Contenders(0)->BackPrice(1), 5.0);
}

// GetPrices answers 16 for a market that does not trade: an answer, never
// "Old prices". Its event's tree says whether it is over (fetched once a
// minute) or yet to open (fetched at the refresh rate, so that its opening is seen).
TEST_F(MarketDisplayTest, AMarketThatDoesNotTradeIsShownAsFinishedOrNotOpenNeverAsSilence) {
    struct TCase {
        const char* Name;
        int Status;
        std::string Text;
        bool Finished;
    };
    const std::vector<TCase> cases = {
        {"completed", 4, "Completed", true},
        {"settled", 6, "Settled", true},
        {"voided", 7, "Voided", true},
        {"not open yet", 1, "Not open yet", false},
        {"status unknown", 0, "Not trading", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::int64_t> asked;
        // Set anew in each round before anything is fetched, because it refers to that round's own
        // variables.
        D->GetMarketStatus = [&](std::int64_t eventId, std::int64_t marketId) {
            asked.push_back(eventId);
            EXPECT_EQ(marketId, 2);
            return c.Status;
        };
        // Market 1 is loaded first so that there are three rows to clear when market 2 turns out
        // not to trade.
        D->ChooseMarket(Descriptor(1), "a");
        Settle();
        Stub.NotTrading = 1;
        TBFMenuItem m = Descriptor(2);
        m.EventId = 500;
        D->ChooseMarket(m, "b");
        Settle();
        EXPECT_EQ(asked, std::vector<std::int64_t>{500});
        EXPECT_EQ(D->Header().MarketStatusText, c.Text);
        EXPECT_EQ(D->Finished(), c.Finished);
        EXPECT_EQ(Model.UnAvailable, c.Finished);
        EXPECT_EQ(Model.NotOpenYet, !c.Finished);
        EXPECT_EQ(Model.MarketId, 2);
        EXPECT_EQ(Model.ContenderCount(), 0);  // nothing of market 1 stays
        const int fetches = D->FetchCount();
        // Two steps of 30 s make the minute. A finished market is fetched 0 times after the first
        // step and once after the second; one not open yet is fetched at both, giving 1 and 2.
        Clock_->Advance(30);
        D->TimerTick();
        Settle();
        EXPECT_EQ(D->FetchCount(), fetches + (c.Finished ? 0 : 1));
        // Answered, or asked once a minute on purpose: no "Old prices" either way.
        EXPECT_FALSE(D->CheckStale(1));
        EXPECT_TRUE(D->Header().StaleText.empty());
        Clock_->Advance(30);
        D->TimerTick();
        Settle();
        EXPECT_EQ(D->FetchCount(), fetches + (c.Finished ? 1 : 2));  // a minute on: once more

        // It opens (or the exchange trades it again): rows, and the status goes.
        Stub.NotTrading = 0;
        D->RefreshMarket(false, false);
        Settle();
        // A refresh adds no rows to a market already loaded, but this is the first answer with
        // prices for market 2, so its five rows are built.
        EXPECT_EQ(Model.ContenderCount(), 5);
        EXPECT_TRUE(D->Header().MarketStatusText.empty());
        EXPECT_FALSE(D->Finished());
        EXPECT_FALSE(Model.NotOpenYet);
        EXPECT_FALSE(Model.UnAvailable);
    }
}

TEST_F(MarketDisplayTest, LogoutHidesThePanels) {
    D->ChooseMarket(Descriptor(1), "a");
    Settle();
    D->Logout();
    EXPECT_FALSE(D->Header().PanelsVisible);
    EXPECT_EQ(D->Header().CaptionName, "Untitled");
    EXPECT_FALSE(D->DisplayedMarket());
}

// The limit is the larger of 3 s and three refresh periods: 3 s for 0.5 s, 6 s for 2 s. CheckStale
// returns whether the mark changed, not whether prices are old, which is why it is true below both
// when the mark is set and when it is taken off.
TEST_F(MarketDisplayTest, PricesTurnStaleAfterThreeRefreshPeriodsWithoutAnAnswer) {
    D->ChooseMarket(Descriptor(1), "Market 1");
    Settle();
    ASSERT_TRUE(D->DisplayedMarket());
    // Refresh every 0.5 s: three periods are less than the 3 s floor.
    Clock_->Advance(2.9);
    EXPECT_FALSE(D->CheckStale(0.5));
    EXPECT_FALSE(Model.Stale);
    EXPECT_TRUE(D->Header().StaleText.empty());

    // The exchange stops answering: old data stays, marked old after 3 s.
    Stub.Failures = 100;
    D->TimerTick();
    Settle();
    // The failed fetch does not restart the count: 2.9 + 0.2 is 3.1 s since the last answer, past
    // the limit and shown as whole seconds.
    Clock_->Advance(0.2);
    EXPECT_TRUE(D->CheckStale(0.5));
    EXPECT_TRUE(Model.Stale);
    EXPECT_EQ(D->Header().StaleText, "Old prices: no answer for 3 s");
    EXPECT_EQ(Model.ContenderCount(), 3);
    // With a 2 s refresh time the mark waits for 6 s.
    EXPECT_TRUE(D->CheckStale(2));
    EXPECT_FALSE(Model.Stale);
    // Now 6.1 s without an answer, past the 6 s limit, so the mark comes back.
    Clock_->Advance(3);
    EXPECT_TRUE(D->CheckStale(2));
    EXPECT_EQ(D->Header().StaleText, "Old prices: no answer for 6 s");

    // The first answer clears it.
    Stub.Failures = 0;
    D->TimerTick();
    Settle();
    EXPECT_FALSE(Model.Stale);
    EXPECT_TRUE(D->Header().StaleText.empty());
    // The answer has already cleared the mark, so there is no change left to report.
    EXPECT_FALSE(D->CheckStale(2));
}
