// The atlas packer: size choice, the limit, placement and the border fill.
#include <cstring>

#include "image/atlas_packer.h"
#include "image_test_support.h"
#include "test_support.h"

namespace ZTTest {
namespace {

using ZTImage::Bitmap;

class PackerTest : public EngineFixture {
 protected:
  // Counts the history lines that contain text, so a test can require that a message appeared
  // exactly once.
  int LoggedCount(const std::string &text) {
    int n = 0;
    for (const std::string &line : HistoryTexts()) n += line.find(text) != std::string::npos;
    return n;
  }
};

// Each entry is a separate copy of the same pattern.
std::vector<Bitmap> Images(int count, int w, int h) {
  std::vector<Bitmap> images;
  for (int i = 0; i < count; ++i) images.push_back(Pattern(w, h));
  return images;
}

// The pointers point into images, which must not grow or reallocate while they are in use.
std::vector<Bitmap *> Pointers(std::vector<Bitmap> &images) {
  std::vector<Bitmap *> pointers;
  for (Bitmap &image : images) pointers.push_back(&image);
  return pointers;
}

TEST_F(PackerTest, HundredSmallImagesChooseTheSquarestOfTheSmallestArea) {
  auto images = Images(100, 10, 12);
  auto pointers = Pointers(images);
  Bitmap atlas;
  ASSERT_TRUE(ZTImage::PackBitmaps(atlas, pointers.data(), 100, 16384));
  EXPECT_EQ(atlas.pixel_width, 128);
  EXPECT_EQ(atlas.pixel_height, 256);
  EXPECT_EQ(atlas.name, "atlas");
  EXPECT_EQ(atlas.pack_mode, ZTImage::PACK_NO_PADDING);
  for (const char *size : {"Fits into 1024x32", "Fits into 512x64", "Fits into 256x128", "Fits into 128x256"})
    EXPECT_EQ(LoggedCount(size), 1) << size;
  EXPECT_EQ(LoggedCount("Successfully packed 100 bitmaps into 128x256 atlas."), 1);
  // Ten to a shelf: the eleventh starts the second shelf, 14 pixels down.
  EXPECT_FLOAT_EQ(images[10].rect.left, 2 / 128.0f);
  EXPECT_FLOAT_EQ(images[10].rect.top, 16 / 256.0f);
  EXPECT_FLOAT_EQ(images[9].rect.left, (2 + 9 * 12) / 128.0f);
  // Image 11 sits at x 2 + 12 = 14, y 16; its first row is 10 pixels, or 40 bytes.
  EXPECT_EQ(0, memcmp(atlas.Pixel(2 + 12, 16), images[11].Row(0), 40));
}

TEST_F(PackerTest, ImagesBeyondTheLimitFailNamingItTwice) {
  auto images = Images(3, 300, 300);
  auto pointers = Pointers(images);
  Bitmap atlas;
  // Three 300 x 300 images cannot share a 512 x 512 atlas.
  EXPECT_FALSE(ZTImage::PackBitmaps(atlas, pointers.data(), 3, 512));
  EXPECT_EQ(LoggedCount("ZTI_PackBitmaps unable to find large enough atlas size for 3 bitmaps (first bm size "
                        "300x300). All bitmaps need to fit into 512x512 atlas for 100% cross-platform compatibility."),
            1);
  // An empty list also fails.
  EXPECT_FALSE(ZTImage::PackBitmaps(atlas, nullptr, 0, 512));
}

TEST_F(PackerTest, OneImageSitsAtTwoTwoAndTheBorderTakesItsColour) {
  Bitmap image;
  image.AllocatePixels(3, 3);
  for (int i = 0; i < 9; ++i) memcpy(image.pixels.get() + i * 4, "\x10\x20\x30\xff", 4);
  Bitmap *pointer = &image;
  Bitmap atlas;
  ASSERT_TRUE(ZTImage::PackBitmaps(atlas, &pointer, 1, 2048));
  EXPECT_EQ(atlas.pixel_width, 32);
  EXPECT_EQ(atlas.pixel_height, 32);
  // The 3 x 3 image covers x 2..5 of a 32-wide atlas, so left is 2/32 and right is 5/32.
  EXPECT_FLOAT_EQ(image.rect.left, 2 / 32.0f);
  EXPECT_FLOAT_EQ(image.rect.right, 5 / 32.0f);
  EXPECT_EQ(0, memcmp(atlas.Pixel(2, 2), "\x10\x20\x30\xff", 4));
  // One pixel around the image takes its colour, alpha stays 0; further out stays black.
  EXPECT_EQ(0, memcmp(atlas.Pixel(1, 3), "\x10\x20\x30\x00", 4));
  EXPECT_EQ(0, memcmp(atlas.Pixel(5, 4), "\x10\x20\x30\x00", 4));
  EXPECT_EQ(0, memcmp(atlas.Pixel(3, 5), "\x10\x20\x30\x00", 4));
  // Pixel (0, 3) is two columns out and stays all zero.
  EXPECT_EQ(0, memcmp(atlas.Pixel(0, 3), "\x00\x00\x00\x00", 4));
  EXPECT_EQ(0, memcmp(atlas.Pixel(1, 1), "\x00\x00\x00\x00", 4));  // diagonal only
}

}  // namespace
}  // namespace ZTTest
