// Records and values that cross the renderer interface: what the back end
// reads from a bitmap, render target sets, display parameters, vertex
// layouts and the texture format fallback chains. The numeric values of
// formats, vertex bits, blend, compare, cull and sampler modes are the
// program-facing ones of zenta.h.
//
// Usage: callers size buffers with VertexSize(format), place attributes with
// VertexLayout(format), and before creating a texture of a format with a
// fallback chain walk TextureFormatFallbacks(format) asking the renderer's
// IsTextureFormatSupported for each.
// Threads: any (pure values).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zenta.h"

namespace ZTRenderer {

class Texture;  // owned by the back end

// Thread capability bits (GetThreadingSupport) and feature bits (GetFeatures).
enum : uint32_t {
  kThreadTextures = 1,
  kThreadBufferCreate = 2,
  kThreadBufferMap = 4,
  kThreadPrograms = 8,
};
enum : uint32_t { kFeatureInstancing = 2, kFeatureMultipleRenderTargets = 4 };

// Shader target bits the renderer may consume.
enum : uint32_t {
  kTargetESSL20 = 1,
  kTargetESSL30 = 2,
  kTargetGLSL21 = 4,
  kTargetGLSL31 = 8,
  kTargetHLSL9 = 16,
  kTargetHLSL11 = 32,
  kTargetHLSL12 = 64,
  kTargetPSSL = 128,
  kTargetSPIRV = 256,
};

// Bitmap flags the back end reads.
enum : uint32_t { kBitmapRenderTarget = 1, kBitmapKeepPixels = 2 };

// The part of a bitmap record the back end reads and writes. The bitmap
// table embeds it; pixel rows are top to bottom, 32 bits per pixel.
struct BitmapSurface {
  int32_t width = 0, height = 0;
  int32_t depth = 1;  // above 1 only for 3D textures
  uint32_t format = ZT_TEXTURE_FORMAT_RGBA8;
  uint32_t type = ZT_TEXTURE_TYPE_2D;
  uint16_t mip_levels = 1;  // 1: no mip chain; 0: the full chain
  uint32_t flags = 0;
  uint32_t *pixels = nullptr;
  Texture *texture = nullptr;
  int32_t texture_width = 0, texture_height = 0;   // allocated, maybe a power of two above
  float left = 0, top = 0, right = 1, bottom = 1;  // the bitmap's area inside the texture
};

// A set of render targets; no first colour bitmap means the default framebuffer.
struct RenderTargetSet {
  BitmapSurface *color[4] = {};
  BitmapSurface *depth = nullptr;
  int32_t face[4] = {};  // cube face per colour bitmap: 0 +X, 1 -X, 2 -Y, 3 +Y, 4 +Z, 5 -Z
  // Clear and load settings used by the high-level renderer.
  uint32_t clear_flags = 0;
  float clear_color[4] = {};
  float clear_depth = 1.0f;
};

// What the renderer is initialised with and re-initialised to.
struct DisplayParameters {
  int32_t display = 0;
  int32_t width = 0, height = 0;  // the render size
  bool windowed = true;
  void *window = nullptr;  // the engine window (HWND)
};

// Settings the frame loop hands to Initialize.
struct RendererSettings {
  int swap_interval = 1;
  const char *opengl_version = nullptr;  // the "opengl_version" configuration value, or null
};

struct DisplayMode {
  int32_t width = 0, height = 0;
  bool operator==(const DisplayMode &) const = default;
};

// One vertex attribute: its shader location, components, byte offset.
struct VertexAttribute {
  uint32_t bit = 0;
  uint32_t location = 0;
  int32_t components = 0;
  enum Kind { kFloat, kNormalizedBytes, kBytes } kind = kFloat;
  uint32_t offset = 0;
};

// Bytes per vertex for buffer sizes and copies: the listed combinations,
// 24 for anything else.
uint32_t VertexSize(uint32_t format);
// The attributes of `format`, tightly packed in memory order.
std::vector<VertexAttribute> VertexLayout(uint32_t format);
// The attribute location of a vertex-format bit (shader inputs name it by
// semantic), or -1 for a value that is not one bit of the table.
int VertexAttributeLocation(uint32_t bit);

// The formats to try, in order, for a texture of `format`: R32 falls back to
// R16, D24 to D16, D32 to D24 then D16; the others stand alone.
std::vector<uint32_t> TextureFormatFallbacks(uint32_t format);
bool IsDepthFormat(uint32_t format);

// The coordinate rectangle of a sub-rectangle of a rendered bitmap (rows
// bottom first, so the vertical axis grows upwards).
void SetSubRectangle(BitmapSurface &bitmap, int x, int y, int width, int height);

}  // namespace ZTRenderer
