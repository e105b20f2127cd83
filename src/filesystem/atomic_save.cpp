/*
 * Saves whole files through a System. SaveAtomically writes the bytes to a uniquely named
 * temporary beside the target and flushes and closes it. It then asks the System to replace the
 * target with it, removing the temporary if any step fails. SaveWhole writes straight into the
 * target instead. PlainNativeFiles supplies a System over native files, and SetSaveFaultAfter
 * sets, through an atomic, a byte count past which WriteAll reports failure.
 */
#include "filesystem/atomic_save.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "filesystem/platform.h"

namespace ZTFileSystem {
namespace {

std::atomic<size_t> g_fault_after{SIZE_MAX};

// Plain native files: the index is ignored, the path used as given.
class PlainSystem : public System {
 public:
  File *Open(SchemeIndex, const std::string &path, OpenMode mode) override { return Native::OpenFile(path, mode); }
  bool RemoveFile(SchemeIndex, const std::string &path) override { return Native::RemoveFile(path); }
  bool Exists(SchemeIndex, const std::string &path) override { return Native::IsRegularFile(path); }
  bool Replace(SchemeIndex, const std::string &from, const std::string &to) override {
    return Native::ReplaceAtomically(from, to);
  }
};

bool WriteAll(File &file, const void *bytes, size_t size) {
  const size_t fault = g_fault_after.load();
  const auto *data = static_cast<const char *>(bytes);
  // Chunks of at most 2^30 bytes fit the uint32_t count Write takes. With a fault count set, a
  // chunk stops at it. For example, a fault of 100 on a 300-byte write writes 100 bytes and then
  // returns false.
  for (size_t done = 0; done < size;) {
    size_t step = std::min<size_t>(size - done, 1u << 30);
    if (fault != SIZE_MAX) {
      if (done >= fault) return false;
      step = std::min(step, fault - done);
    }
    // Files write everything they are given or report a failure (a full
    // disk) with less.
    if (file.Write(data + done, uint32_t(step)) != step) return false;
    done += step;
  }
  return true;
}

}  // namespace

std::string TemporaryPathBeside(const std::string &path) {
  static std::atomic<unsigned> counter{0};
  // The process id and a per-process counter keep temporaries for one path apart, within and
  // across processes.
  return path + kTemporarySuffix + std::to_string(Native::ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
}

SaveResult SaveAtomically(System &system, SchemeIndex index, const std::string &path, const void *bytes, size_t size) {
  if (path.empty() || (size > 0 && !bytes)) return SaveResult::OpenFailed;
  const std::string temporary = TemporaryPathBeside(path);
  File *out = system.Open(index, temporary, MODE_WRITE);
  if (!out) return SaveResult::OpenFailed;
  bool ok = WriteAll(*out, bytes, size);
  ok = ok && out->Flush();  // on the disk before it replaces anything
  // Closed whatever the outcome, before Replace moves the file.
  system.Close(out);
  ok = ok && system.Replace(index, temporary, path);
  // On any failure the target is not replaced by this call and the temporary is deleted.
  if (!ok) system.RemoveFile(index, temporary);
  return ok ? SaveResult::Ok : SaveResult::WriteFailed;
}

bool CanSaveBeside(System &system, SchemeIndex index, const std::string &path) {
  const std::string probe = TemporaryPathBeside(path);
  File *file = system.Open(index, probe, MODE_WRITE);
  if (!file) return false;
  system.Close(file);
  // True only shows that a file could be created beside path; the probe is deleted again.
  system.RemoveFile(index, probe);
  return true;
}

SaveResult System::SaveWhole(SchemeIndex index, const std::string &path, const void *bytes, size_t size) {
  if (size > 0 && !bytes) return SaveResult::OpenFailed;
  File *out = Open(index, path, MODE_WRITE);
  if (!out) return SaveResult::OpenFailed;
  bool ok = WriteAll(*out, bytes, size);
  // Flush runs even after a failed write, and the file is closed either way.
  ok = out->Flush() && ok;
  Close(out);
  return ok ? SaveResult::Ok : SaveResult::WriteFailed;
}

System &PlainNativeFiles() {
  static PlainSystem system;
  return system;
}

void SetSaveFaultAfter(size_t bytes) { g_fault_after.store(bytes); }

}  // namespace ZTFileSystem
