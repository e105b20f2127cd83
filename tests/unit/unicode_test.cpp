/*
 * Table-driven tests of the UTF-8 and UTF-16 converters. Each case gives an input, the exact
 * expected output and whether the input is valid. Bad sequences are not dropped; each becomes
 * U+FFFD, and the return value reports whether any were met. Valid UTF-16 results are also
 * converted back to check the round trip.
 */
#include "threading/unicode.h"

#include <gtest/gtest.h>

namespace {

using ZTUnicode::Utf16ToUtf8;
using ZTUnicode::Utf8ToUtf16;

TEST(Unicode, Utf8ToUtf16IsStrictAndMarksBadSequences) {
  const struct {
    std::string utf8;
    std::u16string utf16;
    bool valid;
  } cases[] = {
      {"", u"", true},
      {"plain/path.txt", u"plain/path.txt", true},
      {"caf\xC3\xA9", u"caf\u00E9", true},
      {"\xE2\x82\xAC", u"\u20AC", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},  // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"\xC0\xAF", u"\uFFFD\uFFFD", false},    // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD", false},      // overlong, three bytes
      {"\xED\xA0\x80", u"\uFFFD", false},      // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD", false},  // above U+10FFFF
      {"ab\xC3", u"ab\uFFFD", false},          // cut short at the end
      {"\xC3(", u"\uFFFD(", false},            // cut short before ASCII
      {"\x80x", u"\uFFFDx", false},            // a lone continuation byte
      {"\xFF", u"\uFFFD", false},
  };
  for (const auto &c : cases) {
    // Starting from nonempty text shows that the converter replaces its output rather than
    // appending to it.
    std::u16string out = u"stale";
    EXPECT_EQ(Utf8ToUtf16(c.utf8, out), c.valid) << c.utf8;
    // The whole output is compared, so the number of U+FFFD characters written for each bad
    // sequence is part of the test.
    EXPECT_EQ(out, c.utf16) << c.utf8;
  }
}

TEST(Unicode, Utf16ToUtf8IsStrictAndRoundTrips) {
  const struct {
    std::u16string utf16;
    std::string utf8;
    bool valid;
  } cases[] = {
      {u"", "", true},
      {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC", true},
      {u"\U0001F600", "\xF0\x9F\x98\x80", true},
      {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD", false},      // lone high surrogate
      {std::u16string{char16_t(0xDE00), u'!'}, "\xEF\xBF\xBD!", false},  // lone low surrogate
      {std::u16string{char16_t(0xD83D), u'!'}, "\xEF\xBF\xBD!", false},
  };
  for (const auto &c : cases) {
    std::string out = "stale";
    EXPECT_EQ(Utf16ToUtf8(c.utf16, out), c.valid) << c.utf8;
    EXPECT_EQ(out, c.utf8);
    // Replacement characters cannot round-trip to the input, so only valid cases are converted
    // back.
    if (!c.valid) continue;
    std::u16string back;
    EXPECT_TRUE(Utf8ToUtf16(out, back));
    EXPECT_EQ(back, c.utf16);
  }
}

}  // namespace
