// How the data code reaches files. Databases are read whole and saved whole,
// so two operations are enough. The native implementation opens plain files;
// the engine installs one that goes through its virtual file system.
#pragma once
#include <cstddef>
#include <string>

namespace ZTData {

enum class WriteStatus { Ok, OpenFailed, WriteFailed };

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // The whole file into `bytes`; false when it cannot be opened or read.
  virtual bool ReadWholeFile(const char *path, std::string &bytes) = 0;
  // Writes a temporary file beside `path` and puts it in place of `path` only
  // once every byte is written and flushed. On failure `path` is unchanged.
  virtual WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) = 0;
};

FileAccess &Files();                     // the one in use
void SetFileAccess(FileAccess *access);  // null restores the native one
FileAccess &NativeFileAccess();          // plain paths, for tools and tests

// Tests make the native writer fail after this many bytes of the temporary
// file (SIZE_MAX: never), to show that a failed save keeps the old file.
void SetNativeWriteFaultAfter(size_t bytes);

}  // namespace ZTData
