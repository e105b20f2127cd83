// The image part of a bitmap record: what the loaders, writers and the atlas
// packer read and fill. The bitmap table's record carries one of these; the
// table adds reference counting, cache modes and the renderer side.
//
// Usage:
//   ZTImage::Bitmap bitmap;
//   bitmap.name = "hero";
//   ZTImage::LoadBitmapSource(bitmap, ZTImage::LOAD_KEEP_PIXELS, nullptr);
//   bitmap.Pixel(x, y)  // 4 bytes R, G, B, A
// Threads: a Bitmap belongs to the thread that loads it (the table's busy
// flag); nothing here locks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZTImage {

// The renderer's largest texture; no header may ask for more, so a hostile
// file never makes us allocate gigabytes.
constexpr uint32_t kMaxImageDimension = 16384;

constexpr int32_t kTextureFormatRGBA8 = 7;
constexpr int32_t kTextureType2D = 1;

enum BitmapState : uint16_t { STATE_FREE = 0, STATE_KNOWN = 1, STATE_LOADING = 2, STATE_LOADED = 3 };
enum PackMode : int32_t { PACK_PAD_EXPAND = 0, PACK_PAD_EXPAND_TILED = 1, PACK_DEFAULT = 2, PACK_NO_PADDING = 3 };

// A rectangle in texture coordinates (0..1), left, top, right, bottom.
struct TextureRect {
  float left = 0, top = 0, right = 1, bottom = 1;
};

struct Bitmap {
  std::string name;
  std::string source_path;
  int32_t width = 0, height = 0;  // logical size
  int32_t depth = 1;
  std::unique_ptr<uint8_t[]> pixels;  // R, G, B, A rows, top row first
  int32_t pixel_width = 0, pixel_height = 0;
  int32_t format = kTextureFormatRGBA8;
  int32_t type = kTextureType2D;
  uint16_t mip_levels = 1;  // 0: full chain
  uint16_t state = STATE_KNOWN;
  int32_t pack_mode = PACK_DEFAULT;

  // A sequence: its frames, and the atlas they live in.
  std::vector<Bitmap> frames;
  int32_t current_frame = 0;
  std::unique_ptr<Bitmap> atlas;
  // Kept with a frame (BMS frame records); rect is where it sits in the atlas.
  int32_t frame_values[2] = {0, 0};
  TextureRect rect;

  // Replaces the pixel buffer with an uninitialised one of width x height
  // (pixel size and, when unset, logical size follow). False when the size
  // is out of range or memory is short; the bitmap then has no pixels.
  bool AllocatePixels(uint32_t width, uint32_t height);
  void FreePixels();
  uint8_t *Row(int32_t y) { return pixels.get() + size_t(y) * size_t(pixel_width) * 4; }
  const uint8_t *Row(int32_t y) const { return pixels.get() + size_t(y) * size_t(pixel_width) * 4; }
  uint8_t *Pixel(int32_t x, int32_t y) { return Row(y) + size_t(x) * 4; }
  std::vector<uint8_t *> RowPointers();  // empty without pixels
};

// Clears a child record (the atlas of a sequence, a frame) for a new load
// under the given name: 2D, format 7, one level, depth 1.
void ResetChild(Bitmap &child, const std::string &name);

}  // namespace ZTImage
