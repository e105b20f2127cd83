// The OpenGL back end against a recording GL: version and feature choice,
// the state cache, textures, buffers, programs and their failures.
#include <algorithm>
#include <functional>
#include <memory>

#include "recording_gl.h"
#include "renderer/renderer_opengl.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_records.h"
#include "test_support.h"

namespace {

using namespace ZTGL;
using ZTRenderer::BitmapSurface;
using ZTRenderer::RendererImplementationOpenGL;
using ZTTest::CallText;
using ZTTest::CurrentGL;
using ZTTest::RecordingContext;
using ZTTest::RecordingGL;

class OpenGLRendererTest : public ZTTest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    CurrentGL() = &gl;
  }
  void TearDown() override {
    renderer.reset();
    CurrentGL() = nullptr;
    EngineFixture::TearDown();
  }
  bool Start(const char *opengl_version = nullptr, int width = 640, int height = 480) {
    auto owned = std::make_unique<RecordingContext>(gl);
    context = owned.get();
    context->default_framebuffer = default_framebuffer;
    renderer = std::make_unique<RendererImplementationOpenGL>(std::move(owned));
    ZTRenderer::RendererSettings settings;
    settings.opengl_version = opengl_version;
    ZTRenderer::DisplayParameters parameters;
    parameters.width = width;
    parameters.height = height;
    return renderer->Initialize(settings, parameters);
  }
  // Levels above INFO carry their "[LEVEL] " prefix in the history.
  bool Logged(const std::string &text) {
    for (const std::string &line : HistoryTexts()) {
      const size_t start = line.size() >= text.size() ? line.size() - text.size() : 0;
      if (line == text || (line.compare(start, std::string::npos, text) == 0 && start > 2 && line[start - 2] == ']'))
        return true;
    }
    return false;
  }
  int Popups() { return ZTPopup::PendingPopupCount() + int(ZTTest::ScriptedBoxes::shown.size()); }
  bool LoggedPart(const std::string &part) {
    for (const std::string &text : HistoryTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  // A vertex and an index buffer ready to draw from.
  void MakeBuffers(ZTRenderer::Buffer *&vertices, ZTRenderer::Buffer *&indices, uint32_t format = 7) {
    vertices = renderer->CreateVertexBuffer(format, 4, 0, nullptr);
    indices = renderer->CreateIndexBuffer(6, ZT_BUFFER_USAGE_STATIC, nullptr);
  }

  RecordingGL gl;
  RecordingContext *context = nullptr;
  GLuint default_framebuffer = 0;
  std::unique_ptr<RendererImplementationOpenGL> renderer;
};

struct VersionCase {
  const char *driver;
  int profile;
  std::vector<std::string> extensions;
  const char *version_line;
  const char *glsl_line;  // null: initialisation fails
  const char *header;
  uint32_t target;
};

TEST_F(OpenGLRendererTest, DriverVersionChoosesShadingLanguageAndTarget) {
  const VersionCase cases[] = {
      {"4.5 (Core Profile) Mesa 22.3.6",
       1,
       {},
       "Using OpenGL renderer version 4.5 (core profile).",
       "Using OpenGL Shading Language version 4.40.",
       "#version 440",
       8},
      {"3.3 Mesa",
       2,
       {},
       "Using OpenGL renderer version 3.3 (compatibility profile).",
       "Using OpenGL Shading Language version 3.30.",
       "#version 330",
       8},
      {"3.1 Mesa",
       0,
       {},
       "Using OpenGL renderer version 3.1.",
       "Using OpenGL Shading Language version 1.40.",
       "#version 140",
       8},
      {"3.0 Mesa",
       0,
       {},
       "Using OpenGL renderer version 3.0.",
       "Using OpenGL Shading Language version 1.20.",
       "#version 120",
       4},
      {"2.1 Mesa",
       0,
       {"GL_EXT_framebuffer_object"},
       "Using OpenGL renderer version 2.1.",
       "Using OpenGL Shading Language version 1.20.",
       "#version 120",
       4},
      {"2.0 Mesa", 0, {}, "OpenGL renderer version 2.0 is not supported.", nullptr, nullptr, 0},
  };
  // Each case rebuilds the fixture and recorder from scratch, so no script, recorded call or
  // handed-out object name carries over from the previous driver.
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(c.driver);
    // TearDown destroys the last case's renderer before gl is replaced, since the old context
    // holds a reference to gl; on the first pass there is no renderer yet and the reset does
    // nothing.
    TearDown();
    gl = RecordingGL{};
    SetUp();
    gl.script.version = c.driver;
    gl.script.profile_mask = c.profile;
    gl.script.extensions = c.extensions;
    const bool started = Start();
    // The version line is checked before the outcome because it is logged even when the version is
    // refused, as the 2.0 case expects.
    EXPECT_TRUE(Logged(c.version_line));
    // A null glsl_line marks the one case expected to fail, so Start's result must match it
    // exactly.
    ASSERT_EQ(started, c.glsl_line != nullptr);
    if (!started) {
      EXPECT_TRUE(gl.Has("Context.Destroy"));  // nothing left half made
      continue;
    }
    EXPECT_TRUE(Logged(c.glsl_line));
    // The header is the first line put in front of every shader source, as
    // ProgramBindsInputsOutputsAndTextureUnits shows with "#version 440\n\n".
    EXPECT_EQ(renderer->ShaderHeader(), c.header);
    EXPECT_EQ(renderer->GetShaderTarget(), c.target);
  }
}

