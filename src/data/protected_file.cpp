/*
 * Reads and writes the protected save format. ProtectText scrambles each byte by subtracting a key
 * byte and its position, then writes the marker, the length and the checksum in front of it.
 * UnprotectFile checks the marker, the exact length and the checksum while it reverses the
 * scramble. The checksum covers the scrambled bytes, so both directions compute it the same way.
 * Header integers are little-endian on every host.
 */
#include "data/protected_file.h"

#include <cstring>
#include <limits>

namespace ZTData {
namespace {

uint32_t ReadLittle32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLittle32(uint8_t *p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

}  // namespace

bool IsProtectedFile(const void *bytes, size_t size) {
  return bytes && size >= kProtectedHeaderSize && memcmp(bytes, kProtectedKey, kProtectedMarkerSize) == 0;
}

uint32_t ProtectedChecksum(const uint8_t *stored, size_t size) {
  uint32_t sum = 0;
  // Each byte is sign-extended before the multiply: 0xFF at position 3 adds 3 * -1, which wraps to
  // 0xFFFFFFFD. Position 0 never contributes.
  for (size_t i = 0; i < size; ++i) sum += uint32_t(i) * uint32_t(int32_t(int8_t(stored[i])));
  return sum;
}

bool UnprotectFile(const void *bytes, size_t size, std::string &plain) {
  if (!IsProtectedFile(bytes, size)) return false;
  const uint8_t *file = static_cast<const uint8_t *>(bytes);
  const int32_t length = int32_t(ReadLittle32(file + kProtectedLengthOffset));
  const uint32_t checksum = ReadLittle32(file + kProtectedChecksumOffset);
  // The length is read as signed, and a negative value or one that differs from the file size
  // rejects the file. The 64-bit comparison cannot overflow.
  if (length < 0 || uint64_t(size) != kProtectedHeaderSize + uint64_t(length)) return false;
  const uint8_t *stored = file + kProtectedHeaderSize;
  std::string text(size_t(length), '\0');
  uint32_t sum = 0;
  for (size_t i = 0; i < size_t(length); ++i) {
    sum += uint32_t(i) * uint32_t(int32_t(int8_t(stored[i])));
    // Reverses the scramble in 8-bit arithmetic: stored byte 0x10 at position 20 with key byte k
    // becomes (0x10 + k + 20) mod 256.
    text[i] = char(uint8_t(stored[i] + uint8_t(kProtectedKey[i % kProtectedKeyLength]) + uint8_t(i)));
  }
  if (sum != checksum) return false;
  plain.swap(text);
  return true;
}

bool ProtectText(const void *plain, size_t size, std::string &file) {
  // Keeps the header plus the payload within int32, so the length field never reads back as
  // negative.
  if (size > size_t(std::numeric_limits<int32_t>::max()) - kProtectedHeaderSize) return false;
  std::string out(kProtectedHeaderSize + size, '\0');
  uint8_t *bytes = reinterpret_cast<uint8_t *>(out.data());
  memcpy(bytes, kProtectedKey, kProtectedMarkerSize);
  const uint8_t *text = static_cast<const uint8_t *>(plain);
  uint8_t *stored = bytes + kProtectedHeaderSize;
  for (size_t i = 0; i < size; ++i)
    stored[i] = uint8_t(text[i] - uint8_t(kProtectedKey[i % kProtectedKeyLength]) - uint8_t(i));
  WriteLittle32(bytes + kProtectedLengthOffset, uint32_t(size));
  WriteLittle32(bytes + kProtectedChecksumOffset, ProtectedChecksum(stored, size));
  file.swap(out);
  return true;
}

}  // namespace ZTData
