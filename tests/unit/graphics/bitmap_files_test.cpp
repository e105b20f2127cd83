// Bitmap records loaded from files over a counting back end: who owns the
// textures and pixels of numbered frames and of a BMS's shared atlas (each is
// made and destroyed exactly once), SetBitmapFrame, and saving.
#include <gtest/gtest.h>

#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "counting_renderer.h"
#include "fs_fixture.h"
#include "graphics/bitmap_resources.h"
#include "graphics/bitmap_table.h"
#include "graphics/graphics.h"
#include "image_test_support.h"
#include "main/bitmap_resources.h"
#include "main/resource_tools.h"

namespace ZTTest {
namespace {

// SetUp makes the counting renderer current before graphics is told it is ready. TearDown shuts
// graphics down before clearing the renderer, so everything done at shutdown still reaches the
// counting renderer.
class BitmapFilesTest : public FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    ScriptedBoxes::Install();
    ZTRenderer::SetCurrentRenderer(&renderer);
    ZTGraphics::OnRendererReady(640, 480);
    gx = ZTGraphics::GraphicsTable();
  }
  void TearDown() override {
    ZTGraphics::OnRendererShutdown();
    ZTRenderer::SetCurrentRenderer(nullptr);
    FileSystemFixture::TearDown();
  }
  // Each pixel is (r, 1, 2, 255) in RGBA order, and the encoding follows the file's extension, so
  // Red reads back r from the first pixel.
  void WriteSolid(const std::string &relative, int w, int h, uint8_t r) {
    ZTImage::Bitmap image;
    image.AllocatePixels(uint32_t(w), uint32_t(h));
    for (int i = 0; i < w * h; ++i) {
      uint8_t *p = image.pixels.get() + i * 4;
      p[0] = r, p[1] = 1, p[2] = 2, p[3] = 255;
    }
    WriteDiskBytes(relative, Encode(ZTImage::ExtensionOf(relative), image));
  }
  // Frame i (from 1) is 4 + i pixels wide with red 10 * i. Shown frame f (from 0) therefore has
  // width 5 + f and red 10 * (f + 1), as the checks expect.
  void WriteFrames(const char *stem, int count) {
    for (int i = 1; i <= count; ++i) {
      char name[64];
      snprintf(name, sizeof name, "res/%s_%04d.png", stem, i);
      WriteSolid(name, 4 + i, 6, uint8_t(10 * i));
    }
  }
  // Sets both access and modification time, which the reload test relies on to mark a file
  // changed.
  void SetTime(const std::string &relative, time_t when) {
    utimbuf times{when, when};
    ASSERT_EQ(utime(Native(relative).c_str(), &times), 0);
  }
  static uint8_t Red(const zt_bitmap_t *b) { return reinterpret_cast<const uint8_t *>(b->pixels)[0]; }

  CountingRenderer renderer;
  const zt_graphics_api_t *gx = nullptr;
};

TEST_F(BitmapFilesTest, SequenceTexturesAreMadeAndDestroyedOnceEach) {
  WriteFrames("run", 3);
  struct Case {
    const char *name;
    int textures;  // numbered frames: one each; a BMS: one atlas for all
  };
  for (const Case &c : {Case{"res://run_*.png", 3}, Case{"res://run.bms", 1}}) {
    SCOPED_TRACE(c.name);
    const int made = renderer.textures_made, destroyed = renderer.textures_destroyed;
    zt_bitmap_t *b = gx->GetBitmapWithCacheMode(c.name, ZT_CACHE_PIXELS | ZT_CACHE_RENDERER);
    ASSERT_EQ(b->state, ZT_BITMAP_STATE_LOADED);
    ASSERT_EQ(b->frame_count, 3);
    EXPECT_EQ(renderer.textures_made - made, c.textures);
    for (int frame : {2, 4, -1}) {
      gx->SetBitmapFrame(b, frame);
      // Frames wrap modulo the count and negative frames show frame 0: 2 stays 2 and 4 becomes 1.
      const int shown = frame < 0 ? 0 : frame % 3;
      EXPECT_EQ(b->frame, shown);
      EXPECT_EQ(b->width, 5 + shown);
      EXPECT_EQ(b->pixel_width, 5 + shown);
      EXPECT_EQ(Red(b), 10 * (shown + 1));
      EXPECT_NE(b->texture, nullptr);
    }
    // Frames of a BMS lie side by side in the atlas.
    if (c.textures == 1) {
      gx->SetBitmapFrame(b, 0);
      const float right0 = b->right;
      gx->SetBitmapFrame(b, 1);
      EXPECT_GE(b->left, right0);
    }
    gx->ReleaseBitmap(b);  // hibernates: every texture and pixel buffer goes
    EXPECT_EQ(renderer.textures_destroyed - destroyed, c.textures);
    EXPECT_EQ(b->state, ZT_BITMAP_STATE_KNOWN);
    EXPECT_EQ(b->pixels, nullptr);
    EXPECT_EQ(b->frame_count, 0);
    // Back again, then removed for good.
    b = gx->GetBitmap(c.name);
    EXPECT_EQ(b->frame_count, 3);
    EXPECT_EQ(renderer.textures_made - made, 2 * c.textures);
    gx->ReleaseBitmap(b);
    gx->RemoveBitmapHandle(b);
    // After RemoveBitmapHandle the destroyed count equals the made count: each texture is
    // destroyed once.
    EXPECT_EQ(renderer.textures_destroyed - destroyed, 2 * c.textures);
  }
}

