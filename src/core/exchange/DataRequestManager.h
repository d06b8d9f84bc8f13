#pragma once

// Request-rate accounting shared by every exchange client: the throttle of
// data requests, the requests-per-second figures and the hourly bet counter.

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/CallLog.h"
#include "core/exchange/CallTimings.h"
#include "core/platform/DateTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace torvex {

// Time helpers; all times are local wall-clock times.
TDateTime TruncToSecond(TDateTime t);  // drops the milliseconds
TDateTime TruncToHour(TDateTime t);    // drops minutes, seconds, milliseconds
// -1 when a is earlier, 0 when equal to the millisecond, 1 when later.
int CompareTimes(TDateTime a, TDateTime b);

// A client's call log keeps five minutes of calls.
constexpr double CallLogWindow = SecondsToDays(300);

// The hourly bet counter as it is persisted ("BetCounter": "BetCount" and
// "LastCountHour", the whole hour of the count as a TDateTime).
struct TBetCounter {
    int BetCount = 0;
    TDateTime LastCountHour;
};

// Where the bet counter lives between runs. The application wires this to
// the settings store; tests use a memory one.
class IBetCounterStore {
public:
    virtual ~IBetCounterStore() = default;
    // What was saved last; zero for values never stored. May throw.
    virtual TBetCounter Load() = 0;
    // Runs on the manager's writer thread, never on a caller's. May throw.
    virtual void Save(const TBetCounter& counter) = 0;
};

// One instance for the program. Lock order: a client's call lock, then the
// accounting lock, then the counting lock, then the client list, then a log's
// own lock. No thread sleeps while holding any of them: a data request that
// finds its second full leaves the accounting lock while it waits, so order
// calls (which take it too) never queue behind a throttled poll.
class TDataRequestManager final {
public:
    TDataRequestManager();
    ~TDataRequestManager();  // detaches every client; writes a pending bet counter
    TDataRequestManager(const TDataRequestManager&) = delete;
    TDataRequestManager& operator=(const TDataRequestManager&) = delete;

    // Data requests allowed per calendar second over all clients (default 20, at least 1).
    int Threshold() const { return ThresholdValue.load(); }
    void SetThreshold(int value);

    // Reads the stored counter now (StoredBetCount, StoredHour); later saves go there.
    void SetBetCounterStore(std::shared_ptr<IBetCounterStore> store);

    // Client list only; TBetfairAPI::SetDataRequestManager calls these (Detach
    // from the old manager, Attach to the new). A detached client's bets of
    // this hour still count. The manager's destructor calls ManagerGone on the
    // clients still attached.
    void Attach(TBetfairAPI* client) {
        AttachLogs(client, {&client->Calls, &client->Transactions,
                            [client] { client->ManagerGone(); }});
    }
    void Detach(TBetfairAPI* client) { DetachLogs(client); }

    // The accounting step of the call frame, under the client's call lock.
    // Data kinds (6 to 12) first wait until the calendar second has room,
    // holding no lock while they wait; then every kind is appended to the
    // client's call log (pruned to CallLogWindow). Returns the time logged.
    TDateTime AccountCall(TBetfairAPI& client, std::uint8_t kind) {
        return AccountCall(client.Calls, kind);
    }
    // Place and update: appends to the client's transaction log and hands the
    // bet counter to the writer thread; never waits for a data request or disk.
    TDateTime AccountTransaction(TBetfairAPI& client, std::uint8_t kind, int betCount) {
        return AccountTransaction(client.Transactions, kind, betCount);
    }

    // The same step in three calls: EnterAccounting; WaitForSlot for data
    // kinds; append to the log; LeaveAccounting. WaitForSlot returns with the
    // accounting lock held and room in this second; while it waits for the
    // next second it releases the lock, so order calls are not held up.
    void EnterAccounting() { AccountingLock.lock(); }
    void LeaveAccounting() { AccountingLock.unlock(); }
    void WaitForSlot();

    // The same on bare logs, which is what the manager keeps of a client.
    struct TClientLogs {
        TCallLog* Calls = nullptr;
        TTransactionLog* Transactions = nullptr;
        std::function<void()> ManagerGone;  // called when the manager goes first
    };
    void AttachLogs(const void* key, TClientLogs logs);
    void DetachLogs(const void* key);
    TDateTime AccountCall(TCallLog& calls, std::uint8_t kind);
    TDateTime AccountTransaction(TTransactionLog& transactions, std::uint8_t kind, int betCount);
    // Hands "BetCount" = BetsThisHour and "LastCountHour" = this hour to the
    // writer thread and returns at once; store errors are ignored.
    void SaveBetCounter();
    // Waits until the writer has saved what was handed over (tests, shutdown).
    void FlushBetCounter();

    // Data requests of all clients from the start of this second to now.
    int DataRequestsThisSecond() const;
    // Data requests of all clients with from <= time <= to.
    int DataRequestsBetween(TDateTime from, TDateTime to) const;
    // Data requests of the last whole second.
    int DataRequestsLastSecond() const;
    // Folds the seconds since the last pass into MaxPerSecond (status-bar timer, once a second).
    void UpdateMaxPerSecond();
    int MaxPerSecond() const { return MaxPerSecondValue.load(); }
    // The earliest call over all call logs; false when all are empty.
    bool OldestCallTime(TDateTime& time) const;

    // Bets sent from the start of t's hour to t, plus the stored count when t
    // lies in the stored hour.
    int BetsInHour(TDateTime t) const;
    int BetsThisHour() const;

    // After a 406 the exchange refuses every call of the account until 10 s
    // after the end of that second (by its clock, not ours): the calls that
    // are not orders or cancels are held here meanwhile, and sent no more.
    static constexpr std::int64_t LimitHoldMs = 11000;
    void HoldAfterLimit(TDateTime at);  // a 406 answered at `at`
    // A clock set back before the 406 (another session's) is not held.
    bool Held(TDateTime now) const {
        const std::int64_t ms = TimeMs(now);
        return ms < HeldUntilMs.load() && ms >= HeldUntilMs.load() - LimitHoldMs;
    }

    // Round-trip times per operation of every attached client's calls.
    // Lock-free: recording from the order path waits for nothing.
    TCallTimings& Timings() { return CallTimes; }
    const TCallTimings& Timings() const { return CallTimes; }

private:
    int DataRequestsAt(TDateTime now) const;
    void WriterLoop();

    TCallTimings CallTimes;
    std::atomic<int> ThresholdValue{20};
    std::atomic<int> MaxPerSecondValue{0};
    std::atomic<std::int64_t> HeldUntilMs{0};

    std::mutex AccountingLock;
    mutable std::mutex CountingLock;
    mutable std::mutex ClientsLock;
    std::vector<std::pair<const void*, TClientLogs>> Clients;
    std::vector<TTransReqItem> DetachedBets;  // bets of detached clients, recent hours only

    std::mutex MaxLock;
    TDateTime LastProcessedSecond;

    // Read once from the store, under CountingLock.
    int StoredBetCount = 0;
    TDateTime StoredHour;

    // The bet counter writer.
    std::mutex WriterLock;
    std::condition_variable WriterWake;
    std::condition_variable WriterIdle;
    std::shared_ptr<IBetCounterStore> Store;
    bool SavePending = false;
    bool Saving = false;
    bool Stopping = false;
    std::thread Writer;
};

}  // namespace torvex
