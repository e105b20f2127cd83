// Hostile JPEG files from memory through our wrapper of the library:
// errors come back as messages (never an exit or a jump past our frames),
// and headers larger than the renderer allows are refused before allocating.
#include <cstddef>
#include <cstdint>

#include "fuzz_engine.h"
#include "image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTImage::ImageSource source(data, size);
  ZTImage::Bitmap image;
  if (ZTImage::ReadImage("jpg", source, "MEMORY", image) &&
      (!image.pixels || image.pixel_width > 16384 || image.pixel_height > 16384))
    __builtin_trap();
  return 0;
}
