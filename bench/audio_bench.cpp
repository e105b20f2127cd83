#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS  // unused static tables
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "audio/sound_reader.h"
#include "bench_support.h"
#include "ogg_writer.h"

namespace {

// Ten seconds of stereo music-like tones: what a streaming voice decodes.
const std::vector<uint8_t> &Music() {
  static const std::vector<uint8_t> ogg = [] {
    std::vector<ZTTools::ToneStep> steps;
    for (int i = 0; i < 10; ++i) steps.push_back({1.0, 220.0 * (1 + i % 4)});
    const std::vector<int16_t> pcm = ZTTools::ToneSteps(steps, 2, 44100);
    return ZTTools::EncodeOggVorbis(pcm.data(), int64_t(pcm.size() / 2), 2, 44100);
  }();
  return ogg;
}

constexpr uint32_t kChunk = 65536;

void OggStream(benchmark::State &state) {
  StartBenchEngine(2);
  ZTAudio::SoundData record;
  record.kind = ZTAudio::kSoundCompressed;
  record.channels = 2;
  record.sample_rate = 44100;
  record.data = Music();
  std::vector<uint8_t> buffer(kChunk);
  for (auto _ : state) {
    auto stream = ZTAudio::CreateStreamDecoder(record);
    int64_t total = 0;
    while (uint32_t got = ZTAudio::ReadStream(*stream, buffer.data(), kChunk)) total += got;
    benchmark::DoNotOptimize(total);
  }
}

// vorbisfile alone on the same bytes from memory.
struct Memory {
  const uint8_t *bytes;
  size_t length, position;
};
size_t MemoryRead(void *out, size_t size, size_t count, void *source) {
  auto *m = static_cast<Memory *>(source);
  size_t n = size * count;
  if (n > m->length - m->position) n = m->length - m->position;
  memcpy(out, m->bytes + m->position, n);
  m->position += n;
  return size ? n / size : 0;
}
int MemorySeek(void *source, ogg_int64_t offset, int origin) {
  auto *m = static_cast<Memory *>(source);
  const int64_t base = origin == SEEK_CUR ? int64_t(m->position) : origin == SEEK_END ? int64_t(m->length) : 0;
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t(m->length)) return -1;
  m->position = size_t(target);
  return 0;
}
long MemoryTell(void *source) { return long(static_cast<Memory *>(source)->position); }

void OggStreamBaseline(benchmark::State &state) {
  const std::vector<uint8_t> &ogg = Music();
  std::vector<char> buffer(kChunk);
  const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
  for (auto _ : state) {
    Memory memory{ogg.data(), ogg.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    int64_t total = 0;
    int link;
    for (long got; (got = ov_read(&vf, buffer.data(), int(kChunk), 0, 2, 1, &link)) > 0;) total += got;
    ov_clear(&vf);
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(OggStream)->Name("ogg_stream_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(OggStreamBaseline)->Name("ogg_stream_decode/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
