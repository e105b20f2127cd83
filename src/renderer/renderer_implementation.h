// The two seams of the renderer back end: RendererImplementation, which
// everything above the back end draws through, and ContextImplementation,
// the window-system half it owns (pixel formats, contexts, displays, swap
// interval, presenting). Operations are declared in slot order; the
// "reserved" slots keep their place and do nothing on this platform.
//
// Usage, start-up: SetCurrentRenderer(CreateOpenGLRenderer(...)); GetName;
// Initialize; OnInitialized; UsesRGBAPixelOrder / WantsRGBAVertexColors read
// once. One frame: BeginFrame; ClearDepth(1.0) unless HandlesClears;
// BeginDraw; state setters and draws; EndDraw; Present (false: device lost).
// Shutdown: Shutdown, then delete; Initialize may run again after Shutdown.
// Underneath: OpenGL through a WGL context in the product; host builds have
// no context of their own (tests supply one).
// Threads: main only; GetThreadingSupport says what else may run elsewhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/renderer_types.h"

namespace ShaderTool {
// Forward declarations are enough because this header only uses these types through pointers and
// references.
struct ShaderRecord;
struct ShaderDescription;
struct ShaderCodeSet;
}  // namespace ShaderTool

namespace ZTRenderer {

// Polymorphic base with a virtual destructor, so a back end can delete its own texture type
// through a Texture pointer, as DestroyTexture receives it.
class Texture {
 public:
  virtual ~Texture() = default;
};

// Opaque vertex and index buffers; the caller keeps count, usage and format.
class Buffer {
 public:
  virtual ~Buffer() = default;
};

// Create and Destroy are pure, so every platform context must define them; every other slot has a
// base body in renderer_implementation.cpp. The trailing numbers give the virtual order, and
// inserting or reordering members would shift every slot after them.
class ContextImplementation {
 public:
  virtual ~ContextImplementation();                                                // 0
  virtual void SetActive(bool active);                                             // 1
  virtual bool SetDisplayMode(int display, int width, int height, bool windowed);  // 2
  virtual uint32_t GetDefaultFramebuffer();                                        // 3
  virtual int GetDisplayCount();                                                   // 4
  virtual void GetDisplaySize(int display, int &width, int &height);               // 5
  // Resolves a GL entry point by name; the base answers null for every name.
  virtual void *GetFunction(const char *name);                                     // 6
  virtual std::vector<DisplayMode> GetDisplayModes(int display);                   // 7
  // Both Create and Destroy are pure virtual, and Create receives a version index as well as the
  // window.
  virtual bool Create(void *window, void *reserved, int first_version_index) = 0;  // 8
  virtual void OnWindowResized(const DisplayParameters &parameters);               // 9
  virtual bool IsDisplayModeSupported(int display, int width, int height);         // 10
  virtual void SetSwapInterval(int interval);                                      // 11
  virtual void Destroy() = 0;                                                      // 12
  virtual bool Present();                                                          // 13

