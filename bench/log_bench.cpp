#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>

#include "bench_support.h"
#include "diagnostics/log.h"
#include "diagnostics/settings.h"

namespace {

// The cheapest thing a rejected Log can be compared with: a variadic call
// that does nothing.
__attribute__((noinline)) int EmptyVariadic(int level, const char *format, ...) {
  benchmark::DoNotOptimize(level);
  benchmark::DoNotOptimize(format);
  return 0;
}

// A rejected message as engine code writes it (the inline level test).
void LogBelowLevel(benchmark::State &state) {
  StartBenchEngine(2);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ZT_LOG(0, "frame %d took %f ms", ++i, 1.5));
}
// The same through the table entry a program calls, which tests the level
// inside the variadic function.
void LogBelowLevelTable(benchmark::State &state) {
  StartBenchEngine(2);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ZTLog::Log(0, "frame %d took %f ms", ++i, 1.5));
}
void LogBelowLevelBaseline(benchmark::State &state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(EmptyVariadic(0, "frame %d took %f ms", ++i, 1.5));
}
BENCHMARK(LogBelowLevel)->Name("log_below_level");
BENCHMARK(LogBelowLevelBaseline)->Name("log_below_level/baseline");
BENCHMARK(LogBelowLevelTable)->Name("log_below_level_table");
BENCHMARK(LogBelowLevelBaseline)->Name("log_below_level_table/baseline");

void LogRecorded(benchmark::State &state) {
  StartBenchEngine(0);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ZT_LOG(2, "frame %d took %f ms", ++i, 1.5));
}
void LogRecordedBaseline(benchmark::State &state) {
  int i = 0;
  for (auto _ : state) {
    char buffer[4096];
    benchmark::DoNotOptimize(snprintf(buffer, sizeof buffer, "frame %d took %f ms", ++i, 1.5));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(LogRecorded)->Name("log_recorded");
BENCHMARK(LogRecordedBaseline)->Name("log_recorded/baseline");

}  // namespace
