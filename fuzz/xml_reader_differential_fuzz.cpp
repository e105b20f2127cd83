// The current XML reader against the previous one on the same bytes: the same
// header result, the same blocks (tags, flags, every name and value) and the
// same reports, in the same order, and the same state at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/report.h"
#include "data/xml_reader.h"
#include "fuzz_engine.h"
#include "xml_reader_previous.h"

namespace {

void Collect(void *context, const char *text) { static_cast<std::string *>(context)->append(text).push_back('\x01'); }

void Describe(std::string &out, const ZTData::XmlBlock *block) {
  out += block->tag ? std::string("T") + block->tag : std::string("X");
  out += block->closing ? 'c' : 'o';
  out += block->self_closing ? 's' : 'n';
  out += std::to_string(block->count);
  for (int i = 0; i < block->count; ++i) {
    out += '\x02';
    out += block->names[i] ? block->names[i] : "\x04";
    out += '\x03';
    out += block->values[i] ? block->values[i] : "\x04";
  }
  out += '\x05';
}

template <typename Reader>
std::string Run(const uint8_t *data, size_t size) {
  std::string out;
  ZTData::ScopedReportSink sink(Collect, &out);
  Reader reader;
  const bool loaded = reader.LoadFromMemory(data, size);
  out += loaded ? "L" : "F";
  if (loaded) {
    out += reader.encoding() ? reader.encoding() : "\x04";
    size_t blocks = 0;
    // The loader asks for blocks while text is left, and once more after
    // "</root>"; asking past the end must stay harmless.
    while (ZTData::XmlBlock *block = reader.ReadNextBlock()) {
      Describe(out, block);
      out += reader.HasTextLeft() ? '+' : '-';
      if (++blocks > size + 1) __builtin_trap();
    }
    out += reader.ReadNextBlock() ? "again" : "end";
    out += reader.valid() ? 'v' : 'i';
    out += reader.HasTextLeft() ? '+' : '-';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  const std::string now = Run<ZTData::XmlReader>(data, size);
  const std::string before = Run<ZTDataPrevious::XmlReader>(data, size);
  if (now != before) __builtin_trap();
  return 0;
}
