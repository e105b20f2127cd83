/*
 * Keeps the fixed table of named bitmap records behind the zt_bitmap_t handles. It counts
 * references to each record, loads, frees and reloads its pixels and textures by cache mode, and
 * publishes its state into the public handle. GetOrLoad and CreateBitmap find or take records
 * under LOCK_GET_BITMAP, and ReleaseBitmap counts them down. ApplyCacheMode then brings a record's
 * contents in line with its mode through LoadForMode. Each change holds a record's busy flag and
 * ends with Publish. Textures that this thread may not make or destroy go to queues, which
 * CreateQueuedTextures drains on the main thread.
 */
#include "graphics/bitmap_table.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/name_hash.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "graphics/batch_renderer.h"
#include "graphics/bitmap_loader.h"
#include "graphics/high_level_renderer.h"
#include "image/resize_pixels.h"
#include "renderer/renderer_implementation.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

namespace ZTGraphics {
namespace {

using ZTRenderer::CurrentRenderer;
using ZTThreading::MutexHold;

// Allocated on first use and kept for the whole run: handles never dangle.
BitmapRecord *Table() {
  // The function-local static is built once, even when several threads call first. The array is
  // never deleted, and each record's pub.index is fixed to its slot.
  static BitmapRecord *const records = [] {
    auto *table = new BitmapRecord[kBitmapCount];
    for (int i = 0; i < kBitmapCount; ++i) table[i].pub.index = i;
    return table;
  }();
  return records;
}
// One past the highest slot ever taken. It never shrinks, so Find, GetBitmapCount and the loops
// below scan freed holes up to it.
int g_high_water = 0;
std::vector<BitmapRecord *> g_texture_queue;  // under LOCK_RESOURCE_QUEUE

// One busy mutex and condition variable for all bitmaps.
std::mutex g_busy_mutex;
std::condition_variable g_busy_changed;

bool Counting() { return !ZTDiagnostics::FeatureEnabled("DISABLE_REFERENCE_COUNTING"); }
bool Tracing() { return ZTDiagnostics::FeatureEnabled("PRINT_REFERENCE_COUNT_CHANGES"); }
bool CountPopups() { return !ZTDiagnostics::FeatureEnabled("DISABLE_REFERENCE_COUNT_ERROR_POPUPS"); }
// Empty names (free slots) and names starting with '!' such as "!NONE" are left alone by cache
// changes, releases and reference additions.
bool Reserved(const BitmapRecord &r) { return r.name.empty() || r.name[0] == '!'; }

void WaitAndMarkBusy(BitmapRecord &r) {
  std::unique_lock<std::mutex> hold(g_busy_mutex);
  // All records share one condition variable, so notify_all wakes every waiter. Each waiter
  // rechecks only its own record's flag.
  g_busy_changed.wait(hold, [&] { return !r.pub.busy; });
  r.pub.busy = 1;
}
void ClearBusy(BitmapRecord &r) {
  {
    std::lock_guard<std::mutex> hold(g_busy_mutex);
    r.pub.busy = 0;
  }
  g_busy_changed.notify_all();
}

bool CanMakeTexturesHere() {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer) return false;
  // Off the main thread, textures are made only when the renderer reports kThreadTextures.
  return ZTThreading::IsMainThread() || (renderer->GetThreadingSupport() & ZTRenderer::kThreadTextures);
}

void DestroyTextureNow(ZTRenderer::Texture *texture) {
  if (texture && CurrentRenderer()) CurrentRenderer()->DestroyTexture(texture);
}

// Texture destruction asked off the main thread waits for the main thread
// like creation does: the record only forgets the handle here.
std::vector<ZTRenderer::Texture *> g_doomed_textures;  // under LOCK_RESOURCE_QUEUE
void ReleaseTextureHandle(ZTRenderer::Texture *texture) {
  if (!texture) return;
  if (CanMakeTexturesHere()) {
    // Only the main thread unbinds before destroying. A worker allowed to make textures destroys
    // straight away.
    if (ZTThreading::IsMainThread()) UnbindTexture(texture);
    DestroyTextureNow(texture);
  } else {
    MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
    g_doomed_textures.push_back(texture);
  }
}

// With frames, the surface only shows one frame: the frames own the pixels
// and textures (a BMS's frames all share the atlas texture), so each is freed
// once, through the frames.
void ReleaseTexture(BitmapRecord &r) {
  ZTRenderer::Texture *texture = r.surface.texture;
  // The surface is cleared first. With frames, its texture is one borrowed from a frame and is
  // released through the frames below.
  r.surface.texture = nullptr;
  r.surface.texture_width = r.surface.texture_height = 0;
  if (r.frames.empty()) {
    ReleaseTextureHandle(texture);
    return;
  }
  ZTRenderer::Texture *previous = nullptr;
  for (BitmapFrame &frame : r.frames) {
    // Only consecutive repeats are skipped. That covers a BMS, whose frames all hold the same
    // atlas texture.
    if (frame.texture && frame.texture != previous) ReleaseTextureHandle(frame.texture);
    previous = frame.texture;
    frame.texture = nullptr;
  }
}

void FreePixels(BitmapRecord &r) {
  // With frames, surface.pixels is borrowed from a frame, so only the frames' buffers are freed.
  if (r.frames.empty()) free(r.surface.pixels);
  for (BitmapFrame &frame : r.frames) {
    free(frame.pixels);
    frame.pixels = nullptr;
    frame.pixel_width = frame.pixel_height = 0;
  }
  r.surface.pixels = nullptr;
}

void FreeFrames(BitmapRecord &r) {
  ReleaseTexture(r);
  FreePixels(r);
  r.frames.clear();
  r.pub.frame = 0;
  r.logical_width = r.logical_height = 0;
}

// Uploads the pixel buffer as the bitmap's texture (replacing any).
bool UploadPixels(BitmapRecord &r) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer || !r.surface.pixels) return false;
  // The renderer works on a copy, so a failed begin leaves the record's surface as it was. The
  // flags are cleared so the staging copy is not marked to keep pixels.
  ZTRenderer::BitmapSurface staging = r.surface;
  staging.pixels = nullptr;
  staging.flags = 0;
  int pitch = 0;
  uint32_t *target = renderer->BeginBitmapUpload(staging, r.surface.width, r.surface.height, pitch);
  if (!target) return false;
  // The copy is tightly packed: width × 4 bytes per row, with no use of the returned pitch.
  memcpy(target, r.surface.pixels, size_t(r.surface.width) * size_t(r.surface.height) * 4);
  const bool ok = renderer->EndBitmapUpload(staging, false);
  r.surface.texture = staging.texture;
  r.surface.texture_width = staging.texture_width;
  r.surface.texture_height = staging.texture_height;
  r.surface.mip_levels = staging.mip_levels;
  r.surface.left = staging.left;
  r.surface.top = staging.top;
  r.surface.right = staging.right;
  r.surface.bottom = staging.bottom;
  return ok;
}

