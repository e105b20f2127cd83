// Atlas quality: packs three rectangle sets with our shelf packer and with
// stb_rect_pack's skyline, each into the smallest power-of-two atlas it fills
// with the same 2-pixel padding, and prints our area over stb's per set.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/atlas_packer.h"
#include "main/minimal_engine.h"

namespace {

struct Size {
  int w, h;
};

// Glyph bitmaps of ASCII 32..126 of a proportional sans font at 24 pixels:
// cap height 17, x-height 13, descenders to 22.
std::vector<Size> Glyphs() {
  // clang-format off
  static const Size kGlyphs[95] = {
    {1, 1},   {3, 17},  {7, 7},   {14, 17}, {12, 21}, {18, 17}, {15, 17}, {3, 7},   {6, 22},  {6, 22},
    {10, 10}, {13, 13}, {4, 6},   {7, 2},   {3, 3},   {8, 19},  {12, 17}, {8, 17},  {12, 17}, {12, 17},
    {13, 17}, {12, 17}, {12, 17}, {12, 17}, {12, 17}, {12, 17}, {3, 13},  {4, 16},  {12, 12}, {12, 7},
    {12, 12}, {10, 17}, {20, 21}, {15, 17}, {12, 17}, {14, 17}, {14, 17}, {11, 17}, {11, 17}, {15, 17},
    {13, 17}, {3, 17},  {7, 21},  {13, 17}, {10, 17}, {17, 17}, {13, 17}, {16, 17}, {12, 17}, {16, 20},
    {13, 17}, {12, 17}, {13, 17}, {13, 17}, {15, 17}, {21, 17}, {14, 17}, {14, 17}, {13, 17}, {5, 22},
    {8, 19},  {5, 22},  {11, 8},  {13, 2},  {5, 4},   {11, 13}, {11, 18}, {10, 13}, {11, 18}, {11, 13},
    {7, 18},  {11, 18}, {10, 18}, {3, 18},  {6, 23},  {11, 18}, {3, 18},  {17, 13}, {10, 13}, {11, 13},
    {11, 18}, {11, 18}, {7, 13},  {10, 13}, {7, 16},  {10, 13}, {12, 13}, {17, 13}, {12, 13}, {12, 18},
    {10, 13}, {7, 22},  {3, 24},  {7, 22},  {12, 4},
  };
  // clang-format on
  return std::vector<Size>(kGlyphs, kGlyphs + 95);
}

// An animation's frames.
std::vector<Size> Frames() { return std::vector<Size>(64, Size{48, 48}); }

// Mixed sprites: mostly small, a few large, deterministic.
std::vector<Size> Mixed() {
  std::vector<Size> sizes;
  uint32_t seed = 2024;
  auto next = [&seed](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  };
  for (int i = 0; i < 300; ++i) {
    const int scale = next(0, 9) == 0 ? 128 : 40;
    sizes.push_back({next(4, scale), next(4, scale)});
  }
  return sizes;
}

Size Ours(const std::vector<Size> &sizes) {
  std::vector<ZTImage::Bitmap> images(sizes.size());
  std::vector<ZTImage::Bitmap *> pointers;
  for (size_t i = 0; i < sizes.size(); ++i) {
    images[i].AllocatePixels(uint32_t(sizes[i].w), uint32_t(sizes[i].h));
    pointers.push_back(&images[i]);
  }
  ZTImage::Bitmap atlas;
  if (!ZTImage::PackBitmaps(atlas, pointers.data(), int(pointers.size()), 4096)) return {0, 0};
  return {atlas.pixel_width, atlas.pixel_height};
}

// Each rectangle carries the padding after it, and the atlas loses the same
// amount at its left and top edge: the layout our packer's padding gives.
bool StbFits(const std::vector<Size> &sizes, int width, int height) {
  const int pad = ZTImage::kAtlasPadding;
  if (width <= pad || height <= pad) return false;
  std::vector<stbrp_rect> rects(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    rects[i].id = int(i);
    rects[i].w = sizes[i].w + pad;
    rects[i].h = sizes[i].h + pad;
  }
  std::vector<stbrp_node> nodes(static_cast<size_t>(width));
  stbrp_context context;
  stbrp_init_target(&context, width - pad, height - pad, nodes.data(), int(nodes.size()));
  return stbrp_pack_rects(&context, rects.data(), int(rects.size())) == 1;
}

// The smallest area; of equal areas the squarest. The sides differ by at
// most `max_aspect` doublings.
Size Stb(const std::vector<Size> &sizes, int max_aspect) {
  int best_k = -1, best_l = -1;
  for (int k = 0; k <= 12; ++k)
    for (int l = 0; l <= 12; ++l) {
      if (std::abs(k - l) > max_aspect) continue;
      const bool better = best_k < 0 || k + l < best_k + best_l ||
                          (k + l == best_k + best_l && std::abs(k - l) < std::abs(best_k - best_l));
      if (better && StbFits(sizes, 1 << l, 1 << k)) best_k = k, best_l = l;
    }
  return best_k < 0 ? Size{0, 0} : Size{1 << best_l, 1 << best_k};
}

}  // namespace

int main() {
  ZTCore::StartMinimalEngine();
  const struct {
    const char *name;
    std::vector<Size> sizes;
  } sets[] = {{"95 glyphs", Glyphs()}, {"64 equal frames", Frames()}, {"300 mixed", Mixed()}};
  std::printf("%-16s %10s %10s %6s %10s %6s\n", "atlas set", "ours", "skyline", "ratio", "sky <=2:1", "ratio");
  int status = 0;
  for (const auto &set : sets) {
    const Size ours = Ours(set.sizes), theirs = Stb(set.sizes, 12), near_square = Stb(set.sizes, 1);
    if (ours.w == 0 || theirs.w == 0 || near_square.w == 0) {
      std::printf("%-18s failed to pack\n", set.name);
      status = 1;
      continue;
    }
    auto text = [](Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); };
    auto ratio = [&ours](Size s) { return double(ours.w) * ours.h / (double(s.w) * s.h); };
    std::printf("%-16s %10s %10s %6.2f %10s %6.2f\n", set.name, text(ours).c_str(), text(theirs).c_str(), ratio(theirs),
                text(near_square).c_str(), ratio(near_square));
  }
  ZTCore::StopMinimalEngine();
  return status;
}
