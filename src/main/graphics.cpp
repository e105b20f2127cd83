/*
 * Owns the single OpenGL renderer and the parameters it starts from. InitializeRenderer records
 * the display parameters and settings, and StartRenderer uses them both for the first start and
 * after a lost device. Each frame runs BeginRendererFrame, then optionally ClearScreen, then
 * EndRendererFrame. A failed present only sets a flag, and ApplyPendingRendererReinitialisation
 * then drops the shader programs and restarts on the saved parameters. g_ready gates the drawing
 * calls, so a renderer that failed to start is not drawn with.
 */
#include "main/graphics.h"

#include <cstdio>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "graphics/graphics.h"
#include "graphics/shader_resources.h"
#include "main/bitmap_resources.h"
#include "main/event_queue.h"
#include "main/program_config.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "renderer/platform.h"
#include "renderer/renderer_opengl.h"

namespace ZTServices {
namespace {

std::unique_ptr<ZTRenderer::RendererImplementation> g_renderer;
ZTRenderer::DisplayParameters g_parameters;
ZTRenderer::RendererSettings g_settings;
// Held here because g_settings keeps only a pointer into this string, which must stay valid for
// every StartRenderer call.
std::string g_opengl_version;
// True only while the last Initialize succeeded; a failed restart or shutdown clears it.
bool g_ready = false;
bool g_reinitialise = false;
std::string g_gpu_name;

// The first start and every restart both come through here, so the steps below suit a fresh
// context as well as one that replaced a lost one.
bool StartRenderer() {
  // An empty version is passed as null rather than as an empty text.
  g_settings.opengl_version = g_opengl_version.empty() ? nullptr : g_opengl_version.c_str();
  g_ready = g_renderer->Initialize(g_settings, g_parameters);
  if (g_ready) {
    // Translation first: the drawing core's start makes the built-in
    // shaders through the shader resources.
    ZTShaderResources::SetUpShaderTranslation();
    // After a re-initialisation: the programs the old context took with it.
    ZTShaderResources::RestoreAllPrograms();
    g_renderer->OnInitialized();
    ZTGraphics::OnRendererReady(g_parameters.width, g_parameters.height);
    ZTCore::RegisterBitmapResources();
  }
  return g_ready;
}

}  // namespace

void CreateRenderer() {
  std::unique_ptr<ZTRenderer::ContextImplementation> context = ZTRenderer::CreatePlatformContext();
  // Without a platform context g_renderer stays null, which every other call here reads as having
  // no renderer.
  if (!context) return;
  g_renderer = std::make_unique<ZTRenderer::RendererImplementationOpenGL>(std::move(context));
  ZTRenderer::SetCurrentRenderer(g_renderer.get());
}

bool HasRenderer() { return g_renderer != nullptr; }

int MaxTextureSize() { return g_renderer && g_ready ? g_renderer->GetMaxTextureSize() : 0; }

std::string SupportedResolutionsText() {
  if (!g_renderer || !g_ready) return "";
  const char *text = g_renderer->GetDisplayModesText(0);
  return text ? text : "";
}

bool InitializeRenderer(int width, int height, bool windowed, bool vsync) {
  // Resetting the whole struct keeps no field from an earlier call before the four given ones are
  // set.
  g_parameters = {};
  g_parameters.width = width;
  g_parameters.height = height;
  g_parameters.windowed = windowed;
  g_parameters.window = ZTWindow::NativeWindow();
  g_settings.swap_interval = vsync ? 1 : 0;
  const char *version = ZTCore::VariantParameter("opengl_version");
  g_opengl_version = version ? version : "";
  // The popup names the size and mode asked for, for example "(1280x720 windowed)".
  if (!StartRenderer()) {
    char text[1024];
    snprintf(text, sizeof text,
             "Unable to initialize the graphics (%dx%d %s). Please try restarting the application.\nIf that doesn't "
             "help, consider updating your display adapter driver software.\nFor more information on how to do "
             "this, please see your hardware \nmanufacturer's support page.",
             width, height, windowed ? "windowed" : "fullscreen");
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT, text, true);
    return false;
  }
  const char *device = g_renderer->GetDeviceName();
  g_gpu_name = device ? device : "";
  // The system info learns the device name only when the renderer reports one.
  if (device) ZTSystemInfo::SetGpuName(device);
  return true;
}

// True whenever no drawing should wait: with no renderer, or with one that started.
bool RendererReady() { return !g_renderer || g_ready; }
std::string GpuName() { return g_gpu_name; }

void SetRendererActive(bool active) {
  if (g_renderer && g_ready) g_renderer->SetActive(active);
}

void BeginRendererFrame() {
  if (!g_renderer || !g_ready) return;
  g_renderer->BeginFrame(nullptr, nullptr);
  ZTShaderResources::CreatePendingPrograms();
  // When the renderer does not handle clears itself, the depth buffer is cleared here to 1.0.
  if (!g_renderer->HandlesClears()) g_renderer->ClearDepth(1.0f);
  // Programs drawing with their own GL calls expect the screen bound.
  g_renderer->SetRenderTargets(ZTRenderer::RenderTargetSet{});
  g_renderer->BeginDraw();
  ZTGraphics::BeginGraphicsFrame(g_parameters.width, g_parameters.height);
}

void ClearScreen(float red, float green, float blue, float alpha) {
  if (!g_renderer || !g_ready) return;
  const float color[4] = {red, green, blue, alpha};
  g_renderer->ClearColor(color);
}

void EndRendererFrame() {
  if (!g_renderer || !g_ready) return;
  ZTGraphics::EndGraphicsFrame();
  g_renderer->EndDraw();
  // The flag defers the restart so the frame finishes on the current state.
  if (!g_renderer->Present()) {
    // A lost device: start the renderer again after this frame.
    g_reinitialise = true;
    zt_event_t event;
    ZTCore::InitEvent(&event, ZT_EVENT_DISPLAY_REINITIALISED);
    ZTCore::PostEvent(&event);
  }
}

// The flag is cleared first, so one failed present causes one restart. The drawing core and the
// shader programs are let go before the old renderer shuts down, and StartRenderer then restores
// the programs on the new context. If that restart fails, g_ready stays false and later frames
// draw nothing.
void ApplyPendingRendererReinitialisation() {
  if (!g_reinitialise || !g_renderer) return;
  g_reinitialise = false;
  ZTGraphics::OnRendererShutdown();
  ZTShaderResources::DropAllPrograms();
  g_renderer->Shutdown();
  if (!StartRenderer()) ZT_LOG(ZT_LOG_ERROR, "Renderer re-initialization failed.");
}

// The drawing core and the shaders are shut down before the current renderer is unset and
// destroyed. After this, every call here sees no renderer.
void ShutdownRenderer() {
  if (!g_renderer) return;
  ZTGraphics::OnRendererShutdown();
  ZTShaderResources::ShutdownShaders();
  ZTRenderer::SetCurrentRenderer(nullptr);
  g_renderer->Shutdown();
  g_renderer.reset();
  g_ready = false;
}

}  // namespace ZTServices
