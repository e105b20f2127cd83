// Frame time measurement: the delta handed to the program each frame.
#pragma once
#include <cstdint>

namespace ZTCore {

struct FrameTiming {
  float frame_delta = 0.0f;
  int64_t last_frame_time = 0;
  bool clock_started = false;  // the first frame measures from the first reading
  int64_t frame_period = 0;    // 0: no limit
  bool vsync = true;           // the loop limits the rate itself only without vsync
  bool fixed_delta = false;
  bool reset_delta = false;
};

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual int64_t Nanoseconds() = 0;
  // Returns once Nanoseconds() has reached `deadline`, or earlier (the
  // caller reads the clock again and waits on).
  virtual void WaitUntil(int64_t deadline) = 0;
};

constexpr float kLongFrameDelta = 0.030303031f;  // a 33rd of a second
constexpr float kMaxFrameDelta = 0.2f;

// 1e9 / fps_limit, with the limit clamped to 2..1000.
int64_t FramePeriodForLimit(int fps_limit);

// Measures the frame and applies the clamps; logs a negative delta in
// developer mode.
float DetermineFrameTimeDelta(FrameTiming &timing, FrameClock &clock, bool developer_mode);

}  // namespace ZTCore
