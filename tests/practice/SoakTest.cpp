// Several clients at once, each on its own thread and connection, place,
// cancel and poll through a minute of the manual clock while the markets
// move and faults come and go. At every pause each account's money must
// agree with its orders, and at the end settling must pay what the orders won.
#include "PracticeFixture.h"
#include "PracticeUtil.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace torvex::test {
namespace {

using practice::TJson;

// A decimal text in ten-thousandths (the exchange's amounts have at most four places).
int64_t T(const std::string& text) {
    // "2.5" becomes 25000 and "0.0001" becomes 1, so the sums and comparisons below are exact
    // integer arithmetic. Text that does not parse, or has more places than fit, fails the test at
    // this point but does not stop it.
    int64_t v = 0;
    bool exact = true;
    EXPECT_TRUE(practice::ParseDecimal(text, 4, v, exact) && exact) << text;
    return v;
}
int64_t T(const TJson& j) { return T(j.Text); }

// One client thread's identity and record. User, Password and Index are set before the thread
// starts and not changed after. The worker updates StakeByRef, Handles, Codes and Failed under
// Lock, while Ops is atomic so that the main thread can poll it without that lock. The mutex and
// the atomic make the type immovable, which is why Workers holds pointers.
struct TWorkerState {
    std::string User, Password;
    int Index = 0;
    std::atomic<int> Ops{0};
    std::mutex Lock;
    std::map<int64_t, int64_t> StakeByRef;  // punter reference -> stake in cents, before sending
    std::vector<int64_t> Handles;
    std::map<int, int> Codes;  // ReturnStatus codes seen
    int Failed = 0;            // no readable answer
};

class SoakTest : public TPracticeFixture {
protected:
    struct TMarket {
        int64_t Id = 0;
        std::vector<int64_t> Selections;
    };
    std::vector<TMarket> Markets;
    std::vector<std::unique_ptr<TWorkerState>> Workers;
    // Balances in ten-thousandths, read before the first order. Until markets are settled, an
    // account's balance must stay at this value.
    std::map<std::string, int64_t> StartBalanceT;

    // Workers read Stop and Paused at the top of their loop without a lock, hence the atomics.
    // Parked is a plain int and is only touched under PauseLock.
    std::atomic<bool> Stop{false};
    std::atomic<bool> Paused{false};
    std::mutex PauseLock;
    std::condition_variable PauseCv;
    int Parked = 0;
    // Signalled after each worker call, and waited on together with PauseLock. The signal is sent
    // without holding that lock, so the waiter depends on later calls signalling again and on its
    // own time limit.
    std::condition_variable ProgressCv;

    // Match odds markets that start well after the minute: no in-running, no withdrawals.
    void PickMarkets() {
        const TJson all = TJson::Parse(Control("markets"));
        for (const auto& m : all.Items) {
            int64_t start = 0;
            practice::ParseDateTime(m.String("startTime"), start);
            // Passes over other market types, markets starting less than fifteen minutes (15 *
            // 60000 ms) after the base time, and anything after the third match. The clock only
            // moves sixty seconds, so the chosen markets do not start during the run.
            if (m.Long("type") != 3 || start < 1767268800000 + 15 * 60000 || Markets.size() == 3)
                continue;
            TMarket mk{m.Long("id"), {}};
            for (const auto& s : m.At("selections").Items)
                mk.Selections.push_back(s.Long("id"));
            Markets.push_back(mk);
        }
        // Work picks a market modulo the size of this list, so it must not be empty.
        ASSERT_EQ(Markets.size(), 3u);
    }

    // Called by a worker between two requests, so a parked worker has nothing in flight. Raising
    // Parked wakes PauseAll, which waits on the same condition variable. That is why notify_all is
    // used: notify_one could wake another parked worker instead.
    void Park() {
        std::unique_lock lock(PauseLock);
        ++Parked;
        PauseCv.notify_all();
        // Stop is part of the condition so that a worker parked at shutdown returns to its loop
        // and leaves it.
        PauseCv.wait(lock, [&] { return !Paused || Stop; });
        --Parked;
    }

    // Returns once all workers are parked, each having finished its current call. It has no time
    // limit and counts on every worker still looping, so it must run before Stop is set, and
    // ResumeAll has to follow it.
    void PauseAll() {
        std::unique_lock lock(PauseLock);
        Paused = true;
        PauseCv.wait(lock, [&] { return Parked == static_cast<int>(Workers.size()); });
    }
    void ResumeAll() {
        std::scoped_lock lock(PauseLock);
        Paused = false;
        PauseCv.notify_all();
    }

