/*
 * Sends the log's file output through the engine's virtual file system. Each call opens the path,
 * writes the whole text, and closes the file before returning. Create truncates the file and
 * Append adds to its end. The same instance always comes back from LogFileSink.
 */
#include "filesystem/log_file.h"

#include "filesystem/file_system.h"

namespace ZTFileSystem {
namespace {

// Success means every byte of the text was written; a failed open gives false and writes nothing.
bool WriteAll(const std::string &path, const char *mode, const std::string &text) {
  zt_file_t *file = OpenFile(path.c_str(), mode);
  if (!file) return false;
  const bool written = WriteFile(text.data(), uint32_t(text.size()), file) == text.size();
  CloseFile(file);  // the line has reached the system: a crash cannot lose it
  return written;
}

}  // namespace

bool LogFile::Exists(const std::string &virtual_path) { return FileExists(virtual_path.c_str()); }
bool LogFile::Create(const std::string &virtual_path, const std::string &text) {
  // Mode "w" starts the file empty.
  return WriteAll(virtual_path, "w", text);
}
bool LogFile::Append(const std::string &virtual_path, const std::string &text) {
  // Mode "a" keeps what is there and adds the text at the end.
  return WriteAll(virtual_path, "a", text);
}
std::vector<std::string> LogFile::OpenFileNames() { return OpenFilePaths(); }

LogFile *LogFileSink() {
  // A function-local static, built on the first call; C++ makes that first construction
  // thread-safe.
  static LogFile sink;
  return &sink;
}

}  // namespace ZTFileSystem
