// What translated code computes on a real driver: small ZTSL pixel shaders
// with hand-written expected values, translated for every GLSL and ESSL
// target, compiled by Mesa through EGL without a window (desktop OpenGL 4.5
// compatibility for "#version 120", "140" and "440"; OpenGL ES 3.2 for
// "#version 100" and "300 es"), drawn into a float framebuffer and read
// back. Every target must give the one expected value.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "differential_cases.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"

namespace {

using namespace ShaderTool;
using ZTShaderTest::DifferentialCase;
using ZTShaderTest::DifferentialConstants;

// GL entry points, taken from the current context.
// clang-format off
#define ZT_GL_FUNCTIONS(X)                                                                                            \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                                                            \
  X(PFNGLSHADERSOURCEPROC, glShaderSource) X(PFNGLCOMPILESHADERPROC, glCompileShader) X(                              \
      PFNGLGETSHADERIVPROC, glGetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                           \
      X(PFNGLCREATEPROGRAMPROC, glCreateProgram) X(PFNGLATTACHSHADERPROC, glAttachShader) X(                          \
          PFNGLLINKPROGRAMPROC, glLinkProgram) X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, \
                                                                                          glGetProgramInfoLog)        \
          X(PFNGLUSEPROGRAMPROC, glUseProgram) X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) X(                          \
              PFNGLDELETESHADERPROC, glDeleteShader) X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)             \
              X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) X(PFNGLUNIFORM4FVPROC, glUniform4fv) X(            \
                  PFNGLUNIFORM1IPROC, glUniform1i) X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                   \
                  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) X(    \
                      PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers) X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer) \
                      X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                          \
                          X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) X(                           \
                              PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                              \
                              X(PFNGLVIEWPORTPROC, glViewport) X(PFNGLCLEARCOLORPROC, glClearColor) X(                \
                                  PFNGLCLEARPROC, glClear) X(PFNGLREADPIXELSPROC, glReadPixels)                       \
                                  X(PFNGLGENBUFFERSPROC, glGenBuffers) X(PFNGLBINDBUFFERPROC, glBindBuffer) X(        \
                                      PFNGLBUFFERDATAPROC, glBufferData)                                              \
                                      X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) X(                       \
                                          PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                \
                                          X(PFNGLDRAWARRAYSPROC, glDrawArrays) X(PFNGLGENTEXTURESPROC, glGenTextures) \
                                              X(PFNGLBINDTEXTUREPROC, glBindTexture)                                  \
                                                  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                \
                                                      X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                      \
                                                          X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                  \
                                                              X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)          \
                                                                  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)      \
                                                                      X(PFNGLENABLEPROC, glEnable)                    \
                                                                          X(PFNGLDISABLEPROC, glDisable)              \
                                                                              X(PFNGLCULLFACEPROC, glCullFace)
// clang-format on

struct GL {
// Each entry of the X-macro list becomes a member function pointer of its own proc type, null
// until Load.
#define ZT_GL_MEMBER(type, name) type name = nullptr;
  ZT_GL_FUNCTIONS(ZT_GL_MEMBER)
#undef ZT_GL_MEMBER
  void (*glBindFragDataLocation)(GLuint, GLuint, const char *) = nullptr;
  // Looks every listed entry point up through EGL. ok turns false if any lookup returns null, but
  // the loop goes on, so every member is still assigned. glBindFragDataLocation is looked up
  // separately and may stay null, because Build calls it only when present.
  bool Load() {
    bool ok = true;
#define ZT_GL_LOAD(type, name)                             \
  name = reinterpret_cast<type>(eglGetProcAddress(#name)); \
  ok = ok && name;
    ZT_GL_FUNCTIONS(ZT_GL_LOAD)
#undef ZT_GL_LOAD
    glBindFragDataLocation =
        reinterpret_cast<void (*)(GLuint, GLuint, const char *)>(eglGetProcAddress("glBindFragDataLocation"));
    return ok;
  }
};

// The same size sets the renderbuffer, the viewport and the mip chain of the test texture.
constexpr int kSize = DifferentialConstants::kSize;

// One headless context and a 4×4 float framebuffer.
class Context {
 public:
  // Opens a surfaceless EGL display, binds desktop GL or ES, and takes the first pbuffer-capable
  // config. It makes a 4.5 compatibility or ES 3.2 context current with no surface and loads the
  // entry points. It then attaches an RGBA32F renderbuffer as the colour target, so read-back
  // returns float values rather than 8-bit ones. Any failing step returns false with a short
  // reason left in error.
  bool Create(bool desktop) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return Fail("no eglGetPlatformDisplayEXT");
    // The surfaceless platform needs no window system, so the suite runs without a display server.
    display_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return Fail("no surfaceless display");
    if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API)) return Fail("eglBindAPI");
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        desktop ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, config_attributes, &config, 1, &count) || count < 1) return Fail("no config");
    const EGLint desktop_attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                         4,
                                         EGL_CONTEXT_MINOR_VERSION,
                                         5,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                         EGL_NONE};
    const EGLint es_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    // A compatibility profile is asked for on desktop because the same context must also compile
    // the "#version 120" variant beside 140 and 440.
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, desktop ? desktop_attributes : es_attributes);
    if (context_ == EGL_NO_CONTEXT) return Fail("no context");
    // No surface is bound; every draw goes to the framebuffer object made below.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return Fail("eglMakeCurrent");
    if (!gl.Load()) return Fail("missing GL functions");
    // These objects stay bound for the life of the context, so every later draw on it targets the
    // same 4×4 float framebuffer with the same vertex array.
    GLuint framebuffer = 0, color = 0, vao = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(1, &color);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, color);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, kSize, kSize);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return Fail("float framebuffer");
    // Attribute setup in an ES 3 context needs a vertex array object bound; one is made here and
    // left bound.
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    gl.glViewport(0, 0, kSize, kSize);
    return true;
  }
  // Also works after a failed Create: the context is destroyed only if one was made, and only when
  // a display was opened.
  void Release() {
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }
    context_ = EGL_NO_CONTEXT;
  }
  // The test switches between the desktop and ES contexts per variant; each Context has its own
  // loaded GL pointers and its own framebuffer, so the right one must be current before any call.
  void MakeCurrent() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
  std::string error;
  GL gl;

 private:
  bool Fail(const char *what) {
    error = what;
    return false;
  }
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// The target a row is translated for, the #version line prepended to both stages, and whether the
// desktop or ES context compiles it.
struct Variant {
  uint32_t target;
  const char *version;
  bool desktop;
};
// GLSL31 appears twice, so one translation is checked under both "#version 140" and "#version
// 440".
const Variant kVariants[] = {
    {kTargetGLSL21, "#version 120\n", true},     {kTargetGLSL31, "#version 140\n", true},
    {kTargetGLSL31, "#version 440\n", true},     {kTargetESSL20, "#version 100\n", false},
    {kTargetESSL30, "#version 300 es\n", false},
};

