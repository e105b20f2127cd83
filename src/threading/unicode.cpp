/*
 * Converts between UTF-8 and UTF-16 by decoding each input sequence into one code point and then
 * encoding that code point in the other form. DecodeUtf8 reads one UTF-8 sequence and AppendUtf8
 * writes one. Both public functions share a single valid flag that any malformed sequence clears.
 * Each malformed sequence becomes U+FFFD, and conversion still runs to the end of the input.
 */
#include "threading/unicode.h"

#include <cstdint>

namespace ZTUnicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from `text` at `at`, advancing past it; kReplacement (and
// `valid` false) for a malformed sequence, which is skipped as the longest
// prefix that could have started a valid one (one byte at least).
char32_t DecodeUtf8(std::string_view text, size_t &at, bool &valid) {
  const auto lead = uint8_t(text[at++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t code, minimum;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up only code
  // points above U+10FFFF, so they fall to the else. Example: C3 A9 gives code 0x03, then (0x03 <<
  // 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    valid = false;
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    // A missing continuation byte is not consumed, so the caller's next call starts decoding at
    // that byte.
    if (at >= text.size() || (uint8_t(text[at]) & 0xC0) != 0x80) {
      valid = false;
      return kReplacement;
    }
    code = (code << 6) | (uint8_t(text[at++]) & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. The surrogate range is
  // rejected because UTF-8 may not encode surrogates.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    valid = false;
    return kReplacement;
  }
  return code;
}

void AppendUtf8(char32_t code, std::string &out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string &out) {
  out.clear();
  // One UTF-16 unit per input byte is enough. One to three bytes give one unit, four bytes give
  // two, and each malformed sequence eats at least one byte for one U+FFFD.
  out.reserve(text.size());
  bool valid = true;
  for (size_t at = 0; at < text.size();) {
    const char32_t code = DecodeUtf8(text, at, valid);
    if (code < 0x10000) {
      out += char16_t(code);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and the
      // low unit is 0xDC00 + 0x200 = 0xDE00.
      out += char16_t(0xD800 + ((code - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return valid;
}

bool Utf16ToUtf8(std::u16string_view text, std::string &out) {
  out.clear();
  out.reserve(text.size());
  bool valid = true;
  for (size_t at = 0; at < text.size(); ++at) {
    char32_t code = text[at];
    // Only a high surrogate followed by a low one forms a pair; ++at then skips the low unit. A
    // lone high or low surrogate falls to the next branch.
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      valid = false;
      code = kReplacement;
    }
    AppendUtf8(code, out);
  }
  return valid;
}

}  // namespace ZTUnicode
