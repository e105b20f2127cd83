// Any text a program may hand the log: arbitrary bytes, many lines, empty
// lines, very long lines, every level.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/log.h"
#include "main/minimal_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every level recorded, developer chatter included.
  static bool started = (ZTCore::StartMinimalEngine(0, true), true);
  (void)started;
  if (size == 0) return 0;
  const int level = int(int8_t(data[0]));
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  ZTLog::Log(level, "%s", text.c_str());
  ZTLog::Print("%s", text.c_str());
  if (ZTLog::HistorySize() > size_t(ZTLog::kHistoryLimit)) __builtin_trap();
  return 0;
}
