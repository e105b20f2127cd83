#include "filesystem/mount_system.h"

#include "diagnostics/log.h"
#include "filesystem/atomic_save.h"

namespace ZTFileSystem {

int64_t SaveFile::Position() {
  std::lock_guard<std::mutex> lock(mutex);
  return MemoryFile::Position();
}
uint32_t SaveFile::Read(void *buffer, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  return MemoryFile::Read(buffer, bytes);
}
void SaveFile::Seek(int64_t distance, int origin) {
  std::lock_guard<std::mutex> lock(mutex);
  MemoryFile::Seek(distance, origin);
}
uint32_t SaveFile::Write(const void *buffer, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  return MemoryFile::Write(buffer, bytes);
}

bool MountSystem::IsMounted() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return mounted_;
}

MountSystem::~MountSystem() {
  for (MemoryFile *file : detached_) delete file;
}

bool MountSystem::Mount(int flag) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (mounted_ || flag != 0) return false;
  mounted_ = true;
  return true;
}

bool MountSystem::CreateDir(SchemeIndex index, const std::string &path) {
  return mounted_ && inner_->CreateDir(index, path);
}
bool MountSystem::CreateBaseDir(SchemeIndex index) { return mounted_ && inner_->CreateBaseDir(index); }
bool MountSystem::DeleteDir(SchemeIndex index, const std::string &path, bool flag) {
  return mounted_ && inner_->DeleteDir(index, path, flag);
}

bool MountSystem::RemoveFile(SchemeIndex index, const std::string &path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return false;
  auto found = buffered_.find(path);
  if (found != buffered_.end()) {
    if (found->second.open) return false;
    buffered_.erase(found);  // an uncommitted write is dropped with the file
    inner_->RemoveFile(index, path);
    return true;
  }
  return inner_->RemoveFile(index, path);
}

bool MountSystem::Exists(SchemeIndex index, const std::string &path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return false;
  return buffered_.count(path) != 0 || inner_->Exists(index, path);
}

bool MountSystem::FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                            const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) {
  return mounted_ && inner_->FindFiles(index, virtual_dir, native_dir, wildcards, flags, results);
}

bool MountSystem::GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) {
  return mounted_ && inner_->GetFileInfo(index, path, info);
}

File *MountSystem::Open(SchemeIndex index, const std::string &path, OpenMode mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return nullptr;
  // A file written since the mount is read back from its buffer: the disk
  // still holds the previous save until the unmount.
  auto found = buffered_.find(path);
  if (found != buffered_.end()) {
    if (found->second.open) return nullptr;
    found->second.open = true;
    std::lock_guard<std::mutex> hold(found->second.file->mutex);
    found->second.file->Reopen(mode);
    return found->second.file.get();
  }
  if (mode == MODE_READ) {
    File *file = inner_->Open(index, path, MODE_READ);
    if (file) {
      read_files_.insert(file);
      ++open_read_files_;
    }
    return file;
  }
  // The commit at the unmount must be able to succeed: a save that could
  // never reach the disk fails now, where the program sees it, instead of
  // as a log line at the unmount.
  if (!CanSaveBeside(*inner_, index, path)) {
    ZT_LOG(ZT_LOG_WARNING, "File System: cannot create files beside '%s'; it is not opened for writing.", path.c_str());
    return nullptr;
  }
  // Append starts from the saved content; write starts empty. Neither
  // touches the saved file now.
  auto file = std::make_unique<SaveFile>();
  file->scheme = index;
  if (mode == MODE_APPEND && !LoadExisting(index, path, *file)) {
    // Appending to what could not be read would replace the whole save
    // with the appended bytes alone at the commit.
    ZT_LOG(ZT_LOG_WARNING, "File System: cannot read '%s' to append to it; it is not opened.", path.c_str());
    return nullptr;
  }
  file->Reopen(mode);
  Buffered &entry = buffered_[path];
  entry.file = std::move(file);
  entry.index = index;
  entry.open = true;
  return entry.file.get();
}

bool MountSystem::Close(File *file) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!file) return false;
  // Closing works mounted or not, so nothing opened here leaks.
  if (read_files_.erase(file)) {
    --open_read_files_;
    return inner_->Close(file);
  }
  if (detached_.erase(static_cast<SaveFile *>(file))) {
    delete file;
    return true;
  }
  for (auto &[path, entry] : buffered_)
    if (entry.file.get() == file) {
      entry.open = false;
      return true;
    }
  return false;
}

// Only a missing file counts as empty: one that exists but cannot be read
// whole (shared with another writer, no access, a read error part-way, no
// memory for its content) fails.
bool MountSystem::LoadExisting(SchemeIndex index, const std::string &path, SaveFile &file) {
  File *existing = inner_->Open(index, path, MODE_READ);
  if (!existing) return !inner_->Exists(index, path);
  const int64_t expected = existing->size;
  int64_t total = 0;
  bool ok = true;
  char chunk[1 << 16];
  for (uint32_t n; ok && (n = existing->Read(chunk, sizeof chunk)) > 0; total += n) ok = file.Write(chunk, n) == n;
  inner_->Close(existing);
  return ok && total >= expected;
}

bool MountSystem::Commit(SchemeIndex index, const std::string &path, SaveFile &file) {
  // The opener may be writing from another thread: the content is read
  // under the file's lock, between two of its calls.
  std::lock_guard<std::mutex> lock(file.mutex);
  return SaveAtomically(*inner_, index, path, file.data(), file.length()) == SaveResult::Ok;
}

bool MountSystem::Unmount(int) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return false;
  // A stable order: files are committed one after another by path.
  std::set<std::string> paths;
  for (const auto &[path, entry] : buffered_) paths.insert(path);
  for (const std::string &path : paths) {
    Buffered &entry = buffered_[path];
    if (!Commit(entry.index, path, *entry.file))
      ZT_LOG(ZT_LOG_ERROR, "File System: failed to open file '%s' for writing at unmount.", path.c_str());
    if (entry.open) detached_.insert(entry.file.release());
  }
  buffered_.clear();
  mounted_ = false;
  return true;
}

}  // namespace ZTFileSystem
