/*
 * Builds the threading function table that ThreadingApi hands out, and owns the frame mutex that
 * LockEngine lends to worker threads. Most slots forward straight to the registry, mutex, clock
 * and task code; the Api wrappers only turn bool results into the int the slots take.
 * CreateFrameMutex must run before a worker calls LockEngine. The main thread never touches the
 * mutex and gets ZT_LOCK_ENGINE_MAIN_THREAD back. HasEngineAccess is true on the main thread or
 * while g_worker_lock_count is above zero.
 */
#include "threading/threading_api.h"

#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/task_pool.h"
#include "threading/thread_registry.h"

namespace ZTThreading {
namespace {

zt_mutex_t *g_frame_mutex = nullptr;
// Raised before the mutex is taken and lowered after it is released, so it counts workers that are
// waiting for the mutex as well as those holding it.
std::atomic<int> g_worker_lock_count{0};

int ApiCreateThread(const char *name, zt_thread_function_t function, void *argument, int flags) {
  return CreateThread(name, function, argument, flags);
}
int ApiIsMainThread() { return IsMainThread(); }
int ApiHasEngineAccess() { return HasEngineAccess(); }
int ApiTryLockMutex(zt_mutex_t *mutex) { return TryLockMutex(mutex); }

// Slots by name: the compiler checks their order against the header.
const zt_threading_api_t kThreadingApi = {
    .CreateThread = ApiCreateThread,
    .GetCurrentThreadNumber = CurrentThreadNumber,
    .CreateMutex = CreateMutex,
    .IsMainThread = ApiIsMainThread,
    .HasEngineAccess = ApiHasEngineAccess,
    .LockMutex = LockMutex,
    .DestroyMutex = DestroyMutex,
    .RunTask = RunTask,
    .SleepMilliseconds = SleepMilliseconds,
    .SleepNanoseconds = SleepNanoseconds,
    .LockEngine = LockEngine,
    .UnlockEngine = UnlockEngine,
    .TryLockMutex = ApiTryLockMutex,
    .UnlockMutex = UnlockMutex,
    .WaitForTasks = WaitForTasks,
    .YieldThread = YieldThread,
};

}  // namespace

const zt_threading_api_t *ThreadingApi() { return &kThreadingApi; }

zt_mutex_t *FrameMutex() { return g_frame_mutex; }
void CreateFrameMutex() {
  // The guard makes a second call keep the existing mutex instead of creating another.
  if (!g_frame_mutex) g_frame_mutex = CreateEngineLock("FRAME");
}
void DestroyFrameMutex() {
  FreeEngineLock(g_frame_mutex);
  g_frame_mutex = nullptr;
}

int LockEngine() {
  if (IsMainThread()) return ZT_LOCK_ENGINE_MAIN_THREAD;
  ++g_worker_lock_count;
  LockMutex(g_frame_mutex);
  return 0;
}

int UnlockEngine() {
  if (IsMainThread()) return ZT_LOCK_ENGINE_MAIN_THREAD;
  UnlockMutex(g_frame_mutex);
  --g_worker_lock_count;
  return 0;
}

bool HasEngineAccess() { return IsMainThread() || g_worker_lock_count.load() > 0; }
int WorkerLockCount() { return g_worker_lock_count.load(); }

}  // namespace ZTThreading
