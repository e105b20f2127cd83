// Frame rate of one sprite-batch style frame through the OpenGL renderer,
// against the same GL calls written by hand on the same context: one mapped
// upload of 4,096 quads, then 64 draws of 64 quads alternating two textures
// and two blend modes, in a 64 x 64 window, presented without vsync.
//   renderer_frame.exe MODE FRAMES   prints "fps N" and "state_us N"
// MODE: renderer, hand, renderer-twice, hand-twice ("twice": every state
// call is made twice, which the renderer's cache should drop). Run by
// renderer_frame.py, which alternates the modes under Wine and Xvfb.
// state_us is the calling thread's time in the state calls before each draw
// (program, textures, blend), for the median frame; state_calls the GL calls
// those made that reached the driver, per frame. Mesa ignores a repeated call itself,
// so the frame rate hardly shows the cache; the time spent getting there
// through Wine's GL entry points does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main/minimal_engine.h"
#include "platform/window.h"
#include "renderer/gl_api.h"
#include "renderer/platform.h"
#include "renderer/renderer_opengl.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_records.h"

namespace {

using namespace ZTRenderer;
using namespace ZTGL;
using ZTRenderer::Buffer;
using ZTRenderer::Texture;

// The window and every render target are 64 x 64 pixels.
constexpr int kSize = 64;
constexpr int kQuads = 4096;
constexpr int kDraws = 64;
// 4096 / 64 gives 64 quads per draw, which is 384 indices.
constexpr int kQuadsPerDraw = kQuads / kDraws;

// The renderer puts its own #version line first; the hand-written program
// gets the same one.
const char kVertex[] = R"(
in vec3 _in_position;
in vec4 _in_color;
in vec2 _in_uv;
out vec4 v_color;
out vec2 v_uv;
void main() {
  v_color = _in_color;
  v_uv = _in_uv;
  gl_Position = vec4(_in_position, 1.0);
}
)";
const char kPixel[] = R"(
in vec4 v_color;
in vec2 v_uv;
out vec4 _out_color;
uniform sampler2D _tex_image;
void main() { _out_color = v_color * texture(_tex_image, v_uv); }
)";

// Position takes 12 bytes, the colour bytes sit at offset 12 and uv at offset 16. RunHand's
// attribute pointers use exactly these offsets.
struct Vertex {
  float x, y, z;
  uint8_t b, g, r, a;
  float u, v;
};
// Keeps the struct matched to the 24-byte stride that both paths assume.
static_assert(sizeof(Vertex) == 24, "format 7 vertices");

// Small quads spread over the window, the same every frame.
std::vector<Vertex> MakeQuads() {
  std::vector<Vertex> vertices;
  vertices.reserve(kQuads * 4);
  for (int i = 0; i < kQuads; ++i) {
    // Quads sit on a 64 x 64 grid in clip space, column i % 64 and row i / 64. For example, i = 65
    // starts at (-0.96875, -0.96875). The quad size of 0.1 is larger than the grid step of
    // 0.03125, so neighbouring quads overlap.
    const float x = -1.0f + 2.0f * float(i % 64) / 64.0f, y = -1.0f + 2.0f * float(i / 64) / 64.0f, s = 0.1f;
    // The product wraps modulo 256; for example, i = 7 gives 259, which becomes 3.
    const uint8_t shade = uint8_t(i * 37);
    vertices.push_back({x, y, 0, shade, 128, 255, 160, 0, 0});
    vertices.push_back({x + s, y, 0, shade, 128, 255, 160, 1, 0});
    vertices.push_back({x + s, y + s, 0, shade, 128, 255, 160, 1, 1});
    vertices.push_back({x, y + s, 0, shade, 128, 255, 160, 0, 1});
  }
  return vertices;
}

// Indices cover one draw's 64 quads: triangles (0, 1, 2) and (0, 2, 3) per quad, referring to
// vertices 0..255.
std::vector<uint16_t> MakeIndices() {
  std::vector<uint16_t> indices;
  for (int i = 0; i < kQuadsPerDraw; ++i) {
    const uint16_t v = uint16_t(i * 4);
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(v + k));
  }
  return indices;
}

