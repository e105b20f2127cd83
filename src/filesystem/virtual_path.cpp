/*
 * Validates virtual paths and converts between them and native paths. A virtual path is a prefix
 * from kSchemes followed by a relative part, or a bare relative path; SchemeIndexOf classifies it
 * and RelativePart strips the prefix. Base directories per scheme live in g_bases, normalized by
 * SetBaseDirectory; ConvertPathToNativePath joins a base with a relative part, and
 * NativeToVirtualPath reverses that by prefix matching against every base. The wildcard functions
 * check, split and match ";"-separated patterns.
 */
#include "filesystem/virtual_path.h"

#include <cstring>

#include "diagnostics/popup.h"
#include "diagnostics/settings.h"

namespace ZTFileSystem {
namespace {

struct Scheme {
  const char *prefix;
  const char *name;
  SchemeIndex index;
};

// Tested in this order; the index is the slot of the scheme's file system.
const Scheme kSchemes[] = {
    {"cache://", "cache", SCHEME_CACHE}, {"docs://", "docs", SCHEME_DOCS}, {"http://", "http", SCHEME_HTTP},
    {"logs://", "logs", SCHEME_LOGS},    {"mem://", "mem", SCHEME_MEM},    {"project://", "project", SCHEME_PROJECT},
    {"res://", "res", SCHEME_RES},       {"save://", "save", SCHEME_SAVE}, {"user://", "user", SCHEME_USER},
    {"ugc://", "ugc", SCHEME_UGC},
};

// Indexed by SchemeIndex 0..9; an empty string means no base is set, which BaseDirectory also
// returns for the indices 11 and 12.
std::string g_bases[SCHEME_COUNT];

// ASCII letters only: other bytes, including those of UTF-8 sequences, pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

SchemeIndex SchemeIndexOf(const char *path) {
  if (!path || !strstr(path, "://")) return SCHEME_RELATIVE;
  for (const Scheme &scheme : kSchemes) {
    if (strncmp(path, scheme.prefix, strlen(scheme.prefix)) != 0) continue;
    if (scheme.index == SCHEME_PROJECT && !ZTDiagnostics::GetSettings().developer_mode) return SCHEME_INVALID;
    return scheme.index;
  }
  return SCHEME_INVALID;
}

const char *SchemeName(SchemeIndex index) {
  for (const Scheme &scheme : kSchemes)
    if (scheme.index == index) return scheme.name;
  // Indices 10, 11 and 12 have no table entry and give "".
  return "";
}

const char *SchemePrefix(SchemeIndex index) {
  for (const Scheme &scheme : kSchemes)
    if (scheme.index == index) return scheme.prefix;
  return "";
}

const char *RelativePart(const char *path) {
  if (!path) return "";
  const char *separator = strstr(path, "://");
  return separator ? separator + 3 : path;
}

bool IsNativeScheme(SchemeIndex index) {
  switch (index) {
    case SCHEME_RES:
    case SCHEME_CACHE:
    case SCHEME_DOCS:
    case SCHEME_LOGS:
    case SCHEME_PROJECT:
    case SCHEME_SAVE:
    case SCHEME_USER:
    case SCHEME_UGC:
    case SCHEME_RELATIVE: return true;
    default: return false;
  }
}

// Worked case "Com1 .log": the first loop stops at the dot with stem 5, the second drops the space
// to stem 4, and "com1" matches.
bool IsDeviceName(const char *component, size_t length) {
  // The name before the first dot, without trailing spaces, is what Windows
  // compares: "NUL", "nul.txt", "Com1 .log" and "aux.tar.gz" all name devices.
  size_t stem = 0;
  while (stem < length && component[stem] != '.') ++stem;
  while (stem > 0 && component[stem - 1] == ' ') --stem;
  // Zero-filled with room for four letters plus a terminator, so strcmp sees a three-letter stem
  // as a complete string.
  char name[5] = {};
  if (stem < 3 || stem > 4) return false;
  for (size_t i = 0; i < stem; ++i) name[i] = Lower(component[i]);
  if (stem == 3) return !strcmp(name, "nul") || !strcmp(name, "con") || !strcmp(name, "prn") || !strcmp(name, "aux");
  // Only the digits 1..9 follow com or lpt, so "com0" or "lpt10" are ordinary names.
  return (!strncmp(name, "com", 3) || !strncmp(name, "lpt", 3)) && name[3] >= '1' && name[3] <= '9';
}

// A whitelist: backslash, colon, quotes and any non-ASCII byte are rejected, so a valid relative
// part cannot name a drive or leave the "/" separator form.
bool IsPathCharacter(char c) {
  return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9') || c == '@' ||
         (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

bool IsPathValid(const char *path, bool scheme_required, bool allow_empty) {
  // strnlen stops at the limit, so a path of 512 characters or more is rejected without reading
  // further; 511 is the longest accepted.
  if (!path || strnlen(path, kMaxPathLength) >= kMaxPathLength) return false;
  const SchemeIndex index = SchemeIndexOf(path);
  if (index == SCHEME_INVALID) return false;
  if (scheme_required && index == SCHEME_RELATIVE) return false;
  const char *relative = RelativePart(path);
  if (*relative == 0) return allow_empty && index != SCHEME_RELATIVE;
  // Any "..", even inside a name such as "a..b", is refused, as are a leading "/" and empty
  // components.
  if (*relative == '/' || strstr(relative, "..") || strstr(relative, "//")) return false;
  for (const char *c = relative; *c; ++c)
    if (!IsPathCharacter(*c)) return false;
  if (IsNativeScheme(index))
    for (const char *component = relative; *component;) {
      const char *end = strchr(component, '/');
      const size_t length = end ? size_t(end - component) : strlen(component);
      if (IsDeviceName(component, length)) return false;
      // A trailing "/" ends the loop after the last component: "a/" checks "a" and then stops at
      // the terminator.
      component += length;
      if (*component == '/') ++component;
    }
  return true;
}

// Patterns are measured one by one; empty patterns from ";;" or a trailing ";" are allowed.
bool AreWildcardsValid(const char *wildcards) {
  if (!wildcards) return false;
  size_t length = 0;
  for (const char *c = wildcards;; ++c) {
    if (*c == ';' || *c == 0) {
      // Each pattern must be shorter than kMaxPathLength, the same bound as a path.
      if (length >= kMaxPathLength) return false;
      length = 0;
      if (*c == 0) return true;
      continue;
    }
    if (*c != '*' && !IsPathCharacter(*c)) return false;
    ++length;
  }
}

// Empty patterns are dropped: "*.png;;*.jpg;" gives {"*.png", "*.jpg"}.
std::vector<std::string> SplitWildcards(const char *wildcards) {
  std::vector<std::string> patterns;
  if (!wildcards) return patterns;
  std::string current;
  for (const char *c = wildcards;; ++c) {
    if (*c == ';' || *c == 0) {
      if (!current.empty()) patterns.push_back(current);
      current.clear();
      if (*c == 0) break;
    } else {
      current += *c;
    }
  }
  return patterns;
}

bool WildcardMatch(const char *pattern, const char *text, bool ignore_case) {
  // Iterative match with one backtrack point: linear in practice and never
  // recursive, so hostile patterns cannot exhaust the stack.
  const char *star = nullptr, *resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      // The star and the text position are remembered so a later mismatch can retry with the star
      // absorbing one more character.
      star = pattern++;
      resume = text;
    } else if (*pattern && (ignore_case ? Lower(*pattern) == Lower(*text) : *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      // Backtrack: "*.png" against "a.png" first fails '.' against 'a', then resumes at ".png" and
      // matches.
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

// Worked case "a/b/../c": "/.." is found at 3, the previous "/" at 1, and erasing 1..5 leaves
// "a/c".
std::string NormalizeNativePath(std::string path) {
  for (char &c : path)
    if (c == '\\') c = '/';
  size_t at = 0;
  while ((at = path.find("/..", at)) != std::string::npos) {
    const size_t end = at + 3;
    // The match continues after "..x" without erasing anything.
    if (end < path.size() && path[end] != '/') {  // a name such as "..x"
      at = end;
      continue;
    }
    // at == 0 means the path itself starts with "/..", which has no directory before it.
    const size_t previous = at == 0 ? std::string::npos : path.rfind('/', at - 1);
    if (previous == std::string::npos) {
      // "dir/.." at the start: the directory and the separator after ".." go.
      path.erase(0, end < path.size() ? end + 1 : end);
      at = 0;
    } else {
      path.erase(previous, end - previous);
      // Searching again from the erase point catches chains such as "a/b/../../c".
      at = previous;
    }
  }
  return path;
}

const std::string &BaseDirectory(SchemeIndex index) {
  static const std::string empty;
  return index >= 0 && index < SCHEME_COUNT ? g_bases[index] : empty;
}

void SetBaseDirectory(SchemeIndex index, const std::string &base) {
  // Out-of-range indices are ignored, so g_bases is never written outside its ten slots.
  if (index < 0 || index >= SCHEME_COUNT) return;
  std::string normal = NormalizeNativePath(base);
  while (normal.size() > 1 && normal.back() == '/' && normal != "http://") normal.pop_back();
  g_bases[index] = index == SCHEME_HTTP ? base : normal;
}

void ResetBaseDirectories() {
  for (std::string &base : g_bases) base.clear();
}

std::string ConvertPathToNativePath(const char *path, SchemeIndex index) {
  const std::string &base = BaseDirectory(index);
  std::string native = base;
  if (!base.empty() && base.back() != '/') native += '/';
  native += RelativePart(path);
  if (index == SCHEME_HTTP && native.size() > kMaxNativePath)
    ZTPopup::ShowErrorPopup(
        ZT_LOG_WARNING,
        "File System ConvertPathToNativePath: local native path '%s' of path '%s' is too long (max %i characters).",
        native.c_str(), path, int(kMaxNativePath));
  return native;
}

std::string NativeToVirtualPath(const std::string &native) {
  const std::string path = NormalizeNativePath(native);
  // Bases are tried in index order and the first match wins.
  for (int i = 0; i < SCHEME_COUNT; ++i) {
    const auto index = SchemeIndex(i);
    const std::string &base = BaseDirectory(index);
    if (base.empty() || path.compare(0, base.size(), base) != 0) continue;
    // The base must end at a separator: "C:/game" does not start "C:/gamedata".
    if (path.size() > base.size() && path[base.size()] != '/' && base.back() != '/') continue;
    size_t rest = base.size();
    if (rest < path.size() && path[rest] == '/') ++rest;
    return std::string(SchemeName(index)) + "://" + path.substr(rest);
  }
  return "";
}

std::string ManifestPathFor(const std::string &search_path) {
  const size_t separator = search_path.find("://");
  if (separator == std::string::npos) return "";
  std::string rest = search_path.substr(separator + 3);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return "";
  for (char &c : rest)
    if (c == '/') c = '-';
  return search_path.substr(0, separator + 3) + "manifest-" + rest + ".xml";
}

std::string LowerAscii(std::string text) {
  for (char &c : text) c = Lower(c);
  return text;
}

}  // namespace ZTFileSystem
