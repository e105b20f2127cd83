#include "threading/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "threading/clock.h"
#include "threading/thread_registry.h"

namespace ZTThreading {
namespace {

struct TaskPool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<zt_thread_function_t, void *>> queue;
  int pending = 0;  // queued plus running
  bool started = false;
};

// Deliberately never destroyed: the workers live until the process ends, and
// tasks still queued at exit are not run.
TaskPool &Pool() {
  static TaskPool *pool = new TaskPool;
  return *pool;
}

void Worker(void *) {
  TaskPool &pool = Pool();
  for (;;) {
    std::pair<zt_thread_function_t, void *> task;
    {
      std::unique_lock<std::mutex> lock(pool.mutex);
      pool.wake.wait(lock, [&] { return !pool.queue.empty(); });
      task = pool.queue.front();
      pool.queue.pop_front();
    }
    task.first(task.second);
    std::lock_guard<std::mutex> lock(pool.mutex);
    --pool.pending;
  }
}

}  // namespace

void RunTask(zt_thread_function_t function, void *argument) {
  if (!function) return;
  TaskPool &pool = Pool();
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    start = !pool.started;
    pool.started = true;
    pool.queue.emplace_back(function, argument);
    ++pool.pending;
  }
  if (start) {
    // The pool's threads are not engine threads for the shutdown wait: they
    // never return, so they would always hold shutdown for its full time.
    std::thread(Worker, nullptr).detach();
    std::thread(Worker, nullptr).detach();
  }
  pool.wake.notify_one();
}

int PendingTaskCount() {
  TaskPool &pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.pending;
}

void WaitForTasks() {
  while (PendingTaskCount() > 0) SleepNanoseconds(1000);
}

}  // namespace ZTThreading
