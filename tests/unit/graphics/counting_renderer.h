// A renderer back end that draws nothing and counts: maps, draws (with
// their primitive counts), scissors, textures. Any call from a thread other
// than the main thread is counted (tests expect none): the GPU belongs to
// the main thread. Also the back end of the drawing benchmark.
#pragma once
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "renderer/builtin_shaders.h"
#include "renderer/renderer_implementation.h"
#include "shadertool/shader_records.h"
#include "threading/thread_registry.h"

namespace ZTTest {

// Every operation succeeds and nothing is drawn; tests read the public logs and counters directly,
// and calls that touch GPU state pass through Main so work from other threads is noticed.
class CountingRenderer : public ZTRenderer::RendererImplementation {
 public:
  // A buffer whose storage is a plain byte vector: mapping returns a pointer into it, so whatever
  // the graphics code writes stays readable by the test.
  struct Buf : ZTRenderer::Buffer {
    int index = -1;  // creation order
    std::vector<uint8_t> bytes;
  };
  struct Tex : ZTRenderer::Texture {};

  std::vector<std::string> draws;  // "triangles N" / "lines N" / "instanced N x M"
  std::vector<int> maps;           // creation index of each mapped vertex buffer
  std::vector<std::string> scissors;
  // buffers_made also supplies the next creation index, shared by vertex and index buffers.
  int buffers_made = 0, textures_made = 0, textures_destroyed = 0, reads = 0;
  // Returned by GetMaxTextureSize; tests set it to see bitmap sizes clamped.
  int max_texture_size = 16384;
  // Atomic because worker threads may call in at the same time; first_off_main keeps only the name
  // of the first such call.
  std::atomic<int> off_main_calls{0};
  std::string first_off_main;
  // Returned as is by WantsRGBAVertexColors, so a test chooses the vertex color order the graphics
  // code sees.
  bool wants_rgba = false;

  // The post-increment yields the old count, so only the call that moves it from 0 to 1 records
  // its name: three calls from a worker leave the count at 3 and the first call's name. Calls on
  // the main thread change nothing.
  void Main(const char *what) {
    if (!ZTThreading::IsMainThread() && off_main_calls++ == 0) first_off_main = what;
  }

