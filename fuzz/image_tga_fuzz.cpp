// Hostile TGA files: header, colour map and id skipping, raw and run-length
// pixels. What decodes must encode and decode again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filesystem/memory_system.h"
#include "fuzz_engine.h"
#include "image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTImage::ImageSource source(data, size);
  ZTImage::Bitmap image;
  if (!ZTImage::ReadImage("tga", source, "MEMORY", image)) return 0;
  if (!image.pixels || image.pixel_width <= 0 || image.pixel_height <= 0) __builtin_trap();
  ZTFileSystem::MemoryFile file;
  if (!ZTImage::WriteImage("tga", file, "mem://fuzz.tga", image)) __builtin_trap();
  ZTImage::ImageSource again(file.data(), file.length());
  ZTImage::Bitmap back;
  if (!ZTImage::ReadImage("tga", again, "MEMORY", back)) __builtin_trap();
  const size_t bytes = size_t(image.pixel_width) * size_t(image.pixel_height) * 4;
  if (back.pixel_width != image.pixel_width || back.pixel_height != image.pixel_height ||
      memcmp(back.pixels.get(), image.pixels.get(), bytes) != 0)
    __builtin_trap();
  return 0;
}
