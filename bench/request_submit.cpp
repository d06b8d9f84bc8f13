// A bet on its way to the exchange: the time from TRequestDesk::SubmitRequest
// (not from the click: the way from the grid's click to SubmitRequest is
// measured on its own) to the place request arriving at the (in-process) practice
// exchange, beside a bare keep-alive POST of the same bytes (body and headers)
// over libcurl. The *RoundTrip cases run on to the answer (OnDone on the UI
// thread for the queue). As in the program, the hourly bet counter is kept in
// a settings file, so its save runs beside every bet.
// Each case has an exchange of its own and a fixed number of iterations:
// every placed order rests, so each case sees the same book, from empty to
// kIterations orders, whatever ran before it.
#include "PracticeExchange.h"
#include "PracticeSoap.h"
#include "SteadyAllocator.h"

#include "core/desk/BetCounterStore.h"
#include "core/desk/RequestDesk.h"
#include "core/exchange/BFParseUtils.h"
#include "core/exchange/DataRequestManager.h"
#include "core/platform/Clock.h"
#include "core/platform/UiThread.h"
#include "core/settings/RegistryStore.h"
#include "support/TestUtil.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace torvex;
using Clock = std::chrono::steady_clock;

namespace {

struct TExchangeSide {
    practice::TPracticeExchange Exchange{practice::TPracticeExchange::TOptions{1, true}};
    practice::TSoapService Soap{Exchange};
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    std::int64_t Selection = 0;
    std::atomic<std::int64_t> ArrivedNs{0};
    std::mutex BodyLock;
    std::string LastBody;
    std::vector<std::string> LastHeaders;  // "Name: value", as curl is to send them

    TExchangeSide() {
        Exchange.SetAccounts({practice::TAccount{"bench", "bench", "GBP", 90000000000}});
        {
            auto lock = Exchange.Lock();
            Selection = Exchange.MarketsLocked().begin()->second.Selections[0];
        }
        Server.set_tcp_nodelay(true);
        Server.set_keep_alive_max_count(1000000);
        Server.Post("/v2.0/Secure/SecureService.asmx",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        // The request is whole here: this is its arrival.
                        ArrivedNs = Clock::now().time_since_epoch().count();
                        {
                            std::scoped_lock lock(BodyLock);
                            LastBody = req.body;
                            LastHeaders.clear();
                            for (const auto& [name, value] : req.headers)
                                if (name != "Host" && name != "Content-Length" &&
                                    name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0)
                                    LastHeaders.push_back(name + ": " + value);
                        }
                        auto answer = Soap.Handle(practice::EService::Secure, req.body);
                        res.status = answer.HttpStatus;
                        res.set_content(answer.Body, "text/xml; charset=utf-8");
                    });
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running())
            std::this_thread::yield();
    }
    ~TExchangeSide() {
        Server.stop();
        Thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port); }
};

struct TClientSide {
    TQueueDispatcher Dispatcher;
    TDataRequestManager Manager;
    std::unique_ptr<TRequestDesk> Desk;

