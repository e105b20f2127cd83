/*
 * Gives the default behaviour behind the virtual slots of both back-end interfaces, plus the
 * process-wide renderer pointer and the path for making built-in shaders. The base context answers
 * as one display sized by its desktop fields, loads no entry points and reports success from
 * Present, while the renderer's optional slots answer "not handled" or zero. CreateBuiltInShader
 * works only after SetShaderFromMemoryFunction has installed a loader: it picks the translated
 * code for a target and level, then hands that code to the loader.
 */
#include "renderer/renderer_implementation.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/log.h"
#include "shadertool/shader_records.h"
#include "shadertool/shader_targets.h"

namespace ZTRenderer {
namespace {
// Not owned: SetCurrentRenderer only stores the pointer and never deletes the one it replaces.
RendererImplementation *g_current = nullptr;
ShaderFromMemoryFunction g_shader_from_memory = nullptr;
}  // namespace

ContextImplementation::~ContextImplementation() = default;
void ContextImplementation::SetActive(bool) {}
// By default the context changes no display mode, so the request reports failure.
bool ContextImplementation::SetDisplayMode(int, int, int, bool) { return false; }
uint32_t ContextImplementation::GetDefaultFramebuffer() { return 0; }
int ContextImplementation::GetDisplayCount() { return 1; }
// Ignores the display index and answers the desktop fields, which stay 0 by 0 until something sets
// them.
void ContextImplementation::GetDisplaySize(int, int &width, int &height) {
  width = desktop_width;
  height = desktop_height;
}
// With this default every member of Functions stays null, because no name resolves to an entry
// point.
void *ContextImplementation::GetFunction(const char *) { return nullptr; }
std::vector<DisplayMode> ContextImplementation::GetDisplayModes(int) { return {}; }
void ContextImplementation::OnWindowResized(const DisplayParameters &) {}
bool ContextImplementation::IsDisplayModeSupported(int, int, int) { return false; }
void ContextImplementation::SetSwapInterval(int) {}
// The base has nothing to show; a successful present keeps the device.
bool ContextImplementation::Present() { return true; }

RendererImplementation::~RendererImplementation() = default;
// Answering false tells the caller to issue ClearDepth itself each frame.
bool RendererImplementation::HandlesClears() { return false; }
void *RendererImplementation::LoadCompressedImage(void *) { return nullptr; }
const char *RendererImplementation::GetCompressedImageExtension() { return nullptr; }
bool RendererImplementation::LoadCompressedBitmap(BitmapSurface &, void *) { return false; }
// Every reserved slot defined here returns 0 or false, or does nothing.
intptr_t RendererImplementation::Reserved77(void *, intptr_t, intptr_t, intptr_t) { return 0; }
void RendererImplementation::Reserved78(intptr_t, intptr_t, intptr_t) {}
void RendererImplementation::Reserved79(intptr_t, intptr_t, intptr_t) {}
void RendererImplementation::Reserved80(intptr_t, intptr_t, intptr_t) {}
bool RendererImplementation::Reserved81(intptr_t, intptr_t, intptr_t) { return false; }
intptr_t RendererImplementation::Reserved82(void *, intptr_t, intptr_t) { return 0; }
void RendererImplementation::Reserved83() {}
void RendererImplementation::Reserved84() {}
void RendererImplementation::Reserved85() {}
void RendererImplementation::Reserved86() {}
bool RendererImplementation::Reserved87(uint8_t, intptr_t, intptr_t) { return false; }
void RendererImplementation::Reserved88(void *) {}

// Takes the list by value, so sorting leaves the caller's copy untouched. Example: {1920x1080,
// 800x600, 800x480} gives "800x480,800x600,1920x1080"; duplicate modes are kept.
std::string DisplayModesText(std::vector<DisplayMode> modes) {
  std::sort(modes.begin(), modes.end(), [](const DisplayMode &a, const DisplayMode &b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  std::string text;
  // Two 32-bit ints need at most 11 characters each, so "%ix%i" fits in 23 characters plus the
  // terminator; snprintf would truncate rather than overrun.
  char item[32];
  for (const DisplayMode &mode : modes) {
    snprintf(item, sizeof item, "%ix%i", mode.width, mode.height);
    // The comma goes before every item except the first, so the text never starts or ends with
    // one.
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

RendererImplementation *CurrentRenderer() { return g_current; }
void SetCurrentRenderer(RendererImplementation *renderer) { g_current = renderer; }

void SetShaderFromMemoryFunction(ShaderFromMemoryFunction function) { g_shader_from_memory = function; }

ShaderTool::ShaderRecord *CreateBuiltInShader(const char *name, const char *shader_xml,
                                              const std::vector<const char *> &vertex_code,
                                              const std::vector<const char *> &pixel_code, uint32_t target,
                                              uint32_t level) {
  // No loader installed: return null without a log line.
  if (!g_shader_from_memory) return nullptr;
  ShaderTool::ShaderCodeSet code;
  // Fills code with the vertex and pixel entries that match target and level; a miss is logged
  // with the shader name and target name.
  if (!ShaderTool::FindTranslatedCodeSet(vertex_code, pixel_code, target, level, code)) {
    ZT_LOG(ZT_LOG_ERROR, "Shader '%s' does not have required code generated, maybe it is not targeted for '%s'?", name,
           ShaderTool::TargetName(target));
    return nullptr;
  }
  return g_shader_from_memory(name, shader_xml, code);
}

}  // namespace ZTRenderer
