// The bitmap table: 3072 named, reference-counted bitmap records that the
// program holds pointers to for the whole run. A record is free (no name),
// known (state 1: name kept, nothing loaded) or loaded (state 3).
//
// Usage:
//   ZTGraphics::InitializeBitmapTable();             // start-up, main thread
//   zt_bitmap_t *b = ZTGraphics::CreateBitmap("x", &parameters);
//   ... b->pixels filled by the program, ZTGraphics::RefreshBitmap(b) ...
//   ZTGraphics::ReleaseBitmap(b);                    // count 0: hibernated
//   ZTGraphics::ShutdownBitmapTable();               // before the renderer goes
// A null or empty name means "!NONE"; names starting with "!" are reserved.
// The pixels live in the record's surface (BitmapSurface::pixels, R, G, B, A,
// rows top to bottom) so a file loader only has to fill that buffer.
// Threads: gets, loads, creation and cache changes from any thread (textures
// are made on the main thread, queued otherwise); releases without counting,
// refreshes and removal main only.
#pragma once
#include <string>
#include <vector>

#include "renderer/renderer_types.h"
#include "zenta.h"

namespace ZTGraphics {

constexpr int kBitmapCount = 3072;
constexpr int kMaxReferenceCount = 4096;

// One frame of a sequence: its logical size, its kept pixels (owned), and
// where it lies in its texture (its own, or the atlas shared by all frames).
struct BitmapFrame {
  int32_t width = 0, height = 0;
  uint32_t *pixels = nullptr;
  float left = 0, top = 0, right = 1, bottom = 1;
  ZTRenderer::Texture *texture = nullptr;
  int32_t pixel_width = 0, pixel_height = 0;
  int32_t texture_width = 0, texture_height = 0;
};

// `pub` comes first: a zt_bitmap_t * handed to the program is the record.
struct BitmapRecord {
  zt_bitmap_t pub{};
  ZTRenderer::BitmapSurface surface;
  std::string name, path;
  std::vector<BitmapFrame> frames;
  // The size the program draws with when a manifest gives one; 0: the
  // surface's (pixel) size.
  int32_t logical_width = 0, logical_height = 0;
  // The loaded file's size and modification time (size -1: no single file,
  // as for numbered frames or downloads), for the developer tools' reload.
  int64_t source_size = -1;
  uint32_t source_time = 0;
  bool queued_texture = false;  // texture creation waits for the main thread
};

BitmapRecord *Record(zt_bitmap_t *bitmap);
// Copies the record's surface and names into what the program reads.
void Publish(BitmapRecord &record);

void InitializeBitmapTable();
void ShutdownBitmapTable();  // releases every texture; main only

// Program-facing operations (graphics table slots).
zt_bitmap_t *GetBitmap(const char *name);
zt_bitmap_t *LoadBitmap(const char *name, int mode);
zt_bitmap_t *GetBitmapWithCacheMode(const char *name, int mode);
zt_bitmap_t *GetBitmapByIndex(int index);
int GetBitmapCount();
zt_bitmap_t *CreateBitmap(const char *name, const zt_bitmap_parameters_t *parameters);
void ReleaseBitmap(zt_bitmap_t *bitmap);
void AddBitmapReference(zt_bitmap_t *bitmap, int count);
void RefreshBitmap(zt_bitmap_t *bitmap);
int CopyBitmapRenderTargetDataToPixels(zt_bitmap_t *bitmap);
int ResizeBitmap(zt_bitmap_t *bitmap, int width, int height);
void RemoveBitmapHandle(zt_bitmap_t *bitmap);
int SaveBitmap(zt_bitmap_t *bitmap, const char *path, int format);
void SetBitmapCacheMode(zt_bitmap_t *bitmap, int mode);
void SetBitmapFrame(zt_bitmap_t *bitmap, int index);
void SetBitmapSubRectangle(zt_bitmap_t *bitmap, int x, int y, int width, int height);

// Reads a loaded record's file again and swaps the new pixels, textures and
// frames in; on failure the loaded ones stay. Main only.
bool ReloadBitmapRecord(BitmapRecord &record);

// Loaded in the renderer: state 3 and a texture.
bool IsDrawable(const zt_bitmap_t *bitmap);
// Textures asked for off the main thread, made now. Main only.
void CreateQueuedTextures();
// After the renderer was made again: every named, referenced bitmap gets its
// texture or cache mode back. Main only.
void RestoreAllBitmaps();
// The largest texture side: the renderer's, or 2048 without one.
int MaxTextureSize();

}  // namespace ZTGraphics
