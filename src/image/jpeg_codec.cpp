// JPEG through libjpeg(-turbo). The library's default error handler ends the
// process; ours keeps the text and jumps back to the step that called in.
// Data that ends early gets a fake end-of-image marker: the library warns
// (we log it) and the part decoded so far is kept.
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// The library's message codes and its WARNMS / ERREXIT macros.
#include <jerror.h>

#include "diagnostics/log.h"
#include "image/codecs.h"

namespace ZTImage {

namespace {

// Size of both the input and output buffers. Each fill reads up to this many bytes, and each
// full-buffer flush writes exactly this many.
constexpr size_t kBufferSize = 16384;

// `base` must come first because the library keeps a pointer to it, and the callbacks cast that
// pointer back to the whole struct. `text` holds the message handed to Fail; `name` and
// `class_name` appear in the warning log.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  const char *name;
  const char *class_name;
};

// Stands in for the library's default exit. It formats the pending message into `text`, then jumps
// to the setjmp in ReadHeader, ReadPixels or Compress, and never returns to the library.
void ErrorExit(j_common_ptr info) {
  auto *error = reinterpret_cast<ErrorManager *>(info->err);
  error->base.format_message(info, error->text);
  longjmp(error->jump, 1);
}

// Warnings (level -1) are logged once per image; trace messages are dropped.
void EmitMessage(j_common_ptr info, int level) {
  auto *error = reinterpret_cast<ErrorManager *>(info->err);
  if (level >= 0) return;
  // The counter grows on every warning, so only the first warning of an image is formatted and
  // logged.
  if (error->base.num_warnings++ == 0) {
    char text[JMSG_LENGTH_MAX];
    error->base.format_message(info, text);
    ZT_LOG(ZT_LOG_WARNING, "%s: %s - '%s'.", error->class_name, text, error->name);
  }
}

// Must run before jpeg_create_decompress or jpeg_create_compress, since those calls already report
// through info->err. `text` stays empty until ErrorExit formats a message.
void InstallErrors(ErrorManager &error, j_common_ptr info, const char *class_name, const char *name) {
  info->err = jpeg_std_error(&error.base);
  error.base.error_exit = ErrorExit;
  error.base.emit_message = EmitMessage;
  error.text[0] = 0;
  error.class_name = class_name;
  error.name = name;
}

// `base` comes first so info->src can be cast back to this struct.
struct SourceManager {
  jpeg_source_mgr base;
  ImageSource *source;
  JOCTET buffer[kBufferSize];
};

// Nothing to open or close: the ImageSource keeps its own position.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Always returns TRUE, so the library never suspends. When the source is exhausted, it warns
// through EmitMessage and supplies a two-byte end-of-image marker (0xFF, JPEG_EOI), so decoding
// ends with the part read so far.
boolean FillInput(j_decompress_ptr info) {
  auto *manager = reinterpret_cast<SourceManager *>(info->src);
  uint32_t got = manager->source->Read(manager->buffer, kBufferSize);
  if (got == 0) {
    WARNMS(info, JWRN_JPEG_EOF);
    manager->buffer[0] = 0xFF;
    manager->buffer[1] = JPEG_EOI;
    got = 2;
  }
  manager->base.next_input_byte = manager->buffer;
  manager->base.bytes_in_buffer = got;
  return TRUE;
}

// Example: skipping 100 bytes with 30 buffered empties the buffer and skips the other 70 in the
// source. The next read then goes to FillInput.
void SkipInput(j_decompress_ptr info, long bytes) {
  auto *manager = reinterpret_cast<SourceManager *>(info->src);
  if (bytes <= 0) return;
  if (size_t(bytes) <= manager->base.bytes_in_buffer) {
    manager->base.next_input_byte += bytes;
    manager->base.bytes_in_buffer -= size_t(bytes);
    return;
  }
  const uint64_t beyond = uint64_t(bytes) - manager->base.bytes_in_buffer;
  manager->base.bytes_in_buffer = 0;
  // Past the end: the next fill supplies the fake end marker.
  if (!manager->source->Skip(beyond)) manager->source->Skip(manager->source->Remaining());
}

// `base` comes first so info->dest can be cast back to this struct.
struct DestinationManager {
  jpeg_destination_mgr base;
  ZTFileSystem::File *file;
  JOCTET buffer[kBufferSize];
};

// Runs when compression starts, and again after every flush, to hand the library an empty buffer.
void InitDestination(j_compress_ptr info) {
  auto *manager = reinterpret_cast<DestinationManager *>(info->dest);
  manager->base.next_output_byte = manager->buffer;
  manager->base.free_in_buffer = kBufferSize;
}

// The library calls this only when the buffer is completely full, so all kBufferSize bytes are
// written. A short write raises JERR_FILE_WRITE through ErrorExit, which jumps back into Compress.
boolean EmptyOutput(j_compress_ptr info) {
  auto *manager = reinterpret_cast<DestinationManager *>(info->dest);
  if (manager->file->Write(manager->buffer, kBufferSize) != kBufferSize) ERREXIT(info, JERR_FILE_WRITE);
  InitDestination(info);
  return TRUE;
}

// Runs from jpeg_finish_compress and writes the partly filled tail. For example, 16000 bytes still
// free means 384 bytes are written.
void TermDestination(j_compress_ptr info) {
  auto *manager = reinterpret_cast<DestinationManager *>(info->dest);
  const uint32_t left = uint32_t(kBufferSize - manager->base.free_in_buffer);
  if (left && manager->file->Write(manager->buffer, left) != left) ERREXIT(info, JERR_FILE_WRITE);
}

}  // namespace

