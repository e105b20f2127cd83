// Frame pacing without vertical sync: the frame loop's wait against the
// plain loop of shortest sleeps it replaces (the baseline), in the same run.
// For each frame rate it prints the processor time per second of frames (in
// percent of one core) and how far each frame's period is from the requested
// one (median and 99th percentile). Run natively and under Wine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "main/frame_time.h"
#include "threading/clock.h"
#include "threading/platform.h"

namespace {

class PacingClock : public ZTCore::FrameClock {
 public:
  explicit PacingClock(bool baseline) : baseline_(baseline) {}
  int64_t Nanoseconds() override { return ZTThreading::MonotonicNanoseconds(); }
  void WaitUntil(int64_t deadline) override {
    if (baseline_)
      ZTThreading::SleepNanoseconds(1);  // the former wait: one shortest sleep per look at the clock
    else
      ZTThreading::WaitUntilNanoseconds(deadline);
  }

 private:
  bool baseline_;
};

struct Result {
  double cpu_percent, median_error_ms, p99_error_ms;
};

Result Run(int fps, bool baseline, double seconds) {
  PacingClock clock(baseline);
  ZTCore::FrameTiming timing;
  timing.vsync = false;
  timing.frame_period = ZTCore::FramePeriodForLimit(fps);
  ZTCore::DetermineFrameTimeDelta(timing, clock, false);
  const int frames = int(seconds * fps);
  std::vector<double> errors;
  const int64_t cpu_start = ZTThreading::Port::ThreadCpuNanoseconds();
  const int64_t wall_start = clock.Nanoseconds();
  int64_t last = timing.last_frame_time;
  for (int i = 0; i < frames; ++i) {
    ZTCore::DetermineFrameTimeDelta(timing, clock, false);
    errors.push_back(double(timing.last_frame_time - last - timing.frame_period) * 1e-6);
    last = timing.last_frame_time;
  }
  const double wall = double(clock.Nanoseconds() - wall_start);
  const double cpu = double(ZTThreading::Port::ThreadCpuNanoseconds() - cpu_start);
  std::sort(errors.begin(), errors.end());
  return {100.0 * cpu / wall, errors[errors.size() / 2], errors[std::min(errors.size() - 1, errors.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
  printf("frame pacing, %.1f s per row (error: actual period minus requested)\n", seconds);
  printf("  %-22s %10s %14s %14s\n", "", "cpu % core", "median err ms", "p99 err ms");
  for (int fps : {30, 60}) {
    const Result base = Run(fps, true, seconds);
    const Result wait = Run(fps, false, seconds);
    printf("  fps_limit %-3d baseline %10.1f %14.3f %14.3f\n", fps, base.cpu_percent, base.median_error_ms,
           base.p99_error_ms);
    printf("  fps_limit %-3d wait     %10.1f %14.3f %14.3f   cpu ratio %.3f\n", fps, wait.cpu_percent,
           wait.median_error_ms, wait.p99_error_ms, wait.cpu_percent / base.cpu_percent);
  }
  return 0;
}
