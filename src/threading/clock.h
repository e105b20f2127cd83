// The monotonic clock, the sleeps of the threading service and local time.
// Threads: any.
#pragma once
#include <cstdint>

#include "zenta.h"

namespace ZTThreading {

int64_t MonotonicNanoseconds();
void SleepMilliseconds(uint32_t milliseconds);
void SleepNanoseconds(uint64_t nanoseconds);  // until the monotonic clock passes now + ns
void YieldThread();

// Returns once the monotonic clock reaches `deadline`, not before, having
// slept without using the processor until shortly before it and yielded only
// for the last fraction of a millisecond. Pacing frames with it leaves the
// machine idle between frames.
void WaitUntilNanoseconds(int64_t deadline);

zt_date_time_t LocalDateTime(int64_t seconds_since_1970);
zt_date_time_t LocalDateTimeNow();

}  // namespace ZTThreading
