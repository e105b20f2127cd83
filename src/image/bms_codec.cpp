// BMS: a bitmap sequence with its atlas. Integers 32-bit little-endian,
// floats 32-bit IEEE.
//
//   0         13     "ZT_Bm_Seq_v1" and a zero byte
//   13         4     frame count N
//   17         4     "RGBA" (skipped)
//   21         8     chunk name, zero-padded: "ATLAS"
//   29         4     0 (skipped)
//   33        36 N   frames: width, height, two values kept with the frame,
//                    the rectangle in the atlas (left, top, right, bottom),
//                    and 4 reserved bytes (written as 0, not read)
//   33 + 36N   4     atlas encoding, zero-padded: "PNG" or "RLE"
//   37 + 36N         "PNG": length L, then L bytes of a PNG file;
//                    "RLE": width, height, then runs of a count byte n and one
//                    R, G, B, A pixel repeated n times
#include <cmath>
#include <cstring>
#include <vector>

#include "diagnostics/popup.h"
#include "image/codecs.h"

namespace ZTImage {

namespace {

const char kSignature[13] = "ZT_Bm_Seq_v1";
constexpr size_t kFrameRecordSize = 36;

uint32_t U32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32(const uint8_t *p) {
  const uint32_t bits = U32(p);
  float value;
  memcpy(&value, &bits, 4);
  return value;
}
void PutU32(std::vector<uint8_t> &out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void PutF32(std::vector<uint8_t> &out, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

// A frame's pixels cut from the atlas where its rectangle lies inside it.
void CutFrame(const Bitmap &atlas, Bitmap &frame) {
  if (!atlas.pixels || frame.width <= 0 || frame.height <= 0) return;
  const double x = std::round(double(frame.rect.left) * atlas.pixel_width);
  const double y = std::round(double(frame.rect.top) * atlas.pixel_height);
  if (!(x >= 0 && y >= 0 && x + frame.width <= atlas.pixel_width && y + frame.height <= atlas.pixel_height)) return;
  if (!frame.AllocatePixels(uint32_t(frame.width), uint32_t(frame.height))) return;
  for (int32_t row = 0; row < frame.height; ++row)
    memcpy(frame.Row(row), atlas.Row(int32_t(y) + row) + size_t(x) * 4, size_t(frame.width) * 4);
}

}  // namespace

bool ImageLoaderBMS::ReadHeader(Bitmap *bitmap) {
  char signature[13];
  if (!source_.ReadExact(signature, sizeof signature) || memcmp(signature, kSignature, sizeof signature) != 0)
    return Fail("invalid signature");
  sequence_ = bitmap;
  return bitmap != nullptr;
}

bool ImageLoaderBMS::ReadAtlas(Bitmap &atlas) {
  char encoding[5] = {};
  if (!source_.ReadExact(encoding, 4)) return Fail("failed to read source");
  uint8_t word[8];
  if (strcmp(encoding, "PNG") == 0) {
    if (!source_.ReadExact(word, 4)) return Fail("failed to read source");
    const uint32_t length = U32(word);
    if (length > source_.Remaining()) return Fail("failed to read source");
    std::vector<uint8_t> png(length);
    if (!source_.ReadExact(png.data(), length)) return Fail("failed to read source");
    ImageSource inner(png.data(), png.size(), source_.Name());
    return ReadImage("png", inner, source_.Name(), atlas) || Fail("failed to read source");
  }
  if (strcmp(encoding, "RLE") == 0) {
    if (!source_.ReadExact(word, 8)) return Fail("failed to read source");
    const uint32_t width = U32(word), height = U32(word + 4);
    if (!CheckSize(width, height)) return false;
    // Each run of five bytes fills at most 255 pixels.
    const uint64_t total = uint64_t(width) * height;
    if (source_.Remaining() < (total + 254) / 255 * 5) return Fail("failed to read source");
    if (!atlas.AllocatePixels(width, height)) return Fail("failed to read source");
    uint8_t *out = atlas.pixels.get();
    uint64_t filled = 0;
    while (filled < total) {
      uint8_t run[5];
      if (!source_.ReadExact(run, 5) || filled + run[0] > total) {
        atlas.FreePixels();
        return Fail("failed to read source");
      }
      for (uint32_t i = 0; i < run[0]; ++i, ++filled) memcpy(out + filled * 4, run + 1, 4);
    }
    return true;
  }
  char reason[48];
  snprintf(reason, sizeof reason, "unknown atlas format '%s'", encoding);
  return Fail(reason);
}

bool ImageLoaderBMS::ReadPixels(uint8_t *const *, int) {
  if (!sequence_) return false;
  Bitmap &sequence = *sequence_;
  uint8_t head[20];
  if (!source_.ReadExact(head, sizeof head)) return Fail("failed to read source");
  const uint32_t count = U32(head);
  char chunk[9] = {};
  memcpy(chunk, head + 8, 8);
  if (strcmp(chunk, "ATLAS") != 0) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "%s: unknown chunk '%s' - '%s'.", ClassName(), chunk,
                            source_.Name().c_str());
    return false;
  }
  // The frame records must be there before the frame array grows for them.
  if (uint64_t(count) * kFrameRecordSize > source_.Remaining()) return Fail("failed to read source");
  if (!sequence.atlas) sequence.atlas = std::make_unique<Bitmap>();
  ResetChild(*sequence.atlas, "atlas:" + source_.Name());
  sequence.atlas->pack_mode = PACK_NO_PADDING;
  sequence.frames.clear();
  sequence.frames.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[kFrameRecordSize];
    if (!source_.ReadExact(record, sizeof record)) return Fail("failed to read source");
    Bitmap &frame = sequence.frames[i];
    ResetChild(frame, sequence.name);
    const uint32_t width = U32(record), height = U32(record + 4);
    if (width > kMaxImageDimension || height > kMaxImageDimension) return Fail("failed to read source");
    frame.width = int32_t(width);
    frame.height = int32_t(height);
    frame.frame_values[0] = int32_t(U32(record + 8));
    frame.frame_values[1] = int32_t(U32(record + 12));
    frame.rect = {F32(record + 16), F32(record + 20), F32(record + 24), F32(record + 28)};
  }
  if (!ReadAtlas(*sequence.atlas)) return false;
  for (Bitmap &frame : sequence.frames) CutFrame(*sequence.atlas, frame);
  return true;
}

