/*
 * Keeps the engine's fixed locks in an array indexed by EngineLockIndex, and the program's mutexes
 * in a list guarded by the GET_MUTEX engine lock. CreateMutex hands back an existing list entry
 * that has the same non-empty name; an unnamed request always makes a new mutex. DestroyMutex
 * unlinks a mutex from both the list and the engine array before freeing it. DestroyEngineLocks
 * frees the whole list and then the engine locks.
 */
#include "threading/named_mutex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "threading/reporting.h"

namespace ZTThreading {
namespace {

// The names follow EngineLockIndex order; the last two entries both read "UNKNOWN".
const char *const kEngineLockNames[ENGINE_LOCK_COUNT] = {
    "PRINT",      "GET_MUTEX",      "CREATE_DIR", "GET_PATH",      "GET_BITMAP", "GET_SOUND", "GET_FONT",
    "GET_SHADER", "RESOURCE_QUEUE", "CORE_IMP",   "CORE_VARIABLE", "UNKNOWN",    "UNKNOWN"};

zt_mutex_t *g_engine_locks[ENGINE_LOCK_COUNT];
// Never destroyed, like the mutexes in it: other threads may still lock
// them while the process exits.
std::vector<zt_mutex_t *> &g_mutex_list = *new std::vector<zt_mutex_t *>;  // guarded by GET_MUTEX

// A null text gives a null copy, and a failed malloc also leaves a null name.
char *CopyText(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

}  // namespace

zt_mutex_t *CreateEngineLock(const char *name) {
  zt_mutex_t *mutex = new zt_mutex_t;
  mutex->name = CopyText(name);
  return mutex;
}

void FreeEngineLock(zt_mutex_t *mutex) {
  if (!mutex) return;
  free(mutex->name);
  delete mutex;
}

// Only empty slots are filled, so a second call keeps the existing locks.
void CreateEngineLocks() {
  for (int i = 0; i < ENGINE_LOCK_COUNT; ++i)
    if (!g_engine_locks[i]) g_engine_locks[i] = CreateEngineLock(kEngineLockNames[i]);
}

void DestroyEngineLocks() {
  for (zt_mutex_t *mutex : g_mutex_list) FreeEngineLock(mutex);
  g_mutex_list.clear();
  for (auto &lock : g_engine_locks) {
    FreeEngineLock(lock);
    lock = nullptr;
  }
}

// An index outside 0 to ENGINE_LOCK_COUNT-1 gives null.
zt_mutex_t *EngineLock(EngineLockIndex index) {
  return index >= 0 && index < ENGINE_LOCK_COUNT ? g_engine_locks[index] : nullptr;
}

zt_mutex_t *CreateMutex(const char *name) {
  zt_mutex_t *mutex = nullptr;
  {
    // Before CreateEngineLocks this lock is null, and the hold then locks nothing.
    MutexHold hold(LOCK_GET_MUTEX);
    if (name && *name) {
      auto found = std::find_if(g_mutex_list.begin(), g_mutex_list.end(),
                                [&](zt_mutex_t *m) { return m->name && strcmp(m->name, name) == 0; });
      // A name already in the list returns that mutex while the hold is still live. The hold's
      // destructor unlocks, and no "Created" line is printed.
      if (found != g_mutex_list.end()) return *found;
    }
    mutex = CreateEngineLock(name);
    g_mutex_list.push_back(mutex);
  }
  // The report is made after the list lock has been released.
  ReportPrint("Created Mutex '%s'..", name ? name : "");
  return mutex;
}

void DestroyMutex(zt_mutex_t *mutex) {
  if (!mutex) return;
  zt_mutex_t *list_lock = EngineLock(LOCK_GET_MUTEX);
  if (mutex == list_lock) {
    // The list's own lock cannot guard its own removal.
    g_engine_locks[LOCK_GET_MUTEX] = nullptr;
    FreeEngineLock(mutex);
    return;
  }
  {
    MutexHold hold(list_lock);
    g_mutex_list.erase(std::remove(g_mutex_list.begin(), g_mutex_list.end(), mutex), g_mutex_list.end());
    // An engine lock can be passed here too. Its slot is cleared so that EngineLock stops
    // returning the freed object.
    for (auto &lock : g_engine_locks)
      if (lock == mutex) lock = nullptr;
  }
  FreeEngineLock(mutex);
}

void LockMutex(zt_mutex_t *mutex) {
  if (!mutex) return;
  mutex->section.lock();
  mutex->held = 1;
}

bool TryLockMutex(zt_mutex_t *mutex) {
  if (!mutex || !mutex->section.try_lock()) return false;
  mutex->held = 1;
  return true;
}

void UnlockMutex(zt_mutex_t *mutex) {
  if (!mutex) return;
  mutex->held = 0;
  mutex->section.unlock();
}

}  // namespace ZTThreading
