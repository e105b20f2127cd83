/*
 * Supplies the portable pieces of a crash report: the text for each crash kind, one formatted
 * trace line, and which modules keep their data segments in the dump. Each works only on caller
 * buffers and string literals.
 */
#include "diagnostics/crash_report.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ZTCrash {
namespace {

// Case-insensitive, without the C locale: this runs inside a crash.
bool SameLetters(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const char *CrashDescription(int kind) {
  switch (kind) {
    case kGeneralException: return "General exception";
    case kInvalidParameter: return "Invalid parameter exception";
    case kPureCall: return "Pure call exception";
    case kSignalAbort: return "Signal abort";
    case kSignalInterrupt: return "Signal interrupt";
    case kSignalTerminate: return "Signal terminate";
    case kStackOverflow: return "Stack overflow exception";
    default: return "Unknown exception";
  }
}

size_t FormatFrame(char *out, size_t size, unsigned index, const char *file, unsigned line, const char *symbol) {
  const int n = snprintf(out, size, "%u. %s:%u %s\n", index, file && *file ? file : "Unknown", line,
                         symbol && *symbol ? symbol : "Unknown");
  // snprintf returns the length it wanted, so a cut line gives 0: with size 10 and a 14-character
  // line, the caller's offset stays put.
  return n > 0 && size_t(n) < size ? size_t(n) : 0;
}

bool ModuleWrittenInFull(const char *path) {
  if (!path) return false;
  const char *base = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const size_t length = strlen(base);
  // Only the base name counts: for "C:\\game\\Zoo.EXE" it is "Zoo.EXE", whose last four letters
  // match ".exe".
  if (length >= 4 && SameLetters(base + length - 4, ".exe", 4)) return true;
  // The whole base name must match, so "myprog.dll" does not count.
  for (const char *name : {"module-galaxy.dll", "module-kartridge.dll", "module-steam.dll", "prog.dll"})
    if (strlen(name) == length && SameLetters(base, name, length)) return true;
  return false;
}

}  // namespace ZTCrash
