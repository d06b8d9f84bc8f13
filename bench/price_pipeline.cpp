// A full-depth GetPrices answer of a 20-runner market (both sides, money on
// every rung of the ladder) from its bytes to `full price line`s and back
// through ParseFullPriceLine, beside pugixml's bare parse of the same bytes.
// The ratio of the two is what the exchange client adds to reading XML.

#include "core/exchange/BFParseUtils.h"
#include "core/exchange/SoapAnswers.h"
#include "core/exchange/SoapCodec.h"

#include "FullDepthAnswer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace torvex;
using torvex::bench::FullDepthAnswer;

namespace {

const THttpAnswer& Answer() {
    static const THttpAnswer answer{200, "text/xml; charset=utf-8", FullDepthAnswer(20)};
    return answer;
}

void BareXmlParse(benchmark::State& state) { bench::BareXmlParseOf(state, Answer().Body); }
BENCHMARK(BareXmlParse)->Unit(benchmark::kMicrosecond);

void PricePipeline(benchmark::State& state) {
    const THttpAnswer& http = Answer();
    std::size_t rungs = 0;
    for (auto _ : state) {
        TSoapAnswer answer;
        answer.Parse(http, "GetPrices");
        CheckReturnStatus(answer.Result());
        std::string selections, market, prices;
        ReadMarketPrices(answer.Result(), true, "GBP", selections, market, prices);
        rungs = 0;
        for (const auto& line : SplitLines(prices)) {
            TFullPriceLine full;
            if (ParseFullPriceLine(line, full))
                rungs += full.Ladder.size();
        }
        benchmark::DoNotOptimize(rungs);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * http.Body.size()));
}
BENCHMARK(PricePipeline)->Unit(benchmark::kMicrosecond);

// What the ladder view does next: the groups of every line's ladder as numbers.
void PricePipelineWithLadderLevels(benchmark::State& state) {
    const THttpAnswer& http = Answer();
    for (auto _ : state) {
        TSoapAnswer answer;
        answer.Parse(http, "GetPrices");
        std::string selections, market, prices;
        ReadMarketPrices(answer.Result(), true, "GBP", selections, market, prices);
        std::size_t levels = 0;
        for (const auto& line : SplitLines(prices)) {
            TFullPriceLine full;
            if (ParseFullPriceLine(line, full))
                levels += ParsePriceLadder(full.Ladder).size();
        }
        benchmark::DoNotOptimize(levels);
    }
}
BENCHMARK(PricePipelineWithLadderLevels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
