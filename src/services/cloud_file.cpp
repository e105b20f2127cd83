/*
 * Reads and writes the simulated cloud's single file, which is a magic header followed by a count
 * and name/data entries. ParseCloudFile bounds every count and length by the bytes left before
 * reading or allocating, and it rejects trailing bytes. WriteCloudFile produces exactly that
 * layout.
 */
#include "services/cloud_file.h"

#include <cstring>

namespace ZTOnline {
namespace {

// Reads little-endian; the caller must already have checked that four bytes remain.
uint32_t Read32(const std::string &bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void Append32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char(uint8_t(value >> (8 * i)));
}

}  // namespace

bool HasCloudMagic(const std::string &bytes) {
  return bytes.size() >= sizeof kCloudMagic && memcmp(bytes.data(), kCloudMagic, sizeof kCloudMagic) == 0;
}

bool ParseCloudFile(const std::string &bytes, std::vector<CloudEntry> &entries) {
  entries.clear();
  if (!HasCloudMagic(bytes) || bytes.size() < sizeof kCloudMagic + 4) return false;
  size_t at = sizeof kCloudMagic;
  const uint32_t count = Read32(bytes, at);
  at += 4;
  // The smallest entry is an empty name and a length: five bytes.
  if (count > (bytes.size() - at) / 5) return false;
  // With 13 bytes left, at most two entries fit, so a larger count is refused before this reserve.
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t end = bytes.find('\0', at);
    // The NUL must be followed by at least four bytes for the length.
    if (end == std::string::npos || bytes.size() - end - 1 < 4) {
      entries.clear();
      return false;
    }
    CloudEntry entry;
    entry.name.assign(bytes, at, end - at);
    at = end + 1;
    const uint32_t length = Read32(bytes, at);
    at += 4;
    if (length > bytes.size() - at) {
      entries.clear();
      return false;
    }
    entry.data.assign(bytes, at, length);
    at += length;
    entries.push_back(std::move(entry));
  }
  if (at != bytes.size()) {  // trailing bytes: not a file we wrote
    entries.clear();
    return false;
  }
  return true;
}

std::string WriteCloudFile(const std::vector<CloudEntry> &entries) {
  std::string out(kCloudMagic, sizeof kCloudMagic);
  Append32(out, uint32_t(entries.size()));
  for (const CloudEntry &entry : entries) {
    // A name containing a NUL is written only up to that NUL, so the terminator stays unambiguous
    // for the reader.
    out.append(entry.name.c_str());  // a name ends at its first NUL
    out += '\0';
    Append32(out, uint32_t(entry.data.size()));
    out += entry.data;
  }
  return out;
}

}  // namespace ZTOnline
