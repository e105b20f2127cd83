// Native Windows files: UTF-8 paths converted to UTF-16.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "data/platform.h"

namespace ZTData {
namespace {

std::atomic<size_t> g_fault_after{SIZE_MAX};

// Converts in two passes: the first asks for the length including the terminator, the second fills
// the buffer, and the terminator is then dropped from the size. A failed conversion gives an empty
// string.
std::wstring Wide(const char *utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(size_t(n - 1));
  return wide;
}

// Uses the same fault rule as the POSIX writer, with chunks of at most 1 MiB cut short at the
// fault size. A call that writes nothing counts as a failure.
bool WriteAll(HANDLE file, const char *bytes, size_t size) {
  const size_t fault = g_fault_after.load();
  size_t done = 0;
  while (done < size) {
    size_t chunk = size - done < (1u << 20) ? size - done : (1u << 20);
    if (fault != SIZE_MAX) {
      if (done >= fault) return false;
      if (chunk > fault - done) chunk = fault - done;
    }
    DWORD written = 0;
    if (!WriteFile(file, bytes + done, DWORD(chunk), &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

class Win32FileAccess : public FileAccess {
 public:
  bool ReadWholeFile(const char *path, std::string &bytes) override {
    if (!path || !*path) return false;
    // Read and write sharing let a file that another handle holds open still be read.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
      CloseHandle(file);
      return false;
    }
    bytes.resize(size_t(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
      // ReadFile takes a DWORD count, so reads go in pieces of at most 1 GiB.
      DWORD want = bytes.size() - done < (1u << 30) ? DWORD(bytes.size() - done) : DWORD(1u << 30);
      DWORD got = 0;
      if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    CloseHandle(file);
    // Trims the buffer to the bytes actually read when the file shrank or a read failed.
    bytes.resize(done);
    return true;
  }

  WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override {
    if (!path || !*path) return WriteStatus::OpenFailed;
    const std::wstring target = Wide(path);
    static std::atomic<unsigned> counter{0};
    // The temporary name comes from the process id and a counter, so concurrent saves of one
    // target do not collide.
    const std::wstring temporary =
        target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1));
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WriteStatus::OpenFailed;
    // The buffers are flushed before the move, so the content is on disk when it replaces the
    // target.
    bool ok = WriteAll(file, static_cast<const char *>(bytes), size) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    // MOVEFILE_REPLACE_EXISTING overwrites the old file, and WRITE_THROUGH returns only after the
    // move is flushed. On any failure the temporary file is deleted and the target stays as it
    // was.
    if (!ok || !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(temporary.c_str());
      return WriteStatus::WriteFailed;
    }
    return WriteStatus::Ok;
  }
};

}  // namespace

FileAccess &NativeFileAccess() {
  static Win32FileAccess access;
  return access;
}

void SetNativeWriteFaultAfter(size_t bytes) { g_fault_after.store(bytes); }

}  // namespace ZTData
