/*
 * Keeps files in RAM. A growable MemoryFile holds each file's content, and MemorySystem holds a
 * mutex-guarded map from path to entry. Opening for write or append creates a missing entry; read
 * opens only an existing one. Each path allows one opener at a time, and a reopened file is reset
 * by Reopen according to the mode. Closing only marks the entry free, so the content lives until
 * RemoveFile erases it or the system is destroyed.
 */
#include "filesystem/memory_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostics/popup.h"

namespace ZTFileSystem {

// New files accept writes. They start in the mem scheme, which MemorySystem::Open overrides with
// the caller's index.
MemoryFile::MemoryFile() {
  writable = true;
  scheme = SCHEME_MEM;
}

MemoryFile::~MemoryFile() { free(data_); }

bool MemoryFile::Reserve(size_t bytes) {
  // A file with no buffer yet always allocates, even for zero bytes.
  if (bytes <= capacity_ && data_) return true;
  // Whole 256-byte steps, and at least double the old capacity so a file
  // written in small pieces is copied a logarithmic number of times.
  size_t wanted = std::max(bytes, capacity_ * 2);
  // Examples: from capacity 0, asking for 10 bytes gives max(10, 0) = 10, rounded up to 256. From
  // capacity 256, asking for 300 gives max(300, 512) = 512.
  wanted = wanted == 0 ? kCapacityStep : (wanted + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  auto *grown = static_cast<uint8_t *>(realloc(data_, wanted));
  // On failure the old buffer stays valid, because realloc leaves it untouched.
  if (!grown) return false;
  data_ = grown;
  capacity_ = wanted;
  return true;
}

uint32_t MemoryFile::Read(void *buffer, uint32_t bytes) {
  // Reading at or past the end, or into a null buffer, returns 0 and does not move the position.
  if (!buffer || position_ >= length_) return 0;
  const size_t n = std::min<size_t>(bytes, length_ - position_);
  memcpy(buffer, data_ + position_, n);
  position_ += n;
  return uint32_t(n);
}

uint32_t MemoryFile::Write(const void *buffer, uint32_t bytes) {
  if (!buffer || bytes == 0) return 0;
  // The buffer grows to cover position plus bytes, so writes never go past the capacity.
  if (!Reserve(position_ + bytes)) return 0;
  memcpy(data_ + position_, buffer, bytes);
  position_ += bytes;
  // A write over the middle of the content leaves the length as it was; only a write past the end
  // extends it.
  length_ = std::max(length_, position_);
  return bytes;
}

void MemoryFile::Seek(int64_t distance, int origin) {
  // Any origin that is neither start nor end is taken as the current position.
  const int64_t from = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_END ? int64_t(length_) : int64_t(position_);
  // The saturating add and clamp keep the position within 0..length. With length 100, Seek(-10,
  // end) gives 90, Seek(50, end) gives 100, and Seek(-500, current) gives 0.
  position_ = size_t(std::clamp<int64_t>(SaturatingAdd(from, distance), 0, int64_t(length_)));
}

void MemoryFile::Reopen(OpenMode mode) {
  if (mode == MODE_WRITE) length_ = 0;
  position_ = mode == MODE_APPEND ? length_ : 0;
  // The size field inherited from File reflects the content as it stands at the open.
  size = int64_t(length_);
}

bool MemorySystem::Close(File *file) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The file is found by pointer with a linear scan; the entry and its content are kept.
  for (auto &[path, entry] : files_)
    if (entry.file.get() == file) {
      entry.open = false;
      return true;
    }
  return false;
}

bool MemorySystem::RemoveFile(SchemeIndex, const std::string &path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(path);
  // An open file stays: its opener still holds it.
  if (found == files_.end() || found->second.open) return false;
  // Erasing the entry destroys its MemoryFile and frees the buffer.
  files_.erase(found);
  return true;
}

bool MemorySystem::Exists(SchemeIndex, const std::string &path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(path) != 0;
}

bool MemorySystem::FindFiles(SchemeIndex, const std::string &, const std::string &, const std::vector<std::string> &,
                             int, std::vector<std::string> &) {
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System: %s() is not implemented for files in '%s://' on %s.",
                          "FindFiles", "mem", "MemorySystem");
  return false;
}

bool MemorySystem::GetFileInfo(SchemeIndex, const std::string &, zt_file_info_t *) {
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File System: %s() is not implemented for files in '%s://' on %s.",
                          "GetFileInfo", "mem", "MemorySystem");
  return false;
}

File *MemorySystem::Open(SchemeIndex index, const std::string &path, OpenMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) {
    // A missing file opened for reading is not created.
    if (mode == MODE_READ) return nullptr;
    MemoryEntry &entry = files_[path];
    entry.file = std::make_unique<MemoryFile>();
    entry.file->scheme = index;
    entry.open = true;
    // A new file needs no Reopen: it is already empty at position 0.
    return entry.file.get();
  }
  if (found->second.open) return nullptr;  // one opener at a time
  found->second.open = true;
  // This resets the content and position for the new mode; a write truncates data left by the
  // previous opener.
  found->second.file->Reopen(mode);
  return found->second.file.get();
}

}  // namespace ZTFileSystem
