#pragma once
// The main of a benchmark program. Where several benchmark files are built into one program
// (bench/title/translated_ratios_bench.cpp), that program brings its own and this is empty.
#include <benchmark/benchmark.h>

#ifdef ZUZAZE_BENCH_ONE_PROGRAM
#define BENCH_MAIN() static_assert(true)
#else
#define BENCH_MAIN() BENCHMARK_MAIN()
#endif
