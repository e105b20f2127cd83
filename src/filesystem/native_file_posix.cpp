// POSIX files for the host build: the same behaviour as the Windows files, so
// portable code and the tools are tested natively.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "filesystem/platform.h"

namespace ZTFileSystem::Native {
namespace {

class PosixFile : public File {
 public:
  // Takes ownership of the descriptor; the destructor closes it.
  explicit PosixFile(int descriptor) : descriptor_(descriptor) {}
  ~PosixFile() override { close(descriptor_); }
  // Read-only files report success without syncing; writable ones wait until fsync pushes the data
  // to the device.
  bool Flush() override { return !writable || fsync(descriptor_) == 0; }
  // A failing lseek returns -1, which passes through unchanged.
  int64_t Position() override { return int64_t(lseek(descriptor_, 0, SEEK_CUR)); }
  uint32_t Read(void *buffer, uint32_t bytes) override {
    uint32_t total = 0;
    while (total < bytes) {
      // The loop gathers short reads until the request is met. End of file (0) or any error (-1,
      // including EINTR) ends it and returns the bytes read so far.
      ssize_t n = read(descriptor_, static_cast<char *>(buffer) + total, bytes - total);
      if (n <= 0) break;
      total += uint32_t(n);
    }
    return total;
  }
  void Seek(int64_t distance, int origin) override {
    // The result of lseek is ignored, so a seek that fails leaves the position where it was.
    lseek(descriptor_, off_t(distance),
          origin == SEEK_FROM_START ? SEEK_SET
          : origin == SEEK_FROM_END ? SEEK_END
                                    : SEEK_CUR);
  }
  uint32_t Write(const void *buffer, uint32_t bytes) override {
    uint32_t total = 0;
    while (total < bytes) {
      // Partial writes are continued the same way. A count below the request means the write
      // stopped on an error.
      ssize_t n = write(descriptor_, static_cast<const char *>(buffer) + total, bytes - total);
      if (n <= 0) break;
      total += uint32_t(n);
    }
    return total;
  }

 private:
  int descriptor_;
};

}  // namespace

File *OpenFile(const std::string &path, OpenMode mode) {
  // A directory could be opened read-only with open(), so it is rejected first.
  if (path.empty() || IsDirectory(path)) return nullptr;
  // Append uses O_CREAT without O_APPEND: the file is positioned at its end once, below, and later
  // seeks still move where writes land.
  int flags = mode == MODE_READ ? O_RDONLY : mode == MODE_WRITE ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_CREAT;
  // O_CLOEXEC keeps the descriptor out of child processes; 0644 applies to newly created files
  // only, and the process umask still narrows it.
  int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  auto *file = new PosixFile(descriptor);
  struct stat status {};
  // If fstat fails, size keeps the default value File gives it.
  if (fstat(descriptor, &status) == 0) file->size = int64_t(status.st_size);
  file->writable = mode != MODE_READ;
  if (mode == MODE_APPEND) file->Seek(0, SEEK_FROM_END);
  return file;
}

bool CreateOneDirectory(const std::string &path, bool everyone_access) {
  // The umask also applies here. A directory that already exists still counts as success, through
  // the check below.
  if (mkdir(path.c_str(), everyone_access ? 0777 : 0755) == 0) return true;
  return IsDirectory(path);
}

bool RemoveEmptyDirectory(const std::string &path) { return rmdir(path.c_str()) == 0; }
// unlink would fail on a directory anyway; the check makes that case explicit.
bool RemoveFile(const std::string &path) { return !IsDirectory(path) && unlink(path.c_str()) == 0; }

bool IsRegularFile(const std::string &path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectory(const std::string &path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListDirectory(const std::string &path, std::vector<DirectoryEntry> &entries) {
  // An empty path lists the current directory.
  DIR *directory = opendir(path.empty() ? "." : path.c_str());
  if (!directory) return false;
  while (dirent *entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string full = path;
    if (!full.empty() && full.back() != '/') full += '/';
    // Each entry is stat'ed by its full path to tell directories apart, at the cost of one stat
    // per entry.
    entries.push_back({name, IsDirectory(full + name)});
  }
  closedir(directory);
  return true;
}

bool FileStatus(const std::string &path, zt_file_info_t *info) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return false;
  info->size = int64_t(status.st_size);
  // The creation time comes from st_ctime, the time of the last status change. All three times are
  // truncated to 32 bits.
  info->creation_time = uint32_t(status.st_ctime);
  info->modification_time = uint32_t(status.st_mtime);
  info->access_time = uint32_t(status.st_atime);
  return true;
}

bool ReplaceAtomically(const std::string &from, const std::string &to) {
  // rename replaces the target in one step when both names are on the same file system.
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  // The rename itself reaches the disk with its directory.
  const size_t slash = to.rfind('/');
  // Examples: "save.dat" syncs ".", "/x" syncs "/", and "a/b/c" syncs "a/b".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    // The result of the directory sync is ignored; once the rename has happened the call reports
    // success.
    fsync(descriptor);
    close(descriptor);
  }
  return true;
}

unsigned ProcessId() { return unsigned(getpid()); }

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink does not add a terminating NUL, so the string is built from the returned length.
  // /proc/self/exe is specific to Linux.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  return std::string(buffer, size_t(n));
}

std::string DocumentsFolder() {
  const char *home = getenv("HOME");
  if (!home || !*home) return "";
  std::string folder = std::string(home) + "/Documents";
  // The folder is returned only if it already exists; it is never created.
  return IsDirectory(folder) ? folder : "";
}

std::string ApplicationDataFolder() {
  // Created when missing, as the Windows shell does when asked for it.
  std::string folder;
  const char *data = getenv("XDG_DATA_HOME");
  const char *home = getenv("HOME");
  if (data && *data)
    folder = data;
  else if (home && *home)
    folder = std::string(home) + "/.local/share";
  else
    return "";
  // The search starts at index 1 so a leading "/" never yields an empty prefix.
  // "/home/u/.local/share" creates "/home", "/home/u", "/home/u/.local" and then the whole path.
  // Failures are ignored and the final check decides.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    CreateOneDirectory(folder.substr(0, slash), false);
    if (slash == std::string::npos) break;
  }
  return IsDirectory(folder) ? folder : "";
}

// This build offers neither a shell launch nor a file dialog: they always return false and "".
bool OpenWithShell(const std::string &) { return false; }
std::string FileSelectDialog(const std::string &, const std::string &, bool) { return ""; }

}  // namespace ZTFileSystem::Native
