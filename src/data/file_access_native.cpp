// The data code's own native files, for tools and tests that run without
// the virtual file system: plain paths through the file system layer's
// native files, saved with its atomic save.
#include <cstdint>

#include "data/file_access.h"
#include "filesystem/atomic_save.h"

namespace ZTData {
namespace {

using ZTFileSystem::File;
using ZTFileSystem::PlainNativeFiles;

class NativeFiles : public FileAccess {
 public:
  bool ReadWholeFile(const char *path, std::string &bytes) override {
    if (!path || !*path) return false;
    File *file = PlainNativeFiles().Open(ZTFileSystem::SCHEME_RES, path, ZTFileSystem::MODE_READ);
    if (!file) return false;
    bytes.clear();
    if (file->size > 0) bytes.reserve(size_t(file->size));
    // A file that shrinks or fails while read gives what was read.
    char chunk[1 << 16];
    for (uint32_t got; (got = file->Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
    PlainNativeFiles().Close(file);
    return true;
  }

  WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override {
    if (!path || !*path) return WriteStatus::OpenFailed;
    switch (ZTFileSystem::SaveAtomically(PlainNativeFiles(), ZTFileSystem::SCHEME_RES, path, bytes, size)) {
      case ZTFileSystem::SaveResult::Ok: return WriteStatus::Ok;
      case ZTFileSystem::SaveResult::OpenFailed: return WriteStatus::OpenFailed;
      default: return WriteStatus::WriteFailed;
    }
  }
};

}  // namespace

FileAccess &NativeFileAccess() {
  static NativeFiles access;
  return access;
}

void SetNativeWriteFaultAfter(size_t bytes) { ZTFileSystem::SetSaveFaultAfter(bytes); }

}  // namespace ZTData
