// Named mutexes: the engine's own locks and the program's mutexes are the same
// kind of object, a recursive critical section with a name and a held flag.
// Threads: any; CreateEngineLocks and DestroyEngineLocks main only.
#pragma once
#include <mutex>

#include "zenta.h"

struct zt_mutex_t {
  char *name = nullptr;
  std::recursive_mutex section;
  volatile unsigned char held = 0;  // diagnostics only, never used to synchronise
};

namespace ZTThreading {

// Fixed indices of the engine locks, created in this order at start-up.
enum EngineLockIndex {
  LOCK_PRINT,
  LOCK_GET_MUTEX,
  LOCK_CREATE_DIR,
  LOCK_GET_PATH,
  LOCK_GET_BITMAP,
  LOCK_GET_SOUND,
  LOCK_GET_FONT,
  LOCK_GET_SHADER,
  LOCK_RESOURCE_QUEUE,
  LOCK_CORE_IMP,
  LOCK_CORE_VARIABLE,
  LOCK_UNKNOWN_FILE_SYSTEM,
  LOCK_UNKNOWN_GRAPHICS,
  ENGINE_LOCK_COUNT
};

zt_mutex_t *CreateEngineLock(const char *name);  // not listed: owned by the caller
void FreeEngineLock(zt_mutex_t *mutex);

void CreateEngineLocks();
void DestroyEngineLocks();                      // also frees every mutex still in the program's list
zt_mutex_t *EngineLock(EngineLockIndex index);  // null before CreateEngineLocks

// Program-facing operations (the threading table).
zt_mutex_t *CreateMutex(const char *name);
void DestroyMutex(zt_mutex_t *mutex);
void LockMutex(zt_mutex_t *mutex);
bool TryLockMutex(zt_mutex_t *mutex);
void UnlockMutex(zt_mutex_t *mutex);

// Scoped hold of a mutex; a null mutex (before start-up) is ignored.
class MutexHold {
 public:
  explicit MutexHold(zt_mutex_t *mutex) : mutex_(mutex) { LockMutex(mutex_); }
  explicit MutexHold(EngineLockIndex index) : MutexHold(EngineLock(index)) {}
  ~MutexHold() { UnlockMutex(mutex_); }
  MutexHold(const MutexHold &) = delete;
  MutexHold &operator=(const MutexHold &) = delete;

 private:
  zt_mutex_t *mutex_;
};

}  // namespace ZTThreading
