// The OpenGL back end: OpenGL 2.1 to 4.4 through a ContextImplementation
// that creates the context and resolves every entry point by name. Every
// state setter, binding and sampler parameter is cached and reaches GL only
// when its value changes; destroying an object forgets the cache entries
// that name it (GL hands names out again).
//
// Usage: RendererImplementationOpenGL renderer(context); renderer.Initialize
// (settings, display); ... per frame BeginFrame/ClearDepth/draws/Present ...;
// renderer.Shutdown(). Textures: CreateTexture (empty, render targets) or
// BeginBitmapUpload/EndBitmapUpload (pixels); DestroyTexture. Buffers:
// Create*, Map*, write, Unmap*, Draw*, Destroy*.
// Underneath: WGL in the product; host tests hand it a recording context.
// Threads: main only (GetThreadingSupport is 0).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "renderer/gl_api.h"
#include "renderer/renderer_implementation.h"

namespace ZTGL {

// A texture as the back end keeps it, with the sampler state last set on it.
class Texture : public ZTRenderer::Texture {
 public:
  GLuint name = 0;
  uint32_t anisotropy = 1;
  GLenum min_filter = GL_LINEAR, mag_filter = GL_LINEAR, mip_filter = GL_LINEAR;
  GLenum address_s = GL_CLAMP_TO_EDGE, address_t = GL_CLAMP_TO_EDGE, address_r = GL_CLAMP_TO_EDGE;
  uint32_t type = ZT_TEXTURE_TYPE_2D;
  bool mipmaps_up_to_date = true;
  bool has_mip_levels = false;
  bool non_power_of_two = false;
};

// A vertex or index buffer: GL name, CPU shadow or mapped memory, layout.
class Buffer : public ZTRenderer::Buffer {
 public:
  void *pointer = nullptr;  // mapped memory or the shadow
  size_t size = 0;
  GLuint name = 0;
  bool vertex = false;
  uint32_t format = 0;
  std::vector<ZTRenderer::VertexAttribute> layout;
  uint32_t stride = 0;
  GLuint last_element_buffer = 0;  // bound with this buffer's vertex array object
  GLuint vertex_array = 0;
  std::vector<uint8_t> shadow;
};

// A linked program: what the shader record's `program` points to.
struct Program {
  GLuint name = 0;
  GLint viewport_location = -1;           // "_const_viewport_dimensions", -1 when not declared
  std::vector<GLint> constant_locations;  // vertex constants, then pixel constants
  // The vertex and pixel constant storage as last sent; empty before the first draw.
  std::vector<uint8_t> uploaded[2];
};

// One row of the version table.
struct Version {
  int major, minor, glsl_major, glsl_minor;
};
constexpr int kVersionCount = 10;
extern const Version kVersions[kVersionCount];
// The version table index named by an "opengl_version" value ("3.1"), or -1
// for anything else (no '.', empty parts, not digits, over 15 characters,
// not in the table).
int VersionIndexFromText(const char *text);
// Whether `name` is one whole space-separated token of `list`.
bool HasExtension(const std::string &list, const char *name);

enum Feature : uint32_t {
  kAnisotropicFiltering = 1,
  kBufferMapping = 2,
  kDebugCallback = 4,
  kImmutableBuffers = 8,
  kImmutableTextures = 16,
  kInstancedDrawing = 32,
  kMaxMipLevel = 64,
  kMultipleRenderTargets = 128,
  kNonPowerOfTwoAddressing = 256,
  kUniformBuffers = 512,
  kVertexArrayObjects = 1024,
  kBgraVertexFormat = 2048,
};

}  // namespace ZTGL

namespace ZTRenderer {

class RendererImplementationOpenGL : public RendererImplementation {
 public:
  // Takes ownership of the context.
  explicit RendererImplementationOpenGL(std::unique_ptr<ContextImplementation> context);
  ~RendererImplementationOpenGL() override;

