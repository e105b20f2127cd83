/*
 * Provides a fake OpenGL for renderer tests. RecordingContext hands out function pointers, and
 * each call through them is written as text into the RecordingGL that CurrentGL points at. Every
 * function in the ZT_GL_FUNCTIONS list gets a generic stub that only records its arguments and
 * returns a zero value. Overrides replace the functions whose results matter (queries, name
 * generation, shaders, buffer mapping, uniforms) with versions that answer from the script and
 * track live names. CurrentGL must point at a RecordingGL before any returned function is called,
 * since every stub dereferences it.
 */
#include "recording_gl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace ZTTest {

using namespace ZTGL;

namespace {

// Indexes RecordingGL::live. The first four values must stay in the order of the name tables in
// GenNames and DeleteNames.
enum Kind { kTexture, kBuffer, kFramebuffer, kVertexArray, kProgram, kShader };

// Formats one argument for the call log. Pointers appear only as p or 0, so addresses never reach
// expectations. Floats use %g, so 0.5 gives 0.5 and 1.0 gives 1. Everything else is written as a
// signed integer.
template <typename T>
std::string Arg(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return value ? "p" : "0";
  } else if constexpr (std::is_floating_point_v<T>) {
    char text[32];
    snprintf(text, sizeof text, "%g", double(value));
    return text;
  } else {
    return std::to_string((long long)value);
  }
}

