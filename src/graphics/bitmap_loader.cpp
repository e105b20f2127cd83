/*
 * Reads a bitmap record's source through the image loaders and saves its pixels back out. A
 * RendererUploadTarget lends the loader one renderer surface per uploaded image, keyed by image
 * address. LoadRecordSource then takes the textures it keeps out of that map: the whole image,
 * each numbered frame, or one shared atlas that all frames of a BMS map into. Whatever the record
 * does not take is destroyed with the target when the function returns. Kept pixels are copied
 * into malloc'd buffers, which the table later frees with free().
 */
#include "graphics/bitmap_loader.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "filesystem/file_system.h"
#include "image/bitmap_source.h"
#include "renderer/renderer_implementation.h"

namespace ZTGraphics {
namespace {

// The renderer as the loaders see it: every image the load uploads (the
// bitmap, each numbered frame, or a BMS atlas) gets its own surface here
// until the record takes the textures; a failed load destroys them.
class RendererUploadTarget : public ZTImage::UploadTarget {
 public:
  explicit RendererUploadTarget(ZTRenderer::RendererImplementation &renderer) : renderer_(renderer) {}
  // Only surfaces the record never took still hold a texture here, for example every upload of a
  // load that failed. Destroying them is how a failed load leaves no textures behind.
  ~RendererUploadTarget() override {
    for (auto &[image, surface] : surfaces_)
      if (surface.texture) renderer_.DestroyTexture(surface.texture);
  }

  bool UsesRGBAPixelOrder() override { return renderer_.UsesRGBAPixelOrder(); }
  // This is false for an image that was never uploaded, and also for one whose texture has already
  // been taken.
  bool HasTexture(const ZTImage::Bitmap &image) override {
    auto found = surfaces_.find(&image);
    return found != surfaces_.end() && found->second.texture;
  }
  int MaxTextureSize() override { return renderer_.GetMaxTextureSize(); }
  uint8_t *BeginBitmapUpload(ZTImage::Bitmap &image, uint32_t width, uint32_t height, int mip_levels,
                             uint32_t &pitch) override {
    // operator[] creates the entry on the first upload. The reset means a repeat upload of the
    // same image starts from an empty surface that carries only the mip count.
    ZTRenderer::BitmapSurface &surface = surfaces_[&image];
    surface = ZTRenderer::BitmapSurface{};
    surface.mip_levels = uint16_t(mip_levels);
    int row_bytes = 0;
    uint32_t *rows = renderer_.BeginBitmapUpload(surface, int(width), int(height), row_bytes);
    pitch = uint32_t(row_bytes);
    return reinterpret_cast<uint8_t *>(rows);
  }
  bool EndBitmapUpload(ZTImage::Bitmap &image, bool discard) override {
    return renderer_.EndBitmapUpload(surfaces_[&image], discard);
  }

  // The upload of `image`, handed over: the target no longer destroys it.
  ZTRenderer::BitmapSurface Take(const ZTImage::Bitmap *image) {
    // A null or unknown image yields an empty surface with a null texture. TakeTexture copies that
    // as "no texture".
    auto found = image ? surfaces_.find(image) : surfaces_.end();
    if (found == surfaces_.end()) return ZTRenderer::BitmapSurface{};
    ZTRenderer::BitmapSurface surface = found->second;
    // Only the map's copy loses the texture, so the destructor skips it. The returned copy now
    // carries the only reference.
    found->second.texture = nullptr;
    return surface;
  }

