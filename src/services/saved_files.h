// Files the online services keep in user://: read whole, saved whole through
// a temporary file that replaces the old one, and set aside (never
// overwritten) when they exist but cannot be read back.
// Threads: any.
#pragma once
#include <string>

namespace ZTOnline {

enum class ReadState { Missing, Read };
ReadState ReadSavedFile(const char *path, std::string &bytes);

// Copies `bytes` to "<path>.damaged-<n>" (the first n free) and removes
// `path`; reports at level 1 with `why`. False when the copy could not be
// made: then `path` is kept and must not be saved over.
bool SetAsideDamagedFile(const char *path, const std::string &bytes, const char *why);

bool SaveWhole(const char *path, const std::string &bytes);

}  // namespace ZTOnline
