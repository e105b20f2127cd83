// The shelf packer: every candidate size of one round is simulated; the
// smallest area wins and, among equal areas, the squarer (or equally square,
// later) candidate.
#include "image/atlas_packer.h"

#include <cstring>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"

namespace ZTImage {

namespace {

// Smallest power of two that is not below value, starting from 1: 0 and 1 give 1, 5 gives 8, and 8
// stays 8. Only the comparison area of images kept as separate textures uses it.
uint64_t NextPowerOfTwo(uint64_t value) {
  uint64_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

// Ratio of the shorter side to the longer, so a square gives 1 and 64x256 gives 0.25; PackBitmaps
// uses it only to break ties between candidates of equal area.
double Squareness(int64_t width, int64_t height) {
  return width < height ? double(width) / double(height) : double(height) / double(width);
}

// Walks the shelves for a width x height atlas; `place` sees each image's
// position. False when an image does not fit.
template <typename Place>
bool WalkShelves(Bitmap *const *images, int count, int64_t shelf, int64_t width, int64_t height, Place place) {
  // Every shelf is `shelf` high, the tallest image, and placing starts one padding in; each image
  // is followed by padding, so in a 64-wide atlas a 30-wide image ends at x 34 and a second one
  // would need 66, which starts a new shelf at y 2 + shelf + 2.
  int64_t x = kAtlasPadding, y = kAtlasPadding;
  for (int i = 0; i < count; ++i) {
    // Fails as soon as a shelf would pass the bottom edge or an image is wider than the room left,
    // which includes an image wider than the atlas.
    if (y + shelf + kAtlasPadding > height) return false;
    if (x + images[i]->pixel_width + kAtlasPadding > width) return false;
    place(i, x, y);
    x += images[i]->pixel_width + kAtlasPadding;
    if (i + 1 < count && x + kAtlasPadding + images[i + 1]->pixel_width > width) {
      x = kAtlasPadding;
      y += shelf + kAtlasPadding;
    }
  }
  return true;
}

}  // namespace

// Gathers the tallest image and two areas, then searches sizes, then allocates and places with a
// second walk over the same shelves, so placement matches the fit test exactly.
bool PackBitmaps(Bitmap &atlas, Bitmap *const *images, int count, int max_texture_size) {
  if (!images || count <= 0) {
    ZT_LOG(ZT_LOG_ERROR, "ZTI_PackBitmaps: no bitmaps to pack.");
    return false;
  }
  const int64_t limit = max_texture_size;
  ResetChild(atlas, "atlas");
  atlas.pack_mode = PACK_NO_PADDING;
  int64_t shelf = 0;
  uint64_t image_area = 0, separate_area = 0;
  for (int i = 0; i < count; ++i) {
    const Bitmap &image = *images[i];
    shelf = std::max<int64_t>(shelf, image.pixel_height);
    image_area += uint64_t(image.pixel_width) * uint64_t(image.pixel_height);
    separate_area += NextPowerOfTwo(uint64_t(image.pixel_width)) * NextPowerOfTwo(uint64_t(image.pixel_height));
  }

  // Starts above any allowed size, so the first candidate that fits always becomes the best.
  int64_t best_width = 2 * limit, best_height = 2 * limit, best_area = 4 * limit * limit;
  bool found = false;
  // Round 10 tries every pair of sides from 32 to 1024, round 11 from 64 to 2048, and round 12
  // from 128 to 4096; the search stops after the first round with a fit, and sides above
  // max_texture_size are skipped.
  for (int round = 10; round <= 12 && !found; ++round) {
    for (int k = round - 5; k <= round; ++k) {
      for (int l = round - 5; l <= round; ++l) {
        const int64_t height = int64_t(1) << k, width = int64_t(1) << l;
        const int64_t area = width * height;
        if (width > limit || height > limit || area > best_area) continue;
        // On equal area a less square candidate is skipped, while an equally square one replaces
        // the best.
        if (area == best_area && Squareness(width, height) < Squareness(best_width, best_height)) continue;
        // A dry walk that places nothing and only tests the fit.
        if (!WalkShelves(images, count, shelf, width, height, [](int, int64_t, int64_t) {})) continue;
        ZT_PRINT("Fits into %dx%d (%.2f full)", int(width), int(height), double(image_area) / double(area));
        best_width = width;
        best_height = height;
        best_area = area;
        found = true;
      }
    }
  }
  if (!found) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "ZTI_PackBitmaps unable to find large enough atlas size for %d bitmaps (first bm size "
                            "%dx%d). All bitmaps need to fit into %dx%d atlas for 100%% cross-platform compatibility.",
                            count, images[0]->pixel_width, images[0]->pixel_height, max_texture_size, max_texture_size);
    return false;
  }

  ZT_PRINT("Choosing %dx%d, packing pixels... (ratio %.2f vs single images)", int(best_width), int(best_height),
           double(separate_area) / double(best_area));
  if (!atlas.AllocatePixels(uint32_t(best_width), uint32_t(best_height))) {
    ZT_PRINT("WARNING: Failed to tile %d bitmaps into any atlas.", count);
    return false;
  }
  // Cleared so that padding and gaps start as transparent black before FillTransparentBorder.
  memset(atlas.pixels.get(), 0, size_t(best_width) * size_t(best_height) * 4);
  const float w = float(best_width), h = float(best_height);
  const bool placed = WalkShelves(images, count, shelf, best_width, best_height, [&](int i, int64_t x, int64_t y) {
    Bitmap &image = *images[i];
    if (image.pixels)
      for (int32_t row = 0; row < image.pixel_height; ++row)
        memcpy(atlas.Pixel(int32_t(x), int32_t(y) + row), image.Row(row), size_t(image.pixel_width) * 4);
    // Rectangle in 0..1: x 2 and width 30 in a 64-wide atlas give left 0.03125 and right 0.5. An
    // image without pixels still gets its rectangle and leaves zeros there.
    image.rect = {float(x) / w, float(y) / h, float(x + image.pixel_width) / w, float(y + image.pixel_height) / h};
  });
  if (!placed) {
    ZT_PRINT("WARNING: Failed to tile %d bitmaps into any atlas.", count);
    atlas.FreePixels();
    return false;
  }
  // Gives the transparent pixels around each image the colour of their edge.
  FillTransparentBorder(atlas);
  ZT_PRINT("Successfully packed %d bitmaps into %dx%d atlas.", count, int(best_width), int(best_height));
  return true;
}

void FillTransparentBorder(Bitmap &atlas) {
  // Does nothing when there is no pixel buffer.
  if (!atlas.pixels) return;
  const int32_t width = atlas.pixel_width, height = atlas.pixel_height;
  // Decide from the alpha before this pass, so colour spreads one pixel.
  std::vector<uint8_t> had_alpha(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) had_alpha[size_t(y) * size_t(width) + size_t(x)] = atlas.Pixel(x, y)[3] != 0;
  static const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (had_alpha[size_t(y) * size_t(width) + size_t(x)]) continue;
      for (const auto &step : kSteps) {
        const int32_t nx = x + step[0], ny = y + step[1];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height || !had_alpha[size_t(ny) * size_t(width) + size_t(nx)])
          continue;
        // Only the 3 colour bytes are copied, so the pixel keeps alpha 0; break takes the first
        // neighbour found.
        memcpy(atlas.Pixel(x, y), atlas.Pixel(nx, ny), 3);
        break;
      }
    }
  }
}

}  // namespace ZTImage