  // Starts at 0; Create takes a parameter of the same name.
  int32_t first_version_index = 0;
  bool created = false;
  // When set, the renderer decides IsDisplayModeSupported from the mode list.
  bool enumerates_modes_itself = false;
  // What the base answers for GetDisplaySize: the desktop at start-up.
  int32_t desktop_width = 0, desktop_height = 0;
};

// Most slots are pure. HandlesClears, the three compressed-image slots and Reserved77 to
// Reserved88 have base bodies, while Reserved52, Reserved53, Reserved72 and Reserved73 stay pure,
// so each renderer must still define those four.
class RendererImplementation {
 public:
  virtual ~RendererImplementation();                                                                     // 0
  virtual uint32_t GetThreadingSupport() = 0;                                                            // 1
  virtual int GetMaxTextureSize() = 0;                                                                   // 2
  virtual uint32_t GetFeatures() = 0;                                                                    // 3
  virtual const char *GetName(int width, int height) = 0;                                                // 4
  virtual const char *GetDeviceName() = 0;                                                               // 5
  virtual bool IsDisplayModeSupported(int display, int width, int height) = 0;                           // 6
  virtual int GetDisplayCount() = 0;                                                                     // 7
  virtual void GetDisplaySize(int display, int &width, int &height) = 0;                                 // 8
  virtual std::vector<DisplayMode> GetDisplayModes(int display) = 0;                                     // 9
  // An override can keep its answer in modes_text_ and return its c_str(), which stays valid until
  // that string is next assigned.
  virtual const char *GetDisplayModesText(int display) = 0;                                              // 10
  virtual bool UsesRGBAPixelOrder() = 0;                                                                 // 11
  virtual bool WantsRGBAVertexColors() = 0;                                                              // 12
  virtual bool KeepsNonPowerOfTwoSize(int width, int height) = 0;                                        // 13
  virtual bool FlipsProjection() = 0;                                                                    // 14
  virtual bool Initialize(const RendererSettings &settings, const DisplayParameters &parameters) = 0;    // 15
  virtual void OnInitialized() = 0;                                                                      // 16
  virtual bool SetDisplayMode(int display, int width, int height, bool windowed) = 0;                    // 17
  // Initialize may run again after this, so a renderer must leave itself ready to start over.
  virtual void Shutdown() = 0;                                                                           // 18
  virtual void SetViewport(int x, int y, int width, int height, float near_depth, float far_depth) = 0;  // 19
  virtual void SetActive(bool active) = 0;                                                               // 20
  // Not pure; the base answers false.
  virtual bool HandlesClears();                                                                          // 21
  virtual bool SetRenderTargets(const RenderTargetSet &set) = 0;                                         // 22
  virtual bool ReadRenderTargetPixels(BitmapSurface &bitmap) = 0;                                        // 23
  virtual void *LoadCompressedImage(void *file);                                                         // 24
  virtual const char *GetCompressedImageExtension();                                                     // 25
  virtual bool IsTextureFormatSupported(uint32_t format, bool render_target) = 0;                        // 26
  // Returns the pixel pointer and reports the row pitch through the pitch reference;
  // EndBitmapUpload closes the upload, and discard is passed along with the bitmap.
  virtual uint32_t *BeginBitmapUpload(BitmapSurface &bitmap, int width, int height, int &pitch) = 0;     // 27
  virtual bool EndBitmapUpload(BitmapSurface &bitmap, bool discard) = 0;                                 // 28
  virtual bool LoadCompressedBitmap(BitmapSurface &bitmap, void *image);                                 // 29
  virtual bool CreateTexture(BitmapSurface &bitmap) = 0;                                                 // 30
  virtual void DestroyTexture(Texture *texture) = 0;                                                     // 31
  virtual int GetShaderTargetVariant() = 0;                                                              // 32
  virtual uint32_t GetShaderTarget() = 0;                                                                // 33
  virtual ShaderTool::ShaderRecord *CreateDefaultShader() = 0;                                           // 34
  virtual ShaderTool::ShaderRecord *CreateDistanceFieldShader() = 0;                                     // 35
  // Builds the program for a shader record from its description and the two source texts;
  // DestroyProgram and BindProgram work on the same record.
  virtual bool CreateProgram(ShaderTool::ShaderRecord &shader, const ShaderTool::ShaderDescription &description,
                             const char *vertex_source, const char *pixel_source) = 0;                         // 36
  virtual void DestroyProgram(ShaderTool::ShaderRecord &shader) = 0;                                           // 37
  virtual void BindProgram(ShaderTool::ShaderRecord *shader) = 0;                                              // 38
  virtual bool IsProgramUsable(const ShaderTool::ShaderDescription &description) = 0;                          // 39
  virtual void BeginFrame(void *reserved0, void *reserved1) = 0;                                               // 40
  virtual void BeginDraw() = 0;                                                                                // 41
  virtual void EndDraw() = 0;                                                                                  // 42
  virtual bool Present() = 0;                                                                                  // 43
  virtual void Clear(const float color[4], float depth) = 0;                                                   // 44
  virtual void ClearColor(const float color[4]) = 0;                                                           // 45
  virtual void ClearDepth(float depth) = 0;                                                                    // 46
  virtual bool EnableScissor(int x, int y, int width, int height) = 0;                                         // 47
  virtual void DisableScissor() = 0;                                                                           // 48
  virtual void SetBlendMode(uint32_t mode) = 0;                                                                // 49
  virtual void SetSamplerFilter(int unit, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter) = 0;  // 50
  virtual void SetSamplerAddress(int unit, uint32_t u, uint32_t v, uint32_t w) = 0;                            // 51
  virtual void Reserved52() = 0;                                                                               // 52
  virtual void Reserved53() = 0;                                                                               // 53
  virtual void SetDepthTest(bool enabled) = 0;                                                                 // 54
  virtual void SetDepthFunction(uint32_t function) = 0;                                                        // 55
  virtual void SetDepthWrite(bool enabled) = 0;                                                                // 56
  virtual void SetColorWrite(bool enabled) = 0;                                                                // 57
  virtual void SetCullMode(uint32_t mode) = 0;                                                                 // 58
  // The [8] in a parameter decays to a pointer, so the compiler does not check the length; the
  // declaration expects eight entries.
  virtual void BindTextures(Texture *const textures[8]) = 0;                                                   // 59
  // Takes a triangle count rather than an index count, alongside the vertex count of the vertex
  // buffer.
  virtual void DrawIndexedTriangles(Buffer *vertices, int vertex_count, Buffer *indices, int triangles) = 0;   // 60
  virtual void DrawIndexedLines(Buffer *vertices, Buffer *indices, int lines) = 0;                             // 61
  virtual void DrawIndexedTrianglesInstanced(Buffer *vertices, int vertex_count, Buffer *indices, int triangles,
                                             int instances) = 0;                                         // 62
  // Paired with CreateVertexBuffer and CreateIndexBuffer, whose last argument is the initial data.
  virtual bool CreatesBuffersWithData() = 0;                                                             // 63
  virtual Buffer *CreateVertexBuffer(uint32_t format, int count, uint32_t usage, const void *data) = 0;  // 64
  virtual void DestroyVertexBuffer(Buffer *buffer) = 0;                                                  // 65
  // Map and Unmap go in pairs on the same buffer, with separate pairs for vertex and index
  // buffers.
  virtual void *MapVertexBuffer(Buffer *buffer) = 0;                                                     // 66
  virtual void UnmapVertexBuffer(Buffer *buffer) = 0;                                                    // 67
  virtual Buffer *CreateIndexBuffer(int count, uint32_t usage, const void *data) = 0;                    // 68
  virtual void DestroyIndexBuffer(Buffer *buffer) = 0;                                                   // 69
  virtual void *MapIndexBuffer(Buffer *buffer) = 0;                                                      // 70
  virtual void UnmapIndexBuffer(Buffer *buffer) = 0;                                                     // 71
  virtual bool Reserved72() = 0;                                                                         // 72
  virtual void Reserved73(float value) = 0;                                                              // 73
  virtual void SetSwapInterval(int interval) = 0;                                                        // 74
  virtual void SetBitmapSubRectangle(BitmapSurface &bitmap, int x, int y, int width, int height) = 0;    // 75
  virtual bool ResetsStateOnPresent() = 0;                                                               // 76
  // The slots from here to Reserved88 have base bodies, so a renderer may leave them alone.
  virtual intptr_t Reserved77(void *pointer, intptr_t a, intptr_t b, intptr_t c);                        // 77
  virtual void Reserved78(intptr_t a, intptr_t b, intptr_t c);                                           // 78
  virtual void Reserved79(intptr_t a, intptr_t b, intptr_t c);                                           // 79
  virtual void Reserved80(intptr_t a, intptr_t b, intptr_t c);                                           // 80
  virtual bool Reserved81(intptr_t a, intptr_t b, intptr_t c);                                           // 81
  virtual intptr_t Reserved82(void *pointer, intptr_t a, intptr_t b);                                    // 82
  virtual void Reserved83();                                                                             // 83
  virtual void Reserved84();                                                                             // 84
  virtual void Reserved85();                                                                             // 85
  virtual void Reserved86();                                                                             // 86
  virtual bool Reserved87(uint8_t flag, intptr_t a, intptr_t b);                                         // 87
  virtual void Reserved88(void *pointer);                                                                // 88