// A render target's texture, now when this thread may, else queued.
void MakeRenderTargetTexture(BitmapRecord &r) {
  // Without a current renderer, CanMakeTexturesHere is false, so this queues rather than calling
  // through a null renderer.
  if (CanMakeTexturesHere()) {
    if (!CurrentRenderer()->CreateTexture(r.surface))
      ZT_LOG(ZT_LOG_ERROR, "Failed to create render target texture for bitmap '%s'.", r.name.c_str());
    return;
  }
  MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
  // queued_texture keeps a record from entering the queue twice before CreateQueuedTextures drains
  // it.
  if (!r.queued_texture) g_texture_queue.push_back(&r);
  r.queued_texture = true;
}

// A fresh load replaces everything the record had: pixels, textures and
// frames. Textures are made here only where this thread may make them; else
// the pixels are kept for the main thread's upload.
bool LoadBitmapSource(BitmapRecord &r, bool want_pixels, bool want_texture) {
  FreeFrames(r);
  ReleaseTexture(r);
  FreePixels(r);
  // If this thread may not upload, pixels are kept even when only a texture was asked for, so the
  // main thread can upload them later.
  const bool upload = want_texture && CanMakeTexturesHere();
  if (!LoadRecordSource(r, want_pixels || (want_texture && !upload), upload)) {
    // On failure the record drops back to known, with no pixels, texture or frames.
    r.pub.state = ZT_BITMAP_STATE_KNOWN;
    return false;
  }
  // Frame 0 is shown so the surface and handle describe a real frame straight after the load.
  if (!r.frames.empty()) SetBitmapFrame(&r.pub, 0);
  return true;
}

bool LoadForMode(BitmapRecord &r, int mode) {
  const bool reloadable = r.pub.flags & ZT_BITMAP_RELOADABLE;
  // Pixels of a non-reloadable bitmap are kept even when not wanted, since nothing could rebuild
  // them.
  if (!(mode & ZT_CACHE_PIXELS) && reloadable) FreePixels(r);
  if (!(mode & ZT_CACHE_RENDERER)) ReleaseTexture(r);
  // Render targets have no source file: only their texture is made or kept, and their state is not
  // touched here.
  if (r.pub.flags & ZT_BITMAP_RENDER_TARGET) {
    if ((mode & ZT_CACHE_RENDERER) && !r.surface.texture) MakeRenderTargetTexture(r);
    return true;
  }
  const bool want_pixels = mode & ZT_CACHE_PIXELS, want_texture = mode & ZT_CACHE_RENDERER;
  // Frames get their textures from a fresh load (a BMS's share one atlas).
  const bool frames_need_textures = want_texture && !r.surface.texture && !r.frames.empty();
  // The source is loaded if pixels are missing, if a texture is missing with no pixels to upload,
  // or if frames have lost their textures.
  if ((want_pixels && !r.surface.pixels) || (want_texture && !r.surface.texture && !r.surface.pixels) ||
      frames_need_textures) {
    // A non-reloadable bitmap cannot be loaded. It counts as loaded only while it still has
    // pixels.
    if (!reloadable) return r.surface.pixels != nullptr;
    if (!LoadBitmapSource(r, want_pixels, want_texture)) return false;
  }
  // Plain pixels are uploaded here when allowed. Otherwise the record is queued, and
  // CreateQueuedTextures uploads its pixels on the main thread.
  if (want_texture && !r.surface.texture && r.surface.pixels && r.frames.empty()) {
    if (CanMakeTexturesHere())
      UploadPixels(r);
    else
      MakeRenderTargetTexture(r);  // queued: the main thread uploads the pixels
  }
  r.pub.state = ZT_BITMAP_STATE_LOADED;
  return true;
}

void ApplyCacheMode(BitmapRecord &r, int mode) {
  // Asking for the current mode does nothing. That is why AddBitmapReference and RestoreAllBitmaps
  // zero cache_mode first to force a reapply.
  if (Reserved(r) || mode == r.pub.cache_mode || mode == ZT_CACHE_QUERY) return;
  // Without a source, render-target status or kept pixels, nothing could rebuild the contents, so
  // the mode stays.
  if (!(r.pub.flags & (ZT_BITMAP_RELOADABLE | ZT_BITMAP_RENDER_TARGET)) && !r.surface.pixels) {
    ZT_LOG(ZT_LOG_WARNING, "Bitmap '%s' not reloadable, can't change cache mode.", r.name.c_str());
    return;
  }
  WaitAndMarkBusy(r);
  // An unreferenced record takes the new mode before the load, while loaded or hibernating records
  // take it only after.
  if (Counting() && r.pub.reference_count <= 0) r.pub.cache_mode = uint8_t(mode);
  bool loaded = false;
  // The load is retried for as long as the user answers Try again in the popup. Any other answer
  // leaves loaded false.
  while (!(loaded = LoadForMode(r, mode))) {
    const std::string text = "Failed to load bitmap '" + r.name + "'.";
    const int answer = ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE, text.c_str(), false);
    if (answer != ZT_POPUP_RESULT_TRY_AGAIN) break;
  }
  if (mode == ZT_CACHE_NOTHING) {
    // Hibernating frees everything, even the pixels of a bitmap that cannot reload; LoadForMode
    // alone would keep them.
    FreeFrames(r);
    r.pub.state = ZT_BITMAP_STATE_KNOWN;
  }
  // A failed load keeps the old mode, so the next get tries the file again.
  if (loaded || mode == ZT_CACHE_NOTHING) r.pub.cache_mode = uint8_t(mode);
  Publish(r);
  ClearBusy(r);
}

