#pragma once
#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

// Engine locks and an open in-memory log, as during a run.
inline void StartBenchEngine(int verbose_level) {
  static bool started = false;
  if (!started) {
    ZTThreading::MarkMainThread();
    ZTThreading::CreateEngineLocks();
    ZTCore::ResetConfig();
    started = true;
  }
  auto &settings = ZTDiagnostics::GetSettings();
  settings.file_logging = false;
  settings.verbose_level = verbose_level;
  ZTLog::SetEchoToStdout(false);
  if (!ZTLog::IsOpen()) ZTLog::OpenLog();
}
