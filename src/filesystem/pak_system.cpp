/*
 * Serves a scheme's files from PAK archives named after the first directory below the scheme's
 * base. ArchivePathOf splits a native path into an archive path and a lower-cased inner name.
 * FindEntry then loads that archive's directory once through FindOrLoad, under archive_mutex_, and
 * looks the name up. ArchiveOpen wraps a fresh handle on the archive in a PAKFile, which confines
 * reads and seeks to the entry's bytes; ArchiveClose deletes such files, and that closes their
 * handle.
 */
#include "filesystem/pak_system.h"

#include <algorithm>
#include <unordered_set>

#include "diagnostics/log.h"
#include "filesystem/platform.h"
#include "filesystem/virtual_path.h"

namespace ZTFileSystem {

bool EndsWithPak(const std::string &path) {
  // The check ignores letter case, so "DATA.PAK" counts too.
  return path.size() >= 4 && LowerAscii(path.substr(path.size() - 4)) == ".pak";
}

// Each PAKFile owns its own handle on the archive, so open entries never share a read position.
PAKFile::PAKFile(File *archive, uint32_t entry_base, uint32_t entry_size) : base(entry_base), archive_(archive) {
  size = entry_size;
  flags = kFileFromArchive;
  writable = false;
  archive_->Seek(base, SEEK_FROM_START);
}

PAKFile::~PAKFile() { delete archive_; }

int64_t PAKFile::Position() { return position_; }

uint32_t PAKFile::Read(void *buffer, uint32_t bytes) {
  // Cut at the entry's end: the next entry's bytes are not this file's.
  const int64_t left = size - position_;
  // For example, with size 100, position 90 and a request of 50, left is 10, so only 10 bytes are
  // read.
  if (left <= 0 || !buffer) return 0;
  if (int64_t(bytes) > left) bytes = uint32_t(left);
  // Seeking before every read is needed because Seek only moves position_ and never touches the
  // archive handle.
  archive_->Seek(int64_t(base) + position_, SEEK_FROM_START);
  const uint32_t n = archive_->Read(buffer, bytes);
  position_ += n;
  return n;
}

void PAKFile::Seek(int64_t distance, int origin) {
  // Any origin other than start or end counts from the current position.
  const int64_t from = origin == SEEK_FROM_START ? 0 : origin == SEEK_FROM_END ? size : position_;
  const int64_t target = SaturatingAdd(from, distance);
  // Saturating and then clamping keeps the position within 0..size even for huge distances; a read
  // at size returns 0.
  position_ = std::clamp<int64_t>(target, 0, size);
}

PAKSystem::PAKSystem() = default;
PAKSystem::~PAKSystem() = default;

std::string PAKSystem::ArchivePathOf(SchemeIndex index, const std::string &path, std::string *inner_name) {
  const std::string &base = BaseDirectory(index);
  size_t start = 0;
  if (!base.empty()) {
    // A path outside the base has no archive.
    if (path.compare(0, base.size(), base) != 0) return "";
    start = base.size();
    if (start < path.size() && path[start] == '/') ++start;
  }
  const size_t slash = path.find('/', start);
  // For example, with base "/g" and path "/g/data/levels/a.txt", start is 3 and the slash after
  // "data" gives archive "/g/data.pak" with inner name "levels/a.txt". A file directly in the base
  // has no such slash, so it has no archive.
  if (slash == std::string::npos || slash == start) return "";
  if (inner_name) *inner_name = LowerAscii(path.substr(slash + 1));
  return path.substr(0, slash) + ".pak";
}

const PakDirectory *PAKSystem::FindOrLoad(const std::string &archive_path) {
  auto found = archives_.find(archive_path);
  if (found != archives_.end()) return found->second.get();
  // Missing archives are not remembered: one may appear later in the run.
  File *file = Native::OpenFile(archive_path, MODE_READ);
  if (!file) return nullptr;
  ZT_PRINT("Opening PAK '%s'...", archive_path.c_str());
  auto directory = std::make_unique<PakDirectory>();
  const PakReadResult result = ReadPakDirectory(*file, file->size, *directory);
  delete file;
  if (result == PakReadResult::NameTooLong)
    ZT_LOG(ZT_LOG_WARNING, "File System ReadPAK: PAK has a file with too long name.");
  if (result == PakReadResult::EntryOutside)
    ZT_LOG(ZT_LOG_WARNING, "File System ReadPAK: PAK '%s' has a file outside the archive; ignoring the archive.",
           archive_path.c_str());
  // Damaged archives are not stored either, so they are opened and read again on each request.
  if (result != PakReadResult::Ok) return nullptr;
  // The directory stays loaded while the archive file itself is closed; each entry that is opened
  // later reopens the archive.
  return archives_.emplace(archive_path, std::move(directory)).first->second.get();
}

bool PAKSystem::FindEntry(SchemeIndex index, const std::string &path, PakEntry &entry, std::string &archive_path) {
  // A path naming a .pak file is answered by the disk alone and is never looked up inside an
  // archive.
  if (EndsWithPak(path)) return false;
  std::string name;
  archive_path = ArchivePathOf(index, path, &name);
  if (archive_path.empty()) return false;
  // The lock covers both loading and lookup, and the entry is copied out before the lock is
  // released.
  std::lock_guard<std::mutex> lock(archive_mutex_);
  const PakDirectory *directory = FindOrLoad(archive_path);
  if (!directory) return false;
  auto found = directory->entries.find(name);
  if (found == directory->entries.end()) return false;
  entry = found->second;
  return true;
}

bool PAKSystem::ArchiveExists(SchemeIndex index, const std::string &path) {
  PakEntry entry;
  std::string archive_path;
  return FindEntry(index, path, entry, archive_path);
}

File *PAKSystem::ArchiveOpen(SchemeIndex index, const std::string &path, OpenMode mode) {
  if (mode != MODE_READ) return nullptr;
  PakEntry entry;
  std::string archive_path;
  if (!FindEntry(index, path, entry, archive_path)) return nullptr;
  File *archive = Native::OpenFile(archive_path, MODE_READ);
  if (!archive) return nullptr;
  auto *file = new PAKFile(archive, entry.offset, entry.size);
  file->scheme = index;
  return file;
}

bool PAKSystem::ArchiveGetFileInfo(SchemeIndex index, const std::string &path, zt_file_info_t *info) {
  PakEntry entry;
  std::string archive_path;
  if (!info || !FindEntry(index, path, entry, archive_path)) return false;
  info->size = entry.size;
  info->modification_time = entry.modification_time;
  return true;
}

void PAKSystem::ArchiveFindFiles(SchemeIndex index, const std::string &virtual_dir, const std::string &native_dir,
                                 const std::vector<std::string> &wildcards, bool recursive,
                                 std::vector<std::string> &results) {
  // The directory inside the archive: native "<base>/data/levels/" lives in
  // data.pak under "levels/".
  std::string inner;
  // The added slash means a native directory that is the archive's own, such as "<base>/data",
  // splits to "data.pak" with an empty inner prefix, which lists the archive's top level.
  std::string probe = native_dir;
  if (!probe.empty() && probe.back() != '/') probe += '/';
  const std::string archive_path = ArchivePathOf(index, probe, &inner);
  if (archive_path.empty()) return;
  std::lock_guard<std::mutex> lock(archive_mutex_);
  const PakDirectory *directory = FindOrLoad(archive_path);
  if (!directory) return;

  std::string prefix = virtual_dir;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<const PakEntry *> matches;
  for (const auto &[key, entry] : directory->entries) {
    // Keys are lower-cased, and so is inner, so this prefix test ignores letter case.
    if (key.compare(0, inner.size(), inner) != 0) continue;
    const std::string remainder = key.substr(inner.size());
    const size_t last_slash = remainder.rfind('/');
    // Without recursion, an entry in a deeper folder inside the archive is skipped.
    if (last_slash != std::string::npos && !recursive) continue;
    const std::string leaf = last_slash == std::string::npos ? remainder : remainder.substr(last_slash + 1);
    for (const std::string &pattern : wildcards) {
      bool match;
      // A pattern such as "*.txt" is checked as a suffix against the lower-cased leaf, so a file
      // stored as "A.TXT" (key "a.txt") matches. Other patterns go to WildcardMatch.
      if (pattern == "*" || pattern == "*.*")
        match = true;
      else if (pattern.size() > 1 && pattern[0] == '*' && pattern.find('*', 1) == std::string::npos &&
               pattern[1] == '.')
        match = leaf.size() >= pattern.size() - 1 &&
                leaf.compare(leaf.size() - (pattern.size() - 1), std::string::npos, LowerAscii(pattern.substr(1))) == 0;
      else
        match = WildcardMatch(pattern.c_str(), leaf.c_str(), true);
      if (match) {
        matches.push_back(&entry);
        // One matching pattern is enough, so each entry is listed once however many patterns there
        // are.
        break;
      }
    }
  }
  // The map has no order; listings do, so they are the same on every run.
  std::sort(matches.begin(), matches.end(), [](const PakEntry *a, const PakEntry *b) { return a->name < b->name; });
  // Stored names keep their case. inner came from the same name lower-cased, so cutting
  // inner.size() characters removes exactly the prefix.
  for (const PakEntry *entry : matches) results.push_back(prefix + entry->name.substr(inner.size()));
}

bool PAKSystem::ArchiveClose(File *file) {
  // Files not flagged as archive entries are left for the caller to close.
  if (!file || !(file->flags & kFileFromArchive)) return false;
  delete file;
  return true;
}

size_t PAKSystem::LoadedArchiveCount() {
  std::lock_guard<std::mutex> lock(archive_mutex_);
  return archives_.size();
}

}  // namespace ZTFileSystem