// Drops everything and frees the record.
void FreeRecord(BitmapRecord &r) {
  // This frees everything, then blanks the name, which makes the slot free for TakeFree. The slot
  // stays inside the high-water mark.
  FreeFrames(r);
  ReleaseTexture(r);
  FreePixels(r);
  r.name.clear();
  r.path.clear();
  r.pub.state = ZT_BITMAP_STATE_FREE;
  r.pub.reference_count = 0;
  r.pub.flags = 0;
  r.pub.cache_mode = 0;
  Publish(r);
}

BitmapRecord *Find(const std::string &name, uint32_t hash) {
  for (int i = 0; i < g_high_water; ++i)
    if (!Table()[i].name.empty() && Table()[i].pub.name_hash == hash && Table()[i].name == name) return &Table()[i];
  return nullptr;
}

BitmapRecord *TakeFree() {
  for (int i = 0; i < kBitmapCount; ++i) {
    if (!Table()[i].name.empty()) continue;
    // The first free slot is reused. Only a slot beyond the mark raises it.
    g_high_water = std::max(g_high_water, i + 1);
    return &Table()[i];
  }
  return nullptr;
}

// A new record starts with one reference and in the known state, with no flags and no cache mode.
// Its surface is reset to defaults.
void InitialiseRecord(BitmapRecord &r, const std::string &name, uint32_t hash) {
  r.name = name;
  r.path.clear();
  r.pub.name_hash = hash;
  r.pub.reference_count = 1;
  r.pub.flags = 0;
  r.pub.cache_mode = 0;
  r.pub.state = ZT_BITMAP_STATE_KNOWN;
  r.surface = ZTRenderer::BitmapSurface{};
  r.queued_texture = false;
  r.frames.clear();
  r.pub.frame = 0;
  r.logical_width = r.logical_height = 0;
  r.source_size = -1;
  r.source_time = 0;
}

std::string ValidName(const char *name) {
  // Null or empty names all map to the shared "!NONE" record.
  if (!name || !*name) return "!NONE";
  const std::string text = name;
  // Names starting with '/' are refused, and so are names starting with '!' other than "!NONE".
  // They fall back to "!NONE" after a warning popup.
  if (text[0] == '/' || (text[0] == '!' && text != "!NONE")) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Bitmap name '%s' is not valid. Using '!NONE' instead.", name);
    return "!NONE";
  }
  return text;
}

uint32_t TypeFromName(const std::string &name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return ZT_TEXTURE_TYPE_2D;
  const std::string stem = name.substr(0, dot);
  auto ends = [&](const char *marker) {
    const size_t n = strlen(marker);
    return stem.size() >= n && stem.compare(stem.size() - n, n, marker) == 0;
  };
  // Only the part before the last dot is checked. "sky_CUBE.png" has the stem "sky_CUBE" and is a
  // cube map, while a name with no dot, such as "sky_CUBE", stays 2D.
  if (ends("_3D")) return ZT_TEXTURE_TYPE_3D;
  if (ends("_CUBE")) return ZT_TEXTURE_TYPE_CUBE;
  return ZT_TEXTURE_TYPE_2D;
}

zt_bitmap_t *GetOrLoad(const char *requested, int mode, bool is_get) {
  const std::string name = ValidName(requested);
  const uint32_t hash = ZTBase::NameHash(name.c_str());
  BitmapRecord *r = nullptr;
  {
    // The first hold covers only the lookup and the reference count. The record's load happens
    // after the lock is released.
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    r = Find(name, hash);
    if (r) {
      if (mode == ZT_CACHE_QUERY) return &r->pub;
      // Reference counts never change for CACHE_NOTHING requests or for "!NONE".
      if (mode != ZT_CACHE_NOTHING && name != "!NONE") {
        bool counted = true;
        if (is_get) {
          // GetBitmap counts only once per record: after the first Get sets the flag, further Gets
          // add nothing until ReleaseBitmap clears it.
          counted = !(r->pub.flags & ZT_BITMAP_GET_REFERENCED);
          r->pub.flags |= ZT_BITMAP_GET_REFERENCED;
        }
        if (counted) {
          int count = r->pub.reference_count + 1;
          // Only LoadBitmap gets the popup. Gets are capped silently at kMaxReferenceCount.
          if (!is_get && count > kMaxReferenceCount) {
            count = kMaxReferenceCount;
            ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Bitmap '%s' reference count suspiciously high: capping at %d.",
                                    name.c_str(), kMaxReferenceCount);
          }
          r->pub.reference_count = int16_t(std::min(count, kMaxReferenceCount));
          if (Tracing())
            ZT_PRINT("'%s' ref count++ (%sBitmap): now %d", name.c_str(), is_get ? "Get" : "Load",
                     r->pub.reference_count);
        }
      }
    }
  }
  if (r) {
    // ORing in the current mode means a get can add caching but never remove it. Loads of
    // non-reloadable records skip this entirely.
    if (is_get || (r->pub.flags & ZT_BITMAP_RELOADABLE)) ApplyCacheMode(*r, mode | r->pub.cache_mode);
    return &r->pub;
  }
  if (mode == ZT_CACHE_QUERY) return nullptr;
  {
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    // Another thread may have made it meanwhile.
    r = Find(name, hash);
    if (r) return &r->pub;
    ZT_PRINT("..caching bitmap '%s'", name.c_str());
    r = TakeFree();
    if (!r) {
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, " ! Zenta out of free bitmaps.");
      return nullptr;
    }
    InitialiseRecord(*r, name, hash);
    r->pub.flags = ZT_BITMAP_RELOADABLE | (is_get && mode != ZT_CACHE_NOTHING ? ZT_BITMAP_GET_REFERENCED : 0);
    r->surface.format = ZT_TEXTURE_FORMAT_RGBA8;
    r->surface.type = TypeFromName(name);
    // Names containing "textures/" ask for mip level 0, and all others for 1. TextureBytes treats
    // anything other than 1 as a full chain.
    r->surface.mip_levels = name.find("textures/") != std::string::npos ? 0 : 1;
    // The record is published busy, so another thread that finds it waits in WaitAndMarkBusy until
    // the first load here begins.
    r->pub.busy = 1;
    Publish(*r);
  }
  if (mode != ZT_CACHE_NOTHING) {
    if (Tracing()) ZT_PRINT("'%s' ref count = 1", name.c_str());
    ClearBusy(*r);
    // ApplyCacheMode sets the busy flag again itself, which is why it is cleared just before.
    ApplyCacheMode(*r, mode);
    r->surface.depth = 1;
    if (r->pub.state == ZT_BITMAP_STATE_LOADED && !r->frames.empty()) SetBitmapFrame(&r->pub, 0);
  } else {
    // A CACHE_NOTHING request leaves the record known but unreferenced, with nothing loaded.
    r->pub.reference_count = 0;
    if (Tracing()) ZT_PRINT("'%s' ref count = 0 (CACHE_NOTHING)", name.c_str());
    ClearBusy(*r);
  }
  Publish(*r);
  return &r->pub;
}

bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// Popups for a bitmap whose parameters cannot make a texture.
bool Validate(BitmapRecord &r) {
  const ZTRenderer::BitmapSurface &s = r.surface;
  // This popup and every one below leave the record without pixels or a texture. CreateBitmap
  // still marks it loaded.
  if (s.type != ZT_TEXTURE_TYPE_2D && ZTRenderer::IsDepthFormat(s.format)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR,
                            "Depth formats (ZT_TEXTURE_FORMAT_D*_FLOAT) are supported with 2D textures only.");
    return false;
  }
  if (s.type == ZT_TEXTURE_TYPE_3D) return true;
  if (s.depth != 1) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "Bitmap '%s' must have depth of 1.", r.name.c_str());
    return false;
  }
  if (s.type == ZT_TEXTURE_TYPE_CUBE) {
    // A loaded cube map stacks its six faces vertically, so each face is height / 6 rows tall. For
    // example, 64×384 gives 64×64 faces, which pass. Render targets give the face size directly.
    const int face_height = (r.pub.flags & ZT_BITMAP_RENDER_TARGET) ? s.height : s.height / 6;
    if (s.width != face_height) {
      ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "The width and height of cube map '%s' do not match.", r.name.c_str());
      return false;
    }
    if (!IsPowerOfTwo(s.width)) {
      ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "Cube map '%s' must have power of two dimensions.", r.name.c_str());
      return false;
    }
  }
  return true;
}

void ClampSize(const char *operation, const std::string &name, int &width, int &height) {
  const int limit = MaxTextureSize();
  // A limit of 0 or less means no upper clamp. The minimum of 1 still applies.
  if (limit > 0 && (width > limit || height > limit))
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "%s: bitmap '%s' has too large dimension(s) (%i, %i), each dimension is clamped to %i.",
                            operation, name.c_str(), width, height, limit);
  // For example, with a limit of 2048, a request of (0, 4096) becomes (1, 2048), with a popup for
  // the 4096.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (limit > 0) {
    width = std::min(width, limit);
    height = std::min(height, limit);
  }
}

// Zero-filled: a created bitmap never shows what the allocator left there.
uint32_t *AllocatePixels(int width, int height) {
  return static_cast<uint32_t *>(calloc(size_t(width) * size_t(height), 4));
}

void ResizeRenderTarget(BitmapRecord &r, int width, int height) {
  WaitAndMarkBusy(r);
  r.surface.width = width;
  r.surface.height = height;
  // Any CPU copy is dropped, since it no longer matches the new size. The texture is remade at the
  // new size, or queued.
  FreePixels(r);
  ReleaseTexture(r);
  MakeRenderTargetTexture(r);
  Publish(r);
  ClearBusy(r);
}

// A pixel buffer resampled into a new size (zero-filled without a source).
uint32_t *ResamplePixels(const uint32_t *source, int source_width, int source_height, int width, int height) {
  uint32_t *result = AllocatePixels(width, height);
  // Without a source the result stays zero-filled. A failed allocation returns null.
  if (!result || !source || source_width <= 0 || source_height <= 0) return result;
  ZTImage::ResamplePixels(reinterpret_cast<const uint8_t *>(source), uint32_t(source_width), uint32_t(source_height),
                          reinterpret_cast<uint8_t *>(result), uint32_t(width), uint32_t(height));
  return result;
}

}  // namespace

// This relies on pub sitting at the very start of BitmapRecord, so a handle and its record share
// one address.
BitmapRecord *Record(zt_bitmap_t *bitmap) { return reinterpret_cast<BitmapRecord *>(bitmap); }

void Publish(BitmapRecord &r) {
  zt_bitmap_t &p = r.pub;
  // The name and path point into the record's strings. They stay valid only until those strings
  // change, which is followed by another Publish.
  p.name = r.name.empty() ? nullptr : r.name.data();
  p.source_path = r.path.empty() ? nullptr : r.path.data();
  // A frame's logical size wins over the surface's pixel size when it is set.
  p.width = r.logical_width > 0 ? r.logical_width : r.surface.width;
  p.height = r.logical_height > 0 ? r.logical_height : r.surface.height;
  p.depth = r.surface.depth;
  p.pixels = r.surface.pixels;
  // The pixel size is 0×0 whenever no pixels are kept.
  p.pixel_width = r.surface.pixels ? r.surface.width : 0;
  p.pixel_height = r.surface.pixels ? r.surface.height : 0;
  p.format = r.surface.format;
  p.type = r.surface.type;
  p.mip_levels = r.surface.mip_levels;
  // BitmapFrame is exposed as zt_bitmap_frame_t. The pointer moves whenever the vector
  // reallocates, so Publish must follow any change to frames.
  p.frames = r.frames.empty() ? nullptr : reinterpret_cast<zt_bitmap_frame_t *>(r.frames.data());
  p.frame_count = int32_t(r.frames.size());
  p.in_renderer = r.surface.texture != nullptr;
  p.left = r.surface.left;
  p.top = r.surface.top;
  p.right = r.surface.right;
  p.bottom = r.surface.bottom;
  p.texture_width = r.surface.texture_width;
  p.texture_height = r.surface.texture_height;
  p.texture = r.surface.texture;
}

