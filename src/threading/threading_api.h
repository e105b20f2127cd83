// The zt->threading table and the frame mutex that LockEngine hands to
// worker threads between frames.
// Threads: any; CreateFrameMutex and DestroyFrameMutex main only.
#pragma once
#include <atomic>

#include "zenta.h"

namespace ZTThreading {

const zt_threading_api_t *ThreadingApi();

zt_mutex_t *FrameMutex();  // created with the engine locks
void CreateFrameMutex();
void DestroyFrameMutex();

int LockEngine();    // 304 on the main thread
int UnlockEngine();  // 304 on the main thread
bool HasEngineAccess();
int WorkerLockCount();  // read by the frame loop without a lock

}  // namespace ZTThreading
