// PNG through libpng. The library reports errors through our error function,
// which keeps its text and jumps back to the setjmp of the calling step; the
// functions holding a setjmp keep only plain locals, so nothing needing a
// destructor is skipped by the jump.
#include <png.h>

#include <cstring>

#include "diagnostics/log.h"
#include "image/codecs.h"

namespace ZTImage {

namespace {

constexpr png_alloc_size_t kChunkLimit = 8u << 20;

struct ErrorText {
  char text[256];
};

void OnError(png_structp png, png_const_charp message) {
  auto *error = static_cast<ErrorText *>(png_get_error_ptr(png));
  snprintf(error->text, sizeof error->text, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp message) { ZT_PRINT("ImageLoaderPNG warning: %s", message ? message : ""); }

void ReadBytes(png_structp png, png_bytep out, size_t bytes) {
  auto *source = static_cast<ImageSource *>(png_get_io_ptr(png));
  if (!source->ReadExact(out, bytes)) png_error(png, "Read Error: the data ends early");
}

struct WriteTarget {
  ZTFileSystem::File *file;
  bool failed;
};

void WriteBytes(png_structp png, png_bytep in, size_t bytes) {
  auto *target = static_cast<WriteTarget *>(png_get_io_ptr(png));
  while (bytes) {
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes, 1u << 30));
    if (target->file->Write(in, chunk) != chunk) {
      target->failed = true;
      png_error(png, "Write Error");
    }
    in += chunk;
    bytes -= chunk;
  }
}

void FlushNothing(png_structp) {}

// The least compressed size of `height` filtered rows: deflate never packs
// better than 1032 to 1, so fewer bytes than this cannot be a whole image.
uint64_t LeastCompressedSize(uint32_t width, uint32_t height, int bit_depth, int channels) {
  const uint64_t row = (uint64_t(width) * uint64_t(bit_depth) * uint64_t(channels) + 7) / 8 + 1;
  return row * height / 1032;
}

}  // namespace

ImageLoaderPNG::~ImageLoaderPNG() {
  auto png = static_cast<png_structp>(png_);
  auto info = static_cast<png_infop>(info_);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

// Walks the chunk list: each chunk's length must lie within the data, so a
// hostile length never makes the library allocate for bytes that are not
// there. Stops at IEND.
bool ImageLoaderPNG::CheckChunks() {
  input_ = &source_;
  if (!source_.IsMemory()) {
    const uint64_t size = source_.Remaining();
    if (size > (uint64_t(1) << 31)) return Fail("file too large");
    copy_.resize(size_t(size));
    if (!source_.ReadExact(copy_.data(), copy_.size())) return Fail("Read Error: the data ends early");
    copy_source_ = std::make_unique<ImageSource>(copy_.data(), copy_.size(), source_.Name());
    input_ = copy_source_.get();
  }
  const uint8_t *data = input_->Unread();
  const uint64_t size = input_->Remaining();
  uint64_t at = 8;  // the signature, checked by the library
  while (at + 8 <= size) {
    const uint32_t length =
        uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]);
    if (uint64_t(length) + 12 > size - at) return Fail("chunk length beyond the end of the data");
    if (memcmp(data + at + 4, "IEND", 4) == 0) break;
    at += uint64_t(length) + 12;
  }
  return true;
}

bool ImageLoaderPNG::ReadHeader(Bitmap *) {
  static_assert(sizeof(ErrorText) == sizeof error_);
  if (!CheckChunks()) return false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, reinterpret_cast<ErrorText *>(error_), OnError, OnWarning);
  if (!png) return Fail("out of memory");
  png_ = png;
  png_infop info = png_create_info_struct(png);
  if (!info) return Fail("out of memory");
  info_ = info;
  if (setjmp(png_jmpbuf(png))) return Fail(error_);
  // Our own limit is checked below with our own message.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  // No ancillary chunk may make the library allocate more than this, whatever
  // length its header claims.
  png_set_chunk_malloc_max(png, kChunkLimit);
  png_set_read_fn(png, input_, ReadBytes);
  png_read_info(png, info);
  const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  alpha_ = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (!CheckSize(width, height)) return false;
  if (input_->Remaining() <
      LeastCompressedSize(width, height, png_get_bit_depth(png, info), png_get_channels(png, info)))
    return Fail("the image data is shorter than the image dimensions need");
  return true;
}

bool ImageLoaderPNG::ReadPixels(uint8_t *const *rows, int order) {
  auto png = static_cast<png_structp>(png_);
  auto info = static_cast<png_infop>(info_);
  if (!png || !info || !width_) return false;
  if (setjmp(png_jmpbuf(png))) return Fail(error_);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (depth == 16) png_set_scale_16(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (order != ORDER_RGBA) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width_) * 4) {
    snprintf(error_, sizeof error_, "unexpected row size %zu", size_t(png_get_rowbytes(png, info)));
    return Fail(error_);
  }
  png_read_image(png, const_cast<png_bytepp>(rows));
  png_read_end(png, nullptr);
  return true;
}

// Holds the setjmp of a write; plain locals only.
static bool CompressPng(png_structp png, png_infop info, WriteTarget *target, const Bitmap &bitmap,
                        const uint8_t *const *rows, ErrorText *error) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, target, WriteBytes, FlushNothing);
  png_set_IHDR(png, info, uint32_t(bitmap.pixel_width), uint32_t(bitmap.pixel_height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  (void)error;
  return true;
}

bool ImageWriterPNG::WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) {
  if (bitmap.pixel_width <= 0 || bitmap.pixel_height <= 0 || !rows) return Fail("failed to write to destination");
  ErrorText error{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  if (!png) return Fail("out of memory");
  png_infop info = png_create_info_struct(png);
  WriteTarget target{&file_, false};
  const bool ok = info && CompressPng(png, info, &target, bitmap, rows, &error);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (ok) return true;
  if (target.failed || !info) return Fail("failed to write to destination");
  return Fail(error.text);
}

}  // namespace ZTImage
