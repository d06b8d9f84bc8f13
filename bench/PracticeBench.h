#pragma once

// The practice exchange in the benchmark's own process, served by an HTTP
// server that notes when a place request has arrived whole, and what a bare
// keep-alive POST of the same bytes takes: the plumbing the benchmarks of a
// bet's way to the exchange share.

#include "PracticeExchange.h"
#include "PracticeSoap.h"

#include "core/exchange/BFParseUtils.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvex::bench {

using SteadyClock = std::chrono::steady_clock;

// Both services of a practice exchange on a manual clock (its books hold
// still), with the account "bench".
struct TExchangeSide {
    practice::TPracticeExchange Exchange{practice::TPracticeExchange::TOptions{1, true}};
    practice::TSoapService Soap{Exchange};
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    std::int64_t Market = 0;
    std::int64_t Selection = 0;
    // When the last PlaceOrdersNoReceipt arrived, and its body and headers.
    std::atomic<std::int64_t> ArrivedNs{0};
    std::mutex BodyLock;
    std::string LastBody;
    std::vector<std::string> LastHeaders;  // "Name: value", as curl is to send them

    TExchangeSide() {
        Exchange.SetAccounts({practice::TAccount{"bench", "bench", "GBP", 90000000000}});
        {
            auto lock = Exchange.Lock();
            const auto& first = *Exchange.MarketsLocked().begin();
            Market = first.first;
            Selection = first.second.Selections[0];
        }
        Server.set_tcp_nodelay(true);
        Server.set_keep_alive_max_count(1000000);
        Server.Post("/v2.0/Secure/SecureService.asmx", [this](const httplib::Request& req, httplib::Response& res) {
            // The request is whole here: this is its arrival.
            const std::int64_t now = SteadyClock::now().time_since_epoch().count();
            if (req.body.find("PlaceOrdersNoReceipt") != std::string::npos) {
                ArrivedNs = now;
                std::scoped_lock lock(BodyLock);
                LastBody = req.body;
                LastHeaders.clear();
                for (const auto& [name, value] : req.headers)
                    if (name != "Host" && name != "Content-Length" && name.rfind("REMOTE_", 0) != 0 &&
                        name.rfind("LOCAL_", 0) != 0)
                        LastHeaders.push_back(name + ": " + value);
            }
            Answer(practice::EService::Secure, req, res);
        });
        // What a window needs besides placing: the ladder, the tree, the prices.
        Server.Post("/v2.0/ReadOnlyService.asmx", [this](const httplib::Request& req, httplib::Response& res) {
            Answer(practice::EService::ReadOnly, req, res);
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

private:
    void Answer(practice::EService service, const httplib::Request& req, httplib::Response& res) {
        auto answer = Soap.Handle(service, req.body);
        res.status = answer.HttpStatus;
        res.set_content(answer.Body, "text/xml; charset=utf-8");
    }
};

// An order line that rests unmatched.
inline std::string RestingOrderText(std::int64_t selection) {
    TOrderLine o;
    o.SelectionId = selection;
    o.Price = 1000;
    o.Stake = 2;
    o.Side = btBack;
    return WriteOrderLine(o);
}

// The median of the iterations beside the mean: on a busy machine a few
// preempted iterations move the mean a lot and the median little. The 90th
// percentile shows how often a send waits for a core.
class TTimes {
public:
    explicit TTimes(benchmark::State& state) : State(state) {}
    ~TTimes() {
        if (Seconds.empty())
            return;
        std::sort(Seconds.begin(), Seconds.end());
        State.counters["median_us"] = Seconds[Seconds.size() / 2] * 1e6;
        State.counters["p90_us"] = Seconds[Seconds.size() * 9 / 10] * 1e6;
    }
    void Add(double seconds) {
        State.SetIterationTime(seconds);
        Seconds.push_back(seconds);
    }

private:
    benchmark::State& State;
    std::vector<double> Seconds;
};

inline double SecondsSince(SteadyClock::time_point start, std::int64_t ns) {
    return (ns - start.time_since_epoch().count()) / 1e9;
}

inline size_t DiscardBody(char*, size_t size, size_t n, void*) { return size * n; }

// The bytes of the last place request the exchange saw, POSTed again on one
// kept-alive connection of its own.
class TBarePoster {
public:
    explicit TBarePoster(TExchangeSide& ex) : Ex(ex), Curl(curl_easy_init()) {
        {
            std::scoped_lock lock(ex.BodyLock);
            Body = ex.LastBody;
            for (const auto& h : ex.LastHeaders)
                Headers = curl_slist_append(Headers, h.c_str());
        }
        Headers = curl_slist_append(Headers, "Expect:");  // none of curl's own
        Url = ex.Url() + "/v2.0/Secure/SecureService.asmx";
        curl_easy_setopt(Curl, CURLOPT_URL, Url.c_str());
        curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers);
        curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, Body.c_str());
        curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(Body.size()));
        curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, DiscardBody);
        curl_easy_setopt(Curl, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_perform(Curl);  // opens the connection
    }
    ~TBarePoster() {
        curl_slist_free_all(Headers);
        curl_easy_cleanup(Curl);
    }
    TBarePoster(const TBarePoster&) = delete;
    TBarePoster& operator=(const TBarePoster&) = delete;

    // One POST: the time to its arrival, or to the whole answer.
    double Post(bool toArrival) {
        Ex.ArrivedNs = 0;
        const auto start = SteadyClock::now();
        curl_easy_perform(Curl);
        const auto end = SteadyClock::now();
        return toArrival ? SecondsSince(start, Ex.ArrivedNs.load())
                         : std::chrono::duration<double>(end - start).count();
    }

private:
    TExchangeSide& Ex;
    CURL* Curl;
    curl_slist* Headers = nullptr;
    std::string Body;
    std::string Url;
};

// Bare POSTs back to back: the transport's floor, every cache warm.
inline void BarePostTimes(benchmark::State& state, TExchangeSide& ex, bool toArrival) {
    TBarePoster poster(ex);
    TTimes times(state);
    for (auto _ : state)
        times.Add(poster.Post(toArrival));
}

}  // namespace torvex::bench
