// Shaders loaded by name from files and drawn through the OpenGL back end on
// the real driver: pre-translated code, code translated at run time, a stale
// pre-translated file, a pixel constant set by the program, and the
// distance-field built-in on an alpha ramp. Run by test_shader_pixels.py
// under the harness's Xvfb, also with Mesa's version override.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "diagnostics/log.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "graphics/shader_resources.h"
#include "main/data_files.h"
#include "main/minimal_engine.h"
#include "platform/window.h"
#include "renderer/platform.h"
#include "renderer/renderer_opengl.h"

namespace {

using namespace ZTRenderer;
using ZTGL::GLenum;
using ZTGL::GLint;
using ZTGL::GLsizei;
using ZTShaderResources::ShaderRecord;

// Side of the square window, viewport and quad in pixels; the ramp texture is also kSize texels
// wide, so with the quad filling the window each pixel column x samples texel x.
constexpr int kSize = 256;

// Paints every pixel with the pixel constant `tint`.
const char kTintXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <array id="info">
    <node id="version" value="2"/>
    <node id="revision" value="3"/>
  </array>
  <array id="vertex_input">
    <node id="position" semantic="POSITION"/>
    <node id="color" semantic="COLOR"/>
    <node id="texture_coordinate" semantic="TEXTURE_COORDINATE_0"/>
  </array>
  <array id="vertex_constants">
    <node id="world_view_proj" type="FLOAT4X4" semantic="WORLD_VIEW_PROJECTION_TRANSFORM"/>
  </array>
  <array id="vertex_output">
    <node id="position" type="FLOAT4" semantic="POSITION"/>
  </array>
  <array id="pixel_constants">
    <node id="tint" type="FLOAT4"/>
  </array>
  <array id="pixel_output">
    <node id="color"/>
  </array>
  <array id="sources">
    <node type="vertex"><![CDATA[
void main()
{
  output.position = input.position * constants.world_view_proj;
}
]]></node>
    <node type="pixel"><![CDATA[
void main()
{
  output.color = constants.tint;
}
]]></node>
  </array>
</root>
)";

// Hand-written pre-translated code that swaps red and blue, so the pixels
// tell which code ran.
const char kVertex31[] =
    "in vec4 _in_position;\nuniform mat4 _const_world_view_proj;\n"
    "void main() { gl_Position = _in_position * _const_world_view_proj; }\n";
// With the tint (1, 0.5, 0.25) that DrawTint sets, the .bgra swizzle gives red 0.25, green 0.5 and
// blue 1, read back as about 64, 128, 255 instead of the translated code's 255, 128, 64.
const char kPixel31[] =
    "uniform vec4 _const_tint;\nout vec4 _out_color;\nvoid main() { _out_color = _const_tint.bgra; }\n";
// The GLSL21 pair says the same with attribute and gl_FragColor in place of in and out;
// WritePretranslated writes both pairs, so the swap shows under whichever of the two targets the
// renderer reports.
const char kVertex21[] =
    "attribute vec4 _in_position;\nuniform mat4 _const_world_view_proj;\n"
    "void main() { gl_Position = _in_position * _const_world_view_proj; }\n";
const char kPixel21[] = "uniform vec4 _const_tint;\nvoid main() { gl_FragColor = _const_tint.bgra; }\n";

// Layout of vertex format 7 as Quad writes it: a position, colour bytes in b, g, r, a order, then
// a texture coordinate; 12 + 4 + 8 bytes make the 24 the assert checks.
struct Vertex {
  float x, y, z;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(Vertex) == 24, "format 7 vertices");

