/*
 * Default bodies of the System operations. Close destroys the File and reports success; every
 * other operation answers false or nullptr, so a file system overrides only what its scheme
 * supports and callers treat the rest as unsupported.
 */
#include "filesystem/system.h"

namespace ZTFileSystem {

// Close takes ownership: the File is deleted here, so the caller must not touch the pointer after
// this call.
bool System::Close(File *file) {
  delete file;
  return true;
}
// Each of these answers "unsupported" and has no side effects, whatever index or path is given.
bool System::CreateDir(SchemeIndex, const std::string &) { return false; }
bool System::CreateBaseDir(SchemeIndex) { return false; }
bool System::DeleteDir(SchemeIndex, const std::string &, bool) { return false; }
bool System::RemoveFile(SchemeIndex, const std::string &) { return false; }
bool System::Exists(SchemeIndex, const std::string &) { return false; }
bool System::FindFiles(SchemeIndex, const std::string &, const std::string &, const std::vector<std::string> &, int,
                       std::vector<std::string> &) {
  return false;
}
bool System::GetFileInfo(SchemeIndex, const std::string &, zt_file_info_t *) { return false; }
bool System::IsMounted() { return false; }
bool System::Reserved() { return false; }
bool System::Mount(int) { return false; }
// A null File is the signal that the scheme cannot open files at all.
File *System::Open(SchemeIndex, const std::string &, OpenMode) { return nullptr; }
bool System::Unmount(int) { return false; }
bool System::Replace(SchemeIndex, const std::string &, const std::string &) { return false; }

}  // namespace ZTFileSystem
