// The monotonic clock and the sleeps of the threading service.
#pragma once
#include <cstdint>

namespace ZTThreading {

int64_t MonotonicNanoseconds();
void SleepMilliseconds(uint32_t milliseconds);
void SleepNanoseconds(uint64_t nanoseconds);  // until the monotonic clock passes now + ns
void YieldThread();

}  // namespace ZTThreading
