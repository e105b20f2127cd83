// The drawing state of the program: projection, view and world transform
// stacks, scissor rectangles, shaders and render target sets, plus the
// current render state (blend mode, samplers, depth and cull settings,
// colour write, draw colour). Changes are marked dirty and applied to the
// renderer back end just before the next draw.
//
// Usage: ResetStacks() when the renderer is ready; BeginFrameState() at every
// frame start; the table's push/pop/set operations; ApplyState() before a
// draw (the batch renderer does this); RefreshTransformConstants(shader)
// before a draw that uses the shader's transform constants.
// Stack overflows and underflows change nothing and show a level-1 popup.
// Threads: main only.
#pragma once
#include <cstdint>

#include "renderer/renderer_implementation.h"
#include "zenta.h"

namespace ShaderTool {
struct ShaderRecord;
}

namespace ZTGraphics {

struct Matrix {
  float m[16];
};
Matrix Identity();
Matrix Multiply(const Matrix &a, const Matrix &b);  // rows of a times columns of b
Matrix DefaultProjection(float width, float height, float near_plane, float distance, float far_plane);

constexpr int kStackCapacity = 32;
constexpr int kRenderTargetCapacity = 31;

void ResetStacks();                         // empty stacks with their base entries
void SetScreenSize(int width, int height);  // the back buffer's size
void BeginFrameState();                     // the render state's per-frame defaults
void SetDefaultShaders(ShaderTool::ShaderRecord *default_shader);
ShaderTool::ShaderRecord *DefaultShader();
// world, view, projection and render target depths (the frame loop compares them).
void StackDepths(int depths[4]);

// Program-facing operations.
void PushProjectionTransform(const zt_matrix_t *matrix);
void PopProjectionTransform();
void PushViewTransform(const zt_matrix_t *matrix);
void PopViewTransform();
void PushWorldTransform(const zt_matrix_t *matrix);
void PopWorldTransform();
void GetProjectionTransform(zt_matrix_t *matrix);
void GetViewTransform(zt_matrix_t *matrix);
void GetWorldTransform(zt_matrix_t *matrix);
const float *GetViewPosition();
void PushScissorRectangle(int x, int y, int width, int height);
void PopScissorRectangle();
void SetScissorRectangle(int x, int y, int width, int height);
void ClearScissorRectangle();
void PushShader(ShaderTool::ShaderRecord *shader);
void PopShader();
void SetShader(ShaderTool::ShaderRecord *shader);
void PushRenderTargets(const zt_render_target_set_t *set);
void PopRenderTargets();
const zt_render_target_set_t *GetRenderTargets();
void GetRenderTargetSize(int *width, int *height);
void SetDefaultProjectionParameters(float near_plane, float distance, float far_plane);
void SetDrawDepth(float z);
float GetDrawDepth();

void SetBlendMode(int mode);
int GetBlendMode();
void SetDrawColor(float r, float g, float b, float a);
void GetDrawColor(float color[4]);
float GetDrawAlpha();
void SetDrawAlpha(float alpha);
uint32_t PackedDrawColor();  // A << 24 | R << 16 | G << 8 | B
void SetTextureFilter(int filter);
int GetTextureFilter();
void SetTextureFilters(int unit, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter);
void SetTextureAddress(int unit, uint32_t u, uint32_t v, uint32_t w);
void SetRenderState(int index, uint32_t value);
uint32_t GetRenderState(int index);
void SetTexture(int unit, zt_bitmap_t *bitmap);

// For the batch renderer.
bool StateDirty();
void SetBatchTexture(ZTRenderer::Texture *texture);  // unit 0 of the texture shader
void ApplyState();
void RefreshTransformConstants(ShaderTool::ShaderRecord *shader);
ShaderTool::ShaderRecord *CurrentShader();
// The colour bytes of a packed colour in the order the renderer wants.
uint32_t RendererColor(uint32_t packed);

// For the bitmap table.
bool IsCurrentTarget(const zt_bitmap_t *bitmap);
void FallBackToBackBuffer();
void UnbindTexture(ZTRenderer::Texture *texture);
void FlushBeforeRead();

}  // namespace ZTGraphics
