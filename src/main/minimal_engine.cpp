/*
 * Sets up, and later tears down, the least engine state that library code needs outside a run,
 * with the log kept in memory and popups reset.
 */
#include "main/minimal_engine.h"

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

namespace ZTCore {

void StartMinimalEngine(int verbose_level, bool developer_mode, const std::string &features) {
  ZTThreading::MarkMainThread();
  ZTThreading::CreateEngineLocks();
  ZTThreading::CreateFrameMutex();
  ResetConfig();
  Config().command_features = features;
  auto &settings = ZTDiagnostics::GetSettings();
  settings.developer_mode = developer_mode;
  settings.verbose_level = verbose_level;
  settings.file_logging = false;
  ZTLog::SetFileSink(nullptr);
  ZTLog::SetEchoToStdout(false);
  ZTPopup::ResetPopups();
  // Closing a log that is already open lets a repeated start reopen it fresh.
  if (ZTLog::IsOpen()) ZTLog::CloseLog();
  ZTLog::OpenLog();
}

// Releases in reverse order of the start, the frame mutex before the engine locks. The
// configuration and the main-thread mark stay as they were.
void StopMinimalEngine() {
  ZTLog::CloseLog();
  ZTLog::SetFileSink(nullptr);
  ZTPopup::ResetPopups();
  ZTThreading::DestroyFrameMutex();
  ZTThreading::DestroyEngineLocks();
}

}  // namespace ZTCore