class GpuDifferential : public ::testing::Test {
 protected:
  // Both contexts are made once for the suite. A failure is only recorded here, so the test body
  // can assert it with the reason kept in error.
  static void SetUpTestSuite() {
    desktop_ok_ = desktop_.Create(true);
    es_ok_ = es_.Create(false);
  }
  static void TearDownTestSuite() {
    desktop_.Release();
    es_.Release();
  }

  // Compiles and links; empty on success, else the driver's log.
  static std::string Build(GL &gl, const std::string &vertex, const std::string &pixel, uint32_t target,
                           GLuint &program) {
    std::string log;
    // The shader object is returned even when compilation fails, so it is still attached and later
    // deleted. Each failure's info log is appended to log.
    auto compile = [&](GLenum type, const std::string &text) {
      GLuint shader = gl.glCreateShader(type);
      const char *source = text.c_str();
      gl.glShaderSource(shader, 1, &source, nullptr);
      gl.glCompileShader(shader);
      GLint ok = 0;
      gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      if (!ok) {
        char buffer[4096] = {};
        gl.glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log += buffer;
      }
      return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, pixel);
    program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    // Slots 0, 1 and 2 must match the buffer order in Draw: positions, colours, texture
    // coordinates. They take effect because they are bound before linking.
    gl.glBindAttribLocation(program, 0, "_in_position");
    gl.glBindAttribLocation(program, 1, "_in_color");
    gl.glBindAttribLocation(program, 2, "_in_texture_coordinate");
    // Only the GLSL31 target binds _out_color to colour output 0, and only when that entry point
    // was found.
    if (target == kTargetGLSL31 && gl.glBindFragDataLocation) gl.glBindFragDataLocation(program, 0, "_out_color");
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The link log is read only when no compile log exists, so a failed compile reports its own
    // text rather than the link failure it causes.
    if (!linked && log.empty()) {
      char buffer[4096] = {};
      gl.glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
      log = std::string("link: ") + buffer;
    }
    // Deleting attached shaders after linking only flags them; the linked program keeps working
    // until it is deleted.
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    return log;
  }