  uint32_t GetThreadingSupport() override { return 0; }
  int GetMaxTextureSize() override { return max_texture_size_; }
  uint32_t GetFeatures() override;
  const char *GetName(int, int) override { return "OpenGL"; }
  const char *GetDeviceName() override { return device_name_.c_str(); }
  bool IsDisplayModeSupported(int display, int width, int height) override;
  int GetDisplayCount() override { return context_->GetDisplayCount(); }
  void GetDisplaySize(int display, int &width, int &height) override;
  std::vector<DisplayMode> GetDisplayModes(int display) override { return context_->GetDisplayModes(display); }
  const char *GetDisplayModesText(int display) override;
  bool UsesRGBAPixelOrder() override { return true; }
  bool WantsRGBAVertexColors() override { return false; }
  bool KeepsNonPowerOfTwoSize(int, int) override { return true; }
  bool FlipsProjection() override { return false; }
  bool Initialize(const RendererSettings &settings, const DisplayParameters &parameters) override;
  void OnInitialized() override {}
  bool SetDisplayMode(int display, int width, int height, bool windowed) override;
  void Shutdown() override;
  void SetViewport(int x, int y, int width, int height, float near_depth, float far_depth) override;
  void SetActive(bool active) override { context_->SetActive(active); }
  bool SetRenderTargets(const RenderTargetSet &set) override;
  bool ReadRenderTargetPixels(BitmapSurface &bitmap) override;
  bool IsTextureFormatSupported(uint32_t format, bool render_target) override;
  uint32_t *BeginBitmapUpload(BitmapSurface &bitmap, int width, int height, int &pitch) override;
  bool EndBitmapUpload(BitmapSurface &bitmap, bool discard) override;
  bool CreateTexture(BitmapSurface &bitmap) override;
  void DestroyTexture(Texture *texture) override;
  int GetShaderTargetVariant() override { return 0; }
  uint32_t GetShaderTarget() override { return shader_target_; }
  ShaderTool::ShaderRecord *CreateDefaultShader() override;
  ShaderTool::ShaderRecord *CreateDistanceFieldShader() override;
  bool CreateProgram(ShaderTool::ShaderRecord &shader, const ShaderTool::ShaderDescription &description,
                     const char *vertex_source, const char *pixel_source) override;
  void DestroyProgram(ShaderTool::ShaderRecord &shader) override;
  void BindProgram(ShaderTool::ShaderRecord *shader) override;
  bool IsProgramUsable(const ShaderTool::ShaderDescription &description) override;
  void BeginFrame(void *, void *) override {}
  void BeginDraw() override {}
  void EndDraw() override {}
  bool Present() override;
  void Clear(const float color[4], float depth) override;
  void ClearColor(const float color[4]) override;
  void ClearDepth(float depth) override;
  bool EnableScissor(int x, int y, int width, int height) override;
  void DisableScissor() override;
  void SetBlendMode(uint32_t mode) override;
  void SetSamplerFilter(int unit, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter) override;
  void SetSamplerAddress(int unit, uint32_t u, uint32_t v, uint32_t w) override;
  void Reserved52() override {}
  void Reserved53() override {}
  void SetDepthTest(bool enabled) override;
  void SetDepthFunction(uint32_t function) override;
  void SetDepthWrite(bool enabled) override;
  void SetColorWrite(bool enabled) override;
  void SetCullMode(uint32_t mode) override;
  void BindTextures(Texture *const textures[8]) override;
  void DrawIndexedTriangles(Buffer *vertices, int vertex_count, Buffer *indices, int triangles) override;
  void DrawIndexedLines(Buffer *vertices, Buffer *indices, int lines) override;
  void DrawIndexedTrianglesInstanced(Buffer *vertices, int vertex_count, Buffer *indices, int triangles,
                                     int instances) override;
  bool CreatesBuffersWithData() override { return false; }
  Buffer *CreateVertexBuffer(uint32_t format, int count, uint32_t usage, const void *data) override;
  void DestroyVertexBuffer(Buffer *buffer) override { DestroyBuffer(buffer); }
  void *MapVertexBuffer(Buffer *buffer) override { return MapBuffer(buffer); }
  void UnmapVertexBuffer(Buffer *buffer) override { UnmapBuffer(buffer); }
  Buffer *CreateIndexBuffer(int count, uint32_t usage, const void *data) override;
  void DestroyIndexBuffer(Buffer *buffer) override { DestroyBuffer(buffer); }
  void *MapIndexBuffer(Buffer *buffer) override { return MapBuffer(buffer); }
  void UnmapIndexBuffer(Buffer *buffer) override { UnmapBuffer(buffer); }
  bool Reserved72() override { return false; }
  void Reserved73(float) override {}
  void SetSwapInterval(int interval) override { context_->SetSwapInterval(interval); }
  void SetBitmapSubRectangle(BitmapSurface &bitmap, int x, int y, int width, int height) override {
    SetSubRectangle(bitmap, x, y, width, height);
  }
  bool ResetsStateOnPresent() override { return true; }

  // What start-up chose, for the log and the tests.
  int Major() const { return major_; }
  int Minor() const { return minor_; }
  int GlslMajor() const { return glsl_major_; }
  int GlslMinor() const { return glsl_minor_; }
  uint32_t FeatureBits() const { return features_; }
  const std::string &ShaderHeader() const { return shader_header_; }
  ContextImplementation &Context() { return *context_; }

