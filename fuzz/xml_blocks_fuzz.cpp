// The XML reader's block stream over any bytes: every block's strings must
// be readable, and the stream must end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/xml_reader.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTData::XmlReader reader;
  if (!reader.LoadFromMemory(data, size)) return 0;
  size_t sum = 0, blocks = 0;
  while (ZTData::XmlBlock *block = reader.ReadNextBlock()) {
    if (block->count < 0 || block->count > ZTData::kXmlMaxAttributes) __builtin_trap();
    if (block->tag) sum += strlen(block->tag);
    for (int i = 0; i < block->count; ++i) sum += strlen(block->names[i]) + strlen(block->values[i]);
    if (++blocks > size + 1) __builtin_trap();  // every block consumes at least one byte
  }
  if (reader.HasTextLeft() && reader.valid()) __builtin_trap();
  return sum == size_t(-1);
}