bool ImageWriterBMS::WriteSequence(const Bitmap &sequence) {
  const Bitmap *atlas = sequence.atlas.get();
  if (!atlas || !atlas->pixels) return Fail("failed to write to destination");
  std::vector<uint8_t> head(kSignature, kSignature + sizeof kSignature);
  PutU32(head, uint32_t(sequence.frames.size()));
  head.insert(head.end(), {'R', 'G', 'B', 'A', 'A', 'T', 'L', 'A', 'S', 0, 0, 0});
  PutU32(head, 0);
  for (const Bitmap &frame : sequence.frames) {
    PutU32(head, uint32_t(frame.width));
    PutU32(head, uint32_t(frame.height));
    PutU32(head, uint32_t(frame.frame_values[0]));
    PutU32(head, uint32_t(frame.frame_values[1]));
    PutF32(head, frame.rect.left);
    PutF32(head, frame.rect.top);
    PutF32(head, frame.rect.right);
    PutF32(head, frame.rect.bottom);
    PutU32(head, 0);
  }
  head.insert(head.end(), {'P', 'N', 'G', 0});
  const int64_t length_at = file_.Position() + int64_t(head.size());
  PutU32(head, 0);  // the PNG's length, patched once it is written
  if (!Put(head.data(), head.size())) return Fail("failed to write to destination");
  std::vector<const uint8_t *> rows;
  for (int32_t y = 0; y < atlas->pixel_height; ++y) rows.push_back(atlas->Row(y));
  ImageWriterPNG png(file_, path_);
  if (!png.WriteImage(*atlas, rows.data())) return false;
  const int64_t end = file_.Position();
  const int64_t length = end - length_at - 4;
  if (length <= 0 || length > int64_t(UINT32_MAX)) return Fail("failed to write to destination");
  std::vector<uint8_t> patch;
  PutU32(patch, uint32_t(length));
  file_.Seek(length_at, ZTFileSystem::SEEK_FROM_START);
  const bool patched = file_.Position() == length_at && Put(patch.data(), 4);
  file_.Seek(end, ZTFileSystem::SEEK_FROM_START);
  return patched || Fail("failed to write to destination");
}

}  // namespace ZTImage