// The specialization takes a function pointer type, and Name supplies the logged name. Call
// records every argument and returns a value-initialized R, such as 0 or null.
template <typename Name, typename F>
struct Stub;
template <typename Name, typename R, typename... A>
struct Stub<Name, R (*)(A...)> {
  static R Call(A... args) {
    CurrentGL()->Record(Name::value, {Arg(args)...});
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// Defines one Name_ struct per listed function holding its name as a string literal, so the name
// can be passed as a template argument.
#define ZT_STUB_NAME(group, ret, name, params)  \
  struct Name_##name {                          \
    static constexpr const char *value = #name; \
  };
ZT_GL_FUNCTIONS(ZT_STUB_NAME)
#undef ZT_STUB_NAME

std::string g_joined_extensions;

const GLubyte *GetString(GLenum name) {
  RecordingGL &gl = *CurrentGL();
  gl.Record("glGetString", {Arg(name)});
  switch (name) {
    case GL_VERSION: return reinterpret_cast<const GLubyte *>(gl.script.version.c_str());
    case GL_RENDERER: return reinterpret_cast<const GLubyte *>(gl.script.renderer.c_str());
    // The joined list lives in a namespace-scope string, so the returned pointer stays valid after
    // the call until the next GL_EXTENSIONS query rebuilds it. For example, {"a","b"} gives "a b".
    case GL_EXTENSIONS:
      g_joined_extensions.clear();
      for (const std::string &e : gl.script.extensions)
        g_joined_extensions += (g_joined_extensions.empty() ? "" : " ") + e;
      return reinterpret_cast<const GLubyte *>(g_joined_extensions.c_str());
    default: return nullptr;
  }
}
// Records no call. An index past the scripted list answers null.
const GLubyte *GetStringi(GLenum, GLuint index) {
  RecordingGL &gl = *CurrentGL();
  return index < gl.script.extensions.size() ? reinterpret_cast<const GLubyte *>(gl.script.extensions[index].c_str())
                                             : nullptr;
}
// Unscripted queries write 0 rather than leave the output unset.
void GetIntegerv(GLenum name, GLint *value) {
  RecordingGL &gl = *CurrentGL();
  gl.Record("glGetIntegerv", {Arg(name)});
  switch (name) {
    case GL_NUM_EXTENSIONS: *value = GLint(gl.script.extensions.size()); break;
    case GL_CONTEXT_PROFILE_MASK: *value = gl.script.profile_mask; break;
    case GL_MAX_TEXTURE_SIZE: *value = gl.script.max_texture_size; break;
    case GL_MAX_TEXTURE_IMAGE_UNITS: *value = gl.script.texture_units; break;
    default: *value = 0;
  }
}
// Whatever is queried, the scripted anisotropy is written, and no call is recorded.
void GetFloatv(GLenum, GLfloat *value) { *value = CurrentGL()->script.max_anisotropy; }

// K picks both the live-name set and the logged name. A single name is logged as ->N so
// expectations can name it, for example glGenTextures(1,->1); several names are logged as p.
template <int K>
void GenNames(GLsizei count, GLuint *names) {
  static const char *const kNames[] = {"glGenTextures", "glGenBuffers", "glGenFramebuffers", "glGenVertexArrays"};
  RecordingGL &gl = *CurrentGL();
  for (GLsizei i = 0; i < count; ++i) names[i] = gl.Generate(K);
  gl.Record(kNames[K], {Arg(count), count == 1 ? "->" + std::to_string(names[0]) : "p"});
}
// Each name leaves the live set of its kind and is listed after the count, for example
// glDeleteBuffers(2,1,2).
template <int K>
void DeleteNames(GLsizei count, const GLuint *names) {
  static const char *const kNames[] = {"glDeleteTextures", "glDeleteBuffers", "glDeleteFramebuffers",
                                       "glDeleteVertexArrays"};
  RecordingGL &gl = *CurrentGL();
  std::vector<std::string> args = {Arg(count)};
  for (GLsizei i = 0; i < count; ++i) {
    gl.Delete(K, names[i]);
    args.push_back(std::to_string(names[i]));
  }
  gl.Record(kNames[K], args);
}
// The stage is remembered so GetShaderiv can fail compilation per stage.
GLuint CreateShader(GLenum stage) {
  RecordingGL &gl = *CurrentGL();
  const GLuint name = gl.Generate(kShader);
  gl.shader_stage[name] = stage;
  gl.Record("glCreateShader", {Arg(stage), "->" + std::to_string(name)});
  return name;
}
void DeleteShader(GLuint name) {
  CurrentGL()->Delete(kShader, name);
  CurrentGL()->Record("glDeleteShader", {Arg(name)});
}
GLuint CreateProgram() {
  RecordingGL &gl = *CurrentGL();
  const GLuint name = gl.Generate(kProgram);
  gl.Record("glCreateProgram", {"->" + std::to_string(name)});
  return name;
}
void DeleteProgram(GLuint name) {
  CurrentGL()->Delete(kProgram, name);
  CurrentGL()->Record("glDeleteProgram", {Arg(name)});
}
// The pieces are joined and stored in call order in shader_sources. The lengths argument is
// ignored, so each piece is read up to its terminator.
void ShaderSource(GLuint shader, GLsizei count, const GLchar *const *text, const GLint *) {
  RecordingGL &gl = *CurrentGL();
  std::string source;
  for (GLsizei i = 0; i < count; ++i) source += text[i];
  gl.shader_sources.push_back(source);
  gl.Record("glShaderSource", {Arg(shader), Arg(count)});
}
void GetShaderiv(GLuint shader, GLenum name, GLint *value) {
  RecordingGL &gl = *CurrentGL();
  // Compilation fails for a shader whose stage is in failing_stages. The log length counts the
  // terminator, so a 5-character log reports 6.
  if (name == GL_COMPILE_STATUS) *value = gl.script.failing_stages.count(gl.shader_stage[shader]) ? 0 : 1;
  if (name == GL_INFO_LOG_LENGTH) *value = gl.script.compile_log.empty() ? 0 : GLint(gl.script.compile_log.size() + 1);
}
void GetShaderInfoLog(GLuint, GLsizei size, GLsizei *written, GLchar *text) {
  const std::string &log = CurrentGL()->script.compile_log;
  // Copies at most size-1 characters and then a terminator, so a 6-byte buffer receives 5
  // characters of a 10-character log.
  const size_t n = std::min(log.size(), size_t(size - 1));
  memcpy(text, log.data(), n);
  text[n] = 0;
  *written = GLsizei(n);
}
void GetProgramiv(GLuint, GLenum name, GLint *value) {
  RecordingGL &gl = *CurrentGL();
  // One script flag decides linking for every program at once.
  if (name == GL_LINK_STATUS) *value = gl.script.link_fails ? 0 : 1;
  if (name == GL_INFO_LOG_LENGTH) *value = gl.script.link_log.empty() ? 0 : GLint(gl.script.link_log.size() + 1);
}
void GetProgramInfoLog(GLuint, GLsizei size, GLsizei *written, GLchar *text) {
  const std::string &log = CurrentGL()->script.link_log;
  const size_t n = std::min(log.size(), size_t(size - 1));
  memcpy(text, log.data(), n);
  text[n] = 0;
  *written = GLsizei(n);
}
void AttachShader(GLuint program, GLuint shader) {
  // attached keeps the order of attachment, which GetAttachedShaders reports back.
  CurrentGL()->attached[program].push_back(shader);
  CurrentGL()->Record("glAttachShader", {Arg(program), Arg(shader)});
}
void DetachShader(GLuint program, GLuint shader) {
  // Only the first matching entry is removed, so a shader attached twice stays attached once.
  auto &list = CurrentGL()->attached[program];
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == shader) {
      list.erase(it);
      break;
    }
  CurrentGL()->Record("glDetachShader", {Arg(program), Arg(shader)});
}
void GetAttachedShaders(GLuint program, GLsizei max, GLsizei *count, GLuint *names) {
  auto &list = CurrentGL()->attached[program];
  *count = GLsizei(std::min(list.size(), size_t(max)));
  for (GLsizei i = 0; i < *count; ++i) names[i] = list[size_t(i)];
}
GLint GetUniformLocation(GLuint program, const GLchar *name) {
  RecordingGL &gl = *CurrentGL();
  auto found = gl.script.uniform_locations.find(name);
  // A uniform name that is not scripted gets -1.
  const GLint location = found == gl.script.uniform_locations.end() ? -1 : found->second;
  gl.Record("glGetUniformLocation", {Arg(program), name});
  return location;
}
void BindAttribLocation(GLuint program, GLuint location, const GLchar *name) {
  CurrentGL()->Record("glBindAttribLocation", {Arg(program), Arg(location), name});
}
void BindFragDataLocation(GLuint program, GLuint color, const GLchar *name) {
  CurrentGL()->Record("glBindFragDataLocation", {Arg(program), Arg(color), name});
}
void *MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  RecordingGL &gl = *CurrentGL();
  // The mapped range is a zeroed byte vector of the requested length, replaced on each map call.
  // The returned pointer is valid until the next map.
  gl.mapped.assign(size_t(length), 0);
  gl.Record("glMapBufferRange", {Arg(target), Arg(offset), Arg(length), Arg(access)});
  return gl.mapped.data();
}
GLboolean UnmapBuffer(GLenum target) {
  CurrentGL()->Record("glUnmapBuffer", {Arg(target)});
  // Unmapping reports success and leaves gl.mapped in place, so tests can read the written bytes
  // afterwards.
  return 1;
}
void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
  RecordingGL &gl = *CurrentGL();
  // Only the last upload's bytes are kept, copied out of the caller's memory.
  gl.last_sub_data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
  gl.Record("glBufferSubData", {Arg(target), Arg(offset), Arg(size)});
}
// Every framebuffer reports complete, and no call is recorded.
GLenum CheckFramebufferStatus(GLenum) { return GL_FRAMEBUFFER_COMPLETE; }

