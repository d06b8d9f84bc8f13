/*
 * Exercises date arithmetic, the manual and system clocks, background jobs, blocking calls to the
 * UI thread and atomic file writes. Job tests start work and then poll with WaitFor until the
 * completion callback has changed a local variable. Those callbacks capture locals by reference,
 * so a test has to see them arrive before it returns. The active clock and the UI dispatcher are
 * shared by the whole process, so a test that installs its own must take it out again.
 */
#include "core/platform/Clock.h"
#include "core/platform/DateTime.h"
#include "core/platform/Paths.h"
#include "core/platform/RunJob.h"
#include "core/platform/UiThread.h"
#include "support/ClockScope.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using namespace torvex;

// Whole days sit left of the decimal point and the time of day right of it: noon on 1 January 2000
// is 36526 + 0.5.
TEST(DateTime, EncodesDaysSince1899) {
    EXPECT_DOUBLE_EQ(TDateTime::Encode(1899, 12, 30).Value, 0.0);
    EXPECT_DOUBLE_EQ(TDateTime::Encode(1970, 1, 1).Value, 25569.0);
    EXPECT_DOUBLE_EQ(TDateTime::Encode(2000, 1, 1, 12).Value, 36526.5);
    EXPECT_EQ(TDateTime::Encode(1970, 1, 1, 0, 0, 1).ToUnixMs(), 1000);
    int y, mo, d, h, mi, s, ms;
    // A time just before midnight with milliseconds shows that rounding the day fraction does not
    // carry into the next second or day.
    TDateTime::Encode(2026, 12, 15, 23, 59, 58, 250).Decode(y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array{y, mo, d, h, mi, s, ms}), (std::array{2026, 12, 15, 23, 59, 58, 250}));
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    auto clock = std::make_shared<TManualClock>(TDateTime::Encode(2026, 3, 1, 10), 60);
    test::TClockScope clockScope(clock);
    EXPECT_EQ(Clock().Now(), TDateTime::Encode(2026, 3, 1, 10));
    // The 60 given to the clock puts local time an hour ahead of UTC, so 10:00 local is 09:00
    // here.
    EXPECT_NEAR(Clock().NowUtc().Value, TDateTime::Encode(2026, 3, 1, 9).Value, 1e-9);
    clock->Advance(7);
    EXPECT_NEAR((Clock().Now() - TDateTime::Encode(2026, 3, 1, 10)) * 86400.0, 7.0, 1e-6);

    // The clock stands at 10:00:07, so the advance by 3 lands exactly on the target. It may come
    // before or after the thread begins to wait; the wait must end in both cases, or join would
    // hang.
    std::thread waiter([&] { clock->WaitUntil(TDateTime::Encode(2026, 3, 1, 10, 0, 10)); });
    clock->Advance(3);
    waiter.join();
}

TEST(Clock, SystemClockLocalTimeMatchesTheZone) {
    // The local offset is kept per quarter hour; it must still give what
    // asking the zone gives, from several threads at once.
    TSystemClock clock;
    auto check = [&] {
        for (int i = 0; i < 200; ++i) {
            const TDateTime utc = clock.NowUtc();
            const TDateTime local = clock.Now();
            const TDateTime expected = utc.UtcToLocal();
            // The two clock readings happen at slightly different moments, so up to a second of
            // difference is allowed; a wrong zone offset would be far larger.
            EXPECT_LT(std::abs(local - expected) * TDateTime::MsPerDay, 1000.0);
        }
    };
    std::thread other(check);
    check();
    other.join();
}

TEST(RunJob, DeliversOutcomeOnTheUiThread) {
    QThread* ui = QCoreApplication::instance()->thread();
    QThread* workerThread = nullptr;
    QThread* doneThread = nullptr;
    // An empty string means success, so the start value has to be something else to show that the
    // callback ran.
    std::string error = "unset";
    auto state = std::make_shared<TJobState>();
    RunJob([&] { workerThread = QThread::currentThread(); },
           [&](const std::string& e) {
               doneThread = QThread::currentThread();
               error = e;
           },
           state);
    EXPECT_FALSE(state->Finished);
    ASSERT_TRUE(test::WaitFor([&] { return state->Finished.load(); }));
    EXPECT_NE(workerThread, ui);
    EXPECT_EQ(doneThread, ui);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(state->Running);
}

TEST(RunJob, PassesErrorTextAndUnspecifiedError) {
    std::string first = "unset", second = "unset";
    RunJob([] { throw std::runtime_error("Connection refused"); },
           [&](const std::string& e) { first = e; });
    RunJob([] { throw std::runtime_error(""); }, [&](const std::string& e) { second = e; });
    // An exception without text must not arrive as an empty string, because the callback would
    // take that for success.
    ASSERT_TRUE(test::WaitFor([&] { return first != "unset" && second != "unset"; }));
    EXPECT_EQ(first, "Connection refused");
    EXPECT_EQ(second, "Unspecified error.");
    EXPECT_TRUE(test::WaitFor([] { return RunningJobCount() == 0; }));
}

TEST(UiThread, WaitingCallRunsOnUiThreadAndRethrows) {
    TQueueDispatcher queue;
    SetUiDispatcher(&queue);
    int value = 0;
    std::exception_ptr seen;
    std::thread worker([&] {
        RunOnUiThreadAndWait([&] { value = 42; });
        try {
            RunOnUiThreadAndWait([] { throw std::runtime_error("boom"); });
        } catch (...) {
            seen = std::current_exception();
        }
    });
    while (!seen)
        queue.RunFor(10);
    // The worker blocks in each call until the loop above serves the queue, so joining before that
    // loop would deadlock.
    worker.join();
    // The dispatcher is a local object, so the global pointer to it is cleared before it goes out
    // of scope.
    SetUiDispatcher(nullptr);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ExceptionText(seen), "boom");
}

TEST(Paths, AtomicWriteReplacesWholeFileOwnerOnly) {
    const std::string dir = test::TempDir("paths");
    const std::string file = dir + "/settings.reg";
    WriteFileAtomic(file, "first");
    WriteFileAtomic(file, "second");
    std::string back;
    ASSERT_TRUE(ReadFile(file, back));
    EXPECT_EQ(back, "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // One entry means that neither write left a temporary file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}
