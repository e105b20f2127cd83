#include "threading/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <thread>

#include "threading/platform.h"

namespace ZTThreading {

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMilliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void SleepNanoseconds(uint64_t nanoseconds) {
  const uint64_t now = static_cast<uint64_t>(MonotonicNanoseconds());
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const uint64_t deadline = nanoseconds > max - now ? max : now + nanoseconds;
  // A sleep may end early (signals, coarse timers): resume until the deadline.
  for (;;) {
    const uint64_t t = static_cast<uint64_t>(MonotonicNanoseconds());
    if (t >= deadline) return;
    const uint64_t left = deadline - t;
    const uint64_t step = left > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : left;
    std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(step)));
  }
}

void YieldThread() { std::this_thread::yield(); }

void WaitUntilNanoseconds(int64_t deadline) {
  // How late this thread's sleeps wake, learnt as it goes: it follows a later
  // wake-up at once and an earlier one slowly. Capped, because the time left
  // after a sleep is spent yielding.
  constexpr int64_t kMinLateness = 100000, kMaxLateness = 2000000;
  thread_local int64_t lateness = Port::SleepLatenessNanoseconds();
  for (;;) {
    const int64_t now = MonotonicNanoseconds();
    const int64_t left = deadline - now;
    if (left <= 0) return;
    // Sleep while a late wake-up still lands before the deadline; the rest
    // is too short to sleep through without overshooting.
    if (left <= lateness) {
      YieldThread();
      continue;
    }
    const int64_t asked = left - lateness;
    Port::SleepApproximately(asked);
    const int64_t late = std::clamp(MonotonicNanoseconds() - (now + asked), kMinLateness, kMaxLateness);
    lateness = late > lateness ? late : lateness - (lateness - late) / 8;
  }
}

zt_date_time_t LocalDateTime(int64_t seconds_since_1970) { return Port::LocalDateTime(seconds_since_1970); }
zt_date_time_t LocalDateTimeNow() { return Port::LocalDateTime(int64_t(time(nullptr))); }

}  // namespace ZTThreading