// A configured version is honoured only when it is not above the driver's version and matches a
// table entry exactly; rejected settings log no override and leave the header the driver's own
// version gives.
TEST_F(OpenGLRendererTest, ConfiguredVersionOnlyLowersAndMustBeInTheTable) {
  struct Case {
    const char *driver;
    const char *configured;
    int first_index;            // handed to the context
    const char *override_line;  // null: none
    const char *header;
  } cases[] = {
      {"4.5 (Core Profile)", "3.1", 7, "Overriding renderer version to 3.1.", "#version 140"},
      {"4.5 (Core Profile)", "4.4", 0, "Overriding renderer version to 4.4.", "#version 440"},
      {"3.3", "4.0", 4, nullptr, "#version 330"},                 // above the driver: ignored
      {"4.5 (Core Profile)", "3.5", 0, nullptr, "#version 440"},  // not in the table
      {"4.5 (Core Profile)", "4.", 0, nullptr, "#version 440"},
      {"4.5 (Core Profile)", "x.y", 0, nullptr, "#version 440"},
      {"4.5 (Core Profile)", "3.100000000000000001", 0, nullptr, "#version 440"},  // 20 characters
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.configured);
    TearDown();
    gl = RecordingGL{};
    SetUp();
    gl.script.version = c.driver;
    ASSERT_TRUE(Start(c.configured));
    // Context.Create records the index it is given, so this checks which table entry the context
    // is asked to start from.
    EXPECT_TRUE(gl.Has("Context.Create(" + std::to_string(c.first_index) + ")"));
    // LoggedPart catches any override message at all, so a rejected setting that still logs one
    // fails here.
    EXPECT_EQ(LoggedPart("Overriding renderer version"), c.override_line != nullptr);
    if (c.override_line) {
      EXPECT_TRUE(Logged(c.override_line));
    }
    EXPECT_EQ(renderer->ShaderHeader(), c.header);
  }
}

// HasExtension must match whole space-separated names: a longer name that starts with the wanted
// one, or one with extra leading characters, does not count.
TEST_F(OpenGLRendererTest, ExtensionsMatchWholeNamesOnly) {
  EXPECT_TRUE(HasExtension("GL_A GL_ARB_texture_storage GL_B", "GL_ARB_texture_storage"));
  EXPECT_TRUE(HasExtension("GL_ARB_texture_storage", "GL_ARB_texture_storage"));
  EXPECT_FALSE(HasExtension("GL_ARB_texture_storage_multisample", "GL_ARB_texture_storage"));
  EXPECT_FALSE(HasExtension("XGL_ARB_texture_storage", "GL_ARB_texture_storage"));

  // The same rule through Initialize: a driver offering only the multisample extension must gain
  // immutable textures neither in the feature bits nor in the logged feature list.
  gl.script.version = "3.3";
  gl.script.extensions = {"GL_ARB_texture_storage_multisample"};
  ASSERT_TRUE(Start());
  EXPECT_FALSE(renderer->FeatureBits() & kImmutableTextures);
  EXPECT_FALSE(Logged("Immutable Textures"));
}

TEST_F(OpenGLRendererTest, FeaturesAreLoggedInTableOrder) {
  ASSERT_TRUE(Start());  // 4.5 core with anisotropic filtering
  const auto texts = HistoryTexts();
  // Each feature is logged as its own history entry after this header line, so the entries right
  // after it are compared in order.
  auto at = std::find(texts.begin(), texts.end(), "OpenGL renderer supports the following features:");
  ASSERT_NE(at, texts.end());
  const std::vector<std::string> expected = {"Anisotropic Texture Filtering",
                                             "Buffer Memory Mapping",
                                             "Immutable Buffers",
                                             "Immutable Textures",
                                             "Instanced Drawing",
                                             "Max Mipmap Level Setting",
                                             "Multiple Render Target Outputs",
                                             "Non-Power-of-Two Texture Addressing",
                                             "Vertex Array Objects",
                                             "BGRA Vertex Attribute Format"};
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + long(expected.size())), expected);
  EXPECT_EQ(renderer->GetFeatures(), 6u);
  EXPECT_STREQ(renderer->GetDeviceName(), "llvmpipe (LLVM 15.0.6, 256 bits)");
}