// Uniform uploads record their values: "glUniform4fv(3,1,[1 0.5 0 1])".
template <typename T>
std::string Values(const T *values, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + Arg(values[i]);
  return text + "]";
}
void Uniform4fv(GLint location, GLsizei count, const GLfloat *v) {
  // count is in vec4 units, so a count of 2 logs 8 values.
  CurrentGL()->Record("glUniform4fv", {Arg(location), Arg(count), Values(v, size_t(count) * 4)});
}
void Uniform4iv(GLint location, GLsizei count, const GLint *v) {
  CurrentGL()->Record("glUniform4iv", {Arg(location), Arg(count), Values(v, size_t(count) * 4)});
}
template <int N>
void UniformMatrix(GLint location, GLsizei count, GLboolean transpose, const GLfloat *v) {
  const std::string name = "glUniformMatrix" + std::to_string(N) + "fv";
  CurrentGL()->Record(name.c_str(), {Arg(location), Arg(count), Arg(transpose), Values(v, size_t(count) * N * N)});
}

const std::map<std::string, void *> &Overrides() {
  // Keys are the core names a lookup resolves to. The pointers are stored as void* and cast back
  // by the caller, so each function's signature must match the GL function it answers for.
  static const std::map<std::string, void *> overrides = {
      {"glGetString", reinterpret_cast<void *>(GetString)},
      {"glGetStringi", reinterpret_cast<void *>(GetStringi)},
      {"glGetIntegerv", reinterpret_cast<void *>(GetIntegerv)},
      {"glGetFloatv", reinterpret_cast<void *>(GetFloatv)},
      {"glGenTextures", reinterpret_cast<void *>(GenNames<kTexture>)},
      {"glGenBuffers", reinterpret_cast<void *>(GenNames<kBuffer>)},
      {"glGenFramebuffers", reinterpret_cast<void *>(GenNames<kFramebuffer>)},
      {"glGenVertexArrays", reinterpret_cast<void *>(GenNames<kVertexArray>)},
      {"glDeleteTextures", reinterpret_cast<void *>(DeleteNames<kTexture>)},
      {"glDeleteBuffers", reinterpret_cast<void *>(DeleteNames<kBuffer>)},
      {"glDeleteFramebuffers", reinterpret_cast<void *>(DeleteNames<kFramebuffer>)},
      {"glDeleteVertexArrays", reinterpret_cast<void *>(DeleteNames<kVertexArray>)},
      {"glCreateShader", reinterpret_cast<void *>(CreateShader)},
      {"glDeleteShader", reinterpret_cast<void *>(DeleteShader)},
      {"glCreateProgram", reinterpret_cast<void *>(CreateProgram)},
      {"glDeleteProgram", reinterpret_cast<void *>(DeleteProgram)},
      {"glShaderSource", reinterpret_cast<void *>(ShaderSource)},
      {"glGetShaderiv", reinterpret_cast<void *>(GetShaderiv)},
      {"glGetShaderInfoLog", reinterpret_cast<void *>(GetShaderInfoLog)},
      {"glGetProgramiv", reinterpret_cast<void *>(GetProgramiv)},
      {"glGetProgramInfoLog", reinterpret_cast<void *>(GetProgramInfoLog)},
      {"glAttachShader", reinterpret_cast<void *>(AttachShader)},
      {"glDetachShader", reinterpret_cast<void *>(DetachShader)},
      {"glGetAttachedShaders", reinterpret_cast<void *>(GetAttachedShaders)},
      {"glGetUniformLocation", reinterpret_cast<void *>(GetUniformLocation)},
      {"glBindAttribLocation", reinterpret_cast<void *>(BindAttribLocation)},
      {"glBindFragDataLocation", reinterpret_cast<void *>(BindFragDataLocation)},
      {"glMapBufferRange", reinterpret_cast<void *>(MapBufferRange)},
      {"glUnmapBuffer", reinterpret_cast<void *>(UnmapBuffer)},
      {"glBufferSubData", reinterpret_cast<void *>(BufferSubData)},
      {"glCheckFramebufferStatus", reinterpret_cast<void *>(CheckFramebufferStatus)},
      {"glUniform4fv", reinterpret_cast<void *>(Uniform4fv)},
      {"glUniform4iv", reinterpret_cast<void *>(Uniform4iv)},
      {"glUniformMatrix2fv", reinterpret_cast<void *>(UniformMatrix<2>)},
      {"glUniformMatrix3fv", reinterpret_cast<void *>(UniformMatrix<3>)},
      {"glUniformMatrix4fv", reinterpret_cast<void *>(UniformMatrix<4>)},
  };
  return overrides;
}

