// Calls the installed C runtime handlers for invalid parameters and pure
// calls directly (the runtime under test may offer no way to provoke them):
// each must end in a crash report and exit code 1.
//   crash_probe.exe invalid_parameter|pure_call OUT_FILE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/crash_report.h"
#include "threading/unicode_win32.h"

namespace {

zt_program_t g_program;
std::wstring g_out;

void OnCrash(const char *description, const char *stack_trace, const char *dump_path) {
  FILE *f = _wfopen(g_out.c_str(), L"wb");
  if (!f) return;
  fprintf(f, "--- description\n%s\n--- dump\n%s\n--- trace\n%s--- end\n", description, dump_path, stack_trace);
  fclose(f);
}

zt_program_t *Program() { return &g_program; }

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) return 2;
  g_out = argv[2];
  g_program.OnCrash = OnCrash;
  ZTCrash::LoadDebugHelp();
  ZTCrash::SetProgramSource(Program);
  ZTCrash::InstallCrashHandlers();
  if (wcscmp(argv[1], L"invalid_parameter") == 0) ZTCrash::InvalidParameterHandler(L"x", L"f", L"file", 1, 0);
  if (wcscmp(argv[1], L"pure_call") == 0) ZTCrash::PureCallHandler();
  return 3;  // not reached when the handler works
}
