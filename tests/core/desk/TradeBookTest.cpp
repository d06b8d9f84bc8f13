// The trade book driven by hand-made bets texts: trading pairs following the
// bet lists, pending legs placed once when their trigger is fully matched, the
// grace given to bets missing from the lists, cancel and amend results.
// Requests go to an exchange that never answers; their completions are run by
// hand as the queue would run them.

#include "core/desk/TradeBook.h"

#include "DeskEventsStub.h"

#include "core/desk/MarketModel.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/SilentExchange.h"
#include "core/platform/Clock.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "core/settings/OptionsUnit.h"
#include "core/settings/RegistryStore.h"
#include "support/QueueLogin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace torvex;
using namespace torvex::test;

namespace {

// Market is the id under which the book files its pairs and pending legs, and requests carry it as
// MarketKey2. Key travels beside it as MarketKey1.
constexpr std::int64_t Market = 9001;
constexpr std::int64_t Key = 77;
constexpr std::int64_t Sel = 5001;

TQueueDispatcher& BookDispatcher() {
    // Created on first use, shared by all the tests and never deleted, so a late post does not
    // meet a destroyed dispatcher, not even at program exit.
    static TQueueDispatcher* d = new TQueueDispatcher;  // a job thread may post after a test
    return *d;
}

// A bet record as the bets fetch writes it: id;selection;price;stake;side;
// AsianLineId;placed;matched;market;handicap;persistence.
std::string Rec(std::int64_t id, double price, double stake, const char* side,
                std::int64_t selection = Sel) {
    // The record does not say whether it is matched; that follows from the list it is put in. A
    // part-matched bet is several records with the same id, such as 4 in the matched list and 6 in
    // the unmatched one.
    return std::to_string(id) + ";" + std::to_string(selection) + ";" + FormatDecimal(price) +
           ";" + FormatDecimal(stake) + ";" + side +
           ";0;2026-01-01T11:59:00Z;2026-01-01T11:59:30Z;" + std::to_string(Market) + ";0;NONE";
}

std::string Lines(const std::vector<std::string>& lines) { return JoinLines(lines); }

std::string Placed(std::int64_t id, double price, double stake, TBidType side,
                   std::int64_t selection = Sel) {
    TPlacedBetLine p;
    p.BetId = id;
    p.SelectionId = selection;
    p.Price = price;
    p.Stake = stake;
    p.Side = side;
    return WritePlacedBetLine(p);
}

std::string Order(double price, double stake, TBidType side, std::int64_t asianLineId = 0) {
    TOrderLine o;
    o.SelectionId = Sel;
    o.Price = price;
    o.Stake = stake;
    o.Side = side;
    // The Asian line id travels in this field of an order line, and the book reads it back as the
    // pending leg's SubEventId.
    o.ExpectedSelectionResetCount = static_cast<int>(asianLineId);
    return WriteOrderLine(o);
}

// Holds a complete book with its desk and queue, on a clock that moves when a test advances it. A
// test feeds bet lists through Check and Reconcile, finds the resulting requests with
// PendingRequests and ends them with Complete. Counters and texts filled by the event stub show
// what the book reported.
class TradeBookTest : public ::testing::Test {
protected:
    TradeBookTest()
        : Options(std::make_shared<TRegistryStore>(TempDir("tradebook") + "/settings.reg"),
                  nullptr),
          Desk(Options, Events), Book(Model, Desk, Options, Events) {
        // The dispatcher and the manual clock are installed before the queue starts, so that its
        // threads find them from the beginning.
        SetUiDispatcher(&BookDispatcher());
        SetClock(ClockRef);
        Options.WithdrawalBackBets = opt::wbReprice;
        Options.WithdrawalLayBets = opt::wbDoNothing;
        Model.MarketId = Market;
        Model.MarketKey = Key;
        Model.WithdrawalSequenceNumber = 3;
        Events.Delay = [this] { return Model.InplayDelay; };
        Events.OnShowError = [this](const std::string& e) { Errors.push_back(e); };
        // One callback raises both counters, so they move together, once for each completed order
        // call.
        Events.OnOrderCallCompleted = [this] {
            ++ForcedRefreshes;
            ++LadderRefreshes;
        };
        Events.OnBookChanged = [this] { ++PendingRefills; };
        // The book asks for the time the lists were fetched and measures its grace against that,
        // so Check and Reconcile set it before they call the book.
        Events.FetchStarted = [this] { return FetchStart; };
        // Adds 100 for each call, so Paused == 100 means that the book reported a missing bet
        // exactly once.
        Events.OnBetMissing = [this] { Paused += 100; };
        const TQueueLogin login = DemoQueueLogin(Exchange.BaseUrl(), &Manager);
        Desk.StartQueue(login);
    }
    ~TradeBookTest() override {
        // The order matters here. The queue is told to end, and the clock is moved by the shutdown
        // limit because manual time would not pass by itself. Then the silent exchange releases
        // the calls it holds, so that the workers can finish. The clock and the dispatcher are
        // taken away last, when no worker or job is left to use them.
        Desk.Queue()->Terminate();
        ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
        Desk.StopQueue();
        Exchange.Release();
        EXPECT_TRUE(WaitFor([] {
            return TTransQueueThread::RunningWorkers() == 0 && RunningJobCount() == 0;
        }));
        SetClock(nullptr);
        SetUiDispatcher(nullptr);
    }

    // A bets refresh whose fetch starts now.
    void Check(const std::string& matched, const std::string& unmatched) {
        FetchStart = ClockRef->Now();
        Book.CheckPendingBets(Market, Key, ParseBetRecords(matched), ParseBetRecords(unmatched));
    }
    void Reconcile(const std::string& matched, const std::string& unmatched) {
        FetchStart = ClockRef->Now();
        // ReconcilePairs takes the unmatched list first and CheckPendingBets the matched one. The
        // helpers hide this: both take matched, then unmatched.
        Book.ReconcilePairs(Market, ParseBetRecords(unmatched), ParseBetRecords(matched));
    }

