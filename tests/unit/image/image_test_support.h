// Helpers for the image tests: images in memory, decoding through our
// loaders, and ImageMagick as the independent decoder where it is installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/bitmap_data.h"
#include "image/image_codec.h"

namespace ZTTest {

using Bytes = std::vector<uint8_t>;

// A w x h image whose pixels differ in every channel.
ZTImage::Bitmap Pattern(int w, int h, bool alpha = true);

// Decodes bytes with the loader of `extension` into R, G, B, A pixels.
bool Decode(const std::string &extension, const Bytes &bytes, ZTImage::Bitmap &out);
// Encodes the bitmap's pixels with the writer of `extension`.
Bytes Encode(const std::string &extension, const ZTImage::Bitmap &bitmap);

// ImageMagick: true when `convert` runs here.
bool HaveImageMagick();
// `convert FILE rgba:-` of the bytes; empty on failure.
Bytes MagickRGBA(const Bytes &file, const std::string &extension, int &w, int &h);
// Runs `convert ARGS OUT.ext` on a temporary file and returns OUT's bytes.
Bytes MagickMake(const std::string &args, const std::string &extension);

// Largest channel difference, or -1 when the sizes differ.
int MaxDifference(const ZTImage::Bitmap &a, const Bytes &rgba, int w, int h);

}  // namespace ZTTest
