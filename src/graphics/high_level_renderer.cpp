/*
 * Holds the drawing state the program sees in one global State: the projection, view, world,
 * scissor, shader and render-target stacks, plus blend mode, colour, samplers, render states and
 * bound textures. Setters only record values and Mark dirty bits. ApplyState, called before
 * drawing or clearing as the clear slots and PushRenderTargets do, sends just the marked groups to
 * the renderer and then clears the bits. Transform, shader and target changes flush pending
 * batched vertices first, because a batch is drawn with whatever state is current when it is
 * flushed. Pushing onto a full stack or popping an empty one shows a warning popup and leaves that
 * stack as it was.
 */
#include "graphics/high_level_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "diagnostics/popup.h"
#include "graphics/batch_renderer.h"
#include "graphics/bitmap_table.h"
#include "shadertool/shader_records.h"

namespace ZTGraphics {
namespace {

using ZTRenderer::CurrentRenderer;

// Half-open edges: width is right - left, so a rectangle with left equal to right is empty.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// BeginFrameState resets all eight units to these linear and clamp defaults at the start of each
// frame.
struct Sampler {
  uint32_t min = ZT_FILTER_LINEAR, mag = ZT_FILTER_LINEAR, mip = ZT_FILTER_LINEAR;
  uint32_t u = ZT_ADDRESS_CLAMP, v = ZT_ADDRESS_CLAMP, w = ZT_ADDRESS_CLAMP;
};

// One bit for each group that ApplyState sends; kDirtyAll, 127, is all seven bits together.
enum Dirty : uint32_t {
  kDirtyTargets = 1,
  kDirtyScissor = 2,
  kDirtyShader = 4,
  kDirtyTextures = 8,
  kDirtySamplers = 16,
  kDirtyBlend = 32,
  kDirtyRenderStates = 64,
  kDirtyAll = 127,
};

// A top index of -1 means an empty stack: for projection the default projection is used, for
// scissor there is none, and for shader the default shader is used. View and world keep an
// identity base at index 0 that pops never remove. target_count counts entries, and after
// ResetStacks it includes the back-buffer base.
struct State {
  Matrix projection[kStackCapacity];
  int projection_top = -1;
  Matrix view[kStackCapacity];
  int view_top = 0;
  Matrix world[kStackCapacity];
  int world_top = 0;
  Rect scissor[kStackCapacity];
  int scissor_top = -1;
  bool has_scissor = false;
  Rect current_scissor;
  ShaderTool::ShaderRecord *shaders[kStackCapacity] = {};
  int shader_top = -1;
  zt_render_target_set_t targets[kRenderTargetCapacity] = {};
  int target_count = 0;

  // Inputs to DefaultProjection; SetDefaultProjectionParameters replaces them only when near and
  // far are finite and near < far.
  float near_plane = 0.1f, distance = 0.5f, far_plane = 1.0f;
  Matrix default_projection;
  bool default_projection_valid = false;
  float draw_depth = 0.5f;
  int screen_width = 1, screen_height = 1;

