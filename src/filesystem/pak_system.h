// PAK archives layered under the native file system: the directory `data` of
// a scheme's base may ship as `data.pak` beside it. Archives are found and
// loaded on the first request that touches them and stay loaded.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "filesystem/pak_format.h"
#include "filesystem/system.h"

namespace ZTFileSystem {

// A file inside an archive: reads go to the archive file, limited to the
// entry's bytes; seeks stay within the entry.
class PAKFile : public File {
 public:
  PAKFile(File *archive, uint32_t base, uint32_t entry_size);  // takes the archive file
  ~PAKFile() override;
  bool Flush() override { return true; }
  int64_t Position() override;
  uint32_t Read(void *buffer, uint32_t bytes) override;
  void Seek(int64_t distance, int origin) override;
  uint32_t Write(const void *, uint32_t) override { return 0; }

  uint32_t base;

 private:
  File *archive_;
  int64_t position_ = 0;  // within the entry
};

class PAKSystem : public System {
 public:
  PAKSystem();
  ~PAKSystem() override;

  // Archive name of a native path of scheme `index`: the text up to the
  // first "/" after the base directory, plus ".pak"; "" when there is none.
  static std::string ArchivePathOf(SchemeIndex index, const std::string &path, std::string *inner_name);

  // The archive-side versions of the operations; each answers whether the
  // archive handled the request (false: carry on with the disk).
  bool ArchiveExists(SchemeIndex index, const std::string &path);
  File *ArchiveOpen(SchemeIndex index, const std::string &path, OpenMode mode);
  bool ArchiveGetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info);
  void ArchiveFindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                        const std::vector<std::string> &wildcards, bool recursive, std::vector<std::string> &results);
  bool ArchiveClose(File *file);

  size_t LoadedArchiveCount();

 private:
  // Under archive_mutex_: the loaded archive for `archive_path`, or null.
  const PakDirectory *FindOrLoad(const std::string &archive_path);
  bool FindEntry(SchemeIndex index, const std::string &path, PakEntry &entry, std::string &archive_path);

  std::mutex archive_mutex_;
  std::unordered_map<std::string, std::unique_ptr<PakDirectory>, NameHash> archives_;
};

bool EndsWithPak(const std::string &path);

}  // namespace ZTFileSystem
