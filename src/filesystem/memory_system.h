// Files kept in memory: mem:// (files that live while the engine runs) and
// the buffered writes of save://.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "filesystem/pak_format.h"
#include "filesystem/system.h"

namespace ZTFileSystem {

class MemoryFile : public File {
 public:
  static constexpr size_t kCapacityStep = 256;

  MemoryFile();
  ~MemoryFile() override;
  bool Flush() override { return true; }
  int64_t Position() override { return int64_t(position_); }
  uint32_t Read(void *buffer, uint32_t bytes) override;
  void Seek(int64_t distance, int origin) override;  // 0 start, 1 current, 2 end; kept within the content
  uint32_t Write(const void *buffer, uint32_t bytes) override;

  // Write empties the content; read keeps it at position 0; append keeps it
  // and goes to the end.
  void Reopen(OpenMode mode);
  bool Reserve(size_t bytes);  // capacity in 256-byte steps

  const uint8_t *data() const { return data_; }
  size_t length() const { return length_; }
  size_t capacity() const { return capacity_; }

 private:
  uint8_t *data_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
  size_t position_ = 0;
};

struct MemoryEntry {
  std::unique_ptr<MemoryFile> file;
  bool open = false;
};

class MemorySystem : public System {
 public:
  bool Close(File *file) override;
  bool RemoveFile(SchemeIndex index, const std::string &path) override;
  bool Exists(SchemeIndex index, const std::string &path) override;
  bool FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                 const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) override;
  bool GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) override;
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, MemoryEntry, NameHash> files_;
};

}  // namespace ZTFileSystem
