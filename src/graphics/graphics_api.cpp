// The program's graphics table: each slot forwards to the bitmap table, the
// state stacks, the batch renderer, the shader slots or the renderer.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "graphics/batch_renderer.h"
#include "graphics/bitmap_table.h"
#include "graphics/graphics.h"
#include "graphics/graphics_shader_slots.h"
#include "graphics/high_level_renderer.h"
#include "renderer/renderer_implementation.h"
#include "threading/thread_registry.h"

namespace ZTGraphics {
namespace {

using ZTRenderer::CurrentRenderer;

std::atomic<bool> g_said_fonts{false};
void FontsNotYet() {
  if (!g_said_fonts.exchange(true)) ZT_LOG(ZT_LOG_SYSTEM, "Fonts: not available yet.");
}

// Text settings belong to the thread that sets them.
struct TextSettings {
  int alignment = 0;
  float max_width = 0;
  zt_matrix_t transform = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  bool has_transform = false;
  float letter_spacing = 0, line_spacing = 0;
  int markup_disabled = 0, justify = 0;
};
thread_local TextSettings t_text;

ZTRenderer::RendererImplementation *MainRenderer() { return ZTThreading::IsMainThread() ? CurrentRenderer() : nullptr; }

intptr_t Reserved0(void *p, intptr_t a, intptr_t b, intptr_t c) {
  return CurrentRenderer() ? CurrentRenderer()->Reserved77(p, a, b, c) : 0;
}
void Reserved1(intptr_t a, intptr_t b, intptr_t c) {
  if (CurrentRenderer()) CurrentRenderer()->Reserved78(a, b, c);
}
void Reserved2(intptr_t a, intptr_t b, intptr_t c) {
  if (CurrentRenderer()) CurrentRenderer()->Reserved79(a, b, c);
}
void Reserved3(intptr_t a, intptr_t b, intptr_t c) {
  if (CurrentRenderer()) CurrentRenderer()->Reserved80(a, b, c);
}
int Reserved4(intptr_t a, intptr_t b, intptr_t c) {
  return CurrentRenderer() ? CurrentRenderer()->Reserved81(a, b, c) : 0;
}
intptr_t Reserved9(void *p, intptr_t a, intptr_t b) {
  return CurrentRenderer() ? CurrentRenderer()->Reserved82(p, a, b) : 0;
}
void Reserved29() {
  if (CurrentRenderer()) CurrentRenderer()->Reserved83();
}
void Reserved30() {
  if (CurrentRenderer()) CurrentRenderer()->Reserved84();
}
void Reserved31() {
  if (CurrentRenderer()) CurrentRenderer()->Reserved85();
}
int Reserved48() { return 0; }
int Reserved68() { return CurrentRenderer() ? CurrentRenderer()->Reserved72() : 0; }
void Reserved102() {
  if (CurrentRenderer()) CurrentRenderer()->Reserved86();
}
void Reserved112(float value) {
  if (CurrentRenderer()) CurrentRenderer()->Reserved73(value == 0.0f ? 1.0f : value);
}
int Reserved115(uint8_t flag, intptr_t a, intptr_t b) {
  return CurrentRenderer() ? CurrentRenderer()->Reserved87(flag, a, b) : 0;
}
int Reserved117(int, uint32_t) { return 0; }
void Reserved138(void *p) {
  ZTRenderer::RendererImplementation *renderer = MainRenderer();
  if (!renderer) return;
  Flush();
  ApplyState();
  renderer->Reserved88(p);
}

// Clears draw what is batched first and see the current target and scissor.
ZTRenderer::RendererImplementation *BeforeClear() {
  ZTRenderer::RendererImplementation *renderer = MainRenderer();
  if (!renderer) return nullptr;
  Flush();
  ApplyState();
  return renderer;
}
void Clear(float r, float g, float b, float a, float depth) {
  if (auto *renderer = BeforeClear()) {
    const float color[4] = {r, g, b, a};
    renderer->Clear(color, depth);
  }
}
void ClearDepth(float depth) {
  const zt_render_target_set_t *set = GetRenderTargets();
  if (set->color[0] && !set->depth) return;
  if (auto *renderer = BeforeClear()) renderer->ClearDepth(depth);
}
void ClearColor(float r, float g, float b) {
  if (auto *renderer = BeforeClear()) {
    const float color[4] = {r, g, b, 1.0f};
    renderer->ClearColor(color);
  }
}
void ClearColorAlpha(float r, float g, float b, float a) {
  if (auto *renderer = BeforeClear()) {
    const float color[4] = {r, g, b, a};
    renderer->ClearColor(color);
  }
}

zt_float2_t DrawText(zt_font_t *, float x, float y, const char *, ...) {
  FontsNotYet();
  return zt_float2_t{x, y};
}
zt_font_t *GetFont(const char *) {
  FontsNotYet();
  return nullptr;
}
zt_font_t *LoadFont(const char *) {
  FontsNotYet();
  return nullptr;
}
float GetTextHeight(zt_font_t *, const char *, ...) {
  FontsNotYet();
  return 0.0f;
}
float GetTextWidth(zt_font_t *, const char *, ...) {
  FontsNotYet();
  return 0.0f;
}
void GetTextSize(zt_font_t *, float *width, float *height, const char *, ...) {
  FontsNotYet();
  if (width) *width = 0;
  if (height) *height = 0;
}
void RefreshFont(zt_font_t *) { FontsNotYet(); }
void ReleaseFont(zt_font_t *) { FontsNotYet(); }
int SaveFont(zt_font_t *, const char *) {
  FontsNotYet();
  return 0;
}
const void *GetFontGlyph(zt_font_t *, uint32_t) {
  FontsNotYet();
  return nullptr;
}
int FontHasCharacters(zt_font_t *, const char *) {
  FontsNotYet();
  return 0;
}
int GetTextAlignment() { return t_text.alignment; }
void SetTextAlignment(int alignment) { t_text.alignment = alignment; }
void SetTextMaxWidth(float width) { t_text.max_width = width; }
void SetTextTransform(const zt_matrix_t *matrix) {
  t_text.has_transform = matrix != nullptr;
  if (matrix) t_text.transform = *matrix;
}
void SetTextLetterSpacing(float spacing) { t_text.letter_spacing = spacing; }
void SetTextLineSpacing(float spacing) { t_text.line_spacing = spacing; }
void SetTextMarkupDisabled(int disabled) { t_text.markup_disabled = disabled; }
void SetTextJustify(int justify) { t_text.justify = justify; }

float GetDrawAlphaSlot() { return GetDrawAlpha(); }
int GetDisplayCount() { return CurrentRenderer() ? CurrentRenderer()->GetDisplayCount() : 0; }
uint32_t GetFeatures() { return CurrentRenderer() ? CurrentRenderer()->GetFeatures() : 0; }
const char *GetDisplayModesText(int display) {
  return MainRenderer() ? MainRenderer()->GetDisplayModesText(display) : nullptr;
}
int IsTextureFormatSupported(uint32_t format, int render_target) {
  return CurrentRenderer() ? CurrentRenderer()->IsTextureFormatSupported(format, render_target != 0) : 0;
}
int IsRenderStateEnabled(int index) { return GetRenderState(index) != 0; }
void SetRenderStateEnabled(int index, int enabled) { SetRenderState(index, enabled ? 1 : 0); }

int g_swap_interval = -1;
void SetSwapInterval(int interval) {
  interval = std::clamp(interval, 0, 2);
  if (ZTDiagnostics::FeatureEnabled("DISABLE_VSYNC") || interval == g_swap_interval || !MainRenderer()) return;
  g_swap_interval = interval;
  MainRenderer()->SetSwapInterval(interval);
}

void SetDrawColor3(float r, float g, float b) { SetDrawColor(r, g, b, GetDrawAlpha()); }
void SetDrawColor4(float r, float g, float b, float a) { SetDrawColor(r, g, b, a); }

void PushRenderTarget(zt_bitmap_t *bitmap) {
  zt_render_target_set_t set = {};
  set.color[0] = bitmap;
  for (auto &pair : set.actions) {
    pair[0] = 2;
    pair[1] = 1;
  }
  PushRenderTargets(&set);
}
void PushRenderTargetWithDepth(zt_bitmap_t *color, zt_bitmap_t *depth) {
  zt_render_target_set_t set = {};
  set.color[0] = color;
  set.depth = depth;
  for (auto &pair : set.actions) {
    pair[0] = 2;
    pair[1] = 1;
  }
  PushRenderTargets(&set);
}

const zt_graphics_api_t kTable = {
    Reserved0,
    Reserved1,
    Reserved2,
    Reserved3,
    Reserved4,
    Clear,
    ClearDepth,
    ClearColor,
    ClearColorAlpha,
    Reserved9,
    CreateBitmap,
    CopyBitmapRenderTargetDataToPixels,
    CreateIndexBuffer,
    CreateVertexBuffer,
    ClearScissorRectangle,
    DrawBitmap,
    DrawBitmapQuad,
    DrawThickLine,
    DrawBitmapRotated,
    DrawLine,
    DrawLineVertices,
    DrawFilledRectangle,
    DrawBitmapRegion,
    DrawText,
    DrawTriangles,
    DrawBuffers,
    DrawVertexArray,
    DrawBuffersInstanced,
    DrawBuffersRange,
    Reserved29,
    Reserved30,
    Reserved31,
    ReleaseIndexBuffer,
    ReleaseVertexBuffer,
    GetDrawAlphaSlot,
    GetBitmap,
    GetBitmapByIndex,
    GetBitmapWithCacheMode,
    GetBlendMode,
    GetDrawColor,
    GetDrawDepth,
    GetDisplayCount,
    GetFeatures,
    GetFont,
    MaxTextureSize,
    GetBitmapCount,
    GetTextureFilter,
    IsRenderStateEnabled,
    Reserved48,
    GetRenderState,
    LoadShader,
    GetShaderVertexConstantData,
    FindShaderVertexConstant,
    GetShaderPixelConstantData,
    FindShaderPixelConstant,
    GetShaderDatabase,
    GetShaderUserValue,
    GetShaderConstantData,
    FindShaderConstant,
    GetDisplayModesText,
    GetTextAlignment,
    GetTextHeight,
    GetTextSize,
    FindShaderTexture,
    GetTextWidth,
    GetRenderTargetSize,
    GetViewPosition,
    AddBitmapReference,
    Reserved68,
    IsShaderReady,
    IsTextureFormatSupported,
    LoadBitmap,
    LoadFont,
    LockIndexBuffer,
    LockVertexBuffer,
    GetProjectionTransform,
    GetRenderTargets,
    GetViewTransform,
    GetWorldTransform,
    PopProjectionTransform,
    PopRenderTargets,
    PopScissorRectangle,
    PopShader,
    PopViewTransform,
    PopWorldTransform,
    PushProjectionTransform,
    PushRenderTarget,
    PushRenderTargets,
    PushRenderTargetWithDepth,
    PushScissorRectangle,
    PushShaderSlot,
    PushViewTransform,
    PushWorldTransform,
    RefreshBitmap,
    RefreshFont,
    ReleaseBitmap,
    ReleaseFont,
    ReloadShader,
    RemoveBitmapHandle,
    ResizeBitmap,
    SaveBitmap,
    SaveFont,
    Reserved102,
    SetDrawAlpha,
    SetBitmapCacheMode,
    SetBitmapFrame,
    SetBlendMode,
    SetDrawColor3,
    SetDrawColor4,
    SetDrawDepth,
    SetDefaultProjectionParameters,
    SetTextShader,
    Reserved112,
    SetTextureFilter,
    SetSwapInterval,
    Reserved115,
    SetRenderStateEnabled,
    Reserved117,
    SetRenderState,
    SetBitmapSubRectangle,
    SetScissorRectangle,
    SetShaderSlot,
    SetShaderConstant,
    SetShaderPixelConstant,
    SetShaderVertexConstant,
    SetTextureAddress,
    SetTextureFilters,
    SetTextAlignment,
    SetTextMaxWidth,
    GetFontGlyph,
    SetTextTransform,
    SetTextLetterSpacing,
    SetTextLineSpacing,
    SetTextMarkupDisabled,
    SetTextJustify,
    FontHasCharacters,
    SetTexture,
    HasShaderTag,
    Reserved138,
    UnlockIndexBuffer,
    UnlockVertexBuffer,
};

}  // namespace

const zt_graphics_api_t *GraphicsTable() { return &kTable; }

}  // namespace ZTGraphics
