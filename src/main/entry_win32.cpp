// The process entry point of zenta.exe.
#include <windows.h>

#include <string>

#include "main/engine.h"
#include "main/platform.h"
#include "main/services.h"

namespace {

std::string CommandLineUtf8() {
  const wchar_t *wide = GetCommandLineW();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(strlen(text.c_str()));
  return text;
}

}  // namespace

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
