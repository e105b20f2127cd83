// Values that cross the renderer interface: vertex sizes and layouts,
// format fallback chains, sub-rectangles.
#include <gtest/gtest.h>

#include "renderer/renderer_types.h"

namespace {

using namespace ZTRenderer;

// Sizes come from a fixed table per format; 0, 3 and 511 are among the values and expect 24 as
// well.
TEST(RendererTypes, VertexSizesComeFromTheFixedTable) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 12},   {7, 24},   {15, 36}, {47, 48}, {111, 60}, {385, 32},
                                                 {399, 56}, {495, 80}, {3, 24},  {0, 24},  {511, 24}};
  for (auto [format, size] : sizes) EXPECT_EQ(VertexSize(format), size) << format;
}

TEST(RendererTypes, SecondTextureCoordinateFollowsTheFirstInMemory) {
  // Layout follows memory placement, not bit order: coordinate 1 sits after coordinate 0 at 12 + 8
  // = 20, and the normal follows at 20 + 8 = 28, with locations 3 and 4.
  const auto layout = VertexLayout(ZT_VERTEX_POSITION | ZT_VERTEX_TEXTURE_COORDINATE_0 | ZT_VERTEX_NORMAL |
                                   ZT_VERTEX_TEXTURE_COORDINATE_1);
  ASSERT_EQ(layout.size(), 4u);
  EXPECT_EQ(layout[1].bit, uint32_t(ZT_VERTEX_TEXTURE_COORDINATE_0));
  EXPECT_EQ(layout[2].bit, uint32_t(ZT_VERTEX_TEXTURE_COORDINATE_1));
  EXPECT_EQ(layout[2].offset, 20u);
  EXPECT_EQ(layout[2].location, 3u);
  EXPECT_EQ(layout[3].bit, uint32_t(ZT_VERTEX_NORMAL));
  EXPECT_EQ(layout[3].offset, 28u);
  EXPECT_EQ(layout[3].location, 4u);
  // Bone data: indices are plain bytes, weights floats at the end.
  const auto bones = VertexLayout(399);
  // The weights come last, their 16 bytes ending the vertex exactly; 3 has two bits set and gets
  // location -1.
  EXPECT_EQ(bones.back().offset + 16, VertexSize(399));
  EXPECT_EQ(VertexAttributeLocation(ZT_VERTEX_4_BONE_WEIGHTS), 8);
  EXPECT_EQ(VertexAttributeLocation(3), -1);
}

TEST(RendererTypes, TextureFormatFallbackChains) {
  // Each chain starts with the requested format, then lists fallbacks in order; 7 has none.
  EXPECT_EQ(TextureFormatFallbacks(6), (std::vector<uint32_t>{6, 4}));
  EXPECT_EQ(TextureFormatFallbacks(2), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(TextureFormatFallbacks(3), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(TextureFormatFallbacks(7), (std::vector<uint32_t>{7}));
}

TEST(RendererTypes, SubRectangleOfARenderedBitmapCountsUpwards) {
  BitmapSurface bitmap;
  bitmap.texture_width = 128;
  bitmap.texture_height = 64;
  // Across, 32/128 = 0.25 and 96/128 = 0.75; vertically the rectangle counts down from the top, so
  // top is 1 - 16/64 = 0.75 and bottom 1 - 48/64 = 0.25.
  SetSubRectangle(bitmap, 32, 16, 64, 32);
  EXPECT_FLOAT_EQ(bitmap.left, 0.25f);
  EXPECT_FLOAT_EQ(bitmap.top, 0.75f);
  EXPECT_FLOAT_EQ(bitmap.right, 0.75f);
  EXPECT_FLOAT_EQ(bitmap.bottom, 0.25f);
}

}  // namespace
