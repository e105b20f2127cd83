/*
 * Formats a message once and passes it in order to the innermost sink set on this thread, then to
 * the process-wide observer, then to a warning popup. Sinks nest per thread: each remembers the
 * one it replaced and restores it when destroyed, so they must end in the reverse order of their
 * creation.
 */
#include "data/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"

namespace ZTData {
namespace {
std::atomic<ReportObserver> g_observer{nullptr};
thread_local ScopedReportSink *t_sink = nullptr;
}  // namespace

void SetReportObserver(ReportObserver observer) { g_observer.store(observer); }

ScopedReportSink::ScopedReportSink(Receiver receive, void *context)
    : receive_(receive), context_(context), previous_(t_sink) {
  t_sink = this;
}

ScopedReportSink::~ScopedReportSink() { t_sink = previous_; }

void Report(const char *format, ...) {
  char text[ZTLog::kFormatBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (ScopedReportSink *sink = t_sink) sink->receive_(sink->context_, text);
  if (ReportObserver observer = g_observer.load()) observer(text);
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "%s", text);
}

}  // namespace ZTData
