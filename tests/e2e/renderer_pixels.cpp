// The OpenGL back end on the real driver: draws through the renderer into
// the engine window and reads the pixels back from the back buffer before
// presenting, or from render targets. Run by test_renderer_pixels.py under
// the harness's Xvfb, also with Mesa's version and extension overrides.
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "main/minimal_engine.h"
#include "platform/window.h"
#include "renderer/platform.h"
#include "renderer/renderer_opengl.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_records.h"

namespace {

using namespace ZTRenderer;
using ZTGL::GLenum;
using ZTGL::GLint;
using ZTGL::GLsizei;

// Side of the square window and back buffer in pixels. Pixel uses it to turn rows counted from the
// top into rows counted from the bottom.
constexpr int kSize = 256;

// Written once for GLSL 1.20, 1.40 and 4.40: the renderer puts the #version line first.
const char kVertex[] = R"(
#if __VERSION__ >= 130
in vec3 _in_position;
in vec4 _in_color;
in vec2 _in_uv;
out vec4 v_color;
out vec2 v_uv;
#else
attribute vec3 _in_position;
attribute vec4 _in_color;
attribute vec2 _in_uv;
varying vec4 v_color;
varying vec2 v_uv;
#endif
void main() {
  v_color = _in_color;
  v_uv = _in_uv;
  gl_Position = vec4(_in_position, 1.0);
}
)";
// The sampler and the output are the description's "image" texture and "color" output, with the
// _tex_ and _out_ prefixes the inputs' _in_ matches.
const char kPixel[] = R"(
#if __VERSION__ >= 130
in vec4 v_color;
in vec2 v_uv;
out vec4 _out_color;
#define RESULT _out_color
#define SAMPLE texture
#else
varying vec4 v_color;
varying vec2 v_uv;
#define RESULT gl_FragColor
#define SAMPLE texture2D
#endif
uniform sampler2D _tex_image;
void main() { RESULT = v_color * SAMPLE(_tex_image, v_uv); }
)";

// Laid out as vertex format 7: 12 bytes of position, 4 colour bytes stored b, g, r, a, then 8
// bytes of uv, 24 in all. Quad writes the colour in that order, and the tests expect it back as R,
// G, B.
struct Vertex {
  float x, y, z;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(Vertex) == 24, "format 7 vertices");

