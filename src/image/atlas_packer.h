// Packs many small images (glyphs, sequence frames) into one power-of-two
// atlas in shelves with 2 pixels of padding, and gives each its rectangle.
//
// Usage:
//   std::vector<ZTImage::Bitmap *> frames = ...;   // each with pixels
//   ZTImage::Bitmap atlas;
//   if (ZTImage::PackBitmaps(atlas, frames.data(), int(frames.size()), max_texture_size)) ...
// No images, or images that do not fit into max x max, fail (the latter with
// a popup naming the limit). Threads: any.
#pragma once
#include <cstdint>

#include "image/bitmap_data.h"

namespace ZTImage {

constexpr int kAtlasPadding = 2;

bool PackBitmaps(Bitmap &atlas, Bitmap *const *images, int count, int max_texture_size);

// Transparent pixels take the colour (not the alpha) of a neighbour that has
// alpha, so linear filtering does not bleed black into the images. Looks
// left, right, up, down, in that order.
void FillTransparentBorder(Bitmap &atlas);

}  // namespace ZTImage