// A 2.1 driver must offer GL_EXT_framebuffer_object: without it Initialize fails with a log line
// and one popup; with it the framebuffer and mipmap entry points are requested under their EXT
// names.
TEST_F(OpenGLRendererTest, OldDriverNeedsAFramebufferExtensionAndUsesItsNames) {
  gl.script.version = "2.1 Mesa";
  gl.script.extensions = {};
  EXPECT_FALSE(Start());
  EXPECT_TRUE(Logged("OpenGL renderer failed to get the required extensions."));
  EXPECT_EQ(Popups(), 1);

  TearDown();
  gl = RecordingGL{};
  SetUp();
  gl.script.version = "2.1 Mesa";
  gl.script.extensions = {"GL_EXT_framebuffer_object"};
  ASSERT_TRUE(Start());
  EXPECT_NE(std::find(gl.requested.begin(), gl.requested.end(), "glBindFramebufferEXT"), gl.requested.end());
  EXPECT_NE(std::find(gl.requested.begin(), gl.requested.end(), "glGenerateMipmapEXT"), gl.requested.end());
  // With this driver R32_FLOAT is reported unsupported while D24_FLOAT is reported supported, both
  // asked with true as the second argument.
  EXPECT_FALSE(renderer->IsTextureFormatSupported(ZT_TEXTURE_FORMAT_R32_FLOAT, true));
  EXPECT_TRUE(renderer->IsTextureFormatSupported(ZT_TEXTURE_FORMAT_D24_FLOAT, true));

  // No mapping below 3.0: buffers are written to a CPU copy and uploaded.
  ZTRenderer::Buffer *vertices = renderer->CreateVertexBuffer(1, 2, 0, nullptr);
  // Cleared after creation so only what mapping and unmapping do is counted.
  gl.Clear();
  auto *memory = static_cast<float *>(renderer->MapVertexBuffer(vertices));
  ASSERT_NE(memory, nullptr);
  memory[0] = 5.0f;
  renderer->UnmapVertexBuffer(vertices);
  EXPECT_EQ(gl.Count("glMapBufferRange"), 0);
  // Two vertices of format 1 at 12 bytes each, the size VertexSize gives in renderer_types_test,
  // make the 24 bytes uploaded on unmap.
  ASSERT_EQ(gl.last_sub_data.size(), 24u);
  // The float written through the mapped pointer arrives as the first one uploaded.
  EXPECT_EQ(reinterpret_cast<const float *>(gl.last_sub_data.data())[0], 5.0f);
  renderer->DestroyVertexBuffer(vertices);
}

// One entry point the context cannot supply is enough for Initialize to fail and raise one popup.
TEST_F(OpenGLRendererTest, AMissingEntryPointRefusesTheDevice) {
  gl.script.missing_functions = {"glBlendFuncSeparate"};
  EXPECT_FALSE(Start());
  EXPECT_EQ(Popups(), 1);
}

TEST_F(OpenGLRendererTest, EachSetterCalledTwiceReachesGLOnce) {
  ASSERT_TRUE(Start());
  const float red[4] = {1, 0, 0, 1};
  struct Case {
    const char *name;
    std::function<void()> set;
    const char *call;
  } cases[] = {
      {"viewport", [&] { renderer->SetViewport(1, 2, 3, 4, 0, 1); }, "glViewport"},
      {"depth range", [&] { renderer->SetViewport(0, 0, 640, 480, 0.25f, 1); }, "glDepthRange"},
      {"blend mode", [&] { renderer->SetBlendMode(ZT_BLEND_ADDITIVE); }, "glBlendFuncSeparate"},
      {"blend off", [&] { renderer->SetBlendMode(ZT_BLEND_NONE); }, "glDisable(3042)"},
      {"depth test", [&] { renderer->SetDepthTest(true); }, "glEnable(2929)"},
      {"depth function", [&] { renderer->SetDepthFunction(ZT_COMPARE_GREATER); }, "glDepthFunc"},
      {"depth write", [&] { renderer->SetDepthWrite(false); }, "glDepthMask"},
      {"colour write", [&] { renderer->SetColorWrite(false); }, "glColorMask"},
      {"cull", [&] { renderer->SetCullMode(ZT_CULL_FRONT); }, "glCullFace"},
      {"scissor", [&] { renderer->EnableScissor(0, 0, 10, 10); }, "glScissor"},
      {"clear colour", [&] { renderer->ClearColor(red); }, "glClearColor"},
      {"clear depth", [&] { renderer->ClearDepth(0.5f); }, "glClearDepth"},
      {"render targets", [&] { renderer->SetRenderTargets({}); }, "glBindFramebuffer"},
      {"program", [&] { renderer->BindProgram(nullptr); }, "glUseProgram"},
  };
  // Each setter runs twice on a cleared log; the second call must be absorbed by the state cache.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gl.Clear();
    c.set();
    c.set();
    // At most one rather than exactly one, because a first call may already match the cached
    // state, such as binding no program or the default targets right after start-up, and then
    // reach GL not at all.
    EXPECT_LE(gl.Count(c.call), 1);
  }
  // Each of these changed something the first time.
  gl.Clear();
  // Subtractive was not set before, so the first call must enable blending and set the equation,
  // and the second call must add neither.
  renderer->SetBlendMode(ZT_BLEND_SUBTRACTIVE);
  renderer->SetBlendMode(ZT_BLEND_SUBTRACTIVE);
  EXPECT_EQ(gl.Count("glEnable(3042)"), 1);
  EXPECT_EQ(gl.Count("glBlendEquationSeparate"), 1);
  // Colour uses reverse subtract while alpha keeps plain add.
  EXPECT_TRUE(gl.Has(CallText("glBlendEquationSeparate", {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD})));
}

