// Operating-system services the spine needs, one implementation per build.
#pragma once
#include <cstddef>

namespace ZTPlatform {

void BeginTimerResolution();  // 1 ms system timer
void EndTimerResolution();
void LoadDebugHelp();  // symbol lookup and minidumps for crash reports
void UnloadDebugHelp();
bool OpenRandomProvider();
void CloseRandomProvider();
bool SystemRandom(void *out, size_t size);
bool PumpMessages();  // false once the quit message was taken
void ShowFatalMessageBox(const char *text);
bool HasStandardOutput();
// The system-wide mutex named after the program id; `existed` tells whether
// another process holds it.
void *OpenInstanceMutex(const char *name, bool &existed);
void CloseInstanceMutex(void *mutex);
// Whether another process holds that mutex, without creating it.
bool InstanceMutexExists(const char *name);

}  // namespace ZTPlatform
