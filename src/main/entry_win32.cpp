// The process entry point of zenta.exe.
#include <windows.h>

#include <string>

#include "main/engine.h"
#include "main/platform.h"
#include "main/services.h"
#include "threading/unicode_win32.h"

namespace {

// GetCommandLineW gives the whole command line in UTF-16, while the engine works in UTF-8, so it
// is narrowed once here.
std::string CommandLineUtf8() { return ZTUnicode::Narrow(GetCommandLineW()); }

}  // namespace

// The platform services open before RunEngine and close in reverse order after it returns, so
// crash handling and the random provider span the whole run.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ZTPlatform::BeginTimerResolution();
  ZTPlatform::LoadDebugHelp();
  ZTServices::InstallCrashHandlers();
  ZTPlatform::OpenRandomProvider();
  const int code = ZTCore::RunEngine(CommandLineUtf8());
  ZTPlatform::CloseRandomProvider();
  ZTServices::RemoveCrashHandlers();
  ZTPlatform::UnloadDebugHelp();
  ZTPlatform::EndTimerResolution();
  return code;
}
