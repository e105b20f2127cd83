/*
 * Turns sound files into SoundData records and later feeds their PCM to the mixer. ReadSoundFile
 * picks a reader by extension: ReadWav takes 16-bit PCM behind a fixed 44-byte header, and
 * ReadVorbis decodes small Ogg files at once and keeps larger or unmeasurable ones whole. A
 * StreamDecoder then reads one record in whole frames, decoding Vorbis from a MemorySource over
 * the kept bytes, and RewindStream restarts it for looping. vorbisfile reads every file through
 * the ByteSource callbacks below.
 */
#include "audio/sound_reader.h"

#define OV_EXCLUDE_STATIC_CALLBACKS  // unused static tables
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"

namespace ZTAudio {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 200000;

// Little-endian reads from the header bytes: {0x44, 0xAC} gives 0xAC44.
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An open file of the file system as a byte source.
class FileSource : public ByteSource {
 public:
  explicit FileSource(zt_file_t *file) : file_(file) {}
  uint32_t Read(void *buffer, uint32_t bytes) override { return ZTFileSystem::ReadFile(buffer, bytes, file_); }
  bool Seek(int64_t offset, int origin) override {
    // Offsets are resolved to an absolute target; a target before the start or past the end is
    // refused without moving.
    const int64_t base = origin == SEEK_CUR ? Tell() : origin == SEEK_END ? Size() : 0;
    const int64_t target = base + offset;
    if (target < 0 || target > Size()) return false;
    ZTFileSystem::SeekFile(file_, target, SEEK_SET);
    // Succeeds only if the file really reached the target.
    return Tell() == target;
  }
  int64_t Tell() override { return ZTFileSystem::GetFilePosition(file_); }
  int64_t Size() override { return file_->size; }

 private:
  zt_file_t *file_;
};

// vorbisfile's view of a byte source.
size_t SourceRead(void *buffer, size_t size, size_t count, void *source) {
  // The byte count is clamped to 1 GiB to fit the source's 32-bit Read, and the result is whole
  // items, as vorbisfile expects from an fread-like call.
  if (size == 0) return 0;
  uint64_t want = uint64_t(size) * count;
  if (want > 0x40000000) want = 0x40000000;
  return static_cast<ByteSource *>(source)->Read(buffer, uint32_t(want)) / size;
}
int SourceSeek(void *source, ogg_int64_t offset, int origin) {
  return static_cast<ByteSource *>(source)->Seek(offset, origin) ? 0 : -1;
}
long SourceTell(void *source) { return long(static_cast<ByteSource *>(source)->Tell()); }
// No close callback: the source's owner closes the file, not vorbisfile.
const ov_callbacks kCallbacks = {SourceRead, SourceSeek, nullptr, SourceTell};

// Fills the buffer with interleaved signed 16-bit little-endian PCM until it is full, the stream
// ends or an error occurs, and returns the bytes written.
int ReadVorbisPcm(OggVorbis_File &vf, int channels, void *buffer, uint32_t bytes) {
  uint8_t *out = static_cast<uint8_t *>(buffer);
  uint32_t done = 0;
  const uint32_t frame = uint32_t(channels) * 2;
  // Only whole frames are requested: 1003 bytes of stereo (frame 4) become 1000.
  bytes -= bytes % frame;
  while (done < bytes) {
    int link = 0;
    // Each call asks for at most 256 MiB so the request fits ov_read's int length.
    const uint32_t want = bytes - done > 0x10000000 ? 0x10000000 : bytes - done;
    const long got = ov_read(&vf, reinterpret_cast<char *>(out + done), int(want), 0, 2, 1, &link);
    // Zero means the end of the stream, not an error.
    if (got == 0) break;
    if (got < 0) {
      ZT_LOG(ZT_LOG_ERROR, "SoundReader - Vorbis: error(s) in Vorbis data: %li.", got);
      break;
    }
    // A chained file whose later stream changes format would hand back
    // frames of another size: stop there rather than play noise.
    const vorbis_info *info = ov_info(&vf, link);
    if (!info || info->channels != channels) {
      ZT_LOG(ZT_LOG_ERROR, "SoundReader - Vorbis: error(s) in Vorbis data: %li.", long(OV_EBADLINK));
      break;
    }
    done += uint32_t(got);
  }
  return int(done);
}

// Checks the stream information of every link: one channel count and rate.
bool SameFormatEverywhere(OggVorbis_File &vf, int channels, long rate) {
  const long links = ov_streams(&vf);
  for (long i = 1; i < links; ++i) {
    const vorbis_info *info = ov_info(&vf, int(i));
    if (!info || info->channels != channels || info->rate != rate) return false;
  }
  return true;
}

}  // namespace