// Keeps the window, renderer, program, buffers and white texture in statics made once by
// SetUpTestSuite. SetUp restores the render state before each test, so tests don't depend on the
// order they run in.
class RendererPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ZTWindow::WindowRequest request;
    request.size = {kSize, kSize};
    ASSERT_TRUE(ZTWindow::CreateEngineWindow(request, "Renderer Pixels", false));
    renderer_ = new RendererImplementationOpenGL(CreatePlatformContext());
    DisplayParameters parameters;
    parameters.width = parameters.height = kSize;
    parameters.window = ZTWindow::NativeWindow();
    RendererSettings settings;
    settings.swap_interval = 0;
    ASSERT_TRUE(renderer_->Initialize(settings, parameters));
    auto *gl = &renderer_->Context();
    // Fetched from the context, so tests read the bound framebuffer directly rather than through
    // the renderer.
    read_pixels_ = reinterpret_cast<decltype(read_pixels_)>(gl->GetFunction("glReadPixels"));

    ShaderTool::ShaderDescription description;
    description.vertex_inputs = {
        {"position", ZT_VERTEX_POSITION}, {"color", ZT_VERTEX_COLOR}, {"uv", ZT_VERTEX_TEXTURE_COORDINATE_0}};
    description.pixel_outputs = {"color"};
    description.pixel_textures.resize(1);
    description.pixel_textures[0].name = "image";
    ASSERT_TRUE(renderer_->CreateProgram(shader_, description, kVertex, kPixel));
    // Four vertices that every Quad call rewrites. The six indices 0, 1, 2 and 0, 2, 3 split them
    // into two triangles sharing the diagonal from vertex 0 to vertex 2.
    vertices_ = renderer_->CreateVertexBuffer(7, 4, 0, nullptr);
    indices_ = renderer_->CreateIndexBuffer(6, ZT_BUFFER_USAGE_STATIC, nullptr);
    auto *index = static_cast<uint16_t *>(renderer_->MapIndexBuffer(indices_));
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    memcpy(index, quad, sizeof quad);
    renderer_->UnmapIndexBuffer(indices_);
    // A white 1 x 1 texture lets untextured quads use the same program.
    int pitch = 0;
    uint32_t *pixel = renderer_->BeginBitmapUpload(white_, 1, 1, pitch);
    *pixel = 0xFFFFFFFF;
    ASSERT_TRUE(renderer_->EndBitmapUpload(white_, false));
  }
  static void TearDownTestSuite() {
    renderer_->DestroyTexture(white_.texture);
    renderer_->DestroyVertexBuffer(vertices_);
    renderer_->DestroyIndexBuffer(indices_);
    renderer_->DestroyProgram(shader_);
    renderer_->Shutdown();
    delete renderer_;
    ZTWindow::DestroyEngineWindow();
  }
  // Also called by tests that changed targets or bindings. It brings back the window target, the
  // full 256 x 256 viewport, no blending, depth test or culling, and the white texture.
  void SetUp() override {
    renderer_->SetRenderTargets({});
    renderer_->SetViewport(0, 0, kSize, kSize, 0, 1);
    renderer_->DisableScissor();
    renderer_->SetBlendMode(ZT_BLEND_NONE);
    renderer_->SetDepthTest(false);
    renderer_->SetDepthWrite(true);
    renderer_->SetCullMode(ZT_CULL_NONE);
    renderer_->BindProgram(&shader_);
    Texture *textures[8] = {white_.texture};
    renderer_->BindTextures(textures);
  }

  // A quad from (x0, y0) to (x1, y1) in clip space at depth z, clockwise on screen.
  static void Quad(float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                   bool clockwise = true) {
    auto *v = static_cast<Vertex *>(renderer_->MapVertexBuffer(vertices_));
    // In clip space y1 is the upper edge, so the corners run top left, top right, bottom right,
    // bottom left, with v = 0 on the top edge.
    const Vertex corners[4] = {{x0, y1, z, b, g, r, a, 0, 0},
                               {x1, y1, z, b, g, r, a, 1, 0},
                               {x1, y0, z, b, g, r, a, 1, 1},
                               {x0, y0, z, b, g, r, a, 0, 1}};
    // Taking corners 3 - i reverses the order, so the same indices wind anticlockwise for the
    // culling test.
    for (int i = 0; i < 4; ++i) v[i] = corners[clockwise ? i : 3 - i];
    renderer_->UnmapVertexBuffer(vertices_);
    renderer_->DrawIndexedTriangles(vertices_, 4, indices_, 2);
  }
  // The back buffer at (x, y), y counted from the top, as R, G, B.
  static std::array<int, 3> Pixel(int x, int y) {
    uint8_t rgba[4] = {};
    // OpenGL counts rows from the bottom, so y = 0 reads row 255 and y = 255 reads row 0.
    read_pixels_(x, kSize - 1 - y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* unsigned bytes */, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }
  static void Clear(float r, float g, float b) {
    const float color[4] = {r, g, b, 1};
    // Also clears depth to 1.0, the far end, which the depth test relies on.
    renderer_->Clear(color, 1.0f);
  }

  static RendererImplementationOpenGL *renderer_;
  static void(__stdcall *read_pixels_)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
  static ShaderTool::ShaderRecord shader_;
  static Buffer *vertices_, *indices_;
  static BitmapSurface white_;
};

RendererImplementationOpenGL *RendererPixels::renderer_;
void(__stdcall *RendererPixels::read_pixels_)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
ShaderTool::ShaderRecord RendererPixels::shader_;
Buffer *RendererPixels::vertices_, *RendererPixels::indices_;
BitmapSurface RendererPixels::white_;

void ExpectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char *what) {
  // The message shows all three channels read back, not just the one that failed.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], tolerance)
        << what << " channel " << i << ": " << got[0] << "," << got[1] << "," << got[2];
}

