/*
 * Builds test inputs for the sound readers and a fake audio back end. WavBytes writes a 44-byte
 * little-endian RIFF header from a WavHeader, whose fields may be set to any value, then a
 * patterned sample area. OggTone encodes a deterministic tone through the Ogg writer.
 * RecordingBackend appends each call to `calls` and keeps every sound given to Play or PlayMusic
 * in `held`. A voice counts as playing until Stop adds it to `finished`.
 */
#include "audio_test_support.h"

#include <algorithm>
#include <cstring>

#include "ogg_writer.h"

namespace ZTTest {
namespace {
// Writes v little-endian into b[at..at+3]; the caller must have sized b to hold them.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
}  // namespace

std::vector<uint8_t> WavBytes(const WavHeader &h, size_t sample_bytes) {
  std::vector<uint8_t> b(44 + sample_bytes);
  memcpy(&b[0], h.riff, 4);
  // The RIFF size is always 36 + sample_bytes, while the data size at offset 40 comes from h.size,
  // so a test can make the two disagree.
  Put32(b, 4, uint32_t(36 + sample_bytes));
  memcpy(&b[8], "WAVE", 4);
  memcpy(&b[12], h.fmt, 4);
  Put32(b, 16, h.fmt_length);
  Put16(b, 20, 1);
  Put16(b, 22, h.channels);
  // The sample rate is derived from the byte rate, e.g. 176400 / 2 / 2 = 44100 for the defaults;
  // zero channels writes 0 instead of dividing by zero.
  Put32(b, 24, h.channels ? h.byte_rate / 2 / h.channels : 0);
  Put32(b, 28, h.byte_rate);
  Put16(b, 32, uint16_t(h.channels * 2));
  Put16(b, 34, h.bits);
  memcpy(&b[36], h.data, 4);
  Put32(b, 40, h.size);
  // Each sample byte is i*7 cut to 8 bits, so the content depends on its position.
  for (size_t i = 0; i < sample_bytes; ++i) b[44 + i] = uint8_t(i * 7);
  return b;
}

std::vector<uint8_t> OggTone(int64_t frames, int channels, int rate, int serial) {
  std::vector<int16_t> pcm(size_t(frames * channels));
  // Each value is (i*37 + c*1000) % 20000 - 10000, which stays in [-10000, 9999]; frame 1 on
  // channel 1 gives 1037 - 10000 = -8963.
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) pcm[size_t(i * channels + c)] = int16_t((i * 37 + c * 1000) % 20000 - 10000);
  return ZTTools::EncodeOggVorbis(pcm.data(), frames, channels, rate, 0.4f, serial);
}

int RecordingBackend::Play(const ZTAudio::SoundDataPtr &sound, float volume, float pan, float pitch) {
  // A refused play returns 0 and records nothing, not even the held sound.
  if (refuse_play) return 0;
  held.push_back(sound);
  last_volume = volume;
  last_pan = pan;
  last_pitch = pitch;
  calls.push_back({"play", next_voice, volume});
  // Returns the current id, then advances it, so successive plays get 1, 2, 3 from the default.
  return next_voice++;
}

void RecordingBackend::Stop(int voice) {
  calls.push_back({"stop", voice, 0});
  finished.push_back(voice);
}

bool RecordingBackend::IsPlaying(int voice) {
  // Any voice that Stop has not named counts as playing, including ids never handed out.
  return std::find(finished.begin(), finished.end(), voice) == finished.end();
}

void RecordingBackend::PlayMusic(const ZTAudio::SoundDataPtr &sound, float v) {
  held.push_back(sound);
  calls.push_back({"play music", 0, v});
}

std::vector<RecordingBackend::Call> RecordingBackend::Named(const std::string &what) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.what == what) out.push_back(c);
  return out;
}

}  // namespace ZTTest