  ShaderTool::ShaderRecord *default_shader = nullptr;
  ShaderTool::ShaderRecord *current_shader = nullptr;
  ShaderTool::ShaderRecord *texture_shader = nullptr;
  uint32_t blend = ZT_BLEND_ALPHA;
  float color[4] = {1, 1, 1, 1};
  // Alpha in the top byte, then red, green and blue; RendererColor reorders it when the renderer
  // needs that.
  uint32_t packed_color = 0xFFFFFFFFu;
  Sampler samplers[8];
  // Order as ApplyState reads it: colour write, cull mode, depth test, depth function, depth
  // write.
  uint32_t render_states[5] = {1, ZT_CULL_NONE, 0, ZT_COMPARE_LESS_EQUAL, 0};
  // One entry per texture unit, as set by SetTexture; ApplyState may put batch_texture into unit 0
  // in their place.
  ZTRenderer::Texture *textures[8] = {};
  ZTRenderer::Texture *batch_texture = nullptr;
  // Starts with every group dirty, so the first ApplyState sends the complete state.
  uint32_t dirty = kDirtyAll;
  bool applied = false;
  float view_position[3] = {};
  bool view_position_valid = false;
};
State g;

// Clearing applied lets StateDirty report that the renderer has fallen behind, whichever groups
// changed.
void Mark(uint32_t bits) {
  g.dirty |= bits;
  g.applied = false;
}

void Popup(const char *text) { ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "%s", text); }

// Only calls Flush when vertices are waiting, so a state change on an empty batch costs nothing.
void FlushPending() {
  if (BatchHasVertices()) Flush();
}

Matrix FromProgram(const zt_matrix_t *matrix) {
  Matrix result;
  memcpy(result.m, matrix->m, sizeof result.m);
  return result;
}

void ToProgram(const Matrix &matrix, zt_matrix_t *out) {
  if (out) memcpy(out->m, matrix.m, sizeof out->m);
}

// Bitmaps without a texture give a null surface, and ApplyState passes that null to the renderer
// for the slot. The Record cast relies on pub being the first field of BitmapRecord.
ZTRenderer::BitmapSurface *Surface(zt_bitmap_t *bitmap) {
  if (!bitmap || !bitmap->texture) return nullptr;  // not in the renderer: absent
  return &Record(bitmap)->surface;
}

// Before ResetStacks has run, target_count is 0 and this static empty set stands in for the back
// buffer.
const zt_render_target_set_t &TopTargets() {
  static const zt_render_target_set_t back_buffer = {};
  return g.target_count > 0 ? g.targets[g.target_count - 1] : back_buffer;
}

// Only colour slot 0 decides the size; a set with no colour texture, including one with only a
// depth target, uses the screen size.
void TargetSize(int &width, int &height) {
  const zt_render_target_set_t &set = TopTargets();
  if (set.color[0] && set.color[0]->texture) {
    width = set.color[0]->texture_width;
    height = set.color[0]->texture_height;
  } else {
    width = g.screen_width;
    height = g.screen_height;
  }
}

// Cached until SetScreenSize, a target push or pop, FallBackToBackBuffer or
// SetDefaultProjectionParameters clears the valid flag; the next call then rebuilds it for the
// current target's size.
const Matrix &CurrentDefaultProjection() {
  if (!g.default_projection_valid) {
    int width, height;
    TargetSize(width, height);
    g.default_projection = DefaultProjection(float(width), float(height), g.near_plane, g.distance, g.far_plane);
    g.default_projection_valid = true;
  }
  return g.default_projection;
}

Matrix CurrentProjection() {
  return g.projection_top >= 0 ? g.projection[g.projection_top] : CurrentDefaultProjection();
}

// A bitmap becoming a render target may not stay bound for sampling.
void UnbindTargetTextures(const zt_render_target_set_t &set) {
  for (zt_bitmap_t *bitmap : set.color)
    if (bitmap && bitmap->texture) UnbindTexture(static_cast<ZTRenderer::Texture *>(bitmap->texture));
  if (set.depth && set.depth->texture) UnbindTexture(static_cast<ZTRenderer::Texture *>(set.depth->texture));
}

// An empty rectangle enables a zero-size scissor so nothing is drawn, rather than disabling
// clipping. A negative origin moves to 0 and shrinks the size, for example x = -10 with width 50
// gives x 0 and width 40. Both sizes are then clamped to the target's size.
void ApplyScissor(ZTRenderer::RendererImplementation &renderer) {
  if (!g.has_scissor) {
    renderer.DisableScissor();
    return;
  }
  const Rect &r = g.current_scissor;
  int x = r.left, y = r.top, width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) {
    renderer.EnableScissor(0, 0, 0, 0);
    return;
  }
  int target_width, target_height;
  TargetSize(target_width, target_height);
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  width = std::clamp(width, 0, target_width);
  height = std::clamp(height, 0, target_height);
  renderer.EnableScissor(x, y, width, height);
}

