/*
 * The POSIX port sleeps with nanosleep, reads the thread's CPU clock and converts times to local
 * calendar fields.
 */
#include <ctime>

#include "threading/platform.h"

namespace ZTThreading::Port {

void SleepApproximately(int64_t nanoseconds) {
  timespec span{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
  // When interrupted, nanosleep writes the time still left into span, so each pass sleeps only the
  // remainder.
  while (nanosleep(&span, &span) != 0) {
  }
}

int64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Linux wakes a sleeping thread within tens of microseconds.
int64_t SleepLatenessNanoseconds() { return 200000; }

zt_date_time_t LocalDateTime(int64_t seconds) {
  const time_t t = time_t(seconds);
  struct tm value {};
  localtime_r(&t, &value);
  // tm counts years from 1900 and months from 0, hence the +1900 and +1.
  return {value.tm_year + 1900, value.tm_mon + 1, value.tm_mday, value.tm_hour, value.tm_min, value.tm_sec};
}

}  // namespace ZTThreading::Port
