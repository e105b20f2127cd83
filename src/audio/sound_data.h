// What a sound reader produces and a back end plays: 16-bit PCM decoded at
// load time, or a whole Ogg Vorbis file decoded while it plays.
// Threads: a record is filled by the loading thread, then only read; back
// ends keep it alive through its shared pointer while they use its bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZTAudio {

enum SoundDataKind {
  kSoundNoData = 0,      // the back end handles the file itself, or no reader exists (".mp3")
  kSoundDecoded = 1,     // signed 16-bit little-endian PCM, channels interleaved, in `data`
  kSoundCompressed = 2,  // the complete Ogg Vorbis file in `data`, decoded per voice
};

struct SoundData {
  std::vector<uint8_t> data;
  int kind = kSoundNoData;
  int channels = 0;
  int64_t size = 0;  // decoded PCM bytes (for kind 2 what the file will produce; negative: unknown)
  int bytes_per_sample = 2;
  int sample_rate = 0;
  std::string path;  // the file it was read from
};

using SoundDataPtr = std::shared_ptr<const SoundData>;

// Decoded files up to this many PCM bytes are decoded at load time.
constexpr int64_t kDecodeAtLoadLimit = 0x80000;

}  // namespace ZTAudio