TEST_F(RendererPixels, VertexColoursKeepTheirChannels) {
  Clear(0, 0, 0);
  // Colour 200, 100, 50 is passed as r, g, b and stored b, g, r. A channel swap anywhere would
  // read back 50, 100, 200.
  Quad(-1, -1, 1, 1, 0, 200, 100, 50, 255);
  ExpectNear(Pixel(128, 128), {200, 100, 50}, 1, "quad");
  renderer_->Present();
}

TEST_F(RendererPixels, BlendModes) {
  // Destination 128 grey; source (255, 128, 64) at alpha 128.
  const double d = 128 / 255.0, a = 128 / 255.0, s[3] = {1.0, 128 / 255.0, 64 / 255.0};
  struct Case {
    uint32_t mode;
    const char *name;
    double (*combine)(double s, double d, double a);
  } cases[] = {
      {ZT_BLEND_ALPHA, "alpha", [](double s, double d, double a) { return s * a + d * (1 - a); }},
      {ZT_BLEND_ADDITIVE, "additive", [](double s, double d, double a) { return s * a + d; }},
      {ZT_BLEND_NONE, "none", [](double s, double, double) { return s; }},
      {ZT_BLEND_SUBTRACTIVE, "subtractive", [](double s, double d, double a) { return d - s * a; }},
      {ZT_BLEND_MULTIPLY, "multiply", [](double s, double d, double) { return s * d; }},
  };
  for (const Case &c : cases) {
    Clear(float(d), float(d), float(d));
    renderer_->SetBlendMode(c.mode);
    Quad(-1, -1, 1, 1, 0, 255, 128, 64, 128);
    std::array<int, 3> want;
    // The clamp matches the framebuffer's saturation: additive red reaches 0.502 + 0.502 ≈ 1.004
    // and is stored as 255. Subtractive results are clamped at zero the same way.
    for (int i = 0; i < 3; ++i) want[i] = int(std::clamp(c.combine(s[i], d, a), 0.0, 1.0) * 255 + 0.5);
    ExpectNear(Pixel(100, 100), want, 1, c.name);
  }
}

// The scissor (0, 0, 64, 32) is given from the top left. So rows 0 to 31 at the top turn red,
// while row 40 and the bottom stay green.
TEST_F(RendererPixels, ScissorCountsFromTheTopLeft) {
  Clear(0, 1, 0);
  ASSERT_TRUE(renderer_->EnableScissor(0, 0, 64, 32));
  Clear(1, 0, 0);
  renderer_->DisableScissor();
  ExpectNear(Pixel(10, 10), {255, 0, 0}, 0, "top left");
  ExpectNear(Pixel(10, 40), {0, 255, 0}, 0, "below");
  ExpectNear(Pixel(10, kSize - 10), {0, 255, 0}, 0, "bottom left");
}

TEST_F(RendererPixels, DepthFunctions) {
  // A far quad (depth 0.75) is drawn first, then a near one (depth 0.25).
  struct Case {
    uint32_t function;
    bool near_passes;
  } cases[] = {{ZT_COMPARE_NEVER, false},         {ZT_COMPARE_LESS, true},     {ZT_COMPARE_EQUAL, false},
               {ZT_COMPARE_LESS_EQUAL, true},     {ZT_COMPARE_GREATER, false}, {ZT_COMPARE_NOT_EQUAL, true},
               {ZT_COMPARE_GREATER_EQUAL, false}, {ZT_COMPARE_ALWAYS, true}};
  for (const Case &c : cases) {
    Clear(0, 0, 0);
    renderer_->SetDepthTest(true);
    renderer_->SetDepthFunction(ZT_COMPARE_ALWAYS);
    // Clip z 0.5 and -0.5 map to depth (z + 1) / 2, that is 0.75 and 0.25. ALWAYS lets the blue
    // far quad land, and SetUp's depth write leaves 0.75 in the buffer. The red near quad then
    // passes only for LESS, LESS_EQUAL, NOT_EQUAL and ALWAYS.
    Quad(-1, -1, 1, 1, 0.5f, 0, 0, 255, 255);
    renderer_->SetDepthFunction(c.function);
    Quad(-1, -1, 1, 1, -0.5f, 255, 0, 0, 255);
    ExpectNear(Pixel(128, 128), c.near_passes ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255}, 0,
               std::to_string(c.function).c_str());
  }
  renderer_->SetDepthTest(false);
}

