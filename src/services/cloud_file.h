// The simulated cloud's file, "user://simulated.cloud" (integers 32-bit
// little-endian):
//
//   16 bytes  "SIMULATED_CLOUD" and a NUL
//    4 bytes  entry count
//   per entry: the name, NUL-terminated; 4 bytes data length; the data
//
// Counts and lengths are checked against the bytes that remain before
// anything is allocated.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ZTOnline {

struct CloudEntry {
  std::string name;
  std::string data;
};

inline constexpr char kCloudMagic[16] = "SIMULATED_CLOUD";

bool HasCloudMagic(const std::string &bytes);
// False (and `entries` empty) for anything but a whole, well-formed file.
bool ParseCloudFile(const std::string &bytes, std::vector<CloudEntry> &entries);
std::string WriteCloudFile(const std::vector<CloudEntry> &entries);

}  // namespace ZTOnline
