// Image loaders and writers: one class per format behind two small virtual
// tables, chosen by file extension.
//
// Usage:
//   ZTImage::ImageSource source(data, size);              // or (file, path)
//   auto loader = ZTImage::CreateImageLoader("png", source, "hero.png");
//   if (loader && loader->ReadHeader(&bitmap)) {
//     loader->GetImageSize(w, h);  ...allocate rows...
//     loader->ReadPixels(rows.data(), ZTImage::ORDER_RGBA);
//   }
//   auto writer = ZTImage::CreateImageWriter("tga", *file, path);
//   writer->WriteImage(bitmap, rows);
// Every failure shows "ImageLoaderPNG: <reason> - '<path>'." (and likewise for
// each class) as a level 2 popup and answers false. Nothing is allocated from
// a header alone: sizes are checked against 16384 and against the bytes left.
// PNG is libpng, JPEG libjpeg(-turbo); TGA and BMS are ours.
// Threads: any; one loader or writer per thread at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "filesystem/file_system.h"  // ZTFileSystem::File
#include "image/bitmap_data.h"

namespace ZTImage {

enum PixelOrder { ORDER_BGRA = 0, ORDER_RGBA = 1 };

// Where a loader reads: an open file of the file system (not owned) or a
// memory block. Name() is the file's path or "MEMORY".
class ImageSource {
 public:
  ImageSource(ZTFileSystem::File *file, std::string path);
  ImageSource(const void *data, size_t size, std::string name = "MEMORY");

  uint32_t Read(void *buffer, uint32_t bytes);
  bool ReadExact(void *buffer, size_t bytes);
  bool Skip(uint64_t bytes);
  uint64_t Remaining();
  bool IsMemory() const { return !file_; }
  // A memory source's unread bytes (null for a file).
  const uint8_t *Unread() const { return file_ ? nullptr : data_ + position_; }
  const std::string &Name() const { return name_; }

 private:
  ZTFileSystem::File *file_ = nullptr;
  const uint8_t *data_ = nullptr;
  size_t size_ = 0, position_ = 0;
  std::string name_;
};

class ImageLoaderImplementation {
 public:
  explicit ImageLoaderImplementation(ImageSource &source) : source_(source) {}
  virtual ~ImageLoaderImplementation() = default;                // 0
  virtual void GetImageSize(uint32_t &width, uint32_t &height);  // 1
  virtual int Reserved() { return 0; }                           // 2
  virtual bool HasAlpha() { return false; }                      // 3
  virtual bool ReadHeader(Bitmap *bitmap) = 0;                   // 4
  // Rows top first, 32-bit pixels; ORDER_RGBA puts R, G, B, A in memory.
  // BMS reads the whole sequence into the header's bitmap instead.
  virtual bool ReadPixels(uint8_t *const *rows, int order) = 0;  // 5

  ImageSource &Source() { return source_; }

 protected:
  // The popup "<class>: <reason> - '<path>'."; always false.
  bool Fail(const char *reason);
  virtual const char *ClassName() const = 0;
  // Refuses sizes the renderer cannot hold, before anything is allocated.
  bool CheckSize(uint32_t width, uint32_t height);

  ImageSource &source_;
  uint32_t width_ = 0, height_ = 0;
};

class ImageWriterImplementation {
 public:
  ImageWriterImplementation(ZTFileSystem::File &file, std::string path) : file_(file), path_(std::move(path)) {}
  virtual ~ImageWriterImplementation() = default;      // 0
  virtual int OptionCount() { return 0; }              // 1
  virtual int OptionValue(int) { return 0; }           // 2
  virtual bool OptionSupported(int) { return false; }  // 3
  // Rows of the bitmap's pixel size, R, G, B, A.
  virtual bool WriteImage(const Bitmap &bitmap, const uint8_t *const *rows);  // 4
  virtual bool WriteSequence(const Bitmap &sequence);                         // 5

 protected:
  bool Fail(const char *reason);
  virtual const char *ClassName() const = 0;
  bool Put(const void *bytes, size_t size);

  ZTFileSystem::File &file_;
  std::string path_;
};

// The loader for an extension (case-insensitive: bms, jpg, png, tga). Any
// other shows "ImageLoader: unsupported file format '%s' - '%s'." and answers
// null. The source must outlive the loader.
std::unique_ptr<ImageLoaderImplementation> CreateImageLoader(const std::string &extension, ImageSource &source,
                                                             const std::string &path);
std::unique_ptr<ImageWriterImplementation> CreateImageWriter(const std::string &extension, ZTFileSystem::File &file,
                                                             const std::string &path);

// The text after the last '.' of the last path part, "" when there is none.
std::string ExtensionOf(const std::string &path);

// Decodes a whole image (PNG, JPEG or TGA by extension) into bitmap's pixel
// buffer in R, G, B, A order. Messages as the loader's.
bool ReadImage(const std::string &extension, ImageSource &source, const std::string &path, Bitmap &bitmap);

// Writes the bitmap's pixels (bitmap.pixels) with the writer of the
// extension; for "bms" the bitmap is a sequence with an atlas.
bool WriteImage(const std::string &extension, ZTFileSystem::File &file, const std::string &path, const Bitmap &bitmap);

}  // namespace ZTImage
