// The loaders and writers on hand-made and ImageMagick-made files: pixels,
// orientation, odd headers and hostile sizes.
#include <cstring>

#include "filesystem/memory_system.h"
#include "image/codecs.h"
#include "image_test_support.h"
#include "test_support.h"

namespace ZTTest {
namespace {

using ZTImage::Bitmap;

// Logged matches a substring anywhere in the history, so a message can be checked without its file
// name suffix.
class ImageCodecTest : public EngineFixture {
 protected:
  bool Logged(const std::string &text) {
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// Builds the 18-byte TGA header: id length, colour-map type (1 whenever map_length is nonzero),
// image type, a zero first map index, map length and entry bits, a zero x and y origin, then
// width, height, bits per pixel and descriptor. Multi-byte fields are written low byte first.
Bytes TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t descriptor, uint8_t id_length = 0,
                uint16_t map_length = 0, uint8_t map_bits = 0) {
  return {id_length,
          uint8_t(map_length ? 1 : 0),
          type,
          0,
          0,
          uint8_t(map_length),
          uint8_t(map_length >> 8),
          map_bits,
          0,
          0,
          0,
          0,
          uint8_t(w),
          uint8_t(w >> 8),
          uint8_t(h),
          uint8_t(h >> 8),
          bits,
          descriptor};
}

// A 2 x 2 image in file order B, G, R(, A): red, green / blue, white.
TEST_F(ImageCodecTest, TgaLayoutsDecodeToTheSamePixels) {
  // The alphas differ (200, 255, 10, 255), so a swapped or dropped alpha channel shows up; each
  // array holds one pixel in file order.
  const uint8_t red[] = {0, 0, 255, 200}, green[] = {0, 255, 0, 255}, blue[] = {255, 0, 0, 10},
                white[] = {255, 255, 255, 255};
  auto pixel = [](Bytes &out, const uint8_t *p, int bytes) { out.insert(out.end(), p, p + bytes); };
  struct Case {
    const char *what;
    Bytes file;
    bool alpha;
  };
  std::vector<Case> cases;
  {  // 32-bit raw, top row first
    // Type 2 is uncompressed true colour; descriptor 0x28 sets the top-left origin bit 0x20 and 8
    // alpha bits.
    Bytes f = TgaHeader(2, 2, 2, 32, 0x28);
    for (auto *p : {red, green, blue, white}) pixel(f, p, 4);
    cases.push_back({"raw 32 top-down", f, true});
  }
  {  // 24-bit raw, bottom row first, with an id field and a colour map to skip
    // Descriptor 0 means a bottom-left origin, so the bottom row, blue then white, is written
    // first. The 9 bytes inserted are the 3-byte id and two 3-byte map entries, which the loader
    // must skip.
    Bytes f = TgaHeader(2, 2, 2, 24, 0, 3, 2, 24);
    f.insert(f.end(), {'a', 'b', 'c', 1, 2, 3, 4, 5, 6});
    for (auto *p : {blue, white, red, green}) pixel(f, p, 3);
    cases.push_back({"raw 24 bottom-up, id, colour map", f, false});
  }
  {  // RLE 32-bit: one raw packet of 3 crossing the row end, then a run of 1
    // Type 10 is RLE true colour. Packet header 0x02 has its high bit clear and is a raw packet of
    // 2 + 1 = 3 pixels; 0x80 is a run of 0 + 1 = 1 pixel.
    Bytes f = TgaHeader(10, 2, 2, 32, 0x28);
    f.push_back(0x02);
    for (auto *p : {red, green, blue}) pixel(f, p, 4);
    f.push_back(0x80);
    pixel(f, white, 4);
    cases.push_back({"rle 32 across rows", f, true});
  }
  // Decode gives R, G, B, A, so each check swaps the file's first and third bytes; the 24-bit case
  // has no alpha and must read back 255.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap out;
    ASSERT_TRUE(Decode("tga", c.file, out));
    const uint8_t *expected[] = {red, green, blue, white};
    for (int i = 0; i < 4; ++i) {
      const uint8_t *p = out.Pixel(i % 2, i / 2);
      EXPECT_EQ(p[0], expected[i][2]);
      EXPECT_EQ(p[1], expected[i][1]);
      EXPECT_EQ(p[2], expected[i][0]);
      EXPECT_EQ(p[3], c.alpha ? expected[i][3] : 255);
    }
  }
  // The loader's own order 0 keeps the file's B, G, R, A.
  ZTImage::ImageSource source(cases[0].file.data(), cases[0].file.size());
  ZTImage::ImageLoaderTGA loader(source);
  ASSERT_TRUE(loader.ReadHeader(nullptr));
  EXPECT_TRUE(loader.HasAlpha());
  // Two rows of 2 pixels x 4 bytes, with rows[1] starting 8 bytes in.
  uint8_t pixels[16];
  uint8_t *rows[] = {pixels, pixels + 8};
  ASSERT_TRUE(loader.ReadPixels(rows, ZTImage::ORDER_BGRA));
  // The first pixel comes back in file byte order, red with its alpha of 200.
  EXPECT_EQ(0, memcmp(pixels, red, 4));
}

TEST_F(ImageCodecTest, BadTgaFilesFailWithTheLoadersMessage) {
  // A 4 x 4 image at 32 bits needs 64 pixel bytes; only 40 are given.
  Bytes truncated = TgaHeader(2, 4, 4, 32, 0x28);
  truncated.resize(truncated.size() + 40);
  // Run header 0x84 asks for 4 + 1 = 5 pixels where the image holds 2 x 2 = 4.
  Bytes rle_past_end = TgaHeader(10, 2, 2, 32, 0x28);
  rle_past_end.push_back(0x84);  // a run of 5 into 4 pixels
  rle_past_end.insert(rle_past_end.end(), {1, 2, 3, 4, 0, 0, 0, 0, 0, 0});
  Bytes short_header = TgaHeader(2, 4, 4, 32, 0);
  // Keeps 10 of the 18 header bytes.
  short_header.resize(10);
  // 60000 map entries of 32 bits promise 240000 bytes that are not there, which the loader reports
  // as a header failure.
  Bytes colour_map_past_end = TgaHeader(2, 1, 1, 32, 0, 0, 60000, 32);
  const struct {
    Bytes file;
    const char *message;
  } cases[] = {
      {TgaHeader(1, 4, 4, 8, 0), "ImageLoaderTGA: unsupported image type (1) - 'MEMORY'."},
      {TgaHeader(3, 4, 4, 8, 0), "ImageLoaderTGA: unsupported image type (3) - 'MEMORY'."},
      {TgaHeader(2, 4, 4, 16, 0), "ImageLoaderTGA: unsupported pixel depth (16) - 'MEMORY'."},
      {short_header, "ImageLoaderTGA: failed to read the header - 'MEMORY'."},
      {colour_map_past_end, "ImageLoaderTGA: failed to read the header - 'MEMORY'."},
      {truncated, "the size of the data does not match the image dimensions"},
      {rle_past_end, "the size of the data does not match the image dimensions"},
      {TgaHeader(2, 20000, 2, 32, 0), "ImageLoaderTGA: image too large (20000x2) - 'MEMORY'."},
      {TgaHeader(2, 0, 2, 32, 0), "ImageLoaderTGA: image has no pixels (0x2)"},
  };
  // Every case must fail, leave out.pixels empty and log its loader's message.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    Bitmap out;
    EXPECT_FALSE(Decode("tga", c.file, out));
    EXPECT_FALSE(out.pixels);
    EXPECT_TRUE(Logged(c.message));
  }
  // On top of the loader's own message, ReadImage logs its own line naming the extension.
  EXPECT_TRUE(Logged("ImageLoader: failed to initialize 'tga' loader - 'MEMORY'."));
}

TEST_F(ImageCodecTest, WritersReadBackExactlyOrWithinJpegLoss) {
  // Odd dimensions, so a row is not a round number of bytes.
  const Bitmap image = Pattern(37, 21);
  for (const char *extension : {"png", "tga", "jpg"}) {
    SCOPED_TRACE(extension);
    const Bytes file = Encode(extension, image);
    ASSERT_FALSE(file.empty());
    Bitmap back;
    ASSERT_TRUE(Decode(extension, file, back));
    ASSERT_EQ(back.pixel_width, 37);
    ASSERT_EQ(back.pixel_height, 21);
    if (std::string(extension) == "jpg") {
      // JPEG keeps no alpha; compare a smooth image's colour.
      continue;
    }
    // PNG and TGA must give back every byte, alpha included.
    EXPECT_EQ(0, memcmp(back.pixels.get(), image.pixels.get(), 37 * 21 * 4));
  }
  // A smooth opaque image through JPEG at quality 90.
  Bitmap smooth;
  // Every channel changes by at most one pixel value per step, so JPEG loss stays small and a
  // tolerance of 3 applies.
  smooth.AllocatePixels(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t *p = smooth.Pixel(x, y);
      p[0] = uint8_t(100 + x), p[1] = uint8_t(60 + y), p[2] = 80, p[3] = 255;
    }
  Bitmap back;
  ASSERT_TRUE(Decode("jpg", Encode("jpg", smooth), back));
  int w = 32, h = 32;
  EXPECT_LE(MaxDifference(back, Bytes(smooth.pixels.get(), smooth.pixels.get() + 32 * 32 * 4), w, h), 3);
}

TEST_F(ImageCodecTest, ImageMagickReadsWhatWeWrite) {
  // These tests are skipped, not failed, where convert is absent.
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const Bitmap image = Pattern(19, 7);
  const Bytes expected(image.pixels.get(), image.pixels.get() + 19 * 7 * 4);
  for (const char *extension : {"png", "tga"}) {
    SCOPED_TRACE(extension);
    int w, h;
    // ImageMagick's RGBA decoding of our file must equal the pattern exactly, alpha included.
    const Bytes rgba = MagickRGBA(Encode(extension, image), extension, w, h);
    EXPECT_EQ(rgba, expected);
  }
}

TEST_F(ImageCodecTest, WeReadWhatImageMagickWrites) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  // The plasma is seeded, so the generated photo is the same on each run.
  const std::string photo = "-size 48x40 plasma:fractal -seed 7";
  const struct {
    const char *what, *args, *extension;
    int tolerance;
  } cases[] = {
      {"png rgb", "-size 33x17 gradient:red-blue -depth 8", "png", 0},
      {"png rgba 16-bit", "-size 20x9 gradient:red-none -depth 16", "png", 1},
      {"png palette", "-size 24x24 pattern:checkerboard -colors 4 PNG8:", "png", 0},
      {"png grey 2-bit", "-size 16x5 gradient: -depth 2 -colorspace gray", "png", 0},
      {"png interlaced", "-size 40x30 gradient:green-yellow -depth 8 -interlace PNG", "png", 0},
      {"tga 24 raw", "-size 13x6 gradient:red-blue -alpha off", "tga", 0},
      {"tga 32 rle", "-size 13x6 gradient:red-none -compress RLE", "tga", 0},
      {"tga 24 rle bottom-left", "-size 9x4 gradient:blue-yellow -alpha off -compress RLE -orient bottom-left", "tga",
       0},
      {"tga 32 top-left", "-size 9x4 gradient:red-none -orient top-left", "tga", 0},
      {"jpg baseline", nullptr, "jpg", 2},
      {"jpg progressive", nullptr, "jpg", 2},
      {"jpg grey", "-size 30x20 gradient: -colorspace gray -quality 95", "jpg", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with null args use the photo at quality 92, and the progressive case adds JPEG
    // interlacing to it.
    std::string args = c.args ? c.args : photo + " -quality 92";
    if (std::string(c.what) == "jpg progressive") args += " -interlace JPEG";
    std::string extension = c.extension;
    const Bytes file = MagickMake(args, extension);
    ASSERT_FALSE(file.empty());
    Bitmap ours;
    ASSERT_TRUE(Decode(extension, file, ours));
    int w, h;
    const Bytes theirs = MagickRGBA(file, extension, w, h);
    const int difference = MaxDifference(ours, theirs, w, h);
    // MaxDifference returns -1 when the sizes disagree, so this check fails on a wrong size before
    // the tolerance is tested.
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, c.tolerance);
  }
  // CMYK JPEGs are refused with the library's words.
  const Bytes cmyk = MagickMake("-size 8x8 xc:red -colorspace CMYK", "jpg");
  Bitmap out;
  EXPECT_FALSE(Decode("jpg", cmyk, out));
  EXPECT_TRUE(Logged("ImageLoaderJPEG: Unsupported color conversion request - 'MEMORY'."));
}

