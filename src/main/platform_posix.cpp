/*
 * The POSIX build of the platform hooks: most of them do nothing or report success, randomness
 * comes from getrandom, and fatal messages go to standard error.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>

#include "main/platform.h"

namespace ZTPlatform {

void BeginTimerResolution() {}
void EndTimerResolution() {}
void LoadDebugHelp() {}
void UnloadDebugHelp() {}
bool OpenRandomProvider() { return true; }
void CloseRandomProvider() {}
// A short read, with fewer bytes than asked, or an error both report failure.
bool SystemRandom(void *out, size_t size) { return getrandom(out, size, 0) == ssize_t(size); }
bool PumpMessages() { return true; }
void ShowFatalMessageBox(const char *text) { fprintf(stderr, "ZENTA: %s\n", text); }
bool HasStandardOutput() { return true; }

// Host builds run tools and tests, never a second game instance.
void *OpenInstanceMutex(const char *, bool &existed) {
  // No instance is ever reported as already running.
  existed = false;
  return nullptr;
}
void CloseInstanceMutex(void *) {}
bool InstanceMutexExists(const char *) { return false; }

}  // namespace ZTPlatform
