// Engine thread numbers and the registry of thread records, guarded by the
// thread-list lock "ZTT_TIM". Log lines name threads through it and shutdown
// waits for, and lists, the threads it created.
// Threads: any; MarkMainThread and DestroyThreadRegistry main only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zenta.h"

namespace ZTThreading {

constexpr int kMainThreadNumber = 1;

void MarkMainThread();         // number 1 for the calling thread; creates "ZTT_TIM"
void DestroyThreadRegistry();  // frees the records and "ZTT_TIM" (end of shutdown)

int CurrentThreadNumber();  // 1 main, 2.. created here, 0 anywhere else
bool IsMainThread();

// The calling thread's name for log lines. Returns false when no record can be
// had (before start-up); `name` is empty for a record without a name. Threads
// born elsewhere all share the record of number 0.
bool CurrentThreadName(std::string &name);

int CreateThread(const char *name, zt_thread_function_t function, void *argument, int flags);
int RunningThreadCount();

struct ThreadInfo {
  std::string name;  // "<null>" for a thread without a name
  int number;
};
std::vector<ThreadInfo> ListThreads();  // every record, under "ZTT_TIM"

}  // namespace ZTThreading