    void Work(TWorkerState& w) {
        // Seeding by Index gives each worker its own fixed sequence of draws. The run as a whole
        // still varies, because the threads interleave differently and the answers steer what is
        // drawn.
        std::mt19937 rng(static_cast<unsigned>(1000 + w.Index));
        // Gives 0 to n - 1, so n must be above zero. Callers check for empty lists first.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        TSoapClient client(Server->BaseUrl());
        client.Client.set_read_timeout(10, 0);
        const std::string header = Header(w.User, w.Password);
        std::map<int64_t, std::pair<std::vector<std::string>, std::vector<std::string>>> best;  // sel -> (for, against)
        // References start a million apart: worker 1 uses 1000001 onwards and worker 2 uses
        // 2000001 onwards. Sequence holds the highest order change seen so far.
        int64_t sequence = 0, ref = static_cast<int64_t>(w.Index) * 1000000;
        while (!Stop) {
            if (Paused) {
                Park();
                continue;
            }
            const TMarket& m = Markets[static_cast<size_t>(pick(static_cast<int>(Markets.size())))];
            const int64_t sel = m.Selections[static_cast<size_t>(pick(static_cast<int>(m.Selections.size())))];
            // The thresholds below split the calls into 35% placing, 20% cancelling, 17% prices,
            // 15% order changes, 8% balances and 5% full order lists.
            const int op = pick(100);
            TReply r;
            if (op < 35) {
                // Empty until this worker has fetched prices for the selection. The price then
                // falls back to "3".
                const auto& b = best[sel];
                // Back or lay, at a price that takes what is there or rests beside it.
                const int polarity = 1 + pick(2);
                const auto& prices = pick(2) ? b.first : b.second;
                const std::string price = prices.empty() ? "3" : prices[static_cast<size_t>(pick(static_cast<int>(prices.size())))];
                const int64_t stake = 2 + pick(9);
                {
                    // Stored before the request goes out, because an order may be placed although
                    // its answer is lost. CheckAccounts would otherwise find an order with an
                    // unknown reference. A stake of 7 is stored as 700 cents.
                    std::scoped_lock lock(w.Lock);
                    w.StakeByRef[++ref] = stake * 100;
                }
                r = client.Secure("PlaceOrdersNoReceipt",
                                  PlaceInner(OrderXml(sel, std::to_string(stake), price, polarity, ref)), header);
                if (r.Code == 0) {
                    std::scoped_lock lock(w.Lock);
                    // Elements without text of their own are skipped, as they would be stored as
                    // handle 0. An order whose answer was lost gets no handle here, so this worker
                    // does not cancel it, but it still counts in the account checks.
                    for (auto h : r.All("OrderHandle"))
                        if (*h.text().get())
                            w.Handles.push_back(h.text().as_llong());
                }
            } else if (op < 55) {
                // Stays 0 while no order is known, and the request is sent all the same. This
                // exercises the refusal of an unknown order, so such codes are accepted at the
                // end.
                int64_t handle = 0;
                {
                    std::scoped_lock lock(w.Lock);
                    if (!w.Handles.empty())
                        handle = w.Handles[static_cast<size_t>(pick(static_cast<int>(w.Handles.size())))];
                }
                r = client.Secure("CancelOrders",
                                  "<cancelOrdersRequest><OrderHandle>" + std::to_string(handle) +
                                      "</OrderHandle></cancelOrdersRequest>",
                                  header);
            } else if (op < 72) {
                r = client.ReadOnly("GetPrices",
                                    "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"3\" "
                                    "NumberAgainstPricesRequired=\"3\"><MarketIds>" +
                                        std::to_string(m.Id) + "</MarketIds></getPricesRequest>",
                                    header);
                // A failed reply has no selections, so the earlier prices stay in use. For a
                // selection that is present both sides are cleared first, or levels that have
                // since vanished would pile up.
                for (auto s : r.All("Selections")) {
                    auto& b = best[s.attribute("Id").as_llong()];
                    b.first.clear();
                    b.second.clear();
                    for (auto p : s.children())
                        (std::string(p.name()).find("ForSide") != std::string::npos ? b.first : b.second)
                            .push_back(p.attribute("Price").value());
                }
            } else if (op < 87) {
                r = client.Secure("ListOrdersChangedSince",
                                  "<listOrdersChangedSinceRequest><SequenceNumber>" + std::to_string(sequence) +
                                      "</SequenceNumber></listOrdersChangedSinceRequest>",
                                  header);
                // Taking the maximum keeps the position from moving back. After a failed reply it
                // does not change, so the next poll asks for the same changes again.
                for (auto o : r.All("Order"))
                    sequence = std::max<int64_t>(sequence, o.attribute("SequenceNumber").as_llong());
            } else if (op < 95) {
                r = client.Secure("GetAccountBalances", "<getAccountBalancesRequest/>", header);
            } else {
                r = client.Secure("ListBootstrapOrders",
                                  "<listBootstrapOrdersRequest><SequenceNumber>-1</SequenceNumber>"
                                  "</listBootstrapOrdersRequest>",
                                  header);
            }
            {
                std::scoped_lock lock(w.Lock);
                // A negative code means that no ReturnStatus could be read, whether the
                // connection, the HTTP answer or the XML failed. Refusals by the exchange have a
                // code and are counted separately.
                if (r.Code < 0)
                    ++w.Failed;
                else
                    ++w.Codes[r.Code];
            }
            // Failed calls count as well, otherwise a run of faults would hold up the main
            // thread's wait for progress.
            ++w.Ops;
            ProgressCv.notify_all();
        }
    }