 private:
  struct SamplerUnit {
    uint32_t anisotropy = 1;
    ZTGL::GLenum mag = ZTGL::GL_LINEAR, min = ZTGL::GL_LINEAR, min_mips = ZTGL::GL_LINEAR_MIPMAP_LINEAR;
    ZTGL::GLenum u = ZTGL::GL_CLAMP_TO_EDGE, v = ZTGL::GL_CLAMP_TO_EDGE, w = ZTGL::GL_CLAMP_TO_EDGE;
  };
  struct Attachment {
    ZTGL::Texture *texture = nullptr;
    int face = 0;
  };

  bool SelectVersion(int override_index);
  bool LoadFunctions();
  bool LoadGroup(ZTGL::Group group, const char *suffix);
  void ResetStateCache();
  void BindFramebuffer(ZTGL::GLuint name);
  void BindVertexArray(ZTGL::GLuint name);
  void BindArrayBuffer(ZTGL::GLuint name);
  void SetActiveUnit(int unit);
  void EnableCap(ZTGL::GLenum cap, bool &cached, bool enabled);
  bool CreateTextureObject(BitmapSurface &bitmap, int width, int height, uint32_t format, int levels,
                           const uint32_t *pixels);
  void Upload(ZTGL::Texture &texture, uint32_t format, int width, int height, int levels, int data_width,
              int data_height, const void *data);
  ZTGL::GLuint CompileStage(ZTGL::GLenum stage, const char *source);
  std::string InfoLog(ZTGL::GLuint object, bool program);
  bool PrepareDraw(ZTGL::Buffer *vertices, ZTGL::Buffer *indices);
  void SetAttributePointers(const ZTGL::Buffer &buffer);
  void ApplySamplers();
  void UploadConstants(ZTGL::Program &program, const ShaderTool::ShaderRecord &shader);
  ZTGL::Buffer *CreateBuffer(bool vertex, uint32_t format, int count, uint32_t usage);
  void DestroyBuffer(Buffer *buffer);
  void *MapBuffer(Buffer *buffer);
  void UnmapBuffer(Buffer *buffer);
  void BindBufferForWrite(ZTGL::Buffer &buffer);
  void ForgetFramebufferTexture(ZTGL::Texture *texture);

  std::unique_ptr<ContextImplementation> context_;
  ZTGL::Functions gl_;
  DisplayParameters display_;
  std::string device_name_;
  std::string shader_header_;
  int override_index_ = -1;
  int driver_major_ = 0, driver_minor_ = 0;
  int major_ = 0, minor_ = 0, glsl_major_ = 0, glsl_minor_ = 0;
  uint32_t shader_target_ = kTargetGLSL21;
  uint32_t features_ = 0;
  int max_texture_size_ = 0;
  int texture_units_ = 0;
  uint32_t max_anisotropy_ = 0;
  bool float_formats_ = false;
  bool initialised_ = false;

  // The state cache.
  ZTGL::GLuint framebuffer_ = 0;
  ZTGL::GLuint target_framebuffer_ = 0;  // the render-target framebuffer object
  Attachment color_attachments_[4];
  Attachment depth_attachment_;
  int draw_buffer_mask_ = 1;
  ZTGL::Texture *bound_[8] = {};
  int active_unit_ = 0;
  ZTGL::Program *program_ = nullptr;
  ShaderTool::ShaderRecord *bound_shader_ = nullptr;  // whose constants program_ uploads
  ZTGL::GLuint program_name_ = 0;
  ZTGL::GLuint own_vertex_array_ = 0;
  ZTGL::GLuint vertex_array_ = 0;
  ZTGL::GLuint array_buffer_ = 0;
  ZTGL::GLuint own_element_buffer_ = 0;  // bound while the renderer's own vertex array is
  int viewport_[4] = {-1, -1, -1, -1};
  float depth_range_[2] = {-1, -1};
  float clear_color_[4] = {};
  bool clear_color_valid_ = false;
  float clear_depth_ = 1.0f;
  bool blend_ = false;
  ZTGL::GLenum blend_functions_[4] = {};  // source colour, destination colour, source alpha, destination alpha
  ZTGL::GLenum blend_equations_[2] = {};
  bool scissor_ = false;
  int scissor_rect_[4] = {};
  bool depth_test_ = false;
  ZTGL::GLenum depth_function_ = ZTGL::GL_LESS;
  bool depth_write_ = true;
  bool color_write_ = true;
  bool cull_ = false;
  ZTGL::GLenum cull_face_ = ZTGL::GL_BACK;
  SamplerUnit samplers_[8];
};

}  // namespace ZTRenderer