TEST_F(RendererPixels, ClockwiseIsTheFrontFace) {
  struct Case {
    uint32_t cull;
    bool clockwise;
    bool drawn;
  } cases[] = {{ZT_CULL_BACK, true, true},
               {ZT_CULL_BACK, false, false},
               {ZT_CULL_FRONT, true, false},
               {ZT_CULL_FRONT, false, true},
               {ZT_CULL_NONE, false, true}};
  for (const Case &c : cases) {
    Clear(0, 0, 0);
    renderer_->SetCullMode(c.cull);
    // Clockwise quads count as front faces. So culling back keeps them and culling front drops
    // them, and anticlockwise quads do the opposite.
    Quad(-1, -1, 1, 1, 0, 255, 255, 255, 255, c.clockwise);
    ExpectNear(Pixel(128, 128), c.drawn ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 0}, 0,
               c.clockwise ? "clockwise" : "anticlockwise");
  }
}

TEST_F(RendererPixels, UploadedImageKeepsRgbaOrderAndRowsTopFirst) {
  BitmapSurface image;
  int pitch = 0;
  uint8_t *rows = reinterpret_cast<uint8_t *>(renderer_->BeginBitmapUpload(image, 2, 2, pitch));
  ASSERT_NE(rows, nullptr);
  // Texels are given as R, G, B, A bytes, two per row, with the top row first in memory.
  const uint8_t texels[16] = {255, 0, 0,   255, 0,   255, 0, 255,   // top row: red, green
                              0,   0, 255, 255, 255, 255, 0, 255};  // bottom row: blue, yellow
  memcpy(rows, texels, sizeof texels);
  ASSERT_TRUE(renderer_->EndBitmapUpload(image, false));
  Texture *textures[8] = {image.texture};
  renderer_->BindTextures(textures);
  // Point filtering makes each screen quarter show exactly one texel, unmixed. The end of the test
  // restores linear filtering because SetUp does not reset samplers.
  renderer_->SetSamplerFilter(0, ZT_FILTER_POINT, ZT_FILTER_POINT, ZT_FILTER_NONE);
  Clear(0, 0, 0);
  Quad(-1, -1, 1, 1, 0, 255, 255, 255, 255);  // v = 0 at the top
  // Pixel (64, 64) lies a quarter of the way across and down, at u and v near 0.25, which is the
  // top-left texel.
  ExpectNear(Pixel(64, 64), {255, 0, 0}, 0, "top left");
  ExpectNear(Pixel(192, 64), {0, 255, 0}, 0, "top right");
  ExpectNear(Pixel(64, 192), {0, 0, 255}, 0, "bottom left");
  ExpectNear(Pixel(192, 192), {255, 255, 0}, 0, "bottom right");
  renderer_->SetSamplerFilter(0, ZT_FILTER_LINEAR, ZT_FILTER_LINEAR, ZT_FILTER_LINEAR);
  renderer_->DestroyTexture(image.texture);
}

TEST_F(RendererPixels, RenderTargetReadsBackTopRowFirst) {
  BitmapSurface target;
  target.width = target.height = 8;
  target.flags = kBitmapRenderTarget;
  ASSERT_TRUE(renderer_->CreateTexture(target));
  RenderTargetSet set;
  set.color[0] = &target;
  ASSERT_TRUE(renderer_->SetRenderTargets(set));
  renderer_->SetViewport(0, 0, 8, 8, 0, 1);
  Clear(0, 0, 1);
  // Clip y from 0 to 1 is the upper half of the 8 x 8 target. The top row must read red and the
  // bottom row keep the blue clear.
  Quad(-1, 0, 1, 1, 0, 255, 0, 0, 255);  // the upper half
  std::vector<uint32_t> pixels(64);
  target.pixels = pixels.data();
  ASSERT_TRUE(renderer_->ReadRenderTargetPixels(target));
  const uint8_t *top = reinterpret_cast<const uint8_t *>(&pixels[0]);
  // Index 63 is row 7, column 7, the last texel when rows are read top first.
  const uint8_t *bottom = reinterpret_cast<const uint8_t *>(&pixels[63]);
  EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ((std::array<int, 3>{bottom[0], bottom[1], bottom[2]}), (std::array<int, 3>{0, 0, 255}));
  target.pixels = nullptr;
  renderer_->SetRenderTargets({});
  renderer_->DestroyTexture(target.texture);
}

