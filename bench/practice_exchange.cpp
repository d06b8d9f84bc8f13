// Practice exchange throughput over loopback HTTP with keep-alive: all-depth
// GetPrices of a 20-runner market, and PlaceOrdersNoReceipt with one order.
// The *HandlerOnly cases run the SOAP layer without HTTP, to split the cost.
// Each case has an exchange of its own, asked once before the timing (books
// are built on the first ask). The placing cases run a fixed number of
// iterations: every order rests, so over HTTP and without it the orders meet
// the same books, from the seeded one to kPlaceIterations more.
#include "BenchLimits.h"
#include "PracticeHttpServer.h"
#include "SteadyAllocator.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <thread>

using namespace torvex::practice;

namespace {

const std::string kHeader =
    "<soap:Header><ExternalApiHeader xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\" version=\"2\" "
    "languageCode=\"en\" username=\"bench\" password=\"bench\" applicationIdentifier=\"bench\"/></soap:Header>";

std::string Envelope(const std::string& op, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           kHeader + "<soap:Body><" + op + " xmlns=\"http://www.GlobalBettingExchange.com/ExternalAPI/\">" + inner +
           "</" + op + "></soap:Body></soap:Envelope>";
}

// An exchange and its server, manual clock so that nothing moves between
// iterations except what the benchmark does.
struct TBench {
    TPracticeExchange Exchange{TPracticeExchange::TOptions{1, true}};
    TRequestLog Log;
    std::unique_ptr<TPracticeHttpServer> Server;
    std::thread Thread;
    int64_t BigMarket = 0;
    int64_t Selection = 0;

    TBench() {
        Exchange.SetAccounts({TAccount{"bench", "bench", "GBP", 90000000000}});
        {
            auto lock = Exchange.Lock();
            for (const auto& [id, m] : Exchange.MarketsLocked())
                if (m.Selections.size() == 20) {
                    BigMarket = id;
                    Selection = m.Selections[0];
                    break;
                }
        }
        Server = std::make_unique<TPracticeHttpServer>(Exchange, Log, TServerOptions{});
        Server->Bind();
        Thread = std::thread([this] { Server->Run(); });
        // Answered once the server loop runs: a Stop before that would be lost.
        httplib::Client(Server->BaseUrl()).Get("/practice/clock");
    }
    ~TBench() {
        Server->Stop();
        Thread.join();
    }
    std::string Prices() const {
        return Envelope("GetPrices", "<getPricesRequest ThresholdAmount=\"0\" NumberForPricesRequired=\"-1\" "
                                     "NumberAgainstPricesRequired=\"-1\" WantMarketMatchedAmount=\"true\" "
                                     "WantSelectionsMatchedAmounts=\"true\" WantSelectionMatchedDetails=\"true\">"
                                     "<MarketIds>" + std::to_string(BigMarket) + "</MarketIds></getPricesRequest>");
    }
    // A small lay at the bottom of the ladder: it rests, so the book grows like a busy one.
    std::string Place() const {
        return Envelope("PlaceOrdersNoReceipt",
                        "<placeOrdersNoReceiptRequest><Orders><Order SelectionId=\"" + std::to_string(Selection) +
                            "\" Stake=\"2\" Price=\"1.01\" Polarity=\"2\" ExpectedSelectionResetCount=\"0\" "
                            "ExpectedWithdrawalSequenceNumber=\"0\" CancelOnInRunning=\"true\" "
                            "CancelIfSelectionReset=\"false\" KillType=\"4\" FillOrKillThreshold=\"0\" "
                            "PunterReferenceNumber=\"1\"/></Orders><WantAllOrNothingBehaviour>false"
                            "</WantAllOrNothingBehaviour></placeOrdersNoReceiptRequest>");
    }
};

constexpr int kPlaceIterations = 5000;

// Asks for the prices once: builds the books the timed calls will read.
void Warm(TBench& bench) {
    TSoapService soap(bench.Exchange);
    soap.Handle(EService::ReadOnly, bench.Prices());
}

void Post(benchmark::State& state, TBench& bench, const char* path, const std::string& body, bool gzip) {
    Warm(bench);
    httplib::Client client(bench.Server->BaseUrl());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl does
    httplib::Headers headers;
    if (gzip)
        headers.emplace("Accept-Encoding", "gzip, deflate");
    size_t bytes = 0;
    for (auto _ : state) {
        auto res = client.Post(path, headers, body, "text/xml; charset=utf-8");
        if (!res || res->status != 200) {
            state.SkipWithError("call failed");
            break;
        }
        bytes += res->body.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answer_bytes"] = state.iterations() ? static_cast<double>(bytes) / state.iterations() : 0;
}

void BM_GetPricesAllDepth20Runners(benchmark::State& state) {
    TBench bench;
    Post(state, bench, "/v2.0/ReadOnlyService.asmx", bench.Prices(), false);
}
BENCHMARK(BM_GetPricesAllDepth20Runners)->UseRealTime();

void BM_GetPricesAllDepth20RunnersGzip(benchmark::State& state) {
    TBench bench;
    Post(state, bench, "/v2.0/ReadOnlyService.asmx", bench.Prices(), true);
}
BENCHMARK(BM_GetPricesAllDepth20RunnersGzip)->UseRealTime();

void BM_PlaceOrders(benchmark::State& state) {
    TBench bench;
    Post(state, bench, "/v2.0/Secure/SecureService.asmx", bench.Place(), false);
}
BENCHMARK(BM_PlaceOrders)->UseRealTime()->Iterations(torvex::bench::FixedIterations(kPlaceIterations));

void BM_GetPricesHandlerOnly(benchmark::State& state) {
    TBench bench;
    Warm(bench);
    TSoapService soap(bench.Exchange);
    const std::string body = bench.Prices();
    for (auto _ : state)
        benchmark::DoNotOptimize(soap.Handle(EService::ReadOnly, body));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPricesHandlerOnly);

void BM_PlaceOrdersHandlerOnly(benchmark::State& state) {
    TBench bench;
    Warm(bench);
    TSoapService soap(bench.Exchange);
    const std::string body = bench.Place();
    for (auto _ : state)
        benchmark::DoNotOptimize(soap.Handle(EService::Secure, body));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaceOrdersHandlerOnly)->Iterations(torvex::bench::FixedIterations(kPlaceIterations));

}  // namespace

int main(int argc, char** argv) { return SteadyBenchmarkMain(argc, argv); }
