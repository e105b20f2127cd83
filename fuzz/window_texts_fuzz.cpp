// Texts other programs hand the window (dropped file paths, launch URIs) and
// key names from configuration files: the results stay in bounds, are whole
// UTF-8 where the input was, and never climb above a drive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/key_names.h"
#include "platform/window_texts.h"

using namespace ZTWindow;

namespace {

bool ValidUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!length || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::string path = NormaliseDropPath(input);
  if (path.size() > kDropPathLimit) __builtin_trap();
  if (path.find('\\') != std::string::npos) __builtin_trap();
  if (ValidUtf8(input) && !ValidUtf8(path)) __builtin_trap();
  // Every ".." went with the component before it, or with nothing.
  for (size_t at = path.find("/.."); at != std::string::npos; at = path.find("/..", at + 1))
    if (at + 3 == path.size() || path[at + 3] == '/') __builtin_trap();

  const std::string text = TextFromCopyData(data, size);
  if (text.size() > size || text.find('\0') != std::string::npos) __builtin_trap();

  const int code = ZTInput::KeyCodeFromName(input.c_str());
  if (code < 0 || code > 2047) __builtin_trap();
  return 0;
}
