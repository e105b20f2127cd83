// Hostile PAK archives: the directory reader, then reads and seeks inside
// every entry it accepted. No entry may make a read leave the archive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filesystem/memory_system.h"
#include "filesystem/pak_format.h"
#include "filesystem/pak_system.h"

using namespace ZTFileSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MemoryFile archive;
  if (size) archive.Write(data, uint32_t(size));
  PakDirectory directory;
  if (ReadPakDirectory(archive, int64_t(size), directory) != PakReadResult::Ok) return 0;
  if (directory.archive_size != size) __builtin_trap();

  int checked = 0;
  for (const auto &[key, entry] : directory.entries) {
    if (++checked > 16) break;
    if (uint64_t(entry.offset) + entry.size > size) __builtin_trap();
    auto *copy = new MemoryFile;
    copy->Write(data, uint32_t(size));
    PAKFile file(copy, entry.offset, entry.size);
    std::vector<uint8_t> buffer(size_t(entry.size) + 8);
    // The whole entry, then seeks driven by the archive's own bytes.
    const uint32_t n = file.Read(buffer.data(), uint32_t(buffer.size()));
    if (n != entry.size || memcmp(buffer.data(), data + entry.offset, n) != 0) __builtin_trap();
    for (size_t i = 0; i + 9 <= size && i < 64; i += 9) {
      int64_t distance;
      memcpy(&distance, data + i, 8);
      file.Seek(distance, data[i + 8] % 3);
      const int64_t position = file.Position();
      if (position < 0 || position > int64_t(entry.size)) __builtin_trap();
      const uint32_t got = file.Read(buffer.data(), 8);
      if (got > entry.size - uint64_t(position) ||
          (got && memcmp(buffer.data(), data + entry.offset + position, got) != 0))
        __builtin_trap();
    }
  }
  return 0;
}