// Anisotropic is accepted for min and mag, but the mip filter falls back to linear.
uint32_t MipFilter(uint32_t filter) { return filter == ZT_FILTER_ANISOTROPIC ? uint32_t(ZT_FILTER_LINEAR) : filter; }

// Gauss-Jordan elimination with partial pivoting on the augmented matrix [in | I], in double
// precision; the right half becomes the inverse.
bool Invert(const Matrix &in, Matrix &out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in.m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // A pivot this small counts as singular; the function returns false and leaves out unwritten.
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[col], a[pivot]);
    const double scale = a[col][col];
    for (double &v : a[col]) v /= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double factor = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r * 4 + c] = float(a[r][c + 4]);
  return true;
}

}  // namespace

Matrix Identity() {
  Matrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Row-major product r = a * b; translation sits in m[3], m[7] and m[11], so for column vectors b
// is applied first.
Matrix Multiply(const Matrix &a, const Matrix &b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = sum;
    }
  return r;
}

// The result is p * b. b maps pixel coordinates to clip space with y flipped: for width 800, x = 0
// gives -1 and x = 800 gives 1, and y = 0 gives 1. Row 3 of p makes w = z + 8 * s, which gives the
// perspective divide.
Matrix DefaultProjection(float width, float height, float n, float s, float f) {
  Matrix p{};
  p.m[0] = 9 * s;
  p.m[5] = 9 * s;
  p.m[10] = f / (f - n);
  p.m[11] = 0.99f * 8 * s - n * f / (f - n);
  p.m[14] = 1;
  p.m[15] = 8 * s;
  Matrix b{};
  b.m[0] = 2 / width;
  b.m[3] = -1;
  b.m[5] = -2 / height;
  b.m[7] = 1;
  b.m[10] = 1;
  b.m[15] = 1;
  return Multiply(p, b);
}

// Clamping to at least 1 keeps the 2 / width and -2 / height terms of DefaultProjection finite.
void SetScreenSize(int width, int height) {
  g.screen_width = std::max(width, 1);
  g.screen_height = std::max(height, 1);
  g.default_projection_valid = false;
}

// The single target entry is an empty set, meaning the back buffer; PopRenderTargets never removes
// it.
void ResetStacks() {
  g.projection_top = -1;
  g.view_top = 0;
  g.view[0] = Identity();
  g.world_top = 0;
  g.world[0] = Identity();
  g.scissor_top = -1;
  g.has_scissor = false;
  g.shader_top = -1;
  g.target_count = 1;
  g.targets[0] = zt_render_target_set_t{};
  g.default_projection_valid = false;
  g.view_position_valid = false;
  g.batch_texture = nullptr;
  for (auto &texture : g.textures) texture = nullptr;
  Mark(kDirtyAll);
}

void SetDefaultShaders(ShaderTool::ShaderRecord *default_shader) {
  g.default_shader = default_shader;
  g.current_shader = g.texture_shader = default_shader;
  Mark(kDirtyShader);
}

ShaderTool::ShaderRecord *DefaultShader() { return g.default_shader; }
ShaderTool::ShaderRecord *CurrentShader() { return g.current_shader; }

// Resets per-frame state only. The transform, scissor, shader and target stacks and the bound
// textures carry over, so pushes the program leaves unbalanced stay in effect.
void BeginFrameState() {
  g.blend = ZT_BLEND_ALPHA;
  SetDrawColor(1, 1, 1, 1);
  for (Sampler &sampler : g.samplers) sampler = Sampler{};
  const uint32_t states[5] = {1, ZT_CULL_NONE, 0, ZT_COMPARE_LESS_EQUAL, 0};
  memcpy(g.render_states, states, sizeof states);
  g.current_shader = g.texture_shader = g.default_shader;
  Mark(kDirtyAll);
}

