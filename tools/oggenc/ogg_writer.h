// Exact-length Ogg Vorbis files from 16-bit PCM, for tests, fuzz seeds and
// benchmarks: every frame given comes back when the file is decoded.
#pragma once
#include <cstdint>
#include <vector>

namespace ZTTools {

// pcm: interleaved frames. quality: vorbisenc's -0.1..1. serial: the logical
// stream's serial number (chained files need distinct ones).
std::vector<uint8_t> EncodeOggVorbis(const int16_t *pcm, int64_t frames, int channels, int rate, float quality = 0.4f,
                                     int serial = 1);

// Sine tones one after another, at full-scale `amplitude` (0..1), each step
// given as seconds and frequency (0: silence); every channel the same.
struct ToneStep {
  double seconds;
  double frequency;
};
std::vector<int16_t> ToneSteps(const std::vector<ToneStep> &steps, int channels, int rate, double amplitude = 0.5);

}  // namespace ZTTools