// Row-major identity passed as world_view_proj, vertex constant 0, so Quad's corners at -1 and 1
// land on the window's edges unchanged.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One window, OpenGL renderer, vertex buffer and index buffer serve every test in the suite; they
// are static because the suite set-up and tear-down are static, and each test must leave the
// shared renderer usable for the next.
class ShaderPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // res:// is a fresh folder beside the working directory.
    root_ = std::filesystem::absolute("shader_pixels_res").generic_string();
    // Clearing the folder first keeps files left by an earlier run, such as pre-translated code,
    // from changing which code a case loads.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ + "/shaders");
    ZTFileSystem::ResetBaseDirectories();
    ZTFileSystem::SetBaseDirectory(ZTFileSystem::SCHEME_RES, root_);
    ZTFileSystem::CreateFileSystems();
    ZTFileSystem::SetEngineInitialised(true);
    ZTFileSystem::AddSearchPath("res://", false);
    ZTCore::ConnectDataToFileSystem();

    ZTWindow::WindowRequest request;
    request.size = {kSize, kSize};
    ASSERT_TRUE(ZTWindow::CreateEngineWindow(request, "Shader Pixels", false));
    renderer_ = new RendererImplementationOpenGL(CreatePlatformContext());
    DisplayParameters parameters;
    parameters.width = parameters.height = kSize;
    parameters.window = ZTWindow::NativeWindow();
    RendererSettings settings;
    // A swap interval of 0 keeps Present from waiting for the display's refresh.
    settings.swap_interval = 0;
    ASSERT_TRUE(renderer_->Initialize(settings, parameters));
    SetCurrentRenderer(renderer_);
    ZTShaderResources::SetUpShaderTranslation();
    // glReadPixels is taken straight from the GL context, so Pixel can read the framebuffer back
    // after a draw.
    read_pixels_ = reinterpret_cast<decltype(read_pixels_)>(renderer_->Context().GetFunction("glReadPixels"));
    // Format 7 with four vertices: one quad, rewritten by each Quad call; the six indices form
    // triangles 0-1-2 and 0-2-3 over those corners and never change, so they are filled once here.
    vertices_ = renderer_->CreateVertexBuffer(7, 4, 0, nullptr);
    indices_ = renderer_->CreateIndexBuffer(6, ZT_BUFFER_USAGE_STATIC, nullptr);
    auto *index = static_cast<uint16_t *>(renderer_->MapIndexBuffer(indices_));
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    memcpy(index, quad, sizeof quad);
    renderer_->UnmapIndexBuffer(indices_);
  }
  static void TearDownTestSuite() {
    // Shaders and buffers go before the renderer shuts down, and the current renderer is cleared
    // before it is deleted; the file system and the folder go last, in the reverse order of
    // set-up.
    ZTShaderResources::ShutdownShaders();
    renderer_->DestroyVertexBuffer(vertices_);
    renderer_->DestroyIndexBuffer(indices_);
    SetCurrentRenderer(nullptr);
    renderer_->Shutdown();
    delete renderer_;
    ZTWindow::DestroyEngineWindow();
    ZTCore::DisconnectDataFromFileSystem();
    ZTFileSystem::DestroyFileSystems();
    std::filesystem::remove_all(root_);
  }
  void SetUp() override {
    // Renderer state lasts across tests, so each starts with the default target, the full viewport
    // and no blending, culling or depth test; the distance-field test turns alpha blending on.
    renderer_->SetRenderTargets({});
    renderer_->SetViewport(0, 0, kSize, kSize, 0, 1);
    renderer_->SetBlendMode(ZT_BLEND_NONE);
    renderer_->SetCullMode(ZT_CULL_NONE);
    renderer_->SetDepthTest(false);
  }

  static void Write(const std::string &relative, const std::string &text) {
    // Overwrites the whole file; its folder must already exist, as the shaders folder does from
    // suite set-up.
    std::ofstream out(root_ + "/" + relative, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // The pre-translated pair of both GLSL targets, written `age` before the
  // Shader XML.
  static void WritePretranslated(std::chrono::seconds age) {
    // Times are taken from tint.xml, which must be written first; a negative age such as -10 s
    // makes the files 10 s newer than the XML, while 3600 s makes them an hour older.
    const auto xml_time = std::filesystem::last_write_time(root_ + "/shaders/tint.xml");
    const std::pair<const char *, const char *> files[] = {{"shaders/GLSL31/tint.vertex", kVertex31},
                                                           {"shaders/GLSL31/tint.pixel", kPixel31},
                                                           {"shaders/GLSL21/tint.vertex", kVertex21},
                                                           {"shaders/GLSL21/tint.pixel", kPixel21}};
    for (const auto &[path, code] : files) {
      // The GLSL folders are made again because RemovePretranslated deletes them whole.
      std::filesystem::create_directories(std::filesystem::path(root_ + "/" + path).parent_path());
      Write(path, code);
      std::filesystem::last_write_time(root_ + "/" + path, xml_time - age);
    }
  }
  static void RemovePretranslated() {
    // Deleting both target folders leaves nothing pre-translated, whichever target is read.
    std::filesystem::remove_all(root_ + "/shaders/GLSL31");
    std::filesystem::remove_all(root_ + "/shaders/GLSL21");
  }

  // A quad over the window, texture coordinates from (0, 0) at the top left.
  static void Quad(ShaderRecord *shader, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255, uint8_t a = 255) {
    // Every call rewrites all four corners with one colour, opaque white by default, clockwise
    // from the top left in clip space, then draws two triangles over the four vertices with the
    // shared indices.
    auto *v = static_cast<Vertex *>(renderer_->MapVertexBuffer(vertices_));
    const Vertex corners[4] = {{-1, 1, 0, b, g, r, a, 0, 0},
                               {1, 1, 0, b, g, r, a, 1, 0},
                               {1, -1, 0, b, g, r, a, 1, 1},
                               {-1, -1, 0, b, g, r, a, 0, 1}};
    for (int i = 0; i < 4; ++i) v[i] = corners[i];
    renderer_->UnmapVertexBuffer(vertices_);
    renderer_->BindProgram(shader);
    renderer_->DrawIndexedTriangles(vertices_, 4, indices_, 2);
  }
  static std::array<int, 4> Pixel(int x, int y) {
    uint8_t rgba[4] = {};
    // GL counts rows from the bottom, so row y from the top is kSize - 1 - y: y = 0 reads GL row
    // 255.
    read_pixels_(x, kSize - 1 - y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* unsigned bytes */, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }
  static void Clear() {
    // Opaque black with depth 1.0, so a pixel the quad misses reads 0, 0, 0.
    const float black[4] = {0, 0, 0, 1};
    renderer_->Clear(black, 1.0f);
  }
  // Loads the tint shader afresh and draws it with tint (1, 0.5, 0.25).
  static std::array<int, 4> DrawTint() {
    ShaderRecord *shader = ZTShaderResources::LoadShader("shaders/tint.xml");
    EXPECT_TRUE(ZTShaderResources::IsShaderReady(shader)) << ZTShaderResources::LastError();
    const float tint[4] = {1, 0.5f, 0.25f, 1};
    // Vertex constant 0 is world_view_proj, the only vertex constant in the XML; the pixel
    // constant is looked up by its name.
    ZTShaderResources::SetShaderVertexConstant(shader, 0, kIdentity);
    ZTShaderResources::SetShaderPixelConstant(shader, ZTShaderResources::FindShaderPixelConstant(shader, "tint"), tint);
    Clear();
    Quad(shader);
    // The centre pixel is read before Present, since the back buffer's contents are not defined
    // after a swap.
    std::array<int, 4> pixel = Pixel(kSize / 2, kSize / 2);
    ZTShaderResources::ReleaseShader(shader);
    renderer_->Present();
    return pixel;
  }

  static std::string root_;
  static RendererImplementationOpenGL *renderer_;
  // Matches glReadPixels' parameters; filled from the context in SetUpTestSuite.
  static void(__stdcall *read_pixels_)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
  static Buffer *vertices_, *indices_;
};

std::string ShaderPixels::root_;
RendererImplementationOpenGL *ShaderPixels::renderer_;
void(__stdcall *ShaderPixels::read_pixels_)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
Buffer *ShaderPixels::vertices_, *ShaderPixels::indices_;

// Compares red, green and blue only, ignoring alpha; a failure prints all three channels read.
void ExpectNear(std::array<int, 4> got, std::array<int, 3> want, int tolerance, const char *what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], tolerance)
        << what << " channel " << i << ": " << got[0] << "," << got[1] << "," << got[2];
}

