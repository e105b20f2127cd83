// Host builds have no crash reports: tools and tests let the system's own
// handling (and the sanitizers) report a crash.
#include "diagnostics/crash_report.h"

namespace ZTCrash {

void LoadDebugHelp() {}
void UnloadDebugHelp() {}
void InstallCrashHandlers() {}
void RemoveCrashHandlers() {}
void WaitForReportInProgress() {}
void SetProgramSource(zt_program_t *(*)()) {}
void SetDumpFolder(const std::string &) {}
void EnterProgramFromWindowProcedure() {}
void LeaveProgramFromWindowProcedure() {}
void InvalidParameterHandler(const wchar_t *, const wchar_t *, const wchar_t *, unsigned, uintptr_t) {}
void PureCallHandler() {}

}  // namespace ZTCrash
