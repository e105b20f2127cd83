// Benchmarks come in pairs: "NAME" and "NAME/baseline", measured in the same
// run; tools/bench_table.py prints NAME's time over its baseline's.
#include <benchmark/benchmark.h>

#include "bench_support.h"

BENCHMARK_MAIN();