    // A consecutive trade as the place completion hands it over: the first
    // leg placed, the second waiting for it.
    void ConsecutiveTrade(std::int64_t trigger, double price, double stake, TBidType side,
                          double pendingPrice, double pendingStake) {
        TPlaceBetsReq r;
        r.MarketKey1 = Key;
        r.MarketKey2 = Market;
        r.Trading = true;
        r.Result = Placed(trigger, price, stake, side);
        // The waiting leg takes the opposite side, so a back trigger gets a lay leg and the other
        // way round.
        r.PendingLine = Order(pendingPrice, pendingStake, side == btBack ? btLay : btBack);
        // The first leg is recorded before the pending one, so the trigger already has its pair
        // when the second leg is attached to it by bet id.
        Book.RecordPlacedBets(r, true);
        TPlacedBetLine first;
        ASSERT_TRUE(ParsePlacedBetLine(r.Result, first));
        Book.RecordPendingBet(r, r.PendingLine, first);
    }

    // The pointers are borrowed from the desk's in-flight requests. Completing a request takes it
    // off that list, so fetch them again afterwards instead of keeping them.
    std::vector<TPlacePendingBetsReq*> PendingRequests() {
        std::vector<TPlacePendingBetsReq*> out;
        for (const auto& r : Desk.InFlightRequests())
            if (auto* p = dynamic_cast<TPlacePendingBetsReq*>(r.get()))
                out.push_back(p);
        return out;
    }
    void Complete(TRequest* request, const std::string& result,
                  std::exception_ptr error = nullptr) {
        // Holds a reference of its own, because the completion drops the request from the desk's
        // list and could otherwise destroy it while its handler is still running.
        std::shared_ptr<TRequest> keep;
        for (const auto& r : Desk.InFlightRequests())
            if (r.get() == request)
                keep = r;
        ASSERT_TRUE(keep);
        // The result is stored before the handler runs, since the handler reads it. An error can
        // come together with a result, as when the exchange takes one leg and refuses another.
        static_cast<TTransReq&>(*keep).Result = result;
        keep->OnDone(*keep, error);
    }

    int PendingCount() { return static_cast<int>(Book.PendingBets(Market).size()); }
    TTradingPairs* Pairs() { return Book.FindTradingPairs(Market); }
    // A market without pairs may have no list at all, which counts here as zero.
    int PairCount() { return Pairs() ? Pairs()->Count() : 0; }

    // The order of these members is part of the setup. The desk and the book are built on the
    // options, model and events, so those are declared first and destroyed last.
    std::shared_ptr<TManualClock> ClockRef = std::make_shared<TManualClock>();
    TSilentExchange Exchange;
    TDataRequestManager Manager;
    TOptions Options;
    TMarketModel Model;
    TDeskEventsStub Events;
    TRequestDesk Desk;
    TTradeBook Book;

    TDateTime FetchStart;
    std::vector<std::string> Errors;
    int ForcedRefreshes = 0, LadderRefreshes = 0, PendingRefills = 0, Paused = 0;
};

// ---- Recording

TEST_F(TradeBookTest, EachTradingPlacementStartsItsOwnPairSortedBySide) {
    // One call to RecordPlacedBets makes one pair, whatever the number of bets in its result. The
    // back and lay bets of the first call share a pair, the refused line is skipped, and the
    // second call starts another pair.
    Options.FillOrKill = true;
    std::vector<std::int64_t> watched;
    Events.OnFillOrKillPlaced = [&](std::int64_t key, std::int64_t id, TDateTime, std::int64_t bet) {
        EXPECT_EQ(key, Key);
        EXPECT_EQ(id, Market);
        watched.push_back(bet);
    };
    TPlaceBetsReq r;
    r.MarketKey1 = Key;
    r.MarketKey2 = Market;
    r.FillOrKill = true;
    r.Result = Lines({Placed(101, 3.0, 10, btBack), "refused: not a bet",
                      Placed(102, 3.1, 9.68, btLay)});
    Book.RecordPlacedBets(r, false);
    // The fill-or-kill watch follows the flag of the request: the option stays on, yet bet 103 is
    // not watched.
    r.FillOrKill = false;
    r.Result = Placed(103, 3.0, 10, btBack);
    Book.RecordPlacedBets(r, false);

    ASSERT_EQ(PairCount(), 2);
    const TTradingPair& first = Pairs()->Items(0);
    ASSERT_EQ(first.BackBets.Count(), 1);
    ASSERT_EQ(first.LayBets.Count(), 1);
    const TSingleBet& back = first.BackBets[0].SingleBets[0];
    EXPECT_EQ(back.BetRefId, 101);
    EXPECT_FALSE(back.Matched);
    EXPECT_EQ(back.EventId, Market);
    EXPECT_EQ(back.ContenderId, Sel);
    EXPECT_DOUBLE_EQ(back.Odds, 3.0);
    EXPECT_DOUBLE_EQ(first.LayBets[0].SingleBets[0].Stake, 9.68);
    EXPECT_EQ(Pairs()->Items(1).BackBets[0].BetRefId(), 103);
    EXPECT_EQ(watched, (std::vector<std::int64_t>{101, 102}));
    EXPECT_TRUE(Book.AwaitedBets().empty());  // placed by the user, not the automation

    // A placement that got no bet leaves an empty pair until the next reconciliation.
    r.Result = "";
    Book.RecordPlacedBets(r, false);
    EXPECT_EQ(PairCount(), 3);
    // Bets 101 and 103 are matched and 102 is not, so both real pairs survive while the empty one
    // goes.
    Reconcile(Lines({Rec(101, 3.0, 10, "B"), Rec(103, 3.0, 10, "B")}), Rec(102, 3.1, 9.68, "L"));
    EXPECT_EQ(PairCount(), 2);
}

TEST_F(TradeBookTest, ConsecutiveTradeRecordsTheFirstLegAndItsPendingLeg) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    ASSERT_EQ(PairCount(), 1);
    EXPECT_EQ(Pairs()->Items(0).BackBets.Count(), 1);
    EXPECT_TRUE(Pairs()->Items(0).LayBets.Empty());
    auto pending = Book.PendingBets(Market);
    // The leg carries its own order and a copy of the trigger's id, stake, odds and side. Later
    // checks compare the lists with that copy.
    ASSERT_EQ(pending.size(), 1u);
    const TPendingBet& p = *pending[0];
    EXPECT_EQ(p.EventId, Market);
    EXPECT_EQ(p.ContenderId, Sel);
    EXPECT_EQ(p.BidType, btLay);
    EXPECT_DOUBLE_EQ(p.Odds, 2.9);
    EXPECT_DOUBLE_EQ(p.Stake, 10);
    EXPECT_EQ(p.FirstBetRef, 101);
    EXPECT_DOUBLE_EQ(p.FirstBetStake, 10);
    EXPECT_DOUBLE_EQ(p.FirstBetOdds, 3.0);
    EXPECT_EQ(p.FirstBetBidType, btBack);
    const TBookId id = pending[0]->Id;
    EXPECT_EQ(Book.FindPendingBet(id), pending[0]);

