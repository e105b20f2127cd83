/*
 * The Windows build of the platform hooks: 1 ms timer resolution, debug-help loading for crash
 * reports, a message pump, message boxes and named mutexes that detect a second instance. System
 * randomness comes from bcrypt. OpenRandomProvider only marks it as wanted, and the library is
 * loaded by the first SystemRandom call. All provider state sits in g_random behind its mutex, and
 * CloseRandomProvider resets it so it can be requested again.
 */
#include <windows.h>
#include <bcrypt.h>
#include <mmsystem.h>

#include <mutex>

#include "diagnostics/crash_report.h"
#include "main/platform.h"
#include "threading/unicode_win32.h"

namespace ZTPlatform {
namespace {

using OpenProviderFn = NTSTATUS(WINAPI *)(BCRYPT_ALG_HANDLE *, LPCWSTR, LPCWSTR, ULONG);
using CloseProviderFn = NTSTATUS(WINAPI *)(BCRYPT_ALG_HANDLE, ULONG);
using GenerateFn = NTSTATUS(WINAPI *)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

// bcrypt.dll is loaded with the first random request rather than imported:
// most runs never ask, and the import would cost every start.
struct RandomProvider {
  // Serializes loading, use and release of the provider across threads.
  std::mutex mutex;
  // wanted is set by OpenRandomProvider. tried makes the load happen at most once per open, even
  // if it fails.
  bool wanted = false, tried = false;
  HMODULE library = nullptr;
  // Stays null when any step of the load fails, and SystemRandom then returns false.
  BCRYPT_ALG_HANDLE handle = nullptr;
  GenerateFn generate = nullptr;
  CloseProviderFn close = nullptr;
};
RandomProvider g_random;

template <typename Fn>
Fn Export(HMODULE library, const char *name) {
  // Goes through void* to turn the FARPROC into the typed function pointer. A missing export gives
  // null.
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

// Caller holds g_random.mutex.
void OpenProviderNow() {
  g_random.tried = true;
  // Limits the search to the system directory, so a bcrypt.dll elsewhere on the search path is not
  // loaded.
  g_random.library = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!g_random.library) return;
  const auto open = Export<OpenProviderFn>(g_random.library, "BCryptOpenAlgorithmProvider");
  g_random.generate = Export<GenerateFn>(g_random.library, "BCryptGenRandom");
  g_random.close = Export<CloseProviderFn>(g_random.library, "BCryptCloseAlgorithmProvider");
  // A missing export or a non-zero NTSTATUS from the open clears the handle, which marks the
  // provider as unusable.
  if (!open || !g_random.generate || !g_random.close || open(&g_random.handle, BCRYPT_RNG_ALGORITHM, nullptr, 0) != 0)
    g_random.handle = nullptr;
}

}  // namespace

// Asks for 1 ms timer resolution. Each call must be matched by EndTimerResolution with the same
// period.
void BeginTimerResolution() { timeBeginPeriod(1); }
void EndTimerResolution() { timeEndPeriod(1); }

// Crash reports look up its entry points; without the library they have no
// symbols and no minidump.
void LoadDebugHelp() { ZTCrash::LoadDebugHelp(); }
void UnloadDebugHelp() { ZTCrash::UnloadDebugHelp(); }

bool OpenRandomProvider() {
  std::lock_guard<std::mutex> lock(g_random.mutex);
  // Only records the request. The library is loaded lazily, so this call never fails.
  g_random.wanted = true;
  return true;
}

void CloseRandomProvider() {
  std::lock_guard<std::mutex> lock(g_random.mutex);
  if (g_random.handle) g_random.close(g_random.handle, 0);
  if (g_random.library) FreeLibrary(g_random.library);
  g_random.handle = nullptr;
  g_random.library = nullptr;
  // Clearing tried lets a later open and request load the library again.
  g_random.wanted = g_random.tried = false;
}

bool SystemRandom(void *out, size_t size) {
  std::lock_guard<std::mutex> lock(g_random.mutex);
  // Without a prior OpenRandomProvider every request fails.
  if (!g_random.wanted) return false;
  if (!g_random.tried) OpenProviderNow();
  return g_random.handle && g_random.generate(g_random.handle, static_cast<PUCHAR>(out), ULONG(size), 0) == 0;
}

bool PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Stops at WM_QUIT and returns false. Messages still queued behind it stay unprocessed.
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
  // Both null and INVALID_HANDLE_VALUE mean the process has no usable standard output.
  return out != nullptr && out != INVALID_HANDLE_VALUE;
}

void *OpenInstanceMutex(const char *name, bool &existed) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, ZTUnicode::Widen(name ? name : "").c_str());
  // GetLastError must be read straight after CreateMutexW. ERROR_ALREADY_EXISTS means another
  // process already created the name. The handle is returned even then and must still be closed.
  existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex;
}

void CloseInstanceMutex(void *mutex) {
  if (mutex) CloseHandle(static_cast<HANDLE>(mutex));
}

bool InstanceMutexExists(const char *name) {
  // Opening fails when no mutex of that name exists. The handle is only a probe and is closed at
  // once.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, ZTUnicode::Widen(name ? name : "").c_str());
  if (!mutex) return false;
  CloseHandle(mutex);
  return true;
}

}  // namespace ZTPlatform