TEST_F(BitmapFilesTest, ResizingASequenceKeepsTheShownFrameAsAPlainBitmap) {
  WriteFrames("walk", 2);
  zt_bitmap_t *b = gx->LoadBitmap("res://walk_*.png", ZT_CACHE_PIXELS);
  ASSERT_EQ(b->frame_count, 2);
  // With only pixels cached, no texture is made until the renderer is added to the cache mode.
  EXPECT_EQ(b->texture, nullptr);
  // Asked for textures later, the frames get them.
  gx->SetBitmapCacheMode(b, ZT_CACHE_PIXELS | ZT_CACHE_RENDERER);
  ASSERT_EQ(b->frame_count, 2);
  EXPECT_NE(b->texture, nullptr);
  gx->SetBitmapFrame(b, 1);
  EXPECT_NE(b->texture, nullptr);
  ASSERT_TRUE(gx->ResizeBitmap(b, 3, 3));
  // Resizing leaves a plain bitmap of the shown frame, frame 1, whose red is 20.
  EXPECT_EQ(b->frame_count, 0);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->pixel_width, 3);
  EXPECT_EQ(Red(b), 20);
  gx->ReleaseBitmap(b);
}

TEST_F(BitmapFilesTest, SavingNeedsPixelsAKnownFormatAndLeavesNoFileOnFailure) {
  WriteSolid("res/tile.png", 2, 2, 200);
  zt_bitmap_t *b = gx->LoadBitmap("res://tile", ZT_CACHE_PIXELS);
  ASSERT_NE(b->pixels, nullptr);
  EXPECT_TRUE(gx->SaveBitmap(b, "user://tile.tga", 0));
  ZTImage::Bitmap back;
  const std::string saved = ReadAll("user://tile.tga");
  ASSERT_TRUE(Decode("tga", Bytes(saved.begin(), saved.end()), back));
  EXPECT_EQ(back.pixels[0], 200);
  WriteAll("user://tile.xyz", "earlier");
  // An unknown extension fails without touching the existing file of that name, and a null path
  // fails too.
  EXPECT_FALSE(gx->SaveBitmap(b, "user://tile.xyz", 0));
  EXPECT_EQ(ReadAll("user://tile.xyz"), "earlier");  // untouched
  EXPECT_FALSE(gx->SaveBitmap(b, nullptr, 0));

  zt_bitmap_t *unloaded = gx->GetBitmap("res://tile");  // texture only
  gx->SetBitmapCacheMode(unloaded, ZT_CACHE_RENDERER);
  EXPECT_FALSE(gx->SaveBitmap(unloaded, "user://none.png", 0));
  EXPECT_TRUE(Reported("Unable to save bitmap as pixels data is null."));
}

TEST_F(BitmapFilesTest, ReloadTakesSameSizedEditsAndKeepsTheOldOnFailure) {
  // Registering bitmap resources lets ReloadChangedResources find the bitmap. Clearing the kinds
  // at both ends keeps this global registry from carrying over to other tests.
  ZTCore::ClearResourceKinds();
  ZTCore::RegisterBitmapResources();
  WriteSolid("res/tile.tga", 4, 4, 50);
  SetTime("res/tile.tga", 1000000);
  zt_bitmap_t *b = gx->GetBitmapWithCacheMode("res://tile", ZT_CACHE_PIXELS | ZT_CACHE_RENDERER);
  ASSERT_EQ(Red(b), 50);
  const int made = renderer.textures_made;
  EXPECT_EQ(ZTCore::ReloadChangedResources(), 0);  // unchanged

  WriteSolid("res/tile.tga", 4, 4, 90);  // same size, new time
  SetTime("res/tile.tga", 1000100);
  // Same size and a later time: one bitmap reloads in place, with one new texture.
  EXPECT_EQ(ZTCore::ReloadChangedResources(), 1);
  EXPECT_EQ(Red(b), 90);
  EXPECT_EQ(renderer.textures_made - made, 1);
  EXPECT_TRUE(Reported("Reloading bitmap 'res://tile'..."));
  EXPECT_TRUE(Reported("Reloaded 1 changed bitmaps in"));

  WriteDisk("res/tile.tga", "half written");
  // Contents that cannot be decoded count as no reload, and the pixels, texture and state stay as
  // loaded.
  EXPECT_EQ(ZTCore::ReloadChangedResources(), 0);
  EXPECT_TRUE(Reported("Reloading bitmap 'res://tile' failed: the loaded one stays."));
  EXPECT_EQ(Red(b), 90);
  EXPECT_NE(b->texture, nullptr);
  EXPECT_EQ(b->state, ZT_BITMAP_STATE_LOADED);

  const auto rows = ZTGraphics::ListBitmaps();
  const auto row = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.name == "res://tile"; });
  ASSERT_NE(row, rows.end());
  // 4 × 4 pixels at 4 bytes each: 64 bytes in system memory and 64 on the GPU.
  EXPECT_EQ(row->system_bytes, 4 * 4 * 4);
  EXPECT_EQ(row->gpu_bytes, 4 * 4 * 4);
  ZTCore::ClearResourceKinds();
}

}  // namespace
}  // namespace ZTTest
