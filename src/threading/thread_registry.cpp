/*
 * Numbers the threads the engine starts and keeps one name-and-number record per thread, guarded
 * by the "ZTT_TIM" lock. CreateThread counts a thread as running and assigns its number before the
 * std::thread exists. ThreadStart then records the name, runs the function, and afterwards drops
 * the record and the count. MarkMainThread has to run first because it creates the lock; before
 * that, holds on the null lock guard nothing and CurrentThreadName returns false.
 */
#include "threading/thread_registry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "threading/named_mutex.h"
#include "threading/reporting.h"

namespace ZTThreading {
namespace {

struct ThreadRecord {
  char *name = nullptr;  // may be null
  uint64_t os_id = 0;
  // Stays 0 for any thread that neither MarkMainThread nor ThreadStart has numbered.
  int number = 0;
};

thread_local int t_thread_number = 0;
zt_mutex_t *g_thread_list_lock = nullptr;  // "ZTT_TIM"
// Held through a pointer that is never destroyed: threads may still log while
// the process exits, after static destructors have run.
std::vector<ThreadRecord *> &g_records = *new std::vector<ThreadRecord *>;
int g_next_number = 2;
int g_running = 0;

// A hash of std::thread::id, not the operating system's own thread identifier.
uint64_t OsThreadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

char *CopyText(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// Caller holds "ZTT_TIM".
ThreadRecord *FindOrCreateRecord(int number) {
  // Linear search. A number with no record gets a new, unnamed record stamped with the calling
  // thread's id.
  for (ThreadRecord *r : g_records)
    if (r->number == number) return r;
  ThreadRecord *r = new ThreadRecord;
  r->number = number;
  r->os_id = OsThreadId();
  g_records.push_back(r);
  return r;
}

struct StartRecord {
  zt_thread_function_t function;
  char *name;
  void *argument;
  int number;
};

void ThreadStart(StartRecord *start) {
  // Set before the function runs, so the function already sees its own number.
  t_thread_number = start->number;
  {
    MutexHold hold(g_thread_list_lock);
    ThreadRecord *r = FindOrCreateRecord(start->number);
    free(r->name);
    r->name = CopyText(start->name);
  }
  start->function(start->argument);
  int running;
  {
    MutexHold hold(g_thread_list_lock);
    // The count drops only after the function has returned.
    running = --g_running;
    for (auto it = g_records.begin(); it != g_records.end(); ++it) {
      if ((*it)->number == start->number) {
        free((*it)->name);
        delete *it;
        // Erasing invalidates the iterator, hence the immediate break.
        g_records.erase(it);
        break;
      }
    }
  }
  // Warns only if exits have outnumbered counted creations.
  if (running < 0) ReportLog(ZT_LOG_WARNING, "Thread ref counter reporting %d", running);
  free(start->name);
  delete start;
}

}  // namespace

void MarkMainThread() {
  t_thread_number = kMainThreadNumber;
  if (!g_thread_list_lock) g_thread_list_lock = CreateEngineLock("ZTT_TIM");
}

void DestroyThreadRegistry() {
  if (!g_thread_list_lock) return;
  {
    MutexHold hold(g_thread_list_lock);
    for (ThreadRecord *r : g_records) {
      free(r->name);
      delete r;
    }
    g_records.clear();
  }
  // A thread still running keeps running; it no longer has a registry.
  FreeEngineLock(g_thread_list_lock);
  g_thread_list_lock = nullptr;
  g_next_number = 2;
}

int CurrentThreadNumber() { return t_thread_number; }
bool IsMainThread() { return t_thread_number == kMainThreadNumber; }

bool CurrentThreadName(std::string &name) {
  if (!g_thread_list_lock) return false;
  MutexHold hold(g_thread_list_lock);
  ThreadRecord *r = FindOrCreateRecord(t_thread_number);
  // An unnamed thread gets an empty name with true. A thread with no record, such as one with
  // number 0, gets a record added as a side effect.
  name = r->name ? r->name : "";
  return true;
}

int CreateThread(const char *name, zt_thread_function_t function, void *argument, int flags) {
  if (!name && ReportsInDeveloperMode())
    ReportPopup(ZT_LOG_WARNING, "ZT_Threading_CreateThread: creating a thread with null name.");
  // Nonzero flags are refused before anything is allocated; the caller gets 0, which is never a
  // thread number.
  if (flags != 0) {
    ReportPopup(ZT_LOG_WARNING, "ZT_Threading_CreateThread: 'flags' must be set to zero - reserved for future use.");
    return 0;
  }
  if (!function) return 0;
  auto *start = new StartRecord{function, CopyText(name), argument, 0};
  {
    // Counted as running from here, not from its first instruction, so that
    // a shutdown right after the creation still waits for it.
    MutexHold hold(g_thread_list_lock);
    ++g_running;
    start->number = g_next_number;
    // The counter runs through the whole 32-bit range and restarts at 2.
    g_next_number = static_cast<int>(static_cast<uint32_t>(g_next_number) + 1u);
    if (g_next_number == -1) g_next_number = 2;
  }
  int number = start->number;
  try {
    // Detached: ThreadStart frees the StartRecord itself when the function returns.
    std::thread(ThreadStart, start).detach();
  } catch (...) {
    {
      // std::thread throws when it cannot start a thread. The running count is undone, but the
      // number already taken is not reused.
      MutexHold hold(g_thread_list_lock);
      --g_running;
    }
    ReportLog(ZT_LOG_ERROR, "ZT_Threading_CreateThread: could not start thread '%s'.", name ? name : "<null>");
    free(start->name);
    delete start;
    return 0;
  }
  return number;
}

int RunningThreadCount() {
  // Before MarkMainThread the lock is null, and the count is read without a lock.
  MutexHold hold(g_thread_list_lock);
  return g_running;
}

std::vector<ThreadInfo> ListThreads() {
  std::vector<ThreadInfo> list;
  MutexHold hold(g_thread_list_lock);
  // The list is taken as a whole under the lock; unnamed threads appear as "<null>".
  for (ThreadRecord *r : g_records) list.push_back({r->name ? r->name : "<null>", r->number});
  return list;
}

}  // namespace ZTThreading
