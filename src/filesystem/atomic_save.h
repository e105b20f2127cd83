// Saving a whole file so that a crash, a power cut or a full disk never leaves
// a half-written file: the bytes go to a temporary file beside the target,
// are flushed onto the disk, and the temporary then replaces the target in
// one step (MoveFileExW with write-through on Windows, rename and a directory
// sync elsewhere). save:// commits and database saves both go through here.
//
//   if (!CanSaveBeside(system, index, path)) ...        // optional early check
//   SaveResult result = SaveAtomically(system, index, path, bytes, size);
//
// Threads: any; two saves of one target at once each use their own temporary,
// and the last replace wins.
#pragma once
#include <cstddef>
#include <string>

#include "filesystem/system.h"

namespace ZTFileSystem {

// OpenFailed: the temporary could not be created (missing folder, no
// access); WriteFailed: writing, flushing or replacing failed. On either the
// target is unchanged and the temporary is gone.
SaveResult SaveAtomically(System &system, SchemeIndex index, const std::string &path, const void *bytes, size_t size);

// Whether a temporary file can be created beside `path` now: one is created
// and removed again. A later save can still fail (the disk may fill up), but
// a missing folder or a folder without write access shows here.
bool CanSaveBeside(System &system, SchemeIndex index, const std::string &path);

// "<path>.zt-commit-<process>-<n>": unique within the machine while the
// process runs, so concurrent saves of one file never share a temporary.
std::string TemporaryPathBeside(const std::string &path);
constexpr const char *kTemporarySuffix = ".zt-commit-";

// Native paths as they are, without a scheme's base directory: for code
// that saves outside the virtual file system (tools, the data manager's own
// native files).
System &PlainNativeFiles();

// Tests: writes of every later save stop after this many bytes of the
// temporary file (SIZE_MAX: never), to show a failed save keeps the target.
void SetSaveFaultAfter(size_t bytes);

}  // namespace ZTFileSystem
