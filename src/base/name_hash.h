// The hash the engine keys every name by: h = h * 37 + byte over the bytes
// (unsigned), wrapping at 32 bits. Archives store it, so it never changes.
// Threads: any.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ZTBase {

constexpr uint32_t NameHash(const char *text, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) h = h * 37u + static_cast<unsigned char>(text[i]);
  return h;
}

// Null gives 0.
constexpr uint32_t NameHash(const char *text) {
  uint32_t h = 0;
  if (text)
    for (; *text; ++text) h = h * 37u + static_cast<unsigned char>(*text);
  return h;
}

}  // namespace ZTBase
