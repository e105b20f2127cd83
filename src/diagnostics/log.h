// The engine log: levels, the bounded history the console shows, counters and
// one file line per message.
// Threads: any, except OpenLog, CloseLog, SetFileSink and SetEchoToStdout
// (main only, at start-up and shutdown).
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/settings.h"
#include "zenta.h"  // ZT_LOG_* levels, ZT_POPUP_* buttons

namespace ZTLog {

constexpr int kHistoryLimit = 8192;
constexpr int kFormatBufferSize = 4096;

// Root table operations (slots 25 and 26); the engine logs through them too.
int Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
int Print(const char *format, ...) __attribute__((format(printf, 1, 2)));
int LogV(int level, const char *format, va_list args);

// Whether a message at `level` is recorded, and whether Print's messages are.
// Inline, so a rejected message costs one comparison where it is written.
inline bool Enabled(int level) { return level >= ZTDiagnostics::GetSettings().verbose_level; }
inline bool PrintEnabled() {
  const ZTDiagnostics::Settings &settings = ZTDiagnostics::GetSettings();
  return settings.developer_mode && settings.verbose_level <= 0;
}

// Where log lines go on disk. The file system provides it; without one the
// log keeps its history (and echo) only.
// Threads: Append from any thread, never two at once; Exists, Create and
// OpenFileNames from OpenLog and CloseLog (main thread), possibly beside an
// Append.
class LogFileSink {
 public:
  virtual ~LogFileSink() = default;
  virtual bool Exists(const std::string &virtual_path) = 0;
  virtual bool Create(const std::string &virtual_path, const std::string &text) = 0;  // truncates
  virtual bool Append(const std::string &virtual_path, const std::string &text) = 0;  // open-write-flush-close
  virtual std::vector<std::string> OpenFileNames() = 0;                               // for the summary at close
};
void SetFileSink(LogFileSink *sink);

// Lines also go to the process's standard output when it has one (a terminal
// or a pipe), so a developer running the engine from a shell sees them.
void SetEchoToStdout(bool echo);

void OpenLog();
void CloseLog();
bool IsOpen();
bool IsDeveloperMode();
void ReportPlatformError(uint32_t code);
std::string PlatformErrorText(uint32_t code);

// Computes the log file name for the current settings and local time.
std::string LogFileName(int year, int month, int day, int hour, int minute);

// Case-insensitive (ASCII) substring test used by console commands.
bool ContainsIgnoreCase(const char *text, const char *part);

struct HistoryEntry {
  uint16_t level;
  uint32_t number;
  int year, month, day, hour, minute, second;
  std::string text;
  std::string thread_name;
};
std::vector<HistoryEntry> HistorySnapshot();
size_t HistorySize();
uint32_t Counter(int level);
uint32_t Sequence();
int ScrollOffset();
void SetScrollOffset(int offset);
const char *LevelName(int level);  // "UNKNOWN" for 4..7

}  // namespace ZTLog

// Engine code logs through these. The level is tested before the variadic
// call, so a rejected message neither enters Log nor evaluates its arguments
// (`level` itself is evaluated twice: pass a constant or a plain variable).
// Both keep Log's and Print's result and their printf format checks.
#define ZT_LOG(level, ...) (ZTLog::Enabled(level) ? ZTLog::Log((level), __VA_ARGS__) : 0)
#define ZT_PRINT(...) (ZTLog::PrintEnabled() ? ZTLog::Print(__VA_ARGS__) : 0)
