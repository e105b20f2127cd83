#include "filesystem/system.h"

namespace ZTFileSystem {

bool System::Close(File *file) {
  delete file;
  return true;
}
bool System::CreateDir(int, const std::string &) { return false; }
bool System::CreateBaseDir(int) { return false; }
bool System::DeleteDir(int, const std::string &, bool) { return false; }
bool System::RemoveFile(int, const std::string &) { return false; }
bool System::Exists(int, const std::string &) { return false; }
bool System::FindFiles(int, const std::string &, const std::string &, const std::vector<std::string> &, int,
                       std::vector<std::string> &) {
  return false;
}
bool System::GetFileInfo(int, const std::string &, zt_file_info_t *) { return false; }
bool System::IsMounted() { return false; }
bool System::Reserved() { return false; }
bool System::Mount(int) { return false; }
File *System::Open(int, const std::string &, OpenMode) { return nullptr; }
bool System::Unmount(int) { return false; }
bool System::Replace(int, const std::string &, const std::string &) { return false; }

}  // namespace ZTFileSystem
