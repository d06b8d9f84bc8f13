// One GetAccountBalances round trip through the exchange client's call frame
// against the same bytes POSTed with bare libcurl over a kept-alive
// connection, both to the practice exchange on loopback. The difference is
// what the frame costs: envelope building, accounting, XML reading.
// Read the CPU column for that: it is the calling thread's CPU time (Google
// Benchmark's default), which holds the frame and curl and nothing of the
// exchange, a process of its own. The Time column is wall time, most of it
// the exchange's answer and the scheduler; on a busy machine it can even show
// the frame faster than bare curl.

#include "SteadyAllocator.h"

#include "core/exchange/BetdaqAPI.h"
#include "core/exchange/DataRequestManager.h"
#include "core/exchange/SoapCodec.h"
#include "support/PracticeServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <exception>
#include <memory>
#include <string>

using namespace torvex;

namespace {

test::TPracticeServer& Server() {
    static test::TPracticeServer server;
    return server;
}

size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void CallFrameRoundTrip(benchmark::State& state) {
    TDataRequestManager manager;
    TBetfairAPI api;
    api.SetDataRequestManager(&manager);
    TEndpoints e;
    e.ApiUrl[0] = e.ApiUrl[1] = Server().BaseUrl();
    api.SetEndpoints(e);
    if (!api.Login("demo", "demo", 0)) {
        state.SkipWithError("login failed");
        return;
    }
    double funds = 0;
    for (auto _ : state) {
        // An error answer is not a round trip worth timing: the run stops.
        bool ok = false;
        try {
            ok = api.GetBalance(funds);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (!ok) {
            state.SkipWithError("GetAccountBalances failed");
            break;
        }
        benchmark::DoNotOptimize(funds);
    }
    state.counters["connections"] = static_cast<double>(api.ConnectionsOpened());
    api.SetDataRequestManager(nullptr);
}
BENCHMARK(CallFrameRoundTrip)->Unit(benchmark::kMicrosecond);

void BareCurlRoundTrip(benchmark::State& state) {
    TSoapRequest request("GetAccountBalances");
    request.SetHeader({"demo", "demo", ApplicationIdentifier()});
    const std::string body = request.Serialize();
    const std::string url = Server().BaseUrl() + "/v2.0/Secure/SecureService.asmx";
    const std::string action = "SOAPAction: \"" + request.SoapAction() + "\"";
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::string answer;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    for (auto _ : state) {
        answer.clear();
        if (curl_easy_perform(h) != CURLE_OK) {
            state.SkipWithError("POST failed");
            break;
        }
        // The same stop as the frame's: an HTTP error or a non-zero return
        // code is an error answer.
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 || answer.find("<ReturnStatus Code=\"0\"") == std::string::npos) {
            state.SkipWithError(("error answer, HTTP " + std::to_string(status)).c_str());
            break;
        }
        benchmark::DoNotOptimize(answer.data());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
}
BENCHMARK(BareCurlRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return SteadyBenchmarkMain(argc, argv); }
