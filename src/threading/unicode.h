// UTF-8 <-> UTF-16, the one conversion every subsystem uses (Windows takes
// UTF-16, the engine keeps UTF-8). It lives at the bottom of the dependency
// graph, beside the threads, so the log, the popups, the file system and the
// entry point all reach it.
//
//   std::u16string wide;
//   if (!ZTUnicode::Utf8ToUtf16(path, wide)) ...   // refuse a malformed path
//   std::string text;
//   ZTUnicode::Utf16ToUtf8(name, text);             // shown as is, U+FFFD marks bad units
//
// Both are strict: they answer false when the input is not well formed
// (overlong or truncated sequences, surrogates encoded in UTF-8, code points
// above U+10FFFF, lone surrogates in UTF-16). The output is still complete,
// with U+FFFD for each bad sequence, so text that is only shown can use it;
// paths and names that must round-trip check the answer.
// Threads: any (no state).
#pragma once
#include <string>
#include <string_view>

namespace ZTUnicode {

bool Utf8ToUtf16(std::string_view text, std::u16string &out);
bool Utf16ToUtf8(std::u16string_view text, std::string &out);

}  // namespace ZTUnicode