TEST_F(RendererPixels, MipmapsFollowRenderingIntoTheTexture) {
  BitmapSurface target;
  target.width = target.height = 8;
  target.mip_levels = 0;  // the whole chain, down to 1 x 1
  target.flags = kBitmapRenderTarget;
  ASSERT_TRUE(renderer_->CreateTexture(target));
  // Mip level 0 asks for the whole chain: 8, 4, 2 and 1 pixels give four levels.
  ASSERT_EQ(target.mip_levels, 4);
  RenderTargetSet set;
  set.color[0] = &target;
  renderer_->SetRenderTargets(set);
  renderer_->SetViewport(0, 0, 8, 8, 0, 1);
  Clear(0, 1, 0);
  // This restores the window target and the white texture. Binding the target texture afterwards
  // is what must refresh its smaller levels from the green clear.
  SetUp();  // back to the window; binding the texture regenerates its levels
  Texture *textures[8] = {target.texture};
  renderer_->BindTextures(textures);
  Clear(0, 0, 0);
  // The whole texture into one pixel samples the 1 x 1 level.
  const float pixel = 2.0f / kSize;
  Quad(-1, 1 - pixel, -1 + pixel, 1, 0, 255, 255, 255, 255);
  ExpectNear(Pixel(0, 0), {0, 255, 0}, 1, "smallest level");
  renderer_->DestroyTexture(target.texture);
}

TEST_F(RendererPixels, CubeTargetFacesAreAddressedByIndex) {
  BitmapSurface cube;
  cube.width = cube.height = 4;
  cube.type = ZT_TEXTURE_TYPE_CUBE;
  cube.flags = kBitmapRenderTarget;
  ASSERT_TRUE(renderer_->CreateTexture(cube));
  RenderTargetSet set;
  set.color[0] = &cube;
  renderer_->SetViewport(0, 0, 4, 4, 0, 1);
  const float colors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  for (int face = 0; face < 6; ++face) {
    set.face[0] = face;
    ASSERT_TRUE(renderer_->SetRenderTargets(set));
    Clear(colors[face][0], colors[face][1], colors[face][2]);
  }
  // Read-back takes the +X face: face index 0, untouched by the five after it.
  std::vector<uint32_t> pixels(16);
  cube.pixels = pixels.data();
  ASSERT_TRUE(renderer_->ReadRenderTargetPixels(cube));
  // Index 5 is row 1, column 1 of the 4 x 4 face, a texel inside the face rather than on its edge.
  const uint8_t *texel = reinterpret_cast<const uint8_t *>(&pixels[5]);
  EXPECT_EQ((std::array<int, 3>{texel[0], texel[1], texel[2]}), (std::array<int, 3>{255, 0, 0}));
  cube.pixels = nullptr;
  renderer_->SetRenderTargets({});
  renderer_->DestroyTexture(cube.texture);
}

TEST_F(RendererPixels, FloatTargetFallsBackOnlyWhereFloatFormatsExist) {
  // The test expects R32 float support to be reported, and the texture to be created, only on
  // contexts of major version 3 or above.
  const bool float_formats = renderer_->Major() >= 3;
  EXPECT_EQ(renderer_->IsTextureFormatSupported(ZT_TEXTURE_FORMAT_R32_FLOAT, true), float_formats);
  BitmapSurface target;
  target.width = target.height = 4;
  target.format = ZT_TEXTURE_FORMAT_R32_FLOAT;
  EXPECT_EQ(renderer_->CreateTexture(target), float_formats);
  // Destroyed only when a texture was actually made.
  if (target.texture) renderer_->DestroyTexture(target.texture);
}

