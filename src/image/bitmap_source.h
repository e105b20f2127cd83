// From a bitmap's name to its pixels or texture: source resolution, the
// normal load, numbered frame sequences and BMS sequences (read, or
// generated from their frames through the atlas packer).
//
// Usage (the bitmap table, under the bitmap's busy flag):
//   bitmap.state == ZTImage::STATE_KNOWN
//   ZTImage::LoadBitmapSource(bitmap, ZTImage::LOAD_UPLOAD, &renderer_seam);
//   -> true: state 3; false: state 1 again (a later call tries anew)
// Sources: "name" tries name.jpg, .png, .tga, .bms through the search paths
// (first existing wins); "name_*.png" is a sequence of name_0001.png, ...;
// a missing "name.bms" is generated from "name_*.png" and kept as
// "cache://<path with every character but letters, digits, '-', '.', '_' as '_'>".
// Threads: any; the renderer seam says what it allows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/bitmap_data.h"

namespace ZTImage {

enum LoadFlags { LOAD_KEEP_PIXELS = 1, LOAD_UPLOAD = 2 };

// What a load needs of the renderer; the bitmap table adapts the real one.
class UploadTarget {
 public:
  virtual ~UploadTarget() = default;
  virtual bool UsesRGBAPixelOrder() = 0;
  virtual bool HasTexture(const Bitmap &bitmap) = 0;
  virtual int MaxTextureSize() = 0;
  // A staging buffer of width x height 32-bit pixels, `pitch` bytes a row;
  // null when it cannot be had.
  virtual uint8_t *BeginBitmapUpload(Bitmap &bitmap, uint32_t width, uint32_t height, int mip_levels,
                                     uint32_t &pitch) = 0;
  virtual bool EndBitmapUpload(Bitmap &bitmap, bool discard) = 0;
};

// Mip levels for an upload: 1 when asked for 1 or a side is below 17, else
// the full chain (at most 15), or the requested count when it is smaller.
int MipLevelsFor(int requested, uint32_t width, uint32_t height);

// The source file for a bitmap name, "" after the popup when there is none.
std::string ResolveBitmapSource(const std::string &name);

// The frame files of a pattern with one "*" (frame numbers of at least four
// digits), in frame number order.
std::vector<std::string> FindSequenceFrames(const std::string &pattern);

// Where a BMS that is not there is generated, and from which frames.
std::string GeneratedBmsPath(const std::string &bms_path);
std::string BmsFramePattern(const std::string &bms_path);

// Packs the frames of BmsFramePattern(bms_path) and writes the BMS to
// GeneratedBmsPath(bms_path).
bool GenerateBms(const std::string &bms_path, int max_texture_size);

bool LoadBitmapSource(Bitmap &bitmap, int flags, UploadTarget *renderer);

// Shows frame `index mod count` (negative: 0): its size, pixels and
// rectangle become the bitmap's. The texture is the table's part.
void ShowFrame(Bitmap &sequence, int index);

// Writes a bitmap's pixels (or a sequence, for "bms") to a file of the file
// system; the format comes from the path's extension.
bool SaveBitmapPixels(const Bitmap &bitmap, const std::string &path);

}  // namespace ZTImage
