/*
 * Ties the graphics subsystem to the renderer's life and to each frame. OnRendererReady builds the
 * built-in shaders, batch buffers and white bitmap, then restores bitmaps and resets the stacks.
 * The per-frame steps reset drawing state at the start, and at the end flush the batch and send
 * queued uploads. OnRendererShutdown tears these down again. g_ready gates every step, so calls
 * made before the renderer is ready, or after it shuts down, do nothing.
 */
#include <chrono>
#include <cstring>

#include "diagnostics/log.h"
#include "graphics/batch_renderer.h"
#include "graphics/bitmap_table.h"
#include "graphics/graphics.h"
#include "graphics/graphics_shader_slots.h"
#include "graphics/high_level_renderer.h"
#include "graphics/shader_resources.h"
#include "renderer/builtin_shaders.h"
#include "renderer/renderer_implementation.h"

namespace ZTGraphics {
namespace {

bool g_ready = false;
ShaderTool::ShaderRecord *g_default_shader = nullptr;
ShaderTool::ShaderRecord *g_distance_field_shader = nullptr;

// If a white bitmap already exists, as after the renderer is made again, the same record is
// refilled and refreshed instead of a second one being created.
void MakeWhiteBitmap() {
  zt_bitmap_parameters_t parameters = {};
  parameters.format = ZT_TEXTURE_FORMAT_RGBA8;
  parameters.type = ZT_TEXTURE_TYPE_2D;
  parameters.mip_levels = 1;
  parameters.width = parameters.height = 16;
  parameters.depth = 1;
  zt_bitmap_t *white = WhiteBitmap();
  if (!white) white = CreateBitmap("WHITE_TEXTURE", &parameters);
  if (!white) return;
  // Every byte 255 makes each pixel opaque white; for the 16 by 16 bitmap this fills 16 * 16 * 4 =
  // 1024 bytes.
  if (white->pixels) memset(white->pixels, 255, size_t(white->pixel_width) * size_t(white->pixel_height) * 4);
  RefreshBitmap(white);
  SetWhiteBitmap(white);
}

}  // namespace

void InitializeGraphicsResources() { InitializeBitmapTable(); }

void OnRendererReady(int width, int height) {
  ZTRenderer::RendererImplementation *renderer = ZTRenderer::CurrentRenderer();
  if (!renderer) return;
  // A shader's texture named by its source file is an ordinary bitmap.
  ZTShaderResources::SetBitmapFinder([](const char *name) -> void * { return GetBitmap(name); });
  renderer->BeginFrame(nullptr, nullptr);
  g_default_shader = renderer->CreateDefaultShader();
  g_distance_field_shader = renderer->CreateDistanceFieldShader();
  RegisterBuiltinShaders(g_default_shader, g_distance_field_shader);
  SetScreenSize(width, height);
  CreateBatchBuffers();
  MakeWhiteBitmap();
  // Runs after the white bitmap exists, so bitmaps restored here can fall back to it when they are
  // bound.
  RestoreAllBitmaps();
  ResetStacks();
  // Must come before BeginFrameState, which copies the default shader into the current and texture
  // shader slots; in the other order both would stay null until the next frame.
  SetDefaultShaders(g_default_shader);
  BeginFrameState();
  renderer->SetViewport(0, 0, width, height, 0.0f, 1.0f);
  const float black[4] = {0, 0, 0, 1};
  renderer->ClearColor(black);
  g_ready = true;
}

void OnRendererShutdown() {
  // Clearing the flag first makes a second call a no-op and stops the frame steps from touching
  // buffers that are being destroyed.
  if (!g_ready) return;
  g_ready = false;
  // Pending batched vertices are drawn before the batch buffers they live in are destroyed.
  Flush();
  ServiceBufferQueues();
  DestroyBatchBuffers();
  ShutdownBitmapTable();
  RegisterBuiltinShaders(nullptr, nullptr);
  SetDefaultShaders(nullptr);
  // The built-ins belong to the renderer's shader owner (the shader
  // resources in the engine), which releases them after this.
  g_default_shader = g_distance_field_shader = nullptr;
}

void BeginGraphicsFrame(int width, int height) {
  if (!g_ready) return;
  SetScreenSize(width, height);
  BeginFrameState();
}

void EndGraphicsFrame() {
  if (!g_ready) return;
  Flush();
  // Only the queued uploads are timed; the Flush above is not counted toward the 200 ms warning.
  const auto start = std::chrono::steady_clock::now();
  ServiceBufferQueues();
  CreateQueuedTextures();
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (spent > 200) ZT_LOG(ZT_LOG_WARNING, "Spent %i ms uploading resources to renderer!", int(spent));
}

void GraphicsStackDepths(int depths[4]) { StackDepths(depths); }
bool IsGraphicsReady() { return g_ready; }

}  // namespace ZTGraphics
