// Resampling R, G, B, A pixel buffers to a new size: bitmap resizes and
// scaled font glyphs.
//
// Usage:
//   ZTImage::ResizePixels(&target, &source, 64, 32);  // target gets new pixels
//   ZTImage::ResamplePixels(in, 8, 8, out, 4, 4);     // raw buffers
// Each output pixel averages the source pixels its area covers (a box
// filter), so shrinking keeps thin lines and enlarging repeats pixels.
// Threads: any.
#pragma once
#include <cstdint>

#include "image/bitmap_data.h"

namespace ZTImage {

// `out` holds width x height pixels; both sizes at least 1.
void ResamplePixels(const uint8_t *in, uint32_t in_width, uint32_t in_height, uint8_t *out, uint32_t width,
                    uint32_t height);

// Logs why and returns false for a null target or source or a source
// without pixels, or a size out of range.
bool ResizePixels(Bitmap *target, const Bitmap *source, uint32_t width, uint32_t height);

}  // namespace ZTImage
