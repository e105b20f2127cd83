// LoadBitmapSource over real files: which source wins, sequences, BMS
// generation, the mip rule, retries after a failure, manifests.
#include <cstring>

#include "fs_fixture.h"
#include "image/bitmap_source.h"
#include "image/manifest.h"
#include "image_test_support.h"
#include "main/data_files.h"

namespace ZTTest {
namespace {

using ZTImage::Bitmap;

// Counts uploads and the level counts asked for; keeps B, G, R, A like a
// renderer that does not use R, G, B, A order.
class CountingRenderer : public ZTImage::UploadTarget {
 public:
  // When false, the loader hands the staging buffer B, G, R, A.
  bool UsesRGBAPixelOrder() override { return rgba; }
  // Reports no existing texture for any bitmap.
  bool HasTexture(const Bitmap &) override { return false; }
  int MaxTextureSize() override { return 4096; }
  // Records the level count asked for and returns a zeroed buffer of width × height × 4 bytes,
  // with a tight pitch.
  uint8_t *BeginBitmapUpload(Bitmap &, uint32_t width, uint32_t height, int mip_levels, uint32_t &pitch) override {
    levels.push_back(mip_levels);
    staging.assign(size_t(width) * height * 4, 0);
    pitch = width * 4;
    return staging.data();
  }
  bool EndBitmapUpload(Bitmap &, bool discard) override {
    // Counts only uploads that were ended without discarding.
    ends += !discard;
    return true;
  }
  bool rgba = true;
  std::vector<int> levels;
  Bytes staging;
  int ends = 0;
};

class BitmapSourceTest : public FileSystemFixture {
 protected:
  void WriteImage(const std::string &relative, const Bitmap &image) {
    // The encoder is picked from the file's extension.
    WriteDiskBytes(relative, Encode(ExtensionOfName(relative), image));
  }
  static std::string ExtensionOfName(const std::string &path) { return ZTImage::ExtensionOf(path); }
  // Writes R, G, B, A with alpha 255 for every pixel.
  static Bitmap Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Bitmap image;
    image.AllocatePixels(uint32_t(w), uint32_t(h));
    for (int i = 0; i < w * h; ++i) {
      uint8_t *p = image.pixels.get() + i * 4;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    return image;
  }
  static Bitmap Named(const std::string &name) {
    Bitmap bitmap;
    bitmap.name = name;
    return bitmap;
  }
};

TEST_F(BitmapSourceTest, JpegIsTriedBeforePngAndExtensionsAreCaseInsensitive) {
  WriteImage("res/hero.png", Solid(8, 8, 255, 0, 0));
  WriteImage("res/hero.jpg", Solid(8, 8, 0, 0, 255));
  Bitmap hero = Named("res://hero");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(hero, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_EQ(hero.source_path, "res://hero.jpg");
  EXPECT_EQ(hero.state, ZTImage::STATE_LOADED);
  // JPEG is lossy, so the blue source is checked with a margin: red below 10, blue above 245.
  EXPECT_LT(hero.pixels[0], 10);
  EXPECT_GT(hero.pixels[2], 245);

  WriteImage("res/upper.TGA", Solid(2, 2, 1, 2, 3));
  Bitmap upper = Named("res://upper.TGA");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(upper, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  // TGA is lossless, so the blue channel comes back exactly 3, even with the extension in upper
  // case.
  EXPECT_EQ(upper.pixels[2], 3);
}

TEST_F(BitmapSourceTest, UploadsAskTheMipRuleAndKeepPixelsInOurOrder) {
  WriteImage("res/textures/wide.png", Solid(16, 2048, 1, 2, 3));
  WriteImage("res/textures/big.png", Solid(1024, 1024, 1, 2, 3));
  CountingRenderer renderer;
  renderer.rgba = false;
  for (const char *name : {"res://textures/wide", "res://textures/big"}) {
    Bitmap bitmap = Named(name);
    // mip_levels 0 asks for the full chain.
    bitmap.mip_levels = 0;  // full chain, as for names under textures/
    ASSERT_TRUE(ZTImage::LoadBitmapSource(bitmap, ZTImage::LOAD_UPLOAD | ZTImage::LOAD_KEEP_PIXELS, &renderer));
    // The renderer got B, G, R, A; the kept pixels are R, G, B, A.
    EXPECT_EQ(renderer.staging[0], 3);
    EXPECT_EQ(bitmap.pixels[0], 1);
  }
  // The narrow 16 × 2048 image gets 1 level. The 1024 × 1024 image gets 11 levels, from 1024 down
  // to 1.
  EXPECT_EQ(renderer.levels, (std::vector<int>{1, 11}));
  EXPECT_EQ(renderer.ends, 2);
  EXPECT_EQ(ZTImage::MipLevelsFor(4, 1024, 1024), 4);
  EXPECT_EQ(ZTImage::MipLevelsFor(1, 1024, 1024), 1);
  // A requested count is kept as it is. With 0, the larger side sets the chain: 16384 is 2^14, so
  // 14 + 1 gives 15.
  EXPECT_EQ(ZTImage::MipLevelsFor(0, 16384, 17), 15);
}

TEST_F(BitmapSourceTest, NumberedFramesLoadInOrderAndFramesWrap) {
  // Frames 1 to 12 with four-digit numbers, and each frame's red value equals its number.
  for (int i = 1; i <= 12; ++i) {
    char name[64];
    snprintf(name, sizeof name, "res/anim/walk_%04d.png", i);
    WriteImage(name, Solid(4, 4, uint8_t(i), 0, 0));
  }
  WriteImage("res/anim/walk_12.png", Solid(4, 4, 99, 0, 0));    // not a frame number's name
  WriteImage("res/anim/walk_ab12.png", Solid(4, 4, 99, 0, 0));  // not a number
  Bitmap walk = Named("res://anim/walk_*.png");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(walk, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  ASSERT_EQ(walk.frames.size(), 12u);
  // Frames are ordered by number, so frame i has red i + 1.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(walk.frames[size_t(i)].pixels[0], i + 1);
  EXPECT_EQ(walk.pixels[0], 1);  // frame 0 shown
  // Frame 5, counted from 0, has red 6.
  ZTImage::ShowFrame(walk, 5);
  EXPECT_EQ(walk.pixels[0], 6);
  // 13 wraps past the 12 frames to frame 1, which has red 2.
  ZTImage::ShowFrame(walk, 13);
  EXPECT_EQ(walk.pixels[0], 2);
  // A negative index shows frame 0 and does not count back from the end.
  ZTImage::ShowFrame(walk, -3);
  EXPECT_EQ(walk.pixels[0], 1);
}

TEST_F(BitmapSourceTest, AFailedLoadStaysRetryableUntilTheFileAppears) {
  Bitmap late = Named("res://late");
  EXPECT_FALSE(ZTImage::LoadBitmapSource(late, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_TRUE(Reported("BitmapLoader: source file does not exist - 'res://late'."));
  // A failed load leaves the state at KNOWN, so a later call tries again.
  EXPECT_EQ(late.state, ZTImage::STATE_KNOWN);
  // A file named .png that is not a PNG fails in the decoder, not in the file lookup.
  WriteDisk("res/late.png", "not a png");
  EXPECT_FALSE(ZTImage::LoadBitmapSource(late, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_TRUE(Reported("ImageLoader: failed to initialize 'png' loader - 'res://late.png'."));
  EXPECT_EQ(late.state, ZTImage::STATE_KNOWN);
  WriteImage("res/late.png", Solid(3, 3, 7, 8, 9));
  ASSERT_TRUE(ZTImage::LoadBitmapSource(late, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_EQ(late.state, ZTImage::STATE_LOADED);
  EXPECT_EQ(late.pixels[0], 7);

  Bitmap https = Named("https://example.invalid/a.png");
  EXPECT_FALSE(ZTImage::LoadBitmapSource(https, 0, nullptr));
  EXPECT_TRUE(Reported("BitmapLoader: HTTPS paths are not supported - 'https://example.invalid/a.png'."));
}

TEST_F(BitmapSourceTest, AMissingBmsIsGeneratedIntoTheCacheFromItsFrames) {
  for (int i = 1; i <= 3; ++i) {
    char name[64];
    snprintf(name, sizeof name, "res/anim/run_%04d.png", i);
    // The frames are 6, 7 and 8 pixels wide, with red 40, 80 and 120.
    WriteImage(name, Solid(5 + i, 6, uint8_t(40 * i), 0, 0));
  }
  EXPECT_EQ(ZTImage::GeneratedBmsPath("res://anim/run.bms"), "cache://anim_run.bms");
  Bitmap run = Named("res://anim/run.bms");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(run, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_TRUE(ZTFileSystem::FileExists("cache://anim_run.bms"));
  EXPECT_EQ(run.source_path, "cache://anim_run.bms");
  ASSERT_EQ(run.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run.frames[size_t(i)].width, 6 + i);
    EXPECT_EQ(run.frames[size_t(i)].pixels[0], 40 * (i + 1));
  }
  EXPECT_EQ(ReportCount("Successfully packed 3 bitmaps"), 1);
  // The second load reads the generated file instead of packing again.
  Bitmap again = Named("res://anim/run.bms");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(again, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_EQ(again.frames.size(), 3u);
  EXPECT_EQ(ReportCount("Successfully packed 3 bitmaps"), 1);

  // Without frames to pack, the generate step fails, and then so does the load, each with its own
  // message.
  Bitmap none = Named("res://anim/none.bms");
  EXPECT_FALSE(ZTImage::LoadBitmapSource(none, 0, nullptr));
  EXPECT_TRUE(Reported("BitmapLoader: failed to generate a BMS file - 'res://anim/none.bms'."));
  EXPECT_TRUE(Reported("BitmapLoader: failed to load a BMS file - 'res://anim/none.bms'."));
}

TEST_F(BitmapSourceTest, ManifestsSetTheLogicalSizeAndAreCheckedAgainstTheSource) {
  ZTCore::ConnectDataToFileSystem();  // manifests load through the file system
  WriteDisk("res/manifest-gfx.xml",
            "<?xml version=\"1.0\"?>\n<root><array id=\"bitmaps\"><node id=\"res://gfx/logo\" w=\"64\" h=\"32\" "
            "pack_mode=\"PAD_EXPAND\"/>"
            "<node id=\"res://gfx/square\" w=\"50\" h=\"10\"/></array></root>");
  WriteImage("res/gfx/logo.png", Solid(16, 8, 1, 1, 1));
  WriteImage("res/gfx/square.png", Solid(8, 8, 1, 1, 1));
  ZTFileSystem::AddSearchPath("res://gfx/", false);
  ASSERT_EQ(ZTFileSystem::Manifests(), std::vector<std::string>{"res://manifest-gfx.xml"});
  Bitmap logo = Named("res://gfx/logo");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(logo, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  EXPECT_EQ(logo.width, 64);
  EXPECT_EQ(logo.height, 32);
  // width and height are the manifest's logical size, while pixel_width keeps the source's 16.
  EXPECT_EQ(logo.pixel_width, 16);
  EXPECT_EQ(logo.pack_mode, ZTImage::PACK_PAD_EXPAND);
  EXPECT_FALSE(Reported("Manifest data and source"));
  Bitmap square = Named("res://gfx/square");
  ASSERT_TRUE(ZTImage::LoadBitmapSource(square, ZTImage::LOAD_KEEP_PIXELS, nullptr));
  // The ratio mismatch is reported, but the square still loads.
  EXPECT_TRUE(
      Reported("Manifest data and source have different aspect ratios for bitmap 'res://gfx/square' (50 x 10 "
               "vs 8 x 8) (source 'res://gfx/square.png')"));
  // Unpacked sources under /data/ must match exactly.
  Bitmap data;
  data.name = "hud";
  data.source_path = "res://data/hud.png";
  data.pixel_width = 32, data.pixel_height = 16;
  ZTImage::ManifestEntry entry;
  entry.width = 64, entry.height = 32;
  // 64 × 32 and 32 × 16 share a ratio, but a source under /data/ needs equal dimensions.
  EXPECT_FALSE(ZTImage::ValidateManifestEntry(data, entry));
  EXPECT_TRUE(Reported("Manifest data and source have different dimensions for bitmap 'hud' (64 x 32 vs 32 x 16)"));
  data.source_path = "res://data-src/hud.png";
  EXPECT_TRUE(ZTImage::ValidateManifestEntry(data, entry));
  // This undoes the connection made at the start of the test.
  ZTCore::DisconnectDataFromFileSystem();
}

}  // namespace
}  // namespace ZTTest
