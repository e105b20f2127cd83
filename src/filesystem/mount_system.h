// save://: a file system over the native one that works only while mounted.
// Files opened for writing or appending are buffered in memory and reach the
// disk together when the system is unmounted. The disk keeps the previous
// save untouched until then, and each file is committed by writing a
// temporary file beside it and replacing the old file in one step, so a
// crash, a power cut or a full disk never leaves a half-written save.
//
// Opening for writing or appending fails (nothing is returned) when the
// commit could not succeed: the save's folder is missing or no file can be
// created in it, or, for append, the existing save cannot be read whole.
//
// Threads: any. Each open file is used by one thread at a time, as every
// file is; that thread may go on writing while another thread unmounts. The
// unmount commits each file under the file's own lock, so it saves the
// content as it stands between two whole calls; what is written after the
// unmount stays in memory and is not saved (close files before unmounting to
// save everything).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "filesystem/memory_system.h"

namespace ZTFileSystem {

// A buffered save file: every operation holds the file's lock, which the
// commit at the unmount takes too, so a writer on another thread never moves
// the buffer while the commit reads it.
class SaveFile : public MemoryFile {
 public:
  bool Flush() override { return true; }
  int64_t Position() override;
  uint32_t Read(void *buffer, uint32_t bytes) override;
  void Seek(int64_t distance, int origin) override;
  uint32_t Write(const void *buffer, uint32_t bytes) override;

  std::mutex mutex;
};

class MountSystem : public System {
 public:
  explicit MountSystem(System *inner) : inner_(inner) {}
  ~MountSystem() override;

  bool Close(File *file) override;
  bool CreateDir(SchemeIndex index, const std::string &path) override;
  bool CreateBaseDir(SchemeIndex index) override;
  bool DeleteDir(SchemeIndex index, const std::string &path, bool flag) override;
  bool RemoveFile(SchemeIndex index, const std::string &path) override;
  bool Exists(SchemeIndex index, const std::string &path) override;
  bool FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                 const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) override;
  bool GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) override;
  bool IsMounted() override;
  bool Mount(int flag) override;
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override;
  bool Unmount(int flag) override;

  int open_read_files() const { return open_read_files_; }
  size_t buffered_count() const { return buffered_.size(); }

 private:
  bool Commit(SchemeIndex index, const std::string &path, SaveFile &file);
  bool LoadExisting(SchemeIndex index, const std::string &path, SaveFile &file);

  System *inner_;
  // Saves may be written from worker threads: the buffered map and the
  // counts are shared, so every operation holds this.
  std::recursive_mutex mutex_;
  std::atomic<bool> mounted_{false};
  int open_read_files_ = 0;
  std::set<File *> read_files_;
  struct Buffered {
    std::unique_ptr<SaveFile> file;
    SchemeIndex index = SCHEME_SAVE;
    bool open = false;
  };
  std::unordered_map<std::string, Buffered, NameHash> buffered_;
  // Buffered files still open at an unmount: committed, then kept alive
  // until their opener closes them.
  std::set<SaveFile *> detached_;
};

}  // namespace ZTFileSystem
