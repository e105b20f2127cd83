/*
 * Builds developer-tool views of the bitmap table and reloads a record by name. ListBitmaps walks
 * the table up to its count, skips freed slots, and reports each record's kept-pixel and texture
 * memory. Textures shared by a BMS's frames are counted once. ReloadBitmap finds the first record
 * with the name and hands it to ReloadBitmapRecord.
 */
#include "graphics/bitmap_resources.h"

#include <set>

#include "graphics/bitmap_table.h"

namespace ZTGraphics {
namespace {

// This is an estimate: 4 bytes per texel, plus a third whenever mip_levels is anything other than
// 1. For example, 256×256 gives 262144 bytes alone, or about 349525 bytes with a chain.
double TextureBytes(int width, int height, int mip_levels) {
  const double base = double(width) * double(height) * 4;
  return mip_levels == 1 ? base : base * 4 / 3;  // a full chain adds a third
}

}  // namespace

std::vector<BitmapListing> ListBitmaps() {
  std::vector<BitmapListing> rows;
  for (int i = 0; i < GetBitmapCount(); ++i) {
    zt_bitmap_t *bitmap = GetBitmapByIndex(i);
    // Freed slots below the count return null and get no row, so row.index can skip numbers.
    if (!bitmap) continue;
    BitmapRecord &r = *Record(bitmap);
    BitmapListing row;
    row.index = i;
    row.name = r.name;
    row.reference_count = r.pub.reference_count;
    row.loaded = r.pub.state == ZT_BITMAP_STATE_LOADED;
    row.width = r.pub.width;
    row.height = r.pub.height;
    row.texture_width = r.surface.texture_width;
    row.texture_height = r.surface.texture_height;
    if (r.frames.empty()) {
      if (r.surface.pixels) row.system_bytes = double(r.surface.width) * r.surface.height * 4;
      if (r.surface.texture)
        row.gpu_bytes = TextureBytes(r.surface.texture_width, r.surface.texture_height, r.surface.mip_levels);
    } else {
      // Frames of a BMS share one atlas texture: count each texture once.
      std::set<const void *> textures;
      for (const BitmapFrame &frame : r.frames) {
        if (frame.pixels) row.system_bytes += double(frame.pixel_width) * frame.pixel_height * 4;
        if (frame.texture && textures.insert(frame.texture).second)
          row.gpu_bytes += TextureBytes(frame.texture_width, frame.texture_height, r.surface.mip_levels);
      }
    }
    // A negative size means the record did not come from one file, so the source fields keep their
    // defaults.
    if (r.source_size >= 0) {
      row.source = r.path;
      row.source_size = r.source_size;
      row.source_time = r.source_time;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool ReloadBitmap(const std::string &name) {
  for (int i = 0; i < GetBitmapCount(); ++i) {
    zt_bitmap_t *bitmap = GetBitmapByIndex(i);
    if (bitmap && Record(bitmap)->name == name) return ReloadBitmapRecord(*Record(bitmap));
  }
  return false;
}

// This is the fixed footprint of all kBitmapCount records, whether or not they are used.
double BitmapTableBytes() { return double(sizeof(BitmapRecord)) * kBitmapCount; }

}  // namespace ZTGraphics
