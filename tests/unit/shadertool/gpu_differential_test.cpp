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

#include "shader_test_support.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"

namespace {

using namespace ShaderTool;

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
#define ZT_GL_MEMBER(type, name) type name = nullptr;
  ZT_GL_FUNCTIONS(ZT_GL_MEMBER)
#undef ZT_GL_MEMBER
  void (*glBindFragDataLocation)(GLuint, GLuint, const char *) = nullptr;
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

constexpr int kSize = 4;

// One headless context and a 4×4 float framebuffer.
class Context {
 public:
  bool Create(bool desktop) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return Fail("no eglGetPlatformDisplayEXT");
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
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, desktop ? desktop_attributes : es_attributes);
    if (context_ == EGL_NO_CONTEXT) return Fail("no context");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return Fail("eglMakeCurrent");
    if (!gl.Load()) return Fail("missing GL functions");
    GLuint framebuffer = 0, color = 0, vao = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(1, &color);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, color);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, kSize, kSize);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return Fail("float framebuffer");
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    gl.glViewport(0, 0, kSize, kSize);
    return true;
  }
  void Release() {
    if (display_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    }
    context_ = EGL_NO_CONTEXT;
  }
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

struct Case {
  const char *name;
  const char *code;  // a pixel shader's main; writes output.color
  float expected[4];
  uint32_t targets = kTargetAll;
  bool back_face = false;        // draw the quad clockwise
  int pixel_x = 1, pixel_y = 1;  // read position, GL's bottom-left origin
};

const uint32_t kBitwiseTargets = kTargetGLSL31 | kTargetESSL30;
const uint32_t kLodTargets = kTargetGLSL21 | kTargetGLSL31 | kTargetESSL30;

