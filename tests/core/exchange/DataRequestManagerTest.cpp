/*
 * Drives TDataRequestManager through its public calls: clients attach their call and transaction
 * logs, data requests are held to a number per clock second across those clients, and bets are
 * counted per clock hour. Most tests run on a manual clock set to 10:15:00.000, so second and hour
 * borders fall where the test puts them; one uses the system clock. The clock is wrapped to record
 * which threads wait, which is how a test knows that a call has reached the throttle. Small
 * in-memory and throwing stores stand in for the place where the bet counter is kept between runs.
 */
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

using namespace torvex;

namespace {

// A clock that tells which threads waited on it.
class TWatchedClock final : public IClock {
public:
    explicit TWatchedClock(std::shared_ptr<IClock> inner) : Inner(std::move(inner)) {}
    TDateTime Now() const override { return Inner->Now(); }
    TDateTime NowUtc() const override { return Inner->NowUtc(); }
    // Notes the calling thread first and raises Waiting just before the inner wait, so a test that
    // sees Waiting above 0 knows a call has reached the throttle. Lock is given up before the
    // wait; otherwise HasWaited and a second waiter would block until the time came.
    void WaitUntil(TDateTime t) override {
        {
            std::scoped_lock lock(Lock);
            Waiters.insert(std::this_thread::get_id());
        }
        ++Waiting;
        Inner->WaitUntil(t);
        --Waiting;
    }
    bool HasWaited(std::thread::id id) const {
        std::scoped_lock lock(Lock);
        return Waiters.count(id) > 0;
    }
    std::atomic<int> Waiting{0};

private:
    std::shared_ptr<IClock> Inner;
    mutable std::mutex Lock;
    // Ids are added and not taken out, so HasWaited also answers for waits that ended long ago.
    std::set<std::thread::id> Waiters;
};

class TMemoryStore final : public IBetCounterStore {
public:
    TBetCounter Load() override {
        std::scoped_lock lock(Lock);
        return Value;
    }
    // A refused save throws before Value and Saves change, so the store still holds what the last
    // successful save left there.
    void Save(const TBetCounter& c) override {
        std::scoped_lock lock(Lock);
        if (FailSaves)
            throw std::runtime_error("registry is read-only");
        Value = c;
        ++Saves;
    }
    TBetCounter Value;
    int Saves = 0;
    bool FailSaves = false;
    std::mutex Lock;
};

// Fails in both directions, so one store covers the load made when it is set and the saves that
// follow.
class TThrowingStore final : public IBetCounterStore {
public:
    TBetCounter Load() override { throw std::runtime_error("unreadable"); }
    void Save(const TBetCounter&) override { throw std::runtime_error("unwritable"); }
};

// The address of a TClient is the key that AttachLogs and DetachLogs go by, and the manager gets
// pointers to the two logs inside it.
struct TClient {
    TCallLog Calls;
    TTransactionLog Transactions;
};

class DataRequestManagerTest : public ::testing::Test {
protected:
    // The start has no seconds or milliseconds, so advancing 1000 ms lands exactly on the next
    // second. The clock goes in before a test creates its manager.
    void SetUp() override {
        Manual = std::make_shared<TManualClock>(TDateTime::Encode(2026, 3, 2, 10, 15, 0, 0));
        Watched = std::make_shared<TWatchedClock>(Manual);
        SetClock(Watched);
    }
    // The clock is shared by the whole program, so the test's own clock must not stay installed
    // for the tests that follow.
    void TearDown() override { SetClock(nullptr); }

    void Attach(TDataRequestManager& m, TClient& c) {
        m.AttachLogs(&c, {&c.Calls, &c.Transactions, {}});
    }

    // Runs `fn` on another thread and fails instead of hanging if it blocks.
    template <class F>
    void ExpectReturnsPromptly(F fn) {
        // launch::async forces a real thread. With a deferred task wait_for would report
        // "deferred" at once and fn would not have run.
        auto f = std::async(std::launch::async, fn);
        ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "call waited on the throttle";
        // get() rethrows what fn threw on the other thread; without it such an exception would be
        // lost.
        f.get();
    }

