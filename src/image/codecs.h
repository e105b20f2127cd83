// The concrete loaders and writers behind CreateImageLoader and
// CreateImageWriter.
#pragma once
#include <vector>

#include "image/image_codec.h"

namespace ZTImage {

// Alpha is reported only for 32-bit pixels. The type, depth and row direction are kept from
// ReadHeader for the ReadPixels call that follows it.
class ImageLoaderTGA : public ImageLoaderImplementation {
 public:
  using ImageLoaderImplementation::ImageLoaderImplementation;
  bool HasAlpha() override { return bits_ == 32; }
  bool ReadHeader(Bitmap *bitmap) override;
  bool ReadPixels(uint8_t *const *rows, int order) override;

 protected:
  const char *ClassName() const override { return "ImageLoaderTGA"; }

 private:
  uint8_t type_ = 0, bits_ = 0;
  bool top_down_ = false;
};

class ImageLoaderPNG : public ImageLoaderImplementation {
 public:
  using ImageLoaderImplementation::ImageLoaderImplementation;
  ~ImageLoaderPNG() override;
  bool HasAlpha() override { return alpha_; }
  bool ReadHeader(Bitmap *bitmap) override;
  bool ReadPixels(uint8_t *const *rows, int order) override;

 protected:
  const char *ClassName() const override { return "ImageLoaderPNG"; }

 private:
  bool CheckChunks();
  void *png_ = nullptr, *info_ = nullptr;
  // A file is read whole first, so every chunk length can be checked
  // against the bytes there before the library allocates for it.
  std::vector<uint8_t> copy_;
  std::unique_ptr<ImageSource> copy_source_;
  ImageSource *input_ = nullptr;
  bool alpha_ = false;
  char error_[256] = {};
};

class ImageLoaderJPEG : public ImageLoaderImplementation {
 public:
  explicit ImageLoaderJPEG(ImageSource &source);
  ~ImageLoaderJPEG() override;
  bool ReadHeader(Bitmap *bitmap) override;
  bool ReadPixels(uint8_t *const *rows, int order) override;

 protected:
  const char *ClassName() const override { return "ImageLoaderJPEG"; }

 private:
  // State is only declared here, so its definition stays in the source file. The out-of-line
  // destructor lets the unique_ptr destroy the complete type there.
  struct State;
  std::unique_ptr<State> state_;
};

// The header check stores the target bitmap; ReadPixels then fills that bitmap's frames and atlas
// and ignores the rows and order it is given.
class ImageLoaderBMS : public ImageLoaderImplementation {
 public:
  using ImageLoaderImplementation::ImageLoaderImplementation;
  // Zero size, because no single pixel buffer is read; ReadImage refuses "bms" before it would
  // allocate one.
  void GetImageSize(uint32_t &width, uint32_t &height) override { width = height = 0; }
  bool ReadHeader(Bitmap *bitmap) override;
  bool ReadPixels(uint8_t *const *rows, int order) override;

 protected:
  const char *ClassName() const override { return "ImageLoaderBMS"; }

 private:
  bool ReadAtlas(Bitmap &atlas);
  // Set only after the signature matches. While it is null, ReadPixels returns false.
  Bitmap *sequence_ = nullptr;
};

class ImageWriterTGA : public ImageWriterImplementation {
 public:
  using ImageWriterImplementation::ImageWriterImplementation;
  bool WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) override;

 protected:
  const char *ClassName() const override { return "ImageWriterTGA"; }
};

// Also used by the BMS writer to put the atlas into the same open file, right after the frame
// records.
class ImageWriterPNG : public ImageWriterImplementation {
 public:
  using ImageWriterImplementation::ImageWriterImplementation;
  bool WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) override;

 protected:
  const char *ClassName() const override { return "ImageWriterPNG"; }
};

class ImageWriterJPEG : public ImageWriterImplementation {
 public:
  static constexpr int kQuality = 90;
  using ImageWriterImplementation::ImageWriterImplementation;
  bool WriteImage(const Bitmap &bitmap, const uint8_t *const *rows) override;

 protected:
  const char *ClassName() const override { return "ImageWriterJPEG"; }
};

// Only WriteSequence is overridden, so WriteImage falls back to the base and returns false for
// this writer.
class ImageWriterBMS : public ImageWriterImplementation {
 public:
  using ImageWriterImplementation::ImageWriterImplementation;
  bool WriteSequence(const Bitmap &sequence) override;

 protected:
  const char *ClassName() const override { return "ImageWriterBMS"; }
};

}  // namespace ZTImage