void InitializeBitmapTable() {
  // Every slot, used or not, gets a consistent public handle, including the index set when the
  // table was made.
  for (int i = 0; i < kBitmapCount; ++i) Publish(Table()[i]);
}

void ShutdownBitmapTable() {
  CreateQueuedTextures();  // also destroys the textures queued for destruction
  {
    MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
    g_texture_queue.clear();
  }
  // Records stay (the program may still hold handles); their textures go
  // with the renderer.
  for (int i = 0; i < g_high_water; ++i) {
    BitmapRecord &r = Table()[i];
    ZTRenderer::Texture *previous = nullptr;
    for (BitmapFrame &frame : r.frames) {
      if (frame.texture != previous) DestroyTextureNow(frame.texture);
      previous = frame.texture;
      frame.texture = nullptr;
    }
    if (r.frames.empty()) DestroyTextureNow(r.surface.texture);
    r.surface.texture = nullptr;
    r.queued_texture = false;
    Publish(r);
  }
}

zt_bitmap_t *GetBitmap(const char *name) { return GetOrLoad(name, ZT_CACHE_RENDERER, true); }
zt_bitmap_t *LoadBitmap(const char *name, int mode) { return GetOrLoad(name, mode, false); }
zt_bitmap_t *GetBitmapWithCacheMode(const char *name, int mode) { return GetOrLoad(name, mode, true); }

zt_bitmap_t *GetBitmapByIndex(int index) {
  // Freed slots inside the high-water mark return null, as do out-of-range indices.
  if (index < 0 || index >= kBitmapCount || Table()[index].name.empty()) return nullptr;
  return &Table()[index].pub;
}

int GetBitmapCount() { return g_high_water; }

int MaxTextureSize() { return CurrentRenderer() ? CurrentRenderer()->GetMaxTextureSize() : 2048; }

zt_bitmap_t *CreateBitmap(const char *requested, const zt_bitmap_parameters_t *parameters) {
  if (!parameters) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, "ZT_Graphics_CreateBitmap: no parameters given for bitmap '%s'.",
                            requested ? requested : "null");
    return nullptr;
  }
  // Unlike names passed to GetBitmap, created names are not checked by ValidName.
  const std::string name = requested && *requested ? requested : "!NONE";
  int width = parameters->width, height = parameters->height;
  ClampSize("ZT_Graphics_CreateBitmap", name, width, height);
  const uint32_t hash = ZTBase::NameHash(name.c_str());
  const bool render_target = parameters->render_target != 0;
  BitmapRecord *r = nullptr;
  bool found = false;
  {
    // One hold from the search to taking a record: two threads creating the
    // same name get the same record.
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    r = Find(name, hash);
    found = r != nullptr;
    if (found) {
      // Creating an existing name counts another reference, capped silently, instead of making a
      // second bitmap.
      r->pub.reference_count = int16_t(std::min(r->pub.reference_count + 1, kMaxReferenceCount));
      if (Tracing()) ZT_PRINT("'%s' ref count++: now %d", name.c_str(), r->pub.reference_count);
    } else {
      ZT_PRINT("..creating bitmap '%s' (%dx%d)", name.c_str(), width, height);
      r = TakeFree();
      if (!r) {
        ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Failed to create bitmap '%s': Zenta is out of free bitmaps.",
                                name.c_str());
        return nullptr;
      }
      InitialiseRecord(*r, name, hash);
      if (Tracing()) ZT_PRINT("'%s' ref count = 1", name.c_str());
      r->pub.busy = 1;
    }
  }
  if (found) {
    // A different size resizes the existing bitmap first. A plain bitmap then returns as it is,
    // whatever the other parameters ask.
    if (r->surface.width != width || r->surface.height != height) ResizeBitmap(&r->pub, width, height);
    if (!(r->pub.flags & ZT_BITMAP_RENDER_TARGET)) return &r->pub;
    WaitAndMarkBusy(*r);
    if (r->surface.format != parameters->format || r->surface.type != parameters->type ||
        r->surface.mip_levels != parameters->mip_levels || !render_target) {
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                              "ZT_Graphics_CreateBitmap(): render target '%s' already exists and has different "
                              "parameters than the parameters passed to the function.",
                              name.c_str());
    } else if (r->pub.reference_count == 1) {
      if (!r->surface.texture) MakeRenderTargetTexture(*r);
      r->pub.cache_mode = ZT_CACHE_RENDERER;
      r->pub.state = ZT_BITMAP_STATE_LOADED;
    }
    Publish(*r);
    ClearBusy(*r);
    return &r->pub;
  }
  r->surface.width = width;
  r->surface.height = height;
  r->surface.depth = parameters->depth;
  r->surface.format = parameters->format;
  r->surface.type = parameters->type;
  r->surface.mip_levels = parameters->mip_levels;
  // A plain created bitmap keeps its pixels in memory. A render target has only its GPU texture.
  r->surface.flags = render_target ? ZTRenderer::kBitmapRenderTarget : ZTRenderer::kBitmapKeepPixels;
  r->pub.flags =
      uint8_t((render_target ? ZT_BITMAP_RENDER_TARGET : 0) | (parameters->extra_flag ? ZT_BITMAP_EXTRA_FLAG : 0));
  r->pub.cache_mode = render_target ? ZT_CACHE_RENDERER : ZT_CACHE_PIXELS | ZT_CACHE_RENDERER;
  if (Validate(*r)) {
    if (render_target)
      MakeRenderTargetTexture(*r);
    else
      r->surface.pixels = AllocatePixels(width, height);
  }
  // The record is marked loaded even when Validate refused the parameters and nothing was
  // allocated.
  r->pub.state = ZT_BITMAP_STATE_LOADED;
  Publish(*r);
  ClearBusy(*r);
  return &r->pub;
}