// At rest this gives world 0, view 0, projection -1 and targets 1, because the stacks differ in
// their base entries.
void StackDepths(int depths[4]) {
  depths[0] = g.world_top;
  depths[1] = g.view_top;
  depths[2] = g.projection_top;
  depths[3] = g.target_count;
}

void PushProjectionTransform(const zt_matrix_t *matrix) {
  FlushPending();
  if (g.projection_top >= kStackCapacity - 1) {
    Popup("HighLevelRenderer::PushProjectionTransform(): Attempting to push to full stack.");
    return;
  }
  // A null matrix pushes the default projection for the current target's size.
  g.projection[g.projection_top + 1] = matrix ? FromProgram(matrix) : CurrentDefaultProjection();
  ++g.projection_top;
}

void PopProjectionTransform() {
  FlushPending();
  if (g.projection_top < 0) {
    Popup("HighLevelRenderer::PopProjectionTransform(): Attempting to pop from empty stack.");
    return;
  }
  --g.projection_top;
}

void PushViewTransform(const zt_matrix_t *matrix) {
  FlushPending();
  if (g.view_top >= kStackCapacity - 1) {
    Popup("HighLevelRenderer::PushViewTransform(): Attempting to push to full stack.");
    return;
  }
  // A view push replaces the view rather than composing with it, and drops the cached view
  // position.
  g.view[++g.view_top] = matrix ? FromProgram(matrix) : Identity();
  g.view_position_valid = false;
}

void PopViewTransform() {
  FlushPending();
  if (g.view_top <= 0) {
    Popup("HighLevelRenderer::PopViewTransform(): Attempting to pop from empty stack.");
    return;
  }
  --g.view_top;
  g.view_position_valid = false;
}

void PushWorldTransform(const zt_matrix_t *matrix) {
  FlushPending();
  if (g.world_top >= kStackCapacity - 1) {
    Popup("HighLevelRenderer::PushWorldTransform(): Attempting to push to full stack.");
    return;
  }
  // A world push composes: the new top is the old top times the given matrix. A null matrix resets
  // the world to identity rather than leaving it unchanged.
  const Matrix next = matrix ? Multiply(g.world[g.world_top], FromProgram(matrix)) : Identity();
  g.world[++g.world_top] = next;
}

void PopWorldTransform() {
  FlushPending();
  if (g.world_top <= 0) {
    Popup("HighLevelRenderer::PopWorldTransform(): Attempting to pop from empty stack.");
    return;
  }
  --g.world_top;
}

void GetProjectionTransform(zt_matrix_t *matrix) { ToProgram(CurrentProjection(), matrix); }
void GetViewTransform(zt_matrix_t *matrix) { ToProgram(g.view[g.view_top], matrix); }
void GetWorldTransform(zt_matrix_t *matrix) { ToProgram(g.world[g.world_top], matrix); }

// The view position is the translation column of the inverse view, cached until the view stack
// changes. A singular view gives the origin. The returned pointer is internal storage that later
// calls overwrite.
const float *GetViewPosition() {
  if (!g.view_position_valid) {
    Matrix inverse;
    if (!Invert(g.view[g.view_top], inverse)) inverse = Identity();
    g.view_position[0] = inverse.m[3];
    g.view_position[1] = inverse.m[7];
    g.view_position[2] = inverse.m[11];
    g.view_position_valid = true;
  }
  return g.view_position;
}

namespace {
// Sums are done in 64 bits so a huge width cannot overflow. For example, x = -5 with width 10
// gives left 0 and right 5, while x = -20 with width 10 gives left 0 and right 0, which is empty.
Rect ClipAtZero(int x, int y, int width, int height) {
  Rect r;
  r.left = std::max(x, 0);
  r.right = int32_t(int64_t(x) + width < r.left ? r.left : int64_t(x) + width);
  r.top = std::max(y, 0);
  r.bottom = int32_t(int64_t(y) + height < r.top ? r.top : int64_t(y) + height);
  return r;
}
}  // namespace

