// TGA: the true-colour subset (types 2 and 10, 24 or 32 bits).
//
// Header, 18 bytes little-endian: id length, colour map type, image type,
// colour map first entry (16), length (16), entry bits (8), x and y origin
// (16 each), width, height (16 each), bits per pixel, descriptor (bit 5: top
// row first). Then the id field, the colour map (skipped: true-colour images
// do not index it), and the pixels B, G, R(, A). Run-length packets start
// with a byte n: bit 7 set repeats one pixel (n & 127) + 1 times, else
// (n + 1) raw pixels follow. Packets may run on into the next row but never
// past the last pixel.
#include <cstring>
#include <vector>

#include "image/codecs.h"

namespace ZTImage {

namespace {

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Pixels of the file (B, G, R[, A]) to 32-bit pixels in the asked order.
void ConvertPixels(const uint8_t *in, uint8_t *out, uint32_t count, int bytes, int order) {
  const int r = order == ORDER_RGBA ? 0 : 2, b = 2 - r;
  if (bytes == 4) {
    for (uint32_t i = 0; i < count; ++i, in += 4, out += 4) {
      const uint8_t blue = in[0], red = in[2];
      out[b] = blue;
      out[1] = in[1];
      out[r] = red;
      out[3] = in[3];
    }
  } else {
    for (uint32_t i = 0; i < count; ++i, in += 3, out += 4) {
      out[b] = in[0];
      out[1] = in[1];
      out[r] = in[2];
      out[3] = 255;
    }
  }
}

}  // namespace

bool ImageLoaderTGA::ReadHeader(Bitmap *) {
  uint8_t header[18];
  if (!source_.ReadExact(header, sizeof header)) return Fail("failed to read the header");
  type_ = header[2];
  bits_ = header[16];
  top_down_ = (header[17] & 0x20) != 0;
  char reason[64];
  if (type_ != 2 && type_ != 10) {
    snprintf(reason, sizeof reason, "unsupported image type (%hu)", uint16_t(type_));
    return Fail(reason);
  }
  if (bits_ != 24 && bits_ != 32) {
    snprintf(reason, sizeof reason, "unsupported pixel depth (%hhu)", bits_);
    return Fail(reason);
  }
  const uint64_t colour_map = header[1] ? uint64_t(U16(header + 5)) * ((header[7] + 7u) / 8u) : 0;
  if (!source_.Skip(header[0]) || !source_.Skip(colour_map)) return Fail("failed to read the header");
  if (!CheckSize(U16(header + 12), U16(header + 14))) return false;
  // The least the pixel data can take, so a short file fails before the
  // caller allocates for its header's size.
  const uint64_t pixels = uint64_t(width_) * height_, bytes = bits_ / 8;
  const uint64_t least = type_ == 2 ? pixels * bytes : (pixels + 127) / 128 * (1 + bytes);
  if (source_.Remaining() < least)
    return Fail("failed to read image data, the size of the data does not match the image dimensions");
  return true;
}

bool ImageLoaderTGA::ReadPixels(uint8_t *const *rows, int order) {
  const int bytes = bits_ / 8;
  auto row_at = [&](uint32_t y) { return rows[top_down_ ? y : height_ - 1 - y]; };
  if (type_ == 2) {
    std::vector<uint8_t> line(bytes == 3 ? size_t(width_) * 3 : 0);
    for (uint32_t y = 0; y < height_; ++y) {
      uint8_t *row = row_at(y);
      // 32-bit rows are read in place and swizzled there.
      uint8_t *in = bytes == 4 ? row : line.data();
      if (!source_.ReadExact(in, size_t(width_) * bytes)) return Fail("failed to read image data row");
      ConvertPixels(in, row, width_, bytes, order);
    }
    return true;
  }
  uint32_t x = 0, y = 0;
  uint8_t packet[128 * 4];
  uint8_t converted[128 * 4];
  while (y < height_) {
    uint8_t head;
    if (!source_.ReadExact(&head, 1)) return Fail("failed to read image data row");
    uint32_t count = (head & 127u) + 1;
    const bool repeat = head & 128;
    if (!source_.ReadExact(packet, size_t(repeat ? 1 : count) * bytes)) return Fail("failed to read image data row");
    if (uint64_t(y) * width_ + x + count > uint64_t(width_) * height_)
      return Fail("failed to read image data, the size of the data does not match the image dimensions");
    ConvertPixels(packet, converted, repeat ? 1 : count, bytes, order);
    for (uint32_t i = 0; i < count; ++i) {
      memcpy(row_at(y) + size_t(x) * 4, converted + (repeat ? 0 : i * 4), 4);
      if (++x == width_) {
        x = 0;
        ++y;
      }
    }
  }
  return true;
}

bool ImageWriterTGA::WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) {
  const uint32_t width = uint32_t(bitmap.pixel_width), height = uint32_t(bitmap.pixel_height);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) return Fail("failed to write the header");
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = uint8_t(width);
  header[13] = uint8_t(width >> 8);
  header[14] = uint8_t(height);
  header[15] = uint8_t(height >> 8);
  header[16] = 32;
  header[17] = 0x28;  // eight alpha bits, top row first
  if (!Put(header, sizeof header)) return Fail("failed to write the header");
  // The format stores B, G, R, A; our rows are R, G, B, A.
  std::vector<uint8_t> line(size_t(width) * 4);
  for (uint32_t y = 0; y < height; ++y) {
    ConvertPixels(rows[y], line.data(), width, 4, ORDER_RGBA);
    if (!Put(line.data(), line.size())) return Fail("failed to write image data row");
  }
  return true;
}

}  // namespace ZTImage
