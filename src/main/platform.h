// What each build's port of the spine implements: the operating-system
// services of start-up, the frame loop and shutdown. platform_win32.cpp and
// program_library_win32.cpp (the product) use Win32; platform_posix.cpp and
// program_library_posix.cpp (host tests and tools) use POSIX or do nothing.
// Threads: main only, except SystemRandom, HasStandardOutput and the shared
// library functions (any).
#pragma once
#include <cstddef>
#include <string>

namespace ZTPlatform {

void BeginTimerResolution();  // 1 ms system timer
void EndTimerResolution();
void LoadDebugHelp();  // symbol lookup and minidumps for crash reports
void UnloadDebugHelp();
bool OpenRandomProvider();  // the provider itself opens with the first SystemRandom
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

// Shared libraries (prog.dll): null on failure.
void *OpenSharedLibrary(const std::string &path);
void *SharedLibrarySymbol(void *library, const char *name);
void CloseSharedLibrary(void *library);
std::string ExecutableFolder();  // of the running executable

}  // namespace ZTPlatform
