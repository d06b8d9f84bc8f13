// Round-trip figures per operation: what the summary reports, the time
// window, the ring's limit, and records from several threads at once.
#include "core/exchange/CallTimings.h"

#include <gtest/gtest.h>

#include <thread>

using namespace torvex;

namespace {

TDateTime At(int m, int s, int ms = 0) { return TDateTime::Encode(2026, 5, 2, 12, m, s, ms); }

const TOperationTiming* Find(const std::vector<TOperationTiming>& v, const std::string& op) {
    for (const auto& t : v)
        if (t.Operation == op)
            return &t;
    return nullptr;
}

}  // namespace

TEST(CallTimings, MedianAndWorstOfTheLastMinutePerOperation) {
    TCallTimings t;
    // An old slow GetPrices, outside the minute: counted in the total only.
    t.Record("GetPrices", At(0, 0), 2'000'000);
    for (int i = 0; i < 5; ++i)
        t.Record("GetPrices", At(1, 10 + i), (300 + 10 * i) * 1000);  // 300..340 ms
    t.Record("PlaceOrdersNoReceipt", At(1, 20), 40'000);
    t.Record("PlaceOrdersNoReceipt", At(1, 21), 60'000);
    t.Record("PlaceOrdersNoReceipt", At(1, 22), 20'000, true);
    t.Record("PlaceOrdersNoReceipt", At(1, 23), 90'000);
    t.Record("SomethingNew", At(1, 30), 5'000);

    const auto s = t.Summary(At(1, 30), SecondsToDays(60));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Operation, "GetPrices");  // TimedOperations order, "Other" last
    EXPECT_EQ(s[1].Operation, "PlaceOrdersNoReceipt");
    EXPECT_EQ(s[2].Operation, "Other");
    EXPECT_EQ(s[0].Calls, 6u);
    EXPECT_EQ(s[0].RecentCalls, 5);
    EXPECT_DOUBLE_EQ(s[0].MedianMs, 320);
    EXPECT_DOUBLE_EQ(s[0].WorstMs, 340);
    EXPECT_EQ(s[1].RecentCalls, 4);
    EXPECT_EQ(s[1].RecentFailures, 1);
    EXPECT_DOUBLE_EQ(s[1].MedianMs, 50);  // even count: between 40 and 60
    EXPECT_DOUBLE_EQ(s[1].WorstMs, 90);

    // A minute later nothing is recent; the totals stay.
    const auto later = t.Summary(At(2, 40), SecondsToDays(60));
    const TOperationTiming* prices = Find(later, "GetPrices");
    ASSERT_NE(prices, nullptr);
    EXPECT_EQ(prices->Calls, 6u);
    EXPECT_EQ(prices->RecentCalls, 0);
    EXPECT_EQ(prices->MedianMs, 0);
    EXPECT_EQ(prices->WorstMs, 0);
    EXPECT_TRUE(TCallTimings().Summary(At(0, 0), 1).empty());
}

TEST(CallTimings, TheRingKeepsTheNewestRecords) {
    TCallTimings t;
    const int n = static_cast<int>(TCallTimings::Capacity) + 500;
    for (int i = 0; i < n; ++i)
        t.Record("GetPrices", At(0, 30), i < 500 ? 900'000 : 1'000);
    const auto s = t.Summary(At(0, 30), SecondsToDays(60));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Calls, static_cast<std::uint64_t>(n));
    EXPECT_EQ(s[0].RecentCalls, static_cast<int>(TCallTimings::Capacity));
    EXPECT_DOUBLE_EQ(s[0].WorstMs, 1);  // the 500 oldest, slow ones were overwritten
}

TEST(CallTimings, RecordsFromManyThreadsWhileReadingAreAllKept) {
    TCallTimings t;
    constexpr int Threads = 4, PerThread = 800;  // fewer than the ring holds
    std::atomic<bool> go{false}, done{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < Threads; ++w)
        writers.emplace_back([&, w] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < PerThread; ++i)
                t.Record(TimedOperations[static_cast<std::size_t>(w)], At(0, 30), 1000 * (w + 1));
        });
    std::thread reader([&] {
        while (!done) {
            // Whatever a read sees mid-way is consistent: each operation's
            // times are its writer's only.
            for (const auto& s : t.Summary(At(0, 30), SecondsToDays(60))) {
                const double expected = TimedOperationIndex(s.Operation) + 1.0;
                if (s.RecentCalls > 0) {
                    EXPECT_DOUBLE_EQ(s.WorstMs, expected);
                    EXPECT_DOUBLE_EQ(s.MedianMs, expected);
                }
            }
        }
    });
    go = true;
    for (auto& w : writers)
        w.join();
    done = true;
    reader.join();
    const auto s = t.Summary(At(0, 30), SecondsToDays(60));
    ASSERT_EQ(s.size(), static_cast<std::size_t>(Threads));
    for (const auto& x : s) {
        EXPECT_EQ(x.Calls, static_cast<std::uint64_t>(PerThread));
        EXPECT_EQ(x.RecentCalls, PerThread);
    }
}
