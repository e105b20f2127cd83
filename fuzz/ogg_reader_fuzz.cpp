// Hostile Ogg Vorbis files: open, size, then decode at load or stream to the
// end, rewind and stream again. `size` of a decoded record is what was
// decoded; reads stay inside their buffers (a guard tail checks it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_reader.h"
#include "fuzz_engine.h"

// vorbisfile itself loses a few bytes on some damaged chains (plain ov_fopen
// does the same); our own allocations stay checked.
extern "C" const char *__lsan_default_suppressions() { return "leak:libvorbisfile\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTAudio::MemorySource source(data, size);
  ZTAudio::SoundData record;
  if (!ZTAudio::ReadVorbis(source, "fuzz.ogg", record)) return 0;
  if (record.kind == ZTAudio::kSoundDecoded && record.size != int64_t(record.data.size())) __builtin_trap();
  auto stream = ZTAudio::CreateStreamDecoder(record);
  if (!stream) return 0;
  constexpr uint32_t kChunk = 8191;  // not a whole number of frames on purpose
  std::vector<uint8_t> buffer(kChunk + 64, 0xA5);
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t total = 0;
    for (int reads = 0; reads < 256; ++reads) {
      const uint32_t got = ZTAudio::ReadStream(*stream, buffer.data(), kChunk);
      if (got > kChunk || got % (uint32_t(record.channels) * 2) != 0) __builtin_trap();
      if (got == 0) break;
      total += got;
    }
    for (size_t i = kChunk; i < buffer.size(); ++i)
      if (buffer[i] != 0xA5) __builtin_trap();
    if (!ZTAudio::RewindStream(*stream)) break;
  }
  return 0;
}
