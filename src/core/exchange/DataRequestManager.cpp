/*
 * Holds data requests of all attached clients to a shared limit per clock second, and counts the
 * bets of the current hour. AccountCall counts and logs a request in one step under
 * AccountingLock, or waits for the next second and tries again. Only logs registered through
 * AttachLogs enter the counts. AccountTransaction logs bets and wakes a writer thread, which
 * stores the hour's count so that it survives a restart. Locks nest in the order AccountingLock,
 * CountingLock, ClientsLock, then the lock of a log.
 */
#include "core/exchange/DataRequestManager.h"

#include "core/platform/Clock.h"

#include <algorithm>

namespace torvex {

namespace {

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kHourMs = 3600 * kSecondMs;

// Division rounds towards zero, so a negative time needs one step more: -1500 ms gives -1 with a
// remainder, then -2, hence -2000.
std::int64_t FloorTo(std::int64_t ms, std::int64_t unit) {
    std::int64_t q = ms / unit;
    if (ms % unit < 0)
        --q;
    return q * unit;
}

}  // namespace

TDateTime TruncToSecond(TDateTime t) { return TDateTime::FromUnixMs(FloorTo(TimeMs(t), kSecondMs)); }

TDateTime TruncToHour(TDateTime t) { return TDateTime::FromUnixMs(FloorTo(TimeMs(t), kHourMs)); }

int CompareTimes(TDateTime a, TDateTime b) {
    const auto x = TimeMs(a), y = TimeMs(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

TDataRequestManager::TDataRequestManager() : LastProcessedSecond(TruncToSecond(Clock().Now())) {}

TDataRequestManager::~TDataRequestManager() {
    {
        // Set under the lock, or the writer could test Stopping, miss the wake-up and sleep on
        // while join waits for it.
        std::scoped_lock lock(WriterLock);
        Stopping = true;
    }
    WriterWake.notify_all();
    if (Writer.joinable())
        Writer.join();

    std::vector<std::pair<const void*, TClientLogs>> clients;
    {
        // The list is taken out first so that the callbacks run without ClientsLock; one that
        // calls DetachLogs would otherwise block on it.
        std::scoped_lock lock(ClientsLock);
        clients.swap(Clients);
    }
    for (auto& c : clients)
        if (c.second.ManagerGone)
            c.second.ManagerGone();
}

// At least 1, since with 0 no data request would ever pass the test in AccountCall.
void TDataRequestManager::SetThreshold(int value) { ThresholdValue = std::max(1, value); }

// A null store zeroes the loaded count and ends further saving. Load runs before either lock is
// taken, so a slow store holds up no counting.
void TDataRequestManager::SetBetCounterStore(std::shared_ptr<IBetCounterStore> store) {
    TBetCounter stored;
    if (store) {
        try {
            stored = store->Load();
        } catch (...) {
            // An unreadable counter starts the hour at zero rather than stopping the program.
            stored = {};
        }
    }
    {
        std::scoped_lock lock(CountingLock);
        StoredBetCount = stored.BetCount;
        StoredHour = TruncToHour(stored.LastCountHour);
    }
    std::scoped_lock lock(WriterLock);
    Store = std::move(store);
}

void TDataRequestManager::AttachLogs(const void* key, TClientLogs logs) {
    std::scoped_lock lock(ClientsLock);
    // A known key has its logs replaced, so no client is counted twice.
    for (auto& c : Clients)
        if (c.first == key) {
            c.second = std::move(logs);
            return;
        }
    Clients.emplace_back(key, std::move(logs));
}

void TDataRequestManager::DetachLogs(const void* key) {
    std::scoped_lock lock(ClientsLock);
    const auto it = std::find_if(Clients.begin(), Clients.end(),
                                 [&](const auto& c) { return c.first == key; });
    if (it == Clients.end())
        return;
    // The transaction queue's sessions come and go; their bets of this hour
    // must still count towards it.
    const auto since = TimeMs(TruncToHour(Clock().Now())) - kHourMs;
    // Bets are kept from the start of the previous hour: a detach at 14:20 keeps those from 13:00
    // on.
    if (it->second.Transactions)
        for (const auto& item : it->second.Transactions->Snapshot())
            if (TimeMs(item.Time) >= since)
                DetachedBets.push_back(item);
    std::erase_if(DetachedBets, [&](const TTransReqItem& i) { return TimeMs(i.Time) < since; });
    Clients.erase(it);
}

int TDataRequestManager::DataRequestsAt(TDateTime now) const {
    std::scoped_lock lock(CountingLock);
    return DataRequestsBetween(TruncToSecond(now), now);
}

TDateTime TDataRequestManager::AccountCall(TCallLog& calls, std::uint8_t kind) {
    for (;;) {
        TDateTime nextSecond;
        {
            // Counting and appending share one hold of the lock, otherwise two threads could both
            // take the last place in a second. Taking the time inside it also keeps the log in
            // time order, on which the backward walks rely.
            std::scoped_lock lock(AccountingLock);
            const TDateTime now = Clock().Now();
            if (!IsDataRequestKind(kind) || DataRequestsAt(now) < Threshold()) {
                calls.AppendPruned({now, kind}, CallLogWindow);
                return now;
            }
            // With the limit reached at 10:00:03.200 the wait ends at 10:00:04.000. The loop then
            // counts afresh, as other waiting threads may have filled the new second.
            nextSecond = TruncToSecond(now) + MsToDays(kSecondMs);
        }
        // Wait with no lock held: order calls go on meanwhile.
        Clock().WaitUntil(nextSecond);
    }
}

// Must be called with AccountingLock held, and returns with it held. The lock is released only for
// the wait, so anything the caller read under it before may have changed.
void TDataRequestManager::WaitForSlot() {
    for (;;) {
        const TDateTime now = Clock().Now();
        if (DataRequestsAt(now) < Threshold())
            return;
        AccountingLock.unlock();
        try {
            Clock().WaitUntil(TruncToSecond(now) + MsToDays(kSecondMs));
        } catch (...) {
            // Taken again before the exception leaves, so the caller finds the lock held on this
            // path too.
            AccountingLock.lock();
            throw;
        }
        AccountingLock.lock();
    }
}

TDateTime TDataRequestManager::AccountTransaction(TTransactionLog& transactions,
                                                  std::uint8_t kind, int betCount) {
    TDateTime now;
    {
        std::scoped_lock lock(AccountingLock);
        now = Clock().Now();
        transactions.Append({now, kind, betCount});
    }
    // Only flags the save; the writer thread does the storing, so the bet does not wait for it.
    SaveBetCounter();
    return now;
}

void TDataRequestManager::HoldAfterLimit(TDateTime at) {
    // A 406 while held is the same block refusing an order or a cancel: the
    // exchange does not lengthen its block for those, nor do we.
    if (!Held(at))
        HeldUntilMs = TimeMs(at) + LimitHoldMs;
}

void TDataRequestManager::SaveBetCounter() {
    std::scoped_lock lock(WriterLock);
    if (!Store || Stopping)
        return;
    SavePending = true;
    // The thread starts with the first save. The test is made under WriterLock, so two callers
    // cannot both start one.
    if (!Writer.joinable())
        Writer = std::thread([this] { WriterLoop(); });
    WriterWake.notify_all();
}

void TDataRequestManager::FlushBetCounter() {
    std::unique_lock lock(WriterLock);
    // Waits for a save under way as well as a requested one, and returns at once if no writer was
    // ever started.
    WriterIdle.wait(lock, [&] { return (!SavePending && !Saving) || !Writer.joinable(); });
}

void TDataRequestManager::WriterLoop() {
    std::unique_lock lock(WriterLock);
    for (;;) {
        WriterWake.wait(lock, [&] { return SavePending || Stopping; });
        // Leaves only with nothing pending, so a save requested before the shutdown is still
        // carried out.
        if (!SavePending && Stopping)
            break;
        SavePending = false;
        Saving = true;
        // Own reference, which keeps the store alive if SetBetCounterStore replaces it during the
        // save.
        const auto store = Store;
        lock.unlock();
        // The values are read when written, so a burst of bets is one save of the latest count.
        const TDateTime now = Clock().Now();
        // BetsInHour adds the loaded count while its hour lasts, so the saved figure carries on
        // over a restart: 30 loaded and 12 new bets are saved as 42.
        const TBetCounter counter{BetsInHour(now), TruncToHour(now)};
        try {
            if (store)
                store->Save(counter);
        } catch (...) {
            // A counter that cannot be stored must not disturb trading.
        }
        lock.lock();
        Saving = false;
        WriterIdle.notify_all();
    }
    Saving = false;
    WriterIdle.notify_all();
}

int TDataRequestManager::DataRequestsThisSecond() const { return DataRequestsAt(Clock().Now()); }

int TDataRequestManager::DataRequestsBetween(TDateTime from, TDateTime to) const {
    std::scoped_lock lock(ClientsLock);
    int n = 0;
    for (const auto& c : Clients)
        if (c.second.Calls)
            n += CountDataRequests(*c.second.Calls, from, to);
    return n;
}

int TDataRequestManager::DataRequestsLastSecond() const {
    // The last millisecond of the previous second: at 10:00:05.300 the count runs from
    // 10:00:04.000 to 10:00:04.999.
    const TDateTime s = TruncToSecond(Clock().Now()) - MsToDays(1);
    std::scoped_lock lock(CountingLock);
    return DataRequestsBetween(TruncToSecond(s), s);
}

void TDataRequestManager::UpdateMaxPerSecond() {
    std::scoped_lock lock(MaxLock);
    std::int64_t b = TimeMs(TruncToSecond(LastProcessedSecond));
    const std::int64_t c = TimeMs(TruncToSecond(Clock().Now()));
    // Seconds before the oldest logged call hold nothing; skip them after a long pause.
    TDateTime oldest;
    // The start moves up to the oldest call but never past the current second, so the loop below
    // runs at least once.
    if (OldestCallTime(oldest))
        b = std::max(b, std::min(c, TimeMs(TruncToSecond(oldest))));
    else
        b = c;
    // With the last run ending at 10:00:02.999 and the time now 10:00:05.400, this counts seconds
    // 02, 03, 04 and 05, the last one still incomplete.
    for (std::int64_t f = b;; f += kSecondMs) {
        const int n = DataRequestsBetween(TDateTime::FromUnixMs(f),
                                          TDateTime::FromUnixMs(f + kSecondMs - 1));
        if (n > MaxPerSecondValue.load())
            MaxPerSecondValue = n;
        if (f >= c - 1)
            break;
    }
    // One millisecond before the current second, so the next run starts a second earlier and
    // counts the incomplete one again.
    LastProcessedSecond = TDateTime::FromUnixMs(c - 1);
}

// Compares just the front entry of each log, its oldest. Returns false and leaves `time` untouched
// when there are no calls.
bool TDataRequestManager::OldestCallTime(TDateTime& time) const {
    std::scoped_lock lock(ClientsLock);
    bool found = false;
    for (const auto& c : Clients) {
        TAPICallInfo first;
        if (c.second.Calls && c.second.Calls->Oldest(first) && (!found || first.Time < time)) {
            time = first.Time;
            found = true;
        }
    }
    return found;
}

int TDataRequestManager::BetsInHour(TDateTime t) const {
    std::scoped_lock lock(CountingLock);
    const TDateTime from = TruncToHour(t);
    int n = 0;
    {
        // One hold covers attached logs and detached bets. DetachLogs moves bets between them
        // under the same lock, so none is missed or counted twice.
        std::scoped_lock clients(ClientsLock);
        for (const auto& c : Clients)
            if (c.second.Transactions)
                n += SumBets(*c.second.Transactions, from, t);
        for (const auto& item : DetachedBets)
            if (CompareTimes(item.Time, from) >= 0 && CompareTimes(item.Time, t) <= 0)
                n += item.Count;
    }
    const auto ms = TimeMs(t), hour = TimeMs(StoredHour);
    // The loaded count belongs to one clock hour: stored for 14:00, it is added up to 14:59:59.999
    // and ignored from 15:00 on.
    if (ms >= hour && ms <= hour + kHourMs - 1)
        n += StoredBetCount;
    return n;
}

int TDataRequestManager::BetsThisHour() const { return BetsInHour(Clock().Now()); }

}  // namespace torvex