// Unlike the transform stacks, scissor changes do not flush here; they only mark the scissor
// dirty.
void PushScissorRectangle(int x, int y, int width, int height) {
  if (g.scissor_top >= kStackCapacity - 1) {
    Popup("HighLevelRenderer::PushScissorRectangle(): Attempting to push to full stack.");
    return;
  }
  Rect r = ClipAtZero(x, y, width, height);
  if (g.scissor_top >= 0) {
    const Rect &top = g.scissor[g.scissor_top];
    // The overlap test is strict, so rectangles that only touch (top right 10, new left 10)
    // intersect to the empty Rect, which clips everything.
    if (top.left < r.right && r.left < top.right && top.top < r.bottom && r.top < top.bottom)
      r = {std::max(top.left, r.left), std::max(top.top, r.top), std::min(top.right, r.right),
           std::min(top.bottom, r.bottom)};
    else
      r = Rect{};
  }
  g.scissor[++g.scissor_top] = r;
  g.has_scissor = true;
  g.current_scissor = r;
  Mark(kDirtyScissor);
}

void PopScissorRectangle() {
  if (g.scissor_top < 0) {
    Popup("HighLevelRenderer::PopScissorRectangle(): Attempting to pop from empty stack.");
    return;
  }
  --g.scissor_top;
  g.has_scissor = g.scissor_top >= 0;
  if (g.has_scissor) g.current_scissor = g.scissor[g.scissor_top];
  Mark(kDirtyScissor);
}

// Replaces only the current scissor; the stack is untouched, so the next pop restores the stack's
// top entry, or no scissor at all.
void SetScissorRectangle(int x, int y, int width, int height) {
  g.current_scissor = ClipAtZero(x, y, width, height);
  g.has_scissor = true;
  Mark(kDirtyScissor);
}

void ClearScissorRectangle() {
  g.has_scissor = false;
  Mark(kDirtyScissor);
}

// A batch is drawn with the transform constants of the shader it was made
// with, refreshed when it is flushed: so a shader change flushes first, as a
// transform push does.
void PushShader(ShaderTool::ShaderRecord *shader) {
  FlushPending();
  if (g.shader_top >= kStackCapacity - 1) {
    Popup("HighLevelRenderer::PushShader(): Attempting to push to full stack.");
    return;
  }
  if (shader && !shader->program) shader = nullptr;  // not loaded: the default draws instead
  // A null entry stands for the default shader, here and when PopShader uncovers it.
  g.shaders[++g.shader_top] = shader;
  g.current_shader = shader ? shader : g.default_shader;
  Mark(kDirtyShader | kDirtyTextures);
}

void PopShader() {
  FlushPending();
  if (g.shader_top < 0) {
    Popup("HighLevelRenderer::PopShader(): Attempting to pop from empty stack.");
    return;
  }
  --g.shader_top;
  ShaderTool::ShaderRecord *below = g.shader_top >= 0 ? g.shaders[g.shader_top] : nullptr;
  g.current_shader = below ? below : g.default_shader;
  Mark(kDirtyShader | kDirtyTextures);
}

void SetShader(ShaderTool::ShaderRecord *shader) {
  if (shader && !shader->program) return;  // a shader that is not loaded is ignored
  FlushPending();
  g.current_shader = shader ? shader : g.default_shader;
  Mark(kDirtyShader | kDirtyTextures);
}