// clang-format off
const Case kCases[] = {
  {"precedence", "output.color = float4(2.0 + 3.0 * 4.0 - 8.0 / 2.0, (2.0 + 3.0) * 4.0, 1.0 - 2.0 - 3.0, 16.0 / 4.0 / 2.0);",
   {10, 20, -4, 2}},
  {"swizzle writes", "float4 v = float4(1.0, 2.0, 3.0, 4.0); v.wx = float2(9.0, 8.0); v.yz = v.zy; output.color = v;",
   {8, 3, 2, 9}},
  {"remainder of negatives", "int a = -7; output.color = float4(float(a % 3), float(7 % -3), float(-7 % -3), float(7 % 3));",
   {-1, 1, -1, 1}},
  {"remainder of a vector by a scalar", "int3 r = int3(7, -7, 8) % 3; output.color = float4(float(r.x), float(r.y), float(r.z), 0.0);",
   {1, -1, 2, 0}},
  {"remainder assignment evaluates its target once",
   "int4 v = int4(10, 11, 12, 13); int i = 0; v[i++] %= 3; output.color = float4(float(v.x), float(v.y), float(i), 0.0);",
   {1, 11, 1, 0}},
  {"remainder with a call", "int n = 5; output.color = float4(float(Twice(n) % 4), float(-Twice(n) % 4), 0.0, 0.0);",
   {2, -2, 0, 0}},
  {"division of negatives", "int a = -7; output.color = float4(float(a / 2), float(7 / -2), -7.0 / 2.0, 0.0);",
   {-3, -3, -3.5f, 0}},
  {"casts", "output.color = float4(float(int(2.7)), float(int(-2.7)), float(3), bool(5) ? 1.0 : 0.0);",
   {2, -2, 3, 1}},
  {"frac rsqrt lerp", "output.color = float4(frac(2.25), frac(-0.25), rsqrt(4.0), lerp(2.0, 4.0, 0.25));",
   {0.25f, 0.75f, 0.5f, 2.5f}},
  {"saturate", "output.color = float4(saturate(1.5), saturate(-0.5), saturate(0.25), saturate(float2(2.0, 0.5)).y);",
   {1, 0, 0.25f, 0.5f}},
  {"atan2", "output.color = float4(atan2(1.0, 1.0), atan2(1.0, -1.0), atan2(-1.0, -1.0), 0.0);",
   {0.7853982f, 2.3561945f, -2.3561945f, 0}},
  {"sincos", "float s; float c; sincos(0.5, s, c); output.color = float4(s, c, 0.0, 0.0);",
   {0.4794255f, 0.8775826f, 0, 0}},
  {"step", "output.color = float4(step(0.5, 0.4), step(0.5, 0.5), step(float2(1.0, 2.0), float2(1.5, 1.5)));",
   {0, 1, 1, 0}},
  {"all and any", "int2 f = int2(1, 0); output.color = float4(all(f) ? 1.0 : 0.0, any(f) ? 1.0 : 0.0, all(int3(1, 2, 3)) ? 1.0 : 0.0, any(int2(0, 0)) ? 1.0 : 0.0);",
   {0, 1, 1, 0}},
  {"vector times constructed matrix", "float2 v = float2(1.0, 2.0) * float2x2(1.0, 2.0, 3.0, 4.0); output.color = float4(v, 0.0, 0.0);",
   {5, 11, 0, 0}},
  {"vector times constant matrix uploaded row by row",
   "output.color = float4(1.0, 2.0, 3.0, 1.0) * constants.transform;", {1, 4, 6, 1}},
  {"matrix times matrix",
   "float2x2 p = float2x2(1.0, 2.0, 3.0, 4.0) * float2x2(0.0, 1.0, 1.0, 0.0); output.color = float4(p[0], p[1]);",
   {3, 4, 1, 2}},
  {"loops with break and continue",
   "float sum = 0.0; for (int i = 0; i < 10; ++i) { if (i == 8) break; if (i % 2 == 1) continue; sum += float(i); }"
   " int n = 0; while (n < 5) { n++; } int m = 3; do { m--; } while (m > 0);"
   " output.color = float4(sum, float(n), float(m), 0.0);", {12, 5, 0, 0}},
  {"structs", "Pair p = MakePair(2.0); p.second.y += 1.0; output.color = float4(p.first, p.second, 0.0);",
   {2, 3, 5, 0}},
  {"globals and constants", "output.color = float4(kScale, global_value, constants.tint.yz);", {3, 7, 0.5f, 0.25f}},
  {"constant arrays", "output.color = constants.palette[1] + float4(constants.palette[0].x);", {1.5f, 2.5f, 3.5f, 4.5f}},
  {"conditional and unary operators",
   "float a = 2.0; float b = -(-a); int i = 3; int j = i++ + ++i; int k = -i; output.color = float4(b, float(j), float(k), a > 1.0 ? 1.0 : 0.0);",
   {2, 8, -5, 1}},
  {"compound assignments",
   "float4 v = float4(1.0); v *= 2.0; v.x += 3.0; v.y -= 1.0; v.z /= 4.0; int n = 7; n *= 2; n -= 4; n /= 3;"
   " output.color = float4(v.xyz, float(n));", {5, 1, 0.5f, 3}},
  {"position origin at the top left", "output.color = float4(input.position.xy, 0.0, 1.0);", {0.5f, 3.5f, 0, 1},
   kTargetAll, false, 0, 0},
  {"position of another pixel", "output.color = float4(input.position.xy, 0.0, 1.0);", {2.5f, 2.5f, 0, 1},
   kTargetAll, false, 2, 1},
  {"front face", "output.color = float4(input.face_direction, input.is_front_facing ? 1.0 : 0.0, 0.0, 0.0);",
   {1, 1, 0, 0}},
  {"back face", "output.color = float4(input.face_direction, input.is_front_facing ? 1.0 : 0.0, 0.0, 0.0);",
   {-1, 0, 0, 0}, kTargetAll, true},
  {"sampling", "output.color = sampleTexture(texture.diffuse, float2(0.5, 0.5));", {1, 0, 0, 1}},
  {"sampling a chosen level", "output.color = sampleTextureLod(texture.diffuse, float2(0.5, 0.5), 1.0);", {0, 1, 0, 1},
   kLodTargets},
  {"sampling level two", "output.color = sampleTextureLod(texture.diffuse, float2(0.5, 0.5), 2.0);", {0, 0, 1, 1},
   kLodTargets},
  {"sampling with gradients",
   "output.color = sampleTextureGrad(texture.diffuse, float2(0.5, 0.5), float2(0.5, 0.0), float2(0.0, 0.5));",
   {0, 1, 0, 1}, kLodTargets},
  {"sampling a level with an offset",
   "output.color = sampleTextureLodOffset(texture.diffuse, float2(0.5, 0.5), 1.0, int2(1, 0));", {0, 1, 0, 1},
   kLodTargets},
  {"discard", "if (input.texture_coordinate.x >= 0.0) discard; output.color = float4(9.0);", {0.25f, 0.5f, 0.75f, 1}},
  {"a branch per target",
   "#if _TARGET == _TARGET_GLSL31 || _TARGET == _TARGET_ESSL30\n"
   "  float value = float(6 & 3);\n#else\n  float value = 2.0;\n#endif\n  output.color = float4(value);",
   {2, 2, 2, 2}},
  {"bitwise operators", "output.color = float4(float(12 & 10), float(12 | 3), float(5 ^ 1), float(1 << 3));",
   {8, 15, 4, 8}, kBitwiseTargets},
  {"reserved names", "float filter = 2.0; float lowp = 3.0; output.color = float4(filter, lowp, mix(filter, lowp), 0.0);",
   {2, 3, 5, 0}},
  {"interpolated inputs", "output.color = input.color + float4(input.texture_coordinate, 0.0, 0.0) * 0.0;",
   {0.25f, 0.5f, 0.75f, 1}},
};
// clang-format on

