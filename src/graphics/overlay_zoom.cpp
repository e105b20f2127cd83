// The developer's overlay zoom: the program draws into two screen-sized
// render targets, which are then drawn onto the screen magnified about its
// top-left corner (the zoom origin; the window maps the pointer back the
// same way). Point filtering when magnifying keeps single pixels readable.
#include <cmath>

#include "graphics/batch_renderer.h"
#include "graphics/bitmap_table.h"
#include "graphics/graphics.h"
#include "graphics/high_level_renderer.h"

namespace ZTGraphics {
namespace {

constexpr float kNoZoomTolerance = 0.000001f;

struct ZoomState {
  zt_bitmap_t *color = nullptr;
  zt_bitmap_t *depth = nullptr;
  float factor = 1.0f;
  bool active = false;  // between Begin and End of this frame
} g_zoom;

// Created on first use at the screen's size, and resized with the screen.
zt_bitmap_t *ScreenTarget(zt_bitmap_t *&bitmap, const char *name, uint32_t format, int width, int height) {
  if (!bitmap) {
    zt_bitmap_parameters_t parameters = {};
    parameters.format = format;
    parameters.type = ZT_TEXTURE_TYPE_2D;
    parameters.mip_levels = 1;
    parameters.width = width;
    parameters.height = height;
    parameters.depth = 1;
    parameters.render_target = 1;
    bitmap = CreateBitmap(name, &parameters);
  } else if (bitmap->width != width || bitmap->height != height) {
    ResizeBitmap(bitmap, width, height);
  }
  return bitmap && bitmap->texture ? bitmap : nullptr;
}

bool OnTop(const zt_render_target_set_t *set) { return set->color[0] == g_zoom.color; }

}  // namespace

bool IsOverlayZoomed(float factor) {
  return std::isfinite(factor) && factor > 0.0f && std::fabs(factor - 1.0f) >= kNoZoomTolerance;
}

void BeginOverlayZoom(float factor) {
  g_zoom.active = false;
  if (!IsGraphicsReady() || !IsOverlayZoomed(factor)) return;
  int width = 0, height = 0;
  GetRenderTargetSize(&width, &height);  // the screen: nothing is pushed yet
  zt_bitmap_t *color = ScreenTarget(g_zoom.color, "OVERLAY_ZOOM_COLOR", ZT_TEXTURE_FORMAT_RGBA8, width, height);
  if (!color) return;
  zt_render_target_set_t set = {};
  set.color[0] = color;
  // Without a depth target the program still draws, only without depth tests.
  set.depth = ScreenTarget(g_zoom.depth, "OVERLAY_ZOOM_DEPTH", ZT_TEXTURE_FORMAT_D24_FLOAT, width, height);
  for (auto &pair : set.actions) {
    pair[0] = 2;
    pair[1] = 1;
  }
  PushRenderTargets(&set);
  // Last frame's picture must not show through what the program leaves undrawn.
  if (ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer()) {
    ApplyState();
    const float black[4] = {0, 0, 0, 1};
    renderer->Clear(black, 1.0f);
  }
  g_zoom.factor = factor;
  g_zoom.active = true;
}

void EndOverlayZoom() {
  if (!g_zoom.active) return;
  g_zoom.active = false;
  // Targets the program pushed and left go first (the frame has already
  // reported them); if it popped the zoom target itself, there is nothing to pop.
  int depths[4];
  StackDepths(depths);
  for (int left = depths[3] - 1; left > 0 && !OnTop(GetRenderTargets()); --left) PopRenderTargets();
  if (!OnTop(GetRenderTargets())) return;
  PopRenderTargets();

  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (!renderer) return;
  const int blend = GetBlendMode();
  const int filter = GetTextureFilter();
  const float depth = GetDrawDepth();
  float color[4];
  GetDrawColor(color);
  // What the zoomed picture leaves uncovered (factors below 1) stays black.
  ApplyState();
  const float black[4] = {0, 0, 0, 1};
  renderer->ClearColor(black);

  PushShader(nullptr);
  SetBlendMode(ZT_BLEND_NONE);
  SetTextureFilter(g_zoom.factor >= 1.0f ? ZT_FILTER_POINT : ZT_FILTER_LINEAR);
  SetDrawColor(1, 1, 1, 1);
  SetDrawDepth(0.5f);
  const float z = g_zoom.factor;
  const zt_matrix_t scale = {{z, 0, 0, 0, 0, z, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  PushWorldTransform(&scale);
  DrawBitmap(g_zoom.color, 0, 0);
  PopWorldTransform();
  PopShader();
  SetDrawDepth(depth);
  SetDrawColor(color[0], color[1], color[2], color[3]);
  SetTextureFilter(filter);
  SetBlendMode(blend);
}

}  // namespace ZTGraphics