// Each case rebuilds the pre-translated files and reloads the shader: fresh files show the swap,
// files an hour older than the XML give way to run-time translation, and with no files the XML is
// translated. Tint 0.5 and 0.25 times 255 give 127.5 and 63.75, hence 128 and 64 within a
// tolerance of 1.
TEST_F(ShaderPixels, PretranslatedTranslatedAndStaleCodeDrawTheProgramsConstant) {
  Write("shaders/tint.xml", kTintXml);
  struct Case {
    const char *name;
    int files;  // 0 none, 1 fresh, 2 older than the Shader XML
    std::array<int, 3> want;
  } cases[] = {{"pre-translated", 1, {64, 128, 255}},  // the hand-written code swaps red and blue
               {"stale pre-translated file", 2, {255, 128, 64}},
               {"translated at run time", 0, {255, 128, 64}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RemovePretranslated();
    // files 1 gives age -10 s, newer than the XML; files 2 gives 3600 s, older.
    if (c.files) WritePretranslated(std::chrono::seconds(c.files == 1 ? -10 : 3600));
    ExpectNear(DrawTint(), c.want, 1, c.name);
  }
}

TEST_F(ShaderPixels, BitwiseOperationsFailOnlyForTheAttributeVaryingTarget) {
  std::string xml = kTintXml;
  // 30 is the length of the replaced statement; the new code uses an integer &, which the checks
  // below expect to load on every target but GLSL21, where loading fails with that message.
  xml.replace(xml.find("output.color = constants.tint;"), 30,
              "int bits = int(constants.tint.x * 3.0) & 1;\n  output.color = constants.tint * float(bits);");
  Write("shaders/bitwise.xml", xml);
  ShaderRecord *shader = ZTShaderResources::LoadShader("shaders/bitwise.xml");
  const bool glsl21 = renderer_->GetShaderTarget() == ShaderTool::kTargetGLSL21;
  EXPECT_EQ(ZTShaderResources::IsShaderReady(shader), !glsl21);
  if (glsl21) {
    EXPECT_NE(ZTShaderResources::LastError().find("bit-wise operations are not supported."), std::string::npos)
        << ZTShaderResources::LastError();
  }
  ZTShaderResources::ReleaseShader(shader);
}

TEST_F(ShaderPixels, DistanceFieldBuiltInFollowsSmoothstepOnAnAlphaRamp) {
  ShaderRecord *shader = renderer_->CreateDistanceFieldShader();
  ASSERT_NE(shader, nullptr);
  ASSERT_TRUE(ZTShaderResources::IsShaderReady(shader));
  EXPECT_EQ(ZTShaderResources::LoadShader("internal_distance_field"), shader);  // loadable by name
  // White texels whose alpha rises by one step per column.
  BitmapSurface ramp;
  int pitch = 0;
  // A kSize-by-1 texture of four bytes per texel; as it has one row, texel x starts at x * 4 and
  // the pitch is not needed.
  auto *texels = reinterpret_cast<uint8_t *>(renderer_->BeginBitmapUpload(ramp, kSize, 1, pitch));
  ASSERT_NE(texels, nullptr);
  for (int x = 0; x < kSize; ++x) {
    uint8_t *t = texels + x * 4;
    t[0] = t[1] = t[2] = 255;
    t[3] = uint8_t(x);
  }
  ASSERT_TRUE(renderer_->EndBitmapUpload(ramp, false));
  Texture *textures[8] = {ramp.texture};
  renderer_->BindTextures(textures);
  // Point filtering makes each pixel column take texel x alone, with alpha x, rather than a blend
  // of neighbours.
  renderer_->SetSamplerFilter(0, ZT_FILTER_POINT, ZT_FILTER_POINT, ZT_FILTER_NONE);
  // The test expects smoothstep between 0.5 - 0.1 and 0.5 + 0.1 of the texel alpha: blended over
  // opaque black, the white texels read as 255 times that value in each channel.
  const float smoothing[4] = {0.1f, 0, 0, 0};
  ZTShaderResources::SetShaderVertexConstant(shader, 0, kIdentity);
  ZTShaderResources::SetShaderPixelConstant(shader, ZTShaderResources::FindShaderPixelConstant(shader, "smoothing"),
                                            smoothing);
  Clear();
  renderer_->SetBlendMode(ZT_BLEND_ALPHA);
  Quad(shader);
  for (int x = 0; x < kSize; x += 5) {
    // Worked case x = 115: a = 0.451, t = (0.451 - 0.4) / 0.2 = 0.255, t²(3 - 2t) = 0.162, so want
    // = 41; columns up to 102 expect 0 and from 153 on expect 255.
    const double a = x / 255.0, t = std::clamp((a - 0.4) / 0.2, 0.0, 1.0);
    const int want = int(std::lround(255 * t * t * (3 - 2 * t)));
    ExpectNear(Pixel(x, kSize / 2), {want, want, want}, 2, std::to_string(x).c_str());
  }
  renderer_->Present();
  // Textures are unbound before the ramp is destroyed, so no slot keeps the deleted texture.
  Texture *none[8] = {};
  renderer_->BindTextures(none);
  renderer_->DestroyTexture(ramp.texture);
}

// Steered by the Python side, which answers the real popup with xdotool:
// SHADER_PIXELS_POPUP names the answer it gives ("try": it first adds
// pre-translated files, then presses Try again; "continue"; "cancel").
TEST_F(ShaderPixels, TranslationErrorPopupInDeveloperMode) {
  // Without the variable no popup side is running, so the test skips rather than raise a popup
  // nobody answers.
  const char *answer = getenv("SHADER_PIXELS_POPUP");
  if (!answer) GTEST_SKIP() << "needs the popup side";
  // Developer mode turns the translation error into the popup the Python side answers.
  ZTDiagnostics::GetSettings().developer_mode = true;
  ZTDiagnostics::GetSettings().title = "Shader Pixels";
  std::string xml = kTintXml;
  // Inserting with a length of 0 puts an assignment to an undeclared name before the statement, so
  // translation fails.
  xml.replace(xml.find("output.color = constants.tint;"), 0, "undefined_name = 1.0;\n  ");
  // The empty target folders let the "try" answer drop pre-translated files in before pressing Try
  // again.
  std::filesystem::create_directories(root_ + "/shaders/GLSL31");
  std::filesystem::create_directories(root_ + "/shaders/GLSL21");
  Write("shaders/retry.xml", xml);
  // Flushed at once so the Python side sees the line before the popup appears.
  printf("popup expected\n");
  fflush(stdout);
  ShaderRecord *shader = ZTShaderResources::LoadShader("shaders/retry.xml");
  const bool ready = ZTShaderResources::IsShaderReady(shader);
  // Only "try" can end with a ready shader, and then from the pre-translated code, hence the
  // swapped colours below.
  EXPECT_EQ(ready, strcmp(answer, "try") == 0);
  if (ready) {
    const float tint[4] = {1, 0.5f, 0.25f, 1};
    ZTShaderResources::SetShaderVertexConstant(shader, 0, kIdentity);
    // tint is the only pixel constant in the XML, so its index is 0.
    ZTShaderResources::SetShaderPixelConstant(shader, 0, tint);
    Clear();
    Quad(shader);
    ExpectNear(Pixel(kSize / 2, kSize / 2), {64, 128, 255}, 1, "pre-translated after Try again");
    renderer_->Present();
  }
  printf("shader ready=%d\n", ready ? 1 : 0);
  // Developer mode is turned off again so later tests load without popups.
  ZTDiagnostics::GetSettings().developer_mode = false;
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The minimal engine starts before RUN_ALL_TESTS, so the file system and window calls in
  // SetUpTestSuite run inside it.
  ZTCore::StartMinimalEngine(0, false);
  ZTLog::SetEchoToStdout(true);  // driver and shader messages beside the test output
  return RUN_ALL_TESTS();
}
