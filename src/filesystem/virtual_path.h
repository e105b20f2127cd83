// Virtual paths: the scheme table, the validity rules, wildcard patterns and
// the conversions between virtual and native paths.
#pragma once
#include <string>
#include <vector>

namespace ZTFileSystem {

// Scheme indices. 0..9 have a file system slot; 11 is a bare relative path
// (looked up through the search paths) and 12 an unknown or disabled scheme.
enum SchemeIndex {
  SCHEME_RES = 0,
  SCHEME_CACHE = 1,
  SCHEME_DOCS = 2,
  SCHEME_HTTP = 3,
  SCHEME_LOGS = 4,
  SCHEME_MEM = 5,
  SCHEME_PROJECT = 6,
  SCHEME_SAVE = 7,
  SCHEME_USER = 8,
  SCHEME_UGC = 9,
  SCHEME_COUNT = 10,
  SCHEME_RELATIVE = 11,
  SCHEME_INVALID = 12
};

constexpr size_t kMaxPathLength = 512;  // a valid path is shorter
constexpr size_t kMaxNativePath = 260;  // reported for http:// conversions

SchemeIndex SchemeIndexOf(const char *path);  // project:// only counts in developer mode
const char *SchemeName(SchemeIndex index);    // "res", ... ; "" outside 0..9
const char *SchemePrefix(SchemeIndex index);  // "res://", ...
const char *RelativePart(const char *path);   // after "://", or the whole path

// Schemes whose files are files on the disk (a bare relative path resolves
// to one through the search paths); mem:// and http:// are not.
bool IsNativeScheme(SchemeIndex index);

// A Windows device name ("nul", "con", "prn", "aux", "com1".."com9",
// "lpt1".."lpt9"), in any case, alone or before an extension: such a path
// component opens the device instead of a file, wherever it stands.
bool IsDeviceName(const char *component, size_t length);

bool IsPathCharacter(char c);
bool IsPathValid(const char *path, bool scheme_required, bool allow_empty);

// ";"-separated patterns of path characters and "*"; each shorter than 512.
bool AreWildcardsValid(const char *wildcards);
std::vector<std::string> SplitWildcards(const char *wildcards);
// "*" matches any run of characters, including none; everything else is
// literal (ASCII letters compared without case when asked).
bool WildcardMatch(const char *pattern, const char *text, bool ignore_case);

// Backslashes become "/", and each "/.." removes itself with the directory
// before it.
std::string NormalizeNativePath(std::string path);

// Base directories per scheme ("/" separators, no trailing "/").
const std::string &BaseDirectory(SchemeIndex index);
void SetBaseDirectory(SchemeIndex index, const std::string &base);
void ResetBaseDirectories();

std::string ConvertPathToNativePath(const char *path, SchemeIndex index);  // index from SchemeIndexOf
std::string NativeToVirtualPath(const std::string &native);                // "" when outside every base

// Where the manifest of a search path lives: res://data/levels/ gives
// res://manifest-data-levels.xml. Empty for a bare scheme root.
std::string ManifestPathFor(const std::string &search_path);

std::string LowerAscii(std::string text);

}  // namespace ZTFileSystem
