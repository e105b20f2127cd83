// BMS sequences: write then read, the RLE atlas, and hostile counts.
#include <algorithm>
#include <cstring>

#include "filesystem/memory_system.h"
#include "image/codecs.h"
#include "image_test_support.h"
#include "test_support.h"

namespace ZTTest {
namespace {

using ZTImage::Bitmap;

// Fixture helpers used by the tests below: a search of the engine's log history and a full BMS
// read from an in-memory buffer.
class BmsTest : public EngineFixture {
 protected:
  // True when any history line contains text as a substring, so an expectation may quote only the
  // start of a message.
  bool Logged(const std::string &text) {
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // ReadPixels is reached only when ReadHeader succeeds, and its rows are passed as null; the
  // tests check results through the Bitmap given to ReadHeader, that is its atlas and its frames.
  bool Read(const Bytes &file, Bitmap &sequence) {
    ZTImage::ImageSource source(file.data(), file.size());
    ZTImage::ImageLoaderBMS loader(source);
    return loader.ReadHeader(&sequence) && loader.ReadPixels(nullptr, ZTImage::ORDER_RGBA);
  }
};

// Appends value low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void Put32(Bytes &out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Signature, count, chunk and one frame record covering the whole atlas.
Bytes BmsHead(uint32_t count, const char *chunk = "ATLAS") {
  // Thirteen bytes: the twelve characters of the signature and the zero that ends the literal.
  Bytes out(reinterpret_cast<const uint8_t *>("ZT_Bm_Seq_v1"), reinterpret_cast<const uint8_t *>("ZT_Bm_Seq_v1") + 13);
  Put32(out, count);
  out.insert(out.end(), {'R', 'G', 'B', 'A'});
  char name[8] = {};
  // The chunk name is zero-padded to 8 bytes; a longer name is cut at 8 and gets no terminator.
  memcpy(name, chunk, std::min<size_t>(strlen(chunk), 8));
  out.insert(out.end(), name, name + 8);
  // This word brings the head to 33 bytes: 13 signature, 4 count, 4 'RGBA', 8 name and 4 here. No
  // frame record is written here; callers add it with PutFrame.
  Put32(out, 0);
  return out;
}

// Appends one 36-byte frame record: width, height, the values 7 and 9, a 16-byte float rectangle
// in the machine's own byte order, and a zero word.
void PutFrame(Bytes &out, uint32_t w, uint32_t h) {
  Put32(out, w), Put32(out, h), Put32(out, 7), Put32(out, 9);
  // Rectangle from 0 to 1 on both axes, so the frame covers the whole atlas.
  const float rect[4] = {0, 0, 1, 1};
  const uint8_t *p = reinterpret_cast<const uint8_t *>(rect);
  out.insert(out.end(), p, p + 16);
  Put32(out, 0);
}

TEST_F(BmsTest, SequenceWrittenThenReadKeepsFramesRectanglesAndPixels) {
  Bitmap sequence;
  sequence.atlas = std::make_unique<Bitmap>(Pattern(16, 8));
  for (int i = 0; i < 2; ++i) {
    Bitmap frame;
    frame.width = 4 + i, frame.height = 3;
    frame.frame_values[0] = 10 + i;
    frame.rect = {i * 0.5f, 0.25f, i * 0.5f + (4 + i) / 16.0f, 0.625f};
    sequence.frames.push_back(std::move(frame));
  }
  const Bytes file = Encode("bms", sequence);
  ASSERT_FALSE(file.empty());
  // The PNG length was patched to what follows it.
  const size_t length_at = 33 + 36 * 2 + 4;
  const uint32_t length = file[length_at] | file[length_at + 1] << 8 | file[length_at + 2] << 16;
  EXPECT_EQ(length, file.size() - length_at - 4);

  Bitmap back;
  back.name = "walk";
  ASSERT_TRUE(Read(file, back));
  ASSERT_EQ(back.frames.size(), 2u);
  EXPECT_EQ(back.atlas->name, "atlas:MEMORY");
  EXPECT_EQ(0, memcmp(back.atlas->pixels.get(), sequence.atlas->pixels.get(), 16 * 8 * 4));
  for (int i = 0; i < 2; ++i) {
    const Bitmap &frame = back.frames[size_t(i)];
    EXPECT_EQ(frame.width, 4 + i);
    EXPECT_EQ(frame.frame_values[0], 10 + i);
    EXPECT_FLOAT_EQ(frame.rect.left, i * 0.5f);
    EXPECT_FLOAT_EQ(frame.rect.bottom, 0.625f);
    // The frame's pixels are its part of the atlas.
    ASSERT_TRUE(frame.pixels);
    // Frame 1's rectangle runs from 0.5 to 0.8125 across a 16-wide atlas and from 0.25 to 0.625
    // down 8 rows, so x 8..12 and rows 2..4. Its row 1 is therefore atlas row 3, starting at x 8.
    EXPECT_EQ(0, memcmp(frame.Row(1), sequence.atlas->Pixel(i * 8, 3), size_t(4 + i) * 4));
  }
}

TEST_F(BmsTest, RleAtlasOfOneRunFillsIt) {
  Bytes file = BmsHead(1);
  PutFrame(file, 4, 4);
  // After the 'RLE' tag come the atlas width and height, then runs of one count byte followed by
  // four colour bytes; a count of zero adds no pixels.
  file.insert(file.end(), {'R', 'L', 'E', 0});
  Put32(file, 4), Put32(file, 4);
  file.insert(file.end(), {0, 9, 9, 9, 9, 16, 10, 20, 30, 40});  // an empty run, then 16
  Bitmap sequence;
  ASSERT_TRUE(Read(file, sequence));
  // Every one of the 4 x 4 = 16 pixels must carry the colour bytes of the second run.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, memcmp(sequence.atlas->pixels.get() + i * 4, "\x0a\x14\x1e\x28", 4));
}

TEST_F(BmsTest, HostileSequencesFailWithoutLargeAllocations) {
  // Builds a one-frame file with an RLE atlas of the given size followed by the given run bytes.
  auto rle = [](uint32_t w, uint32_t h, Bytes runs) {
    Bytes f = BmsHead(1);
    PutFrame(f, 4, 4);
    f.insert(f.end(), {'R', 'L', 'E', 0});
    Put32(f, w), Put32(f, h);
    f.insert(f.end(), runs.begin(), runs.end());
    return f;
  };
  // No frames, then a 'PNG' atlas whose length field reaches far past the end of the file.
  Bytes png_too_long = BmsHead(0);
  png_too_long.insert(png_too_long.end(), {'P', 'N', 'G', 0});
  Put32(png_too_long, 0x7fffffff);
  // A 'GIF' atlas tag with nothing after it.
  Bytes bad_format = BmsHead(0);
  bad_format.insert(bad_format.end(), {'G', 'I', 'F', 0});
  // In 'rle overflow' the runs give 15 + 2 = 17 pixels for a 4 x 4 atlas, and 'rle short' stops
  // after 15 of 16. The 16384 x 16384 header passes the size check and then runs out of run bytes,
  // while 20000 x 1 is refused from the header alone.
  const struct {
    const char *what;
    Bytes file;
    const char *message;
  } cases[] = {
      {"signature", Bytes(20, 'Z'), "ImageLoaderBMS: invalid signature - 'MEMORY'."},
      {"chunk", BmsHead(0, "PIXELS"), "ImageLoaderBMS: unknown chunk 'PIXELS' - 'MEMORY'."},
      {"frame count", BmsHead(0x10000000), "ImageLoaderBMS: failed to read source - 'MEMORY'."},
      {"png length", png_too_long, "ImageLoaderBMS: failed to read source - 'MEMORY'."},
      {"atlas format", bad_format, "ImageLoaderBMS: unknown atlas format 'GIF' - 'MEMORY'."},
      {"rle overflow", rle(4, 4, {15, 1, 1, 1, 1, 2, 1, 1, 1, 1}), "ImageLoaderBMS: failed to read source"},
      {"rle short", rle(4, 4, {15, 1, 1, 1, 1}), "ImageLoaderBMS: failed to read source"},
      {"rle atlas size", rle(16384, 16384, {255, 1, 1, 1, 1}), "ImageLoaderBMS: failed to read source"},
      {"rle too large", rle(20000, 1, {}), "ImageLoaderBMS: image too large (20000x1) - 'MEMORY'."},
  };
  // SCOPED_TRACE names the failing case, and each case reads into a fresh Bitmap.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap sequence;
    EXPECT_FALSE(Read(c.file, sequence));
    EXPECT_TRUE(Logged(c.message));
  }
}

}  // namespace
}  // namespace ZTTest
