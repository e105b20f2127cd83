// Sources, the two base classes and the factories by extension.
#include "image/image_codec.h"

#include <cstring>

#include "diagnostics/popup.h"
#include "image/codecs.h"

namespace ZTImage {

ImageSource::ImageSource(ZTFileSystem::File *file, std::string path) : file_(file), name_(std::move(path)) {}
// A null data pointer gets size 0, so every read returns nothing instead of touching memory.
ImageSource::ImageSource(const void *data, size_t size, std::string name)
    : data_(static_cast<const uint8_t *>(data)), size_(data ? size : 0), name_(std::move(name)) {}

// A memory source never moves past its end: a request for 10 bytes with 4 left copies 4 and
// returns 4.
uint32_t ImageSource::Read(void *buffer, uint32_t bytes) {
  if (file_) return file_->Read(buffer, bytes);
  const size_t n = std::min<size_t>(bytes, size_ - position_);
  if (n) memcpy(buffer, data_ + position_, n);
  position_ += n;
  return uint32_t(n);
}

// The request is split into chunks of at most 2^30 bytes so that each fits Read's 32-bit count.
// Any short read fails, and bytes already read are not given back.
bool ImageSource::ReadExact(void *buffer, size_t bytes) {
  auto *out = static_cast<uint8_t *>(buffer);
  while (bytes) {
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes, 1u << 30));
    const uint32_t got = Read(out, chunk);
    if (got != chunk) return false;
    out += got;
    bytes -= got;
  }
  return true;
}

// Asking for more than Remaining fails without moving, rather than skipping part of the way.
bool ImageSource::Skip(uint64_t bytes) {
  if (bytes > Remaining()) return false;
  if (file_) {
    file_->Seek(int64_t(bytes), ZTFileSystem::SEEK_FROM_CURRENT);
  } else {
    position_ += size_t(bytes);
  }
  return true;
}

// A file position at or past the file's size gives 0 instead of a wrapped unsigned value.
uint64_t ImageSource::Remaining() {
  if (!file_) return size_ - position_;
  const int64_t position = file_->Position();
  return position < file_->size ? uint64_t(file_->size - position) : 0;
}

void ImageLoaderImplementation::GetImageSize(uint32_t &width, uint32_t &height) {
  width = width_;
  height = height_;
}

bool ImageLoaderImplementation::Fail(const char *reason) {
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "%s: %s - '%s'.", ClassName(), reason, source_.Name().c_str());
  return false;
}

// For 0x10, the second message replaces the first, giving "image has no pixels (0x10)". Width and
// height are stored only on success, for GetImageSize to report later.
bool ImageLoaderImplementation::CheckSize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
    char reason[64];
    snprintf(reason, sizeof reason, "image too large (%ux%u)", width, height);
    if (width == 0 || height == 0) snprintf(reason, sizeof reason, "image has no pixels (%ux%u)", width, height);
    return Fail(reason);
  }
  width_ = width;
  height_ = height;
  return true;
}

// Both defaults refuse, so a writer that overrides only one of them fails the other kind of write.
bool ImageWriterImplementation::WriteImage(const Bitmap &, const uint8_t *const *) { return false; }
bool ImageWriterImplementation::WriteSequence(const Bitmap &) { return false; }

bool ImageWriterImplementation::Fail(const char *reason) {
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "%s: %s - '%s'.", ClassName(), reason, path_.c_str());
  return false;
}

// Written in chunks of at most 2^30 bytes for the 32-bit Write count. Any short write returns
// false, leaving the bytes already written in the file.
bool ImageWriterImplementation::Put(const void *bytes, size_t size) {
  const auto *in = static_cast<const uint8_t *>(bytes);
  while (size) {
    const uint32_t chunk = uint32_t(std::min<size_t>(size, 1u << 30));
    if (file_.Write(in, chunk) != chunk) return false;
    in += chunk;
    size -= chunk;
  }
  return true;
}

// Only '/' counts as a separator, and the case is kept. "dir.v2/file" gives "", "a/b.PNG" gives
// "PNG", and "name." gives "".
std::string ExtensionOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// Lower-cases only ASCII 'A' to 'Z', whatever the locale, so matching on the extension does not
// depend on the locale.
static std::string Lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Matching ignores case, but the popup shows the extension as it was given.
std::unique_ptr<ImageLoaderImplementation> CreateImageLoader(const std::string &extension, ImageSource &source,
                                                             const std::string &path) {
  const std::string kind = Lower(extension);
  if (kind == "bms") return std::make_unique<ImageLoaderBMS>(source);
  if (kind == "jpg") return std::make_unique<ImageLoaderJPEG>(source);
  if (kind == "png") return std::make_unique<ImageLoaderPNG>(source);
  if (kind == "tga") return std::make_unique<ImageLoaderTGA>(source);
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: unsupported file format '%s' - '%s'.", extension.c_str(),
                          path.c_str());
  return nullptr;
}

std::unique_ptr<ImageWriterImplementation> CreateImageWriter(const std::string &extension, ZTFileSystem::File &file,
                                                             const std::string &path) {
  const std::string kind = Lower(extension);
  if (kind == "bms") return std::make_unique<ImageWriterBMS>(file, path);
  if (kind == "jpg") return std::make_unique<ImageWriterJPEG>(file, path);
  if (kind == "png") return std::make_unique<ImageWriterPNG>(file, path);
  if (kind == "tga") return std::make_unique<ImageWriterTGA>(file, path);
  ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageWriter: unsupported file format '%s' - '%s'.", extension.c_str(),
                          path.c_str());
  return nullptr;
}

// The order is header, then size, then allocation, then pixels in RGBA order. "bms" is turned away
// first because its loader reports 0x0 and fills a sequence rather than rows.
bool ReadImage(const std::string &extension, ImageSource &source, const std::string &path, Bitmap &bitmap) {
  if (Lower(extension) == "bms") return false;  // a sequence, see ReadSequence
  auto loader = CreateImageLoader(extension, source, path);
  if (!loader) return false;
  if (!loader->ReadHeader(&bitmap)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ImageLoader: failed to initialize '%s' loader - '%s'.", extension.c_str(),
                            path.c_str());
    return false;
  }
  uint32_t width, height;
  loader->GetImageSize(width, height);
  // A failed allocation returns without a popup of its own here.
  if (!bitmap.AllocatePixels(width, height)) return false;
  auto rows = bitmap.RowPointers();
  // A failed pixel read frees the buffer, so the bitmap never keeps half-decoded pixels.
  if (!loader->ReadPixels(rows.data(), ORDER_RGBA)) {
    bitmap.FreePixels();
    return false;
  }
  return true;
}

bool WriteImage(const std::string &extension, ZTFileSystem::File &file, const std::string &path, const Bitmap &bitmap) {
  auto writer = CreateImageWriter(extension, file, path);
  if (!writer) return false;
  // A sequence is passed to WriteSequence without checking the bitmap's own pixels, since that
  // writer needs the atlas instead.
  if (Lower(extension) == "bms") return writer->WriteSequence(bitmap);
  if (!bitmap.pixels) return false;
  std::vector<const uint8_t *> rows;
  // The rows cover pixel_height rows of the bitmap's pixel buffer and are handed to the writer in
  // top-to-bottom order.
  for (int32_t y = 0; y < bitmap.pixel_height; ++y) rows.push_back(bitmap.Row(y));
  return writer->WriteImage(bitmap, rows.data());
}

}  // namespace ZTImage
