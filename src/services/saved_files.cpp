/*
 * Reads, saves and sets aside whole service files through the engine's file layer. Unreadable
 * files are copied aside before removal, and saves replace the file through an atomic write.
 */
#include "services/saved_files.h"

#include <cstdio>

#include "data/file_access.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"

namespace ZTOnline {

ReadState ReadSavedFile(const char *path, std::string &bytes) {
  bytes.clear();
  if (!ZTFileSystem::FileExists(path)) return ReadState::Missing;
  // A file that exists but cannot be read counts as read and empty: it is
  // then set aside as damaged rather than silently replaced.
  if (!ZTData::Files().ReadWholeFile(path, bytes)) bytes.clear();
  return ReadState::Read;
}

bool SetAsideDamagedFile(const char *path, const std::string &bytes, const char *why) {
  // Tries the names .damaged-1 to .damaged-999 and skips those that exist. For example, with -1
  // and -2 taken, the copy goes to -3. The first free name whose save fails ends the search.
  for (int n = 1; n < 1000; ++n) {
    char aside[600];
    snprintf(aside, sizeof aside, "%s.damaged-%d", path, n);
    if (ZTFileSystem::FileExists(aside)) continue;
    if (ZTFileSystem::SaveWholeFile(aside, bytes.data(), bytes.size()) != ZTFileSystem::SaveResult::Ok) break;
    // The original is removed only after its copy saved successfully.
    ZTFileSystem::DeleteFile(path);
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "File '%s' could not be read (%s). It was set aside as '%s'.", path, why,
                            aside);
    return true;
  }
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                          "File '%s' could not be read (%s) and could not be set aside. It is kept and not saved over.",
                          path, why);
  return false;
}

bool SaveWhole(const char *path, const std::string &bytes) {
  return ZTData::Files().WriteFileAtomically(path, bytes.data(), bytes.size()) == ZTData::WriteStatus::Ok;
}

}  // namespace ZTOnline
