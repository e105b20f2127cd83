// The bitmap table as the developer tools see it: one row per named record
// with its memory, and a reload by name.
//
//   for (const ZTGraphics::BitmapListing &row : ZTGraphics::ListBitmaps()) ...
//   ZTGraphics::ReloadBitmap("hero");  // false: the loaded one stays
// Threads: main only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ZTGraphics {

struct BitmapListing {
  int index = 0;
  std::string name;
  int reference_count = 0;
  bool loaded = false;
  double system_bytes = 0, gpu_bytes = 0;  // kept pixels; textures (with their mip chains)
  int width = 0, height = 0, texture_width = 0, texture_height = 0;
  // The single file it came from ("" for none) and its size and time then.
  std::string source;
  int64_t source_size = -1;
  uint32_t source_time = 0;
};

std::vector<BitmapListing> ListBitmaps();
bool ReloadBitmap(const std::string &name);
double BitmapTableBytes();

}  // namespace ZTGraphics