    std::shared_ptr<TManualClock> Manual;
    std::shared_ptr<TWatchedClock> Watched;
};

TEST(TimeHelpers, TruncateAndCompare) {
    const TDateTime t = TDateTime::Encode(2026, 3, 2, 10, 15, 42, 731);
    EXPECT_EQ(TruncToSecond(t).ToUnixMs(), TDateTime::Encode(2026, 3, 2, 10, 15, 42).ToUnixMs());
    EXPECT_EQ(TruncToHour(t).ToUnixMs(), TDateTime::Encode(2026, 3, 2, 10).ToUnixMs());
    // Unix milliseconds are negative here, so dropping the remainder toward zero would give
    // midnight of the 30th. The expected results are the earlier second and hour, 23:59:59 and
    // 23:00.
    const TDateTime old = TDateTime::Encode(1899, 12, 29, 23, 59, 59, 500);  // before the epoch
    EXPECT_EQ(TruncToSecond(old).ToUnixMs(), TDateTime::Encode(1899, 12, 29, 23, 59, 59).ToUnixMs());
    EXPECT_EQ(TruncToHour(old).ToUnixMs(), TDateTime::Encode(1899, 12, 29, 23).ToUnixMs());
    EXPECT_EQ(CompareTimes(t, t + MsToDays(1)), -1);
    EXPECT_EQ(CompareTimes(t + MsToDays(1), t), 1);
    // Value counts days, so 1e-12 is about 0.00009 ms, and times are compared in whole
    // milliseconds.
    EXPECT_EQ(CompareTimes(t, TDateTime(t.Value + 1e-12)), 0);  // below a millisecond
}

TEST_F(DataRequestManagerTest, TwentyFirstDataRequestWaitsForTheNextSecond) {
    TDataRequestManager m;
    TClient a, b;
    Attach(m, a);
    Attach(m, b);
    // Ten requests go to each client, so reaching 20 shows that the limit adds up the logs of both
    // and is not kept per client.
    for (int i = 0; i < 20; ++i)
        m.AccountCall(i % 2 ? a.Calls : b.Calls, ckPrices);
    EXPECT_EQ(m.DataRequestsThisSecond(), 20);

    std::atomic<bool> done{false};
    std::thread poll([&] {
        m.AccountCall(a.Calls, ckOrders);
        done = true;
    });
    // Time stands still until the test moves it, so once the poll is seen waiting it cannot finish
    // by itself.
    while (Watched->Waiting.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(done);

    // Order calls and other kinds go through while the poll waits.
    ExpectReturnsPromptly([&] { m.AccountTransaction(b.Transactions, ckPlace, 3); });
    // Cancel and balance calls are not counted as data requests, so a full second does not hold
    // them up. The Enter and Leave pair below shows that the waiting poll does not keep the
    // accounting lock.
    ExpectReturnsPromptly([&] { m.AccountCall(b.Calls, ckCancel); });
    ExpectReturnsPromptly([&] { m.AccountCall(b.Calls, ckBalance); });
    ExpectReturnsPromptly([&] {
        m.EnterAccounting();
        m.LeaveAccounting();
    });
    EXPECT_FALSE(done);

    Manual->AdvanceMs(985);  // 10:15:00.985: still the same second
    Manual->AdvanceMs(15);   // 10:15:01.000
    poll.join();
    EXPECT_TRUE(done);
    TAPICallInfo last;
    // The visitor gets the newest entry first and returns false to stop there, so last is the
    // poll's own entry.
    a.Calls.WalkBackwards([&](const TAPICallInfo& c) {
        last = c;
        return false;
    });
    // The call is stamped with the time after the wait, 10:15:01.000, not with the time it was
    // asked for. That is why it counts as the first request of the new second.
    EXPECT_EQ(last.Time.ToUnixMs(), TDateTime::Encode(2026, 3, 2, 10, 15, 1).ToUnixMs());
    EXPECT_EQ(m.DataRequestsThisSecond(), 1);
    // One transaction carrying three bets counts as 3.
    EXPECT_EQ(m.BetsThisHour(), 3);
}

TEST_F(DataRequestManagerTest, WaitForSlotReleasesTheAccountingLockWhileWaiting) {
    TDataRequestManager m;
    m.SetThreshold(2);
    TClient a;
    Attach(m, a);
    m.AccountCall(a.Calls, ckPrices);
    m.AccountCall(a.Calls, ckPrices);
    // The caller takes the lock, waits for a slot, logs its call and then leaves. WaitForSlot has
    // to come back with the lock held again, or another thread could take the slot before the
    // Append.
    std::thread poll([&] {
        m.EnterAccounting();
        m.WaitForSlot();
        a.Calls.Append({Clock().Now(), ckPrices});
        m.LeaveAccounting();
    });
    while (Watched->Waiting.load() == 0)
        std::this_thread::yield();
    ExpectReturnsPromptly([&] { m.AccountTransaction(a.Transactions, ckUpdate, 1); });
    Manual->Advance(1);
    poll.join();
    EXPECT_EQ(m.DataRequestsThisSecond(), 1);
    // A threshold of 0 would let no request through, so the smallest value kept is 1.
    m.SetThreshold(0);
    EXPECT_EQ(m.Threshold(), 1);
}

// A real throttle on the real clock: four pollers for three seconds.
TEST_F(DataRequestManagerTest, ThrottleHoldsUnderFourThreadsOnTheRealClock) {
    // The watcher is wrapped around the system clock too, because the last check asks whether the
    // order thread ever waited.
    auto real = std::make_shared<TWatchedClock>(std::make_shared<TSystemClock>());
    SetClock(real);
    TDataRequestManager m;
    TClient clients[4], orders;
    for (auto& c : clients)
        Attach(m, c);
    Attach(m, orders);

    const TDateTime end = Clock().Now() + SecondsToDays(3);
    std::vector<std::thread> pollers;
    for (int t = 0; t < 4; ++t)
        pollers.emplace_back([&, t] {
            // Each thread sends a different kind of data request, and all four kinds share the one
            // limit.
            const std::uint8_t kinds[] = {ckOrders, ckPrices, ckPricesFull, ckTrades};
            while (Clock().Now() < end)
                m.AccountCall(clients[t].Calls, kinds[t]);
        });
    int orderCalls = 0;
    std::thread::id orderThread;
    std::thread placer([&] {
        orderThread = std::this_thread::get_id();
        while (Clock().Now() < end) {
            m.AccountTransaction(orders.Transactions, ckPlace, 1);
            m.AccountCall(orders.Calls, ckCancel);
            ++orderCalls;
        }
    });
    for (auto& t : pollers)
        t.join();
    // orderCalls and orderThread are plain variables written by the placer, so they are read only
    // after this join.
    placer.join();

    std::map<std::int64_t, int> perSecond;
    int total = 0;
    for (auto& c : clients)
        for (const auto& call : c.Calls.Snapshot()) {
            // Whole division sorts calls into clock seconds: 1999 ms goes to second 1, 2000 ms to
            // second 2. The limit is per clock second, not per sliding 1000 ms.
            ++perSecond[call.Time.ToUnixMs() / 1000];
            ++total;
        }
    for (const auto& [second, n] : perSecond)
        EXPECT_LE(n, 20) << "second " << second;
    // Three seconds from an arbitrary start contain at least two whole clock seconds, and 2 x 20 =
    // 40.
    EXPECT_GE(total, 40);  // the pollers did fill the seconds
    EXPECT_GT(orderCalls, 0);
    EXPECT_FALSE(real->HasWaited(orderThread));  // order calls never met the throttle
}

TEST_F(DataRequestManagerTest, BetCounterSurvivesARestartWithinTheHour) {
    auto store = std::make_shared<TMemoryStore>();
    {
        TDataRequestManager m;  // first run, 10:15
        m.SetBetCounterStore(store);
        TClient c;
        Attach(m, c);
        m.AccountTransaction(c.Transactions, ckPlace, 4);
        m.AccountTransaction(c.Transactions, ckUpdate, 3);
        m.FlushBetCounter();
        // Updated bets count like placed ones: 4 + 3 = 7. The stored hour is 10:15 cut down to
        // 10:00.
        EXPECT_EQ(store->Value.BetCount, 7);
        EXPECT_EQ(store->Value.LastCountHour.ToUnixMs(),
                  TDateTime::Encode(2026, 3, 2, 10).ToUnixMs());
        m.DetachLogs(&c);
    }
    Manual->Set(TDateTime::Encode(2026, 3, 2, 10, 40));
    TDataRequestManager m;  // restart at 10:40
    m.SetBetCounterStore(store);
    TClient c;
    Attach(m, c);
    // The new client's logs are empty, so the 7 can only come from the store. It is taken over
    // because the stored hour, 10:00, is still the current one at 10:40.
    EXPECT_EQ(m.BetsThisHour(), 7);
    m.AccountTransaction(c.Transactions, ckPlace, 2);
    EXPECT_EQ(m.BetsThisHour(), 9);
    m.FlushBetCounter();
    EXPECT_EQ(store->Value.BetCount, 9);

    Manual->Set(TDateTime::Encode(2026, 3, 2, 10, 59, 59, 999));
    EXPECT_EQ(m.BetsThisHour(), 9);
    Manual->Set(TDateTime::Encode(2026, 3, 2, 11, 0));
    EXPECT_EQ(m.BetsThisHour(), 0);
    // Any time inside the hour names it, so 10:50 means 10:00 to 11:00. The past hour keeps its 9
    // after the current count has gone back to 0.
    EXPECT_EQ(m.BetsInHour(TDateTime::Encode(2026, 3, 2, 10, 50)), 9);
    m.AccountTransaction(c.Transactions, ckPlace, 1);
    m.FlushBetCounter();
    // The first bet of a new hour replaces the stored 9 instead of adding to it, and the stored
    // hour moves along.
    EXPECT_EQ(store->Value.BetCount, 1);
    EXPECT_EQ(store->Value.LastCountHour.ToUnixMs(), TDateTime::Encode(2026, 3, 2, 11).ToUnixMs());
}

TEST_F(DataRequestManagerTest, DetachedSessionsStillCountTheirBets) {
    TDataRequestManager m;
    {
        TClient queueSession;
        Attach(m, queueSession);
        m.AccountTransaction(queueSession.Transactions, ckPlace, 5);
        // The session's logs are destroyed at the end of this block, so its 5 bets must be kept by
        // the manager itself. They still belong to their hour and are gone from the count at
        // 11:01.
        m.DetachLogs(&queueSession);
    }
    EXPECT_EQ(m.BetsThisHour(), 5);
    Manual->Set(TDateTime::Encode(2026, 3, 2, 11, 1));
    EXPECT_EQ(m.BetsThisHour(), 0);
}

TEST_F(DataRequestManagerTest, StoreFailuresNeverReachTheCaller) {
    TDataRequestManager m;
    m.SetBetCounterStore(std::make_shared<TThrowingStore>());  // load fails: start from 0
    TClient c;
    Attach(m, c);
    EXPECT_NO_THROW(m.AccountTransaction(c.Transactions, ckPlace, 2));
    m.FlushBetCounter();
    EXPECT_EQ(m.BetsThisHour(), 2);

    auto store = std::make_shared<TMemoryStore>();
    store->FailSaves = true;
    // Setting another store keeps the 2 bets already counted in memory. The save refused below
    // loses nothing either, since the next one writes the same 2.
    m.SetBetCounterStore(store);
    EXPECT_NO_THROW(m.SaveBetCounter());
    m.FlushBetCounter();
    store->FailSaves = false;
    m.SaveBetCounter();
    m.FlushBetCounter();
    EXPECT_EQ(store->Value.BetCount, 2);
}

TEST_F(DataRequestManagerTest, CountsAndMaxPerSecond) {
    TDataRequestManager m;
    TClient a, b;
    Attach(m, a);
    Attach(m, b);
    m.AccountCall(a.Calls, ckPrices);
    m.AccountCall(a.Calls, ckBalance);  // not a data request
    m.AccountCall(b.Calls, ckOrders);
    Manual->AdvanceMs(1000);
    for (int i = 0; i < 5; ++i)
        m.AccountCall(b.Calls, ckTrades);
    Manual->AdvanceMs(500);
    m.AccountCall(a.Calls, ckPricesFull);

    // At 10:15:01.500 the current second holds b's 5 trades and a's full prices, 6 in all. The
    // second before holds 2, because the balance call is left out.
    EXPECT_EQ(m.DataRequestsThisSecond(), 6);
    EXPECT_EQ(m.DataRequestsLastSecond(), 2);
    const TDateTime start = TDateTime::Encode(2026, 3, 2, 10, 15);
    EXPECT_EQ(m.DataRequestsBetween(start, start + MsToDays(999)), 2);
    // The upper end is included: 999 ms stops short of the 5 calls made at 1000 ms, while 1000 ms
    // takes them in, 2 + 5 = 7. The call at 1500 ms stays outside.
    EXPECT_EQ(m.DataRequestsBetween(start, start + MsToDays(1000)), 7);
    TDateTime oldest;
    ASSERT_TRUE(m.OldestCallTime(oldest));
    EXPECT_EQ(oldest.ToUnixMs(), start.ToUnixMs());

    m.UpdateMaxPerSecond();
    EXPECT_EQ(m.MaxPerSecond(), 6);
    Manual->Advance(1);
    for (int i = 0; i < 3; ++i)
        m.AccountCall(a.Calls, ckPrices);
    // The maximum is the highest seen so far, so a second with 3 calls does not lower it.
    m.UpdateMaxPerSecond();
    EXPECT_EQ(m.MaxPerSecond(), 6);

    // Five minutes on, the old calls are gone from the log the next call prunes.
    Manual->Advance(301);
    // Logging a call prunes only the log it goes to. Client a loses its one request inside the
    // range, so the count falls from 7 to 6.
    m.AccountCall(a.Calls, ckPrices);
    EXPECT_EQ(a.Calls.Size(), 1u);
    EXPECT_EQ(m.DataRequestsBetween(start, start + MsToDays(1000)), 6);  // b kept its calls
    m.UpdateMaxPerSecond();
    EXPECT_EQ(m.MaxPerSecond(), 6);
}

TEST_F(DataRequestManagerTest, ManagerGoneReachesClientsStillAttached) {
    int gone = 0;
    TClient c;
    {
        TDataRequestManager m;
        m.AttachLogs(&c, {&c.Calls, &c.Transactions, [&] { ++gone; }});
        TClient d;
        // The two callbacks add different amounts: 1 at the end means c was told once and the
        // detached d not at all, where 11 would mean both.
        m.AttachLogs(&d, {&d.Calls, &d.Transactions, [&] { gone += 10; }});
        m.DetachLogs(&d);
    }
    EXPECT_EQ(gone, 1);
}

}  // namespace