TEST_F(RendererPixels, ManyCreateDestroyCyclesKeepMemoryFlat) {
  auto memory = [] {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // PagefileUsage is the process's committed private memory. After 10000 cycles the 8 MB limit
    // allows about 838 bytes per cycle, so a per-cycle leak of larger objects shows.
    return counters.PagefileUsage;
  };
  auto cycle = [] {
    BitmapSurface bitmap;
    bitmap.width = bitmap.height = 16;
    ASSERT_TRUE(renderer_->CreateTexture(bitmap));
    Buffer *buffer = renderer_->CreateVertexBuffer(7, 64, 0, nullptr);
    ShaderTool::ShaderRecord shader;
    ShaderTool::ShaderDescription description;
    ASSERT_TRUE(renderer_->CreateProgram(shader, description, kVertex, kPixel));
    renderer_->DestroyProgram(shader);
    renderer_->DestroyVertexBuffer(buffer);
    renderer_->DestroyTexture(bitmap.texture);
  };
  for (int i = 0; i < 200; ++i) cycle();  // warm up the driver's pools
  const size_t before = memory();
  for (int i = 0; i < 10000; ++i) cycle();
  const size_t after = memory();
  EXPECT_LT(after, before + 8 * 1024 * 1024) << before << " -> " << after;
  // The final green quad shows the shared program, buffers and bindings still draw after all the
  // cycles.
  SetUp();  // the program and texture bindings again
  Clear(0, 0, 0);
  Quad(-1, -1, 1, 1, 0, 0, 255, 0, 255);
  ExpectNear(Pixel(128, 128), {0, 255, 0}, 0, "draws after the cycles");
}

// Each mode restyles and places the window; the frame is drawn at the
// requested size either straight into the window or, when the client area
// differs, into the offscreen framebuffer. Drawing afterwards checks the
// viewport and the scissor flip follow the new height.
TEST_F(RendererPixels, DisplayModesStyleThePlaceAndTheFramebuffer) {
  // A display larger than 640 x 480 is needed, so the "below the display size" case really is
  // below it.
  int display_width = 0, display_height = 0;
  renderer_->Context().GetDisplaySize(0, display_width, display_height);
  ASSERT_GT(display_width, 640);
  ASSERT_GT(display_height, 480);
  enum Look { kCaptioned, kPopup, kFullscreen };
  struct Case {
    const char *name;
    int width, height;
    bool windowed;
    Look look;
    bool offscreen;
  } cases[] = {
      {"windowed, smaller than the display", 320, 240, true, kCaptioned, false},
      {"windowed, display wide", display_width, 400, true, kPopup, false},
      {"windowed, display high", 400, display_height, true, kPopup, false},
      {"fullscreen at the display size", display_width, display_height, false, kFullscreen, false},
      {"fullscreen below the display size", 640, 480, false, kFullscreen, true},
      {"windowed again after fullscreen", 300, 200, true, kCaptioned, false},
  };
  HWND window = static_cast<HWND>(ZTWindow::NativeWindow());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(renderer_->SetDisplayMode(0, c.width, c.height, c.windowed));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE), extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.look == kCaptioned) << std::hex << style;
    EXPECT_EQ((style & WS_POPUP) != 0, c.look != kCaptioned) << std::hex << style;
    EXPECT_TRUE(extended & WS_EX_APPWINDOW) << std::hex << extended;
    EXPECT_TRUE(style & WS_VISIBLE);

    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    // In fullscreen the client area covers the whole display, whatever size was asked for.
    // Windowed, it matches the request.
    const int client_width = c.windowed ? c.width : display_width;
    const int client_height = c.windowed ? c.height : display_height;
    EXPECT_EQ(client.right, client_width);
    EXPECT_EQ(client.bottom, client_height);
    const int outer_width = outer.right - outer.left, outer_height = outer.bottom - outer.top;
    // Windowed modes are centred on the display. For the display-wide popup the outer width equals
    // display_width, so x comes out 0.
    const int x = c.windowed ? display_width / 2 - outer_width / 2 : 0;
    const int y = c.windowed ? display_height / 2 - outer_height / 2 : 0;
    EXPECT_EQ(outer.left, x);
    EXPECT_EQ(outer.top, y);
    // A nonzero default framebuffer means the frame is drawn offscreen. Only fullscreen below the
    // display size expects that.
    EXPECT_EQ(renderer_->Context().GetDefaultFramebuffer() != 0, c.offscreen);

    // The window system resizes the window's buffers by the next present,
    // as in the frame loop after a mode change.
    renderer_->Present();
    // Pending window messages are handled before drawing at the new size.
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
    Texture *textures[8] = {white_.texture};
    renderer_->BindTextures(textures);
    // A full-screen quad covers the requested size; a scissor at the top
    // left lands on the top rows of that size, not the old one.
    Clear(0, 0, 1);
    Quad(-1, -1, 1, 1, 0, 0, 255, 0, 255);
    ASSERT_TRUE(renderer_->EnableScissor(0, 0, 16, 16));
    Clear(1, 0, 0);
    renderer_->DisableScissor();
    auto at = [&](int px, int py) {
      uint8_t rgba[4] = {};
      // Rows are flipped with the requested height c.height, not kSize, because the frame now has
      // the requested size.
      read_pixels_(px, c.height - 1 - py, 1, 1, 0x1908, 0x1401, rgba);
      return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    ExpectNear(at(2, 2), {255, 0, 0}, 0, "scissored top left");
    // The bottom-right pixel is green only if the viewport covers the new size. The scissor check
    // above shows the top-left flip uses the new height.
    ExpectNear(at(c.width - 2, c.height - 2), {0, 255, 0}, 0, "bottom right");
    ExpectNear(at(2, 20), {0, 255, 0}, 0, "below the scissor");
    EXPECT_TRUE(renderer_->Present());
  }
  // Returns to the 256 x 256 window that the fixture's Pixel and the later tests assume.
  ASSERT_TRUE(renderer_->SetDisplayMode(0, kSize, kSize, true));
  EXPECT_EQ(renderer_->Context().GetDefaultFramebuffer(), 0u);
}

