// Texts that arrive through window messages from outside the process: the
// path of a dropped file and the launch URI a second instance hands over.
// Both come from other programs and are treated as hostile. Threads: any.
#pragma once
#include <cstddef>
#include <string>

namespace ZTWindow {

constexpr size_t kDropPathLimit = 511;

// "\" becomes "/", each "/.." goes with the component before it (never past
// a drive or the root), and the result is cut to 511 bytes on a UTF-8
// character boundary.
std::string NormaliseDropPath(const std::string &path);

// The text of a copy-data message: up to its first zero byte, never past
// `length`; null data gives "".
std::string TextFromCopyData(const void *data, size_t length);

// Cuts UTF-8 `text` to at most `limit` bytes without splitting a character.
std::string CutUtf8(const std::string &text, size_t limit);

}  // namespace ZTWindow