void PushRenderTargets(const zt_render_target_set_t *set) {
  FlushPending();
  static const zt_render_target_set_t back_buffer = {};
  // A null set is pushed as the back buffer.
  const zt_render_target_set_t &next = set ? *set : back_buffer;
  if (g.target_count >= kRenderTargetCapacity) {
    Popup("HighLevelRenderer::PushRenderTargets(): Attempting to push to full stack.");
  } else {
    UnbindTargetTextures(next);
    g.targets[g.target_count++] = next;
    g.default_projection_valid = false;
    Mark(kDirtyTargets | kDirtyScissor | kDirtyTextures);
  }
  // Runs even when the target stack is full, because PopRenderTargets always pops both transforms
  // and they must stay balanced. The projection is rebuilt for the new target's size, since the
  // push cleared the cached default.
  PushProjectionTransform(nullptr);
  PushWorldTransform(nullptr);
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  // Renderers that handle clears themselves skip this. Otherwise a 0 in actions[0][0] asks for a
  // colour clear and a 0 in actions[4][0] for a depth clear, using white and depth 1.
  if (!renderer || renderer->HandlesClears()) return;
  const bool clear_color = next.actions[0][0] == 0, clear_depth = next.actions[4][0] == 0;
  if (!clear_color && !clear_depth) return;
  // Applied first so that the clear reaches the new target and the current scissor.
  ApplyState();
  static const float white[4] = {1, 1, 1, 1};
  if (clear_color && !clear_depth)
    renderer->ClearColor(white);
  else if (clear_color)
    renderer->Clear(white, 1.0f);
  else if (!next.color[0] || next.depth)
    renderer->ClearDepth(1.0f);
}

void PopRenderTargets() {
  FlushPending();
  // The back-buffer base entry stays: the screen is always a target.
  if (g.target_count <= 1) {
    Popup("HighLevelRenderer::PopRenderTargets(): Attempting to pop from empty stack.");
  } else {
    --g.target_count;
    g.default_projection_valid = false;
    Mark(kDirtyTargets | kDirtyScissor);
  }
  // Pops in the reverse order of PushRenderTargets' two transform pushes, and even when the target
  // pop is refused.
  PopWorldTransform();
  PopProjectionTransform();
}

const zt_render_target_set_t *GetRenderTargets() { return &TopTargets(); }

void GetRenderTargetSize(int *width, int *height) {
  int w, h;
  TargetSize(w, h);
  if (width) *width = w;
  if (height) *height = h;
}

void SetDefaultProjectionParameters(float near_plane, float distance, float far_plane) {
  FlushPending();
  // distance is not checked. When a projection is pushed, its top entry is replaced by the new
  // default.
  if (!std::isfinite(near_plane) || !std::isfinite(far_plane) || !(near_plane < far_plane)) return;
  g.near_plane = near_plane;
  g.distance = distance;
  g.far_plane = far_plane;
  g.default_projection_valid = false;
  if (g.projection_top >= 0) g.projection[g.projection_top] = CurrentDefaultProjection();
}

void SetDrawDepth(float z) {
  g.draw_depth = z;
  // Also passed to the batch template, so vertices added afterwards use this depth.
  SetTemplateDepth(z);
}
float GetDrawDepth() { return g.draw_depth; }

void SetBlendMode(int mode) {
  // Modes outside ZT_BLEND_ALPHA to ZT_BLEND_MULTIPLY are ignored, and so is the current mode, to
  // avoid a needless dirty mark.
  if (mode < ZT_BLEND_ALPHA || mode > ZT_BLEND_MULTIPLY || uint32_t(mode) == g.blend) return;
  g.blend = uint32_t(mode);
  Mark(kDirtyBlend);
}
int GetBlendMode() { return int(g.blend); }

