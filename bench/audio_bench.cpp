/*
 * Measures two audio paths against baselines in the same run: the engine's stream decoder over ten
 * seconds of Ogg Vorbis against vorbisfile reading the same bytes from memory, and the mixer
 * refilling 32 looping voices on simulated device buffers against a plain software sum of the same
 * samples. Music and Voices build their data once in function-local statics, so each benchmark and
 * its baseline use identical input. Registered names pair NAME with NAME/baseline.
 */
#include <benchmark/benchmark.h>
#define OV_EXCLUDE_STATIC_CALLBACKS  // unused static tables
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/copper_mixer.h"
#include "audio/mixer_simulation.h"
#include "audio/sound_reader.h"
#include "bench_support.h"
#include "ogg_writer.h"

namespace {

// Ten seconds of stereo music-like tones: what a streaming voice decodes.
const std::vector<uint8_t> &Music() {
  static const std::vector<uint8_t> ogg = [] {
    std::vector<ZTTools::ToneStep> steps;
    // Ten steps whose second field cycles 220, 440, 660, 880.
    for (int i = 0; i < 10; ++i) steps.push_back({1.0, 220.0 * (1 + i % 4)});
    const std::vector<int16_t> pcm = ZTTools::ToneSteps(steps, 2, 44100);
    // The PCM is interleaved over two channels, so half its sample count is the frame count.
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
  // Clamps to the bytes left, so at the end 0 is returned, which vorbisfile takes as end of file.
  if (n > m->length - m->position) n = m->length - m->position;
  memcpy(out, m->bytes + m->position, n);
  m->position += n;
  // Counts whole elements; a zero size returns 0 rather than dividing by zero.
  return size ? n / size : 0;
}
int MemorySeek(void *source, ogg_int64_t offset, int origin) {
  auto *m = static_cast<Memory *>(source);
  // SEEK_SET gives base 0; a target outside 0..length fails with -1 and leaves the position
  // unchanged.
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
  // No close callback: the Memory lives on the stack and owns nothing.
  const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
  for (auto _ : state) {
    Memory memory{ogg.data(), ogg.size(), 0};
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    int64_t total = 0;
    int link;
    // Little-endian, 2-byte, signed samples; the loop stops at 0 (end) or a negative error.
    for (long got; (got = ov_read(&vf, buffer.data(), int(kChunk), 0, 2, 1, &link)) > 0;) total += got;
    ov_clear(&vf);
    benchmark::DoNotOptimize(total);
  }
}

// The mixer's cost per second of sound: 32 looping PCM voices (24 mono, 8
// stereo) on simulated buffers, 40 updates of 25 ms each, every cursor moved
// by what the device would have played. One iteration is one mixed second.
constexpr int kMonoVoices = 24, kStereoVoices = 8, kUpdatesPerSecond = 40;

const std::vector<ZTAudio::SoundDataPtr> &Voices() {
  static const std::vector<ZTAudio::SoundDataPtr> voices = [] {
    std::vector<ZTAudio::SoundDataPtr> out;
    for (int v = 0; v < kMonoVoices + kStereoVoices; ++v) {
      auto s = std::make_shared<ZTAudio::SoundData>();
      s->kind = ZTAudio::kSoundDecoded;
      s->channels = v < kMonoVoices ? 1 : 2;
      s->sample_rate = 44100;
      // 66150 frames, so 132300 samples for a stereo voice.
      const size_t samples = size_t(44100 * 3 / 2) * size_t(s->channels);  // 1.5 s: loops within the run
      std::vector<int16_t> pcm(samples);
      // Values fall in -10000..9999, with a period that differs per voice.
      for (size_t i = 0; i < samples; ++i) pcm[i] = int16_t((i * (37 + v)) % 20000 - 10000);
      s->data.resize(samples * 2);
      memcpy(s->data.data(), pcm.data(), s->data.size());
      s->size = int64_t(s->data.size());
      out.push_back(s);
    }
    return out;
  }();
  return voices;
}

void MixerRefill(benchmark::State &state) {
  ZTAudio::SimulatedMixerDevice device;
  ZTAudio::CopperMixer mixer(device);
  mixer.Start(ZTAudio::kMixerDefaultChannels, nullptr, false);
  for (const auto &voice : Voices()) mixer.Play(voice, 1, 0, 1, true);
  // Taken once after every Play, so each update advances the same buffers.
  const std::vector<ZTAudio::SimulatedBuffer *> playing = device.Playing();
  for (auto _ : state) {
    for (int u = 0; u < kUpdatesPerSecond; ++u) {
      // 25 ms of 16-bit frames: 2205 bytes mono, 4410 stereo.
      for (ZTAudio::SimulatedBuffer *b : playing) b->Advance(uint32_t(44100 * 2 * b->channels / kUpdatesPerSecond));
      mixer.Update();
    }
  }
  mixer.Stop();
}

// What mixing in software would cost at the least: the same samples, summed
// into one stereo second.
void MixerRefillBaseline(benchmark::State &state) {
  const auto &voices = Voices();
  std::vector<int32_t> mix(44100 * 2);
  std::vector<size_t> position(voices.size(), 0);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0);
    for (size_t v = 0; v < voices.size(); ++v) {
      const auto *pcm = reinterpret_cast<const int16_t *>(voices[v]->data.data());
      const size_t samples = voices[v]->data.size() / 2;
      const bool stereo = voices[v]->channels == 2;
      size_t at = position[v];
      // 44100 frames make one second; a mono sample is added to both sides, and `at` wraps to 0 so
      // voices loop, its position kept across iterations like the mixer's cursors.
      for (size_t frame = 0; frame < 44100; ++frame) {
        if (stereo) {
          mix[frame * 2] += pcm[at];
          mix[frame * 2 + 1] += pcm[at + 1];
          at += 2;
        } else {
          mix[frame * 2] += pcm[at];
          mix[frame * 2 + 1] += pcm[at];
          at += 1;
        }
        if (at >= samples) at = 0;
      }
      position[v] = at;
    }
    benchmark::DoNotOptimize(mix.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(OggStream)->Name("ogg_stream_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(MixerRefill)->Name("mixer_refill_second")->Unit(benchmark::kMillisecond);
BENCHMARK(MixerRefillBaseline)->Name("mixer_refill_second/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(OggStreamBaseline)->Name("ogg_stream_decode/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