    // A pending line that is not an order line records nothing.
    TPlaceBetsReq r;
    r.MarketKey2 = Market;
    Book.RecordPendingBet(r, "garbage", TPlacedBetLine{});
    EXPECT_EQ(PendingCount(), 1);

    // The return value tells whether the id was found, so deleting twice is harmless and the
    // second call gives false.
    EXPECT_TRUE(Book.DeletePendingBet(id));
    EXPECT_EQ(Book.FindPendingBet(id), nullptr);
    EXPECT_FALSE(Book.DeletePendingBet(id));
    // Ids are never reused: a new leg is not the old one, wherever it lives.
    ConsecutiveTrade(102, 3.0, 10, btBack, 2.9, 10);
    ASSERT_EQ(PendingCount(), 1);
    EXPECT_NE(Book.PendingBets(Market)[0]->Id, id);
    EXPECT_FALSE(Book.DeletePendingBet(id));
    EXPECT_EQ(PendingCount(), 1);
}

// ---- Pending legs

TEST_F(TradeBookTest, PendingLegIsPlacedOnceWhenItsTriggerIsFullyMatchedInFragments) {
    Options.UseKeepBets = true;  // as it is at placing time, not at recording time
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);

    // The trigger must be matched for all of its 10 with nothing left unmatched. 4 + 6 and then 4
    // + 3 + 3 add up to 10, but part of it is still open, so the leg waits.
    Check("", Rec(101, 3.0, 10, "B"));  // unmatched
    Check(Rec(101, 3.0, 4, "B"), Rec(101, 3.0, 6, "B"));  // 4 matched
    Check(Lines({Rec(101, 3.0, 4, "B"), Rec(101, 3.0, 3, "B")}), Rec(101, 3.0, 3, "B"));
    EXPECT_TRUE(PendingRequests().empty());
    EXPECT_EQ(PendingCount(), 1);

    const std::string matched =
        Lines({Rec(101, 3.0, 4, "B"), Rec(101, 3.0, 3, "B"), Rec(101, 3.0, 3, "B")});
    // Now the matched parts alone give 4 + 3 + 3 = 10 and the unmatched list is empty, which makes
    // the leg due.
    Check(matched, "");
    auto requests = PendingRequests();
    ASSERT_EQ(requests.size(), 1u);
    TPlacePendingBetsReq* q = requests[0];
    EXPECT_EQ(q->MarketKey1, Key);
    EXPECT_EQ(q->MarketKey2, Market);
    // Copied from the model when the request is built; the fixture set it to 3.
    EXPECT_EQ(q->WithdrawalSequenceNumber, 3);
    ASSERT_EQ(q->PendingBetIds.size(), 1u);
    TOrderLine o;
    ASSERT_TRUE(ParseOrderLine(q->Bets, o)) << q->Bets;
    EXPECT_EQ(o.SelectionId, Sel);
    EXPECT_DOUBLE_EQ(o.Price, 2.9);
    EXPECT_DOUBLE_EQ(o.Stake, 10);
    EXPECT_EQ(o.Side, btLay);
    EXPECT_EQ(o.Persistence, bpIP);
    EXPECT_EQ(o.WithdrawalBehaviour, wbDoNothing);
    EXPECT_FALSE(o.CancelIfSelectionReset);  // not in play

    // While the placement is on its way the leg is not placed again.
    Check(matched, "");
    // The trigger still looks fully matched on these checks. The request in flight is what stops a
    // second lay bet from being sent.
    Check(matched, "");
    EXPECT_EQ(PendingRequests().size(), 1u);

    Complete(q, Placed(201, 2.9, 10, btLay));
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    EXPECT_EQ(ForcedRefreshes, 1);
    EXPECT_EQ(LadderRefreshes, 1);
    EXPECT_TRUE(Errors.empty());
    // A successful answer removes the pending leg, so the same matched list can no longer trigger
    // it.
    EXPECT_EQ(PendingCount(), 0);
    // The placed leg joins the trigger's pair and is awaited in the bet lists.
    ASSERT_EQ(PairCount(), 1);
    const TTradingPair& pair = Pairs()->Items(0);
    ASSERT_EQ(pair.LayBets.Count(), 1);
    EXPECT_EQ(pair.LayBets[0].BetRefId(), 201);
    EXPECT_DOUBLE_EQ(pair.LayBets[0].SingleBets[0].Stake, 10);
    EXPECT_TRUE(Book.IsAwaited(&pair.LayBets[0]));
    EXPECT_TRUE(Book.AwaitsBetIn(Market));

    Check(matched, "");
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    // The next reconciliation sees it and no longer awaits it.
    Reconcile(matched, Rec(201, 2.9, 10, "L"));
    // Seeing bet 201 in the unmatched list ends the wait. The trigger now has three parts, one for
    // each of its records.
    EXPECT_FALSE(Book.AwaitsBetIn(Market));
    EXPECT_EQ(Pairs()->Items(0).BackBets[0].SingleBets.Count(), 3);
}