void ReleaseBitmap(zt_bitmap_t *bitmap) {
  if (!bitmap) return;
  BitmapRecord &r = *Record(bitmap);
  if (Reserved(r)) return;
  if (IsCurrentTarget(bitmap)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Graphics_ReleaseBitmap: Bitmap '%s' is set as a render target.",
                            r.name.c_str());
    FallBackToBackBuffer();
  }
  bool hibernate = false;
  if (Counting()) {
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    const int count = r.pub.reference_count - 1;
    r.pub.reference_count = int16_t(count);
    if (Tracing()) ZT_PRINT("ZT_Graphics_ReleaseBitmap: '%s' ref count--: now %d", r.name.c_str(), count);
    // The popup fires when the count reaches 0 on a bitmap that GetBitmap counted, and only when
    // reference-count popups are enabled.
    if (count == 0 && (r.pub.flags & ZT_BITMAP_GET_REFERENCED) && CountPopups())
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                              "Releasing bitmap '%s' too many times: ref counting will get messed up. NOTE: bitmap "
                              "has been accessed using GetBitmap which increses ref count by 1 once.",
                              r.name.c_str());
    // Only reaching exactly zero goes on. Below zero, the count is reset to 0 with a warning.
    if (count > 0) return;
    if (count < 0) {
      r.pub.reference_count = 0;
      if (CountPopups())
        ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Bitmap '%s' reference count less than zero.", r.name.c_str());
      return;
    }
    // Reloadable bitmaps and render targets hibernate at zero. Other bitmaps, and every bitmap
    // while counting is disabled, are freed outright below.
    hibernate = r.pub.flags & (ZT_BITMAP_RELOADABLE | ZT_BITMAP_RENDER_TARGET);
    // The next GetBitmap counts again, so Get, Release, Get, Release goes 1, 0, 1, 0.
    if (hibernate) r.pub.flags &= uint8_t(~ZT_BITMAP_GET_REFERENCED);
  }
  if (hibernate) {
    ZT_PRINT("Hibernating bitmap '%s'..", r.name.c_str());
    ApplyCacheMode(r, ZT_CACHE_NOTHING);
    return;
  }
  ZT_PRINT("Releasing bitmap '%s'..", r.name.c_str());
  if (!ZTThreading::IsMainThread()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_ERROR,
                            "ZT_Graphics_ReleaseBitmap '%s' without reference counting is not possible from "
                            "non-main thread.",
                            r.name.c_str());
    return;
  }
  if (r.pub.state == ZT_BITMAP_STATE_FREE) {
    ZT_LOG(ZT_LOG_WARNING, "Trying to release null bitmap.");
    return;
  }
  // The record is freed under both the busy flag and LOCK_GET_BITMAP, so no lookup sees a
  // half-cleared name.
  WaitAndMarkBusy(r);
  {
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    FreeRecord(r);
  }
  ClearBusy(r);
}

void AddBitmapReference(zt_bitmap_t *bitmap, int count) {
  if (!bitmap || count == 0) return;
  BitmapRecord &r = *Record(bitmap);
  if (Reserved(r)) return;
  int before = 0;
  {
    MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
    before = r.pub.reference_count;
    // A non-reloadable, non-render-target bitmap at zero has already been freed, so raising its
    // count gets an error popup.
    if (before == 0 && !(r.pub.flags & (ZT_BITMAP_RELOADABLE | ZT_BITMAP_RENDER_TARGET)))
      ZTPopup::ShowErrorPopup(ZT_LOG_ERROR,
                              "Trying to increase bitmap '%s' reference count from 0 to 1. You need to load or "
                              "create bitmap first to set reference count to 1.",
                              r.name.c_str());
    // The count is clamped to 0…kMaxReferenceCount, so a negative count can lower it but never
    // below 0.
    r.pub.reference_count = int16_t(std::clamp(before + count, 0, kMaxReferenceCount));
  }
  if (r.pub.flags & ZT_BITMAP_RELOADABLE) {
    // A reloadable record with no mode yet gets ZT_CACHE_RENDERER.
    const int mode = r.pub.cache_mode ? r.pub.cache_mode : ZT_CACHE_RENDERER;
    r.pub.cache_mode = 0;  // applied again even when unchanged
    ApplyCacheMode(r, mode);
  } else if ((r.pub.flags & ZT_BITMAP_RENDER_TARGET) && before == 0) {
    WaitAndMarkBusy(r);
    if (!r.surface.texture) MakeRenderTargetTexture(r);
    r.pub.cache_mode = ZT_CACHE_RENDERER;
    r.pub.state = ZT_BITMAP_STATE_LOADED;
    Publish(r);
    ClearBusy(r);
  }
}

void RefreshBitmap(zt_bitmap_t *bitmap) {
  if (!bitmap) return;
  BitmapRecord &r = *Record(bitmap);
  if (r.name.empty()) return;
  if (!ZTThreading::IsMainThread()) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "Refreshing bitmaps from non-main thread is not supported, not refreshing bitmap.");
    return;
  }
  // For render targets, refreshing means reading the GPU contents back into pixels, which cannot
  // happen while the target is bound.
  if (r.pub.flags & ZT_BITMAP_RENDER_TARGET) {
    ZT_LOG(ZT_LOG_WARNING,
           "You should use zt_graphics_api_t::CopyBitmapRenderTargetDataToPixels() instead of "
           "zt_graphics_api_t::RefreshBitmap() to copy bitmap GPU data to pixels.");
    if (IsCurrentTarget(bitmap))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Graphics_RefreshBitmap: Bitmap '%s' is set as a render target",
                              r.name.c_str());
    else
      CopyBitmapRenderTargetDataToPixels(bitmap);
    return;
  }
  if (r.pub.flags & ZT_BITMAP_RELOADABLE) {
    const int mode = r.pub.cache_mode;
    if (mode == 0) return;
    // The bitmap is fully unloaded and then loaded again with the same mode. A mode of 0 means
    // nothing is cached, so there is nothing to refresh.
    ApplyCacheMode(r, ZT_CACHE_NOTHING);
    ApplyCacheMode(r, mode);
    return;
  }
  WaitAndMarkBusy(r);
  ReleaseTexture(r);
  // Other bitmaps re-upload their kept pixels, but only when their mode wants a texture.
  if (r.pub.cache_mode & ZT_CACHE_RENDERER) UploadPixels(r);
  Publish(r);
  ClearBusy(r);
}

