/*
 * Tests DetermineFrameTimeDelta and FramePeriodForLimit against a FakeClock so that frame times
 * are exact. DetermineFrameTimeDelta reads the clock, compares it with the FrameTiming's last
 * frame time and returns the delta in seconds; the first call only starts the clock. Reset gives
 * zero and clears its flag, fixed keeps the previous delta, negative time becomes 0.001 s and
 * anything over 0.2 s becomes 1/33 s. Without vsync a frame limit makes the call wait until a
 * whole period after the previous frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "main/frame_time.h"
#include "test_support.h"

namespace {

using ZTCore::FrameTiming;

// A clock the test moves by hand; each wait advances it by `step`, as a
// wait that may return early does.
class FakeClock : public ZTCore::FrameClock {
 public:
  // Returns only the hand-set time, so deltas are exact nanosecond differences.
  int64_t Nanoseconds() override { return now; }
  void WaitUntil(int64_t deadline) override {
    ++sleeps;
    last_deadline = deadline;
    now += step;
  }
  int64_t now = 1000;
  int64_t step = 100000;
  int sleeps = 0;
  int64_t last_deadline = 0;
};

class FrameTimeTest : public ZTTest::EngineFixture {};

TEST_F(FrameTimeTest, DeltaTable) {
  struct Case {
    const char *what;
    int64_t elapsed_ns;
    bool reset, fixed;
    float previous;
    float expected;
  } cases[] = {
      {"plain frame", 16000000, false, false, 0, 0.016f},
      {"exactly 0.2 s passes", 200000000, false, false, 0, 0.2f},
      {"a 0.5 s frame becomes a 33rd", 500000000, false, false, 0, 0.030303031f},
      {"negative time", -5000000, false, false, 0, 0.001f},
      {"reset gives zero", 16000000, true, false, 0, 0.0f},
      {"reset wins over a long frame", 900000000, true, false, 0, 0.0f},
      {"fixed keeps the previous delta", 900000000, false, true, 0.05f, 0.05f},
      {"fixed and long previous is clamped", 0, false, true, 0.5f, 0.030303031f},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    FrameTiming timing;
    ZTCore::DetermineFrameTimeDelta(timing, clock, true);  // first frame starts the clock
    clock.now += c.elapsed_ns;
    timing.reset_delta = c.reset;
    timing.fixed_delta = c.fixed;
    timing.frame_delta = c.previous;
    EXPECT_FLOAT_EQ(ZTCore::DetermineFrameTimeDelta(timing, clock, true), c.expected) << c.what;
    // Each case, including those with reset set, leaves reset_delta cleared afterwards.
    EXPECT_FALSE(timing.reset_delta) << c.what;
  }
}

TEST_F(FrameTimeTest, FirstFrameHasZeroDelta) {
  FakeClock clock;
  FrameTiming timing;
  EXPECT_EQ(ZTCore::DetermineFrameTimeDelta(timing, clock, false), 0.0f);
}

TEST_F(FrameTimeTest, NegativeDeltaIsReportedInDeveloperMode) {
  FakeClock clock;
  FrameTiming timing;
  ZTCore::DetermineFrameTimeDelta(timing, clock, true);
  clock.now -= 2000000;
  ZTCore::DetermineFrameTimeDelta(timing, clock, true);
  EXPECT_EQ(HistoryTexts().back(), "[WARNING] ZTI_DetermineFrameTimeDelta(): time delta is negative (-0.002)");
}

TEST_F(FrameTimeTest, FrameLimitSleepsWithoutVsyncOnly) {
  for (bool vsync : {false, true}) {
    FakeClock clock;
    FrameTiming timing;
    timing.vsync = vsync;
    timing.frame_period = ZTCore::FramePeriodForLimit(30);
    ZTCore::DetermineFrameTimeDelta(timing, clock, false);
    // Taken before the second call, which moves last_frame_time on to the new frame.
    const int64_t previous_frame = timing.last_frame_time;
    // Only 1 ms of the 33.3 ms period passes. Without vsync the call keeps waiting, each wait
    // moving the clock 0.1 ms, until the period is reached.
    clock.now += 1000000;
    float delta = ZTCore::DetermineFrameTimeDelta(timing, clock, false);
    if (vsync) {
      EXPECT_EQ(clock.sleeps, 0);
      EXPECT_NEAR(delta, 0.001f, 1e-6);
    } else {
      EXPECT_GT(clock.sleeps, 0);
      EXPECT_EQ(clock.last_deadline,
                previous_frame + ZTCore::FramePeriodForLimit(30));  // the whole period from the last frame
      EXPECT_GE(delta, 0.033333333f - 1e-6f);
    }
  }
}

TEST(FramePeriod, LimitIsClampedTo2To1000) {
  // 1e9 / 30 ns truncated; 5000 is clamped to 1000 (1 ms) and anything below 2 to 2 (0.5 s).
  EXPECT_EQ(ZTCore::FramePeriodForLimit(30), 33333333);
  EXPECT_EQ(ZTCore::FramePeriodForLimit(5000), 1000000);
  EXPECT_EQ(ZTCore::FramePeriodForLimit(1), 500000000);
  EXPECT_EQ(ZTCore::FramePeriodForLimit(0), 500000000);
  EXPECT_EQ(ZTCore::FramePeriodForLimit(-7), 500000000);
}

}  // namespace
