// A bet on its way to the exchange: the time from TRequestDesk::SubmitRequest
// (not from the click: the way from the grid's click to SubmitRequest is
// measured on its own) to the place request arriving at the (in-process) practice
// exchange, beside a bare keep-alive POST of the same bytes (body and headers)
// over libcurl. The *RoundTrip cases run on to the answer (OnDone on the UI
// thread for the queue). As in the program, the hourly bet counter is kept in
// a settings file, so its save runs beside every bet.
// Each case has an exchange of its own and a fixed number of iterations:
// every placed order rests, so each case sees the same book, from empty to
// kIterations orders, whatever ran before it. The *UncachedZone cases run
// the same on a clock that asks the system's zone at every read.
#include "BenchLimits.h"
#include "PracticeBench.h"
#include "SteadyAllocator.h"

#include "core/desk/BetCounterStore.h"
#include "core/desk/DeskEventsStub.h"
#include "core/desk/RequestDesk.h"
#include "core/settings/OptionsUnit.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/UiThread.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <QDateTime>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace torvex;
using namespace torvex::bench;
using Clock = SteadyClock;

namespace {

struct TClientSide {
    TQueueDispatcher Dispatcher;
    TDataRequestManager Manager;
    TOptions Options{std::make_shared<TRegistryStore>(test::TempDir("bench-submit") + "/options.reg")};
    test::TDeskEventsStub Events;
    std::unique_ptr<TRequestDesk> Desk;

    explicit TClientSide(const std::string& url) {
        Manager.SetBetCounterStore(std::make_shared<TSettingsBetCounterStore>(
            std::make_shared<TRegistryStore>(test::TempDir("bench-submit") + "/settings.reg")));
        SetUiDispatcher(&Dispatcher);
        Desk = std::make_unique<TRequestDesk>(Options, Events);
        // As the window has it: the hourglass for each bet.
        Events.OnBusyBegan = [] {};
        Events.OnBusyEnded = [] {};
        TQueueLogin login;
        login.UserName = login.Password = "bench";
        login.CurrencyCode = "GBP";
        TEndpoints e;
        e.ApiUrl[0] = e.ApiUrl[1] = url;
        login.Endpoints = e;
        login.Manager = &Manager;
        Desk->StartQueue(login);
    }
    ~TClientSide() {
        Desk.reset();
        SetUiDispatcher(nullptr);
    }
};

constexpr int kIterations = 2000;

// Submits one place request and serves the UI thread until it is done;
// answers the time from SubmitRequest to the arrival and to OnDone.
std::pair<double, double> SubmitOnce(TExchangeSide& ex, TClientSide& client) {
    Clock::time_point doneAt;
    bool done = false;
    auto r = std::make_shared<TPlaceBetsReq>();
    r->Bets = RestingOrderText(ex.Selection);
    r->OnDone = [&](TRequest& sender, std::exception_ptr) {
        doneAt = Clock::now();
        done = true;
        client.Desk->ReleaseRequest(&sender);
    };
    ex.ArrivedNs = 0;
    const auto start = Clock::now();
    client.Desk->SubmitRequest(std::move(r));
    while (!done)
        client.Dispatcher.RunFor(100);
    const double arrival =
        (ex.ArrivedNs.load() - start.time_since_epoch().count()) / 1e9;
    const double roundTrip = std::chrono::duration<double>(doneAt - start).count();
    return {arrival, roundTrip};
}

void SubmitTimes(benchmark::State& state, bool toArrival) {
    TExchangeSide ex;
    TClientSide client(ex.Url());
    SubmitOnce(ex, client);  // the session's first call opens the connection
    TTimes times(state);
    for (auto _ : state) {
        const auto [arrival, roundTrip] = SubmitOnce(ex, client);
        times.Add(toArrival ? arrival : roundTrip);
    }
}

void BM_SubmitToArrival(benchmark::State& state) { SubmitTimes(state, true); }
BENCHMARK(BM_SubmitToArrival)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

// The local time with the zone's offset asked of the system at every read,
// as the clock did before it kept the offset per quarter hour. Against the
// process clock it shows what that cache saves on the send path.
class TUncachedZoneClock final : public IClock {
public:
    TDateTime Now() const override {
        const std::int64_t ms = System.NowUtc().ToUnixMs();
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        return TDateTime::FromUnixMs(ms + std::int64_t(QTimeZone::systemTimeZone().offsetFromUtc(utc)) * 1000);
    }
    TDateTime NowUtc() const override { return System.NowUtc(); }
    void WaitUntil(TDateTime t) override { System.WaitUntil(t); }

private:
    TSystemClock System;
};

void BM_SubmitToArrivalUncachedZone(benchmark::State& state) {
    SetClock(std::make_shared<TUncachedZoneClock>());
    SubmitTimes(state, true);
    SetClock(nullptr);
}
BENCHMARK(BM_SubmitToArrivalUncachedZone)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

// What one reading of the process clock costs, and of one that asks the zone.
void BM_ClockNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(torvex::Clock().Now());
}
BENCHMARK(BM_ClockNow);

void BM_UncachedZoneClockNow(benchmark::State& state) {
    TUncachedZoneClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.Now());
}
BENCHMARK(BM_UncachedZoneClockNow);

void BM_SubmitRoundTrip(benchmark::State& state) { SubmitTimes(state, false); }
BENCHMARK(BM_SubmitRoundTrip)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

// The exchange client alone, on this thread: what the queue adds is the rest.
void ClientPlace(benchmark::State& state) {
    TExchangeSide ex;
    TDataRequestManager manager;
    manager.SetBetCounterStore(std::make_shared<TSettingsBetCounterStore>(
        std::make_shared<TRegistryStore>(test::TempDir("bench-client") + "/settings.reg")));
    TBetfairAPI session;
    TEndpoints e;
    e.ApiUrl[0] = e.ApiUrl[1] = ex.Url();
    session.SetEndpoints(e);
    session.SetDataRequestManager(&manager);
    session.LoginLocal("bench", "bench", "GBP", 0);
    std::string text;
    session.PlaceBets(RestingOrderText(ex.Selection), 0, text);
    TTimes times(state);
    for (auto _ : state) {
        ex.ArrivedNs = 0;
        const auto start = Clock::now();
        session.PlaceBets(RestingOrderText(ex.Selection), 0, text);
        times.Add((ex.ArrivedNs.load() - start.time_since_epoch().count()) / 1e9);
    }
    state.counters["connections"] = static_cast<double>(session.ConnectionsOpened());
}

void BM_ClientPlaceToArrival(benchmark::State& state) { ClientPlace(state); }
BENCHMARK(BM_ClientPlaceToArrival)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

void BM_ClientPlaceToArrivalUncachedZone(benchmark::State& state) {
    SetClock(std::make_shared<TUncachedZoneClock>());
    ClientPlace(state);
    SetClock(nullptr);
}
BENCHMARK(BM_ClientPlaceToArrivalUncachedZone)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

// The same bytes as the queue's place request, on one kept-alive connection.
void BarePost(benchmark::State& state, bool toArrival) {
    TExchangeSide ex;
    {
        TClientSide client(ex.Url());
        SubmitOnce(ex, client);
    }
    BarePostTimes(state, ex, toArrival);
}

void BM_BarePostToArrival(benchmark::State& state) { BarePost(state, true); }
BENCHMARK(BM_BarePostToArrival)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

void BM_BarePostRoundTrip(benchmark::State& state) { BarePost(state, false); }
BENCHMARK(BM_BarePostRoundTrip)->UseManualTime()->Iterations(FixedIterations(kIterations))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return SteadyBenchmarkMain(argc, argv); }
