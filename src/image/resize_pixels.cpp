#include "image/resize_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics/log.h"

namespace ZTImage {
namespace {

// The source span [begin, end) of output cell `i`, in 1/out units of the
// source: cell i covers source coordinates i*in/out .. (i+1)*in/out.
struct Span {
  uint32_t first, last;            // source pixels touched
  uint64_t first_part, last_part;  // how much of first and last, in 1/out units
};

std::vector<Span> Spans(uint32_t in, uint32_t out) {
  std::vector<Span> spans(out);
  for (uint32_t i = 0; i < out; ++i) {
    const uint64_t begin = uint64_t(i) * in, end = uint64_t(i + 1) * in;  // in 1/out units
    Span &s = spans[i];
    s.first = uint32_t(begin / out);
    s.last = uint32_t((end - 1) / out);
    s.first_part = std::min<uint64_t>(uint64_t(s.first + 1) * out, end) - begin;
    s.last_part = end - std::max<uint64_t>(uint64_t(s.last) * out, begin);
  }
  return spans;
}

uint64_t Weight(const Span &s, uint32_t p, uint32_t out) {
  if (p == s.first) return s.first_part;
  if (p == s.last) return s.last_part;
  return out;
}

}  // namespace

void ResamplePixels(const uint8_t *in, uint32_t in_width, uint32_t in_height, uint8_t *out, uint32_t width,
                    uint32_t height) {
  const std::vector<Span> xs = Spans(in_width, width), ys = Spans(in_height, height);
  // Every cell's weights sum to in_width * in_height (in 1/width, 1/height units).
  const uint64_t total = uint64_t(in_width) * in_height;
  for (uint32_t y = 0; y < height; ++y) {
    const Span &sy = ys[y];
    for (uint32_t x = 0; x < width; ++x) {
      const Span &sx = xs[x];
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t py = sy.first; py <= sy.last; ++py) {
        const uint64_t wy = Weight(sy, py, height);
        const uint8_t *row = in + size_t(py) * in_width * 4;
        for (uint32_t px = sx.first; px <= sx.last; ++px) {
          const uint64_t w = wy * Weight(sx, px, width);
          for (int c = 0; c < 4; ++c) sum[c] += w * row[size_t(px) * 4 + c];
        }
      }
      uint8_t *pixel = out + (size_t(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) pixel[c] = uint8_t((sum[c] + total / 2) / total);
    }
  }
}

bool ResizePixels(Bitmap *target, const Bitmap *source, uint32_t width, uint32_t height) {
  if (!target) {
    ZT_LOG(ZT_LOG_ERROR, "ZT_Bitmaps_Resize - target is null.");
    return false;
  }
  if (!source) {
    ZT_LOG(ZT_LOG_ERROR, "ZT_Bitmaps_Resize - source is null.");
    return false;
  }
  if (!source->pixels) {
    ZT_LOG(ZT_LOG_ERROR, "ZT_Bitmaps_Resize - source ('%s') has no pixel data.",
           source->name.empty() ? "(null)" : source->name.c_str());
    return false;
  }
  Bitmap resized;
  if (!resized.AllocatePixels(width, height)) {
    ZT_LOG(ZT_LOG_ERROR, "ZT_Bitmaps_Resize - size %ux%u is out of range.", width, height);
    return false;
  }
  ResamplePixels(source->pixels.get(), uint32_t(source->pixel_width), uint32_t(source->pixel_height),
                 resized.pixels.get(), width, height);
  // The target may be the source: its pixels are replaced only now.
  target->pixels = std::move(resized.pixels);
  target->pixel_width = target->width = int32_t(width);
  target->pixel_height = target->height = int32_t(height);
  return true;
}

}  // namespace ZTImage