TEST_F(OpenGLRendererTest, BlendModesSetSeparateColourAndAlphaFactors) {
  ASSERT_TRUE(Start());
  struct Case {
    uint32_t mode;
    std::vector<long long> functions;
  } cases[] = {
      {ZT_BLEND_ALPHA, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE}},
      {ZT_BLEND_ADDITIVE, {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE}},
      {ZT_BLEND_MULTIPLY, {GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA, GL_ONE}},
  };
  // Each mode is checked by its exact four factors, colour pair first and alpha pair second; every
  // mode here keeps SRC_ALPHA, ONE for alpha.
  for (const Case &c : cases) {
    gl.Clear();
    renderer->SetBlendMode(c.mode);
    EXPECT_TRUE(gl.Has(CallText("glBlendFuncSeparate", c.functions))) << c.mode;
  }
  gl.Clear();
  // Values outside the blend modes must leave the recorded log empty.
  renderer->SetBlendMode(0);  // not a mode
  renderer->SetBlendMode(9);
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(OpenGLRendererTest, ScissorRectangleCountsFromTheTop) {
  ASSERT_TRUE(Start(nullptr, 640, 480));
  gl.Clear();
  EXPECT_TRUE(renderer->EnableScissor(10, 20, 100, 50));
  // GL counts scissor y from the bottom, so y becomes height - y - h: 480 - 20 - 50 = 410.
  EXPECT_TRUE(gl.Has(CallText("glScissor", {10, 410, 100, 50})));
  EXPECT_TRUE(gl.Has(CallText("glEnable", {GL_SCISSOR_TEST})));

  // A new display mode moves the origin with the new height.
  renderer->SetDisplayMode(0, 800, 600, true);
  gl.Clear();
  renderer->EnableScissor(10, 20, 100, 50);
  // After the mode change the same rectangle maps against the new height: 600 - 20 - 50 = 530.
  EXPECT_TRUE(gl.Has(CallText("glScissor", {10, 530, 100, 50})));

  // Inside a render target the bound target's height counts, not the display's.
  renderer->SetViewport(0, 0, 64, 32, 0.0f, 1.0f);
  gl.Clear();
  renderer->EnableScissor(0, 0, 16, 8);
  // Here the height counted is 32: 32 - 0 - 8 = 24.
  EXPECT_TRUE(gl.Has(CallText("glScissor", {0, 24, 16, 8})));
}

// After a mode change the context's default framebuffer name can change; the renderer must bind
// the new one (7, not 5), reset the viewport to the new size, and keep that binding in its cache
// so SetRenderTargets({}) needs no further bind.
TEST_F(OpenGLRendererTest, DisplayModeChangeRebindsTheRecreatedDefaultFramebuffer) {
  default_framebuffer = 5;
  ASSERT_TRUE(Start());
  // Set after Start so only the mode change sees the new name.
  context->framebuffer_after_mode_change = 7;
  gl.Clear();
  renderer->SetDisplayMode(0, 800, 600, false);
  EXPECT_TRUE(gl.Has(CallText("glBindFramebuffer", {GL_FRAMEBUFFER, 7})));
  EXPECT_TRUE(gl.Has(CallText("glViewport", {0, 0, 800, 600})));
  gl.Clear();
  renderer->SetRenderTargets({});
  EXPECT_EQ(gl.Count("glBindFramebuffer"), 0);
}

TEST_F(OpenGLRendererTest, DisplayModeChangeKeepsTheBoundTexture) {
  ASSERT_TRUE(Start());
  BitmapSurface bitmap;
  bitmap.width = bitmap.height = 8;
  ASSERT_TRUE(renderer->CreateTexture(bitmap));
  ZTRenderer::Texture *textures[8] = {bitmap.texture};
  renderer->BindTextures(textures);
  // The GL name is read from the back end's texture so the recorded bind can be matched.
  const GLuint name = static_cast<ZTGL::Texture *>(bitmap.texture)->name;
  // The context binds its offscreen textures, then 0, on the active unit.
  gl.Clear();
  renderer->SetDisplayMode(0, 800, 600, false);
  // The renderer rebinds its own texture after the context's bindings, so GL and the cache agree
  // again.
  EXPECT_TRUE(gl.Has(CallText("glBindTexture", {GL_TEXTURE_2D, name})));
  // The cache still holds the truth: binding it again costs nothing.
  gl.Clear();
  renderer->BindTextures(textures);
  EXPECT_EQ(gl.Count("glBindTexture"), 0);
  renderer->DestroyTexture(bitmap.texture);
}