const std::map<std::string, void *> &Stubs() {
  // Built once: generic stubs for every listed function, then the overrides written over them by
  // name, so an override replaces the stub of the same name.
  static const std::map<std::string, void *> stubs = [] {
    std::map<std::string, void *> map;
#define ZT_STUB_ENTRY(group, ret, name, params) \
  map[#name] = reinterpret_cast<void *>(&Stub<Name_##name, decltype(Functions::name)>::Call);
    ZT_GL_FUNCTIONS(ZT_STUB_ENTRY)
#undef ZT_STUB_ENTRY
    for (const auto &entry : Overrides()) map[entry.first] = entry.second;
    return map;
  }();
  return stubs;
}

}  // namespace

// One process-wide pointer returned by reference so tests can set it. Every stub reads it again on
// each call.
RecordingGL *&CurrentGL() {
  static RecordingGL *current = nullptr;
  return current;
}

void RecordingGL::Record(const char *name, const std::vector<std::string> &args) {
  std::string text = std::string(name) + "(";
  // Arguments are joined with commas and no spaces, so Record("glDeleteShader", {"3"}) stores
  // glDeleteShader(3).
  for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
  calls.push_back(text + ")");
}

int RecordingGL::Count(const std::string &prefix) const {
  int count = 0;
  // A prefix that ends in ( counts calls of exactly one function. A shorter prefix counts every
  // name that starts with it.
  for (const std::string &call : calls) count += call.compare(0, prefix.size(), prefix) == 0;
  return count;
}

