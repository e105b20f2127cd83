// Decoding through our loaders against the libraries called directly on the
// same bytes (same transforms, same output rows), and the TGA loader against
// a plain B/R swizzle over the same pixels.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bench_support.h"
#include "filesystem/memory_system.h"
#include "image/image_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Smooth colour with a little noise: compresses like a photograph.
ZTImage::Bitmap Photo(int width, int height) {
  // Builds a deterministic RGBA test image: red follows x, green follows y, blue mixes both, and
  // each channel gets the same small noise. For example, at x = 512 in a 1024-wide image, red is
  // (512 * 255) / 1024 = 127 plus noise, clamped to 0..255.
  ZTImage::Bitmap image;
  image.AllocatePixels(uint32_t(width), uint32_t(height));
  // The fixed seed gives every run the same pixels, so each decoder is compared on identical
  // bytes.
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Linear congruential step; unsigned arithmetic wraps modulo 2^32 by definition.
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0..15, so noise lies in -8..7.
      const int noise = int(seed >> 28) - 8;
      uint8_t *p = image.Pixel(x, y);
      p[0] = uint8_t(std::clamp((x * 255) / width + noise, 0, 255));
      p[1] = uint8_t(std::clamp((y * 255) / height + noise, 0, 255));
      p[2] = uint8_t(std::clamp((x * 127) / width + (y * 127) / height + noise, 0, 255));
      // Alpha is always opaque, so the encoded photo carries no transparency.
      p[3] = 255;
    }
  return image;
}

// Encodes with the engine's own writer into an in-memory file, then copies the bytes out so the
// result no longer depends on the file object.
Bytes Encode(const char *extension, const ZTImage::Bitmap &image) {
  ZTFileSystem::MemoryFile file;
  ZTImage::WriteImage(extension, file, "mem://bench", image);
  return Bytes(file.data(), file.data() + file.length());
}