  // Levels 0, 1 and 2 of a 4×4 texture: red, green, blue.
  static void MakeTexture(GL &gl) {
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t colors[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int level = 0; level < 3; ++level) {
      const int size = kSize >> level;
      std::vector<uint8_t> pixels;
      for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), colors[level], colors[level] + 4);
      gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }

  // Uploads the shared constants, binds a new texture, fills three attribute buffers, clears,
  // draws the quad and reads one pixel into pixel. A uniform the translated code does not declare
  // gets location -1, and GL ignores uploads to -1, so every row can receive the full set.
  static bool Draw(GL &gl, GLuint program, const DifferentialCase &c, float pixel[4]) {
    gl.glUseProgram(program);
    // Matrices go up as the engine stores them, row by row, without
    // transposing, as the renderer does.
    const DifferentialConstants constants;
    auto location = [&](const char *name) { return gl.glGetUniformLocation(program, name); };
    // With GL_FALSE, GLSL reads the engine's rows as columns. For example, the transform's third
    // stored row {1, 1, 1, 0} becomes the shader matrix's third column.
    gl.glUniformMatrix4fv(location("_const_world_view_proj"), 1, GL_FALSE, constants.world_view_proj);
    gl.glUniformMatrix4fv(location("_const_transform"), 1, GL_FALSE, constants.transform);
    gl.glUniform4fv(location("_const_tint"), 1, constants.tint);
    // A count of 2 uploads both float4 elements of palette from its eight floats.
    gl.glUniform4fv(location("_const_palette"), 2, constants.palette);
    gl.glUniform4fv(location("_const_viewport_dimensions"), 1, constants.viewport_dimensions);
    // The diffuse sampler reads texture unit 0, the unit MakeTexture binds its texture to.
    gl.glUniform1i(location("_tex_diffuse"), 0);
    MakeTexture(gl);

    // A quad over the whole target, counter-clockwise unless asked.
    const ZTShaderTest::DifferentialQuad quad;
    GLuint buffers[3];
    gl.glGenBuffers(3, buffers);
    // Only the positions change for back_face rows. cw and ccw have the same size, so the sizes
    // can all use ccw.
    const void *data[3] = {c.back_face ? quad.cw : quad.ccw, quad.colors, quad.uv};
    const GLsizeiptr sizes[3] = {sizeof quad.ccw, sizeof quad.colors, sizeof quad.uv};
    const GLint components[3] = {3, 4, 2};
    for (int i = 0; i < 3; ++i) {
      gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      gl.glBufferData(GL_ARRAY_BUFFER, sizes[i], data[i], GL_STATIC_DRAW);
      // Attribute i reads tightly packed floats from buffer i, which is still bound to
      // GL_ARRAY_BUFFER at this call. This matches the locations bound in Build.
      gl.glVertexAttribPointer(GLuint(i), components[i], GL_FLOAT, GL_FALSE, 0, nullptr);
      gl.glEnableVertexAttribArray(GLuint(i));
    }
    // Clearing to the quad's colour means a discarded pixel reads back as quad.clear, a value a
    // row's expectation can name.
    gl.glClearColor(quad.clear[0], quad.clear[1], quad.clear[2], quad.clear[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // With culling off, the clockwise quad of back_face rows is still drawn, and its pixels are
    // shaded as back faces.
    gl.glDisable(GL_CULL_FACE);
    // Four strip vertices make two triangles covering clip space from -1 to 1, so every pixel of
    // the 4×4 target is shaded.
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // pixel_x and pixel_y count from the bottom-left, as glReadPixels does; the default 1, 1 is
    // the second pixel along each axis.
    gl.glReadPixels(c.pixel_x, c.pixel_y, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    return true;
  }

  // Static, so both contexts outlive each test and are made and released once for the whole suite.
  static Context desktop_, es_;
  static bool desktop_ok_, es_ok_;
};

Context GpuDifferential::desktop_, GpuDifferential::es_;
bool GpuDifferential::desktop_ok_ = false, GpuDifferential::es_ok_ = false;

TEST_F(GpuDifferential, EveryTargetComputesTheExpectedValues) {
  ASSERT_TRUE(desktop_ok_) << "desktop OpenGL through EGL: " << desktop_.error;
  ASSERT_TRUE(es_ok_) << "OpenGL ES through EGL: " << es_.error;
  int drawn = 0;
  for (const DifferentialCase &c : ZTShaderTest::DifferentialCases()) {
    for (const Variant &variant : kVariants) {
      // A row runs for a variant only if its targets mask has that variant's target bit.
      if (!(c.targets & variant.target)) continue;
      std::string vertex_code, pixel_code, log;
      ASSERT_TRUE(ZTShaderTest::TranslateDifferentialCase(c, variant.target, vertex_code, pixel_code, log))
          << c.name << "\n"
          << log;
      // The variant's #version line is prepended to both stages, which lets one GLSL31 translation
      // be compiled as both 140 and 440.
      const std::string vertex = variant.version + vertex_code;
      const std::string pixel = variant.version + pixel_code;

      Context &context = variant.desktop ? desktop_ : es_;
      context.MakeCurrent();
      GL &gl = context.gl;
      GLuint program = 0;
      // A compile or link failure stops the test and prints the row, target, version and the full
      // pixel code.
      const std::string errors = Build(gl, vertex, pixel, variant.target, program);
      ASSERT_EQ(errors, "") << c.name << " " << TargetName(variant.target) << " " << variant.version << pixel;
      float pixel_value[4] = {};
      Draw(gl, program, c, pixel_value);
      gl.glDeleteProgram(program);
      ++drawn;
      // Each component must lie within 1e-4 of the row's value. That is well below one 8-bit
      // texture step of 1/255, about 0.004.
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel_value[i], c.expected[i], 1e-4f)
            << c.name << " " << TargetName(variant.target) << " " << variant.version << " component " << i << "\n"
            << pixel;
    }
  }
  // Counting draws catches rows or target bits going missing even when every value drawn passes.
  EXPECT_GE(drawn, 150);
}

}  // namespace