 protected:
  // Protected so that derived renderers can keep the text that GetDisplayModesText returns.
  std::string modes_text_;  // what GetDisplayModesText last answered
};

// "%ix%i" per mode, sorted by width then height, joined by ","; empty when
// there are no modes (the caller answers null then).
std::string DisplayModesText(std::vector<DisplayMode> modes);

// How a renderer turns a built-in shader (its Shader XML text and the code
// for its target) into a loaded shader. The shader resources install it
// when shader translation is set up; until then built-ins are not made.
using ShaderFromMemoryFunction = ShaderTool::ShaderRecord *(*)(const char *name, const char *shader_xml,
                                                               const ShaderTool::ShaderCodeSet &code);
// Stores one process-wide pointer: a later call replaces the earlier one, and passing null makes
// CreateBuiltInShader return null again without a log line.
void SetShaderFromMemoryFunction(ShaderFromMemoryFunction function);
// A built-in shader from tables of translated-code entries ("TARGET,LEVEL,\n"
// then code), looked up for the target and level given. Null (after a log
// line) when the tables hold no code for them or no function is installed.
ShaderTool::ShaderRecord *CreateBuiltInShader(const char *name, const char *shader_xml,
                                              const std::vector<const char *> &vertex_code,
                                              const std::vector<const char *> &pixel_code, uint32_t target,
                                              uint32_t level);

// The process-wide renderer; null until start-up makes it.
RendererImplementation *CurrentRenderer();
// Stores the pointer only; deleting the renderer is left to the caller, and CurrentRenderer keeps
// answering the old pointer until this is called again.
void SetCurrentRenderer(RendererImplementation *renderer);

}  // namespace ZTRenderer
