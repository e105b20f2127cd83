// The file system behind every scheme that maps to directories on the local
// disk. Read-only schemes look into PAK archives first (all but logs://,
// save:// and user://). One instance serves all its schemes; the scheme index
// passed with each operation selects the base directory.
#pragma once
#include "filesystem/pak_system.h"

namespace ZTFileSystem {

class NativeSystem : public PAKSystem {
 public:
  static bool ConsultsArchives(SchemeIndex index);
  static bool SharedAccess(SchemeIndex index);  // docs://, save://, user:// directories

  bool Close(File *file) override;
  bool CreateDir(SchemeIndex index, const std::string &path) override;
  bool CreateBaseDir(SchemeIndex index) override;
  bool DeleteDir(SchemeIndex index, const std::string &path, bool flag) override;
  bool RemoveFile(SchemeIndex index, const std::string &path) override;
  bool Exists(SchemeIndex index, const std::string &path) override;
  bool FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                 const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) override;
  bool GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) override;
  File *Open(SchemeIndex index, const std::string &path, OpenMode mode) override;
  bool Replace(SchemeIndex index, const std::string &from, const std::string &to) override;
  // Through a temporary file beside the target (atomic_save.h).
  SaveResult SaveWhole(SchemeIndex index, const std::string &path, const void *bytes, size_t size) override;
};

// The product's name for the same system.
using WindowsSystem = NativeSystem;

}  // namespace ZTFileSystem
