// The two abstractions every file system is built from: an open File and the
// System that serves one or more schemes. The virtual operations are declared
// in the order of their table slots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "filesystem/virtual_path.h"
#include "zenta.h"

namespace ZTFileSystem {

enum OpenMode { MODE_APPEND = 0, MODE_READ = 1, MODE_WRITE = 2 };
enum SeekOrigin { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
enum class SaveResult { Ok, OpenFailed, WriteFailed };

constexpr uint32_t kFileFromArchive = 1u << 2;  // flags bit of a file served by a PAK archive

// a + b, held at the int64_t limits instead of wrapping: where a file position
// meets a number from a caller or an archive, a huge distance must land at an
// end, never wrap around into the content.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}

class File {
 public:
  virtual ~File() = default;                                       // 0
  virtual bool Flush() = 0;                                        // 1
  virtual int64_t Position() = 0;                                  // 2
  virtual uint32_t Read(void *buffer, uint32_t bytes) = 0;         // 3
  virtual void Seek(int64_t distance, int origin) = 0;             // 4: 0 start, 2 end, else current
  virtual uint32_t Write(const void *buffer, uint32_t bytes) = 0;  // 5

  int64_t size = 0;  // when opened
  uint32_t flags = 0;
  SchemeIndex scheme = SCHEME_RES;
  bool writable = false;
};

// Paths given to a System are native paths of its scheme (index first).
// Operations a system does not support answer false or nothing.
class System {
 public:
  virtual ~System() = default;                                                    // 0
  virtual bool Close(File *file);                                                 // 1
  virtual bool CreateDir(SchemeIndex index, const std::string &path);             // 2
  virtual bool CreateBaseDir(SchemeIndex index);                                  // 3
  virtual bool DeleteDir(SchemeIndex index, const std::string &path, bool flag);  // 4
  virtual bool RemoveFile(SchemeIndex index, const std::string &path);            // 5
  virtual bool Exists(SchemeIndex index, const std::string &path);                // 6
  virtual bool FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                         const std::vector<std::string> &wildcards, int flags,
                         std::vector<std::string> &results);                                   // 7
  virtual bool GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info);  // 8
  virtual bool IsMounted();                                                                    // 9
  virtual bool Reserved();                                                                     // 10
  virtual bool Mount(int flag);                                                                // 11
  virtual File *Open(SchemeIndex index, const std::string &path, OpenMode mode);               // 12
  virtual bool Unmount(int flag);                                                              // 13

  // Beyond the table: puts `from` in place of `to` in one step, so a reader
  // sees either the old file or the new one, never a partial one.
  virtual bool Replace(SchemeIndex index, const std::string &from, const std::string &to);
  // Beyond the table: writes a whole file, as a saved database is written.
  // The default opens the file for writing and writes it directly, which is
  // right for systems that keep files in memory until they commit them; a
  // system over the disk saves through a temporary file (see atomic_save.h).
  virtual SaveResult SaveWhole(SchemeIndex index, const std::string &path, const void *bytes, size_t size);
};

}  // namespace ZTFileSystem
