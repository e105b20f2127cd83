// Simulated leaderboards at 100,000 scores: 10,000 submits, each followed by
// a 10-rank request around a local player. The baseline keeps full 332-byte
// records in a sorted std::vector (upper_bound, insert) and copies the
// answer out of it. Memory is reported as bytes per stored score.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "services/simulated_services.h"

namespace {

constexpr int kScores = 100000;
constexpr int kSubmits = 10000;

void SimulatedSubmitsAndRequests(benchmark::State &state) {
  StartBenchEngine(2);
  for (auto _ : state) {
    state.PauseTiming();
    ZTOnline::SeedSimulation(7);
    ZTOnline::SimulatedLeaderboardsImplementation simulated;
    simulated.Initialize();
    simulated.AddCategory("high", kScores, false);
    state.ResumeTiming();
    for (int i = 0; i < kSubmits; ++i) {
      zt_score_t score{};
      score.points = (i * 7919) % 250000000;
      simulated.SubmitScore(0, &score, "high");
      const int rank = simulated.RankOfLocalPlayer("high", i & 3);
      benchmark::DoNotOptimize(simulated.Records("high", std::max(1, rank - 5), 10));
    }
    state.counters["bytes_per_score"] = double(sizeof(ZTOnline::FakeScore));
  }
}

void SortedFullRecords(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<zt_score_t> records(kScores);
    for (int i = 0; i < kScores; ++i) {
      records[size_t(i)] = zt_score_t{};
      records[size_t(i)].points = (kScores - i) * 5000;
      snprintf(records[size_t(i)].player, sizeof records[size_t(i)].player, "%s", i % 25000 == 0 ? "Local" : "Other");
    }
    zt_score_t local{};
    local.points = (kScores - 25000) * 5000;
    state.ResumeTiming();
    auto better = [](const zt_score_t &a, const zt_score_t &b) { return a.points > b.points; };
    for (int i = 0; i < kSubmits; ++i) {
      zt_score_t score{};
      score.points = (i * 7919) % 250000000;
      records.insert(std::upper_bound(records.begin(), records.end(), score, better), score);
      // The local player's known points lead to its record, as in the engine.
      auto found = std::lower_bound(records.begin(), records.end(), local, better);
      while (found != records.end() && strcmp(found->player, "Local") != 0) ++found;
      const size_t at = size_t(found - records.begin());
      const size_t first = at > 5 ? at - 5 : 0;
      std::vector<zt_score_t> answer(records.begin() + ptrdiff_t(first),
                                     records.begin() + ptrdiff_t(std::min(records.size(), first + 10)));
      benchmark::DoNotOptimize(answer);
    }
    state.counters["bytes_per_score"] = double(sizeof(zt_score_t));
  }
}

}  // namespace

BENCHMARK(SimulatedSubmitsAndRequests)->Name("simulated_leaderboards")->Unit(benchmark::kMillisecond);
BENCHMARK(SortedFullRecords)->Name("simulated_leaderboards/baseline")->Unit(benchmark::kMillisecond);