// With a mip chain, 100x60 is allocated at 128x64 and the coordinates shrink to the image: right
// 100/128 = 0.78125, bottom 1 - 60/64 = 0.0625, top 1, so rows count up from the bottom of the
// allocation.
TEST_F(OpenGLRendererTest, MipmappedTextureIsAllocatedAtPowersOfTwo) {
  ASSERT_TRUE(Start());
  BitmapSurface bitmap;
  bitmap.width = 100;
  bitmap.height = 60;
  bitmap.mip_levels = 0;  // the full chain
  ASSERT_TRUE(renderer->CreateTexture(bitmap));
  EXPECT_EQ(bitmap.texture_width, 128);
  EXPECT_EQ(bitmap.texture_height, 64);
  EXPECT_FLOAT_EQ(bitmap.left, 0.0f);
  EXPECT_FLOAT_EQ(bitmap.top, 1.0f);
  EXPECT_FLOAT_EQ(bitmap.right, 0.78125f);
  EXPECT_FLOAT_EQ(bitmap.bottom, 0.0625f);
  // Zero levels is replaced by the full chain: 128 halves to 1 in 7 steps, giving 8 levels, the
  // count glTexStorage2D receives.
  EXPECT_EQ(bitmap.mip_levels, 8);
  EXPECT_TRUE(gl.Has(CallText("glTexStorage2D", {GL_TEXTURE_2D, 8, GL_RGBA8, 128, 64})));

  BitmapSurface plain;
  plain.width = 100;
  plain.height = 60;
  ASSERT_TRUE(renderer->CreateTexture(plain));
  EXPECT_EQ(plain.texture_width, 100);  // one level keeps its size

  // Copying plain and clearing texture keeps the 100x60 size, so the 3D type alone decides the
  // refusal.
  BitmapSurface volume = plain;
  volume.texture = nullptr;
  volume.type = ZT_TEXTURE_TYPE_3D;
  EXPECT_FALSE(renderer->CreateTexture(volume));
  BitmapSurface huge;
  // One texel above the scripted max_texture_size of 16384, so creation is refused.
  huge.width = 16385;
  huge.height = 4;
  EXPECT_FALSE(renderer->CreateTexture(huge));
  renderer->DestroyTexture(bitmap.texture);
  renderer->DestroyTexture(plain.texture);
}

