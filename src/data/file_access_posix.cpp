// Plain POSIX files for the host build (tests and tools).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "data/platform.h"

namespace ZTData {
namespace {

// SIZE_MAX means no fault. Tests lower it so that WriteAll stops after that many bytes and leaves
// the temporary file short.
std::atomic<size_t> g_fault_after{SIZE_MAX};

bool WriteAll(int fd, const char *bytes, size_t size) {
  const size_t fault = g_fault_after.load();
  size_t done = 0;
  while (done < size) {
    // Writes at most 1 MiB per call. With a fault at 1,500,000 bytes of 3,000,000, the first chunk
    // is 1,048,576 bytes and the second is cut to 451,424; on the next pass done has reached the
    // fault, so the write fails.
    size_t chunk = size - done < (1u << 20) ? size - done : (1u << 20);
    if (fault != SIZE_MAX) {
      if (done >= fault) return false;
      if (chunk > fault - done) chunk = fault - done;
    }
    ssize_t n = write(fd, bytes + done, chunk);
    // An interrupted write is retried, and zero bytes or an error fails the save.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

class PosixFileAccess : public FileAccess {
 public:
  bool ReadWholeFile(const char *path, std::string &bytes) override {
    if (!path || !*path) return false;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat info;
    // Directories and other files that are not regular files are refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      return false;
    }
    // The buffer is sized by fstat when the file is opened, so content appended after that is not
    // read.
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
    bytes.resize(done);  // a file that shrank while read gives what was there
    return true;
  }

  WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override {
    if (!path || !*path) return WriteStatus::OpenFailed;
    // The process id and a per-process counter keep temporary names distinct between threads and
    // between processes that save the same path.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return WriteStatus::OpenFailed;
    // The data is synced before the rename makes it visible, and close is checked even when
    // writing already failed.
    bool ok = WriteAll(fd, static_cast<const char *>(bytes), size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // Any failure removes the temporary file and leaves `path` unchanged. On success, rename
    // replaces the target in one step.
    if (!ok || rename(temporary.c_str(), path) != 0) {
      unlink(temporary.c_str());
      return WriteStatus::WriteFailed;
    }
    return WriteStatus::Ok;
  }
};

}  // namespace

FileAccess &NativeFileAccess() {
  static PosixFileAccess access;
  return access;
}

void SetNativeWriteFaultAfter(size_t bytes) { g_fault_after.store(bytes); }

}  // namespace ZTData