// Every GL entry point handed out goes through a thunk that counts the call
// before passing it on, so both loops are counted alike.
uint64_t g_gl_calls = 0;

// Only the function-pointer specialisation below is defined.
template <typename Function, typename Tag>
struct CountedCall;
// The Tag parameter gives each GL function its own instantiation, and with it its own real
// pointer, even when two functions share a signature.
template <typename Result, typename... Arguments, typename Tag>
struct CountedCall<Result (*)(Arguments...), Tag> {
  // Set by CountedFunction before the thunk is handed out; it stays null until then.
  static inline Result (*real)(Arguments...) = nullptr;
  static Result Call(Arguments... arguments) {
    // Counts the call, then forwards every argument unchanged.
    ++g_gl_calls;
    return real(arguments...);
  }
};

// Declares one empty tag type for each function in the GL function list.
#define ZT_COUNTED_TAG(group, ret, name, params) struct name##Tag;
ZT_GL_FUNCTIONS(ZT_COUNTED_TAG)
#undef ZT_COUNTED_TAG

void *CountedFunction(const char *name, void *real) {
  // A null result stays null, so an entry point the driver lacks still looks missing to the
  // caller.
  if (!real) return nullptr;
// Compares the requested name with each listed function. On a match it stores the driver pointer
// and returns the counting thunk. Names not in the list come back unwrapped and uncounted.
#define ZT_COUNTED(group, ret, function, params)               \
  if (strcmp(name, #function) == 0) {                          \
    using Counted = CountedCall<ret(*) params, function##Tag>; \
    Counted::real = reinterpret_cast<ret(*) params>(real);     \
    return reinterpret_cast<void *>(&Counted::Call);           \
  }
  ZT_GL_FUNCTIONS(ZT_COUNTED)
#undef ZT_COUNTED
  return real;
}

// The platform context with its GL entry points counted.
class CountingContext : public ContextImplementation {
 public:
  // Takes ownership of the platform context; every override forwards to it.
  explicit CountingContext(std::unique_ptr<ContextImplementation> inner) : inner_(std::move(inner)) {}
  void SetActive(bool active) override { inner_->SetActive(active); }
  bool SetDisplayMode(int display, int width, int height, bool windowed) override {
    return inner_->SetDisplayMode(display, width, height, windowed);
  }
  uint32_t GetDefaultFramebuffer() override { return inner_->GetDefaultFramebuffer(); }
  int GetDisplayCount() override { return inner_->GetDisplayCount(); }
  void GetDisplaySize(int display, int &width, int &height) override { inner_->GetDisplaySize(display, width, height); }
  // The only override that changes behaviour: every entry point handed out is wrapped in a
  // counting thunk.
  void *GetFunction(const char *name) override { return CountedFunction(name, inner_->GetFunction(name)); }
  std::vector<DisplayMode> GetDisplayModes(int display) override { return inner_->GetDisplayModes(display); }
  // Copies created and enumerates_modes_itself from the inner context, so code reading those
  // fields on the wrapper sees the real values.
  bool Create(void *window, void *reserved, int first_version_index) override {
    created = inner_->Create(window, reserved, first_version_index);
    enumerates_modes_itself = inner_->enumerates_modes_itself;
    return created;
  }
  void OnWindowResized(const DisplayParameters &parameters) override { inner_->OnWindowResized(parameters); }
  bool IsDisplayModeSupported(int display, int width, int height) override {
    return inner_->IsDisplayModeSupported(display, width, height);
  }
  void SetSwapInterval(int interval) override { inner_->SetSwapInterval(interval); }
  void Destroy() override {
    inner_->Destroy();
    created = false;
  }
  bool Present() override { return inner_->Present(); }

 private:
  std::unique_ptr<ContextImplementation> inner_;
};

// Reads the performance counter in seconds; the frequency is queried once and cached in the
// static.
double Seconds() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// Time in state calls, frame by frame: the median frame, so that the odd
// frame in which the thread lost the processor does not count.
class StateClock {
 public:
  // Call order: BeginFrame, then one Begin/End pair around each state section, then EndFrame. Time
  // and GL-call deltas are summed across the frame's pairs.
  void BeginFrame() { frame_ = 0, frame_calls_ = 0; }
  void Begin() {
    calls_before_ = g_gl_calls;
    began_ = Seconds();
  }
  void End() {
    frame_ += Seconds() - began_;
    frame_calls_ += g_gl_calls - calls_before_;
  }
  void EndFrame(bool measured) {
    // Warm-up frames pass false and are dropped.
    if (!measured) return;
    frames_.push_back(frame_);
    calls_.push_back(frame_calls_);
  }
  uint64_t MedianCalls() {
    if (calls_.empty()) return 0;
    // nth_element only partly reorders the vector; for an even count it takes the upper middle,
    // for example index 150 of 300. The call and time medians are chosen separately, so they may
    // come from different frames.
    std::nth_element(calls_.begin(), calls_.begin() + calls_.size() / 2, calls_.end());
    return calls_[calls_.size() / 2];
  }
  double MedianMicroseconds() {
    if (frames_.empty()) return 0;
    std::nth_element(frames_.begin(), frames_.begin() + frames_.size() / 2, frames_.end());
    // Converts seconds to microseconds.
    return frames_[frames_.size() / 2] * 1e6;
  }

 private:
  double began_ = 0, frame_ = 0;
  uint64_t calls_before_ = 0, frame_calls_ = 0;
  std::vector<double> frames_;
  std::vector<uint64_t> calls_;
};

struct FrameResult {
  double fps = 0;
  double state_us = 0;  // median frame
  uint64_t state_calls = 0;
};

// Vertices and indices are built once and reused every frame; main owns the renderer and deletes
// it.
struct Scene {
  RendererImplementationOpenGL *renderer = nullptr;
  std::vector<Vertex> vertices = MakeQuads();
  std::vector<uint16_t> indices = MakeIndices();
};

// Through the renderer: its buffers, textures, program and state cache.
FrameResult RunRenderer(Scene &scene, int frames, int repeat) {
  RendererImplementationOpenGL &r = *scene.renderer;
  ShaderTool::ShaderRecord shader;
  ShaderTool::ShaderDescription description;
  description.vertex_inputs = {
      {"position", ZT_VERTEX_POSITION}, {"color", ZT_VERTEX_COLOR}, {"uv", ZT_VERTEX_TEXTURE_COORDINATE_0}};
  description.pixel_outputs = {"color"};
  description.pixel_textures.resize(1);
  description.pixel_textures[0].name = "image";
  // On failure it returns an all-zero result, so fps is 0 and main exits with 1.
  if (!r.CreateProgram(shader, description, kVertex, kPixel)) return {};
  // Format 7 with kQuads * 4 = 16,384 vertices.
  Buffer *vertices = r.CreateVertexBuffer(7, kQuads * 4, 0, nullptr);
  Buffer *indices = r.CreateIndexBuffer(int(scene.indices.size()), ZT_BUFFER_USAGE_STATIC, nullptr);
  // Indices are uploaded once through a map; only the vertices are re-sent each frame.
  memcpy(r.MapIndexBuffer(indices), scene.indices.data(), scene.indices.size() * sizeof(uint16_t));
  r.UnmapIndexBuffer(indices);
  BitmapSurface bitmaps[2];
  for (int t = 0; t < 2; ++t) {
    int pitch = 0;
    uint32_t *pixels = r.BeginBitmapUpload(bitmaps[t], 16, 16, pitch);
    // Texture 0 is filled entirely with 0xFFFFFFFF and texture 1 with the other value.
    for (int i = 0; i < 16 * 16; ++i) pixels[i] = t ? 0xFF80C0FFu : 0xFFFFFFFFu;
    r.EndBitmapUpload(bitmaps[t], false);
  }
  // The texture follows draw & 1 and the blend follows (draw >> 1) & 1. Draws 0..3 therefore use
  // (texture 0, alpha), (texture 1, alpha), (texture 0, additive), (texture 1, additive): the
  // texture changes on every draw, the blend on every other, and the program never changes.
  const uint32_t blends[2] = {ZT_BLEND_ALPHA, ZT_BLEND_ADDITIVE};
  const float clear[4] = {0, 0, 0, 1};
  double start = 0;
  StateClock state;
  // Frames -10..-1 are warm-up. The clock starts at frame 0, so elapsed covers exactly frames
  // frames.
  for (int frame = -10; frame < frames; ++frame) {  // ten frames to warm up
    if (frame == 0) start = Seconds();
    state.BeginFrame();
    r.Clear(clear, 1.0f);
    // The whole vertex array is re-uploaded each frame: 16,384 * 24 = 393,216 bytes.
    memcpy(r.MapVertexBuffer(vertices), scene.vertices.data(), scene.vertices.size() * sizeof(Vertex));
    r.UnmapVertexBuffer(vertices);
    for (int draw = 0; draw < kDraws; ++draw) {
      // Only slot 0 is set; the other seven stay null.
      Texture *textures[8] = {bitmaps[draw & 1].texture};
      state.Begin();
      // With repeat 2, every state call is made a second time with the same value.
      for (int k = 0; k < repeat; ++k) {
        r.BindProgram(&shader);
        r.BindTextures(textures);
        r.SetBlendMode(blends[(draw >> 1) & 1]);
      }
      state.End();
      // The draw itself lies outside the state clock.
      r.DrawIndexedTriangles(vertices, kQuads * 4, indices, kQuadsPerDraw * 2);
    }
    r.Present();
    state.EndFrame(frame >= 0);
  }
  const double elapsed = Seconds() - start;
  for (BitmapSurface &bitmap : bitmaps) r.DestroyTexture(bitmap.texture);
  r.DestroyVertexBuffer(vertices);
  r.DestroyIndexBuffer(indices);
  r.DestroyProgram(shader);
  // fps counts only measured frames, and elapsed includes each Present.
  return {frames / elapsed, state.MedianMicroseconds(), state.MedianCalls()};
}

// The same frame with GL called directly, as a hand-written sprite batch
// would: objects made once, state set without any cache.
FrameResult RunHand(Scene &scene, int frames, int repeat) {
  // This is the CountingContext created in main, so the entry points loaded here are counted
  // thunks as well.
  ContextImplementation &context = scene.renderer->Context();
  Functions gl;
#define ZT_LOAD(name) gl.name = reinterpret_cast<decltype(gl.name)>(context.GetFunction(#name))
  ZT_LOAD(glClear);
  ZT_LOAD(glClearColor);
  ZT_LOAD(glClearDepth);
  ZT_LOAD(glEnable);
  ZT_LOAD(glBindTexture);
  ZT_LOAD(glGenTextures);
  ZT_LOAD(glTexImage2D);
  ZT_LOAD(glTexParameteri);
  ZT_LOAD(glDeleteTextures);
  ZT_LOAD(glActiveTexture);
  ZT_LOAD(glBlendFuncSeparate);
  ZT_LOAD(glBlendEquationSeparate);
  ZT_LOAD(glGenBuffers);
  ZT_LOAD(glBindBuffer);
  ZT_LOAD(glBufferData);
  ZT_LOAD(glDeleteBuffers);
  ZT_LOAD(glMapBufferRange);
  ZT_LOAD(glUnmapBuffer);
  ZT_LOAD(glGenVertexArrays);
  ZT_LOAD(glBindVertexArray);
  ZT_LOAD(glDeleteVertexArrays);
  ZT_LOAD(glEnableVertexAttribArray);
  ZT_LOAD(glVertexAttribPointer);
  ZT_LOAD(glCreateShader);
  ZT_LOAD(glShaderSource);
  ZT_LOAD(glCompileShader);
  ZT_LOAD(glCreateProgram);
  ZT_LOAD(glAttachShader);
  ZT_LOAD(glBindAttribLocation);
  ZT_LOAD(glBindFragDataLocation);
  ZT_LOAD(glLinkProgram);
  ZT_LOAD(glGetProgramiv);
  ZT_LOAD(glDeleteShader);
  ZT_LOAD(glDeleteProgram);
  ZT_LOAD(glUseProgram);
  ZT_LOAD(glGetUniformLocation);
  ZT_LOAD(glUniform1i);
  ZT_LOAD(glDrawElements);
#undef ZT_LOAD
  // Prepends the renderer's own header line, so both programs compile the same text.
  const std::string header = scene.renderer->ShaderHeader() + "\n";
  // The compile status is not read here; a compile error shows up as a failed link below.
  auto stage = [&](GLenum type, const char *body) {
    const std::string text = header + body;
    const char *source = text.c_str();
    const GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
  };
  const GLuint program = gl.glCreateProgram(), vs = stage(GL_VERTEX_SHADER, kVertex),
               ps = stage(GL_FRAGMENT_SHADER, kPixel);
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, ps);
  // Locations bound before linking take effect at the link, and they match attributes 0, 1 and 2
  // set up below.
  gl.glBindAttribLocation(program, 0, "_in_position");
  gl.glBindAttribLocation(program, 1, "_in_color");
  gl.glBindAttribLocation(program, 2, "_in_uv");
  gl.glBindFragDataLocation(program, 0, "_out_color");
  gl.glLinkProgram(program);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return {};
  // The program must be current for glUniform1i; the sampler is set once to texture unit 0.
  gl.glUseProgram(program);
  gl.glUniform1i(gl.glGetUniformLocation(program, "_tex_image"), 0);

  GLuint array = 0, buffers[2] = {}, textures[2] = {};
  gl.glGenVertexArrays(1, &array);
  // The vertex array object is bound first, so it records the element buffer binding and the
  // attribute pointers.
  gl.glBindVertexArray(array);
  gl.glGenBuffers(2, buffers);
  gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  const GLsizeiptr vertex_bytes = GLsizeiptr(scene.vertices.size() * sizeof(Vertex));
  // Storage is allocated without data; the buffer is filled by mapping each frame.
  gl.glBufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_DYNAMIC_DRAW);
  gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * sizeof(uint16_t)), scene.indices.data(),
                  GL_STATIC_DRAW);
  constexpr GLint kBgra = 0x80E1;  // the renderer's colour layout on this driver
  gl.glEnableVertexAttribArray(0);
  gl.glVertexAttribPointer(0, 3, GL_FLOAT, 0, sizeof(Vertex), reinterpret_cast<void *>(0));
  gl.glEnableVertexAttribArray(1);
  // Normalised bytes map 0..255 to 0..1; offsets 0, 12 and 16 follow the Vertex layout.
  gl.glVertexAttribPointer(1, kBgra, GL_UNSIGNED_BYTE, 1, sizeof(Vertex), reinterpret_cast<void *>(12));
  gl.glEnableVertexAttribArray(2);
  gl.glVertexAttribPointer(2, 2, GL_FLOAT, 0, sizeof(Vertex), reinterpret_cast<void *>(16));

  gl.glGenTextures(2, textures);
  for (int t = 0; t < 2; ++t) {
    std::vector<uint32_t> pixels(16 * 16, t ? 0xFF80C0FFu : 0xFFFFFFFFu);
    gl.glBindTexture(GL_TEXTURE_2D, textures[t]);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(GL_RGBA8), 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GL_LINEAR));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(GL_LINEAR));
  }
  // Unit 0 stays active, so every glBindTexture in the loop binds to the unit the sampler reads.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glEnable(GL_BLEND);
  // The blend equation is set once; only the blend function changes per draw.
  gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // Alpha blending and additive blending, as the renderer's blend table has them.
  const GLenum blends[2][4] = {{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE},
                               {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE}};
  gl.glClearColor(0, 0, 0, 1);
  gl.glClearDepth(1.0);
  double start = 0;
  StateClock state;
  for (int frame = -10; frame < frames; ++frame) {
    if (frame == 0) start = Seconds();
    state.BeginFrame();
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The map acts on whatever buffer is bound to GL_ARRAY_BUFFER, so it is bound here before
    // mapping.
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    void *mapped =
        gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, vertex_bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    memcpy(mapped, scene.vertices.data(), size_t(vertex_bytes));
    gl.glUnmapBuffer(GL_ARRAY_BUFFER);
    for (int draw = 0; draw < kDraws; ++draw) {
      // Same texture and blend schedule as RunRenderer.
      const GLenum *blend = blends[(draw >> 1) & 1];
      state.Begin();
      for (int k = 0; k < repeat; ++k) {
        gl.glUseProgram(program);
        gl.glBindTexture(GL_TEXTURE_2D, textures[draw & 1]);
        gl.glBlendFuncSeparate(blend[0], blend[1], blend[2], blend[3]);
      }
      state.End();
      // 64 quads * 6 = 384 unsigned short indices, starting at offset 0 of the element buffer.
      gl.glDrawElements(GL_TRIANGLES, kQuadsPerDraw * 6, GL_UNSIGNED_SHORT, nullptr);
    }
    // Presents through the renderer's context, like the other path.
    scene.renderer->Present();
    state.EndFrame(frame >= 0);
  }
  const double elapsed = Seconds() - start;
  // Unbinds the vertex array object before deleting it.
  gl.glBindVertexArray(0);
  gl.glDeleteVertexArrays(1, &array);
  gl.glDeleteBuffers(2, buffers);
  gl.glDeleteTextures(2, textures);
  gl.glDeleteShader(vs);
  gl.glDeleteShader(ps);
  gl.glDeleteProgram(program);
  return {frames / elapsed, state.MedianMicroseconds(), state.MedianCalls()};
}

}  // namespace

