// Any bytes as UTF-8 and as UTF-16: well-formed input round-trips exactly,
// and whatever comes out (with U+FFFD for bad sequences) is well formed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "threading/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string utf8(reinterpret_cast<const char *>(data), size);
  std::u16string wide;
  std::string back;
  const bool valid_utf8 = ZTUnicode::Utf8ToUtf16(utf8, wide);
  if (!ZTUnicode::Utf16ToUtf8(wide, back)) __builtin_trap();
  if (valid_utf8 && back != utf8) __builtin_trap();

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) memcpy(units.data(), data, units.size() * 2);
  std::string narrow;
  std::u16string again;
  const bool valid_utf16 = ZTUnicode::Utf16ToUtf8(units, narrow);
  if (!ZTUnicode::Utf8ToUtf16(narrow, again)) __builtin_trap();
  if (valid_utf16 && again != units) __builtin_trap();
  return 0;
}