// Steered by the Python side, which screenshots the display while the
// frame is shown: PIXELS_SPLIT_READY is written once it is presented, and
// the frame is presented again until PIXELS_SPLIT_DONE exists.
TEST_F(RendererPixels, FullscreenModeRendersOffscreenAndScalesToTheDisplay) {
  const char *ready = getenv("PIXELS_SPLIT_READY"), *done = getenv("PIXELS_SPLIT_DONE");
  if (!ready || !done) GTEST_SKIP() << "needs the screenshot side";
  ASSERT_TRUE(renderer_->SetDisplayMode(0, 800, 600, false));
  EXPECT_NE(renderer_->Context().GetDefaultFramebuffer(), 0u);  // the display is 1280 x 720
  auto draw = [] {
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The two scissors split the 800-pixel width into columns 0 to 399 red and 400 to 799 blue.
    // The reads at x 399 and 400, on row 300 of 600, sit on either side of the split.
    renderer_->EnableScissor(0, 0, 400, 600);
    renderer_->ClearColor(red);
    renderer_->EnableScissor(400, 0, 400, 600);
    renderer_->ClearColor(blue);
    renderer_->DisableScissor();
  };
  draw();
  uint8_t left[4] = {}, right[4] = {};
  read_pixels_(399, 300, 1, 1, 0x1908, 0x1401, left);
  read_pixels_(400, 300, 1, 1, 0x1908, 0x1401, right);
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(right[2], 255);
  ASSERT_TRUE(renderer_->Present());
  // The ready file tells the screenshot side that the frame is on the display.
  if (FILE *f = fopen(ready, "w")) fclose(f);
  // Up to 600 rounds of 50 ms, about 30 seconds, redrawing and presenting each time. After that
  // the test goes on and restores the window mode, with or without the done file.
  for (int i = 0; i < 600 && GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(50);
    draw();
    renderer_->Present();
  }
  ASSERT_TRUE(renderer_->SetDisplayMode(0, kSize, kSize, true));
  EXPECT_EQ(renderer_->Context().GetDefaultFramebuffer(), 0u);  // back to drawing the window directly
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The minimal engine is started once before any test, so the window and log calls in the fixture
  // have an engine to work in.
  ZTCore::StartMinimalEngine(0, true);
  ZTLog::SetEchoToStdout(true);  // driver messages beside the test output
  return RUN_ALL_TESTS();
}