bool RecordingGL::Has(const std::string &call) const {
  // Matches the whole recorded text, arguments included.
  for (const std::string &c : calls)
    if (c == call) return true;
  return false;
}

GLuint RecordingGL::Generate(int kind) {
  std::set<GLuint> &names = live[kind];
  // Hands out the smallest positive name not live for that kind, so deleted names are reused: with
  // 1 and 3 live, 2 comes next.
  GLuint name = 1;
  while (names.count(name)) ++name;
  names.insert(name);
  return name;
}

void RecordingGL::Delete(int kind, GLuint name) { live[kind].erase(name); }

bool RecordingContext::Create(void *, void *, int first_version_index) {
  this->first_version_index = first_version_index;
  // The window arguments are ignored. The call is logged, and the scripted create_result is both
  // stored in created and returned.
  gl_.calls.push_back("Context.Create(" + std::to_string(first_version_index) + ")");
  created = create_result;
  return create_result;
}

void *RecordingContext::GetFunction(const char *name) {
  // Every lookup is logged in requested, including failed ones. Scripted missing names answer null
  // before the stub table is consulted.
  gl_.requested.push_back(name);
  if (gl_.script.missing_functions.count(name)) return nullptr;
  std::string lookup = name;
  // Extension entry points behave like their core names.
  if (lookup.size() > 3 && lookup.compare(lookup.size() - 3, 3, "EXT") == 0) lookup.resize(lookup.size() - 3);
  auto found = Stubs().find(lookup);
  return found == Stubs().end() ? nullptr : found->second;
}

void RecordingContext::SetSwapInterval(int interval) {
  gl_.calls.push_back("Context.SetSwapInterval(" + std::to_string(interval) + ")");
}

bool RecordingContext::SetDisplayMode(int, int width, int height, bool) {
  // Only the size is logged. The default framebuffer becomes the scripted
  // framebuffer_after_mode_change, and the call reports success.
  gl_.calls.push_back("Context.SetDisplayMode(" + std::to_string(width) + "," + std::to_string(height) + ")");
  default_framebuffer = framebuffer_after_mode_change;
  return true;
}

// Builds the same text Record writes for integer arguments, so tests can spell expected calls:
// CallText("glDeleteShader", {3}) gives glDeleteShader(3).
std::string CallText(const char *name, const std::vector<long long> &args) {
  std::string text = std::string(name) + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
  return text + ")";
}

}  // namespace ZTTest