// Copies what is left, up to `bytes`; at the end it returns 0.
uint32_t MemorySource::Read(void *buffer, uint32_t bytes) {
  const int64_t left = length_ - position_;
  const uint32_t n = left < int64_t(bytes) ? uint32_t(left) : bytes;
  if (n) memcpy(buffer, bytes_ + position_, n);
  position_ += n;
  return n;
}

// Unlike FileSource::Seek this clamps the target into the data and always succeeds.
bool MemorySource::Seek(int64_t offset, int origin) {
  const int64_t base = origin == SEEK_CUR ? position_ : origin == SEEK_END ? length_ : 0;
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > length_) target = length_;
  position_ = target;
  return true;
}

// Fixed layout only: RIFF at 0, fmt at 12, data at 36 and samples from byte 44, so a file with any
// other chunk before the data is refused.
bool ReadWav(ByteSource &source, const char *path, SoundData &out) {
  uint8_t h[44];
  const uint32_t got = source.Read(h, sizeof h);
  if (got < sizeof h || memcmp(h, "RIFF", 4) != 0) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: invalid header (RIFF) in file '%s'.", path);
    return false;
  }
  if (memcmp(h + 12, "fmt ", 4) != 0) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: invalid header (fmt ) in file '%s'.", path);
    return false;
  }
  if (memcmp(h + 36, "data", 4) != 0 && memcmp(h + 36, "DATA", 4) != 0) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: invalid header (DATA) in file '%s'.", path);
    return false;
  }
  // The fmt chunk must be exactly 16 bytes and the samples 16-bit.
  if (U32(h + 16) != 16 || U16(h + 34) != 16) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: sample bit count is not 16 in file '%s'.", path);
    return false;
  }
  const int channels = U16(h + 22);
  // The rate comes from the bytes-per-second field divided by 2 bytes and the channel count:
  // 176400 in stereo gives 44100. A channel count outside 1..8 gives rate 0, which fails the range
  // check below.
  const int rate = channels >= 1 && channels <= kMaxChannels ? int(U32(h + 28) / 2 / uint32_t(channels)) : 0;
  if (rate < kMinRate || rate > kMaxRate) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: invalid header (fmt ) in file '%s'.", path);
    return false;
  }
  // A writer killed before it fixed the header leaves a size larger than the
  // file (often 0xFFFFFFFF): what is there is read, in whole frames.
  const int64_t frame = int64_t(channels) * 2;
  int64_t size = U32(h + 40);
  const int64_t available = source.Size() - 44;
  // Example: a header size of 0xFFFFFFFF in a 1001-byte mono file leaves 957 available, cut to 956
  // for whole 2-byte frames.
  if (size > available) size = available > 0 ? available : 0;
  size -= size % frame;
  if (size > 0) {
    out.data.resize(size_t(size));
    const uint32_t read = source.Read(out.data.data(), uint32_t(size));
    // A short read is cut back to whole frames as well.
    size = read - read % frame;
    out.data.resize(size_t(size));
  }
  if (size <= 0) {
    out.data.clear();
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - PCM: invalid header (DATA) in file '%s'.", path);
    return false;
  }
  out.kind = kSoundDecoded;
  out.channels = channels;
  out.size = size;
  out.bytes_per_sample = 2;
  out.sample_rate = rate;
  return true;
}