// A 512 x 512 sprite sheet with a 16-colour palette, written by libpng.
Bytes PaletteSheet() {
  Bytes out;
  // The three null pointers leave libpng with its default error and warning handling.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The write callback appends every chunk libpng emits to the vector passed as the io pointer;
  // the flush callback is null.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto *o = static_cast<Bytes *>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  // With 8-bit palette indices, each row is one byte per pixel, which is why the row buffer below
  // holds 512 bytes.
  png_set_IHDR(png, info, 512, 512, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  png_byte alpha[16];
  for (int i = 0; i < 16; ++i)
    palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 7)}, alpha[i] = i ? 255 : 0;
  png_set_PLTE(png, info, palette, 16);
  png_set_tRNS(png, info, alpha, 16, nullptr);
  png_write_info(png, info);
  std::vector<png_byte> row(512);
  for (int y = 0; y < 512; ++y) {
    // The image is a grid of 32 x 32 tiles, and tiles where (x / 32 ^ y / 32) % 3 is 0 are
    // transparent index 0. For example, x = 40, y = 10 lies in tile 1 ^ 0 = 1, so its index is
    // (400 / 97) % 16 = 4.
    for (int x = 0; x < 512; ++x) row[size_t(x)] = png_byte(((x / 32) ^ (y / 32)) % 3 ? (x * y / 97) % 16 : 0);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Encodes with libjpeg straight into a memory buffer that the library allocates and grows.
Bytes Jpeg(const ZTImage::Bitmap &image, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.pixel_width);
  info.image_height = JDIMENSION(image.pixel_height);
  info.input_components = 4;
  // Four components in the extended RGBA colour space let the encoder read the bitmap rows as they
  // are and ignore the alpha byte. This has to be set before jpeg_set_defaults, which picks its
  // defaults from in_color_space.
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  // TRUE forces quantisation tables that stay within baseline limits.
  jpeg_set_quality(&info, 90, TRUE);
  // Switches to a multi-scan script, so a decoder has to buffer the whole image's coefficients
  // before producing rows.
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is non-const; the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(int32_t(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The bytes are copied out before free because the memory destination allocates the buffer with
  // malloc.
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// Encoding through our writer; its baseline is Jpeg() above on the same pixels.
void OursWrite(benchmark::State &state, const ZTImage::Bitmap &image, const char *extension) {
  StartBenchEngine(3);
  for (auto _ : state) {
    // A fresh file each iteration makes every encode start empty and puts its allocations inside
    // the timed loop.
    ZTFileSystem::MemoryFile file;
    if (!ZTImage::WriteImage(extension, file, "mem://bench", image)) state.SkipWithError("encode failed");
    // Keeps the compiler from discarding the encode as unused.
    benchmark::DoNotOptimize(file.data());
  }
}

void Ours(benchmark::State &state, const Bytes &file, const char *extension) {
  StartBenchEngine(3);
  for (auto _ : state) {
    // The source is rebuilt each iteration, so reading starts at byte 0 every time.
    ZTImage::ImageSource source(file.data(), file.size());
    ZTImage::Bitmap image;
    if (!ZTImage::ReadImage(extension, source, "MEMORY", image)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels.get());
  }
}

// libpng with the loader's transforms, straight into row pointers.
void LibPng(benchmark::State &state, const Bytes &file) {
  for (auto _ : state) {
    // Holds the read cursor; it is recreated each iteration so that at starts at 0.
    struct Reader {
      const Bytes *bytes;
      size_t at;
    } reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Copies the n bytes libpng asks for and advances the cursor.
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, size_t n) {
      auto *r = static_cast<Reader *>(png_get_io_ptr(p));
      memcpy(out, r->bytes->data() + r->at, n);
      r->at += n;
    });
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // These transforms always yield 8-bit RGBA. Palette and low-depth grey are expanded, tRNS
    // becomes alpha, grey becomes RGB, 16-bit is scaled down, and the filler adds 0xFF alpha only
    // to images without an alpha channel. For the palette sheet this gives RGBA with index 0
    // transparent.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (depth == 16) png_set_scale_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Refreshes the row info so it reflects the transforms before the rows are sized.
    png_read_update_info(png, info);
    // Four bytes per pixel after the transforms; size_t keeps w * h * 4 from overflowing 32 bits.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(w) * h * 4]);
    std::vector<png_bytep> rows(h);
    // Row pointers step through one contiguous block with a stride of w * 4 bytes, for example
    // 4096 bytes for a 1024-wide image.
    for (uint32_t y = 0; y < h; ++y) rows[y] = pixels.get() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
  }
}

void LibJpeg(benchmark::State &state, const Bytes &file) {
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Set between reading the header and starting decompression, so the output comes as 4-byte
    // RGBA rows like the loader's.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(info.output_width) * info.output_height * 4]);
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels.get() + size_t(y) * info.output_width * 4;
    // jpeg_read_scanlines may return fewer rows than requested, so the loop continues from
    // output_scanline until every row pointer is filled.
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.get());
  }
}

// The least a TGA decode can do: copy the pixels and swap B and R.
void Swizzle(benchmark::State &state, const Bytes &file) {
  for (auto _ : state) {
    // Treats everything after the first 18 bytes as 4-byte pixels; count is that remainder divided
    // by 4.
    const size_t count = (file.size() - 18) / 4;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[count * 4]);
    const uint8_t *in = file.data() + 18;
    uint8_t *out = pixels.get();
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
      // Swaps bytes 0 and 2 and keeps 1 and 3.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
    benchmark::DoNotOptimize(pixels.get());
  }
}

