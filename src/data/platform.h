// What each build's port of the data manager implements: plain files read
// whole and saved atomically. file_access_win32.cpp (the product) uses
// CreateFileW and MoveFileExW, file_access_posix.cpp (host tests and tools)
// open, fsync and rename.
#pragma once
#include <cstddef>

#include "data/file_access.h"

namespace ZTData {

// The native implementation of FileAccess. Threads: any.
FileAccess &NativeFileAccess();

// Tests make the native writer fail after this many bytes of the temporary
// file (SIZE_MAX: never), to show that a failed save keeps the old file.
// Threads: any.
void SetNativeWriteFaultAfter(size_t bytes);

}  // namespace ZTData
