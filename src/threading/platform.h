// What each build's port of the threading service implements: the few clock
// services the standard library does not give precisely enough. Threads are
// std::thread in both builds. platform_win32.cpp uses a high-resolution
// waitable timer (Sleep where Windows has none) and localtime_s;
// platform_posix.cpp uses clock_nanosleep and localtime_r.
#pragma once
#include <cstdint>

#include "zenta.h"

namespace ZTThreading::Port {

// Sleeps about `nanoseconds` (> 0) without using the processor. It may wake
// up to SleepLatenessNanoseconds() late, never early by more than the clock's
// own granularity. Threads: any.
void SleepApproximately(int64_t nanoseconds);
// How late SleepApproximately may wake on this machine. Threads: any.
int64_t SleepLatenessNanoseconds();
// Processor time the calling thread has used. Threads: any.
int64_t ThreadCpuNanoseconds();
// The local calendar time of a time in seconds since 1970. Threads: any.
zt_date_time_t LocalDateTime(int64_t seconds);

}  // namespace ZTThreading::Port
