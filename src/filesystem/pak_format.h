// The PAK archive format: an 8-byte magic "PAK\0V11\0", the directory offset
// and the archive's total size (unsigned 32-bit little-endian), file data,
// and a directory of N entries, each a NUL-terminated name (at most 510
// characters, "/" separators) followed by data offset, size, modification
// time (seconds since 1970) and a fourth value the reader keeps but ignores.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/name_hash.h"
#include "filesystem/system.h"

namespace ZTFileSystem {

constexpr uint8_t kPakMagic[8] = {'P', 'A', 'K', 0, 'V', '1', '1', 0};
constexpr uint32_t kPakHeaderSize = 16;
constexpr size_t kPakMaxNameLength = 510;
constexpr size_t kPakNameWindow = 511;  // bytes examined for a name's terminator

struct PakEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t modification_time = 0;
  uint32_t fourth = 0;
  std::string name;  // as stored
};

// The engine's name hash, for the directory's map.
struct NameHash {
  size_t operator()(const std::string &text) const { return ZTBase::NameHash(text.data(), text.size()); }
};

struct PakDirectory {
  uint32_t directory_offset = 0;
  uint32_t archive_size = 0;
  // Keyed by the lower-cased name; of two names differing only in letter
  // case the first one stays.
  std::unordered_map<std::string, PakEntry, NameHash> entries;
};

enum class PakReadResult { Ok, NotAnArchive, NameTooLong, EntryOutside };

// Reads the header and directory of an archive of `file_size` bytes. An
// entry whose data would run past the archive's end makes the whole archive
// damaged: its reader could otherwise be steered outside the file.
PakReadResult ReadPakDirectory(File &archive, int64_t file_size, PakDirectory &directory);

// Serialises a directory for a writer (entries in the order given). Returns
// the bytes of the directory block (count, then entries).
std::vector<uint8_t> EncodePakDirectory(const std::vector<PakEntry> &entries);
void EncodePakHeader(uint8_t header[kPakHeaderSize], uint32_t directory_offset, uint32_t archive_size);

uint32_t ReadLittleEndian32(const uint8_t *bytes);
void WriteLittleEndian32(uint8_t *bytes, uint32_t value);

}  // namespace ZTFileSystem
