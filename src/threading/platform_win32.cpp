#include <windows.h>

#include <ctime>

#include "threading/platform.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace ZTThreading::Port {
namespace {

// One timer per thread: a waitable timer is a single deadline, and threads
// sleep independently. Closed when the thread ends.
struct ThreadTimer {
  HANDLE handle = nullptr;
  bool high_resolution = false;
  ThreadTimer() {
    handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    high_resolution = handle != nullptr;
  }
  ~ThreadTimer() {
    if (handle) CloseHandle(handle);
  }
};

ThreadTimer &Timer() {
  thread_local ThreadTimer timer;
  return timer;
}

}  // namespace

void SleepApproximately(int64_t nanoseconds) {
  ThreadTimer &timer = Timer();
  if (timer.high_resolution) {
    LARGE_INTEGER due;
    due.QuadPart = -(nanoseconds + 99) / 100;  // relative, in 100 ns units
    if (SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer.handle, INFINITE) == WAIT_OBJECT_0)
      return;
  }
  // Without a high-resolution timer: whole milliseconds under the 1 ms timer
  // resolution the entry point sets, so never more than asked for plus one.
  const int64_t milliseconds = nanoseconds / 1000000;
  Sleep(milliseconds > 0 ? DWORD(milliseconds) : 0);
}

int64_t ThreadCpuNanoseconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME &f) { return (int64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return (value(kernel) + value(user)) * 100;
}

int64_t SleepLatenessNanoseconds() { return Timer().high_resolution ? 500000 : 1500000; }

zt_date_time_t LocalDateTime(int64_t seconds) {
  const time_t t = time_t(seconds);
  struct tm value {};
  localtime_s(&value, &t);
  return {value.tm_year + 1900, value.tm_mon + 1, value.tm_mday, value.tm_hour, value.tm_min, value.tm_sec};
}

}  // namespace ZTThreading::Port
