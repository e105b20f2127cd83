#include "platform/window_texts.h"

#include <cstring>
#include <vector>

namespace ZTWindow {

std::string CutUtf8(const std::string &text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string NormaliseDropPath(const std::string &path) {
  std::string slashed = path;
  for (char &c : slashed)
    if (c == '\\') c = '/';
  // Split into components; the first one is the drive ("C:") or empty for
  // a rooted path, and ".." never climbs above it.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = slashed.find('/', start);
    parts.push_back(slashed.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i] == "..") {
      if (kept.size() > 1) kept.pop_back();
      continue;
    }
    kept.push_back(parts[i]);
  }
  std::string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) joined += '/';
    joined += kept[i];
  }
  // The cut may end inside a longer name ("..." cut to ".."): a last
  // component that reads as ".." is dropped, so it cannot climb either.
  std::string cut = CutUtf8(joined, kDropPathLimit);
  const size_t last = cut.rfind('/');
  if (last != std::string::npos && cut.compare(last + 1, std::string::npos, "..") == 0) cut.erase(last);
  return cut;
}

std::string TextFromCopyData(const void *data, size_t length) {
  if (!data || !length) return {};
  const char *text = static_cast<const char *>(data);
  const void *zero = memchr(text, 0, length);
  return std::string(text, zero ? static_cast<const char *>(zero) - text : length);
}

}  // namespace ZTWindow
