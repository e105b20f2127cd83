// The two-thread task pool behind RunTask and WaitForTasks.
// Threads: any; WaitForTasks is refused (logged, returns at once) inside a task.
#pragma once
#include "zenta.h"

namespace ZTThreading {

void RunTask(zt_thread_function_t function, void *argument);  // starts the workers on first use
void WaitForTasks();                                          // until no task is pending or running
int PendingTaskCount();

}  // namespace ZTThreading
