#include "filesystem/native_system.h"

#include <algorithm>
#include <unordered_set>

#include "filesystem/atomic_save.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"

namespace ZTFileSystem {
namespace {

void ListDisk(const std::string &virtual_dir, const std::string &native_dir, const std::vector<std::string> &wildcards,
              bool recursive, std::vector<std::string> &results, std::unordered_set<std::string> &seen, int depth) {
  std::vector<Native::DirectoryEntry> entries;
  if (!Native::ListDirectory(native_dir, entries)) return;
  // A stable order on every file system (directory order differs between them).
  std::sort(entries.begin(), entries.end(),
            [](const Native::DirectoryEntry &a, const Native::DirectoryEntry &b) { return a.name < b.name; });
  // Subdirectories first, depth first. The depth limit stops a cycle of
  // links from recursing for ever.
  if (recursive && depth < 64)
    for (const auto &entry : entries)
      if (entry.directory)
        ListDisk(virtual_dir + entry.name + "/", native_dir + entry.name + "/", wildcards, true, results, seen,
                 depth + 1);
  for (const std::string &pattern : wildcards)
    for (const auto &entry : entries) {
      if (entry.directory || !WildcardMatch(pattern.c_str(), entry.name.c_str(), true)) continue;
      std::string path = virtual_dir + entry.name;
      if (seen.insert(path).second) results.push_back(std::move(path));
    }
}

// A scheme without a base directory (ugc:// on this platform, or any scheme
// before start-up set it) has no folder: its paths would otherwise land in
// the process's current directory.
bool HasBase(SchemeIndex index) { return !BaseDirectory(index).empty(); }

}  // namespace

bool NativeSystem::ConsultsArchives(SchemeIndex index) {
  return index != SCHEME_LOGS && index != SCHEME_SAVE && index != SCHEME_USER;
}

bool NativeSystem::SharedAccess(SchemeIndex index) {
  return index == SCHEME_DOCS || index == SCHEME_SAVE || index == SCHEME_USER;
}

bool NativeSystem::Close(File *file) {
  if (!file) return false;
  if (ArchiveClose(file)) return true;
  // Native files keep no buffer of their own: every write has reached the
  // operating system, which a process crash cannot undo. Forcing it onto the
  // disk is Flush's job (the save commit asks for it); doing it on every
  // close would make each log line wait for the disk.
  delete file;
  return true;
}

bool NativeSystem::CreateDir(SchemeIndex index, const std::string &path) {
  if (!HasBase(index)) return false;
  // Every missing level from the base downwards: base/a, base/a/b, ...
  const std::string &base = BaseDirectory(index);
  std::string current = base;
  size_t start = 0;
  if (!base.empty()) {
    if (path.compare(0, base.size(), base) != 0) return Native::CreateOneDirectory(path, SharedAccess(index));
    start = base.size();
    if (start < path.size() && path[start] == '/') ++start;
  }
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) {
      if (!current.empty()) current += '/';
      current += path.substr(start, slash - start);
      if (!Native::CreateOneDirectory(current, SharedAccess(index))) return false;
    }
    start = slash + 1;
  }
  return true;
}

bool NativeSystem::CreateBaseDir(SchemeIndex index) {
  const std::string &base = BaseDirectory(index);
  return !base.empty() && Native::CreateOneDirectory(base, SharedAccess(index));
}

bool NativeSystem::DeleteDir(SchemeIndex index, const std::string &path, bool) {
  return HasBase(index) && Native::RemoveEmptyDirectory(path);
}

bool NativeSystem::RemoveFile(SchemeIndex index, const std::string &path) {
  return HasBase(index) && Native::RemoveFile(path);
}

bool NativeSystem::Exists(SchemeIndex index, const std::string &path) {
  if (!HasBase(index)) return false;
  if (ConsultsArchives(index) && ArchiveExists(index, path)) return true;
  return Native::IsRegularFile(path);
}

bool NativeSystem::FindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                             const std::vector<std::string> &wildcards, int flags, std::vector<std::string> &results) {
  if (!HasBase(index)) return false;
  const bool recursive = (flags & ZT_FIND_FILES_RECURSIVE) != 0;
  std::string vdir = virtual_dir, ndir = native_dir;
  if (!vdir.empty() && vdir.back() != '/') vdir += '/';
  if (!ndir.empty() && ndir.back() != '/') ndir += '/';
  std::unordered_set<std::string> seen(results.begin(), results.end());
  if (ConsultsArchives(index)) {
    const size_t before = results.size();
    ArchiveFindFiles(index, vdir, ndir, wildcards, recursive, results);
    for (size_t i = before; i < results.size(); ++i) seen.insert(results[i]);
  }
  ListDisk(vdir, ndir, wildcards, recursive, results, seen, 0);
  return true;
}

bool NativeSystem::GetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) {
  if (!HasBase(index)) return false;
  if (!info) return false;
  if (ConsultsArchives(index) && ArchiveGetFileInfo(index, path, info)) return true;
  return Native::FileStatus(path, info);
}

File *NativeSystem::Open(SchemeIndex index, const std::string &path, OpenMode mode) {
  if (!HasBase(index)) return nullptr;
  if (ConsultsArchives(index) && mode == MODE_READ)
    if (File *file = ArchiveOpen(index, path, mode)) return file;
  File *file = Native::OpenFile(path, mode);
  if (file) file->scheme = index;
  return file;
}

bool NativeSystem::Replace(SchemeIndex, const std::string &from, const std::string &to) {
  return Native::ReplaceAtomically(from, to);
}

SaveResult NativeSystem::SaveWhole(SchemeIndex index, const std::string &path, const void *bytes, size_t size) {
  if (!HasBase(index)) return SaveResult::OpenFailed;
  return SaveAtomically(*this, index, path, bytes, size);
}

}  // namespace ZTFileSystem
