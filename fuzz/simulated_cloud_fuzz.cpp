// The simulated cloud file: any bytes parsed with every count and length
// checked against the file before allocating; what parses writes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_engine.h"
#include "services/cloud_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<ZTOnline::CloudEntry> entries;
  if (ZTOnline::ParseCloudFile(bytes, entries)) {
    // Names end at their NUL, so a parsed file writes back unchanged.
    if (ZTOnline::WriteCloudFile(entries) != bytes) __builtin_trap();
  } else if (!entries.empty()) {
    __builtin_trap();
  }
  return 0;
}