namespace {
// Rounds to the nearest byte: 0.5 gives 127.5, which rounds to 128.
uint8_t Byte(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

void SetDrawColor(float r, float g_, float b, float a) {
  const float values[4] = {r, g_, b, a};
  // Components that are not finite become 0 and the others are clamped to 0..1, for example (2,
  // NaN, 0.5, 1) becomes (1, 0, 0.5, 1).
  for (int i = 0; i < 4; ++i) g.color[i] = std::isfinite(values[i]) ? std::clamp(values[i], 0.0f, 1.0f) : 0.0f;
  g.packed_color = uint32_t(Byte(g.color[3])) << 24 | uint32_t(Byte(g.color[0])) << 16 |
                   uint32_t(Byte(g.color[1])) << 8 | Byte(g.color[2]);
  SetTemplateColor(RendererColor(g.packed_color));
}
void GetDrawColor(float color[4]) {
  if (color) memcpy(color, g.color, sizeof g.color);
}
float GetDrawAlpha() { return g.color[3]; }
void SetDrawAlpha(float alpha) { SetDrawColor(g.color[0], g.color[1], g.color[2], alpha); }
uint32_t PackedDrawColor() { return g.packed_color; }

// The swap also happens when there is no renderer. For example, 0x80FF0000 (alpha 0x80, red 0xFF)
// becomes 0x800000FF.
uint32_t RendererColor(uint32_t packed) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (renderer && !renderer->WantsRGBAVertexColors()) return packed;
  // Bytes R, G, B, A in memory: swap the first and third.
  return (packed & 0xFF00FF00u) | (packed >> 16 & 0xFFu) | (packed & 0xFFu) << 16;
}

void SetTextureFilter(int filter) {
  // Applies to unit 0 only, with the value clamped to 0..3; GetTextureFilter reads back unit 0's
  // min filter.
  const uint32_t f = uint32_t(std::clamp(filter, 0, 3));
  g.samplers[0].min = g.samplers[0].mag = f;
  g.samplers[0].mip = MipFilter(f);
  Mark(kDirtySamplers);
}
int GetTextureFilter() { return int(g.samplers[0].min); }

void SetTextureFilters(int unit, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter) {
  // Units outside 0..7 are ignored, here and in SetTextureAddress and SetTexture.
  if (unit < 0 || unit >= 8) return;
  g.samplers[unit].min = min_filter;
  g.samplers[unit].mag = mag_filter;
  g.samplers[unit].mip = MipFilter(mip_filter);
  Mark(kDirtySamplers);
}

void SetTextureAddress(int unit, uint32_t u, uint32_t v, uint32_t w) {
  if (unit < 0 || unit >= 8) return;
  g.samplers[unit].u = u;
  g.samplers[unit].v = v;
  g.samplers[unit].w = w;
  Mark(kDirtySamplers);
}

void SetRenderState(int index, uint32_t value) {
  if (index < 0 || index >= 5) return;
  g.render_states[index] = value;
  Mark(kDirtyRenderStates);
}
uint32_t GetRenderState(int index) { return index >= 0 && index < 5 ? g.render_states[index] : 0; }

void SetTexture(int unit, zt_bitmap_t *bitmap) {
  if (unit < 0 || unit >= 8) return;
  // A bitmap that is not drawable binds the white bitmap instead, or nothing if no white bitmap
  // exists.
  zt_bitmap_t *shown = IsDrawable(bitmap) ? bitmap : WhiteBitmap();
  g.textures[unit] = shown ? static_cast<ZTRenderer::Texture *>(shown->texture) : nullptr;
  Mark(kDirtyTextures);
}

bool StateDirty() { return !g.applied; }

void SetBatchTexture(ZTRenderer::Texture *texture) {
  // Setting the same texture again returns early and does not mark textures dirty.
  if (texture == g.batch_texture) return;
  g.batch_texture = texture;
  Mark(kDirtyTextures);
}

void ApplyState() {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer) return;
  if (g.dirty & kDirtyTargets) {
    const zt_render_target_set_t &top = TopTargets();
    ZTRenderer::RenderTargetSet set;
    for (int i = 0; i < 4; ++i) {
      set.color[i] = Surface(top.color[i]);
      set.face[i] = top.face[i];
    }
    set.depth = Surface(top.depth);
    renderer->SetRenderTargets(set);
    int width, height;
    TargetSize(width, height);
    renderer->SetViewport(0, 0, width, height, 0.0f, 1.0f);
  }
  if (g.dirty & (kDirtyScissor | kDirtyTargets)) ApplyScissor(*renderer);
  if (g.dirty & kDirtyShader) renderer->BindProgram(g.current_shader);
  if (g.dirty & kDirtyTextures) {
    ZTRenderer::Texture *units[8];
    memcpy(units, g.textures, sizeof units);
    // The batch texture takes unit 0 while the texture shader is current, or when the program left
    // unit 0 empty.
    if (g.batch_texture && (g.current_shader == g.texture_shader || !units[0])) units[0] = g.batch_texture;
    renderer->BindTextures(units);
  }
  // Samplers are re-sent whenever textures change as well as when the samplers themselves change.
  if (g.dirty & (kDirtySamplers | kDirtyTextures)) {
    for (int unit = 0; unit < 8; ++unit) {
      const Sampler &s = g.samplers[unit];
      renderer->SetSamplerFilter(unit, s.min, s.mag, s.mip);
      renderer->SetSamplerAddress(unit, s.u, s.v, s.w);
    }
  }
  if (g.dirty & kDirtyBlend) renderer->SetBlendMode(g.blend);
  if (g.dirty & kDirtyRenderStates) {
    renderer->SetColorWrite(g.render_states[0] != 0);
    renderer->SetCullMode(g.render_states[1]);
    renderer->SetDepthTest(g.render_states[2] != 0);
    renderer->SetDepthFunction(g.render_states[3]);
    renderer->SetDepthWrite(g.render_states[4] != 0);
  }
  g.dirty = 0;
  g.applied = true;
}

