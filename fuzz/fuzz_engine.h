// Start-up shared by the fuzz targets: the main thread, the engine locks and
// a log that is open but records nothing below errors, so reports cost little.
#pragma once
#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

inline void StartFuzzEngine() {
  static bool started = [] {
    ZTThreading::MarkMainThread();
    ZTThreading::CreateEngineLocks();
    auto &settings = ZTDiagnostics::GetSettings();
    settings.file_logging = false;
    settings.verbose_level = 2;
    settings.developer_mode = false;
    ZTLog::SetEchoToStdout(false);
    ZTLog::OpenLog();
    return true;
  }();
  (void)started;
}
