// Hostile virtual paths and wildcard lists: whatever IsPathValid accepts
// stays inside its scheme's folder, and matching never runs away.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "filesystem/virtual_path.h"

using namespace ZTFileSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  // Text before the first newline is the path and the rest is the wildcard list; with no newline
  // substr takes all of the input and the list is empty.
  const size_t split = input.find('\n');
  const std::string path = input.substr(0, split);
  const std::string other = split == std::string::npos ? "" : input.substr(split + 1);

  // flags 0 to 3 try every combination of the two boolean arguments.
  for (int flags = 0; flags < 4; ++flags) {
    if (!IsPathValid(path.c_str(), flags & 1, flags & 2)) continue;
    const char *relative = RelativePart(path.c_str());
    if (*relative == '/' || strstr(relative, "..") || strstr(relative, "//") || strchr(relative, '\\') ||
        strchr(relative, ':'))
      __builtin_trap();
    for (const char *c = relative; *c; ++c)
      if (!IsPathCharacter(*c)) __builtin_trap();
    if (SchemeIndexOf(path.c_str()) == SCHEME_INVALID) __builtin_trap();
  }
  // Match results are ignored; only that matching ends and stays in memory is checked.
  if (AreWildcardsValid(other.c_str()))
    for (const std::string &pattern : SplitWildcards(other.c_str())) WildcardMatch(pattern.c_str(), path.c_str(), true);
  // Runs on whatever the path was, even one IsPathValid refused.
  const std::string normal = NormalizeNativePath(path);
  if (normal.find('\\') != std::string::npos) __builtin_trap();
  ManifestPathFor(path);
  return 0;
}
