// Sound readers on hostile and boundary input: WAV headers, Ogg Vorbis
// lengths around the decode-at-load limit, chained and damaged files, and
// stream decoding that must stay inside its buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/sound_reader.h"
#include "audio_test_support.h"
#include "test_support.h"

namespace {

using ZTAudio::MemorySource;
using ZTAudio::SoundData;

class ReaderTest : public ZTTest::EngineFixture {
 protected:
  // Substring match over the engine's log history.
  bool Reported(const std::string &text) {
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  bool ReadWav(const std::vector<uint8_t> &bytes, SoundData &out) {
    MemorySource source(bytes.data(), bytes.size());
    // The fixed names t.wav and t.ogg appear in the expected error messages.
    return ZTAudio::ReadWav(source, "t.wav", out);
  }
  bool ReadOgg(const std::vector<uint8_t> &bytes, SoundData &out) {
    MemorySource source(bytes.data(), bytes.size());
    return ZTAudio::ReadVorbis(source, "t.ogg", out);
  }
};

TEST_F(ReaderTest, WavHeaders) {
  using H = ZTTest::WavHeader;
  // Every case starts from the default header with a data size of 400 and changes one thing.
  auto with = [](auto change) {
    H h;
    h.size = 400;
    change(h);
    return h;
  };
  const std::string riff = "invalid header (RIFF) in file 't.wav'", fmt = "invalid header (fmt ) in file 't.wav'",
                    data = "invalid header (DATA) in file 't.wav'", bits = "sample bit count is not 16 in file 't.wav'";
  // An accepted header must give these channels, rate and size. A data size past the end is cut to
  // the bytes present and rounded down to whole frames, so 6 stereo bytes keep 4. The rate is
  // byte_rate / 2 / channels and must lie in 1000..200000; channels must be 1..8 and fmt 16 bytes
  // long.
  struct Case {
    const char *name;
    H header;
    size_t sample_bytes;
    std::string message;  // empty: accepted
    int channels, rate;
    int64_t size;
  } cases[] = {
      {"plain stereo", with([](H &) {}), 400, "", 2, 44100, 400},
      {"mono byte rate 88200", with([](H &h) { h.channels = 1, h.byte_rate = 88200; }), 400, "", 1, 44100, 400},
      {"size past the end (killed writer)", with([](H &h) { h.size = 0xFFFFFFFF; }), 403, "", 2, 44100, 400},
      {"size past the end, part of a frame", with([](H &h) { h.size = 0x1000; }), 6, "", 2, 44100, 4},
      {"RIFX", with([](H &h) { h.riff = "RIFX"; }), 400, riff, 0, 0, 0},
      {"no fmt", with([](H &h) { h.fmt = "junk"; }), 400, fmt, 0, 0, 0},
      {"a chunk before data", with([](H &h) { h.data = "LIST"; }), 400, data, 0, 0, 0},
      {"DATA in capitals", with([](H &h) { h.data = "DATA"; }), 400, "", 2, 44100, 400},
      {"8-bit", with([](H &h) { h.bits = 8; }), 400, bits, 0, 0, 0},
      {"extended fmt chunk", with([](H &h) { h.fmt_length = 18; }), 400, bits, 0, 0, 0},
      {"0 channels", with([](H &h) { h.channels = 0; }), 400, fmt, 0, 0, 0},
      {"9 channels", with([](H &h) { h.channels = 9, h.byte_rate = 9 * 2 * 8000; }), 400, fmt, 0, 0, 0},
      {"rate 999", with([](H &h) { h.byte_rate = 999 * 4; }), 400, fmt, 0, 0, 0},
      {"rate 200001", with([](H &h) { h.byte_rate = 200001 * 4; }), 400, fmt, 0, 0, 0},
      {"no samples", with([](H &h) { h.size = 0; }), 0, data, 0, 0, 0},
      {"size set, no samples present", with([](H &h) { h.size = 400; }), 0, data, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SoundData out;
    const bool ok = ReadWav(ZTTest::WavBytes(c.header, c.sample_bytes), out);
    EXPECT_EQ(ok, c.message.empty());
    if (ok) {
      EXPECT_EQ(out.kind, ZTAudio::kSoundDecoded);
      EXPECT_EQ(out.channels, c.channels);
      EXPECT_EQ(out.sample_rate, c.rate);
      EXPECT_EQ(out.size, c.size);
      EXPECT_EQ(out.data.size(), size_t(c.size));
    } else {
      // Each refusal must be logged with its message after the PCM prefix.
      EXPECT_TRUE(Reported("SoundReader - PCM: " + c.message)) << c.message;
    }
  }
  SoundData out;
  // Twenty bytes do not hold the 44-byte header.
  EXPECT_FALSE(ReadWav(std::vector<uint8_t>(20, 'R'), out));  // shorter than a header
}

TEST_F(ReaderTest, OggDecodedAtLoadUpToTheLimit) {
  // 131072 stereo frames decode to exactly 524288 bytes: decoded at load;
  // one frame more stays compressed and streams to the same length.
  for (int64_t frames : {int64_t(131072), int64_t(131073)}) {
    SCOPED_TRACE(frames);
    const std::vector<uint8_t> ogg = ZTTest::OggTone(frames);
    SoundData out;
    ASSERT_TRUE(ReadOgg(ogg, out));
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sample_rate, 44100);
    // Both lengths report frames * 4 bytes; only the kind changes past 524288.
    EXPECT_EQ(out.size, frames * 4);
    if (frames == 131072) {
      EXPECT_EQ(out.kind, ZTAudio::kSoundDecoded);
      EXPECT_EQ(out.data.size(), size_t(524288));
    } else {
      EXPECT_EQ(out.kind, ZTAudio::kSoundCompressed);
      // A compressed record keeps the Ogg bytes unchanged for streaming.
      EXPECT_EQ(out.data, ogg);
      auto stream = ZTAudio::CreateStreamDecoder(out);
      ASSERT_TRUE(stream);
      std::vector<uint8_t> first(4096), again(4096), chunk(65536);
      ASSERT_EQ(ZTAudio::ReadStream(*stream, first.data(), 4096), 4096u);
      int64_t total = 4096;
      while (uint32_t got = ZTAudio::ReadStream(*stream, chunk.data(), uint32_t(chunk.size()))) total += got;
      EXPECT_EQ(total, out.size);
      ASSERT_TRUE(ZTAudio::RewindStream(*stream));
      // After a rewind, the first 4096 bytes must come out the same as before.
      ASSERT_EQ(ZTAudio::ReadStream(*stream, again.data(), 4096), 4096u);
      EXPECT_EQ(first, again);
    }
  }
}

TEST_F(ReaderTest, ChainedOgg) {
  std::vector<uint8_t> same = ZTTest::OggTone(3000, 2, 44100, 1), tail = ZTTest::OggTone(5000, 2, 44100, 2);
  same.insert(same.end(), tail.begin(), tail.end());
  SoundData out;
  ASSERT_TRUE(ReadOgg(same, out));
  // Two stereo streams chained together read as one sound of 3000 + 5000 frames.
  EXPECT_EQ(out.size, 8000 * 4);
  EXPECT_EQ(out.data.size(), size_t(8000 * 4));

  std::vector<uint8_t> mixed = ZTTest::OggTone(3000, 2, 44100, 1), mono = ZTTest::OggTone(3000, 1, 44100, 2);
  mixed.insert(mixed.end(), mono.begin(), mono.end());
  // A chain that changes from stereo to mono is refused.
  EXPECT_FALSE(ReadOgg(mixed, out));
  EXPECT_TRUE(Reported("SoundReader - Vorbis: failed to read file 't.ogg'."));
}

TEST_F(ReaderTest, DamagedOgg) {
  const std::vector<uint8_t> ogg = ZTTest::OggTone(20000);
  SoundData out;
  // Thirty bytes are too short for the Ogg headers.
  EXPECT_FALSE(ReadOgg(std::vector<uint8_t>(ogg.begin(), ogg.begin() + 30), out));
  EXPECT_TRUE(Reported("SoundReader - Vorbis: failed to read file 't.ogg'."));
  EXPECT_FALSE(ReadOgg(std::vector<uint8_t>(1000, 0x4f), out));

  // Cut short or scribbled over: whatever decodes is kept, and `size` says
  // how much that is.
  std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + ogg.size() / 2);
  SoundData half;
  // Either outcome is allowed; an accepted sound must report exactly the bytes it kept.
  if (ReadOgg(cut, half)) {
    EXPECT_EQ(half.size, int64_t(half.data.size()));
  }
  std::vector<uint8_t> scribbled = ogg;
  for (size_t i = ogg.size() / 3; i < ogg.size() / 3 + 200; ++i) scribbled[i] ^= 0x5a;
  SoundData damaged;
  if (ReadOgg(scribbled, damaged)) {
    EXPECT_EQ(damaged.size, int64_t(damaged.data.size()));
    // Damage can only lose samples, never add any beyond the 20000 stereo frames.
    EXPECT_LE(damaged.size, 20000 * 4);
  }
}

TEST_F(ReaderTest, StreamReadsStayInsideTheBuffer) {
  SoundData record;
  ASSERT_TRUE(ReadOgg(ZTTest::OggTone(140000), record));
  ASSERT_EQ(record.kind, ZTAudio::kSoundCompressed);
  auto stream = ZTAudio::CreateStreamDecoder(record);
  // Sixteen guard bytes of 0xEE past the 1003 requested catch any write beyond the request.
  std::vector<uint8_t> buffer(1003 + 16, 0xEE);
  const uint32_t got = ZTAudio::ReadStream(*stream, buffer.data(), 1003);
  // 1003 bytes hold 250 whole 4-byte stereo frames, so 1000 come back.
  EXPECT_EQ(got, 1000u);  // whole stereo frames only
  for (size_t i = 1003; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE);

  // A decoded record streams from memory the same way.
  SoundData wav;
  ASSERT_TRUE(ReadWav(ZTTest::WavBytes(ZTTest::WavHeader{.size = 40}, 40), wav));
  auto pcm = ZTAudio::CreateStreamDecoder(wav);
  EXPECT_EQ(ZTAudio::ReadStream(*pcm, buffer.data(), 1003), 40u);
  EXPECT_EQ(ZTAudio::ReadStream(*pcm, buffer.data(), 1003), 0u);
  EXPECT_TRUE(ZTAudio::RewindStream(*pcm));
  // The default WAV is stereo, so a request for 6 bytes rounds down to one 4-byte frame.
  EXPECT_EQ(ZTAudio::ReadStream(*pcm, buffer.data(), 6), 4u);

  // A kind 2 record whose bytes are not Vorbis gives no decoder.
  SoundData broken = record;
  broken.data.assign(100, 0);
  EXPECT_FALSE(ZTAudio::CreateStreamDecoder(broken));
  EXPECT_TRUE(Reported("SoundReader - Vorbis: failed to initialize a sound instance."));
}

TEST_F(ReaderTest, MemorySourceClampsSeeks) {
  const uint8_t bytes[10] = {};
  MemorySource source(bytes, sizeof bytes);
  struct Case {
    int64_t offset;
    int origin;
    int64_t position;
  } cases[] = {{4, SEEK_SET, 4}, {-20, SEEK_CUR, 0}, {3, SEEK_END, 10}, {-4, SEEK_END, 6}, {100, SEEK_SET, 10}};
  for (const Case &c : cases) {
    source.Seek(c.offset, c.origin);
    EXPECT_EQ(source.Tell(), c.position) << c.offset << " from " << c.origin;
  }
  uint8_t out[4];
  // At the end of the source, a read returns 0 bytes.
  EXPECT_EQ(source.Read(out, 4), 0u);
}

TEST_F(ReaderTest, PanMatrix) {
  struct Case {
    int channels;
    float pan;
    std::vector<float> matrix;  // left row, then right row
  } cases[] = {
      {1, 0, {1, 1}},       {1, -1, {1, 0}},      {1, 1, {0, 1}},
      {1, 0.5f, {0.5f, 1}}, {2, 0, {1, 0, 0, 1}}, {2, -0.25f, {1, 0, 0, 0.75f}},
      {2, 1, {0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    float matrix[16] = {};
    ZTAudio::PanToOutputMatrix(c.channels, c.pan, matrix);
    // Only the first 2 * channels entries are compared; the rest of the 16 are not checked.
    EXPECT_EQ(std::vector<float>(matrix, matrix + 2 * c.channels), c.matrix) << c.channels << " " << c.pan;
  }
}

}  // namespace
