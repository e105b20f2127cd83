#include "main/data_files.h"

#include <string>

#include "data/data_manager.h"
#include "data/file_access.h"
#include "filesystem/file_system.h"
#include "main/platform_calls.h"

namespace ZTCore {
namespace {

using ZTData::WriteStatus;

// Databases read and saved through virtual paths. Each scheme's system
// saves the way its files need (on the disk through a temporary file that
// replaces the target once complete; in memory directly).
class FileSystemAccess : public ZTData::FileAccess {
 public:
  bool ReadWholeFile(const char *path, std::string &bytes) override {
    zt_file_t *file = ZTFileSystem::OpenFile(path, "rb");
    if (!file) return false;
    bytes.clear();
    char chunk[64 * 1024];
    for (uint32_t got; (got = ZTFileSystem::ReadFile(chunk, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
    ZTFileSystem::CloseFile(file);
    return true;
  }

  WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override {
    if (!path || !*path) return WriteStatus::OpenFailed;
    switch (ZTFileSystem::SaveWholeFile(path, bytes, size)) {
      case ZTFileSystem::SaveResult::Ok: return WriteStatus::Ok;
      case ZTFileSystem::SaveResult::OpenFailed: return WriteStatus::OpenFailed;
      default: return WriteStatus::WriteFailed;
    }
  }
};

// A search path's manifest counts when it loads and holds at least one array.
bool LoadManifest(const char *path) {
  DMDatabase *manifest = DataManager::GetDatabase(path);
  return manifest && DataManager::ArrayCount(manifest) > 0;
}

// The data manager's retry question after a failed load is the program's
// "ShowPopup" platform call, so a platform with its own dialogs answers it.
const char *AskThroughPlatform(const char *request) { return CallPlatform("ShowPopup", request); }

}  // namespace

void ConnectDataToFileSystem() {
  static FileSystemAccess access;
  ZTData::SetFileAccess(&access);
  ZTFileSystem::SetManifestLoader(LoadManifest);
  DataManager::SetRetryQuestion(AskThroughPlatform);
}

void DisconnectDataFromFileSystem() {
  ZTData::SetFileAccess(nullptr);
  ZTFileSystem::SetManifestLoader(nullptr);
  DataManager::SetRetryQuestion(nullptr);
}

}  // namespace ZTCore
