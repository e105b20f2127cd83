/*
 * Allocates, frees and indexes a Bitmap's RGBA pixel buffer, and clears child records so they can
 * be reused.
 */
#include "image/bitmap_data.h"

#include <new>

namespace ZTImage {

bool Bitmap::AllocatePixels(uint32_t w, uint32_t h) {
  // Freed first, so any failure below leaves the bitmap with no pixels and a pixel size of 0.
  FreePixels();
  if (w == 0 || h == 0 || w > kMaxImageDimension || h > kMaxImageDimension) return false;
  pixels.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]);
  if (!pixels) return false;
  pixel_width = int32_t(w);
  pixel_height = int32_t(h);
  // Logical size follows only when it is unset.
  if (width == 0 || height == 0) {
    width = pixel_width;
    height = pixel_height;
  }
  return true;
}

void Bitmap::FreePixels() {
  pixels.reset();
  pixel_width = pixel_height = 0;
}

std::vector<uint8_t *> Bitmap::RowPointers() {
  std::vector<uint8_t *> rows;
  if (!pixels) return rows;
  rows.reserve(size_t(pixel_height));
  for (int32_t y = 0; y < pixel_height; ++y) rows.push_back(Row(y));
  return rows;
}

void ResetChild(Bitmap &child, const std::string &name) {
  // A fresh record, so frames, atlas and pixels go too.
  child = Bitmap();
  child.name = name;
}

}  // namespace ZTImage