    // What each order risks and wins, from the orders alone.
    void CheckAccounts(const char* when) {
        // Rebuilds each account's exposure from its orders and compares it with what the server
        // reports. Account and orders are fetched in separate calls, so the workers must be parked
        // or joined, or an order could change in between. It must also run before settling, since
        // it expects the starting balance.
        SCOPED_TRACE(when);
        std::map<std::pair<int64_t, int64_t>, int64_t> restingBack, restingLay;  // (selection, price) -> cents
        for (const auto& w : Workers) {
            SCOPED_TRACE(w->User);
            const TJson account = TJson::Parse(Control("account", "{\"user\":\"" + w->User + "\"}"));
            const TJson orders = TJson::Parse(Control("orders", "{\"user\":\"" + w->User + "\"}"));
            const int64_t balance = T(account.At("balance")), exposure = T(account.At("exposure")),
                          available = T(account.At("available"));
            EXPECT_EQ(balance, StartBalanceT[w->User]);
            EXPECT_EQ(available + exposure, balance);
            EXPECT_GE(exposure, 0);

            std::map<int64_t, std::map<int64_t, int64_t>> ifWins;  // market -> selection -> net if it wins
            std::map<int64_t, int64_t> unmatchedLiability;
            std::set<int64_t> refs;
            for (const auto& o : orders.Items) {
                const int64_t unmatched = T(o.At("unmatched")), matched = T(o.At("matched")),
                              cancelled = T(o.At("cancelled")), against = T(o.At("matchedAgainst")),
                              price = T(o.At("price"));
                const int64_t ref = o.Long("punterReferenceNumber");
                // A request sent again after a lost answer would show up here as a second order
                // with the same reference.
                EXPECT_TRUE(refs.insert(ref).second) << "order placed twice: " << ref;
                {
                    std::scoped_lock lock(w->Lock);
                    ASSERT_TRUE(w->StakeByRef.count(ref)) << ref;
                    // Whatever has happened to an order, its three parts must add up to the stake
                    // sent. The recorded cents times 100 are ten-thousandths: 700 becomes 70000.
                    EXPECT_EQ(unmatched + matched + cancelled, w->StakeByRef[ref] * 100) << ref;
                }
                EXPECT_GE(unmatched, 0);
                EXPECT_EQ(o.Long("status") == 1, unmatched > 0) << ref;
                const int64_t market = o.Long("marketId"), sel = o.Long("selectionId");
                const bool back = o.Long("polarity") == 1;
                auto& m = ifWins[market];
                // Adds the order to the result of each possible winner. A back with 10 matched
                // against 15 gains 15 if its selection wins and loses 10 if any other does. A lay
                // has the same amounts with the signs reversed. Covering all selections matters,
                // because the worst outcome may be one the user has no order on.
                for (const auto& mk : Markets)
                    if (mk.Id == market)
                        for (int64_t s : mk.Selections)
                            m[s] += s == sel ? (back ? against : -against) : (back ? -matched : matched);
                // An unmatched back risks its stake, an unmatched lay its stake times the price
                // less one. Laying 5 at 3 gives 50000 * 20000 / 10000 = 100000, which is 10. This
                // is added without netting against matched orders.
                unmatchedLiability[market] += back ? unmatched : unmatched * (price - 10000) / 10000;
                if (unmatched > 0)
                    (back ? restingBack : restingLay)[{sel, price / 100}] += unmatched / 100;
            }
            int64_t expected = 0;
            for (const auto& [market, outcomes] : ifWins) {
                // Starting from zero means a market that wins whatever happens adds no exposure,
                // rather than reducing it. With outcomes of 15, -10 and -10 and 5 of unmatched
                // liability, the market adds 10 + 5 = 15.
                int64_t worst = 0;
                for (const auto& [s, net] : outcomes)
                    worst = std::min(worst, net);
                expected += -worst + unmatchedLiability[market];
            }
            EXPECT_EQ(exposure, expected);
        }
        // Every resting order is in the book: back orders are what layers can take.
        for (const auto& [side, resting] : {std::pair{"toLay", &restingBack}, std::pair{"toBack", &restingLay}})
            for (const auto& [key, cents] : *resting) {
                const TJson s = TJson::Parse(Selection(key.first));
                // Stays zero if the price is missing from the book, which then fails the check.
                // Levels are pairs of price and stake, read to two places to match the keys: a
                // price of 2.02 is 202.
                int64_t inBook = 0;
                for (const auto& level : s.At(side).Items)
                    if (level.Items[0].AsDecimal(2) == key.second)
                        inBook = level.Items[1].AsDecimal(2);
                // The level may hold more than these clients' orders, because the market has its
                // own volume there. It must not hold less.
                EXPECT_GE(inBook, cents) << side << " " << key.first << " @ " << key.second;
            }
    }
};

TEST_F(SoakTest, AMinuteOfClientsLeavesEveryAccountConsistent) {
    PickMarkets();
    const std::pair<const char*, const char*> users[] = {{"alice", "a"}, {"bob", "b"}, {"demo", "demo"}, {"poor", "p"}};
    for (const auto& [user, password] : users) {
        auto w = std::make_unique<TWorkerState>();
        w->User = user;
        w->Password = password;
        w->Index = static_cast<int>(Workers.size()) + 1;
        // Read before any thread is started, so no order can have affected it.
        StartBalanceT[user] = T(TJson::Parse(Control("account", std::string("{\"user\":\"") + user + "\"}")).At("balance"));
        Workers.push_back(std::move(w));
    }
    std::vector<std::thread> threads;
    // The lambda keeps a reference to the element inside Workers, so the list must not grow while
    // the threads run. It is filled completely in the loop above.
    for (auto& w : Workers)
        threads.emplace_back([this, &w] { Work(*w); });

    const char* const faults[] = {
        R"({"kind":"drop","run":true,"count":3})",   R"({"kind":"reset","count":3})",
        R"({"kind":"gzipCorrupt","count":2})",       R"({"kind":"http500","run":true,"count":3})",
        R"({"kind":"delay","ms":3,"count":10})",     R"({"kind":"close","count":2})",
        R"({"kind":"status","code":2,"count":3})",   R"({"kind":"malformed","run":true,"count":2})",
    };
    for (int second = 1; second <= 60; ++second) {
        // Let every client make a few calls in each second of the clock.
        std::vector<int> before;
        // Taken anew for each second, so the wait below asks for four further calls from every
        // worker, not four in total.
        for (auto& w : Workers)
            before.push_back(w->Ops);
        {
            std::unique_lock lock(PauseLock);
            // Waiting for the slowest worker spreads real traffic over the whole simulated minute.
            // The thirty-second limit lets the run go on if a client is held up.
            ProgressCv.wait_for(lock, std::chrono::seconds(30), [&] {
                for (size_t i = 0; i < Workers.size(); ++i)
                    if (Workers[i]->Ops < before[i] + 4)
                        return false;
                return true;
            });
        }
        // The remainder walks through the eight faults in turn: second 1 uses entry 1, second 8
        // entry 0 and second 9 entry 1 again. The fault is added before the clock moves, while the
        // workers are still calling.
        Control("faults/add", faults[second % std::size(faults)]);
        Control("clock/advance", R"({"seconds":1})");
        // Accounts are checked after seconds 15, 30, 45 and 60, with all clients parked for that
        // time.
        if (second % 15 == 0) {
            PauseAll();
            CheckAccounts(("after second " + std::to_string(second)).c_str());
            ResumeAll();
        }
    }
    // Stop is set first, then ResumeAll takes PauseLock and wakes any parked worker, which then
    // sees the flag. The join below would otherwise wait for a thread that is still asleep.
    Stop = true;
    ResumeAll();
    for (auto& t : threads)
        t.join();
    // Faults that have not been used up would otherwise still be pending during the final checks.
    Control("faults/clear");
    ASSERT_TRUE(Server->Running());

    // The workers have been joined, so their records can be read without taking Lock.
    int placed = 0, failed = 0;
    for (const auto& w : Workers) {
        placed += static_cast<int>(w->Handles.size());
        failed += w->Failed;
        // Success, the injected code, an order gone or done, or no funds: nothing else.
        for (const auto& [code, n] : w->Codes)
            EXPECT_TRUE(code == 0 || code == 2 || code == 21 || code == 22 || code == 241)
                << w->User << " got " << code << " " << n << " times";
    }
    EXPECT_GT(placed, 50);
    EXPECT_GT(failed, 0);  // the faults were met
    const TJson orders = TJson::Parse(Control("orders", R"({"user":"alice"})"));
    int64_t matched = 0;
    for (const auto& o : orders.Items)
        matched += T(o.At("matched"));
    EXPECT_GT(matched, 0);  // the markets moved and took orders
    // Must come before the settling below, which changes the balances and clears the exposure that
    // this check compares.
    CheckAccounts("at the end");

    // Settling pays each user what the orders say they won, less commission.
    std::map<std::pair<std::string, int64_t>, int64_t> wonT;  // (user, market) -> net from the orders
    for (const auto& w : Workers)
        for (const auto& o : TJson::Parse(Control("orders", "{\"user\":\"" + w->User + "\"}")).Items) {
            // Orders were only placed on the chosen markets, so a match is found and the pointer
            // is set before it is used.
            const TMarket* m = nullptr;
            for (const auto& mk : Markets)
                m = mk.Id == o.Long("marketId") ? &mk : m;
            const bool back = o.Long("polarity") == 1;
            // The first selection is the one declared the winner below. An order on it turns on
            // the matchedAgainst amount, an order on any other selection on the matched stake.
            const int64_t net = o.Long("selectionId") == m->Selections[0] ? T(o.At("matchedAgainst"))
                                                                           : T(o.At("matched"));
            // True for a back on the winner and for a lay on a loser. A lay with 10 matched on a
            // losing selection adds 10, and a back there takes 10 away.
            const bool gains = (o.Long("selectionId") == m->Selections[0]) == back;
            wonT[{w->User, m->Id}] += gains ? net : -net;
        }
    std::map<std::string, int64_t> settledT;
    for (const auto& m : Markets) {
        const TJson r = TJson::Parse(Control("market/settle", "{\"marketId\":" + std::to_string(m.Id) +
                                                                   ",\"winners\":[" + std::to_string(m.Selections[0]) + "]}"));
        for (const auto& s : r.At("settlements").Items) {
            const std::string user = s.String("user");
            const int64_t net = T(s.At("net")), commission = T(s.At("commission"));
            // 50 ten-thousandths are half a cent, the most that rounding the net to whole cents
            // can shift it. A user without orders in this market has an expected net of zero.
            EXPECT_LE(std::abs(net - wonT[{user, m.Id}]), 50) << user << " " << m.Id;  // to the cent
            // Commission is 5% of a winning net, rounded half up to the cent, and zero on a loss.
            // A net of 12.30 is 123000, 5% of it is 6150, and rounding gives 6200, which is 0.62.
            EXPECT_EQ(commission, net > 0 ? (net * 5 / 100 + 50) / 100 * 100 : 0) << user;
            settledT[user] += net - commission;
        }
    }
    for (const auto& w : Workers) {
        SCOPED_TRACE(w->User);
        const TJson account = TJson::Parse(Control("account", "{\"user\":\"" + w->User + "\"}"));
        // With all three markets settled nothing is at risk any more, so the whole balance must be
        // available again.
        EXPECT_EQ(T(account.At("exposure")), 0);
        EXPECT_EQ(T(account.At("balance")), StartBalanceT[w->User] + settledT[w->User]);
        EXPECT_EQ(T(account.At("available")), T(account.At("balance")));
    }
}

}  // namespace
}  // namespace torvex::test