TEST_F(TradeBookTest, TriggerChangesDecideWhetherThePendingLegWaitsIsDroppedOrIsDue) {
    // Matched and Unmatched are what the lists show for a trigger of 10 on the back side. Kept
    // says whether the leg is still recorded after the check, and Due whether a placement was
    // requested for it.
    struct TCase {
        const char* Name;
        std::vector<std::string> Matched, Unmatched;
        bool Amended;
        bool Kept, Due;
    };
    // The parts on the trigger's own side must add up to its stake: 4 + 6 = 10 keeps the leg, 4 +
    // 5 = 9 drops it. A recent amendment excuses the shortfall, but the leg still waits. It is due
    // when 4 + 6 are both matched, even at different prices. Lists with other bets alone count as
    // a first miss, so the leg stays.
    const std::vector<TCase> cases = {
        {"unmatched as recorded", {}, {Rec(101, 3, 10, "B")}, false, true, false},
        {"unmatched stake cut", {}, {Rec(101, 3, 8, "B")}, false, false, false},
        {"unmatched stake cut by an amendment", {}, {Rec(101, 3, 8, "B")}, true, true, false},
        {"unmatched on the other side", {}, {Rec(101, 3, 10, "L")}, false, false, false},
        {"part matched, parts add up", {Rec(101, 3, 4, "B")}, {Rec(101, 3, 6, "B")}, false, true,
         false},
        {"part matched, parts fall short", {Rec(101, 3, 4, "B")}, {Rec(101, 3, 5, "B")}, false,
         false, false},
        {"part matched, short by an amendment", {Rec(101, 3, 4, "B")}, {Rec(101, 3, 5, "B")}, true,
         true, false},
        {"matched in full", {Rec(101, 3, 4, "B"), Rec(101, 3.05, 6, "B")}, {}, false, true, true},
        {"matched short", {Rec(101, 3, 4, "B")}, {}, false, false, false},
        {"matched short after an amendment", {Rec(101, 3, 4, "B")}, {}, true, true, false},
        {"matched on the other side", {Rec(101, 3, 10, "L")}, {}, false, false, false},
        {"other bets only", {Rec(999, 3, 10, "B")}, {Rec(998, 3, 10, "B")}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
        if (c.Amended)
            Book.AddRecentlyAmendedBet(101);
        Check(Lines(c.Matched), Lines(c.Unmatched));
        EXPECT_EQ(PendingCount(), c.Kept ? 1 : 0);
        EXPECT_EQ(PendingRequests().size(), c.Due ? 1u : 0u);
        // PendingRequests returns a vector of its own, so Complete can take requests off the
        // desk's list while this loop runs.
        for (auto* q : PendingRequests())
            Complete(q, Placed(201, 2.9, 10, btLay));
        // Each case records the same trigger again, so legs and amendment marks left by one case
        // would spoil the counts of the next.
        for (auto* p : Book.PendingBets(Market))
            Book.DeletePendingBet(p->Id);
        Book.ForgetAmendedBet(101);
    }
    // Dropping a leg because its trigger changed is silent: no error is shown to the user.
    EXPECT_EQ(Errors, std::vector<std::string>{});
}

TEST_F(TradeBookTest, LegScaledAfterFillOrKillIsPlacedAtTheMatchedStake) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    Check(Rec(101, 3.0, 4, "B"), Rec(101, 3.0, 6, "B"));
    EXPECT_TRUE(PendingRequests().empty());
    // Fill-or-kill cancelled the 6 unmatched and scaled the leg to what was matched.
    TPendingBet& p = *Book.PendingBets(Market)[0];
    // Both stakes have to change. With the trigger's stake left at 10, a matched 4 would look
    // short and the leg would be dropped; with the leg's own stake left at 10, it would be placed
    // for too much.
    p.FirstBetStake = 4;
    p.Stake = 4;
    Check(Rec(101, 3.0, 4, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    TOrderLine o;
    ASSERT_TRUE(ParseOrderLine(PendingRequests()[0]->Bets, o));
    EXPECT_DOUBLE_EQ(o.Stake, 4);
}

TEST_F(TradeBookTest, NothingIsCheckedWhileTheMarketIsSuspended) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    // A suspended market stops the check before the lists are looked at. A full match places
    // nothing, and an empty list does not start the grace.
    Model.Suspended = true;
    Check(Rec(101, 3.0, 10, "B"), "");
    Check("", "");
    EXPECT_TRUE(PendingRequests().empty());
    EXPECT_FALSE(Book.PendingBets(Market)[0]->Missing);
    Model.Suspended = false;
    // The delay reaches the book through the Delay event. Any other order field could stay the
    // same, but a delay of 5 turns on CancelIfSelectionReset, which is off when the delay is 0.
    Model.InplayDelay = 5;
    Check(Rec(101, 3.0, 10, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    TOrderLine o;
    ASSERT_TRUE(ParseOrderLine(PendingRequests()[0]->Bets, o));
    EXPECT_EQ(o.Persistence, bpIP);  // in play: kept in running
    EXPECT_TRUE(o.CancelIfSelectionReset);
}

TEST_F(TradeBookTest, PendingLegWhoseTriggerVanishedGetsSevenSecondsFromTheFirstMiss) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    Check("", "");
    TPendingBet& p = *Book.PendingBets(Market)[0];
    EXPECT_TRUE(p.Missing);
    EXPECT_EQ(p.MissingSince, ClockRef->Now());
    const TDateTime since = p.MissingSince;
    // The first miss just marks the leg. The missing-bet event comes with the second one, at 7
    // seconds.
    EXPECT_EQ(Paused, 0);

    ClockRef->Advance(7);
    Check("", "");  // exactly 7 seconds later: still within the grace
    EXPECT_EQ(PendingCount(), 1);
    EXPECT_EQ(p.MissingSince, since);
    EXPECT_EQ(Paused, 100);

    // A later check whose fetch started within the grace keeps it too.
    ClockRef->Advance(1);
    // Calls the book directly because Check would set the fetch time to now. The clock is 8
    // seconds past the first miss but the fetch began at 6, and the fetch time is what counts.
    FetchStart = ClockRef->Now() - SecondsToDays(2);
    Book.CheckPendingBets(Market, Key, {}, {});
    EXPECT_EQ(PendingCount(), 1);

    // This fetch starts 8 seconds after the first miss, beyond the 7 allowed, so the leg is
    // dropped without being placed.
    Check("", "");
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_TRUE(PendingRequests().empty());
}

TEST_F(TradeBookTest, TriggerThatShowsAgainClearsThePendingLegsMark) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    Check("", "");
    ClockRef->Advance(5);
    Check("", Rec(101, 3.0, 10, "B"));
    TPendingBet& p = *Book.PendingBets(Market)[0];
    EXPECT_FALSE(p.Missing);
    EXPECT_EQ(p.MissingSince, TDateTime());
    ClockRef->Advance(5);
    // This is 10 seconds after the first miss. If showing up at 5 seconds had not cleared the
    // mark, the leg would be dropped here.
    Check("", "");  // a fresh miss: marked again, not dropped
    EXPECT_EQ(PendingCount(), 1);
    EXPECT_TRUE(p.Missing);
}

TEST_F(TradeBookTest, FailedPendingPlacementKeepsTheLegForTheNextCheck) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    const std::string matched = Rec(101, 3.0, 10, "B");
    Check(matched, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // An empty answer without an error gets the book's own message, while an exception below shows
    // its own text. Either way the request ends and the leg stays.
    Complete(PendingRequests()[0], "");
    EXPECT_EQ(Errors, std::vector<std::string>{"Pending Bets place failed!"});
    EXPECT_EQ(PendingCount(), 1);
    EXPECT_TRUE(Desk.InFlightRequests().empty());

    // No time has passed since the empty answer, yet the leg goes out again at once: that answer
    // does not leave the placement uncertain.
    Check(matched, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    Complete(PendingRequests()[0], "",
             std::make_exception_ptr(ETorvexError("Unable to place bet(s)!")));
    EXPECT_EQ(Errors.back(), "Unable to place bet(s)!");
    EXPECT_EQ(PendingCount(), 1);
    EXPECT_TRUE(Desk.InFlightRequests().empty());
}

TEST_F(TradeBookTest, PendingLegTheExchangeTookIsNotPlacedAgainWhenOthersWereRefused) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    ConsecutiveTrade(102, 4.0, 5, btLay, 4.2, 5);
    // Both triggers are fully matched in the same check, so their legs travel in one request with
    // two pending ids.
    Check(Lines({Rec(101, 3.0, 10, "B"), Rec(102, 4.0, 5, "L")}), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    EXPECT_EQ(PendingRequests()[0]->PendingBetIds.size(), 2u);
    // The back leg was refused, the lay leg taken; the answer still names it.
    Complete(PendingRequests()[0], Placed(202, 2.9, 10, btLay),
             std::make_exception_ptr(EBetsRefused("B 5 @ 4.2: refused", {137})));
    EXPECT_EQ(Errors, std::vector<std::string>{"B 5 @ 4.2: refused"});
    auto left = Book.PendingBets(Market);
    ASSERT_EQ(left.size(), 1u);
    // The answer names a lay bet at 2.9 for 10, which fits the leg of trigger 101. That leg is
    // settled despite the error, and the leg of 102 remains.
    EXPECT_EQ(left[0]->FirstBetRef, 102);
    ASSERT_EQ(Pairs()->Items(0).LayBets.Count(), 1);
    EXPECT_EQ(Pairs()->Items(0).LayBets[0].BetRefId(), 202);

    // The refused leg alone is placed again while its trigger stays matched.
    Check(Lines({Rec(101, 3.0, 10, "B"), Rec(102, 4.0, 5, "L")}), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // A refusal is a definite answer, so the remaining leg goes out again without waiting for the
    // grace.
    ASSERT_EQ(PendingRequests()[0]->PendingBetIds.size(), 1u);
    EXPECT_EQ(PendingRequests()[0]->PendingBetIds[0], left[0]->Id);
    TOrderLine o;
    ASSERT_TRUE(ParseOrderLine(PendingRequests()[0]->Bets, o));
    EXPECT_EQ(o.Side, btBack);
    EXPECT_DOUBLE_EQ(o.Price, 4.2);
}

TEST_F(TradeBookTest, LegWhosePlacementMayHaveReachedTheExchangeIsNotPlacedTwice) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    const std::string matched = Rec(101, 3.0, 10, "B");
    Check(matched, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // The call broke off: the exchange may or may not have the bet.
    Complete(PendingRequests()[0], "", std::make_exception_ptr(ETorvexError("Timed out")));
    EXPECT_EQ(Errors, std::vector<std::string>{"Timed out"});
    // A plain error does not tell whether the bet got through, so the leg is marked uncertain and
    // has to be looked for in the lists before it may go again.
    EXPECT_TRUE(Book.PlacementUncertain(Book.PendingBets(Market)[0]->Id));

    // The lists do not show it yet: the leg waits instead of going again.
    ClockRef->Advance(3);
    Check(matched, "");
    EXPECT_TRUE(PendingRequests().empty());
    // Now they do, under an id no pair knows: that is the leg.
    ClockRef->Advance(2);
    // Three unknown bets are offered. 555 has the wrong stake and 556 the wrong side; 557 is a lay
    // at 2.9 for 10, which is exactly the leg. The leg is settled with that id and nothing new is
    // sent.
    Check(matched, Lines({Rec(555, 2.9, 4, "L"), Rec(556, 2.9, 10, "B")}) + "\r\n" +
                       Lines({Rec(557, 2.9, 10, "L")}));
    EXPECT_TRUE(PendingRequests().empty());
    EXPECT_EQ(PendingCount(), 0);
    ASSERT_EQ(Pairs()->Items(0).LayBets.Count(), 1);
    EXPECT_EQ(Pairs()->Items(0).LayBets[0].BetRefId(), 557);
    EXPECT_TRUE(Book.IsAwaited(&Pairs()->Items(0).LayBets[0]));

    // Another leg whose lists never show it goes again once the grace is over.
    ConsecutiveTrade(102, 4.0, 5, btLay, 4.2, 5);
    const std::string matched2 = Rec(102, 4.0, 5, "L");
    Check(matched2, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // With the code -1 even this refusal type counts as uncertain, unlike the refusals with other
    // codes in these tests.
    Complete(PendingRequests()[0], "",
             std::make_exception_ptr(EBetsRefused("not confirmed by the exchange", {-1})));
    ClockRef->Advance(7);
    Check(matched2, "");
    EXPECT_TRUE(PendingRequests().empty());
    ClockRef->Advance(1);
    // At exactly 7 seconds the leg still waited; at 8 the lists have had their time and it is sent
    // again. The new attempt also clears the uncertain mark.
    Check(matched2, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    EXPECT_FALSE(Book.PlacementUncertain(Book.PendingBets(Market)[0]->Id));
}

TEST_F(TradeBookTest, PlacedLegOfAnAsianLineIsRecognisedWithoutTheLineInTheAnswer) {
    TPlaceBetsReq r;
    r.MarketKey1 = Key;
    r.MarketKey2 = Market;
    r.Result = Placed(101, 1.9, 10, btBack);
    r.PendingLine = Order(1.85, 10, btLay, 42);
    Book.RecordPlacedBets(r, true);
    TPlacedBetLine first;
    ASSERT_TRUE(ParsePlacedBetLine(r.Result, first));
    Book.RecordPendingBet(r, r.PendingLine, first);
    EXPECT_EQ(Book.PendingBets(Market)[0]->SubEventId, 42);

    Check(Rec(101, 1.9, 10, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // The exchange's answer carries AsianLineId 0.
    Complete(PendingRequests()[0], Placed(201, 1.85, 10, btLay));
    // The leg is matched to the answer without comparing the line id, as 42 against 0 would never
    // agree. The new bet takes 42 from the pending leg, not from the answer.
    EXPECT_EQ(PendingCount(), 0);
    ASSERT_EQ(Pairs()->Items(0).LayBets.Count(), 1);
    EXPECT_EQ(Pairs()->Items(0).LayBets[0].SubEventId(), 42);
}

TEST_F(TradeBookTest, PlacedLegWithoutItsPairIsStillDone) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    // Takes the pair away while its leg is still pending, so the placed bet will have nowhere to
    // go.
    Pairs()->Clear();
    Check(Rec(101, 3.0, 10, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    Complete(PendingRequests()[0], Placed(201, 2.9, 10, btLay));
    // The exchange has the bet, so the leg must end or it would be placed again. No pair is
    // rebuilt and nothing is awaited.
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_EQ(PairCount(), 0);
    EXPECT_TRUE(Book.AwaitedBets().empty());
}

// ---- Pairs and the bet lists

TEST_F(TradeBookTest, ReconciliationReplacesABetsPartsWithWhatTheListsShow) {
    TPlaceBetsReq r;
    r.MarketKey2 = Market;
    r.Result = Lines({Placed(101, 3.0, 10, btBack), Placed(102, 3.1, 10, btLay)});
    Book.RecordPlacedBets(r, false);
    // Awaited bets are kept by address, so the pointer has to stand for a bet that is still in the
    // pair.
    Book.AddAwaitedBet(&Pairs()->Items(0).LayBets[0]);

    Reconcile(Lines({Rec(101, 3.0, 4, "B"), Rec(101, 3.05, 2, "B")}),
              Lines({Rec(101, 3.0, 4, "B"), Rec(102, 3.1, 10, "L")}));
    const TTradingPair& pair = Pairs()->Items(0);
    const TSingleBets& parts = pair.BackBets[0].SingleBets;
    // The single recorded part is replaced by the records from the lists, matched ones first: 4 at
    // 3.0, 2 at 3.05 and then 4 unmatched, which together make the stake of 10.
    ASSERT_EQ(parts.Count(), 3);
    EXPECT_TRUE(parts[0].Matched);
    EXPECT_DOUBLE_EQ(parts[1].Odds, 3.05);
    EXPECT_TRUE(parts[1].Matched);
    EXPECT_FALSE(parts[2].Matched);
    EXPECT_DOUBLE_EQ(pair.BackBets[0].TotalStake(), 10);
    EXPECT_EQ(parts[0].EventId, Market);
    EXPECT_EQ(parts[0].PlacedDate, TDateTime::Encode(2026, 1, 1, 11, 59));
    EXPECT_TRUE(pair.BackBets.HasMatched());
    EXPECT_TRUE(pair.LayBets.HasUnmatched());
    EXPECT_TRUE(Book.AwaitedBets().empty());

    // Fully matched: only the matched parts are left.
    Reconcile(Lines({Rec(101, 3.0, 8, "B"), Rec(101, 3.05, 2, "B"), Rec(102, 3.1, 10, "L")}), "");
    // The unmatched part is not carried over from the last refresh: the bet is now 8 + 2, both
    // matched.
    EXPECT_EQ(pair.BackBets[0].SingleBets.Count(), 2);
    EXPECT_FALSE(pair.BackBets.HasUnmatched() || pair.LayBets.HasUnmatched());
}

TEST_F(TradeBookTest, PairWhoseBetsVanishIsForgottenOnlyAfterTheGrace) {
    TPlaceBetsReq r;
    r.MarketKey2 = Market;
    r.Result = Lines({Placed(101, 3.0, 10, btBack), Placed(102, 3.1, 10, btLay)});
    Book.RecordPlacedBets(r, false);
    TExistingBet* lay = &Pairs()->Items(0).LayBets[0];
    Book.AddAwaitedBet(lay);

    // The lay bet is missing; the back bet is live.
    Reconcile(Rec(101, 3.0, 10, "B"), "");
    EXPECT_TRUE(lay->Missing);
    // A missed bet is no longer awaited. From here its Missing mark and the grace decide what
    // happens to it.
    EXPECT_FALSE(Book.IsAwaited(lay));
    ClockRef->Advance(3);
    Reconcile(Rec(101, 3.0, 10, "B"), "");
    EXPECT_EQ(Paused, 100);
    ClockRef->Advance(5);
    // The lay bet was first missed 3 + 5 = 8 seconds ago, more than the grace allows. It goes
    // alone, and the live back bet keeps the pair.
    Reconcile(Rec(101, 3.0, 10, "B"), "");
    ASSERT_EQ(PairCount(), 1);
    EXPECT_TRUE(Pairs()->Items(0).LayBets.Empty());

    // Both gone: the pair goes when its last bet does.
    Reconcile("", "");
    // The back bet's own grace began with the miss just above, so it needs another 8 seconds
    // regardless of how long the lay bet had been gone.
    ClockRef->Advance(8);
    Reconcile("", "");
    EXPECT_EQ(PairCount(), 0);
}

TEST_F(TradeBookTest, BetThatShowsAgainGetsAFreshGraceWhenItIsMissedLater) {
    TPlaceBetsReq r;
    r.MarketKey2 = Market;
    r.Result = Placed(101, 3.0, 10, btBack);
    Book.RecordPlacedBets(r, false);
    Reconcile("", "");  // a refresh that missed it
    ClockRef->Advance(2);
    Reconcile("", Rec(101, 3.0, 10, "B"));
    const TExistingBet& bet = Pairs()->Items(0).BackBets[0];
    EXPECT_FALSE(bet.Missing);
    // Much later it is missed once: a live bet is not dropped at the first miss.
    ClockRef->Advance(60);
    // This is 62 seconds after the very first miss. The bet survives because its return at 2
    // seconds cleared the mark, so a new grace starts now.
    Reconcile("", "");
    ASSERT_EQ(PairCount(), 1);
    EXPECT_TRUE(bet.Missing);
    ClockRef->Advance(1);
    Reconcile("", Rec(101, 3.0, 10, "B"));
    EXPECT_EQ(PairCount(), 1);
}

// ---- Cancel and amend results

TEST_F(TradeBookTest, CancelResultsRemoveTheCancelledPartAndTheTriggersPendingLeg) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    TPlaceBetsReq r;
    r.MarketKey2 = Market;
    r.Result = Lines({Placed(103, 5.0, 2, btBack), Placed(104, 5.2, 2, btLay)});
    Book.RecordPlacedBets(r, false);
    // The second pair's back bet is part matched.
    Reconcile(Rec(103, 5.0, 1, "B"), Lines({Rec(101, 3.0, 10, "B"), Rec(103, 5.0, 1, "B"),
                                            Rec(104, 5.2, 2, "L")}));
    ASSERT_EQ(PairCount(), 2);

    TCancelResultLine c;
    c.BetId = 101;
    c.Cancelled = false;
    c.Price = 3.0;
    c.Stake = 10;
    c.Side = btBack;
    Book.ApplyCancelResults(Market, WriteCancelResultLine(c), false);
    // A cancellation the exchange did not carry out changes neither the pair nor the pending leg.
    EXPECT_EQ(PairCount(), 2);  // not done: nothing changes
    EXPECT_EQ(PendingCount(), 1);

    c.Cancelled = true;
    c.Stake = 9;  // not the unmatched part's stake
    Book.ApplyCancelResults(Market, WriteCancelResultLine(c), false);
    // The id fits but 9 is not the open stake of 10, so no part is removed.
    EXPECT_EQ(PairCount(), 2);

    c.Stake = 10;
    TCancelResultLine c2 = c;
    c2.BetId = 103;
    c2.Price = 5.0;
    c2.Stake = 1;
    Book.ApplyCancelResults(Market,
                            Lines({WriteCancelResultLine(c), "not a line",
                                   WriteCancelResultLine(c2)}),
                            false);
    // Bet 101 had one part, so cancelling it empties the first pair, which goes together with the
    // leg waiting for 101. The line that cannot be read is skipped without stopping the one after
    // it.
    EXPECT_EQ(PendingCount(), 0);
    ASSERT_EQ(PairCount(), 1);
    const TTradingPair& left = Pairs()->Items(0);
    ASSERT_EQ(left.BackBets.Count(), 1);  // the matched part of 103 stays
    EXPECT_EQ(left.BackBets[0].SingleBets.Count(), 1);
    EXPECT_TRUE(left.BackBets[0].SingleBets[0].Matched);
    EXPECT_FALSE(left.StopLossCancelDone);

    // The automatic stop loss marks the pair even when the exchange refused.
    TCancelResultLine c3;
    c3.BetId = 104;
    c3.Cancelled = false;
    c3.Price = 5.2;
    c3.Stake = 2;
    c3.Side = btLay;
    // The last argument says that the stop loss asked for the cancellation. It marks the pair as
    // handled, while the refused bet itself stays.
    Book.ApplyCancelResults(Market, WriteCancelResultLine(c3), true);
    EXPECT_TRUE(left.StopLossCancelDone);
    EXPECT_EQ(left.LayBets.Count(), 1);
    Book.ApplyCancelResults(Market + 1, WriteCancelResultLine(c3), true);  // no pairs there
}

TEST_F(TradeBookTest, CancelledTriggerKeepsALegWhosePlacementIsOnItsWay) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    Check(Rec(101, 3.0, 10, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // A stale unmatched part of the trigger is cancelled meanwhile.
    TSingleBet& part = Pairs()->Items(0).BackBets[0].SingleBets[0];
    ASSERT_FALSE(part.Matched);
    TCancelResultLine c;
    c.BetId = 101;
    c.Cancelled = true;
    c.Price = 3.0;
    c.Stake = 10;
    c.Side = btBack;
    Book.ApplyCancelResults(Market, WriteCancelResultLine(c), false);
    // In the test above the cancelled trigger took its leg with it. Here a request already refers
    // to the leg by id, so it stays until the answer settles it.
    EXPECT_EQ(PendingCount(), 1);
    Complete(PendingRequests()[0], Placed(201, 2.9, 10, btLay));
    EXPECT_EQ(PendingCount(), 0);
}

TEST_F(TradeBookTest, AmendResultReplacesTheUnmatchedPartAndFollowsThePendingLeg) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    // Splits the trigger into 4 matched and 6 unmatched, so that the amendment below has an open
    // part to replace.
    Reconcile(Rec(101, 3.0, 4, "B"), Rec(101, 3.0, 6, "B"));

    TAmendLine a;
    a.BetId = 101;
    a.SelectionId = Sel;
    a.CurrentPrice = 3.0;
    a.CurrentStake = 6;
    a.Side = btBack;
    a.NewPrice = 3.2;
    a.NewStake = 3;
    Book.ApplyAmendResult(Market, "not an amend line", Placed(101, 3.2, 3, btBack));
    // Both texts must be readable, the amend line and its result. If either is not, the bet keeps
    // its 10.
    Book.ApplyAmendResult(Market, WriteAmendLine(a), "not a result");
    EXPECT_DOUBLE_EQ(Pairs()->Items(0).BackBets[0].TotalStake(), 10);

    Book.ApplyAmendResult(Market, WriteAmendLine(a), Placed(101, 3.2, 3, btBack));
    const TExistingBet& bet = Pairs()->Items(0).BackBets[0];
    ASSERT_EQ(bet.SingleBets.Count(), 2);
    EXPECT_TRUE(bet.SingleBets[0].Matched);
    EXPECT_FALSE(bet.SingleBets[1].Matched);
    EXPECT_DOUBLE_EQ(bet.SingleBets[1].Odds, 3.2);
    EXPECT_DOUBLE_EQ(bet.SingleBets[1].Stake, 3);
    const TPendingBet& p = *Book.PendingBets(Market)[0];
    // The trigger's new stake is the matched 4 plus the amended 3, not the 3 alone. The pending
    // leg has to expect 7, or the next check would compare the lists with the old 10.
    EXPECT_DOUBLE_EQ(p.FirstBetStake, 7);
    EXPECT_DOUBLE_EQ(p.FirstBetOdds, 3.2);
    EXPECT_EQ(Book.RecentlyAmendedBets(), std::vector<std::int64_t>{101});
    Book.ApplyAmendResult(Market, WriteAmendLine(a), Placed(101, 3.2, 3, btBack));
    EXPECT_EQ(Book.RecentlyAmendedBets(), std::vector<std::int64_t>{101});  // no duplicates

    // The lists show the amended trigger: 4 + 3 matches the new stake.
    Check(Rec(101, 3.0, 4, "B"), Rec(101, 3.2, 3, "B"));
    EXPECT_EQ(PendingCount(), 1);
    // With the amendment mark gone, nothing excuses a shortfall. The leg is due because 4 + 3
    // reaches the updated stake of 7.
    Book.ForgetAmendedBet(101);
    Check(Lines({Rec(101, 3.0, 4, "B"), Rec(101, 3.2, 3, "B")}), "");
    EXPECT_EQ(PendingRequests().size(), 1u);
}

TEST_F(TradeBookTest, AmendOfAWhollyUnmatchedBetUnderANewIdStartsTheBetAfresh) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    // This pointer is good up to the amendment, which replaces the bet by a new one; look the bet
    // up again after that.
    TExistingBet* bet = &Pairs()->Items(0).BackBets[0];
    Book.AddAwaitedBet(bet);
    TAmendLine a;
    a.BetId = 101;
    a.SelectionId = Sel;
    a.CurrentPrice = 3.0;
    a.CurrentStake = 10;
    a.Side = btBack;
    a.NewPrice = 3.1;
    a.NewStake = 8;
    Book.ApplyAmendResult(Market, WriteAmendLine(a), Placed(301, 3.1, 8, btBack));
    ASSERT_EQ(Pairs()->Items(0).BackBets.Count(), 1);
    EXPECT_EQ(Pairs()->Items(0).BackBets[0].BetRefId(), 301);
    EXPECT_EQ(Pairs()->Items(0).BackBets[0].SingleBets.Count(), 1);
    // The old bet object is gone, so its address must leave the awaited list too, or the list
    // would point at a bet that no longer exists.
    EXPECT_TRUE(Book.AwaitedBets().empty());
    const TPendingBet& p = *Book.PendingBets(Market)[0];
    // The leg follows its trigger to the new id. If it still named 101, the lists would never show
    // its trigger again and it would be dropped after the grace.
    EXPECT_EQ(p.FirstBetRef, 301);
    EXPECT_DOUBLE_EQ(p.FirstBetStake, 8);
    // The amendment mark is kept under the new id, since that is the one the next lists will show.
    EXPECT_TRUE(Book.IsRecentlyAmended(301));
    EXPECT_FALSE(Book.IsRecentlyAmended(101));

    // An amend of the other side's bets or of an unknown bet changes nothing.
    a.Side = btLay;
    a.BetId = 301;
    // Bet 301 is on the back side and the line says lay, so the bet is not found and 302 is not
    // marked as amended.
    Book.ApplyAmendResult(Market, WriteAmendLine(a), Placed(302, 3.1, 8, btLay));
    EXPECT_FALSE(Book.IsRecentlyAmended(302));
}

}  // namespace

// ---- Requests cut short

TEST_F(TradeBookTest, LegBeingPlacedWhenTheQueueStopsWaitsForTheListsBeforeGoingAgain) {
    // The fixture leaves this event unset. It is how the book learns that a request ended without
    // a completion, and PlacementAbandoned then marks the legs of that request as uncertain.
    Events.OnRequestAbandoned = [this](TRequest& r) {
        if (auto* p = dynamic_cast<TPlacePendingBetsReq*>(&r))
            Book.PlacementAbandoned(*p);
    };
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    const std::string matched = Rec(101, 3.0, 10, "B");
    Check(matched, "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    // Sent and stuck at the exchange when the session ends.
    ASSERT_TRUE(WaitFor([this] { return Exchange.Requests() == 1; }));
    // The request must have been started, as this test is about a bet that may have reached the
    // exchange.
    ASSERT_TRUE(PendingRequests()[0]->Started());
    Desk.Queue()->Terminate();
    // The worker is stuck in a call that gets no answer, so StopQueue could wait on manual time
    // for good unless the clock is moved by the shutdown limit.
    ClockRef->AdvanceMs(TTransQueueThread::ShutdownLimitMs);
    Desk.StopQueue();
    EXPECT_TRUE(Desk.InFlightRequests().empty());
    ASSERT_EQ(PendingCount(), 1);
    EXPECT_TRUE(Book.PlacementUncertain(Book.PendingBets(Market)[0]->Id));

    // The next session: not placed again while the lists may still show it...
    Desk.StartQueue(DemoQueueLogin(Exchange.BaseUrl(), &Manager));
    ClockRef->Advance(3);
    Check(matched, "");
    EXPECT_TRUE(PendingRequests().empty());
    // ...and placed once they have not shown it for the grace.
    ClockRef->Advance(5);
    Check(matched, "");
    // The queue stopped 3 + 5 = 8 seconds ago, which is past the grace of 7, and the lists never
    // showed the leg.
    EXPECT_EQ(PendingRequests().size(), 1u);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TradeBookTest, CancellingAPendingLegWhosePlacementIsOnItsWayIsRefused) {
    ConsecutiveTrade(101, 3.0, 10, btBack, 2.9, 10);
    Check(Rec(101, 3.0, 10, "B"), "");
    ASSERT_EQ(PendingRequests().size(), 1u);
    TPendingBet* leg = Book.PendingBets(Market)[0];
    TDeskEventsStub commandEvents;  // the commands' errors apart from the book's
    // The commands work on the fixture's book and desk, so they see the request in flight, but
    // report to a stub of their own.
    TBetCommands commands(Model, Desk, Options, commandEvents, commandEvents, &Book);
    std::vector<std::string> shown;
    commandEvents.OnShowError = [&](const std::string& e) { shown.push_back(e); };
    TBetListsState lists;
    lists.Focus = TBetsFocus::Pending;
    TListedBet row;
    row.Kind = TListedBetKind::Pending;
    // The selected row names the leg by its id and not by its address, so the command has to look
    // it up in the book.
    row.PendingId = leg->Id;
    lists.Selected = {row};
    commands.CancelSelected(lists);
    EXPECT_EQ(shown, std::vector<std::string>{"A pending bet is being placed now and cannot be cancelled."});
    // Still in the book, and the request still points at a live leg.
    ASSERT_EQ(PendingCount(), 1);
    // Deleting the leg now would leave the coming answer with nothing to settle, and a bet the
    // exchange took would not join its pair.
    EXPECT_TRUE(PendingRequests()[0]->HoldsPendingBet(leg->Id));

    // Once the placement has come back refused, the leg can go.
    Complete(PendingRequests()[0], "", std::make_exception_ptr(EBetsRefused("refused", {131})));
    ASSERT_EQ(PendingCount(), 1);
    commands.CancelSelected(lists);
    EXPECT_EQ(PendingCount(), 0);
    // Still the one message from the first attempt: the second cancellation went through without
    // an error.
    EXPECT_EQ(shown.size(), 1u);
}
