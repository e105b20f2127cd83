// How the threading service reports misuse without depending on the log:
// diagnostics installs its log and popups here when it is linked in; until
// then (and in programs without diagnostics) reports are dropped.
// Threads: any; SetReporter main only, before other threads start.
#pragma once

namespace ZTThreading {

struct Reporter {
  void (*print)(const char *text) = nullptr;  // developer-mode info line
  void (*log)(int level, const char *text) = nullptr;
  void (*popup)(int level, const char *text) = nullptr;  // queued for the main thread
  bool (*developer_mode)() = nullptr;
};
void SetReporter(const Reporter &reporter);

void ReportPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ReportLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ReportPopup(int level, const char *text);
bool ReportsInDeveloperMode();

}  // namespace ZTThreading