int main(int argc, char **argv) {
  // Defaults to renderer mode and 300 frames.
  const std::string mode = argc > 1 ? argv[1] : "renderer";
  const int frames = argc > 2 ? atoi(argv[2]) : 300;
  // atoi returns 0 for text that is not a number, which this check rejects.
  if (frames <= 0 || (mode != "renderer" && mode != "hand" && mode != "renderer-twice" && mode != "hand-twice")) {
    fprintf(stderr, "usage: renderer_frame.exe renderer|hand|renderer-twice|hand-twice FRAMES\n");
    return 2;
  }
  ZTCore::StartMinimalEngine(0, true);
  ZTWindow::WindowRequest request;
  request.size = {kSize, kSize};
  if (!ZTWindow::CreateEngineWindow(request, "Renderer Frame", false)) return 1;
  Scene scene;
  // The renderer loads its GL entry points through CountingContext, so its calls are counted just
  // like RunHand's.
  scene.renderer = new RendererImplementationOpenGL(std::make_unique<CountingContext>(CreatePlatformContext()));
  DisplayParameters parameters;
  parameters.width = parameters.height = kSize;
  parameters.window = ZTWindow::NativeWindow();
  RendererSettings settings;
  // Swap interval 0 keeps Present from waiting on vertical sync.
  settings.swap_interval = 0;
  if (!scene.renderer->Initialize(settings, parameters)) return 1;
  // repeat is 2 only when the mode ends in "-twice": "hand-twice" gives 2 and "hand" gives 1. The
  // length test keeps compare within the string.
  const int repeat = mode.size() > 6 && mode.compare(mode.size() - 6, 6, "-twice") == 0 ? 2 : 1;
  const FrameResult result =
      mode.rfind("hand", 0) == 0 ? RunHand(scene, frames, repeat) : RunRenderer(scene, frames, repeat);
  printf("fps %.1f\nstate_us %.2f\nstate_calls %llu\n", result.fps, result.state_us,
         static_cast<unsigned long long>(result.state_calls));
  // Flushes the results before teardown begins.
  fflush(stdout);
  scene.renderer->Shutdown();
  delete scene.renderer;
  ZTWindow::DestroyEngineWindow();
  ZTCore::StopMinimalEngine();
  // Exits with 1 when fps is 0, which is what a failed setup in either run function returns.
  return result.fps > 0 ? 0 : 1;
}
