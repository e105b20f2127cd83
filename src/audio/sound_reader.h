// Sound readers: 16-bit PCM WAV files and Ogg Vorbis files into SoundData,
// and per-voice stream decoders for long Vorbis files.
//
//   ZTAudio::SoundData data;
//   if (ZTAudio::ReadSoundFile("sfx/hit.ogg", data)) ...       // through the file system
//   auto stream = ZTAudio::CreateStreamDecoder(record);         // one per playing voice
//   uint32_t got = ZTAudio::ReadStream(*stream, buffer, bytes); // 0 at the end or on an error
//   ZTAudio::RewindStream(*stream);                             // looping
//
// Failures are reported once, with the file name, through ShowErrorPopup at
// level 2. Decoding never writes past the buffer it is given. Vorbis decoding
// uses vorbisfile in both builds.
// Threads: any; one decoder is used by one thread at a time.
#pragma once
#include <cstdint>
#include <memory>

#include "audio/sound_data.h"

namespace ZTAudio {

// Bytes a reader pulls from: an open file of the file system, or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint32_t Read(void *buffer, uint32_t bytes) = 0;
  virtual bool Seek(int64_t offset, int origin) = 0;  // SEEK_SET/CUR/END; false outside 0..size
  virtual int64_t Tell() = 0;
  virtual int64_t Size() = 0;
};

// Reads from a buffer it does not own; seeks are clamped to 0..length.
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t *bytes, size_t length) : bytes_(bytes), length_(int64_t(length)) {}
  uint32_t Read(void *buffer, uint32_t bytes) override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override { return position_; }
  int64_t Size() override { return length_; }

 private:
  const uint8_t *bytes_;
  int64_t length_;
  int64_t position_ = 0;
};

bool ReadWav(ByteSource &source, const char *path, SoundData &out);
bool ReadVorbis(ByteSource &source, const char *path, SoundData &out);

// By the path's ending: ".ogg" Vorbis, ".wav" PCM, anything else an empty
// record (kind 0). False when the file cannot be opened or read.
bool ReadSoundFile(const char *path, SoundData &out);

class StreamDecoder;
struct StreamDecoderDeleter {
  void operator()(StreamDecoder *decoder) const;
};
using StreamDecoderPtr = std::unique_ptr<StreamDecoder, StreamDecoderDeleter>;

// Kind 1 records read their PCM in place; kind 2 records open a Vorbis
// decoder on their bytes (null and a report when that fails). The record must
// outlive the decoder.
StreamDecoderPtr CreateStreamDecoder(const SoundData &record);
// Up to `bytes` bytes (whole frames) of PCM; fewer only at the end of the
// stream or on damaged data (logged).
uint32_t ReadStream(StreamDecoder &decoder, void *buffer, uint32_t bytes);
bool RewindStream(StreamDecoder &decoder);

}  // namespace ZTAudio