TEST_F(ImageCodecTest, DamagedPngAndJpegFailOrKeepWhatTheyHave) {
  // An opaque 64 x 48 pattern, since JPEG keeps no alpha.
  const Bitmap image = Pattern(64, 48, false);
  const Bytes png = Encode("png", image), jpg = Encode("jpg", image);
  Bitmap out;
  // A PNG cut in its data fails with the library's reason.
  EXPECT_FALSE(Decode("png", Bytes(png.begin(), png.begin() + long(png.size() / 2)), out));
  EXPECT_TRUE(Logged("ImageLoaderPNG: "));
  // A bad signature.
  Bytes bad = png;
  // Byte 1 is the second byte of the 8-byte PNG signature.
  bad[1] = 'X';
  EXPECT_FALSE(Decode("png", bad, out));
  EXPECT_TRUE(Logged("ImageLoaderPNG: Not a PNG file - 'MEMORY'."));
  // A header promising more than we allow: refused before any allocation.
  Bytes huge = png;
  // The IHDR width is big-endian at bytes 16..19, after the 8-byte signature, the 4-byte chunk
  // length and the 'IHDR' type; the bytes 0, 1, 0, 0 read as 65536.
  huge[16] = 0, huge[17] = 1, huge[18] = 0, huge[19] = 0;  // width 65536 (the CRC is then wrong)
  EXPECT_FALSE(Decode("png", huge, out));
  // A JPEG cut short keeps the image (the rest grey) with a warning.
  ASSERT_TRUE(Decode("jpg", Bytes(jpg.begin(), jpg.begin() + long(jpg.size() * 2 / 3)), out));
  // The width comes from the frame header, which is still intact in the first two thirds of the
  // file.
  EXPECT_EQ(out.pixel_width, 64);
  EXPECT_TRUE(Logged("ImageLoaderJPEG: Premature end of JPEG file - 'MEMORY'."));
  // A 12-bit JPEG (its frame header patched) is refused with the library's words.
  Bytes twelve = jpg;
  // 0xFF 0xC0 starts a baseline frame header. It is followed by a 2-byte length and then the
  // precision byte at i + 4, which is set to 12 at the first match.
  for (size_t i = 0; i + 4 < twelve.size(); ++i)
    if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0) {
      twelve[i + 4] = 12;
      break;
    }
  EXPECT_FALSE(Decode("jpg", twelve, out));
  EXPECT_TRUE(Logged("ImageLoaderJPEG: Unsupported JPEG data precision 12 - 'MEMORY'."));
  // Not a JPEG at all.
  EXPECT_FALSE(Decode("jpg", Bytes(100, 7), out));
  EXPECT_TRUE(Logged("ImageLoaderJPEG: Not a JPEG file"));
}

TEST_F(ImageCodecTest, UnknownExtensionsAreRefusedByName) {
  ZTImage::ImageSource source(nullptr, 0);
  // Unsupported formats return null and log the format and the name passed in; 'PNG' in capitals
  // still finds a loader, so the lookup ignores case.
  EXPECT_EQ(ZTImage::CreateImageLoader("gif", source, "a.gif"), nullptr);
  EXPECT_TRUE(Logged("ImageLoader: unsupported file format 'gif' - 'a.gif'."));
  EXPECT_NE(ZTImage::CreateImageLoader("PNG", source, "a.PNG"), nullptr);
  ZTFileSystem::MemoryFile file;
  EXPECT_EQ(ZTImage::CreateImageWriter("bmp", file, "b.bmp"), nullptr);
  EXPECT_TRUE(Logged("ImageWriter: unsupported file format 'bmp' - 'b.bmp'."));
}

}  // namespace
}  // namespace ZTTest
