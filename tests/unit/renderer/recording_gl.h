// A recording OpenGL for renderer tests: a context whose GetFunction hands
// out stubs that log each call as text ("glScissor(10,410,100,50)") and
// answer version, extension and limit queries from a script. Object names
// are handed out lowest-free-first, the way drivers reuse deleted names.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "renderer/gl_api.h"
#include "renderer/renderer_implementation.h"

namespace ZTTest {

struct GLScript {
  std::string version = "4.5 (Core Profile) Mesa 22.3.6";
  int profile_mask = 1;  // core
  std::vector<std::string> extensions = {"GL_EXT_texture_filter_anisotropic"};
  int max_texture_size = 16384;
  int texture_units = 16;
  float max_anisotropy = 16;
  std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  // Shader compile results by stage (GL_VERTEX_SHADER / GL_FRAGMENT_SHADER), link result.
  std::set<ZTGL::GLenum> failing_stages;
  std::string compile_log;
  bool link_fails = false;
  std::string link_log;
  std::map<std::string, int> uniform_locations;
  std::set<std::string> missing_functions;  // GetFunction answers null for these
};

struct RecordingGL {
  GLScript script;
  std::vector<std::string> calls;
  std::vector<std::string> requested;  // every name asked of GetFunction
  std::vector<std::string> shader_sources;
  std::vector<uint8_t> mapped;  // what glMapBufferRange hands out
  std::vector<uint8_t> last_sub_data;
  std::map<int, std::set<ZTGL::GLuint>> live;  // object kind -> names in use
  std::map<ZTGL::GLuint, ZTGL::GLenum> shader_stage;
  std::map<ZTGL::GLuint, std::vector<ZTGL::GLuint>> attached;

  void Record(const char *name, const std::vector<std::string> &args);
  // Calls whose text starts with `prefix` (e.g. "glScissor" or "glEnable(3089)").
  int Count(const std::string &prefix) const;
  bool Has(const std::string &call) const;
  void Clear() { calls.clear(); }
  ZTGL::GLuint Generate(int kind);
  void Delete(int kind, ZTGL::GLuint name);
};

// The current recorder, used by the stubs.
RecordingGL *&CurrentGL();

class RecordingContext : public ZTRenderer::ContextImplementation {
 public:
  explicit RecordingContext(RecordingGL &gl) : gl_(gl) { enumerates_modes_itself = true; }
  bool Create(void *window, void *reserved, int first_version_index) override;
  void Destroy() override { gl_.calls.push_back("Context.Destroy"); }
  void *GetFunction(const char *name) override;
  void SetSwapInterval(int interval) override;
  uint32_t GetDefaultFramebuffer() override { return default_framebuffer; }
  bool SetDisplayMode(int display, int width, int height, bool windowed) override;
  std::vector<ZTRenderer::DisplayMode> GetDisplayModes(int) override { return modes; }
  bool Present() override {
    gl_.calls.push_back("Context.Present");
    return present_result;
  }

  bool create_result = true;
  bool present_result = true;
  ZTGL::GLuint default_framebuffer = 0;
  ZTGL::GLuint framebuffer_after_mode_change = 0;
  std::vector<ZTRenderer::DisplayMode> modes;

 private:
  RecordingGL &gl_;
};

// "name(a,b,c)" as the stubs record it.
std::string CallText(const char *name, const std::vector<long long> &args);

}  // namespace ZTTest
