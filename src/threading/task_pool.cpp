#include "threading/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "threading/reporting.h"
#include "threading/thread_registry.h"

namespace ZTThreading {
namespace {

struct TaskPool {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;  // pending reached 0
  std::deque<std::pair<zt_thread_function_t, void *>> queue;
  int pending = 0;  // queued plus running
  bool started = false;
};

// Set on the pool's own threads: a task waiting for the pool would wait for
// itself.
thread_local bool t_in_task = false;

// Deliberately never destroyed: the workers live until the process ends, and
// tasks still queued at exit are not run.
TaskPool &Pool() {
  static TaskPool *pool = new TaskPool;
  return *pool;
}

void Worker(void *) {
  TaskPool &pool = Pool();
  t_in_task = true;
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
    if (--pool.pending == 0) pool.idle.notify_all();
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
  if (t_in_task) {
    ReportLog(ZT_LOG_ERROR,
              "ZT_Threading_WaitForTasks: called from inside a task; a task cannot wait for the "
              "tasks of its own pool. The call returns without waiting.");
    return;
  }
  TaskPool &pool = Pool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.idle.wait(lock, [&] { return pool.pending == 0; });
}

}  // namespace ZTThreading
