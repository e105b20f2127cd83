#include <windows.h>
#include <bcrypt.h>
#include <mmsystem.h>

#include "diagnostics/crash_report.h"
#include "main/platform.h"
#include "threading/unicode_win32.h"

namespace ZTPlatform {
namespace {

BCRYPT_ALG_HANDLE g_random = nullptr;

}  // namespace

void BeginTimerResolution() { timeBeginPeriod(1); }
void EndTimerResolution() { timeEndPeriod(1); }

// Crash reports look up its entry points; without the library they have no
// symbols and no minidump.
void LoadDebugHelp() { ZTCrash::LoadDebugHelp(); }
void UnloadDebugHelp() { ZTCrash::UnloadDebugHelp(); }

bool OpenRandomProvider() { return BCryptOpenAlgorithmProvider(&g_random, BCRYPT_RNG_ALGORITHM, nullptr, 0) == 0; }
void CloseRandomProvider() {
  if (g_random) BCryptCloseAlgorithmProvider(g_random, 0);
  g_random = nullptr;
}
bool SystemRandom(void *out, size_t size) {
  return g_random && BCryptGenRandom(g_random, static_cast<PUCHAR>(out), ULONG(size), 0) == 0;
}

bool PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

void ShowFatalMessageBox(const char *text) {
  MessageBoxW(nullptr, ZTUnicode::Widen(text ? text : "").c_str(), L"ZENTA", MB_OK | MB_ICONWARNING);
}

bool HasStandardOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE;
}

void *OpenInstanceMutex(const char *name, bool &existed) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, ZTUnicode::Widen(name ? name : "").c_str());
  existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex;
}

void CloseInstanceMutex(void *mutex) {
  if (mutex) CloseHandle(static_cast<HANDLE>(mutex));
}

bool InstanceMutexExists(const char *name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, ZTUnicode::Widen(name ? name : "").c_str());
  if (!mutex) return false;
  CloseHandle(mutex);
  return true;
}

}  // namespace ZTPlatform