    explicit TClientSide(const std::string& url) {
        Manager.SetBetCounterStore(std::make_shared<TSettingsBetCounterStore>(
            std::make_shared<TRegistryStore>(test::TempDir("bench-submit") + "/settings.reg")));
        SetUiDispatcher(&Dispatcher);
        Desk = std::make_unique<TRequestDesk>();
        // As the window has it: the hourglass for each bet.
        Desk->BeginWaitCursor = [] {};
        Desk->EndWaitCursor = [] {};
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

std::string OrderText(std::int64_t selection) {
    TOrderLine o;
    o.SelectionId = selection;
    o.Price = 1000;  // rests unmatched
    o.Stake = 2;
    o.Side = btBack;
    return WriteOrderLine(o);
}

// The median of the iterations beside the mean: on a busy machine a few
// preempted iterations move the mean a lot and the median little.
class TTimes {
public:
    explicit TTimes(benchmark::State& state) : State(state) {}
    ~TTimes() {
        if (Seconds.empty())
            return;
        std::sort(Seconds.begin(), Seconds.end());
        State.counters["median_us"] = Seconds[Seconds.size() / 2] * 1e6;
    }
    void Add(double seconds) {
        State.SetIterationTime(seconds);
        Seconds.push_back(seconds);
    }

private:
    benchmark::State& State;
    std::vector<double> Seconds;
};

constexpr int kIterations = 2000;

// Submits one place request and serves the UI thread until it is done;
// answers the time from SubmitRequest to the arrival and to OnDone.
std::pair<double, double> SubmitOnce(TExchangeSide& ex, TClientSide& client) {
    Clock::time_point doneAt;
    bool done = false;
    auto r = std::make_shared<TPlaceBetsReq>();
    r->Bets = OrderText(ex.Selection);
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
BENCHMARK(BM_SubmitToArrival)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// The local time as the system clock gives it, with the zone's offset read
// once per quarter hour instead of at every call (zone changes fall on
// quarter hours). Shows what reading the clock costs on the send path.
class TZoneCachingClock final : public IClock {
public:
    TDateTime Now() const override {
        const TDateTime utc = System.NowUtc();
        const std::int64_t quarter = utc.ToUnixMs() / (15 * 60 * 1000);
        std::scoped_lock lock(Lock);
        if (quarter != Quarter) {
            Offset = System.Now() - System.NowUtc();
            Quarter = quarter;
        }
        return utc + Offset;
    }
    TDateTime NowUtc() const override { return System.NowUtc(); }
    void WaitUntil(TDateTime t) override { System.WaitUntil(t); }

private:
    TSystemClock System;
    mutable std::mutex Lock;
    mutable std::int64_t Quarter = -1;
    mutable double Offset = 0;
};

void BM_SubmitToArrivalZoneCachingClock(benchmark::State& state) {
    SetClock(std::make_shared<TZoneCachingClock>());
    SubmitTimes(state, true);
    SetClock(nullptr);
}
BENCHMARK(BM_SubmitToArrivalZoneCachingClock)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// What one reading of the process clock costs.
void BM_ClockNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(torvex::Clock().Now());
}
BENCHMARK(BM_ClockNow);

void BM_ZoneCachingClockNow(benchmark::State& state) {
    TZoneCachingClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.Now());
}
BENCHMARK(BM_ZoneCachingClockNow);

void BM_SubmitRoundTrip(benchmark::State& state) { SubmitTimes(state, false); }
BENCHMARK(BM_SubmitRoundTrip)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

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
    session.PlaceBets(OrderText(ex.Selection), 0, text);
    TTimes times(state);
    for (auto _ : state) {
        ex.ArrivedNs = 0;
        const auto start = Clock::now();
        session.PlaceBets(OrderText(ex.Selection), 0, text);
        times.Add((ex.ArrivedNs.load() - start.time_since_epoch().count()) / 1e9);
    }
    state.counters["connections"] = static_cast<double>(session.ConnectionsOpened());
}

void BM_ClientPlaceToArrival(benchmark::State& state) { ClientPlace(state); }
BENCHMARK(BM_ClientPlaceToArrival)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

void BM_ClientPlaceToArrivalZoneCachingClock(benchmark::State& state) {
    SetClock(std::make_shared<TZoneCachingClock>());
    ClientPlace(state);
    SetClock(nullptr);
}
BENCHMARK(BM_ClientPlaceToArrivalZoneCachingClock)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// The same bytes as the queue's place request, on one kept-alive connection.
void BarePost(benchmark::State& state, bool toArrival) {
    TExchangeSide ex;
    {
        TClientSide client(ex.Url());
        SubmitOnce(ex, client);
    }
    std::string body;
    curl_slist* headers = nullptr;
    {
        std::scoped_lock lock(ex.BodyLock);
        body = ex.LastBody;
        for (const auto& h : ex.LastHeaders)
            headers = curl_slist_append(headers, h.c_str());
    }
    headers = curl_slist_append(headers, "Expect:");  // none of curl's own
    CURL* curl = curl_easy_init();
    const std::string url = ex.Url() + "/v2.0/Secure/SecureService.asmx";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_perform(curl);  // opens the connection
    TTimes times(state);
    for (auto _ : state) {
        ex.ArrivedNs = 0;
        const auto start = Clock::now();
        curl_easy_perform(curl);
        const auto end = Clock::now();
        times.Add(
            toArrival ? (ex.ArrivedNs.load() - start.time_since_epoch().count()) / 1e9
                      : std::chrono::duration<double>(end - start).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

void BM_BarePostToArrival(benchmark::State& state) { BarePost(state, true); }
BENCHMARK(BM_BarePostToArrival)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

void BM_BarePostRoundTrip(benchmark::State& state) { BarePost(state, false); }
BENCHMARK(BM_BarePostRoundTrip)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return SteadyBenchmarkMain(argc, argv); }