  // Zero threading support and zero feature bits, so no optional path is reported as available.
  uint32_t GetThreadingSupport() override { return 0; }
  int GetMaxTextureSize() override { return max_texture_size; }
  uint32_t GetFeatures() override { return 0; }
  const char *GetName(int, int) override { return "Counting"; }
  const char *GetDeviceName() override { return "Counting"; }
  bool IsDisplayModeSupported(int, int, int) override { return true; }
  int GetDisplayCount() override { return 1; }
  // Reports a 0 × 0 display for every index.
  void GetDisplaySize(int, int &w, int &h) override { w = h = 0; }
  std::vector<ZTRenderer::DisplayMode> GetDisplayModes(int) override { return {}; }
  const char *GetDisplayModesText(int) override { return nullptr; }
  bool UsesRGBAPixelOrder() override { return true; }
  bool WantsRGBAVertexColors() override { return wants_rgba; }
  bool KeepsNonPowerOfTwoSize(int, int) override { return true; }
  bool FlipsProjection() override { return false; }
  bool Initialize(const ZTRenderer::RendererSettings &, const ZTRenderer::DisplayParameters &) override { return true; }
  void OnInitialized() override {}
  bool SetDisplayMode(int, int, int, bool) override { return true; }
  void Shutdown() override {}
  void SetViewport(int, int, int, int, float, float) override { Main("SetViewport"); }
  void SetActive(bool) override {}
  bool SetRenderTargets(const ZTRenderer::RenderTargetSet &) override {
    Main("SetRenderTargets");
    return true;
  }
  bool ReadRenderTargetPixels(ZTRenderer::BitmapSurface &) override {
    Main("ReadRenderTargetPixels");
    ++reads;
    return true;
  }
  bool IsTextureFormatSupported(uint32_t, bool) override { return true; }
  // Hands out a zeroed w × h buffer with a pitch of w * 4 bytes (a 16-pixel row takes 64 bytes);
  // EndBitmapUpload frees it again, so uploaded pixels are never kept.
  uint32_t *BeginBitmapUpload(ZTRenderer::BitmapSurface &b, int w, int h, int &pitch) override {
    Main("BeginBitmapUpload");
    b.pixels = static_cast<uint32_t *>(calloc(size_t(w) * h, 4));
    b.width = w;
    b.height = h;
    pitch = w * 4;
    return b.pixels;
  }
  // Frees the staging pixels and nulls the pointer before making the texture through
  // CreateTexture, so each upload counts one texture made.
  bool EndBitmapUpload(ZTRenderer::BitmapSurface &b, bool) override {
    Main("EndBitmapUpload");
    free(b.pixels);
    b.pixels = nullptr;
    return CreateTexture(b);
  }
  // A surface that already has a texture loses it through DestroyTexture first, so remaking counts
  // one destroy and one make; the texture keeps the bitmap's own size, as KeepsNonPowerOfTwoSize
  // allows.
  bool CreateTexture(ZTRenderer::BitmapSurface &b) override {
    Main("CreateTexture");
    if (b.texture) DestroyTexture(b.texture);
    b.texture = new Tex;
    b.texture_width = b.width;
    b.texture_height = b.height;
    ++textures_made;
    return true;
  }
  void DestroyTexture(ZTRenderer::Texture *t) override {
    Main("DestroyTexture");
    ++textures_destroyed;
    delete t;
  }
  int GetShaderTargetVariant() override { return 0; }
  // Shader code is asked for as the GLSL31 target, variant 0.
  uint32_t GetShaderTarget() override { return ZTRenderer::kTargetGLSL31; }
  // Made outside any shader slots, so this renderer owns them.
  ShaderTool::ShaderRecord *CreateDefaultShader() override { return Own(ZTRenderer::BuiltinShader::kDefault); }
  ShaderTool::ShaderRecord *CreateDistanceFieldShader() override {
    return Own(ZTRenderer::BuiltinShader::kDistanceField);
  }
  // MakeBuiltinShader builds the record through this renderer; only a non-null result is kept in
  // builtins_, which deletes it along with the renderer, so the returned pointer lasts as long as
  // this object.
  ShaderTool::ShaderRecord *Own(ZTRenderer::BuiltinShader which) {
    ShaderTool::ShaderRecord *shader = ZTRenderer::MakeBuiltinShader(*this, which);
    if (shader) builtins_.emplace_back(shader);
    return shader;
  }
  std::vector<std::unique_ptr<ShaderTool::ShaderRecord>> builtins_;
  // Compiles nothing: storing this as the program only gives the record a non-null program, which
  // tests check.
  bool CreateProgram(ShaderTool::ShaderRecord &s, const ShaderTool::ShaderDescription &, const char *,
                     const char *) override {
    Main("CreateProgram");
    s.program = this;
    return true;
  }
  void DestroyProgram(ShaderTool::ShaderRecord &s) override { s.program = nullptr; }
  void BindProgram(ShaderTool::ShaderRecord *) override { Main("BindProgram"); }
  bool IsProgramUsable(const ShaderTool::ShaderDescription &) override { return true; }
  void BeginFrame(void *, void *) override {}
  void BeginDraw() override {}
  void EndDraw() override {}
  bool Present() override { return true; }
  void Clear(const float[4], float) override { Main("Clear"); }
  void ClearColor(const float[4]) override { Main("ClearColor"); }
  void ClearDepth(float) override { Main("ClearDepth"); }
  // Each enabled scissor is logged as "x,y,w,h", for example "10,20,100,50"; tests compare the
  // last entry.
  bool EnableScissor(int x, int y, int w, int h) override {
    Main("EnableScissor");
    scissors.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h));
    return true;
  }
  // Logged as "off" and, unlike EnableScissor, not passed through Main.
  void DisableScissor() override { scissors.push_back("off"); }
  void SetBlendMode(uint32_t) override { Main("SetBlendMode"); }
  void SetSamplerFilter(int, uint32_t, uint32_t, uint32_t) override {}
  void SetSamplerAddress(int, uint32_t, uint32_t, uint32_t) override {}
  void Reserved52() override {}
  void Reserved53() override {}
  void SetDepthTest(bool) override {}
  void SetDepthFunction(uint32_t) override {}
  void SetDepthWrite(bool) override {}
  void SetColorWrite(bool) override {}
  void SetCullMode(uint32_t) override {}
  void BindTextures(ZTRenderer::Texture *const[8]) override { Main("BindTextures"); }
  // Only the triangle count is kept; the buffers and the vertex count argument are ignored.
  void DrawIndexedTriangles(ZTRenderer::Buffer *, int, ZTRenderer::Buffer *, int triangles) override {
    Main("DrawIndexedTriangles");
    draws.push_back("triangles " + std::to_string(triangles));
  }
  void DrawIndexedLines(ZTRenderer::Buffer *, ZTRenderer::Buffer *, int lines) override {
    Main("DrawIndexedLines");
    draws.push_back("lines " + std::to_string(lines));
  }
  void DrawIndexedTrianglesInstanced(ZTRenderer::Buffer *, int, ZTRenderer::Buffer *, int triangles,
                                     int instances) override {
    Main("DrawIndexedTrianglesInstanced");
    draws.push_back("instanced " + std::to_string(triangles) + " x " + std::to_string(instances));
  }
  // False means no initial data is taken at creation: new buffers start zeroed and are filled
  // through the map calls.
  bool CreatesBuffersWithData() override { return false; }
  // Byte size is count × VertexSize(format); the index comes from buffers_made, so no two buffers
  // share a number.
  ZTRenderer::Buffer *CreateVertexBuffer(uint32_t format, int count, uint32_t, const void *) override {
    Main("CreateVertexBuffer");
    auto *b = new Buf;
    b->index = buffers_made++;
    b->bytes.assign(size_t(count) * ZTRenderer::VertexSize(format), 0);
    return b;
  }
  void DestroyVertexBuffer(ZTRenderer::Buffer *b) override {
    Main("DestroyVertexBuffer");
    delete b;
  }
  // Logs the buffer's creation index into maps, so tests can tell which buffer each batch wrote
  // and how many batches were mapped.
  void *MapVertexBuffer(ZTRenderer::Buffer *b) override {
    Main("MapVertexBuffer");
    maps.push_back(static_cast<Buf *>(b)->index);
    return static_cast<Buf *>(b)->bytes.data();
  }
  void UnmapVertexBuffer(ZTRenderer::Buffer *) override { Main("UnmapVertexBuffer"); }
  // Two bytes per index, so 6 indices take 12 bytes.
  ZTRenderer::Buffer *CreateIndexBuffer(int count, uint32_t, const void *) override {
    Main("CreateIndexBuffer");
    auto *b = new Buf;
    b->index = buffers_made++;
    b->bytes.assign(size_t(count) * 2, 0);
    return b;
  }
  void DestroyIndexBuffer(ZTRenderer::Buffer *b) override {
    Main("DestroyIndexBuffer");
    delete b;
  }
  // Index maps are not logged, so maps counts vertex buffer maps only.
  void *MapIndexBuffer(ZTRenderer::Buffer *b) override {
    Main("MapIndexBuffer");
    return static_cast<Buf *>(b)->bytes.data();
  }
  void UnmapIndexBuffer(ZTRenderer::Buffer *) override { Main("UnmapIndexBuffer"); }
  bool Reserved72() override { return false; }
  void Reserved73(float) override {}
  void SetSwapInterval(int) override {}
  void SetBitmapSubRectangle(ZTRenderer::BitmapSurface &, int, int, int, int) override {}
  bool ResetsStateOnPresent() override { return false; }

  // Clears only the per-draw logs; buffers_made, textures_made, textures_destroyed, reads and
  // off_main_calls keep counting.
  void ClearCounts() {
    draws.clear();
    maps.clear();
    scissors.clear();
  }
};

}  // namespace ZTTest
