/*
 * Turns vertex-format bit sets into vertex sizes and attribute layouts, and supplies texture
 * format fallback chains, a depth-format test and sub-rectangle texture coordinates. The private
 * kAttributes table drives both VertexLayout and VertexAttributeLocation, so a row's index is its
 * shader location and also its place in memory order. VertexSize answers from its own switch
 * instead.
 */
#include "renderer/renderer_types.h"

namespace ZTRenderer {
namespace {

struct AttributeRow {
  uint32_t bit;
  int32_t components;
  VertexAttribute::Kind kind;
  uint32_t bytes;
};
// Memory order; the row index is the attribute location.
constexpr AttributeRow kAttributes[] = {
    {ZT_VERTEX_POSITION, 3, VertexAttribute::kFloat, 12},
    {ZT_VERTEX_COLOR, 4, VertexAttribute::kNormalizedBytes, 4},
    {ZT_VERTEX_TEXTURE_COORDINATE_0, 2, VertexAttribute::kFloat, 8},
    {ZT_VERTEX_TEXTURE_COORDINATE_1, 2, VertexAttribute::kFloat, 8},
    {ZT_VERTEX_NORMAL, 3, VertexAttribute::kFloat, 12},
    {ZT_VERTEX_TANGENT, 3, VertexAttribute::kFloat, 12},
    {ZT_VERTEX_BITANGENT, 3, VertexAttribute::kFloat, 12},
    {ZT_VERTEX_4_BONE_INDICES, 4, VertexAttribute::kBytes, 4},
    {ZT_VERTEX_4_BONE_WEIGHTS, 4, VertexAttribute::kFloat, 16},
};

}  // namespace

// Sizes come from this switch, not from kAttributes. Only exactly listed values are matched, and
// every other value gives 24.
uint32_t VertexSize(uint32_t format) {
  switch (format) {
    case 1: return 12;
    case 15: return 36;
    case 47: return 48;
    case 111: return 60;
    case 385: return 32;
    case 399: return 56;
    case 495: return 80;
    default: return 24;  // 7 and every unlisted combination
  }
}

// Locations follow the table row, while offsets pack only the attributes present: the normal and
// tangent bits alone give the normal location 4 at offset 0 and the tangent location 5 at offset
// 12.
std::vector<VertexAttribute> VertexLayout(uint32_t format) {
  std::vector<VertexAttribute> layout;
  uint32_t offset = 0;
  for (uint32_t location = 0; location < std::size(kAttributes); ++location) {
    const AttributeRow &row = kAttributes[location];
    if (!(format & row.bit)) continue;
    layout.push_back({row.bit, location, row.components, row.kind, offset});
    offset += row.bytes;
  }
  return layout;
}

// Compares for exact equality, so a value holding several bits returns -1.
int VertexAttributeLocation(uint32_t bit) {
  for (size_t location = 0; location < std::size(kAttributes); ++location)
    if (kAttributes[location].bit == bit) return int(location);
  return -1;
}

std::vector<uint32_t> TextureFormatFallbacks(uint32_t format) {
  switch (format) {
    case ZT_TEXTURE_FORMAT_R32_FLOAT: return {ZT_TEXTURE_FORMAT_R32_FLOAT, ZT_TEXTURE_FORMAT_R16_FLOAT};
    case ZT_TEXTURE_FORMAT_D24_FLOAT: return {ZT_TEXTURE_FORMAT_D24_FLOAT, ZT_TEXTURE_FORMAT_D16_FLOAT};
    case ZT_TEXTURE_FORMAT_D32_FLOAT:
      return {ZT_TEXTURE_FORMAT_D32_FLOAT, ZT_TEXTURE_FORMAT_D24_FLOAT, ZT_TEXTURE_FORMAT_D16_FLOAT};
    default: return {format};
  }
}

bool IsDepthFormat(uint32_t format) {
  return format >= ZT_TEXTURE_FORMAT_D16_FLOAT && format <= ZT_TEXTURE_FORMAT_D32_FLOAT;
}

void SetSubRectangle(BitmapSurface &bitmap, int x, int y, int width, int height) {
  // Vertical values are flipped: on a 256 by 128 texture, x 0, y 0, width 64, height 32 give left
  // 0, top 1, right 0.25 and bottom 0.75. A texture with no allocated size leaves the coordinates
  // unchanged, which avoids a division by zero.
  if (bitmap.texture_width <= 0 || bitmap.texture_height <= 0) return;
  const float w = float(bitmap.texture_width), h = float(bitmap.texture_height);
  bitmap.left = float(x) / w;
  bitmap.top = 1.0f - float(y) / h;
  bitmap.right = float(x + width) / w;
  bitmap.bottom = 1.0f - float(y + height) / h;
}

}  // namespace ZTRenderer