const char *const kHelpers = R"(
struct Pair
{
  float first;
  float2 second;
};

Pair MakePair(float x)
{
  return Pair(x, float2(x + 1.0, x + 2.0));
}

int Twice(int n)
{
  return n * 2;
}

float mix(float a, float b)
{
  return a + b;
}

const float kScale = 3.0;
float global_value = 7.0;
)";

ShaderDescription Description() {
  ShaderDescription d = ZTShaderTest::SpriteDescription();
  d.version = ShaderXmlVersion(2, 3);
  auto constant = [](const char *name, const char *type, int count) {
    ShaderConstant c;
    c.name = name;
    c.type = ParseValueType(type, false, false);
    c.array_count = count;
    return c;
  };
  d.pixel_constants = {constant("transform", "FLOAT4X4", 0), constant("tint", "FLOAT4", 0),
                       constant("palette", "FLOAT4", 2)};
  return d;
}

const char *const kVertexCode = R"(
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
}
)";

struct Variant {
  uint32_t target;
  const char *version;
  bool desktop;
};
const Variant kVariants[] = {
    {kTargetGLSL21, "#version 120\n", true},     {kTargetGLSL31, "#version 140\n", true},
    {kTargetGLSL31, "#version 440\n", true},     {kTargetESSL20, "#version 100\n", false},
    {kTargetESSL30, "#version 300 es\n", false},
};

