// The protected database file: an XML text scrambled with a fixed key and
// guarded by a checksum, so that save files are not edited by hand.
//
//   offset 0   14 bytes  "MAPLE_GROVE_9" and a NUL
//   offset 14   4 bytes  payload length N, signed, little-endian
//   offset 18   4 bytes  checksum, little-endian
//   offset 22   N bytes  payload: stored[i] = plain[i] - key[i % 13] - i (8 bits)
//
// The checksum is the wrapping 32-bit sum of i * stored[i], stored[i] taken
// as a signed byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ZTData {

inline constexpr char kProtectedKey[] = "MAPLE_GROVE_9";
inline constexpr size_t kProtectedKeyLength = 13;
inline constexpr size_t kProtectedMarkerSize = 14;  // the key and its NUL
inline constexpr size_t kProtectedLengthOffset = 14;
inline constexpr size_t kProtectedChecksumOffset = 18;
inline constexpr size_t kProtectedHeaderSize = 22;
static_assert(sizeof(kProtectedKey) == kProtectedMarkerSize);
static_assert(kProtectedLengthOffset == kProtectedMarkerSize);
static_assert(kProtectedChecksumOffset == kProtectedLengthOffset + 4);
static_assert(kProtectedHeaderSize == kProtectedChecksumOffset + 4);

// At least a header long and starting with the marker.
bool IsProtectedFile(const void *bytes, size_t size);

// Unscrambles a protected file into `plain`. False (and `plain` untouched)
// when the length field disagrees with the file size or the checksum fails.
bool UnprotectFile(const void *bytes, size_t size, std::string &plain);

// The protected file holding `plain`; false when the text is too long for
// the length field.
bool ProtectText(const void *plain, size_t size, std::string &file);

uint32_t ProtectedChecksum(const uint8_t *stored, size_t size);

}  // namespace ZTData
