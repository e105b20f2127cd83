// The bitmap table joins the developer tools.
#include "graphics/bitmap_resources.h"
#include "main/resource_tools.h"

namespace ZTCore {
namespace {

// Copies each bitmap listing into a generic resource record; has_system_memory is true only when
// system_bytes is above zero, and loaded_stamp pairs the source size with the source time.
std::vector<ResourceRecord> ListBitmapRecords() {
  std::vector<ResourceRecord> records;
  for (const ZTGraphics::BitmapListing &b : ZTGraphics::ListBitmaps()) {
    ResourceRecord r;
    r.index = b.index;
    r.name = b.name;
    r.reference_count = b.reference_count;
    r.has_system_memory = b.system_bytes > 0;
    r.system_bytes = b.system_bytes;
    r.gpu_bytes = b.gpu_bytes;
    r.width = b.width;
    r.height = b.height;
    r.texture_width = b.texture_width;
    r.texture_height = b.texture_height;
    r.loaded = b.loaded;
    r.source = b.source;
    r.loaded_stamp = {b.source_size, b.source_time};
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace

// Registers the bitmap kind with its fourth entry left null, reloading through ReloadBitmap and
// sizing the table through BitmapTableBytes.
void RegisterBitmapResources() {
  RegisterResourceKind({ResourceSection::Bitmaps, "bitmap", ListBitmapRecords, nullptr, ZTGraphics::ReloadBitmap,
                        ZTGraphics::BitmapTableBytes});
}

}  // namespace ZTCore