// Refuses streams outside 1..8 channels or 1000..200000 Hz and chained files whose links differ in
// channel count or rate. A measurable size up to kDecodeAtLoadLimit is decoded now as kind 1;
// otherwise the whole file is kept as kind 2 with its size possibly -1.
bool ReadVorbis(ByteSource &source, const char *path, SoundData &out) {
  OggVorbis_File vf;
  if (ov_open_callbacks(&source, &vf, nullptr, 0, kCallbacks) != 0) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - Vorbis: failed to read file '%s'.", path);
    return false;
  }
  const vorbis_info *info = ov_info(&vf, 0);
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  if (channels < 1 || channels > kMaxChannels || rate < kMinRate || rate > kMaxRate ||
      !SameFormatEverywhere(vf, channels, rate)) {
    ov_clear(&vf);
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - Vorbis: failed to read file '%s'.", path);
    return false;
  }
  int64_t size = 0;
  // Sums each link's frames as bytes; one unknown length makes the total -1 and ends the loop.
  // Example: 44100 stereo frames give 176400 bytes, under the 524288 limit, so the file is decoded
  // at load.
  for (long i = 0, links = ov_streams(&vf); i < links && size >= 0; ++i) {
    const ogg_int64_t frames = ov_pcm_total(&vf, int(i));
    size = frames < 0 ? -1 : size + frames * 2 * channels;
  }
  out.channels = channels;
  out.sample_rate = int(rate);
  out.bytes_per_sample = 2;
  bool ok;
  if (size >= 0 && size <= kDecodeAtLoadLimit) {
    // Opening a chained file can leave the decoder at a later stream.
    if (ov_streams(&vf) > 1) ov_raw_seek(&vf, 0);
    out.data.resize(size_t(size));
    const int decoded = size ? ReadVorbisPcm(vf, channels, out.data.data(), uint32_t(size)) : 0;
    out.data.resize(size_t(decoded));
    out.size = decoded;
    out.kind = kSoundDecoded;
    // A file that decodes to nothing is a failure even though it opened.
    ok = decoded > 0;
  } else {
    out.kind = kSoundCompressed;
    out.size = size;
    const int64_t length = source.Size();
    // The whole file must fit a 32-bit Read and be re-read from its start, since opening it moved
    // the position.
    ok = length > 0 && length < 0x7fffffff && source.Seek(0, SEEK_SET);
    if (ok) {
      out.data.resize(size_t(length));
      ok = source.Read(out.data.data(), uint32_t(length)) == uint32_t(length);
    }
  }
  ov_clear(&vf);
  if (!ok) {
    out.data.clear();
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - Vorbis: failed to read file '%s'.", path);
  }
  return ok;
}

bool ReadSoundFile(const char *path, SoundData &out) {
  zt_file_t *file = ZTFileSystem::OpenFile(path, "r");
  if (!file) return false;
  const std::string name = path;
  auto ends_with = [&](const char *ending) {
    const size_t n = strlen(ending);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ending) == 0;
  };
  FileSource source(file);
  bool ok = true;
  if (ends_with(".ogg"))
    ok = ReadVorbis(source, path, out);
  else if (ends_with(".wav"))
    ok = ReadWav(source, path, out);
  else
    out = SoundData{};
  out.path = name;
  ZTFileSystem::CloseFile(file);
  return ok;
}

// Holds a reference to its record, so the record's owner must keep it alive for the decoder's
// lifetime; memory_ points into the record's data.
class StreamDecoder {
 public:
  explicit StreamDecoder(const SoundData &record) : record_(record), memory_(record.data.data(), record.data.size()) {}
  ~StreamDecoder() {
    if (open_) ov_clear(&vf_);
  }
  bool Open() {
    open_ = ov_open_callbacks(&memory_, &vf_, nullptr, 0, kCallbacks) == 0;
    // Opening a chained file can leave the decoder at a later stream.
    if (open_ && ov_streams(&vf_) > 1) ov_raw_seek(&vf_, 0);
    return open_;
  }

  const SoundData &record_;
  MemorySource memory_;
  OggVorbis_File vf_{};
  bool open_ = false;
  size_t position_ = 0;  // kind 1: read position in the PCM
};

void StreamDecoderDeleter::operator()(StreamDecoder *decoder) const { delete decoder; }

// Only compressed records open a Vorbis decoder; a decoded record needs none, and any other kind
// gives a decoder that reads nothing.
StreamDecoderPtr CreateStreamDecoder(const SoundData &record) {
  StreamDecoderPtr decoder(new StreamDecoder(record));
  if (record.kind == kSoundCompressed && !decoder->Open()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "SoundReader - Vorbis: failed to initialize a sound instance.");
    return nullptr;
  }
  return decoder;
}

// Decoded records are copied from position_ in whole frames; a return of 0 means the end, or a
// record with no usable channels.
uint32_t ReadStream(StreamDecoder &decoder, void *buffer, uint32_t bytes) {
  const SoundData &record = decoder.record_;
  if (record.channels < 1) return 0;
  if (decoder.open_) return uint32_t(ReadVorbisPcm(decoder.vf_, record.channels, buffer, bytes));
  if (record.kind != kSoundDecoded) return 0;
  const size_t frame = size_t(record.channels) * 2;
  // position_ never exceeds the data size, since it only grows by n, which is cut to what is left.
  size_t n = record.data.size() - decoder.position_;
  if (n > bytes) n = bytes;
  n -= n % frame;
  if (n) memcpy(buffer, record.data.data() + decoder.position_, n);
  decoder.position_ += n;
  return uint32_t(n);
}

// For Vorbis, success depends on the raw seek to the first stream; decoded records only reset
// position_.
bool RewindStream(StreamDecoder &decoder) {
  decoder.position_ = 0;
  if (!decoder.open_) return true;
  return ov_raw_seek(&decoder.vf_, 0) == 0;
}

}  // namespace ZTAudio
