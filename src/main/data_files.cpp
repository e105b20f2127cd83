#include "main/data_files.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "data/data_manager.h"
#include "data/file_access.h"
#include "filesystem/file_system.h"
#include "filesystem/native_system.h"
#include "main/platform_calls.h"

namespace ZTCore {
namespace {

using ZTData::WriteStatus;

// Databases read and saved through virtual paths. A save to a directory on
// disk goes to a temporary file beside the target that replaces it only once
// complete; save:// and mem:// keep their contents in memory until they are
// committed, so they are written directly.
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
    const int index = ZTFileSystem::SchemeIndexOf(path);
    ZTFileSystem::System *system = index < ZTFileSystem::SCHEME_COUNT ? ZTFileSystem::SystemFor(index) : nullptr;
    const bool on_disk = dynamic_cast<ZTFileSystem::NativeSystem *>(system) != nullptr;
    if (!on_disk) return WriteWhole(path, bytes, size);

    // Unique per save, so two saves of one file never share a temporary.
    static std::atomic<unsigned> saves{0};
    const std::string temporary = std::string(path) + ".tmp-" + std::to_string(saves.fetch_add(1));
    const WriteStatus written = WriteWhole(temporary.c_str(), bytes, size);
    if (written != WriteStatus::Ok) {
      ZTFileSystem::DeleteFile(temporary.c_str());
      return written;
    }
    if (!system->Replace(index, ZTFileSystem::ConvertPathToNativePath(temporary.c_str(), index),
                         ZTFileSystem::ConvertPathToNativePath(path, index))) {
      ZTFileSystem::DeleteFile(temporary.c_str());
      return WriteStatus::WriteFailed;
    }
    return WriteStatus::Ok;
  }

 private:
  static WriteStatus WriteWhole(const char *path, const void *bytes, size_t size) {
    zt_file_t *file = ZTFileSystem::OpenFile(path, "wb");
    if (!file) return WriteStatus::OpenFailed;
    bool complete = true;
    for (size_t done = 0; complete && done < size;) {
      const uint32_t step = uint32_t(std::min<size_t>(size - done, 1u << 30));
      const uint32_t wrote = ZTFileSystem::WriteFile(static_cast<const char *>(bytes) + done, step, file);
      complete = wrote == step;
      done += wrote;
    }
    complete = ZTFileSystem::FlushFile(file) && complete;
    ZTFileSystem::CloseFile(file);
    return complete ? WriteStatus::Ok : WriteStatus::WriteFailed;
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
