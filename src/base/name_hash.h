// The hash the engine keys every name by: h = h * 37 + byte over the bytes
// (unsigned), wrapping at 32 bits. Archives store it, so it never changes.
// Threads: any.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ZTBase {

// Four bytes a step, h * 37^4 + b0 * 37^3 + b1 * 37^2 + b2 * 37 + b3: the
// same value, with a quarter of the chain of dependent multiplications, which
// is most of a lookup's latency for a short name.
constexpr uint32_t NameHash(const char *text, size_t length) {
  constexpr uint32_t k1 = 37u, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
  const auto byte = [text](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
  uint32_t h = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) h = h * k4 + byte(i) * k3 + byte(i + 1) * k2 + byte(i + 2) * k1 + byte(i + 3);
  for (; i < length; ++i) h = h * k1 + byte(i);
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