// Function-local statics are built once on first call. The benchmark functions call these while
// evaluating their arguments, before the timed loop, so encoding cost is never measured.
const ZTImage::Bitmap &PhotoImage() {
  static const ZTImage::Bitmap photo = Photo(1024, 1024);
  return photo;
}
// A full-HD frame, the size of a typical photograph or screenshot.
const ZTImage::Bitmap &HdPhotoImage() {
  static const ZTImage::Bitmap photo = Photo(1920, 1080);
  return photo;
}
const Bytes &PhotoPng() {
  static const Bytes bytes = Encode("png", PhotoImage());
  return bytes;
}
const Bytes &SheetPng() {
  static const Bytes bytes = PaletteSheet();
  return bytes;
}
// The baseline and progressive files share the same pixels, so only the scan structure differs
// between them.
const Bytes &BaselineJpeg() {
  static const Bytes bytes = Jpeg(PhotoImage(), false);
  return bytes;
}
const Bytes &ProgressiveJpeg() {
  static const Bytes bytes = Jpeg(PhotoImage(), true);
  return bytes;
}
const Bytes &HdJpeg() {
  static const Bytes bytes = Jpeg(HdPhotoImage(), false);
  return bytes;
}
const Bytes &PhotoTga() {
  static const Bytes bytes = Encode("tga", PhotoImage());
  return bytes;
}

// Each pair decodes the same bytes, first through the engine loader and then through the library
// alone.
void PngPhoto(benchmark::State &s) { Ours(s, PhotoPng(), "png"); }
void PngPhotoBaseline(benchmark::State &s) { LibPng(s, PhotoPng()); }
void PngSheet(benchmark::State &s) { Ours(s, SheetPng(), "png"); }
void PngSheetBaseline(benchmark::State &s) { LibPng(s, SheetPng()); }
void JpegBaseline(benchmark::State &s) { Ours(s, BaselineJpeg(), "jpg"); }
void JpegBaselineBaseline(benchmark::State &s) { LibJpeg(s, BaselineJpeg()); }
void JpegProgressive(benchmark::State &s) { Ours(s, ProgressiveJpeg(), "jpg"); }
void JpegProgressiveBaseline(benchmark::State &s) { LibJpeg(s, ProgressiveJpeg()); }
void JpegHd(benchmark::State &s) { Ours(s, HdJpeg(), "jpg"); }
void JpegHdBaseline(benchmark::State &s) { LibJpeg(s, HdJpeg()); }
void JpegHdWrite(benchmark::State &s) { OursWrite(s, HdPhotoImage(), "jpg"); }
void JpegHdWriteBaseline(benchmark::State &s) {
  // The baseline re-encodes on every iteration, including the copy into a vector and the free
  // inside Jpeg.
  for (auto _ : s) benchmark::DoNotOptimize(Jpeg(HdPhotoImage(), false).data());
}
void Tga(benchmark::State &s) { Ours(s, PhotoTga(), "tga"); }
void TgaBaseline(benchmark::State &s) { Swizzle(s, PhotoTga()); }

}  // namespace

// Each engine benchmark is followed by its "/baseline" partner under the same name, with both
// reported in milliseconds.
BENCHMARK(PngPhoto)->Name("image_png_photo_1024")->Unit(benchmark::kMillisecond);
BENCHMARK(PngPhotoBaseline)->Name("image_png_photo_1024/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(PngSheet)->Name("image_png_palette_sheet")->Unit(benchmark::kMillisecond);
BENCHMARK(PngSheetBaseline)->Name("image_png_palette_sheet/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegBaseline)->Name("image_jpeg_baseline_1024")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegBaselineBaseline)->Name("image_jpeg_baseline_1024/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegProgressive)->Name("image_jpeg_progressive_1024")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegProgressiveBaseline)->Name("image_jpeg_progressive_1024/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegHd)->Name("image_jpeg_decode_1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegHdBaseline)->Name("image_jpeg_decode_1920x1080/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegHdWrite)->Name("image_jpeg_encode_1920x1080")->Unit(benchmark::kMillisecond);
BENCHMARK(JpegHdWriteBaseline)->Name("image_jpeg_encode_1920x1080/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Tga)->Name("image_tga_1024")->Unit(benchmark::kMillisecond);
BENCHMARK(TgaBaseline)->Name("image_tga_1024/baseline")->Unit(benchmark::kMillisecond);
