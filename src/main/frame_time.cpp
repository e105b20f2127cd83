/*
 * Turns clock readings into the per-frame delta. FramePeriodForLimit gives the period for a frame
 * cap. DetermineFrameTimeDelta waits out that period when vsync is off, measures the time since
 * the last frame and replaces unusable deltas. FrameTiming carries that state from frame to frame.
 */
#include "main/frame_time.h"

#include <cmath>

#include "diagnostics/log.h"

namespace ZTCore {

int64_t FramePeriodForLimit(int fps_limit) {
  // Example: a limit of 60 gives 16666666 ns, while 0 or 1 is raised to 2 and gives 500000000 ns.
  if (fps_limit < 2) fps_limit = 2;
  if (fps_limit > 1000) fps_limit = 1000;
  return 1000000000LL / fps_limit;
}

float DetermineFrameTimeDelta(FrameTiming &timing, FrameClock &clock, bool developer_mode) {
  // With a fixed delta the clock is not read and the stored frame_delta is reused, though the
  // clamps below still apply to it.
  if (!timing.fixed_delta) {
    int64_t now = clock.Nanoseconds();
    if (!timing.clock_started) {
      timing.clock_started = true;
      timing.last_frame_time = now;
    }
    // With frame_period 0 the deadline equals the last frame time, so nothing waits.
    if (!timing.vsync) {
      // At least a whole period since the last frame, measured on the
      // nanosecond clock; the wait sleeps rather than spins.
      const int64_t deadline = timing.last_frame_time + timing.frame_period;
      while (now < deadline) {
        clock.WaitUntil(deadline);
        now = clock.Nanoseconds();
      }
    }
    timing.frame_delta = float(double(now - timing.last_frame_time) * 1e-9);
    timing.last_frame_time = now;
  }
  // A requested reset wins over the other cases. A delta above 0.2 s becomes a 33rd of a second,
  // and a negative or NaN delta becomes 1 ms.
  if (timing.reset_delta) {
    timing.frame_delta = 0.0f;
    timing.reset_delta = false;
  } else if (timing.frame_delta > kMaxFrameDelta) {
    timing.frame_delta = kLongFrameDelta;
  } else if (timing.frame_delta < 0.0f || std::isnan(timing.frame_delta)) {
    if (developer_mode)
      ZT_LOG(ZT_LOG_WARNING, "ZTI_DetermineFrameTimeDelta(): time delta is negative (%g)", double(timing.frame_delta));
    timing.frame_delta = 0.001f;
  }
  return timing.frame_delta;
}

}  // namespace ZTCore