// Writes the current transforms into every 4x4 matrix constant tagged 2 to 6: world, view * world,
// projection * view * world, view, and projection * view. On renderers that flip the projection,
// its second row is negated first.
void RefreshTransformConstants(ShaderTool::ShaderRecord *shader) {
  if (!shader) return;
  Matrix projection = CurrentProjection();
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (renderer && renderer->FlipsProjection()) {
    projection.m[5] = -projection.m[5];
    projection.m[7] = -projection.m[7];
  }
  const Matrix &view = g.view[g.view_top];
  const Matrix &world = g.world[g.world_top];
  for (ShaderTool::ShaderConstantTable &table : shader->constants) {
    for (const ShaderTool::ShaderConstantEntry &entry : table.entries) {
      if (entry.shape != ShaderTool::ShaderConstantEntry::kMatrix4x4 || entry.semantic < 2 || entry.semantic > 6)
        continue;
      // An entry whose matrix would run past the end of its table's storage is skipped instead of
      // written.
      if (entry.offset + sizeof(Matrix) > table.storage.size()) continue;
      Matrix value;
      switch (entry.semantic) {
        case 2: value = world; break;
        case 3: value = Multiply(view, world); break;
        case 4: value = Multiply(projection, Multiply(view, world)); break;
        case 5: value = view; break;
        default: value = Multiply(projection, view); break;
      }
      uint8_t *stored = &table.storage[entry.offset];
      memcpy(stored, value.m, sizeof value.m);  // the renderer sends only what changed
    }
  }
}

bool IsCurrentTarget(const zt_bitmap_t *bitmap) {
  // Before ResetStacks, target_count is 0 and no bitmap counts as a target.
  if (!bitmap || g.target_count == 0) return false;
  const zt_render_target_set_t &top = TopTargets();
  for (const zt_bitmap_t *color : top.color)
    if (color == bitmap) return true;
  return top.depth == bitmap;
}

void FallBackToBackBuffer() {
  FlushPending();
  // Overwrites the top entry with the back buffer without popping, so the stack depth and the
  // later PopRenderTargets stay matched.
  if (g.target_count > 0) g.targets[g.target_count - 1] = zt_render_target_set_t{};
  g.default_projection_valid = false;
  Mark(kDirtyTargets | kDirtyScissor);
}

void UnbindTexture(ZTRenderer::Texture *texture) {
  if (!texture) return;
  for (auto &unit : g.textures)
    if (unit == texture) unit = nullptr;
  // Pending vertices sample this texture, so they are drawn before it is dropped.
  if (g.batch_texture == texture) {
    FlushPending();
    g.batch_texture = nullptr;
  }
  // The renderer may hold it too: bind nothing in its place.
  Mark(kDirtyTextures);
}

void FlushBeforeRead() { FlushPending(); }

}  // namespace ZTGraphics
