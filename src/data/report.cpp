#include "data/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"

namespace ZTData {
namespace {
std::atomic<ReportObserver> g_observer{nullptr};
}  // namespace

void SetReportObserver(ReportObserver observer) { g_observer.store(observer); }

void Report(const char *format, ...) {
  char text[ZTLog::kFormatBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (ReportObserver observer = g_observer.load()) observer(text);
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "%s", text);
}

}  // namespace ZTData
