// Reports of the data code: warnings shown as popups (in developer mode) and
// always written to the log.
#pragma once

namespace ZTData {

void Report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Sees every report's text before it is shown (tests, tools); null for none.
using ReportObserver = void (*)(const char *text);
void SetReportObserver(ReportObserver observer);

}  // namespace ZTData
