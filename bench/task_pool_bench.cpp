/*
 * Measures how fast the task pool gets through many small jobs. Each timed iteration queues kTasks
 * calls of Work through RunTask and waits for all of them. The baseline makes the same calls in
 * order on one thread, so the two item rates can be compared directly.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "bench_support.h"
#include "threading/task_pool.h"

namespace {

constexpr int kTasks = 1000;
std::atomic<uint64_t> g_sink{0};

// A small unit of work, as a game would hand the pool (a few microseconds).
void Work(void *argument) {
  double x = double(reinterpret_cast<uintptr_t>(argument));
  for (int i = 0; i < 2000; ++i) x = std::sqrt(x + i);
  // The atomic sink keeps each result in use and lets tasks running at the same time add to it
  // without a data race.
  g_sink += uint64_t(x);
}

void TaskPool(benchmark::State &state) {
  StartBenchEngine(2);
  for (auto _ : state) {
    for (uintptr_t i = 0; i < kTasks; ++i) ZTThreading::RunTask(Work, reinterpret_cast<void *>(i));
    // Waiting inside the timed loop makes each iteration cover the completion of all the tasks,
    // not just their queueing.
    ZTThreading::WaitForTasks();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}
void TaskPoolBaseline(benchmark::State &state) {
  for (auto _ : state)
    for (uintptr_t i = 0; i < kTasks; ++i) Work(reinterpret_cast<void *>(i));
  state.SetItemsProcessed(state.iterations() * kTasks);
}
// Real time is needed because the work runs on pool threads, which the calling thread's CPU time
// would not count.
BENCHMARK(TaskPool)->Name("task_pool")->UseRealTime();
BENCHMARK(TaskPoolBaseline)->Name("task_pool/baseline")->UseRealTime();

}  // namespace