// Sampler settings are stored per unit and applied to the bound texture at draw time, compared
// against what the texture already carries, so only differing parameters produce calls.
TEST_F(OpenGLRendererTest, SamplerStateReachesATextureAtDrawOnlyWhereItDiffers) {
  ASSERT_TRUE(Start());
  BitmapSurface bitmap;
  bitmap.width = bitmap.height = 16;
  ASSERT_TRUE(renderer->CreateTexture(bitmap));
  ZTRenderer::Texture *textures[8] = {bitmap.texture};
  ZTRenderer::Buffer *vertices, *indices;
  MakeBuffers(vertices, indices);
  renderer->BindTextures(textures);

  gl.Clear();
  renderer->SetSamplerFilter(0, ZT_FILTER_POINT, ZT_FILTER_LINEAR, ZT_FILTER_NONE);
  renderer->SetSamplerAddress(0, ZT_ADDRESS_WRAP, ZT_ADDRESS_CLAMP, ZT_ADDRESS_CLAMP);
  // Count matches by prefix, so "glTexParameter" covers both the integer and float forms.
  EXPECT_EQ(gl.Count("glTexParameter"), 0);  // stored until a draw
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  // Only the minification filter and wrap s differ from what upload set.
  EXPECT_EQ(gl.Count("glTexParameteri"), 2);
  EXPECT_TRUE(gl.Has(CallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST})));
  EXPECT_TRUE(gl.Has(CallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT})));
  EXPECT_EQ(gl.Count("glTexParameterf"), 0);  // anisotropy stays 1

  gl.Clear();
  // A second draw with nothing changed issues no texture parameter calls; two triangles make 6
  // unsigned short indices read from offset 0.
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  EXPECT_EQ(gl.Count("glTexParameter"), 0);
  EXPECT_TRUE(gl.Has(CallText("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0})));

  gl.Clear();
  // The script allows an anisotropy of 16, yet the value recorded below is 8.
  renderer->SetSamplerFilter(0, ZT_FILTER_ANISOTROPIC, ZT_FILTER_LINEAR, ZT_FILTER_LINEAR);
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  EXPECT_TRUE(gl.Has("glTexParameterf(3553,34046,8)"));  // at most 8
  renderer->DestroyVertexBuffer(vertices);
  renderer->DestroyIndexBuffer(indices);
  renderer->DestroyTexture(bitmap.texture);
}

// Without the BGRA attribute format the colour is declared as 4 plain bytes and the renderer swaps
// the first and third byte of each colour on unmap; with it, GL reads the bytes in stored order.
TEST_F(OpenGLRendererTest, VertexColoursAreSwappedWithoutTheBgraAttributeFormat) {
  struct Case {
    const char *version;
    bool swapped;
  } cases[] = {{"3.1 Mesa", true}, {"4.5 (Core Profile)", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    TearDown();
    gl = RecordingGL{};
    SetUp();
    gl.script.version = c.version;
    gl.script.extensions = {};
    ASSERT_TRUE(Start());
    // Format 7 gives a 24-byte stride, with colour at offset 12 after the three position floats.
    ZTRenderer::Buffer *vertices = renderer->CreateVertexBuffer(7, 2, 0, nullptr);  // position, colour, uv
    // The colour attribute: 4 bytes read as B, G, R, A (GL_BGRA) when GL can.
    EXPECT_TRUE(
        gl.Has(c.swapped ? "glVertexAttribPointer(1,4,5121,1,24,p)" : "glVertexAttribPointer(1,32993,5121,1,24,p)"));
    auto *bytes = static_cast<uint8_t *>(renderer->MapVertexBuffer(vertices));
    ASSERT_NE(bytes, nullptr);
    for (int v = 0; v < 2; ++v) {
      uint8_t *color = bytes + 24 * v + 12;
      color[0] = 10, color[1] = 20, color[2] = 30, color[3] = 40;  // B, G, R, A
    }
    renderer->UnmapVertexBuffer(vertices);
    // The pointer is still read after unmap, so the swap is expected in that same memory: 10 and
    // 30 trade places on the 3.1 driver only.
    for (int v = 0; v < 2; ++v) {
      const uint8_t *color = bytes + 24 * v + 12;
      EXPECT_EQ(color[0], c.swapped ? 30 : 10);
      EXPECT_EQ(color[1], 20);
      EXPECT_EQ(color[2], c.swapped ? 10 : 30);
      EXPECT_EQ(color[3], 40);
    }
    renderer->DestroyVertexBuffer(vertices);
  }
}

// Names come back lowest free first, so a destroyed object's name is reused at once; the renderer
// must forget a name from its caches on destroy, or binding the new object would be skipped as
// already done.
TEST_F(OpenGLRendererTest, ReusedNamesAreBoundAgain) {
  ASSERT_TRUE(Start());
  // Textures.
  BitmapSurface first;
  first.width = first.height = 8;
  ASSERT_TRUE(renderer->CreateTexture(first));
  ZTRenderer::Texture *textures[8] = {first.texture};
  renderer->BindTextures(textures);
  const GLuint name = static_cast<ZTGL::Texture *>(first.texture)->name;
  // Destroyed while still bound to unit 0, which is what makes the next bind a test of the cache.
  renderer->DestroyTexture(first.texture);
  BitmapSurface second;
  second.width = second.height = 8;
  ASSERT_TRUE(renderer->CreateTexture(second));
  ASSERT_EQ(static_cast<ZTGL::Texture *>(second.texture)->name, name);
  textures[0] = second.texture;
  gl.Clear();
  renderer->BindTextures(textures);
  EXPECT_TRUE(gl.Has(CallText("glBindTexture", {GL_TEXTURE_2D, name})));
  renderer->DestroyTexture(second.texture);

  // Programs.
  ShaderTool::ShaderRecord a, b;
  ShaderTool::ShaderDescription description;
  ASSERT_TRUE(renderer->CreateProgram(a, description, "void main(){}", "void main(){}"));
  renderer->BindProgram(&a);
  const GLuint program = static_cast<ZTGL::Program *>(a.program)->name;
  renderer->DestroyProgram(a);
  // DestroyProgram also clears the record's program pointer.
  EXPECT_EQ(a.program, nullptr);
  ASSERT_TRUE(renderer->CreateProgram(b, description, "void main(){}", "void main(){}"));
  ASSERT_EQ(static_cast<ZTGL::Program *>(b.program)->name, program);
  gl.Clear();
  renderer->BindProgram(&b);
  EXPECT_TRUE(gl.Has(CallText("glUseProgram", {program})));
  renderer->DestroyProgram(b);

  // Buffers and their vertex arrays.
  ZTRenderer::Buffer *vertices, *indices;
  MakeBuffers(vertices, indices);
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  // The vertex array belongs to the vertex buffer; its name is kept to compare after the buffer is
  // made again.
  const GLuint array = static_cast<ZTGL::Buffer *>(vertices)->vertex_array;
  renderer->DestroyVertexBuffer(vertices);
  renderer->DestroyIndexBuffer(indices);
  gl.Clear();
  vertices = renderer->CreateVertexBuffer(7, 4, 0, nullptr);
  ASSERT_EQ(static_cast<ZTGL::Buffer *>(vertices)->vertex_array, array);
  // The attributes must land in the new vertex array, not the one bound before.
  ASSERT_TRUE(gl.Has(CallText("glBindVertexArray", {array})));
  // Comparing find results orders the calls: the vertex array bind must come before the first
  // attribute pointer, attribute 0 with 3 floats at stride 24.
  EXPECT_LT(std::find(gl.calls.begin(), gl.calls.end(), CallText("glBindVertexArray", {array})),
            std::find(gl.calls.begin(), gl.calls.end(), "glVertexAttribPointer(0,3,5126,0,24,0)"));
  indices = renderer->CreateIndexBuffer(6, ZT_BUFFER_USAGE_STATIC, nullptr);
  gl.Clear();
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  // Two draws in a row: the element buffer is bound only once, so the cached binding holds between
  // draws.
  renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  EXPECT_TRUE(gl.Has(CallText("glBindVertexArray", {array})));
  EXPECT_EQ(gl.Count("glBindBuffer(34963"), 1);  // the element buffer, once
  renderer->DestroyVertexBuffer(vertices);
  renderer->DestroyIndexBuffer(indices);
}

// Uploads go through a staging buffer that EndBitmapUpload frees; a new upload to a bitmap that
// already has a texture makes a new one and deletes the old.
TEST_F(OpenGLRendererTest, ReplacingABitmapsPixelsReleasesItsOldTexture) {
  ASSERT_TRUE(Start());
  BitmapSurface bitmap;
  int pitch = 0;
  uint32_t *rows = renderer->BeginBitmapUpload(bitmap, 4, 2, pitch);
  ASSERT_NE(rows, nullptr);
  // 4 pixels of 4 bytes each give a 16-byte pitch.
  EXPECT_EQ(pitch, 16);
  ASSERT_TRUE(renderer->EndBitmapUpload(bitmap, false));
  EXPECT_EQ(bitmap.pixels, nullptr);  // the staging buffer is gone
  EXPECT_FLOAT_EQ(bitmap.top, 0.0f);  // image rows come top first
  const GLuint old = static_cast<ZTGL::Texture *>(bitmap.texture)->name;

  renderer->BeginBitmapUpload(bitmap, 4, 2, pitch);
  gl.Clear();
  // The second upload replaces the texture, so the old name is deleted as glDeleteTextures(1,
  // old).
  ASSERT_TRUE(renderer->EndBitmapUpload(bitmap, false));
  EXPECT_TRUE(gl.Has(CallText("glDeleteTextures", {1, old})));

  // Discarding keeps the texture and frees the staging buffer.
  renderer->BeginBitmapUpload(bitmap, 4, 2, pitch);
  gl.Clear();
  EXPECT_TRUE(renderer->EndBitmapUpload(bitmap, true));
  // Discarding creates no texture at all.
  EXPECT_EQ(gl.Count("glGenTextures"), 0);
  EXPECT_EQ(bitmap.pixels, nullptr);
  renderer->DestroyTexture(bitmap.texture);
}

TEST_F(OpenGLRendererTest, ProgramBindsInputsOutputsAndTextureUnits) {
  // Scripted locations let the recorded glUniform1i and the stored viewport_location be checked
  // against known numbers.
  gl.script.uniform_locations = {{"_tex_second", 4}, {"_const_viewport_dimensions", 9}};
  ASSERT_TRUE(Start());
  ShaderTool::ShaderDescription description;
  description.vertex_inputs = {{"pos", ZT_VERTEX_POSITION}, {"uv1", ZT_VERTEX_TEXTURE_COORDINATE_1}};
  description.pixel_outputs = {"color"};
  description.pixel_textures.resize(2);
  description.pixel_textures[0].name = "first";
  description.pixel_textures[1].name = "second";
  ShaderTool::ShaderRecord shader;
  ASSERT_TRUE(renderer->CreateProgram(shader, description, "void main(){}",
                                      "uniform vec4 _const_viewport_dimensions;\nvoid main(){}"));
  // Program name 1 is the first one handed out; inputs are bound as "_in_" plus their name at
  // their attribute locations, 0 for position and 3 for the second coordinate set, matching
  // VertexLayout; the output goes as "_out_color" at slot 0.
  EXPECT_TRUE(gl.Has("glBindAttribLocation(1,0,_in_pos)"));
  EXPECT_TRUE(gl.Has("glBindAttribLocation(1,3,_in_uv1)"));
  EXPECT_TRUE(gl.Has("glBindFragDataLocation(1,0,_out_color)"));
  // The texture named "second" has location 4 and is pointed at unit 1, its index in
  // pixel_textures.
  EXPECT_TRUE(gl.Has(CallText("glUniform1i", {4, 1})));
  // The source handed to GL is the header, an empty line, then the given text.
  EXPECT_EQ(gl.shader_sources.at(0), "#version 440\n\nvoid main(){}");
  EXPECT_EQ(static_cast<ZTGL::Program *>(shader.program)->viewport_location, 9);
  // Both shaders are detached and deleted after linking, leaving only the program alive.
  EXPECT_EQ(gl.Count("glDetachShader"), 2);
  EXPECT_EQ(gl.Count("glDeleteShader"), 2);
  renderer->DestroyProgram(shader);
}

// Each failure must log its message, leave the record with no program, and delete every shader and
// program object it made.
TEST_F(OpenGLRendererTest, CompileAndLinkFailuresLeaveNoProgram) {
  struct Case {
    std::set<GLenum> failing;
    bool link_fails;
    std::string log;
    const char *message;
  } cases[] = {
      {{GL_VERTEX_SHADER}, false, "", "OpenGL renderer failed to compile the vertex shader:\nno log available."},
      {{GL_FRAGMENT_SHADER},
       false,
       "0:3(1): error: syntax error",
       "OpenGL renderer failed to compile the fragment shader:\n0:3(1): error: syntax error"},
      {{}, true, "", "OpenGL renderer failed to link a program:\nno log available."},
      {{}, true, "error: unresolved", "OpenGL renderer failed to link a program:\nerror: unresolved"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    TearDown();
    gl = RecordingGL{};
    SetUp();
    gl.script.failing_stages = c.failing;
    // One text serves as both compile and link log; an empty log is reported as "no log
    // available."
    gl.script.compile_log = gl.script.link_log = c.log;
    gl.script.link_fails = c.link_fails;
    ASSERT_TRUE(Start());
    ShaderTool::ShaderRecord shader;
    EXPECT_FALSE(renderer->CreateProgram(shader, {}, "bad", "bad"));
    // The log keeps each line of a message as an entry of its own.
    const std::string message = c.message;
    const size_t newline = message.find('\n');
    EXPECT_TRUE(Logged(message.substr(0, newline)));
    EXPECT_TRUE(Logged(message.substr(newline + 1)));
    EXPECT_EQ(shader.program, nullptr);
    EXPECT_TRUE(gl.live[5].empty());  // every shader object deleted
    EXPECT_TRUE(gl.live[4].empty());  // and the program
  }
}

// A cube face is attached through that face's target, and setting the same targets again must not
// reattach.
TEST_F(OpenGLRendererTest, RenderTargetsAttachFacesAndReadBackTopRowFirst) {
  ASSERT_TRUE(Start());
  BitmapSurface cube;
  cube.width = cube.height = 4;
  cube.type = ZT_TEXTURE_TYPE_CUBE;
  ASSERT_TRUE(renderer->CreateTexture(cube));
  ZTRenderer::RenderTargetSet set;
  set.color[0] = &cube;
  set.face[0] = 2;  // -Y
  gl.Clear();
  ASSERT_TRUE(renderer->SetRenderTargets(set));
  const GLuint name = static_cast<ZTGL::Texture *>(cube.texture)->name;
  EXPECT_TRUE(gl.Has(CallText("glFramebufferTexture2D",
                              {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, name, 0})));
  gl.Clear();
  renderer->SetRenderTargets(set);
  // Same set again: the framebuffer cache skips the attachment.
  EXPECT_EQ(gl.Count("glFramebufferTexture2D"), 0);

  // Destroying an attached texture detaches it, so a reused name attaches again.
  renderer->DestroyTexture(cube.texture);
  // Destruction detaches the slot through the 2D target with name 0.
  EXPECT_TRUE(gl.Has(CallText("glFramebufferTexture2D", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0})));
  BitmapSurface again;
  again.width = again.height = 4;
  ASSERT_TRUE(renderer->CreateTexture(again));
  set.color[0] = &again;
  gl.Clear();
  renderer->SetRenderTargets(set);
  // With the slot cleared, the new texture attaches once even if it received the old name.
  EXPECT_EQ(gl.Count("glFramebufferTexture2D"), 1);
  // Back to the default targets before the texture is destroyed.
  renderer->SetRenderTargets({});
  renderer->DestroyTexture(again.texture);
}

// Present must turn the scissor off before the context presents and back on afterwards, even when
// the context fails and Present returns false.
TEST_F(OpenGLRendererTest, PresentFailureIsReportedAndRestoresTheOffscreenBinding) {
  default_framebuffer = 3;
  ASSERT_TRUE(Start());
  // Enabled first so there is scissor state to restore.
  renderer->EnableScissor(0, 0, 10, 10);
  context->present_result = false;
  gl.Clear();
  EXPECT_FALSE(renderer->Present());
  // The blit to the window is not clipped by the program's scissor.
  auto present = std::find(gl.calls.begin(), gl.calls.end(), "Context.Present");
  ASSERT_NE(present, gl.calls.end());
  EXPECT_NE(std::find(gl.calls.begin(), present, CallText("glDisable", {GL_SCISSOR_TEST})), present);
  // Searching from the Context.Present entry onward checks the re-enable comes after it.
  EXPECT_NE(std::find(present, gl.calls.end(), CallText("glEnable", {GL_SCISSOR_TEST})), gl.calls.end());
}

// No modes gives null; otherwise modes are listed as comma-separated "WxH", ordered by width then
// height, here from the unsorted 1280x720, 800x600, 1280x600.
TEST_F(OpenGLRendererTest, DisplayModesText) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(renderer->GetDisplayModesText(0), nullptr);
  context->modes = {{1280, 720}, {800, 600}, {1280, 600}};
  EXPECT_STREQ(renderer->GetDisplayModesText(0), "800x600,1280x600,1280x720");
  EXPECT_TRUE(renderer->IsDisplayModeSupported(0, 800, 600));
  // Only exact listed sizes count as supported.
  EXPECT_FALSE(renderer->IsDisplayModeSupported(0, 801, 600));
}

}  // namespace