class GpuDifferential : public ::testing::Test {
 protected:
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
    gl.glBindAttribLocation(program, 0, "_in_position");
    gl.glBindAttribLocation(program, 1, "_in_color");
    gl.glBindAttribLocation(program, 2, "_in_texture_coordinate");
    if (target == kTargetGLSL31 && gl.glBindFragDataLocation) gl.glBindFragDataLocation(program, 0, "_out_color");
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked && log.empty()) {
      char buffer[4096] = {};
      gl.glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
      log = std::string("link: ") + buffer;
    }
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

  static bool Draw(GL &gl, GLuint program, const Case &c, float pixel[4]) {
    gl.glUseProgram(program);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Rows as the engine stores them, uploaded without transposing, as the
    // renderer does.
    const float transform[16] = {1, 0, 0, 0, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
    const float tint[4] = {0, 0.5f, 0.25f, 0};
    const float palette[8] = {0.5f, 0, 0, 0, 1, 2, 3, 4};
    const float viewport[4] = {kSize, kSize, 0, 0};
    auto location = [&](const char *name) { return gl.glGetUniformLocation(program, name); };
    gl.glUniformMatrix4fv(location("_const_world_view_proj"), 1, GL_FALSE, identity);
    gl.glUniformMatrix4fv(location("_const_transform"), 1, GL_FALSE, transform);
    gl.glUniform4fv(location("_const_tint"), 1, tint);
    gl.glUniform4fv(location("_const_palette"), 2, palette);
    gl.glUniform4fv(location("_const_viewport_dimensions"), 1, viewport);
    gl.glUniform1i(location("_tex_diffuse"), 0);
    MakeTexture(gl);

    // A quad over the whole target, counter-clockwise unless asked.
    const float ccw[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const float cw[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    const float colors[4][4] = {
        {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    GLuint buffers[3];
    gl.glGenBuffers(3, buffers);
    const void *data[3] = {c.back_face ? cw : ccw, colors, uv};
    const GLsizeiptr sizes[3] = {sizeof ccw, sizeof colors, sizeof uv};
    const GLint components[3] = {3, 4, 2};
    for (int i = 0; i < 3; ++i) {
      gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      gl.glBufferData(GL_ARRAY_BUFFER, sizes[i], data[i], GL_STATIC_DRAW);
      gl.glVertexAttribPointer(GLuint(i), components[i], GL_FLOAT, GL_FALSE, 0, nullptr);
      gl.glEnableVertexAttribArray(GLuint(i));
    }
    gl.glClearColor(0.25f, 0.5f, 0.75f, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_CULL_FACE);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glReadPixels(c.pixel_x, c.pixel_y, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    return true;
  }

  static Context desktop_, es_;
  static bool desktop_ok_, es_ok_;
};

Context GpuDifferential::desktop_, GpuDifferential::es_;
bool GpuDifferential::desktop_ok_ = false, GpuDifferential::es_ok_ = false;

TEST_F(GpuDifferential, EveryTargetComputesTheExpectedValues) {
  ASSERT_TRUE(desktop_ok_) << "desktop OpenGL through EGL: " << desktop_.error;
  ASSERT_TRUE(es_ok_) << "OpenGL ES through EGL: " << es_.error;
  const ShaderDescription description = Description();
  int drawn = 0;
  for (const Case &c : kCases) {
    for (const Variant &variant : kVariants) {
      if (!(c.targets & variant.target)) continue;
      ShaderTranslation tool;
      tool.description = description;
      tool.description.sources = {
          ZTShaderTest::Source(kVertexShader, kVertexCode),
          ZTShaderTest::Source(kPixelShader, std::string(kHelpers) + "void main()\n{\n" + c.code + "\n}\n")};
      TranslationRequest request;
      request.targets = variant.target;
      request.description_read = true;
      ASSERT_TRUE(tool.TranslateShaderXml("differential.xml", request)) << c.name << "\n" << tool.log.Text();
      const ShaderCodeSet &code = tool.TargetCode(variant.target);
      const std::string vertex = variant.version + std::string(reinterpret_cast<const char *>(code.code[0].data()));
      const std::string pixel = variant.version + std::string(reinterpret_cast<const char *>(code.code[1].data()));

      Context &context = variant.desktop ? desktop_ : es_;
      context.MakeCurrent();
      GL &gl = context.gl;
      GLuint program = 0;
      const std::string errors = Build(gl, vertex, pixel, variant.target, program);
      ASSERT_EQ(errors, "") << c.name << " " << TargetName(variant.target) << " " << variant.version << pixel;
      float pixel_value[4] = {};
      Draw(gl, program, c, pixel_value);
      gl.glDeleteProgram(program);
      ++drawn;
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel_value[i], c.expected[i], 1e-4f)
            << c.name << " " << TargetName(variant.target) << " " << variant.version << " component " << i << "\n"
            << pixel;
    }
  }
  EXPECT_GE(drawn, 150);
}

}  // namespace
