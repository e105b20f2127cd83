// Hostile WAV files: whatever the header claims, the reader keeps to the
// bytes present, in whole frames, and never divides by a zero channel count.
#include <cstddef>
#include <cstdint>

#include "audio/sound_reader.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTAudio::MemorySource source(data, size);
  ZTAudio::SoundData out;
  if (!ZTAudio::ReadWav(source, "fuzz.wav", out)) return 0;
  const int64_t frame = int64_t(out.channels) * 2;
  if (out.channels < 1 || out.channels > 8 || out.size <= 0 || out.size % frame != 0 ||
      out.size != int64_t(out.data.size()) || out.size > int64_t(size))
    __builtin_trap();
  return 0;
}
