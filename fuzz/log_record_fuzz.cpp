// Any text a program may hand the log: arbitrary bytes, many lines, empty
// lines, very long lines, every level.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = [] {
    ZTThreading::MarkMainThread();
    ZTThreading::CreateEngineLocks();
    ZTCore::ResetConfig();
    auto &settings = ZTDiagnostics::GetSettings();
    settings.file_logging = false;
    settings.verbose_level = 0;
    settings.developer_mode = true;
    ZTLog::OpenLog();
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  const int level = int(int8_t(data[0]));
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  ZTLog::Log(level, "%s", text.c_str());
  ZTLog::Print("%s", text.c_str());
  if (ZTLog::HistorySize() > size_t(ZTLog::kHistoryLimit)) __builtin_trap();
  return 0;
}
