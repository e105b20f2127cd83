/*
 * Holds the one installed Reporter and forwards each report to it. Any report whose callback is
 * unset is dropped.
 */
#include "threading/reporting.h"

#include <cstdarg>
#include <cstdio>

namespace ZTThreading {
namespace {

// Constant-initialised, so reports made during other static initialisers see
// either nothing or the installed reporter.
Reporter g_reporter;

}  // namespace

// The whole struct is replaced, so a member left null in the new reporter removes the earlier
// callback.
void SetReporter(const Reporter &reporter) { g_reporter = reporter; }

void ReportPrint(const char *format, ...) {
  if (!g_reporter.print) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 characters is truncated; vsnprintf still terminates it.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_reporter.print(text);
}

void ReportLog(int level, const char *format, ...) {
  if (!g_reporter.log) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_reporter.log(level, text);
}

void ReportPopup(int level, const char *text) {
  if (g_reporter.popup) g_reporter.popup(level, text);
}

// Gives false when no developer_mode callback is installed.
bool ReportsInDeveloperMode() { return g_reporter.developer_mode && g_reporter.developer_mode(); }

}  // namespace ZTThreading