// Held on the heap behind state_, so the addresses stored in info.err and info.src stay fixed.
// `created` lets the destructor destroy the decompressor only if it was made.
struct ImageLoaderJPEG::State {
  jpeg_decompress_struct info;
  ErrorManager error;
  SourceManager source;
  bool created = false;
};

ImageLoaderJPEG::ImageLoaderJPEG(ImageSource &source)
    : ImageLoaderImplementation(source), state_(std::make_unique<State>()) {}

ImageLoaderJPEG::~ImageLoaderJPEG() {
  if (state_->created) jpeg_destroy_decompress(&state_->info);
}

bool ImageLoaderJPEG::ReadHeader(Bitmap *) {
  State *s = state_.get();
  InstallErrors(s->error, reinterpret_cast<j_common_ptr>(&s->info), ClassName(), source_.Name().c_str());
  // Nonzero means ErrorExit jumped back from a later library call, and that step is abandoned.
  if (setjmp(s->error.jump)) return Fail(s->error.text);
  jpeg_create_decompress(&s->info);
  // Set right after creation so the destructor frees the decompressor even if a later call jumps
  // out.
  s->created = true;
  s->source.source = &source_;
  s->source.base.init_source = InitSource;
  s->source.base.fill_input_buffer = FillInput;
  s->source.base.skip_input_data = SkipInput;
  s->source.base.resync_to_restart = jpeg_resync_to_restart;
  s->source.base.term_source = TermSource;
  // An empty buffer makes the library's first read call FillInput.
  s->source.base.bytes_in_buffer = 0;
  s->source.base.next_input_byte = nullptr;
  s->info.src = &s->source.base;
  // With TRUE, a stream holding only tables and no image is an error that goes through ErrorExit.
  jpeg_read_header(&s->info, TRUE);
  if (s->info.jpeg_color_space == JCS_CMYK || s->info.jpeg_color_space == JCS_YCCK) {
    // The library's own words for a conversion it cannot make.
    s->error.base.msg_code = JERR_CONVERSION_NOTIMPL;
    s->error.base.format_message(reinterpret_cast<j_common_ptr>(&s->info), s->error.text);
    return Fail(s->error.text);
  }
  if (!CheckSize(s->info.image_width, s->info.image_height)) return false;
  // Even a flat image costs a few bits per 8 x 8 block: far fewer bytes than
  // this cannot hold the image the header promises.
  if (source_.Remaining() + s->source.base.bytes_in_buffer < uint64_t(width_) * height_ / 4096)
    return Fail("the image data is shorter than the image dimensions need");
  return true;
}

