#pragma once

// Benchmarks that fix their iteration count (each iteration leaves an order
// at the exchange, or a case must see the same book every run) or their
// length take a cap from the environment, so that CI runs every benchmark
// once in a few seconds:
//   TORVEX_BENCH_ITERATIONS  at most this many iterations per fixed case
//   TORVEX_BENCH_SECONDS     at most this many seconds for a timed run
// Unset, the cases run as written; figures for a note come from such a run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace torvex::bench {

inline std::int64_t EnvironmentCap(const char* name, std::int64_t value) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return value;
    const long long cap = std::atoll(text);
    return cap > 0 ? std::min<std::int64_t>(value, cap) : value;
}

inline benchmark::IterationCount FixedIterations(benchmark::IterationCount n) {
    return EnvironmentCap("TORVEX_BENCH_ITERATIONS", n);
}

inline std::int64_t FixedSeconds(std::int64_t seconds) {
    return EnvironmentCap("TORVEX_BENCH_SECONDS", seconds);
}

}  // namespace torvex::bench
