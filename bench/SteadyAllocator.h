#pragma once

// The practice exchange compresses its answers, and each compression takes a
// quarter megabyte of deflate state. glibc's dynamic thresholds send such a
// block to mmap and munmap on some runs and not on others (it depends on the
// serving thread's arena), which adds about 0.7 ms to a round trip by chance.
// Fixed thresholds keep it in the heap, so that runs agree. Set first thing
// in main: an exchange started as a process of its own takes them from the
// environment.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

inline void SteadyAllocator() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    setenv("MALLOC_MMAP_THRESHOLD_", "4194304", 1);
    setenv("MALLOC_TRIM_THRESHOLD_", "67108864", 1);
}

// BENCHMARK_MAIN with the allocator made steady first.
inline int SteadyBenchmarkMain(int argc, char** argv) {
    SteadyAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