bool ImageLoaderJPEG::ReadPixels(uint8_t *const *rows, int order) {
  State *s = state_.get();
  // Only valid after a successful ReadHeader.
  if (!s->created || !width_) return false;
  if (setjmp(s->error.jump)) return Fail(s->error.text);
  // The extended colour spaces give 4 bytes per pixel in the requested order, matching the 32-bit
  // rows.
  s->info.out_color_space = order == ORDER_RGBA ? JCS_EXT_RGBA : JCS_EXT_BGRA;
  // A 1:1 scale keeps the output at the header's size, which the next check relies on.
  s->info.scale_num = s->info.scale_denom = 1;
  jpeg_start_decompress(&s->info);
  if (s->info.output_width != width_ || s->info.output_height != height_ || s->info.output_components != 4)
    return Fail("unexpected output size");
  // jpeg_read_scanlines may return fewer rows than asked, so the loop restarts at output_scanline,
  // passing the matching row pointers.
  while (s->info.output_scanline < s->info.output_height) {
    const JDIMENSION line = s->info.output_scanline;
    jpeg_read_scanlines(&s->info, const_cast<JSAMPARRAY>(rows + line), s->info.output_height - line);
  }
  // With truncated data, the fake end marker from FillInput lets this finish instead of failing.
  jpeg_finish_decompress(&s->info);
  return true;
}

namespace {

// Allocated on the heap in WriteImage, which keeps the large buffer off the stack and the
// registered addresses stable.
struct CompressState {
  jpeg_compress_struct info;
  ErrorManager error;
  DestinationManager destination;
};

// Holds the setjmp of a write; plain locals only.
bool Compress(CompressState *s, const Bitmap &bitmap, const uint8_t *const *rows, int quality) {
  // A jump here returns false, and WriteImage reports `error.text`.
  if (setjmp(s->error.jump)) return false;
  jpeg_create_compress(&s->info);
  s->destination.base.init_destination = InitDestination;
  s->destination.base.empty_output_buffer = EmptyOutput;
  s->destination.base.term_destination = TermDestination;
  s->info.dest = &s->destination.base;
  s->info.image_width = JDIMENSION(bitmap.pixel_width);
  s->info.image_height = JDIMENSION(bitmap.pixel_height);
  s->info.input_components = 4;
  s->info.in_color_space = JCS_EXT_RGBA;
  // Must follow `in_color_space`, because the defaults are chosen from it.
  jpeg_set_defaults(&s->info);
  jpeg_set_quality(&s->info, quality, TRUE);
  jpeg_start_compress(&s->info, TRUE);
  // Same partial-progress loop as reading, driven by next_scanline.
  while (s->info.next_scanline < s->info.image_height) {
    const JDIMENSION line = s->info.next_scanline;
    jpeg_write_scanlines(&s->info, const_cast<JSAMPARRAY>(rows + line), s->info.image_height - line);
  }
  jpeg_finish_compress(&s->info);
  return true;
}

}  // namespace

bool ImageWriterJPEG::WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) {
  if (bitmap.pixel_width <= 0 || bitmap.pixel_height <= 0 || bitmap.pixel_width > 65500 ||
      bitmap.pixel_height > 65500 || !rows)
    return Fail("failed to write to destination");
  auto s = std::make_unique<CompressState>();
  InstallErrors(s->error, reinterpret_cast<j_common_ptr>(&s->info), ClassName(), path_.c_str());
  s->destination.file = &file_;
  const bool ok = Compress(s.get(), bitmap, rows, kQuality);
  // Runs whether or not compression succeeded, releasing the library's memory before the result is
  // reported.
  jpeg_destroy_compress(&s->info);
  return ok || Fail(s->error.text);
}

}  // namespace ZTImage
