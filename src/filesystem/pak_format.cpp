/*
 * Parses and serialises the PAK header and directory. ReadPakDirectory checks the 16-byte header
 * against the real file size. It then walks the directory through a DirectoryReader that buffers
 * the bytes from the directory offset to the archive's end, and builds a map keyed by lower-cased
 * names. EncodePakDirectory and EncodePakHeader produce the same layouts for a writer. The writer
 * has to write the header last, because it holds the directory offset and the total size.
 */
#include "filesystem/pak_format.h"

#include <algorithm>
#include <cstring>

#include "filesystem/virtual_path.h"

namespace ZTFileSystem {
namespace {

// Sequential reads of the directory through a window, so a directory of
// 100,000 entries costs a few large reads rather than two per entry.
class DirectoryReader {
 public:
  // `limit` caps how many bytes may be read from the file's current position; ReadPakDirectory
  // passes the span from the directory offset to the archive's end.
  DirectoryReader(File &file, uint64_t limit) : file_(file), remaining_in_file_(limit) {}

  // Up to `wanted` bytes starting at the read position, without consuming.
  size_t Peek(size_t wanted, const uint8_t *&bytes) {
    if (available() < wanted) Fill(wanted);
    // The pointer stays valid only until the next Peek or Read32 that has to refill, because Fill
    // shifts and resizes the buffer.
    bytes = buffer_.data() + position_;
    // Fewer than `wanted` bytes come back only when the limit or the file has run out.
    return std::min(wanted, available());
  }
  void Skip(size_t n) { position_ += std::min(n, available()); }
  bool Read32(uint32_t &value) {
    const uint8_t *bytes;
    if (Peek(4, bytes) < 4) return false;
    value = ReadLittleEndian32(bytes);
    Skip(4);
    return true;
  }

 private:
  size_t available() const { return buffer_.size() - position_; }
  void Fill(size_t wanted) {
    // Dropping consumed bytes first keeps the buffer from growing to hold the whole directory.
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(position_));
    position_ = 0;
    // Each read asks for at least 64 KiB, or for more when a single request needs more.
    const size_t chunk = std::max<size_t>(wanted, 1 << 16);
    while (buffer_.size() < wanted && remaining_in_file_ > 0) {
      const size_t n = size_t(std::min<uint64_t>(chunk, remaining_in_file_));
      const size_t old = buffer_.size();
      buffer_.resize(old + n);
      const uint32_t got = file_.Read(buffer_.data() + old, uint32_t(n));
      buffer_.resize(old + got);
      remaining_in_file_ -= got;
      // A short read means the file ended early, so no further read is attempted.
      if (got < n) {
        remaining_in_file_ = 0;
        break;
      }
    }
  }

  File &file_;
  uint64_t remaining_in_file_;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
};

}  // namespace

uint32_t ReadLittleEndian32(const uint8_t *bytes) {
  // Bytes 78 56 34 12 give 0x12345678; WriteLittleEndian32 below is its exact inverse.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLittleEndian32(uint8_t *bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

PakReadResult ReadPakDirectory(File &archive, int64_t file_size, PakDirectory &directory) {
  uint8_t header[kPakHeaderSize];
  archive.Seek(0, SEEK_FROM_START);
  if (archive.Read(header, 8) < 8 || memcmp(header, kPakMagic, 8) != 0) return PakReadResult::NotAnArchive;
  if (archive.Read(header + 8, 8) < 8) return PakReadResult::NotAnArchive;
  directory.directory_offset = ReadLittleEndian32(header + 8);
  directory.archive_size = ReadLittleEndian32(header + 12);
  // The stored size must equal the real size, so a truncated file, or one with bytes appended, is
  // refused.
  if (file_size < 0 || int64_t(directory.archive_size) != file_size) return PakReadResult::NotAnArchive;
  if (directory.directory_offset > directory.archive_size) return PakReadResult::NotAnArchive;

  archive.Seek(directory.directory_offset, SEEK_FROM_START);
  DirectoryReader reader(archive, directory.archive_size - directory.directory_offset);
  uint32_t count;
  if (!reader.Read32(count)) return PakReadResult::NotAnArchive;
  directory.entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *bytes;
    // 511 bytes hold a 510-character name plus its NUL. Finding no NUL in that window, or before
    // the data ends, gives NameTooLong.
    const size_t n = reader.Peek(kPakNameWindow, bytes);
    const void *terminator = memchr(bytes, 0, n);
    if (!terminator) return PakReadResult::NameTooLong;
    PakEntry entry;
    const size_t length = size_t(static_cast<const uint8_t *>(terminator) - bytes);
    entry.name.assign(reinterpret_cast<const char *>(bytes), length);
    reader.Skip(length + 1);
    if (!reader.Read32(entry.offset) || !reader.Read32(entry.size) || !reader.Read32(entry.modification_time) ||
        !reader.Read32(entry.fourth))
      return PakReadResult::NotAnArchive;
    // The sum is done in 64 bits, so offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and is
    // caught rather than wrapping to 0x10.
    if (uint64_t(entry.offset) + entry.size > directory.archive_size) return PakReadResult::EntryOutside;
    // emplace leaves an existing key alone, so of two names that differ only in letter case, the
    // first one wins.
    directory.entries.emplace(LowerAscii(entry.name), std::move(entry));
  }
  return PakReadResult::Ok;
}

std::vector<uint8_t> EncodePakDirectory(const std::vector<PakEntry> &entries) {
  // For example, one entry named "a" yields 4 + 2 + 16 = 22 bytes: the count, the name with its
  // NUL, then four 32-bit values.
  std::vector<uint8_t> bytes(4);
  WriteLittleEndian32(bytes.data(), uint32_t(entries.size()));
  for (const PakEntry &entry : entries) {
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
    bytes.push_back(0);
    uint8_t values[16];
    WriteLittleEndian32(values, entry.offset);
    WriteLittleEndian32(values + 4, entry.size);
    WriteLittleEndian32(values + 8, entry.modification_time);
    WriteLittleEndian32(values + 12, entry.fourth);
    bytes.insert(bytes.end(), values, values + 16);
  }
  return bytes;
}

void EncodePakHeader(uint8_t header[kPakHeaderSize], uint32_t directory_offset, uint32_t archive_size) {
  memcpy(header, kPakMagic, 8);
  WriteLittleEndian32(header + 8, directory_offset);
  WriteLittleEndian32(header + 12, archive_size);
}

}  // namespace ZTFileSystem
