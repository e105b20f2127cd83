// Reports of the data code: warnings shown as popups (in developer mode) and
// always written to the log.
#pragma once

namespace ZTData {

// Threads: any.
void Report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Sees every report's text before it is shown (tests, tools); null for none.
using ReportObserver = void (*)(const char *text);
void SetReportObserver(ReportObserver observer);

// Hands the reports made on the creating thread, while it lives, to one
// caller's receiver as well: a load that wants its own reports (a Shader XML
// into its translation log) sees neither other threads' reports nor takes
// the process-wide observer from anyone. Sinks nest; the innermost receives,
// and the one before it is back when it ends. Threads: any, scoped to one.
class ScopedReportSink {
 public:
  using Receiver = void (*)(void *context, const char *text);
  ScopedReportSink(Receiver receive, void *context);
  ~ScopedReportSink();
  ScopedReportSink(const ScopedReportSink &) = delete;
  ScopedReportSink &operator=(const ScopedReportSink &) = delete;

 private:
  friend void Report(const char *format, ...);
  Receiver receive_;
  void *context_;
  ScopedReportSink *previous_;
};

}  // namespace ZTData