 private:
  ZTRenderer::RendererImplementation &renderer_;
  std::map<const ZTImage::Bitmap *, ZTRenderer::BitmapSurface> surfaces_;
};

// The table frees pixels with free(): the loader's buffer is copied once.
uint32_t *CopyPixels(const ZTImage::Bitmap &image) {
  if (!image.pixels) return nullptr;
  // The size uses four bytes per pixel of the pixel size, not the logical width and height. For
  // example, 100×60 pixels gives 24000 bytes.
  const size_t bytes = size_t(image.pixel_width) * size_t(image.pixel_height) * 4;
  auto *copy = static_cast<uint32_t *>(malloc(bytes));
  if (copy) memcpy(copy, image.pixels.get(), bytes);
  return copy;
}

void TakeTexture(ZTRenderer::BitmapSurface &into, const ZTRenderer::BitmapSurface &upload) {
  into.texture = upload.texture;
  into.texture_width = upload.texture_width;
  into.texture_height = upload.texture_height;
  into.left = upload.left;
  into.top = upload.top;
  into.right = upload.right;
  into.bottom = upload.bottom;
  // Without an uploaded texture, the record keeps the mip count it asked for, ready for a later
  // upload.
  if (upload.texture) into.mip_levels = upload.mip_levels;
}

BitmapFrame MakeFrame(const ZTImage::Bitmap &image, bool keep_pixels) {
  BitmapFrame frame;
  frame.width = image.width;
  frame.height = image.height;
  frame.pixels = keep_pixels ? CopyPixels(image) : nullptr;
  // A frame without a kept copy, including one whose malloc failed, reports a pixel size of 0×0.
  frame.pixel_width = frame.pixels ? image.pixel_width : 0;
  frame.pixel_height = frame.pixels ? image.pixel_height : 0;
  return frame;
}

}  // namespace

bool LoadRecordSource(BitmapRecord &record, bool keep_pixels, bool upload) {
  // If upload is asked for but there is no current renderer, nothing is uploaded.
  ZTRenderer::RendererImplementation *renderer = upload ? ZTRenderer::CurrentRenderer() : nullptr;
  ZTImage::Bitmap image;
  image.name = record.name;
  image.mip_levels = record.surface.mip_levels;
  image.type = int32_t(record.surface.type);
  // Pixels are forced on whenever nothing will be uploaded, so a successful load always leaves
  // something to draw or to upload later. keep_pixels is rewritten to match the flags actually
  // used.
  const int flags = (keep_pixels || !renderer ? ZTImage::LOAD_KEEP_PIXELS : 0) | (renderer ? ZTImage::LOAD_UPLOAD : 0);
  keep_pixels = flags & ZTImage::LOAD_KEEP_PIXELS;
  std::unique_ptr<RendererUploadTarget> target;
  if (renderer) target = std::make_unique<RendererUploadTarget>(*renderer);
  if (!ZTImage::LoadBitmapSource(image, flags, target.get())) return false;

  record.path = image.source_path;
  zt_file_info_t info{};
  // A path containing '*' is not treated as one file. That case and a failed file query both give
  // size -1 and time 0, which ListBitmaps reads as having no single source.
  const bool single_file =
      record.path.find('*') == std::string::npos && ZTFileSystem::GetFileInfo(record.path.c_str(), &info);
  record.source_size = single_file ? info.size : -1;
  record.source_time = single_file ? info.modification_time : 0;
  // Without frames, the image itself becomes the record's surface. The logical size can differ
  // from the pixel size.
  if (image.frames.empty()) {
    record.surface.pixels = keep_pixels ? CopyPixels(image) : nullptr;
    record.surface.width = image.pixel_width;
    record.surface.height = image.pixel_height;
    record.logical_width = image.width;
    record.logical_height = image.height;
    if (target) TakeTexture(record.surface, target->Take(&image));
    return true;
  }
  // A BMS shares one atlas texture: each frame's rectangle maps into the
  // part of the texture the atlas covers. Numbered frames have their own.
  ZTRenderer::BitmapSurface atlas;
  // The atlas is shared only when it was actually uploaded. Without it, each frame takes its own
  // upload if there is a target, or none at all.
  const bool shared = image.atlas && target && target->HasTexture(*image.atlas);
  if (shared) atlas = target->Take(image.atlas.get());
  for (ZTImage::Bitmap &frame_image : image.frames) {
    BitmapFrame frame = MakeFrame(frame_image, keep_pixels);
    if (shared) {
      const float du = atlas.right - atlas.left, dv = atlas.bottom - atlas.top;
      frame.texture = atlas.texture;
      frame.texture_width = atlas.texture_width;
      frame.texture_height = atlas.texture_height;
      // Frame rectangles are fractions of the atlas, rescaled into the atlas's part of the
      // texture. For example, with atlas left 0.0 and right 0.5, a frame whose rect.left is 0.5
      // gets left 0.0 + 0.5 × 0.5 = 0.25.
      frame.left = atlas.left + frame_image.rect.left * du;
      frame.top = atlas.top + frame_image.rect.top * dv;
      frame.right = atlas.left + frame_image.rect.right * du;
      frame.bottom = atlas.top + frame_image.rect.bottom * dv;
    } else if (target) {
      ZTRenderer::BitmapSurface own = target->Take(&frame_image);
      frame.texture = own.texture;
      frame.texture_width = own.texture_width;
      frame.texture_height = own.texture_height;
      frame.left = own.left, frame.top = own.top, frame.right = own.right, frame.bottom = own.bottom;
    }
    // Frames are appended, never cleared here, so callers empty record.frames first.
    record.frames.push_back(frame);
  }
  return true;
}

bool SaveRecordPixels(const BitmapRecord &record, const std::string &path) {
  ZTImage::Bitmap image;
  image.name = record.name;
  // The pixel size comes from the published handle, which Publish sets from the surface only while
  // pixels exist. The record must therefore have been published since its pixels last changed.
  const int32_t width = record.pub.pixel_width, height = record.pub.pixel_height;
  if (!record.surface.pixels || !image.AllocatePixels(uint32_t(width), uint32_t(height))) return false;
  memcpy(image.pixels.get(), record.surface.pixels, size_t(width) * size_t(height) * 4);
  return ZTImage::SaveBitmapPixels(image, path);
}

}  // namespace ZTGraphics
