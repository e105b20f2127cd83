/*
 * Builds PAK archives. PakWriter first writes a placeholder header, then each added file's bytes
 * in turn while recording its entry. Finish appends the directory and rewrites the header with the
 * directory offset and the total size, so it must come after the last Add. A failed write sets a
 * flag that makes every later write fail. BuildPakBytes runs the whole sequence into a memory
 * file.
 */
#include "filesystem/pak_writer.h"

#include <algorithm>
#include <cstring>

#include "filesystem/memory_system.h"
#include "filesystem/virtual_path.h"

namespace ZTFileSystem {

bool IsStorableName(const std::string &name, std::string *why) {
  auto fail = [&](const char *reason) {
    if (why) *why = reason;
    return false;
  };
  if (name.empty()) return fail("the name is empty");
  if (name.size() > kPakMaxNameLength) return fail("the name is longer than 510 characters");
  for (char c : name)
    if (!IsPathCharacter(c)) return fail("the name has a character outside A-Z a-z 0-9 space ( ) - . @ _ /");
  size_t start = 0;
  // Every "/"-separated component is checked, including the one after a trailing slash: "a/b/"
  // ends in an empty component, and "a//b" has one in the middle.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(start, slash - start);
    // Any component containing "..", even "a..b", is refused.
    if (part.empty() || part == "." || part.find("..") != std::string::npos)
      return fail("the name has an empty, \".\" or \"..\" component");
    start = slash + 1;
  }
  return true;
}

PakWriter::PakWriter(File &output) : output_(output) {
  uint8_t header[kPakHeaderSize];
  EncodePakHeader(header, 0, 0);  // completed by Finish
  output_.Seek(0, SEEK_FROM_START);
  WriteBytes(header, kPakHeaderSize);
}

bool PakWriter::WriteBytes(const void *data, uint32_t size) {
  if (failed_) return false;
  if (size && output_.Write(data, size) != size) {
    failed_ = true;
    error_ = "writing the archive failed (disk full?)";
  }
  return !failed_;
}

bool PakWriter::Add(const std::string &name, const void *data, uint32_t size, uint32_t modification_time) {
  std::string why;
  if (!IsStorableName(name, &why)) {
    error_ = "'" + name + "': " + why;
    return false;
  }
  const std::string key = LowerAscii(name);
  // This matches the reader, whose map would keep only the first of such names.
  if (keys_.count(key)) {
    error_ = "'" + name + "': another file has the same name apart from letter case";
    return false;
  }
  // The format stores offsets and sizes in 32 bits, so no byte may lie past 4 GiB.
  if (offset_ + size > 0xFFFFFFFFull) {
    error_ = "the archive would pass 4 GiB at '" + name + "'";
    return false;
  }
  // The data is written before the entry is recorded, so a failed write leaves no entry pointing
  // at missing bytes.
  if (!WriteBytes(data, size)) return false;
  PakEntry entry;
  entry.name = name;
  entry.offset = uint32_t(offset_);
  entry.size = size;
  entry.modification_time = modification_time;
  entries_.push_back(entry);
  keys_.insert(key);
  offset_ += size;
  return true;
}

bool PakWriter::Finish() {
  const std::vector<uint8_t> directory = EncodePakDirectory(entries_);
  const uint64_t total = offset_ + directory.size();
  if (total > 0xFFFFFFFFull) {
    error_ = "the archive's directory would pass 4 GiB";
    return false;
  }
  // The directory lands at offset_, just after the last file's data, which is the offset the
  // header records.
  if (!WriteBytes(directory.data(), uint32_t(directory.size()))) return false;
  uint8_t header[kPakHeaderSize];
  EncodePakHeader(header, uint32_t(offset_), uint32_t(total));
  output_.Seek(0, SEEK_FROM_START);
  if (!WriteBytes(header, kPakHeaderSize)) return false;
  return output_.Flush();
}

std::vector<uint8_t> BuildPakBytes(const std::vector<PakInput> &inputs) {
  MemoryFile file;
  PakWriter writer(file);
  // An input that Add refuses is left out of the archive, and the later inputs are still added.
  for (const PakInput &input : inputs)
    writer.Add(input.name, input.data.data(), uint32_t(input.data.size()), input.modification_time);
  writer.Finish();
  return std::vector<uint8_t>(file.data(), file.data() + file.length());
}

}  // namespace ZTFileSystem
