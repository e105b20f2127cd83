// Hostile BMS sequences: frame counts, chunk names, frame records, PNG and
// RLE atlases. An accepted sequence must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filesystem/memory_system.h"
#include "fuzz_engine.h"
#include "image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  ZTImage::ImageSource source(data, size);
  auto loader = ZTImage::CreateImageLoader("bms", source, "MEMORY");
  ZTImage::Bitmap sequence;
  // A sequence whose header or pixels the loader refuses is only a rejected input. Only a fully
  // accepted one goes on to the round trip.
  if (!loader->ReadHeader(&sequence) || !loader->ReadPixels(nullptr, ZTImage::ORDER_RGBA)) return 0;
  const ZTImage::Bitmap &atlas = *sequence.atlas;
  if (!atlas.pixels) __builtin_trap();
  ZTFileSystem::MemoryFile file;
  // Writing back what was read must succeed. The rewritten bytes are then read into a second
  // bitmap from memory.
  if (!ZTImage::WriteImage("bms", file, "mem://fuzz.bms", sequence)) __builtin_trap();
  ZTImage::ImageSource again(file.data(), file.length());
  auto reader = ZTImage::CreateImageLoader("bms", again, "MEMORY");
  ZTImage::Bitmap back;
  if (!reader->ReadHeader(&back) || !reader->ReadPixels(nullptr, ZTImage::ORDER_RGBA)) __builtin_trap();
  // The atlas must match byte for byte over width × height × 4 RGBA bytes; for example, an 8 × 4
  // atlas compares 128 bytes.
  if (back.frames.size() != sequence.frames.size() || back.atlas->pixel_width != atlas.pixel_width ||
      back.atlas->pixel_height != atlas.pixel_height ||
      memcmp(back.atlas->pixels.get(), atlas.pixels.get(),
             size_t(atlas.pixel_width) * size_t(atlas.pixel_height) * 4) != 0)
    __builtin_trap();
  // The frame counts are already known to be equal, so each frame's width and height can be
  // compared pairwise.
  for (size_t i = 0; i < back.frames.size(); ++i)
    if (back.frames[i].width != sequence.frames[i].width || back.frames[i].height != sequence.frames[i].height)
      __builtin_trap();
  return 0;
}
