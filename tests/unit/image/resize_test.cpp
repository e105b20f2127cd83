// Resampling: box averages when shrinking, repeats when enlarging, odd
// ratios keep the average colour, and the refusals.
#include <cstring>

#include "image/resize_pixels.h"
#include "test_support.h"

namespace ZTTest {
namespace {

using ZTImage::Bitmap;

class ResizeTest : public EngineFixture {
 protected:
  bool Logged(const std::string &text) {
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Every byte of a pixel gets its value, so the red channel alone gives the result; values fill
  // pixels in row order.
  static Bitmap Gray(int w, int h, std::initializer_list<uint8_t> values) {
    Bitmap b;
    b.name = "g";
    b.AllocatePixels(uint32_t(w), uint32_t(h));
    int i = 0;
    for (uint8_t v : values) memset(b.pixels.get() + 4 * i++, v, 4);
    return b;
  }
  static std::vector<int> Reds(const Bitmap &b) {
    std::vector<int> reds;
    for (int i = 0; i < b.pixel_width * b.pixel_height; ++i) reds.push_back(b.pixels[size_t(i) * 4]);
    return reds;
  }
};

TEST_F(ResizeTest, ShrinkAveragesEnlargeRepeatsOddRatiosBlend) {
  struct Case {
    int w, h;
    std::initializer_list<uint8_t> in;
    uint32_t to_w, to_h;
    std::vector<int> out;
  };
  // In the first case the 2 x 2 blocks {0, 100, 20, 60} and {200, 40, 0, 0} average to 45 and 60.
  // In the third, cell 0 covers pixel 0 and half of pixel 1: (0 + 45) / 1.5 = 30; cell 1 covers
  // the other half and pixel 2: (45 + 180) / 1.5 = 150.
  const Case cases[] = {
      {4, 2, {0, 100, 200, 40, 20, 60, 0, 0}, 2, 1, {45, 60}},   // 2 x 2 blocks averaged
      {2, 1, {10, 90}, 4, 2, {10, 10, 90, 90, 10, 10, 90, 90}},  // each pixel repeated
      {3, 1, {0, 90, 180}, 2, 1, {30, 150}},                     // 1.5 pixels a cell
      {1, 1, {77}, 5, 3, std::vector<int>(15, 77)},
  };
  for (const Case &c : cases) {
    Bitmap source = Gray(c.w, c.h, c.in), target;
    ASSERT_TRUE(ZTImage::ResizePixels(&target, &source, c.to_w, c.to_h));
    EXPECT_EQ(target.pixel_width, int(c.to_w));
    EXPECT_EQ(target.pixel_height, int(c.to_h));
    EXPECT_EQ(Reds(target), c.out) << c.w << "x" << c.h << " -> " << c.to_w << "x" << c.to_h;
  }
  // In place: the source is read before its pixels are replaced.
  Bitmap self = Gray(2, 2, {8, 8, 8, 8});
  ASSERT_TRUE(ZTImage::ResizePixels(&self, &self, 1, 1));
  EXPECT_EQ(Reds(self), std::vector<int>{8});
}

TEST_F(ResizeTest, RefusalsSayWhy) {
  Bitmap source = Gray(1, 1, {1}), empty, target;
  EXPECT_FALSE(ZTImage::ResizePixels(nullptr, &source, 2, 2));
  EXPECT_TRUE(Logged("ZT_Bitmaps_Resize - target is null."));
  EXPECT_FALSE(ZTImage::ResizePixels(&target, nullptr, 2, 2));
  EXPECT_TRUE(Logged("ZT_Bitmaps_Resize - source is null."));
  EXPECT_FALSE(ZTImage::ResizePixels(&target, &empty, 2, 2));
  // A bitmap with no name appears as '(null)' in the message.
  EXPECT_TRUE(Logged("ZT_Bitmaps_Resize - source ('(null)') has no pixel data."));
  // A zero width and one past kMaxImageDimension are also refused, and across all these failures
  // target never gains pixels.
  EXPECT_FALSE(ZTImage::ResizePixels(&target, &source, 0, 2));
  EXPECT_FALSE(ZTImage::ResizePixels(&target, &source, 2, ZTImage::kMaxImageDimension + 1));
  EXPECT_EQ(target.pixels, nullptr);
}

}  // namespace
}  // namespace ZTTest