int CopyBitmapRenderTargetDataToPixels(zt_bitmap_t *bitmap) {
  if (!bitmap || !(bitmap->flags & ZT_BITMAP_RENDER_TARGET)) return 0;
  BitmapRecord &r = *Record(bitmap);
  if (r.surface.type != ZT_TEXTURE_TYPE_2D) {
    ZT_LOG(ZT_LOG_ERROR, "CopyBitmapRenderTargetDataToPixels(): unsupported texture type.");
    return 0;
  }
  if (r.surface.format != ZT_TEXTURE_FORMAT_RGBA8 && r.surface.format != ZT_TEXTURE_FORMAT_RGB8) {
    ZT_LOG(ZT_LOG_ERROR, "CopyBitmapRenderTargetDataToPixels(): unsupported texture format.");
    return 0;
  }
  // The buffer is allocated, zero-filled, and published before the read, so it stays in place even
  // when the read below does not happen.
  if (!r.surface.pixels) r.surface.pixels = AllocatePixels(r.surface.width, r.surface.height);
  if (!r.surface.pixels) return 0;
  Publish(r);
  // Queued drawing is flushed first so the read sees it. The read happens only on the main thread,
  // and 0 is returned elsewhere.
  FlushBeforeRead();
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  return renderer && ZTThreading::IsMainThread() && renderer->ReadRenderTargetPixels(r.surface);
}

int ResizeBitmap(zt_bitmap_t *bitmap, int width, int height) {
  if (!bitmap) return 0;
  BitmapRecord &r = *Record(bitmap);
  // With pixels kept, both the pixel size and the logical size must match the request for the
  // early return.
  const bool pixels_match = !r.surface.pixels || (bitmap->pixel_width == width && bitmap->pixel_height == height);
  if (bitmap->width == width && bitmap->height == height && pixels_match) return 1;
  ClampSize("ZT_Graphics_ResizeBitmap", r.name, width, height);
  if (r.pub.flags & ZT_BITMAP_RENDER_TARGET) {
    if (IsCurrentTarget(bitmap)) {
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Graphics_ResizeBitmap: Bitmap '%s' is set as a render target",
                              r.name.c_str());
      return 0;
    }
    // The clamped size is compared, so a request that clamps to the current size does nothing.
    if (r.surface.width != width || r.surface.height != height) ResizeRenderTarget(r, width, height);
    return 1;
  }
  WaitAndMarkBusy(r);
  // The resample reads the frame being shown, since surface.pixels is borrowed from it, so it must
  // happen before the frames are freed.
  uint32_t *resized = ResamplePixels(r.surface.pixels, r.surface.width, r.surface.height, width, height);
  // A resized sequence becomes a plain bitmap of the frame it showed.
  FreeFrames(r);
  // FreeFrames has released the texture too, and no new texture is made here. The result is 0 only
  // when the new buffer could not be allocated.
  FreePixels(r);
  r.surface.pixels = resized;
  r.surface.width = width;
  r.surface.height = height;
  r.logical_width = r.logical_height = 0;
  Publish(r);
  ClearBusy(r);
  return resized != nullptr;
}

void RemoveBitmapHandle(zt_bitmap_t *bitmap) {
  if (!bitmap) return;
  BitmapRecord &r = *Record(bitmap);
  if (IsCurrentTarget(bitmap)) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Graphics_RemoveBitmapHandle: Bitmap '%s' is set as a render target.",
                            r.name.c_str());
    FallBackToBackBuffer();
  }
  ZT_PRINT("Removing bitmap '%s' handle permanently.", r.name.empty() ? "null" : r.name.c_str());
  MutexHold hold(ZTThreading::LOCK_GET_BITMAP);
  WaitAndMarkBusy(r);
  // A record that GetBitmap counted is expected to hold that one reference. Any other count only
  // logs a warning, and the record is freed anyway.
  const int expected = (r.pub.flags & ZT_BITMAP_GET_REFERENCED) ? 1 : 0;
  if (r.pub.reference_count != expected)
    ZT_LOG(ZT_LOG_WARNING, "ZT_Graphics_RemoveBitmapHandle: bitmap '%s' is not fully release before this call.",
           r.name.c_str());
  FreeRecord(r);
  ClearBusy(r);
}

// The unnamed third argument is ignored.
int SaveBitmap(zt_bitmap_t *bitmap, const char *path, int) {
  if (!bitmap) return 0;
  BitmapRecord &r = *Record(bitmap);
  if (!r.surface.pixels) {
    if (r.pub.flags & ZT_BITMAP_RENDER_TARGET)
      ZT_LOG(ZT_LOG_WARNING,
             "No pixel data present. Call  zt->graphics->CopyBitmapRenderTargetDataToPixels to fetch the data "
             "from gpu.");
    ZT_LOG(ZT_LOG_ERROR, "Unable to save bitmap as pixels data is null.");
    return 0;
  }
  if (!path || !*path) {
    ZT_LOG(ZT_LOG_ERROR, "Unable to save bitmap '%s': no path given.", r.name.c_str());
    return 0;
  }
  WaitAndMarkBusy(r);
  const bool saved = SaveRecordPixels(r, path);
  ClearBusy(r);
  return saved;
}

