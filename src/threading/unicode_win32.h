// The Win32 forms of unicode.h: std::wstring is UTF-16 on Windows.
// Threads: any.
#pragma once
#include <cwchar>
#include <string>

#include "threading/unicode.h"

namespace ZTUnicode {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// `valid` (when given) tells whether the input was well formed.
inline std::wstring Widen(std::string_view text, bool *valid = nullptr) {
  std::u16string wide;
  const bool ok = Utf8ToUtf16(text, wide);
  if (valid) *valid = ok;
  return std::wstring(reinterpret_cast<const wchar_t *>(wide.data()), wide.size());
}

inline std::string Narrow(std::wstring_view text, bool *valid = nullptr) {
  std::string narrow;
  const bool ok =
      Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(text.data()), text.size()), narrow);
  if (valid) *valid = ok;
  return narrow;
}

inline std::string Narrow(const wchar_t *text, bool *valid = nullptr) {
  return Narrow(std::wstring_view(text ? text : L""), valid);
}

}  // namespace ZTUnicode
