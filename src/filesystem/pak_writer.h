// Writes PAK archives: a header, each file's bytes in the order added, then
// the directory. The same input gives the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "filesystem/pak_format.h"

namespace ZTFileSystem {

class PakWriter {
 public:
  explicit PakWriter(File &output);  // the file is written from its start

  // False (with error()) for a name that the engine could not look up, a
  // duplicate (ignoring case), or an archive past 4 GiB.
  bool Add(const std::string &name, const void *data, uint32_t size, uint32_t modification_time);
  bool Finish();  // directory and header; false when a write fell short

  const std::string &error() const { return error_; }
  const std::vector<PakEntry> &entries() const { return entries_; }

 private:
  bool WriteBytes(const void *data, uint32_t size);

  File &output_;
  uint64_t offset_ = kPakHeaderSize;
  std::vector<PakEntry> entries_;
  std::unordered_set<std::string, NameHash> keys_;
  std::string error_;
  bool failed_ = false;
};

// Whether a name can be stored: 1..510 path characters, "/" separated, no
// empty, "." or ".." component.
bool IsStorableName(const std::string &name, std::string *why);

// Builds a whole archive in memory (tests, benchmarks, seed corpora).
struct PakInput {
  std::string name;
  std::string data;
  uint32_t modification_time = 0;
};
std::vector<uint8_t> BuildPakBytes(const std::vector<PakInput> &inputs);

}  // namespace ZTFileSystem
