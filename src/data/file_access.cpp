/*
 * Holds the installed FileAccess in an atomic pointer, and Files() falls back to the native
 * implementation while none is installed.
 */
#include "data/platform.h"

#include <atomic>

namespace ZTData {
namespace {
std::atomic<FileAccess *> g_access{nullptr};
}  // namespace

FileAccess &Files() {
  FileAccess *access = g_access.load(std::memory_order_acquire);
  return access ? *access : NativeFileAccess();
}

void SetFileAccess(FileAccess *access) { g_access.store(access, std::memory_order_release); }

}  // namespace ZTData