void SetBitmapCacheMode(zt_bitmap_t *bitmap, int mode) {
  if (bitmap) ApplyCacheMode(*Record(bitmap), mode);
}

void SetBitmapFrame(zt_bitmap_t *bitmap, int index) {
  if (!bitmap) return;
  BitmapRecord &r = *Record(bitmap);
  if (r.frames.empty()) return;  // a bitmap without frames has nothing to show
  const int count = int(r.frames.size());
  // Negative indices give frame 0, and large ones wrap. For example, with 5 frames, index 7 shows
  // frame 2.
  index = index < 0 ? 0 : index % count;
  const BitmapFrame &frame = r.frames[size_t(index)];
  // The surface borrows the frame's pixels and texture; the frames keep them.
  r.surface.width = frame.pixels ? frame.pixel_width : frame.width;
  r.surface.height = frame.pixels ? frame.pixel_height : frame.height;
  r.logical_width = frame.width;
  r.logical_height = frame.height;
  r.surface.pixels = frame.pixels;
  r.surface.texture_width = frame.texture_width;
  r.surface.texture_height = frame.texture_height;
  r.surface.left = frame.left;
  r.surface.top = frame.top;
  r.surface.right = frame.right;
  r.surface.bottom = frame.bottom;
  r.surface.texture = frame.texture;
  r.pub.frame = index;
  Publish(r);
}

void SetBitmapSubRectangle(zt_bitmap_t *bitmap, int x, int y, int width, int height) {
  if (!bitmap || !CurrentRenderer()) return;
  BitmapRecord &r = *Record(bitmap);
  CurrentRenderer()->SetBitmapSubRectangle(r.surface, x, y, width, height);
  Publish(r);
}

bool ReloadBitmapRecord(BitmapRecord &r) {
  // Only reloadable bitmaps that are currently loaded can be reloaded. Hibernating ones load fresh
  // on their next use instead.
  if (Reserved(r) || !(r.pub.flags & ZT_BITMAP_RELOADABLE) || r.pub.state != ZT_BITMAP_STATE_LOADED) return false;
  // The new content loads beside the old, so a file an editor is still
  // writing leaves the bitmap as it was.
  BitmapRecord fresh;
  fresh.name = r.name;
  // The temporary record carries the mip count and texture type so the new upload matches the old
  // one.
  fresh.surface.mip_levels = r.surface.mip_levels;
  fresh.surface.type = r.surface.type;
  const bool want_pixels = r.pub.cache_mode & ZT_CACHE_PIXELS, want_texture = r.pub.cache_mode & ZT_CACHE_RENDERER;
  const bool upload = want_texture && CanMakeTexturesHere();
  // A failed load returns here, before the live record is touched.
  if (!LoadRecordSource(fresh, want_pixels || (want_texture && !upload), upload)) return false;
  WaitAndMarkBusy(r);
  const int frame = r.pub.frame;
  FreeFrames(r);
  ReleaseTexture(r);
  FreePixels(r);
  // The new surface, frames and path replace the old ones only after the old ones are freed, under
  // the busy flag.
  r.surface = fresh.surface;
  r.frames = std::move(fresh.frames);
  r.logical_width = fresh.logical_width;
  r.logical_height = fresh.logical_height;
  r.path = fresh.path;
  r.source_size = fresh.source_size;
  r.source_time = fresh.source_time;
  // Pixels that could not be uploaded on this thread are queued, and CreateQueuedTextures uploads
  // them on the main thread.
  if (want_texture && !r.surface.texture && r.surface.pixels && r.frames.empty()) MakeRenderTargetTexture(r);
  // The frame shown before the reload is kept, wrapping if the new sequence is shorter.
  if (!r.frames.empty()) SetBitmapFrame(&r.pub, frame);
  Publish(r);
  ClearBusy(r);
  return true;
}

bool IsDrawable(const zt_bitmap_t *bitmap) {
  // A loaded bitmap still has no texture until its queued upload runs, so until then it is not
  // drawable.
  return bitmap && bitmap->state == ZT_BITMAP_STATE_LOADED && bitmap->texture;
}

void CreateQueuedTextures() {
  std::vector<BitmapRecord *> queue;
  std::vector<ZTRenderer::Texture *> doomed;
  {
    MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
    // The queues are swapped out under the lock, so the uploads and destructions below run without
    // holding it. Requests made meanwhile wait for the next call.
    queue.swap(g_texture_queue);
    doomed.swap(g_doomed_textures);
  }
  for (ZTRenderer::Texture *texture : doomed) {
    UnbindTexture(texture);
    DestroyTextureNow(texture);
  }
  for (BitmapRecord *r : queue) {
    WaitAndMarkBusy(*r);
    r->queued_texture = false;
    // Records freed or given a texture after being queued are skipped.
    if (!r->surface.texture && !r->name.empty()) {
      if (r->pub.flags & ZT_BITMAP_RENDER_TARGET)
        MakeRenderTargetTexture(*r);
      else if (r->surface.pixels)
        UploadPixels(*r);
    }
    Publish(*r);
    ClearBusy(*r);
  }
}

void RestoreAllBitmaps() {
  for (int i = 0; i < g_high_water; ++i) {
    BitmapRecord &r = Table()[i];
    if (r.name.empty() || r.name[0] == '!') continue;
    // Unreferenced records stay unloaded until they are used again.
    if (Counting() && r.pub.reference_count <= 0) continue;
    if (r.pub.flags & ZT_BITMAP_RENDER_TARGET) {
      WaitAndMarkBusy(r);
      MakeRenderTargetTexture(r);
      Publish(r);
      ClearBusy(r);
    } else if (r.pub.flags & ZT_BITMAP_RELOADABLE) {
      const int mode = r.pub.cache_mode;
      // The mode is zeroed because ApplyCacheMode does nothing when the mode is unchanged.
      r.pub.cache_mode = 0;
      ApplyCacheMode(r, mode);
    } else if (r.surface.pixels && (r.pub.cache_mode & ZT_CACHE_RENDERER)) {
      UploadPixels(r);
      Publish(r);
    }
  }
}

}  // namespace ZTGraphics
