#include "filesystem/mount_system.h"

#include "diagnostics/log.h"

namespace ZTFileSystem {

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

bool MountSystem::CreateDir(int index, const std::string &path) { return mounted_ && inner_->CreateDir(index, path); }
bool MountSystem::CreateBaseDir(int index) { return mounted_ && inner_->CreateBaseDir(index); }
bool MountSystem::DeleteDir(int index, const std::string &path, bool flag) {
  return mounted_ && inner_->DeleteDir(index, path, flag);
}

bool MountSystem::RemoveFile(int index, const std::string &path) {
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

bool MountSystem::Exists(int index, const std::string &path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return false;
  return buffered_.count(path) != 0 || inner_->Exists(index, path);
}

bool MountSystem::FindFiles(int index, const std::string &virtual_dir, const std::string &native_dir,
                            const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) {
  return mounted_ && inner_->FindFiles(index, virtual_dir, native_dir, wildcards, flags, results);
}

bool MountSystem::GetFileInfo(int index, const std::string &path, zt_file_info_t *info) {
  return mounted_ && inner_->GetFileInfo(index, path, info);
}

File *MountSystem::Open(int index, const std::string &path, OpenMode mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!mounted_) return nullptr;
  // A file written since the mount is read back from its buffer: the disk
  // still holds the previous save until the unmount.
  auto found = buffered_.find(path);
  if (found != buffered_.end()) {
    if (found->second.open) return nullptr;
    found->second.open = true;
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
  // Append starts from the saved content; write starts empty. Neither
  // touches the disk now.
  auto file = std::make_unique<MemoryFile>();
  file->scheme = index;
  if (mode == MODE_APPEND) {
    if (File *existing = inner_->Open(index, path, MODE_READ)) {
      char chunk[1 << 16];
      for (uint32_t n; (n = existing->Read(chunk, sizeof chunk)) > 0;) file->Write(chunk, n);
      inner_->Close(existing);
    }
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
  if (detached_.erase(static_cast<MemoryFile *>(file))) {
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

std::string MountSystem::TemporaryPathFor(const std::string &path) { return path + ".zt-commit"; }

bool MountSystem::Commit(int index, const std::string &path, const MemoryFile &file) {
  const std::string temporary = TemporaryPathFor(path);
  File *out = inner_->Open(index, temporary, MODE_WRITE);
  if (!out) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < file.length();) {
    const uint32_t n = uint32_t(std::min<size_t>(file.length() - done, 1u << 30));
    ok = out->Write(file.data() + done, n) == n;
    done += n;
  }
  ok = ok && out->Flush();  // on the disk before it replaces anything
  inner_->Close(out);
  if (ok) ok = inner_->Replace(index, temporary, path);
  if (!ok) inner_->RemoveFile(index, temporary);
  return ok;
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
      ZTLog::Log(ZT_LOG_ERROR, "File System: failed to open file '%s' for writing at unmount.", path.c_str());
    if (entry.open) detached_.insert(entry.file.release());
  }
  buffered_.clear();
  mounted_ = false;
  return true;
}

}  // namespace ZTFileSystem
