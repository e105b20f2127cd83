#include "diagnostics/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "diagnostics/console_state.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/reporting.h"
#include "threading/thread_registry.h"
#include "zenta.h"

namespace ZTDiagnostics {
Settings g_settings;
bool FeatureEnabled(const char *name) {
  auto test = GetSettings().feature_enabled;
  return test && name && test(name);
}
ConsoleState &Console() {
  static ConsoleState state;
  return state;
}

namespace {
// The threading service reports through the log and popups; it cannot call
// them itself, being the lower layer. This file is linked into every program
// that logs, so its initialiser installs them before main runs.
const bool g_threading_reporter_installed = [] {
  ZTThreading::Reporter reporter;
  reporter.print = [](const char *text) { ZT_PRINT("%s", text); };
  reporter.log = [](int level, const char *text) { ZT_LOG(level, "%s", text); };
  reporter.popup = [](int level, const char *text) {
    ZTPopup::RequestPopup(level, ZT_POPUP_BUTTONS_DEFAULT, text, false);
  };
  reporter.developer_mode = [] { return ZTLog::IsDeveloperMode(); };
  ZTThreading::SetReporter(reporter);
  return true;
}();
}  // namespace
}  // namespace ZTDiagnostics

namespace ZTLog {
namespace {

constexpr int kCoreBuild = 2342;  // the engine build the banner names beside the interface version

using ZTDiagnostics::GetSettings;

using LocalTime = zt_date_time_t;
LocalTime Now() { return ZTThreading::LocalDateTimeNow(); }

// The flags and pointers are read by every logging thread before it takes
// the console mutex, so they are atomic; everything else is guarded by the
// console mutex "ZT_CONSOLE".
struct LogState {
  std::atomic<bool> initialised{false};
  std::atomic<bool> file_enabled{false};
  std::string file_path;  // set by OpenLog before the file is enabled
  int16_t minimum_level = ZT_LOG_ERROR;
  uint32_t counters[8] = {};
  uint32_t sequence = 0;
  std::deque<HistoryEntry> history;
  int scroll_offset = 0;
  std::atomic<zt_mutex_t *> console_mutex{nullptr};
  std::atomic<LogFileSink *> sink{nullptr};
  std::atomic<bool> echo{false};
};

LogState g_log;
std::mutex g_echo_mutex;

// File lines wait here in sequence order. The sink goes through the file
// system, whose locks a logging thread may hold, so no thread ever waits for
// another's file write: the first to find no writer at work writes the lines
// queued so far, one at a time, and the others only queue theirs. The sink is
// thus never called by two threads at once.
struct FileQueue {
  std::mutex mutex;
  std::deque<std::string> lines;
  bool writing = false;
};
FileQueue g_file_queue;

void QueueFileLine(std::string line) {
  std::lock_guard<std::mutex> lock(g_file_queue.mutex);
  g_file_queue.lines.push_back(std::move(line));
}

void WriteQueuedFileLines() {
  {
    std::lock_guard<std::mutex> lock(g_file_queue.mutex);
    if (g_file_queue.writing) return;
    g_file_queue.writing = true;
  }
  for (;;) {
    std::string line;
    {
      std::lock_guard<std::mutex> lock(g_file_queue.mutex);
      if (g_file_queue.lines.empty()) {
        g_file_queue.writing = false;
        return;
      }
      line = std::move(g_file_queue.lines.front());
      g_file_queue.lines.pop_front();
    }
    LogFileSink *sink = g_log.sink.load();
    if (sink && g_log.file_enabled) sink->Append(g_log.file_path, line);
  }
}

void RecordMessage(int level, const char *text);

// Splits a text of several lines into one message per non-empty line. A
// line break that ends the text does not start a new line.
bool SplitLines(int level, const char *text) {
  size_t length = strlen(text);
  int breaks = 0;
  for (size_t i = 0; i + 1 < length; ++i)
    if (text[i] == '\n') ++breaks;
  if (breaks == 0) return false;
  const char *line = text;
  while (*line) {
    const char *end = strchr(line, '\n');
    size_t n = end ? size_t(end - line) : strlen(line);
    if (n > 4095) break;
    if (n > 0) {
      char buffer[4096];
      memcpy(buffer, line, n);
      buffer[n] = 0;
      RecordMessage(level, buffer);
    }
    if (!end) break;
    line = end + 1;
  }
  return true;
}

std::string FileLine(const HistoryEntry &entry, const std::string &thread_name, int level, const char *message) {
  char line[4096 + 256];
  if (!thread_name.empty() && level != 0)
    snprintf(line, sizeof line, "%.4d: [%.2d:%.2d.%.2d] [%s]> [%s] %s", int(entry.number), entry.hour, entry.minute,
             entry.second, thread_name.c_str(), LevelName(level), message);
  else if (!thread_name.empty())
    snprintf(line, sizeof line, "%.4d: [%.2d:%.2d.%.2d] [%s]> %s", int(entry.number), entry.hour, entry.minute,
             entry.second, thread_name.c_str(), message);
  else if (level != 0)
    snprintf(line, sizeof line, "%.4d: [%.2d:%.2d.%.2d] [%s] %s", int(entry.number), entry.hour, entry.minute,
             entry.second, LevelName(level), message);
  else
    snprintf(line, sizeof line, "%.4d: [%.2d:%.2d.%.2d] %s", int(entry.number), entry.hour, entry.minute, entry.second,
             message);
  std::string text = line;
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

void RecordMessage(int level, const char *text) {
  if (!g_log.initialised) {
    // Nothing is recorded before the log opens, but whoever watches the
    // console still sees why an early start-up step failed.
    if (g_log.echo && *text) {
      std::lock_guard<std::mutex> lock(g_echo_mutex);
      fprintf(stdout, "----: %s%s", text, text[strlen(text) - 1] == '\n' ? "" : "\n");
      fflush(stdout);
    }
    return;
  }
  if (SplitLines(level, text)) return;

  // The thread-list lock is taken before, never inside, the console mutex.
  std::string thread_name;
  const bool has_record = ZTThreading::CurrentThreadName(thread_name);

  if (level > 7 || level < 0) level = 2;
  HistoryEntry entry{};
  bool recorded = false;
  const bool to_file = g_log.file_enabled && g_log.sink.load();
  {
    ZTThreading::MutexHold hold(g_log.console_mutex);
    ++g_log.counters[level];
    if (level >= g_log.minimum_level && *text) {
      recorded = true;
      entry.level = uint16_t(level);
      entry.number = ++g_log.sequence;
      LocalTime t = Now();
      entry.year = t.year, entry.month = t.month, entry.day = t.day;
      entry.hour = t.hour, entry.minute = t.minute, entry.second = t.second;
      if (level >= 1 && level <= 3) {
        entry.text = "[";
        entry.text += LevelName(level);
        entry.text += "] ";
        entry.text += text;
      } else {
        entry.text = text;
      }
      entry.thread_name = !has_record ? "UNKNOWN" : thread_name.empty() ? "MAIN" : thread_name;
      g_log.history.push_back(entry);
      if (g_log.history.size() > size_t(kHistoryLimit)) {
        g_log.history.pop_front();
        g_log.history.pop_front();
        HistoryEntry marker{};
        marker.level = ZT_LOG_SYSTEM;
        marker.year = t.year, marker.month = t.month, marker.day = t.day;
        marker.hour = t.hour, marker.minute = t.minute, marker.second = t.second;
        marker.text = "...";
        g_log.history.push_front(marker);
      }
      if (g_log.scroll_offset > 0) ++g_log.scroll_offset;
      // Queued under the console mutex, so the file keeps the numbers' order.
      if (to_file) QueueFileLine(FileLine(entry, thread_name, level, text));
    }
  }
  if (!recorded) return;
  if (to_file) WriteQueuedFileLines();
  if (!g_log.echo) return;
  const std::string line = FileLine(entry, thread_name, level, text);
  {
    std::lock_guard<std::mutex> lock(g_echo_mutex);
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
  }
}

int FormatAndRecord(int level, const char *format, va_list args) {
  if (!format) return -1;
  char buffer[kFormatBufferSize];
  int written;
  {
    ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
    written = vsnprintf(buffer, sizeof buffer, format, args);
  }
  if (written < 0) return -1;
  RecordMessage(level, buffer);
  return written;
}

}  // namespace

const char *LevelName(int level) {
  static const char *const names[] = {"INFO", "WARNING", "ERROR", "SYSTEM"};
  return level >= 0 && level <= 3 ? names[level] : "UNKNOWN";
}

int LogV(int level, const char *format, va_list args) {
  if (!Enabled(level)) return 0;
  return FormatAndRecord(level, format, args);
}

int Log(int level, const char *format, ...) {
  if (!Enabled(level)) return 0;
  va_list args;
  va_start(args, format);
  int result = FormatAndRecord(level, format, args);
  va_end(args);
  return result;
}

int Print(const char *format, ...) {
  if (!PrintEnabled()) return 0;
  va_list args;
  va_start(args, format);
  int result = FormatAndRecord(ZT_LOG_INFO, format, args);
  va_end(args);
  return result;
}

void SetFileSink(LogFileSink *sink) { g_log.sink = sink; }
void SetEchoToStdout(bool echo) { g_log.echo = echo; }
bool IsOpen() { return g_log.initialised; }
bool IsDeveloperMode() { return GetSettings().developer_mode; }

std::string LogFileName(int year, int month, int day, int hour, int minute) {
  const auto &settings = GetSettings();
  std::string id = settings.program_id;
  for (char &c : id)
    if (c == ' ') c = '-';
  const char *scheme = ZTDiagnostics::FeatureEnabled("LOGS_IN_WORKING_DIR") ? "res" : "logs";
  char stem[512];
  const bool fixed = !settings.developer_mode || ZTDiagnostics::FeatureEnabled("FIXED_LOGNAME");
  if (fixed)
    snprintf(stem, sizeof stem, "%s://%s", scheme, id.c_str());
  else
    snprintf(stem, sizeof stem, "%s://%s-%.4d-%.2d-%.2d-%.2d-%.2d", scheme, id.c_str(), year, month, day, hour, minute);
  std::string name = std::string(stem) + ".log";
  // A fixed name is reused run after run, unless another instance is writing
  // it right now; a dated name is never overwritten.
  if (fixed && !settings.other_instance_running) return name;
  LogFileSink *sink = g_log.sink;
  if (!sink || !sink->Exists(name)) return name;
  for (int suffix = 1; suffix <= 99; ++suffix) {
    name = std::string(stem) + "-" + std::to_string(suffix) + ".log";
    if (!sink->Exists(name)) break;
  }
  return name;  // all taken: the one with suffix 99 is reused
}

void OpenLog() {
  const auto &settings = GetSettings();
  ZTDiagnostics::ConsoleState &console = ZTDiagnostics::Console();
  console = ZTDiagnostics::ConsoleState{};
  if (settings.developer_mode) {
    console.toggle_key = settings.console_toggle_key;
    console.overlay = ZTDiagnostics::FeatureEnabled("CONSOLE_OVERLAY");
  }
  if (!g_log.console_mutex) g_log.console_mutex = ZTThreading::CreateMutex("ZT_CONSOLE");
  {
    ZTThreading::MutexHold hold(g_log.console_mutex);
    for (auto &c : g_log.counters) c = 0;
    g_log.sequence = 0;
    g_log.scroll_offset = 0;
    g_log.minimum_level = int16_t(settings.verbose_level);
    g_log.file_enabled = false;
  }
  LogFileSink *sink = g_log.sink;

  if (!settings.console) return;

  LocalTime t = Now();
  bool file_unavailable = false;
  if (settings.file_logging) {
    if (!sink) {
      file_unavailable = true;
    } else {
      std::string path = LogFileName(t.year, t.month, t.day, t.hour, t.minute);
      char banner[256];
      snprintf(banner, sizeof banner, "Tallow ZT (API %.2d.%.2d.%.2d + core %.4d, built %s %s)\n", ZT_VERSION_MAJOR,
               ZT_VERSION_MINOR, ZT_VERSION_PATCH, kCoreBuild, __DATE__, __TIME__);
      std::string text = banner;
      text += std::string(64, '-') + "\n";
      if (!sink->Create(path, text)) return;  // no log for this run
      g_log.file_path = path;
      g_log.file_enabled = true;
    }
  }
  g_log.initialised = true;
  Print("Logging started on %.2d-%.2d-%.2d.", t.year, t.month, t.day);
  if (file_unavailable)
    Log(ZT_LOG_WARNING, "Log file: no file system is available yet; messages are kept in memory only.");
}

void CloseLog() {
  if (g_log.initialised) {
    Print("ZENTA log: %d errors, %d warnings, %d infos.", int(Counter(ZT_LOG_ERROR)), int(Counter(ZT_LOG_WARNING)),
          int(Counter(ZT_LOG_INFO)));
    ZTThreading::MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
    std::vector<std::string> open_files;
    if (LogFileSink *sink = g_log.sink) open_files = sink->OpenFileNames();
    Print("%d files left open..", int(open_files.size()));
    for (const std::string &name : open_files) Log(ZT_LOG_WARNING, "File '%s' left open.", name.c_str());
  }
  {
    ZTThreading::MutexHold hold(g_log.console_mutex);
    g_log.history.clear();
    g_log.initialised = false;
    g_log.file_enabled = false;
    ZTDiagnostics::Console().open = false;
  }
  // The mutex itself goes with the other mutexes at the end of shutdown.
  g_log.console_mutex = nullptr;
}

std::string PlatformErrorText(uint32_t code) {
  static const char *const categories[] = {"No category",     "D3D11 Renderer", "D3D12 Renderer", "D3D11/12 DXGI",
                                           "Vulkan Renderer", "XInput",         "PlayStation 5",  "Agc Renderer"};
  const char *category = code > 0x7FFFF ? "Unknown category" : categories[code >> 16];
  const char *text = code == 0         ? "no error"
                     : code == 0x50000 ? "failed to load library"
                     : code == 0x50001 ? "failed to load functions"
                                       : "unknown error";
  char message[256];
  snprintf(message, sizeof message, "%s error: %s (0x%08X, platform error %i)%s.", category, text, code, 0, "");
  return message;
}

void ReportPlatformError(uint32_t code) {
  std::string message = PlatformErrorText(code);
  if (IsDeveloperMode())
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "%s", message.c_str());
  else
    Log(ZT_LOG_ERROR, "%s", message.c_str());
}

bool ContainsIgnoreCase(const char *text, const char *part) {
  if (!text || !part) return false;
  auto lower = [](const char *s) {
    std::string out(s, strnlen(s, 4095));
    for (char &c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

std::vector<HistoryEntry> HistorySnapshot() {
  ZTThreading::MutexHold hold(g_log.console_mutex);
  return {g_log.history.begin(), g_log.history.end()};
}
size_t HistorySize() {
  ZTThreading::MutexHold hold(g_log.console_mutex);
  return g_log.history.size();
}
uint32_t Counter(int level) {
  if (level < 0 || level >= 8) return 0;
  ZTThreading::MutexHold hold(g_log.console_mutex);
  return g_log.counters[level];
}
uint32_t Sequence() {
  ZTThreading::MutexHold hold(g_log.console_mutex);
  return g_log.sequence;
}
int ScrollOffset() {
  ZTThreading::MutexHold hold(g_log.console_mutex);
  return g_log.scroll_offset;
}
void SetScrollOffset(int offset) {
  ZTThreading::MutexHold hold(g_log.console_mutex);
  g_log.scroll_offset = offset;
}

}  // namespace ZTLog
