/*
 * Unit tests of the threading layer, each run against the minimal engine that EngineFixture starts
 * and stops. They cover thread numbering and the registry, the popups for bad CreateThread
 * arguments, named mutexes, the engine lock against the frame mutex, the task pool and the clock.
 * They also check the order of the function table the program calls through. Tests that start
 * threads call WaitForThreads, which yields until the registry counts none running, so no worker
 * outlives its test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/task_pool.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

namespace {

using ZTTest::EngineFixture;
using ZTTest::ScriptedBoxes;
namespace T = ZTThreading;

class ThreadingTest : public EngineFixture {
 protected:
  // Busy-waits with yields until RunningThreadCount reaches zero; a thread that never ends hangs
  // the test here.
  void WaitForThreads() {
    while (T::RunningThreadCount() > 0) T::YieldThread();
  }
};

TEST_F(ThreadingTest, ThreadNumbersAndNames) {
  const zt_threading_api_t *api = T::ThreadingApi();
  EXPECT_EQ(api->GetCurrentThreadNumber(), 1);
  EXPECT_TRUE(api->IsMainThread());
  int foreign = -1;
  // A std::thread is not created through the registry, and the test expects it to report number 0.
  std::thread([&] { foreign = T::CurrentThreadNumber(); }).join();
  EXPECT_EQ(foreign, 0);

  // Static so the capture-free lambdas, which must convert to plain function pointers, can still
  // reach it.
  static std::atomic<int> seen[2];
  int first = api->CreateThread(
      "one", [](void *) { seen[0] = T::CurrentThreadNumber(); }, nullptr, 0);
  int second = api->CreateThread(
      "two", [](void *) { seen[1] = T::CurrentThreadNumber(); }, nullptr, 0);
  // Numbers are handed out in sequence: the second thread gets the number right after the first.
  EXPECT_EQ(second, first + 1);
  WaitForThreads();
  EXPECT_EQ(seen[0], first);
  EXPECT_EQ(seen[1], second);
  // After WaitForThreads, a finished thread must no longer appear in the list.
  for (const auto &thread : T::ListThreads()) EXPECT_NE(thread.name, "one") << "records go when threads end";
}

TEST_F(ThreadingTest, FirstThreadOfARunIsTwo) {
  WaitForThreads();
  // Destroying the registry and marking the main thread again restarts the count. The main thread
  // holds 1, so the next two threads get 2 and 3.
  T::DestroyThreadRegistry();
  T::MarkMainThread();
  EXPECT_EQ(T::CreateThread(
                "a", [](void *) {}, nullptr, 0),
            2);
  EXPECT_EQ(T::CreateThread(
                "b", [](void *) {}, nullptr, 0),
            3);
  WaitForThreads();
}

TEST_F(ThreadingTest, FlagsAreRefusedWithAPopup) {
  EXPECT_EQ(T::CreateThread(
                "x", [](void *) {}, nullptr, 1),
            0);
  // A nonzero flags value is refused: CreateThread returns 0 and exactly one box has been shown.
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text,
            "ZT_Threading_CreateThread: 'flags' must be set to zero - reserved for future use.");
  // A null name raises a second box; WaitForThreads runs before the box count is checked.
  T::CreateThread(
      nullptr, [](void *) {}, nullptr, 0);
  WaitForThreads();
  ASSERT_EQ(ScriptedBoxes::shown.size(), 2u);
  EXPECT_EQ(ScriptedBoxes::shown[1].text, "ZT_Threading_CreateThread: creating a thread with null name.");
}

TEST_F(ThreadingTest, NamedMutexesAreSharedByName) {
  zt_mutex_t *a = T::CreateMutex("shared");
  EXPECT_EQ(T::CreateMutex("shared"), a);
  // An empty name and a null name each give a mutex distinct from the other and from the named
  // one, so neither is shared by name.
  zt_mutex_t *e1 = T::CreateMutex("");
  zt_mutex_t *e2 = T::CreateMutex(nullptr);
  EXPECT_NE(e1, e2);
  EXPECT_NE(e1, a);
  // Once destroyed, the name can be created afresh, and that new mutex is shared again.
  T::DestroyMutex(a);
  zt_mutex_t *again = T::CreateMutex("shared");
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(T::CreateMutex("shared"), again);
}

TEST_F(ThreadingTest, NullMutexOperationsDoNothing) {
  // Each operation accepts null without effect, and TryLock on null reports failure.
  T::LockMutex(nullptr);
  T::UnlockMutex(nullptr);
  T::DestroyMutex(nullptr);
  EXPECT_FALSE(T::TryLockMutex(nullptr));
}

TEST_F(ThreadingTest, TryLockSeesAnotherThreadsHold) {
  zt_mutex_t *m = T::CreateMutex("held");
  T::LockMutex(m);
  EXPECT_TRUE(m->held);
  bool got = true;
  // The try runs on another thread, so it must fail while this thread holds the mutex.
  std::thread([&] { got = T::TryLockMutex(m); }).join();
  EXPECT_FALSE(got);
  T::UnlockMutex(m);
  // Once unlocked, another thread can take the mutex; it unlocks again so the mutex is left free.
  std::thread([&] {
    got = T::TryLockMutex(m);
    if (got) T::UnlockMutex(m);
  }).join();
  EXPECT_TRUE(got);
}

TEST_F(ThreadingTest, LockEngineIsRefusedOnTheMainThreadAndWaitsForTheFrame) {
  // On the main thread, LockEngine and UnlockEngine return ZT_LOCK_ENGINE_MAIN_THREAD, and the
  // main thread already has engine access.
  EXPECT_EQ(T::LockEngine(), ZT_LOCK_ENGINE_MAIN_THREAD);
  EXPECT_EQ(T::UnlockEngine(), ZT_LOCK_ENGINE_MAIN_THREAD);
  EXPECT_TRUE(T::HasEngineAccess());

  // The worker signals once LockEngine has let it in, which must not happen
  // while the frame runs. A worker let in early ends the wait at once; half
  // a second is far longer than a lock that does not wait would take.
  static std::mutex mutex;
  static std::condition_variable let_in;
  static bool inside = false, access = false;
  // The statics outlive earlier runs of this test, so the flags are reset before the worker
  // starts.
  inside = access = false;
  // LockEngine in the worker must not return while this thread holds FrameMutex.
  T::LockMutex(T::FrameMutex());  // a frame is running
  T::CreateThread(
      "locker",
      [](void *) {
        T::LockEngine();
        {
          std::lock_guard<std::mutex> hold(mutex);
          inside = true;
          // Both flags are written under the mutex, so the waiting thread sees them together.
          access = T::HasEngineAccess();
        }
        let_in.notify_all();
        T::UnlockEngine();
      },
      nullptr, 0);
  {
    std::unique_lock<std::mutex> hold(mutex);
    // wait_for with a predicate returns false on timeout, which is the result expected while the
    // frame is held.
    EXPECT_FALSE(let_in.wait_for(hold, std::chrono::milliseconds(500), [] { return inside; }))
        << "the worker must wait for the end of the frame";
  }
  // Releasing the frame mutex is what lets the worker's LockEngine return.
  T::UnlockMutex(T::FrameMutex());
  {
    std::unique_lock<std::mutex> hold(mutex);
    EXPECT_TRUE(let_in.wait_for(hold, std::chrono::seconds(30), [] { return inside; }))
        << "the worker must get in once the frame is over";
    EXPECT_TRUE(access);
  }
  WaitForThreads();
  // Every worker that locked the engine has unlocked it again.
  EXPECT_EQ(T::WorkerLockCount(), 0);
}

TEST_F(ThreadingTest, TaskPoolRunsEveryTaskOnceAndWaitsForTheLast) {
  // Each task gets a pointer to its own slot in ids; the array is static so the pointers stay
  // valid until the tasks run.
  static std::atomic<int> runs[300];
  static int ids[300];
  for (int i = 0; i < 300; ++i) {
    runs[i] = 0;
    ids[i] = i;
    T::RunTask(
        [](void *argument) {
          // The slowest task is the last one queued, so a WaitForTasks that returned early would
          // leave runs[299] at 0.
          if (*static_cast<int *>(argument) == 299) T::SleepMilliseconds(20);  // the last one is slow
          ++runs[*static_cast<int *>(argument)];
        },
        &ids[i]);
  }
  T::WaitForTasks();
  // Requiring exactly 1 catches both a skipped task and a task run twice.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(runs[i], 1) << "task " << i;
}

TEST_F(ThreadingTest, TaskPoolHasTwoWorkers) {
  // Each task waits for the other to start: only two workers let both finish.
  static std::atomic<int> started{0};
  static std::atomic<bool> timed_out{false};
  started = 0;
  auto meet = [](void *) {
    ++started;
    const int64_t deadline = T::MonotonicNanoseconds() + 5000000000LL;
    while (started < 2 && T::MonotonicNanoseconds() < deadline) T::YieldThread();
    if (started < 2) timed_out = true;
  };
  T::RunTask(meet, nullptr);
  T::RunTask(meet, nullptr);
  T::WaitForTasks();
  EXPECT_FALSE(timed_out);
}

TEST_F(ThreadingTest, WaitForTasksInsideATaskIsRefused) {
  static std::atomic<bool> returned{false};
  returned = false;
  T::RunTask(
      [](void *) {
        // The inner call must return rather than block, and it must log an error line beginning
        // with the text checked below.
        T::WaitForTasks();  // would wait for itself
        returned = true;
      },
      nullptr);
  T::WaitForTasks();
  EXPECT_TRUE(returned);
  bool reported = false;
  for (const std::string &line : HistoryTexts())
    reported |= line.find("[ERROR] ZT_Threading_WaitForTasks: called from inside a task") == 0;
  EXPECT_TRUE(reported);
}

TEST(Clock, WaitUntilNeverReturnsBeforeTheDeadline) {
  // Negative and zero offsets give a deadline already passed, which must return at once. The
  // others cover 0.3 ms, 2 ms and 17 ms.
  for (int64_t offset : {-1000000ll, 0ll, 300000ll, 2000000ll, 17000000ll}) {
    const int64_t deadline = T::MonotonicNanoseconds() + offset;
    T::WaitUntilNanoseconds(deadline);
    EXPECT_GE(T::MonotonicNanoseconds(), deadline) << offset;
  }
}

TEST(Clock, LocalDateTimeOfKnownTimes) {
  // Noon UTC is the same calendar day in every time zone from -11 to +11.
  const zt_date_time_t t = T::LocalDateTime(1700000000 - 1700000000 % 86400 + 43200);  // 2023-11-14 12:00 UTC
  EXPECT_EQ(t.year, 2023);
  EXPECT_EQ(t.month, 11);
  EXPECT_EQ(t.day, 14);
  EXPECT_EQ(t.second, 0);
  const zt_date_time_t now = T::LocalDateTimeNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

TEST(Clock, SleepNanosecondsWaitsAtLeastTheTime) {
  // Sleeps of 0 and 1 ns check that tiny requests return; 1500000 ns checks that the wait covers
  // 1.5 ms.
  for (uint64_t ns : {0ull, 1ull, 1500000ull}) {
    const int64_t start = T::MonotonicNanoseconds();
    T::SleepNanoseconds(ns);
    EXPECT_GE(uint64_t(T::MonotonicNanoseconds() - start), ns);
  }
}

}  // namespace

namespace {

// The program reaches threading only through this table: each slot must hold
// the operation of its position.
TEST(ThreadingTable, SlotsInOrder) {
  const zt_threading_api_t *api = ZTThreading::ThreadingApi();
  // The table is read as an array of pointers, and its first sixteen entries must all be filled.
  void *const *slots = reinterpret_cast<void *const *>(api);
  for (int i = 0; i < 16; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  EXPECT_EQ(api->GetCurrentThreadNumber, &ZTThreading::CurrentThreadNumber);
  EXPECT_EQ(api->CreateMutex, &ZTThreading::CreateMutex);
  EXPECT_EQ(api->LockMutex, &ZTThreading::LockMutex);
  EXPECT_EQ(api->DestroyMutex, &ZTThreading::DestroyMutex);
  EXPECT_EQ(api->RunTask, &ZTThreading::RunTask);
  EXPECT_EQ(api->SleepMilliseconds, &ZTThreading::SleepMilliseconds);
  EXPECT_EQ(api->SleepNanoseconds, &ZTThreading::SleepNanoseconds);
  EXPECT_EQ(api->LockEngine, &ZTThreading::LockEngine);
  EXPECT_EQ(api->UnlockEngine, &ZTThreading::UnlockEngine);
  EXPECT_EQ(api->UnlockMutex, &ZTThreading::UnlockMutex);
  EXPECT_EQ(api->WaitForTasks, &ZTThreading::WaitForTasks);
  EXPECT_EQ(api->YieldThread, &ZTThreading::YieldThread);
  // Two slots are checked by position, pinning the layout: SleepNanoseconds must sit at index 9
  // and YieldThread at index 15.
  EXPECT_EQ(slots[9], reinterpret_cast<void *>(&ZTThreading::SleepNanoseconds));
  EXPECT_EQ(slots[15], reinterpret_cast<void *>(&ZTThreading::YieldThread));
}

}  // namespace
