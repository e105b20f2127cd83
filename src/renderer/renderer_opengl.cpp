/*
 * Implements the renderer interface on an OpenGL context. Initialize creates the context, picks a
 * GL and GLSL version (optionally capped by a settings string), loads entry points in groups and
 * derives a feature mask from the version and the extension list. Nearly every GL state change
 * goes through a cache of the last value sent, such as framebuffer, vertex array, texture units,
 * blend, depth, scissor, viewport and program, so GL is only called when a value changes. Code
 * that changes GL behind that cache, such as context resizes, presents and texture uploads,
 * restores both sides afterwards. Textures, buffers and programs are heap records returned through
 * base pointers and freed by the matching Destroy call. PrepareDraw applies constants, buffers and
 * sampler state lazily, just before each draw call.
 */
#include "renderer/renderer_opengl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "renderer/builtin_shaders.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_records.h"

namespace ZTGL {

// Rows run from the newest GL version down to 2.1. VersionIndexFromText returns a row index, and
// SelectVersion walks down the rows until one is not newer than the chosen version, so the rows
// must stay sorted newest first.
const Version kVersions[kVersionCount] = {
    {4, 4, 4, 40}, {4, 3, 4, 30}, {4, 2, 4, 20}, {4, 1, 4, 10}, {4, 0, 4, 0},
    {3, 3, 3, 30}, {3, 2, 1, 50}, {3, 1, 1, 40}, {3, 0, 1, 20}, {2, 1, 1, 20},
};

namespace {

// Returns false for an empty range, so version text such as "3." or ".3" is rejected.
bool AllDigits(const char *begin, const char *end) {
  if (begin == end) return false;
  for (const char *c = begin; c < end; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

}  // namespace

// Accepts only "digits.digits" text of at most 15 characters that names a row of kVersions, and
// returns that row's index. For example, "3.3" gives index 5. Null, "3.3.1", "4.50" and "3" all
// give -1, which callers read as no override.
int VersionIndexFromText(const char *text) {
  if (!text) return -1;
  // strnlen stops at 16, so a 16-character or longer string reads as 16 and is rejected on the
  // next line, and atoi never reads past the checked characters.
  const size_t length = strnlen(text, 16);
  if (length == 0 || length > 15) return -1;
  const char *dot = strchr(text, '.');
  if (!dot || !AllDigits(text, dot) || !AllDigits(dot + 1, text + length)) return -1;
  const int major = atoi(text), minor = atoi(dot + 1);
  for (int i = 0; i < kVersionCount; ++i)
    if (kVersions[i].major == major && kVersions[i].minor == minor) return i;
  return -1;
}

// Looks for a whole space-separated token, not a substring. For example, in the list
// "GL_ARB_foo_bar GL_ARB_foo", the match of "GL_ARB_foo" at 0 fails because '_' follows it, and
// the match at 15 succeeds because it runs to the end of the list.
bool HasExtension(const std::string &list, const char *name) {
  const size_t length = strlen(name);
  // An empty name is refused because find("") would match at every position.
  if (!length) return false;
  // The next search starts one past the last hit, so a partial match earlier in the list does not
  // hide a later whole token.
  for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
    const bool left = at == 0 || list[at - 1] == ' ';
    const bool right = at + length == list.size() || list[at + length] == ' ';
    if (left && right) return true;
  }
  return false;
}

}  // namespace ZTGL

namespace ZTRenderer {
namespace {

using namespace ZTGL;

// Passed as the component count to glVertexAttribPointer in SetAttributePointers when colours can
// be read in B, G, R, A order.
constexpr GLenum GL_BGRA = 0x80E1;
// Number of texture units the binding and sampler caches track. BindTextures also stops at the
// driver's unit count if that is smaller.
constexpr int kUnits = 8;

// Holds the internal format, pixel format and type handed to the texture upload calls. bytes sets
// the stride between cube faces in the upload data, and needs_30 limits the row to GL 3 or newer
// through IsTextureFormatSupported.
struct FormatRow {
  GLenum internal, pixel, type;
  int bytes;  // per pixel on upload
  bool needs_30;
};
// Indexed by texture format 1..8.
constexpr FormatRow kFormats[9] = {
    {},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false},
    {GL_R16F, GL_RED, GL_FLOAT, 4, true},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT, 16, true},
    {GL_R32F, GL_RED, GL_FLOAT, 4, true},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 4, false},
};

// The name at index n describes the feature whose flag is 1u << n, as the logging loop in
// LoadFunctions reads it, so this list must follow the feature bit order.
const char *const kFeatureNames[] = {"Anisotropic Texture Filtering",
                                     "Buffer Memory Mapping",
                                     "Debug Callback",
                                     "Immutable Buffers",
                                     "Immutable Textures",
                                     "Instanced Drawing",
                                     "Max Mipmap Level Setting",
                                     "Multiple Render Target Outputs",
                                     "Non-Power-of-Two Texture Addressing",
                                     "Uniform Buffers",
                                     "Vertex Array Objects",
                                     "BGRA Vertex Attribute Format"};

// Cube faces in upload order, and the order render-target face indices use.
constexpr GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                  GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
// Face indices 2 and 3 give negative Y and then positive Y, the reverse of kCubeFaces.
// SetRenderTargets clamps the index to 0..5 before reading this array.
constexpr GLenum kTargetFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                                    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// Indexed by the depth function value; SetDepthFunction ignores any value from 8 up.
constexpr GLenum kCompare[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// The first four fields go to glBlendFuncSeparate in source/destination order for colour and then
// alpha, and the last two go to glBlendEquationSeparate.
struct BlendRow {
  GLenum color_source, color_destination, alpha_source, alpha_destination, color_equation, alpha_equation;
};
// Indexed by blend mode; mode 3 switches blending off.
constexpr BlendRow kBlends[6] = {
    {},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD},
    {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD},
    {},
    {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD},
    {GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD, GL_FUNC_ADD},
};

// Every type except cube maps to GL_TEXTURE_2D; CreateTextureObject rejects 3D textures before any
// record exists.
GLenum TextureTarget(uint32_t type) { return type == ZT_TEXTURE_TYPE_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

// Anything that is not point filtering, anisotropic included, becomes linear; the anisotropy level
// is handled separately in SetSamplerFilter.
GLenum FilterEnum(uint32_t filter) { return filter == ZT_FILTER_POINT ? GL_NEAREST : GL_LINEAR; }
// Any address mode other than wrap or mirror, including unknown values, becomes clamp-to-edge.
GLenum AddressEnum(uint32_t address) {
  switch (address) {
    case ZT_ADDRESS_WRAP: return GL_REPEAT;
    case ZT_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// value & (value - 1) clears the lowest set bit, so only a single set bit leaves 0. For example,
// 64 & 63 is 0, while 96 & 95 is 64. Zero and negative values give false.
bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
// Doubles from 1 until it reaches value; for example, 100 gives 128, 128 stays 128, and anything
// up to 1 gives 1.
int NextPowerOfTwo(int value) {
  int result = 1;
  while (result < value) result <<= 1;
  return result;
}
// Counts the base level plus one level for each halving of the larger side down to 1. For example,
// 256x64 gives 9 (256 to 2 is 8 halvings) and 1x1 gives 1.
int FullChainLevels(int width, int height) {
  int levels = 1;
  for (int size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

// Stands in for glDrawBuffers below GL 3.0 so that SetRenderTargets can call it unconditionally.
void NoDrawBuffers(GLsizei, const GLenum *) {}

}  // namespace

// Takes ownership of the context; no GL work happens until Initialize.
RendererImplementationOpenGL::RendererImplementationOpenGL(std::unique_ptr<ContextImplementation> context)
    : context_(std::move(context)) {}

RendererImplementationOpenGL::~RendererImplementationOpenGL() = default;

// Translates internal feature bits into the public ones. Only instancing and multiple render
// targets are reported, and LoadFunctions sets both from GL 3.1.
uint32_t RendererImplementationOpenGL::GetFeatures() {
  uint32_t bits = 0;
  if (features_ & kInstancedDrawing) bits |= kFeatureInstancing;
  if (features_ & kMultipleRenderTargets) bits |= kFeatureMultipleRenderTargets;
  return bits;
}

// When the context lists its own modes, the method looks for an exact width and height match in
// that list; otherwise the context answers directly.
bool RendererImplementationOpenGL::IsDisplayModeSupported(int display, int width, int height) {
  if (!context_->enumerates_modes_itself) return context_->IsDisplayModeSupported(display, width, height);
  const std::vector<DisplayMode> modes = context_->GetDisplayModes(display);
  return std::find(modes.begin(), modes.end(), DisplayMode{width, height}) != modes.end();
}

void RendererImplementationOpenGL::GetDisplaySize(int display, int &width, int &height) {
  context_->GetDisplaySize(display, width, height);
}

// The returned pointer refers to modes_text_ and stays valid until the next call; an empty list
// gives null.
const char *RendererImplementationOpenGL::GetDisplayModesText(int display) {
  modes_text_ = DisplayModesText(context_->GetDisplayModes(display));
  return modes_text_.empty() ? nullptr : modes_text_.c_str();
}

// Order matters here: context first, then the three query entry points, version selection, the
// remaining entry points and feature mask, and finally the limits and the initial GL state that
// the cache describes. Every failure after Create destroys the context and leaves initialised_
// false, so Shutdown and the Destroy methods then skip GL calls.
bool RendererImplementationOpenGL::Initialize(const RendererSettings &settings, const DisplayParameters &parameters) {
  display_ = parameters;
  initialised_ = false;
  gl_ = Functions{};
  // -1 when the setting is absent or does not name a row of kVersions.
  override_index_ = VersionIndexFromText(settings.opengl_version);
  // Passes the override row index, or 0 when there is no override.
  if (!context_->Create(parameters.window, nullptr, override_index_ >= 0 ? override_index_ : 0)) return false;
  context_->SetSwapInterval(settings.swap_interval);
  gl_.glGetError = reinterpret_cast<decltype(gl_.glGetError)>(context_->GetFunction("glGetError"));
  gl_.glGetIntegerv = reinterpret_cast<decltype(gl_.glGetIntegerv)>(context_->GetFunction("glGetIntegerv"));
  gl_.glGetString = reinterpret_cast<decltype(gl_.glGetString)>(context_->GetFunction("glGetString"));
  // SelectVersion needs glGetString and glGetIntegerv, which is why only these are loaded before
  // the version is known.
  if (!gl_.glGetString || !gl_.glGetIntegerv || !SelectVersion(override_index_)) {
    context_->Destroy();
    return false;
  }
  // LoadFunctions also fills features_, which everything below reads.
  if (!LoadFunctions()) {
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "This device doesn't have required OpenGL features to run this application.", false);
    context_->Destroy();
    return false;
  }
  const char *renderer = reinterpret_cast<const char *>(gl_.glGetString(GL_RENDERER));
  device_name_ = renderer ? renderer : "";
  // GLSL 1.40 or newer (GL 3.1 upwards in kVersions) selects the 3.1 shader target. For example,
  // GL 3.0 pairs with GLSL 1.20 and gets the 2.1 target.
  shader_target_ = glsl_major_ > 1 || glsl_minor_ >= 40 ? kTargetGLSL31 : kTargetGLSL21;
  // Uses major_, which a version override may have lowered below what the driver offers.
  float_formats_ = major_ >= 3;

  context_->OnWindowResized(parameters);
  GLint value = 0;
  gl_.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  // Capped at 16384; CreateTextureObject refuses any side larger than this.
  max_texture_size_ = std::min(int(value), 16384);
  value = 0;
  gl_.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
  texture_units_ = value;
  // Only a warning: BindTextures and IsProgramUsable work with the smaller count.
  if (texture_units_ < kUnits)
    ZT_LOG(ZT_LOG_WARNING, "OpenGL renderer supports %i bitmap inputs instead of ZT_MAX_SHADER_BITMAP_INPUTS (%i).",
           texture_units_, kUnits);
  // Stays 0 without the anisotropic extension; otherwise the driver maximum is clamped to 1..8, so
  // a driver reporting 16 gives 8.
  max_anisotropy_ = 0;
  if (features_ & kAnisotropicFiltering) {
    GLfloat anisotropy = 1;
    gl_.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    max_anisotropy_ = uint32_t(std::clamp(anisotropy, 1.0f, 8.0f));
  }

  // After this the cache holds GL's defaults, and the lines below change GL and the cache
  // together.
  ResetStateCache();
  // The cached scissor box starts as the full display, so EnableScissor sends glScissor only for a
  // different rectangle.
  scissor_rect_[0] = scissor_rect_[1] = 0;
  scissor_rect_[2] = display_.width;
  scissor_rect_[3] = display_.height;
  // The reset left -1 in the viewport and depth-range cache, so this call reaches GL.
  SetViewport(0, 0, display_.width, display_.height, 0.0f, 1.0f);
  // Clockwise triangles are front-facing, which decides what SetCullMode removes.
  gl_.glFrontFace(GL_CW);
  gl_.glEnable(GL_BLEND);
  blend_ = true;
  // With VAO support the renderer keeps a vertex array of its own; index-buffer writes happen
  // while it is bound.
  if (features_ & kVertexArrayObjects) {
    gl_.glGenVertexArrays(1, &own_vertex_array_);
    BindVertexArray(own_vertex_array_);
  }
  // The cache takes the context's default framebuffer as current without issuing a bind.
  framebuffer_ = context_->GetDefaultFramebuffer();
  // This single framebuffer object receives every set of textures passed to SetRenderTargets.
  gl_.glGenFramebuffers(1, &target_framebuffer_);
  initialised_ = true;
  return true;
}

bool RendererImplementationOpenGL::SelectVersion(int override_index) {
  const char *text = reinterpret_cast<const char *>(gl_.glGetString(GL_VERSION));
  // atoi reads only the leading digits, so text such as "4.6.0 plus vendor text" gives 4 and 6.
  // Null text gives 0.0, which the next check refuses.
  driver_major_ = text ? atoi(text) : 0;
  const char *dot = text ? strchr(text, '.') : nullptr;
  driver_minor_ = dot ? atoi(dot + 1) : 0;
  // The version is compared as major*100+minor; for example, 2.0 is 200 and is refused, while 2.1
  // is 201 and passes.
  if (driver_major_ * 100 + driver_minor_ < 201) {
    ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer version %i.%i is not supported.", driver_major_, driver_minor_);
    return false;
  }
  const char *suffix = "";
  if (driver_major_ * 100 + driver_minor_ >= 302) {
    GLint mask = 0;
    gl_.glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    suffix = (mask & GL_CONTEXT_CORE_PROFILE_BIT) ? " (core profile)" : " (compatibility profile)";
  }
  ZT_LOG(ZT_LOG_INFO, "Using %s renderer version %i.%i%s.", "OpenGL", driver_major_, driver_minor_, suffix);
  major_ = driver_major_;
  minor_ = driver_minor_;
  // An override can only lower the version; one equal to or above the driver's is ignored.
  if (override_index >= 0) {
    const Version &wanted = kVersions[override_index];
    if (wanted.major * 100 + wanted.minor < major_ * 100 + minor_) {
      major_ = wanted.major;
      minor_ = wanted.minor;
      ZT_LOG(ZT_LOG_INFO, "Overriding renderer version to %i.%i.", major_, minor_);
    }
  }
  // Because the chosen version is at least 2.1, the last row's value, the scan stops inside the
  // table; the bound on index is only a guard.
  int index = 0;
  while (index < kVersionCount - 1 && kVersions[index].major * 100 + kVersions[index].minor > major_ * 100 + minor_)
    ++index;
  glsl_major_ = kVersions[index].glsl_major;
  glsl_minor_ = kVersions[index].glsl_minor;
  ZT_LOG(ZT_LOG_INFO, "Using %s Shading Language version %i.%02i.", "OpenGL", glsl_major_, glsl_minor_);
  // For example, GLSL 1.50 gives 1*100+50, producing "#version 150". CompileStage puts this line
  // first in every shader.
  shader_header_ = "#version " + std::to_string(glsl_major_ * 100 + glsl_minor_);
  return true;
}

// Expands the function list macro and loads each entry tagged with the requested group, appending
// the suffix (for example "EXT"). A missing entry is stored as null and makes the result false,
// but loading continues with the rest of the group.
bool RendererImplementationOpenGL::LoadGroup(Group group, const char *suffix) {
  bool complete = true;
  std::string name;
#define ZT_GL_LOAD(g, ret, fn, params)                                                \
  if (g == group) {                                                                   \
    name = #fn;                                                                       \
    name += suffix;                                                                   \
    gl_.fn = reinterpret_cast<decltype(gl_.fn)>(context_->GetFunction(name.c_str())); \
    complete = complete && gl_.fn != nullptr;                                         \
  }
  ZT_GL_FUNCTIONS(ZT_GL_LOAD)
#undef ZT_GL_LOAD
  return complete;
}

bool RendererImplementationOpenGL::LoadFunctions() {
  // Version checks below use the possibly overridden major_ and minor_, so an override also
  // withholds features the driver has.
  const int version = major_ * 100 + minor_;
  bool complete = LoadGroup(kBase, "");
  // complete sits last in each expression so an earlier failure does not skip loading these
  // groups.
  if (version >= 300) complete = LoadGroup(kCore30, "") && LoadGroup(kFramebuffer, "") && complete;
  if (version >= 301) complete = LoadGroup(kCore31, "") && complete;
  if (version >= 403) LoadGroup(kCore43, "");  // debug output: not used

  // The extension list comes the way the context itself answers it.
  std::string extensions;
  // Uses the driver's own major version: a GL 3+ context is asked entry by entry through
  // glGetStringi, and the names are joined with spaces so HasExtension reads both forms alike.
  if (driver_major_ >= 3) {
    auto get_stringi = reinterpret_cast<decltype(gl_.glGetStringi)>(context_->GetFunction("glGetStringi"));
    GLint count = 0;
    gl_.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; get_stringi && i < count; ++i) {
      const char *name = reinterpret_cast<const char *>(get_stringi(GL_EXTENSIONS, GLuint(i)));
      if (!name) continue;
      if (!extensions.empty()) extensions += ' ';
      extensions += name;
    }
  } else if (const char *list = reinterpret_cast<const char *>(gl_.glGetString(GL_EXTENSIONS))) {
    extensions = list;
  }
  // Each check is a whole-token search of the joined list.
  auto has = [&](const char *name) { return HasExtension(extensions, name); };

  // These two features are set on every path; the rest depend on the version or an extension.
  features_ = kMaxMipLevel | kNonPowerOfTwoAddressing;
  if (has("GL_EXT_texture_filter_anisotropic")) features_ |= kAnisotropicFiltering;
  if (version >= 300) features_ |= kBufferMapping;
  // For example, a GL 4.1 driver that lists GL_ARB_buffer_storage still gets immutable buffers.
  if (version >= 404 || has("GL_ARB_buffer_storage")) features_ |= kImmutableBuffers;
  if (version >= 402 || has("GL_ARB_texture_storage") || has("GL_EXT_texture_storage")) features_ |= kImmutableTextures;
  if (version >= 301) features_ |= kInstancedDrawing | kMultipleRenderTargets;
  if (version >= 300 || has("GL_ARB_vertex_array_object")) features_ |= kVertexArrayObjects;
  if (version >= 302 || has("GL_ARB_vertex_array_bgra") || has("GL_EXT_vertex_array_bgra"))
    features_ |= kBgraVertexFormat;

  if (features_) {
    ZT_LOG(ZT_LOG_INFO, "OpenGL renderer supports the following features:");
    // Logs one name per set bit, using the bit position as the index into kFeatureNames.
    for (size_t bit = 0; bit < std::size(kFeatureNames); ++bit)
      if (features_ & (1u << bit)) ZT_LOG(ZT_LOG_INFO, "%s", kFeatureNames[bit]);
  } else {
    ZT_LOG(ZT_LOG_INFO, "OpenGL renderer doesn't support any features.");
  }

  // Below 3.0, framebuffer objects must come from an extension: ARB entry points have no suffix,
  // EXT ones carry "EXT", and having neither ends initialisation.
  if (version < 300) {
    if (has("GL_ARB_framebuffer_object")) {
      complete = LoadGroup(kFramebuffer, "") && complete;
    } else if (has("GL_EXT_framebuffer_object")) {
      complete = LoadGroup(kFramebuffer, "EXT") && complete;
    } else {
      ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer failed to get the required extensions.");
      return false;
    }
  }
  // The groups below are loaded only for the features just detected, so their entry points stay
  // null otherwise.
  if (features_ & kVertexArrayObjects) complete = LoadGroup(kVertexArray, "") && complete;
  if (features_ & kImmutableTextures)
    complete = LoadGroup(kTexStorage, version >= 402 || has("GL_ARB_texture_storage") ? "" : "EXT") && complete;
  if (features_ & kImmutableBuffers) complete = LoadGroup(kBufferStorage, "") && complete;
  // Lets SetRenderTargets call glDrawBuffers without a version check.
  if (version < 300) gl_.glDrawBuffers = NoDrawBuffers;
  // A null entry makes DrawIndexedTrianglesInstanced return without drawing.
  if (version < 301) gl_.glDrawElementsInstanced = nullptr;
  // A missing entry point would be called later: better to refuse now.
  return complete;
}

// Touches only the cache, not GL. Values are either GL's own defaults or sentinels no real call
// matches (viewport and depth range -1, clear colour invalid), which forces the next setter to
// reach GL.
void RendererImplementationOpenGL::ResetStateCache() {
  framebuffer_ = 0;
  for (Attachment &attachment : color_attachments_) attachment = {};
  depth_attachment_ = {};
  // Bit n means colour attachment n is drawn; 1 is GL's default of attachment 0 only.
  draw_buffer_mask_ = 1;
  for (ZTGL::Texture *&texture : bound_) texture = nullptr;
  active_unit_ = 0;
  program_ = nullptr;
  bound_shader_ = nullptr;
  program_name_ = 0;
  vertex_array_ = array_buffer_ = own_element_buffer_ = 0;
  // -1 here means the next SetViewport sends glViewport unless it is given -1 itself.
  for (int &v : viewport_) v = -1;
  depth_range_[0] = depth_range_[1] = -1;
  clear_color_valid_ = false;
  clear_depth_ = 1.0f;
  blend_ = false;
  blend_functions_[0] = GL_ONE;  // GL's own defaults
  blend_functions_[1] = GL_ZERO;
  blend_functions_[2] = GL_ONE;
  blend_functions_[3] = GL_ZERO;
  blend_equations_[0] = blend_equations_[1] = GL_FUNC_ADD;
  scissor_ = false;
  depth_test_ = false;
  depth_function_ = GL_LESS;
  depth_write_ = true;
  color_write_ = true;
  cull_ = false;
  cull_face_ = GL_BACK;
  for (SamplerUnit &unit : samplers_) unit = SamplerUnit{};
}

// The new mode is stored even when the context fails, and the result is passed back unchanged.
bool RendererImplementationOpenGL::SetDisplayMode(int display, int width, int height, bool windowed) {
  const bool result = context_->SetDisplayMode(display, width, height, windowed);
  display_.display = display;
  display_.width = width;
  display_.height = height;
  display_.windowed = windowed;
  // Before Initialize there is no GL state to bring back in line.
  if (!initialised_) return result;
  // The context recreated its offscreen framebuffer (a new name, and GL's
  // binding left at 0) and bound its textures, then 0, on GL's active unit
  // for GL_TEXTURE_2D: that unit gets back the texture the cache says it
  // holds, so the cache and GL agree again (a cube texture's binding is
  // another target's and was not touched).
  framebuffer_ = ~0u;
  // framebuffer_ was set to ~0u just above, so this bind reaches GL even if the new name equals
  // the old one.
  BindFramebuffer(context_->GetDefaultFramebuffer());
  const ZTGL::Texture *texture = bound_[active_unit_];
  gl_.glBindTexture(GL_TEXTURE_2D, texture && TextureTarget(texture->type) == GL_TEXTURE_2D ? texture->name : 0);
  // The viewport takes the new size and keeps the cached depth range.
  SetViewport(0, 0, width, height, depth_range_[0], depth_range_[1]);
  return result;
}

// Frees only the GL objects the renderer made for itself. Textures, buffers and programs created
// by callers stay allocated, and destroying them later skips GL because initialised_ becomes false
// here.
void RendererImplementationOpenGL::Shutdown() {
  if (!initialised_) return;
  ZT_LOG(ZT_LOG_SYSTEM, "Zenta RendererImplementation Shutdown.");
  if (target_framebuffer_) {
    // Moving to the default framebuffer first keeps framebuffer_ from naming a deleted object.
    if (framebuffer_ == target_framebuffer_) BindFramebuffer(context_->GetDefaultFramebuffer());
    gl_.glDeleteFramebuffers(1, &target_framebuffer_);
    target_framebuffer_ = 0;
  }
  if (own_vertex_array_) {
    gl_.glDeleteVertexArrays(1, &own_vertex_array_);
    own_vertex_array_ = 0;
  }
  context_->Destroy();
  initialised_ = false;
}

// Code that changes the GL binding behind this cache stores a value that cannot match, so the next
// call here binds again.
void RendererImplementationOpenGL::BindFramebuffer(GLuint name) {
  if (framebuffer_ == name) return;
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, name);
  framebuffer_ = name;
}

// Without VAO support this does nothing and vertex_array_ is left unchanged.
void RendererImplementationOpenGL::BindVertexArray(GLuint name) {
  if (vertex_array_ == name || !(features_ & kVertexArrayObjects)) return;
  gl_.glBindVertexArray(name);
  vertex_array_ = name;
}

void RendererImplementationOpenGL::BindArrayBuffer(GLuint name) {
  if (array_buffer_ == name) return;
  gl_.glBindBuffer(GL_ARRAY_BUFFER, name);
  array_buffer_ = name;
}

// unit counts from 0, and GL_TEXTURE0 + unit names that unit.
void RendererImplementationOpenGL::SetActiveUnit(int unit) {
  if (active_unit_ == unit) return;
  gl_.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  active_unit_ = unit;
}

// One helper serves blend, scissor, depth test and culling because the caller passes the matching
// cached flag by reference.
void RendererImplementationOpenGL::EnableCap(GLenum cap, bool &cached, bool enabled) {
  if (cached == enabled) return;
  enabled ? gl_.glEnable(cap) : gl_.glDisable(cap);
  cached = enabled;
}

// Viewport and depth range are compared separately, so changing one sends only that call; the
// depth values are compared exactly.
void RendererImplementationOpenGL::SetViewport(int x, int y, int width, int height, float near_depth, float far_depth) {
  if (viewport_[0] != x || viewport_[1] != y || viewport_[2] != width || viewport_[3] != height) {
    gl_.glViewport(x, y, width, height);
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = width;
    viewport_[3] = height;
  }
  // The floats are compared with !=, so only an identical pair skips glDepthRange.
  if (depth_range_[0] != near_depth || depth_range_[1] != far_depth) {
    gl_.glDepthRange(near_depth, far_depth);
    depth_range_[0] = near_depth;
    depth_range_[1] = far_depth;
  }
}

// The four floats are compared bytewise, so only a bit-identical colour skips glClearColor. The
// clear itself still obeys the current scissor test and colour mask, which this method leaves as
// they are.
void RendererImplementationOpenGL::ClearColor(const float color[4]) {
  if (!clear_color_valid_ || memcmp(clear_color_, color, sizeof clear_color_) != 0) {
    gl_.glClearColor(color[0], color[1], color[2], color[3]);
    memcpy(clear_color_, color, sizeof clear_color_);
    clear_color_valid_ = true;
  }
  gl_.glClear(GL_COLOR_BUFFER_BIT);
}

// clear_depth_ starts at 1.0 after a reset, GL's default, so clearing to 1.0 needs no
// glClearDepth.
void RendererImplementationOpenGL::ClearDepth(float depth) {
  if (clear_depth_ != depth) {
    gl_.glClearDepth(depth);
    clear_depth_ = depth;
  }
  // Depth clears obey the depth write mask.
  if (!depth_write_) gl_.glDepthMask(1);
  // The mask is raised only around the clear and put back, so GL and depth_write_ still agree
  // afterwards.
  gl_.glClear(GL_DEPTH_BUFFER_BIT);
  if (!depth_write_) gl_.glDepthMask(0);
}

// Does ClearColor and ClearDepth in one glClear, with the same caching and depth-mask handling.
void RendererImplementationOpenGL::Clear(const float color[4], float depth) {
  if (!clear_color_valid_ || memcmp(clear_color_, color, sizeof clear_color_) != 0) {
    gl_.glClearColor(color[0], color[1], color[2], color[3]);
    memcpy(clear_color_, color, sizeof clear_color_);
    clear_color_valid_ = true;
  }
  if (clear_depth_ != depth) {
    gl_.glClearDepth(depth);
    clear_depth_ = depth;
  }
  if (!depth_write_) gl_.glDepthMask(1);
  gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!depth_write_) gl_.glDepthMask(0);
}

// Callers give top-left coordinates. For example, with a viewport 600 high, x=20, y=10, width=50
// and height=100 become the GL box (20, 490, 50, 100). The method always returns true.
bool RendererImplementationOpenGL::EnableScissor(int x, int y, int width, int height) {
  // Callers give the top-left origin; GL counts rows from the bottom of the
  // bound target, whose height the viewport holds (a render target's, not
  // the display's).
  const int target_height = viewport_[3] > 0 ? viewport_[3] : display_.height;
  // The rectangle is compared as four ints against the last box sent; only a difference calls
  // glScissor.
  const int rect[4] = {x, target_height - y - height, width, height};
  if (memcmp(rect, scissor_rect_, sizeof rect) != 0) {
    gl_.glScissor(rect[0], rect[1], rect[2], rect[3]);
    memcpy(scissor_rect_, rect, sizeof rect);
  }
  EnableCap(GL_SCISSOR_TEST, scissor_, true);
  return true;
}

void RendererImplementationOpenGL::DisableScissor() { EnableCap(GL_SCISSOR_TEST, scissor_, false); }

// Mode 0 and values from 6 up are ignored and leave blending as it was. The off mode disables
// blending; every other mode enables it and sends factors and equations only where they differ
// from the cache.
void RendererImplementationOpenGL::SetBlendMode(uint32_t mode) {
  // std::size(kBlends) is 6, so the table lookup below stays in range.
  if (mode == 0 || mode >= std::size(kBlends)) return;
  if (mode == ZT_BLEND_NONE) {
    EnableCap(GL_BLEND, blend_, false);
    return;
  }
  EnableCap(GL_BLEND, blend_, true);
  // For example, mode 2 adds source by its alpha, mode 4 subtracts it from the destination colour,
  // and mode 5 multiplies by the destination colour.
  const BlendRow &row = kBlends[mode];
  const GLenum functions[4] = {row.color_source, row.color_destination, row.alpha_source, row.alpha_destination};
  if (memcmp(functions, blend_functions_, sizeof functions) != 0) {
    gl_.glBlendFuncSeparate(functions[0], functions[1], functions[2], functions[3]);
    memcpy(blend_functions_, functions, sizeof functions);
  }
  if (blend_equations_[0] != row.color_equation || blend_equations_[1] != row.alpha_equation) {
    gl_.glBlendEquationSeparate(row.color_equation, row.alpha_equation);
    blend_equations_[0] = row.color_equation;
    blend_equations_[1] = row.alpha_equation;
  }
}

// Only records the unit's choice; GL sees it in ApplySamplers during the next draw, per texture.
// Units outside 0..7 are ignored.
void RendererImplementationOpenGL::SetSamplerFilter(int unit, uint32_t min_filter, uint32_t mag_filter,
                                                    uint32_t mip_filter) {
  if (unit < 0 || unit >= kUnits) return;
  SamplerUnit &sampler = samplers_[unit];
  sampler.mag = FilterEnum(mag_filter);
  sampler.min = FilterEnum(min_filter);
  // min_mips is the minifying mode used for textures with mip levels. An unknown mip filter falls
  // back to the plain min filter, which does no filtering between levels.
  switch (mip_filter) {
    case ZT_FILTER_POINT: sampler.min_mips = GL_NEAREST_MIPMAP_LINEAR; break;
    case ZT_FILTER_LINEAR:
    case ZT_FILTER_ANISOTROPIC: sampler.min_mips = GL_LINEAR_MIPMAP_LINEAR; break;
    default: sampler.min_mips = sampler.min; break;  // no mip filtering
  }
  // Asking for anisotropic filtering in any of the three slots turns on anisotropy for the unit.
  const bool anisotropic =
      min_filter == ZT_FILTER_ANISOTROPIC || mag_filter == ZT_FILTER_ANISOTROPIC || mip_filter == ZT_FILTER_ANISOTROPIC;
  // 0 means ApplySamplers never sends anisotropy. Otherwise a non-anisotropic choice sends 1, and
  // an anisotropic one sends max_anisotropy_ (for example 8).
  if (!(features_ & kAnisotropicFiltering))
    sampler.anisotropy = 0;
  else
    sampler.anisotropy = anisotropic ? max_anisotropy_ : 1;
}

// Stored for the next ApplySamplers; out-of-range units are ignored.
void RendererImplementationOpenGL::SetSamplerAddress(int unit, uint32_t u, uint32_t v, uint32_t w) {
  if (unit < 0 || unit >= kUnits) return;
  samplers_[unit].u = AddressEnum(u);
  samplers_[unit].v = AddressEnum(v);
  samplers_[unit].w = AddressEnum(w);
}

void RendererImplementationOpenGL::SetDepthTest(bool enabled) { EnableCap(GL_DEPTH_TEST, depth_test_, enabled); }

// Values from 8 up are ignored; the others index kCompare, and GL is called only for a different
// function.
void RendererImplementationOpenGL::SetDepthFunction(uint32_t function) {
  if (function >= std::size(kCompare) || depth_function_ == kCompare[function]) return;
  depth_function_ = kCompare[function];
  gl_.glDepthFunc(depth_function_);
}

// ClearDepth and Clear read depth_write_ to decide whether to raise the mask around a clear.
void RendererImplementationOpenGL::SetDepthWrite(bool enabled) {
  if (depth_write_ == enabled) return;
  gl_.glDepthMask(enabled);
  depth_write_ = enabled;
}

// All four channels are switched together, and Present relies on this flag to restore the mask.
void RendererImplementationOpenGL::SetColorWrite(bool enabled) {
  if (color_write_ == enabled) return;
  gl_.glColorMask(enabled, enabled, enabled, enabled);
  color_write_ = enabled;
}

// The none mode and any value above the back mode disable culling. Front or back sets the face and
// then enables culling; with clockwise front faces set in Initialize, front means clockwise
// triangles.
void RendererImplementationOpenGL::SetCullMode(uint32_t mode) {
  if (mode == ZT_CULL_NONE || mode > ZT_CULL_BACK) {
    EnableCap(GL_CULL_FACE, cull_, false);
    return;
  }
  // Any value that reaches here other than the front mode culls back faces.
  const GLenum face = mode == ZT_CULL_FRONT ? GL_FRONT : GL_BACK;
  if (cull_face_ != face) {
    gl_.glCullFace(face);
    cull_face_ = face;
  }
  EnableCap(GL_CULL_FACE, cull_, true);
}

// Returns the context's result; any state changed for the present is restored whatever that result
// is.
bool RendererImplementationOpenGL::Present() {
  // The offscreen blit obeys the scissor test and the colour mask.
  const bool offscreen = context_->GetDefaultFramebuffer() != 0;
  const bool scissor = scissor_, color_write = color_write_;
  if (offscreen) {
    DisableScissor();
    SetColorWrite(true);
  }
  const bool presented = context_->Present();
  if (offscreen) {
    framebuffer_ = context_->GetDefaultFramebuffer();  // the context binds it again
    // DisableScissor cleared scissor_, so EnableCap sends the enable again when the scissor was on
    // before.
    if (scissor) EnableCap(GL_SCISSOR_TEST, scissor_, true);
    SetColorWrite(color_write);
  }
  return presented;
}

// Formats 1..8 are known. Those marked needs_30 require GL 3, judged by the possibly overridden
// major version, and the second argument is not used.
bool RendererImplementationOpenGL::IsTextureFormatSupported(uint32_t format, bool) {
  if (format < 1 || format > 8) return false;
  return !kFormats[format].needs_30 || float_formats_;
}

// Attaches up to four colour textures and one depth texture to the renderer's framebuffer. Only
// attachments that differ from the cache are changed, and the draw-buffer list follows which slots
// hold a texture. A texture with mip levels that is rendered into is marked stale, so BindTextures
// regenerates its mipmaps before it is sampled.
bool RendererImplementationOpenGL::SetRenderTargets(const RenderTargetSet &set) {
  // Without a first colour target the default framebuffer is bound and the depth entry is ignored.
  if (!set.color[0]) {
    BindFramebuffer(context_->GetDefaultFramebuffer());
    return true;
  }
  BindFramebuffer(target_framebuffer_);
  int mask = 0;
  for (int i = 0; i < 4; ++i) {
    auto *texture = set.color[i] ? static_cast<ZTGL::Texture *>(set.color[i]->texture) : nullptr;
    const bool cube = texture && texture->type == ZT_TEXTURE_TYPE_CUBE;
    // Only cube textures use a face: an out-of-range face is clamped, so 7 gives 5 and -1 gives 0.
    // A 2D texture always uses face 0.
    const int face = cube ? std::clamp(int(set.face[i]), 0, 5) : 0;
    Attachment &cached = color_attachments_[i];
    if (cached.texture != texture || cached.face != face) {
      gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i),
                                 cube ? kTargetFaces[face] : GL_TEXTURE_2D, texture ? texture->name : 0, 0);
      cached = {texture, face};
    }
    if (texture) {
      mask |= 1 << i;
      // The attachment's mipmaps become stale here; BindTextures regenerates them the next time
      // the texture is bound for sampling.
      if (texture->has_mip_levels) texture->mipmaps_up_to_date = false;
    }
  }
  // For example, targets in slots 0 and 2 give mask 0b101 and the buffer list {ATTACHMENT0, NONE,
  // ATTACHMENT2, NONE}.
  if (mask != draw_buffer_mask_) {
    GLenum buffers[4];
    for (int i = 0; i < 4; ++i) buffers[i] = (mask & (1 << i)) ? GL_COLOR_ATTACHMENT0 + GLenum(i) : GL_NONE;
    gl_.glDrawBuffers(4, buffers);
    draw_buffer_mask_ = mask;
  }
  auto *depth = set.depth ? static_cast<ZTGL::Texture *>(set.depth->texture) : nullptr;
  // The depth cache compares only the texture, and a cube depth texture is attached through its
  // positive X face.
  if (depth_attachment_.texture != depth) {
    const bool cube = depth && depth->type == ZT_TEXTURE_TYPE_CUBE;
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                               cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, depth ? depth->name : 0, 0);
    depth_attachment_ = {depth, 0};
  }
  return true;
}

// Reads bitmap.width x bitmap.height RGBA8 pixels from level 0 of the texture (the positive X face
// for a cube) through a temporary framebuffer. The caller's pixel array must hold width*height
// 32-bit values.
bool RendererImplementationOpenGL::ReadRenderTargetPixels(BitmapSurface &bitmap) {
  auto *texture = static_cast<ZTGL::Texture *>(bitmap.texture);
  if (!texture || !bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0) return false;
  const int width = bitmap.width, height = bitmap.height;
  GLuint temporary = 0;
  gl_.glGenFramebuffers(1, &temporary);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, temporary);
  const GLenum target = texture->type == ZT_TEXTURE_TYPE_CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture->name, 0);
  // One uint32_t holds one RGBA pixel of four unsigned bytes.
  std::vector<uint32_t> rows(size_t(width) * size_t(height));
  gl_.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Goes back to the framebuffer the cache names, so the cache stays true without going through
  // BindFramebuffer.
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.glDeleteFramebuffers(1, &temporary);
  // GL reads the bottom row first; the bitmap keeps the top row first.
  for (int y = 0; y < height; ++y)
    memcpy(bitmap.pixels + size_t(y) * width, rows.data() + size_t(height - 1 - y) * width, size_t(width) * 4);
  return true;
}

// Allocates zeroed staging memory of width*height*4 bytes and reports a pitch of width*4. For
// example, 300x200 gives a pitch of 1200 and 240000 bytes. Sizes outside 1..65536 give null with
// pitch 0, and EndBitmapUpload must follow to upload or free the memory.
uint32_t *RendererImplementationOpenGL::BeginBitmapUpload(BitmapSurface &bitmap, int width, int height, int &pitch) {
  pitch = 0;
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return nullptr;
  // The staging buffer lives in the bitmap's pixel slot until the upload ends.
  bitmap.pixels = static_cast<uint32_t *>(calloc(size_t(width) * size_t(height), 4));
  // A failed allocation leaves width and height as they were and returns null.
  if (!bitmap.pixels) return nullptr;
  bitmap.width = width;
  bitmap.height = height;
  // Rows are packed with no padding, four bytes per pixel.
  pitch = width * 4;
  return bitmap.pixels;
}

// Unless discarding, turns the staged pixels into a new RGBA8 texture, and returns false when
// there is nothing staged. The staging memory is freed unless the keep-pixels flag is set, and a
// discard always frees it.
bool RendererImplementationOpenGL::EndBitmapUpload(BitmapSurface &bitmap, bool discard) {
  uint32_t *staging = bitmap.pixels;
  bool result = true;
  if (!discard && staging) {
    // A texture the bitmap already had goes: the new pixels replace it.
    if (bitmap.texture) {
      DestroyTexture(bitmap.texture);
      bitmap.texture = nullptr;
    }
    // Uploaded bitmaps always become RGBA8, whatever format they had before.
    bitmap.format = ZT_TEXTURE_FORMAT_RGBA8;
    result =
        CreateTextureObject(bitmap, bitmap.width, bitmap.height, ZT_TEXTURE_FORMAT_RGBA8, bitmap.mip_levels, staging);
    if (result) {
      // Image rows come top first.
      bitmap.left = 0;
      bitmap.top = 0;
      // For example, 300x200 pixels in a 512x256 texture give right 0.5859375 and bottom 0.78125.
      bitmap.right = float(bitmap.width) / float(bitmap.texture_width);
      bitmap.bottom = float(bitmap.height) / float(bitmap.texture_height);
    }
  } else if (!discard) {
    result = false;
  }
  // With the keep-pixels flag, bitmap.pixels keeps the staged copy after a successful or failed
  // upload.
  if (!(bitmap.flags & kBitmapKeepPixels) || discard) {
    free(staging);
    bitmap.pixels = nullptr;
  }
  return result;
}

// Makes an empty texture (for rendering into) of the bitmap's size and format, replacing any
// texture it had.
bool RendererImplementationOpenGL::CreateTexture(BitmapSurface &bitmap) {
  if (bitmap.texture) {
    DestroyTexture(bitmap.texture);
    bitmap.texture = nullptr;
  }
  if (!CreateTextureObject(bitmap, bitmap.width, bitmap.height, bitmap.format, bitmap.mip_levels, nullptr))
    return false;
  // Rendered rows come bottom first: the vertical coordinate grows upwards.
  bitmap.left = 0;
  // The vertical range is flipped compared with an upload. For example, height 200 in a 256-high
  // texture gives top 1 and bottom 0.21875.
  bitmap.top = 1;
  bitmap.right = float(bitmap.width) / float(bitmap.texture_width);
  bitmap.bottom = 1.0f - float(bitmap.height) / float(bitmap.texture_height);
  return true;
}

// Checks the type, format and size, picks the allocated size and level count, makes the record and
// uploads. A 2D texture with levels other than 1 (0 meaning a full chain) is padded to powers of
// two; for example, 300x200 with levels 0 becomes 512x256 with 10 levels. Cube textures keep their
// size.
bool RendererImplementationOpenGL::CreateTextureObject(BitmapSurface &bitmap, int width, int height, uint32_t format,
                                                       int levels, const uint32_t *pixels) {
  if (bitmap.type == ZT_TEXTURE_TYPE_3D || !IsTextureFormatSupported(format, false)) return false;
  if (width <= 0 || height <= 0 || width > max_texture_size_ || height > max_texture_size_) return false;
  // Without the max-mip-level feature only one level is made.
  if (!(features_ & kMaxMipLevel)) levels = 1;
  int allocated_width = width, allocated_height = height;
  // Padding up can push a side past the maximum, which the next line refuses.
  if (bitmap.type == ZT_TEXTURE_TYPE_2D && levels != 1) {
    allocated_width = NextPowerOfTwo(width);
    allocated_height = NextPowerOfTwo(height);
    if (allocated_width > max_texture_size_ || allocated_height > max_texture_size_) return false;
  } else if (bitmap.type == ZT_TEXTURE_TYPE_2D && !KeepsNonPowerOfTwoSize(width, height)) {
    allocated_width = NextPowerOfTwo(width);
    allocated_height = NextPowerOfTwo(height);
  }
  // For example, levels 0 on 512x256 becomes 10, and levels 20 on the same size is cut to 10 by
  // the next line.
  if (levels == 0) levels = FullChainLevels(allocated_width, allocated_height);
  levels = std::min(levels, FullChainLevels(allocated_width, allocated_height));

  auto *texture = new ZTGL::Texture;
  texture->type = bitmap.type == ZT_TEXTURE_TYPE_CUBE ? ZT_TEXTURE_TYPE_CUBE : ZT_TEXTURE_TYPE_2D;
  texture->has_mip_levels = levels != 1;
  // Recorded for ApplySamplers, which can force clamping on such textures.
  texture->non_power_of_two = !IsPowerOfTwo(allocated_width) || !IsPowerOfTwo(allocated_height);
  // Mip levels are current when there are none, or when Upload has pixels and generates them
  // itself. Otherwise BindTextures generates them on first use.
  texture->mipmaps_up_to_date = !texture->has_mip_levels || pixels != nullptr;
  gl_.glGenTextures(1, &texture->name);
  // Upload receives the allocated size and the data size separately; the data fills the top-left
  // corner.
  Upload(*texture, format, allocated_width, allocated_height, levels, width, height, pixels);
  bitmap.texture = texture;
  bitmap.texture_width = allocated_width;
  bitmap.texture_height = allocated_height;
  bitmap.mip_levels = uint16_t(levels);
  return true;
}

// Borrows texture unit 0 and restores its binding afterwards. Pixel data for a cube must hold six
// faces back to back in kCubeFaces order, each face_bytes long; for example, a 64x64 RGBA16F face
// is 65536 bytes. Mipmaps are generated only when data is given, and the sampler parameters sent
// here are recorded in the texture so ApplySamplers can skip them.
void RendererImplementationOpenGL::Upload(ZTGL::Texture &texture, uint32_t format, int width, int height, int levels,
                                          int data_width, int data_height, const void *data) {
  const FormatRow &row = kFormats[format];
  GLenum internal = row.internal, type = row.type;
  // Below GL 3 the 32-bit float depth format becomes GL_DEPTH_COMPONENT32, and float depth data is
  // described as unsigned int.
  if (major_ < 3 && internal == GL_DEPTH_COMPONENT32F) internal = GL_DEPTH_COMPONENT32;
  if (major_ < 3 && row.pixel == GL_DEPTH_COMPONENT && type == GL_FLOAT) type = GL_UNSIGNED_INT;
  const GLenum target = TextureTarget(texture.type);
  ZTGL::Texture *previous = bound_[0];
  SetActiveUnit(0);
  gl_.glBindTexture(target, texture.name);

  const bool cube = texture.type == ZT_TEXTURE_TYPE_CUBE;
  // The stride between faces uses the data size, not the allocated size.
  const size_t face_bytes = size_t(data_width) * size_t(data_height) * size_t(row.bytes);
  // A mismatch means the allocation is padded, so the data goes in as a sub-image at the corner.
  const bool whole = data_width == width && data_height == height;
  // Immutable storage allocates every level at once; the data then fills level 0 of each face.
  if (features_ & kImmutableTextures) {
    gl_.glTexStorage2D(target, levels, internal, width, height);
    for (int face = 0; data && face < (cube ? 6 : 1); ++face)
      gl_.glTexSubImage2D(cube ? kCubeFaces[face] : target, 0, 0, 0, data_width, data_height, row.pixel, type,
                          static_cast<const uint8_t *>(data) + face * face_bytes);
  } else {
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
      const GLenum face_target = cube ? kCubeFaces[face] : target;
      const uint8_t *bytes = data ? static_cast<const uint8_t *>(data) + face * face_bytes : nullptr;
      // When the sizes match, the data is passed directly; otherwise level 0 is allocated empty
      // first.
      gl_.glTexImage2D(face_target, 0, GLint(internal), width, height, 0, row.pixel, type, whole ? bytes : nullptr);
      if (bytes && !whole) gl_.glTexSubImage2D(face_target, 0, 0, 0, data_width, data_height, row.pixel, type, bytes);
    }
  }
  // GL_TEXTURE_MAX_LEVEL is the last level index, so 10 levels give 9.
  if (levels > 1) {
    gl_.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (data) gl_.glGenerateMipmap(target);
  }
  gl_.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // These fields mirror GL's per-texture parameters, and ApplySamplers compares against them.
  texture.min_filter = texture.mag_filter = GL_LINEAR;
  texture.address_s = texture.address_t = GL_CLAMP_TO_EDGE;
  // Unit 0 gets back what it held.
  if (previous && TextureTarget(previous->type) == target)
    gl_.glBindTexture(target, previous->name);
  else
    gl_.glBindTexture(target, 0);  // a texture of another target stays bound there
}

// Before a texture is deleted, detaches it from every attachment point of the renderer's
// framebuffer and clears those cache entries. Otherwise a new texture that later reuses the same
// record address could be taken as already attached. The previous framebuffer binding is restored.
void RendererImplementationOpenGL::ForgetFramebufferTexture(ZTGL::Texture *texture) {
  bool detach = false;
  for (const Attachment &attachment : color_attachments_) detach = detach || attachment.texture == texture;
  detach = detach || depth_attachment_.texture == texture;
  if (!detach) return;
  const GLuint previous = framebuffer_;
  // Attachments belong to the renderer's framebuffer, so it is bound while they change.
  BindFramebuffer(target_framebuffer_);
  for (int i = 0; i < 4; ++i) {
    if (color_attachments_[i].texture != texture) continue;
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D, 0, 0);
    color_attachments_[i] = {};
  }
  if (depth_attachment_.texture == texture) {
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    depth_attachment_ = {};
  }
  BindFramebuffer(previous);
}

// GL deletion happens only while initialised; the unit cache is cleared and the record freed in
// every case, so texture must not be used afterwards.
void RendererImplementationOpenGL::DestroyTexture(Texture *base) {
  auto *texture = static_cast<ZTGL::Texture *>(base);
  if (!texture) return;
  if (initialised_) {
    ForgetFramebufferTexture(texture);
    gl_.glDeleteTextures(1, &texture->name);
  }
  for (ZTGL::Texture *&bound : bound_)
    if (bound == texture) bound = nullptr;
  delete texture;
}

// A null slot is skipped and keeps whatever its unit held, and units past the driver's count are
// ignored. Mipmaps marked stale by SetRenderTargets or by an empty CreateTextureObject are
// generated here, before the texture is sampled.
void RendererImplementationOpenGL::BindTextures(Texture *const textures[8]) {
  for (int unit = 0; unit < kUnits && unit < texture_units_; ++unit) {
    auto *texture = static_cast<ZTGL::Texture *>(textures[unit]);
    if (!texture) continue;
    const GLenum target = TextureTarget(texture->type);
    if (bound_[unit] != texture) {
      SetActiveUnit(unit);
      gl_.glBindTexture(target, texture->name);
      bound_[unit] = texture;
    }
    // The unit is activated again because the bind above may have been skipped as already done.
    if (!texture->mipmaps_up_to_date) {
      SetActiveUnit(unit);
      gl_.glGenerateMipmap(target);
      texture->mipmaps_up_to_date = true;
    }
  }
}

// Prepends the version header, plus a define when uniform buffers are available, to the given
// source. On failure the info log is logged, the shader deleted and 0 returned; a null source
// compiles the header alone.
GLuint RendererImplementationOpenGL::CompileStage(GLenum stage, const char *source) {
  const char *stage_name = stage == GL_VERTEX_SHADER ? "vertex" : "fragment";
  const GLuint shader = gl_.glCreateShader(stage);
  if (!shader) {
    ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer failed to create a %s shader.", stage_name);
    return 0;
  }
  // For example, the text starts with "#version 140", a blank line, and then the optional define.
  std::string text = shader_header_ + "\n\n";
  if (features_ & kUniformBuffers) text += "#define _GLSL_UNIFORM_BUFFER\n\n";
  text += source ? source : "";
  const GLchar *sources[1] = {text.c_str()};
  gl_.glShaderSource(shader, 1, sources, nullptr);
  gl_.glCompileShader(shader);
  GLint status = 0;
  gl_.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (!status) {
    ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer failed to compile the %s shader:\n%s", stage_name,
           InfoLog(shader, false).c_str());
    gl_.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Sizes the buffer to the reported length plus one, but at least 512 characters, and forces a
// final terminator. An empty log gives a fixed message.
std::string RendererImplementationOpenGL::InfoLog(GLuint object, bool program) {
  GLint length = 0;
  (program ? gl_.glGetProgramiv : gl_.glGetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
  // The extra character keeps room for the terminator even when the driver reports a length
  // without it.
  std::vector<GLchar> text(size_t(std::max(512, int(length) + 1)), 0);
  GLsizei written = 0;
  (program ? gl_.glGetProgramInfoLog : gl_.glGetShaderInfoLog)(object, GLsizei(text.size()), &written, text.data());
  // The last character is forced to 0, so strnlen below stays inside the buffer whatever the
  // driver wrote.
  text.back() = 0;
  if (written <= 0 || !text[0]) return "no log available.";
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

// Compiles both stages, fixes attribute and output locations before linking, links, and then drops
// the shader objects. It then collects uniform locations into a new record with the program in
// use, and finally restores the program the cache names. An existing program on the record is
// destroyed first. Every failure deletes what was created and returns false.
bool RendererImplementationOpenGL::CreateProgram(ShaderTool::ShaderRecord &shader,
                                                 const ShaderTool::ShaderDescription &description,
                                                 const char *vertex_source, const char *pixel_source) {
  if (shader.program) DestroyProgram(shader);
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertex_source);
  if (!vertex) return false;
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, pixel_source);
  if (!fragment) {
    gl_.glDeleteShader(vertex);
    return false;
  }
  const GLuint program = gl_.glCreateProgram();
  if (!program) {
    ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer failed to create a program.");
    gl_.glDeleteShader(vertex);
    gl_.glDeleteShader(fragment);
    return false;
  }
  gl_.glAttachShader(program, vertex);
  gl_.glAttachShader(program, fragment);
  // Attribute names get the "_in_" prefix; a negative location means the semantic has no fixed
  // slot and the linker chooses one.
  for (const ShaderTool::VertexInput &input : description.vertex_inputs) {
    const int location = VertexAttributeLocation(input.semantic);
    if (location >= 0) gl_.glBindAttribLocation(program, GLuint(location), ("_in_" + input.name).c_str());
  }
  // Output i is bound to colour attachment i under the "_out_" prefix, matching the draw-buffer
  // order SetRenderTargets sets.
  if ((features_ & kMultipleRenderTargets) && gl_.glBindFragDataLocation)
    for (size_t i = 0; i < description.pixel_outputs.size(); ++i)
      gl_.glBindFragDataLocation(program, GLuint(i), ("_out_" + description.pixel_outputs[i]).c_str());
  // Attribute and output bindings only take effect at link time, which is why they come first.
  gl_.glLinkProgram(program);
  GLint linked = 0;
  gl_.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) ZT_LOG(ZT_LOG_ERROR, "OpenGL renderer failed to link a program:\n%s", InfoLog(program, true).c_str());
  // The shaders are not needed once linked (or once linking failed).
  for (int round = 0; round < 16; ++round) {
    // Each round detaches up to ten shaders; this stops when none remain, or after sixteen rounds.
    GLuint attached[10];
    GLsizei count = 0;
    gl_.glGetAttachedShaders(program, 10, &count, attached);
    if (count <= 0) break;
    for (GLsizei i = 0; i < count && i < 10; ++i) gl_.glDetachShader(program, attached[i]);
  }
  gl_.glDeleteShader(vertex);
  gl_.glDeleteShader(fragment);
  if (!linked) {
    gl_.glDeleteProgram(program);
    return false;
  }

  // Created only after a successful link, so a failure leaves shader.program null.
  auto *record = new ZTGL::Program;
  record->name = program;
  // Only this exact declaration in the pixel source causes the viewport location to be looked up.
  if (pixel_source && strstr(pixel_source, "uniform vec4 _const_viewport_dimensions;"))
    record->viewport_location = gl_.glGetUniformLocation(program, "_const_viewport_dimensions");
  // glUniform1i acts on the program in use, so this program is made current for the sampler setup.
  gl_.glUseProgram(program);
  // Locations are pushed in declaration order, vertex constants before pixel constants, -1
  // included. UploadConstants walks them with one running index in the same order.
  for (const auto *list : {&description.vertex_constants, &description.pixel_constants})
    for (const ShaderTool::ShaderConstant &constant : *list)
      record->constant_locations.push_back(gl_.glGetUniformLocation(program, ("_const_" + constant.name).c_str()));
  // Texture uniform i is set to unit i, the same index BindTextures uses for its array.
  for (size_t i = 0; i < description.pixel_textures.size(); ++i) {
    const GLint location = gl_.glGetUniformLocation(program, ("_tex_" + description.pixel_textures[i].name).c_str());
    if (location >= 0) gl_.glUniform1i(location, GLint(i));
  }
  // The ~0u mark left by DestroyProgram is replaced by 0, so the restore below passes a real name.
  program_name_ = program_name_ == ~0u ? 0 : program_name_;
  gl_.glUseProgram(program_name_);
  shader.program = record;
  return true;
}

// Clears every cache entry that points at this program. Setting program_name_ to ~0u makes the
// next BindProgram call GL, even if GL hands the deleted name out again.
void RendererImplementationOpenGL::DestroyProgram(ShaderTool::ShaderRecord &shader) {
  auto *record = static_cast<ZTGL::Program *>(shader.program);
  if (!record) return;
  if (bound_shader_ == &shader) bound_shader_ = nullptr;
  // A program can match either by its record or by its GL name.
  if (program_ == record || program_name_ == record->name) {
    program_ = nullptr;
    bound_shader_ = nullptr;
    program_name_ = ~0u;  // the next BindProgram calls GL whatever it binds
  }
  if (initialised_) gl_.glDeleteProgram(record->name);
  delete record;
  shader.program = nullptr;
}

// The record pointers are always updated, while GL is called only when the program name changes. A
// null shader, or one without a program, binds name 0.
void RendererImplementationOpenGL::BindProgram(ShaderTool::ShaderRecord *shader) {
  auto *record = shader ? static_cast<ZTGL::Program *>(shader->program) : nullptr;
  const GLuint name = record ? record->name : 0;
  program_ = record;
  bound_shader_ = record ? shader : nullptr;
  // For example, binding the same shader twice calls glUseProgram only the first time.
  if (program_name_ == name) return;
  gl_.glUseProgram(name);
  program_name_ = name;
}

namespace {
// Builds a built-in shader from its name, XML description and the code for both flag values, for
// the given target and variant.
ShaderTool::ShaderRecord *MakeBuiltIn(BuiltinShader which, uint32_t target, uint32_t level) {
  return CreateBuiltInShader(BuiltinShaderName(which), BuiltinShaderXml(which), BuiltinShaderCode(which, false),
                             BuiltinShaderCode(which, true), target, level);
}
}  // namespace

// Uses the shader target Initialize chose from the GLSL version.
ShaderTool::ShaderRecord *RendererImplementationOpenGL::CreateDefaultShader() {
  return MakeBuiltIn(BuiltinShader::kDefault, GetShaderTarget(), uint32_t(GetShaderTargetVariant()));
}

ShaderTool::ShaderRecord *RendererImplementationOpenGL::CreateDistanceFieldShader() {
  return MakeBuiltIn(BuiltinShader::kDistanceField, GetShaderTarget(), uint32_t(GetShaderTargetVariant()));
}

// For example, a shader with ten pixel textures on a driver with eight units is refused.
bool RendererImplementationOpenGL::IsProgramUsable(const ShaderTool::ShaderDescription &description) {
  return int(description.pixel_textures.size()) <= texture_units_;
}

// Index buffers use 2 bytes per index, matching the GL_UNSIGNED_SHORT draws; for example, 1000
// indices give 2000 bytes. With VAO support each vertex buffer gets its own vertex array with its
// attribute pointers set once. Without buffer mapping, a zeroed shadow copy serves as the write
// pointer and is uploaded on unmap. Before Initialize, or with a count of 0 or less, it returns
// null.
ZTGL::Buffer *RendererImplementationOpenGL::CreateBuffer(bool vertex, uint32_t format, int count, uint32_t usage) {
  if (count <= 0 || !initialised_) return nullptr;
  auto *buffer = new ZTGL::Buffer;
  buffer->vertex = vertex;
  buffer->format = format;
  // The vertex stride comes from VertexSize for the format.
  buffer->stride = vertex ? VertexSize(format) : 2;
  buffer->size = size_t(count) * buffer->stride;
  if (vertex) buffer->layout = VertexLayout(format);
  const GLenum target = vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
  // The new vertex array is bound before the buffer so the attribute pointers set below are
  // recorded in it.
  if (vertex && (features_ & kVertexArrayObjects)) {
    gl_.glGenVertexArrays(1, &buffer->vertex_array);
    BindVertexArray(buffer->vertex_array);
  } else if (!vertex) {
    // The element binding is part of vertex array state, so index buffers are bound while the
    // renderer's own vertex array is current.
    BindVertexArray(own_vertex_array_);
  }
  gl_.glGenBuffers(1, &buffer->name);
  if (vertex)
    BindArrayBuffer(buffer->name);
  else
    gl_.glBindBuffer(target, buffer->name);
  // The cache learns the binding only when it landed in the renderer's own vertex array, or when
  // no vertex arrays exist and both names are 0.
  if (!vertex && vertex_array_ == own_vertex_array_) own_element_buffer_ = buffer->name;
  // Immutable storage needs the map-write bit for mapping, or dynamic storage so that
  // glBufferSubData can update it from the shadow copy.
  if (features_ & kImmutableBuffers)
    gl_.glBufferStorage(target, GLsizeiptr(buffer->size), nullptr,
                        (features_ & kBufferMapping) ? GL_MAP_WRITE_BIT : GL_DYNAMIC_STORAGE_BIT);
  else
    gl_.glBufferData(target, GLsizeiptr(buffer->size), nullptr,
                     (usage & ZT_BUFFER_USAGE_STATIC) ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
  // The shadow pointer stays set for the buffer's lifetime and is what MapBuffer returns.
  if (!(features_ & kBufferMapping)) {
    buffer->shadow.assign(buffer->size, 0);
    buffer->pointer = buffer->shadow.data();
  }
  // The vertex array and array buffer are both bound at this point, which the attribute pointer
  // calls need.
  if (vertex && (features_ & kVertexArrayObjects)) SetAttributePointers(*buffer);
  return buffer;
}

// The initial data argument is not used; contents arrive through MapBuffer and UnmapBuffer.
Buffer *RendererImplementationOpenGL::CreateVertexBuffer(uint32_t format, int count, uint32_t usage, const void *) {
  return CreateBuffer(true, format, count, usage);
}

Buffer *RendererImplementationOpenGL::CreateIndexBuffer(int count, uint32_t usage, const void *) {
  return CreateBuffer(false, 0, count, usage);
}

// Expects the vertex buffer bound to GL_ARRAY_BUFFER, because each offset is passed as a pointer
// relative to that buffer. Float attributes stay float, and every other kind is read as unsigned
// bytes.
void RendererImplementationOpenGL::SetAttributePointers(const ZTGL::Buffer &buffer) {
  for (const VertexAttribute &attribute : buffer.layout) {
    GLint components = attribute.components;
    GLenum type = GL_FLOAT;
    GLboolean normalized = 0;
    // Non-float kinds are read as bytes, and only the normalized kind is scaled to 0..1.
    if (attribute.kind != VertexAttribute::kFloat) type = GL_UNSIGNED_BYTE;
    if (attribute.kind == VertexAttribute::kNormalizedBytes) {
      normalized = 1;
      // Colours are stored B, G, R, A; GL reads them so when it can.
      if (features_ & kBgraVertexFormat) components = GLint(GL_BGRA);
    }
    // The same stride applies to every attribute, since the layout interleaves them.
    gl_.glVertexAttribPointer(attribute.location, components, type, normalized, GLsizei(buffer.stride),
                              reinterpret_cast<const void *>(uintptr_t(attribute.offset)));
    gl_.glEnableVertexAttribArray(attribute.location);
  }
}

// Vertex buffers go through the array-buffer cache. Index buffers are bound into the renderer's
// own vertex array so that no buffer's vertex array loses its element binding.
void RendererImplementationOpenGL::BindBufferForWrite(ZTGL::Buffer &buffer) {
  if (buffer.vertex) {
    BindArrayBuffer(buffer.name);
    return;
  }
  // Element bindings belong to the bound vertex array: use the renderer's own.
  BindVertexArray(own_vertex_array_);
  // Without vertex arrays the element binding is global and may have changed in PrepareDraw, so it
  // is always sent.
  if (own_element_buffer_ != buffer.name || !(features_ & kVertexArrayObjects)) {
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.name);
    own_element_buffer_ = buffer.name;
  }
}

// Without buffer mapping this returns the shadow copy. Otherwise it maps the whole buffer for
// writing and discards the old contents, so the caller must rewrite all of it. A failed map
// returns null.
void *RendererImplementationOpenGL::MapBuffer(Buffer *base) {
  auto *buffer = static_cast<ZTGL::Buffer *>(base);
  if (!buffer) return nullptr;
  // The shadow pointer stays valid between calls, so mapping twice without unmapping is harmless
  // on this path.
  if (!(features_ & kBufferMapping)) return buffer->pointer;
  BindBufferForWrite(*buffer);
  // The pointer is also stored in the buffer, and UnmapBuffer and DestroyBuffer read it.
  buffer->pointer = gl_.glMapBufferRange(buffer->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER, 0,
                                         GLsizeiptr(buffer->size), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  return buffer->pointer;
}

// Swaps colour bytes when GL cannot read BGRA, then either unmaps or uploads the whole shadow
// copy. A buffer that was never mapped, or whose map failed, is left alone.
void RendererImplementationOpenGL::UnmapBuffer(Buffer *base) {
  auto *buffer = static_cast<ZTGL::Buffer *>(base);
  if (!buffer || !buffer->pointer) return;
  // The swap runs on the caller's data just before it reaches GL, so the caller always writes B,
  // G, R, A.
  if (buffer->vertex && (buffer->format & ZT_VERTEX_COLOR) && !(features_ & kBgraVertexFormat)) {
    // Without the BGRA attribute format GL reads R, G, B, A: swap B and R.
    uint32_t offset = 0;
    for (const VertexAttribute &attribute : buffer->layout)
      if (attribute.bit == ZT_VERTEX_COLOR) offset = attribute.offset;
    auto *bytes = static_cast<uint8_t *>(buffer->pointer);
    // Steps one vertex at a time from the colour offset. For example, with stride 24, offset 12
    // and size 48, bytes 12 and 14 swap, then 36 and 38; at + 3 <= size keeps at + 2 in range.
    for (size_t at = offset; at + 3 <= buffer->size; at += buffer->stride) std::swap(bytes[at], bytes[at + 2]);
  }
  const GLenum target = buffer->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
  BindBufferForWrite(*buffer);
  // Mapped buffers lose their pointer on unmap, while the shadow path keeps its pointer for the
  // next write.
  if (features_ & kBufferMapping) {
    if (!gl_.glUnmapBuffer(target)) ZT_LOG(ZT_LOG_WARNING, "OpenGL renderer failed to unmap buffer memory.");
    buffer->pointer = nullptr;
  } else {
    gl_.glBufferSubData(target, 0, GLsizeiptr(buffer->size), buffer->shadow.data());
  }
}

// Unmaps a still-mapped buffer, deletes the GL buffer and its vertex array, and clears every cache
// entry holding those names before the record is freed.
void RendererImplementationOpenGL::DestroyBuffer(Buffer *base) {
  auto *buffer = static_cast<ZTGL::Buffer *>(base);
  if (!buffer) return;
  if (initialised_) {
    // Only the mapping path holds a GL mapping; a shadow pointer needs no unmap.
    if (buffer->pointer && (features_ & kBufferMapping)) {
      BindBufferForWrite(*buffer);
      gl_.glUnmapBuffer(buffer->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER);
    }
    gl_.glDeleteBuffers(1, &buffer->name);
    if (buffer->vertex_array) gl_.glDeleteVertexArrays(1, &buffer->vertex_array);
  }
  // GL hands these names out again: nothing cached may still mean them.
  if (array_buffer_ == buffer->name) array_buffer_ = 0;
  // ~0u forces the next index write to bind again, even if a new buffer receives the same name.
  if (own_element_buffer_ == buffer->name) own_element_buffer_ = ~0u;
  if (buffer->vertex_array && vertex_array_ == buffer->vertex_array) vertex_array_ = ~0u;
  delete buffer;
}

// Refuses unless it gets one vertex buffer and one index buffer. It passes the viewport size to
// the program if it asks for it, sends changed constants, sets up the buffers and applies sampler
// state to the textures bound through BindTextures.
bool RendererImplementationOpenGL::PrepareDraw(ZTGL::Buffer *vertices, ZTGL::Buffer *indices) {
  if (!vertices || !indices || !vertices->vertex || indices->vertex) return false;
  // The uniform holds the viewport width and height, with the last two components 0.
  if (program_ && program_->viewport_location >= 0) {
    const GLfloat viewport[4] = {GLfloat(viewport_[2]), GLfloat(viewport_[3]), 0, 0};
    gl_.glUniform4fv(program_->viewport_location, 1, viewport);
  }
  if (program_ && bound_shader_) UploadConstants(*program_, *bound_shader_);
  // With vertex arrays, the index buffer is stored in the vertex buffer's own array, and
  // last_element_buffer records which one so a repeat draw skips the bind.
  if (features_ & kVertexArrayObjects) {
    BindVertexArray(vertices->vertex_array);
    if (vertices->last_element_buffer != indices->name) {
      gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
      vertices->last_element_buffer = indices->name;
    }
  } else {
    // Without vertex arrays, the attribute pointers are set again for every draw because they are
    // global state.
    BindArrayBuffer(vertices->name);
    SetAttributePointers(*vertices);
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
    own_element_buffer_ = indices->name;
  }
  // Runs after the program and buffers are in place and acts on the textures currently cached per
  // unit.
  ApplySamplers();
  return true;
}

// Sends the record's vertex and pixel constants that differ from what the
// program last received. Matrices go row by row untransposed: shader code
// multiplies a row vector by them. 2x2 and 3x3 matrices keep 4 floats per
// row in the record.
void RendererImplementationOpenGL::UploadConstants(ZTGL::Program &program, const ShaderTool::ShaderRecord &shader) {
  // constant_locations lists vertex constants and then pixel constants, so one running index
  // serves both tables.
  size_t location_index = 0;
  for (int list = ShaderTool::kVertexConstants; list <= ShaderTool::kPixelConstants; ++list) {
    const ShaderTool::ShaderConstantTable &table = shader.constants[list];
    std::vector<uint8_t> &sent = program.uploaded[list];
    // A size mismatch, such as the empty first state, sends every entry.
    const bool all = sent.size() != table.storage.size();
    // A table whose bytes match what was last sent is skipped, and the index still advances by its
    // entry count to stay aligned.
    if (!all && (sent.empty() || memcmp(sent.data(), table.storage.data(), sent.size()) == 0)) {
      location_index += table.entries.size();
      continue;
    }
    // The second bound stops if the program has fewer locations than the table has entries.
    for (size_t i = 0; i < table.entries.size() && location_index < program.constant_locations.size(); ++i) {
      const GLint location = program.constant_locations[location_index++];
      const ShaderTool::ShaderConstantEntry &entry = table.entries[i];
      const uint8_t *data = table.Data(int(i));
      // Entries the program lacks (location -1) or whose bytes are unchanged are skipped,
      // comparing byte_size bytes at the entry's offset.
      if (location < 0 || (!all && memcmp(sent.data() + entry.offset, data, entry.byte_size) == 0)) continue;
      const GLsizei count = entry.array_count;
      switch (entry.shape) {
        case ShaderTool::ShaderConstantEntry::kMatrix4x4:
          gl_.glUniformMatrix4fv(location, count, GL_FALSE, reinterpret_cast<const GLfloat *>(data));
          break;
        case ShaderTool::ShaderConstantEntry::kFloat4:
          gl_.glUniform4fv(location, count, reinterpret_cast<const GLfloat *>(data));
          break;
        case ShaderTool::ShaderConstantEntry::kInt4:
          gl_.glUniform4iv(location, count, reinterpret_cast<const GLint *>(data));
          break;
        default: {
          // Only 2x2 and 3x3 matrices are packed; any other shape in this branch is ignored.
          const int n = entry.type.components;
          if (!entry.type.matrix || (n != 2 && n != 3)) break;
          std::vector<GLfloat> packed;
          packed.reserve(size_t(count) * size_t(n * n));
          const auto *floats = reinterpret_cast<const GLfloat *>(data);
          // Each element occupies 16 floats, with rows 4 floats apart. For example, element 1, row
          // 2, column 0 of a 3x3 matrix is float 16+8+0 = 24.
          for (int element = 0; element < count; ++element)
            for (int row = 0; row < n; ++row)
              for (int column = 0; column < n; ++column) packed.push_back(floats[element * 16 + row * 4 + column]);
          (n == 2 ? gl_.glUniformMatrix2fv : gl_.glUniformMatrix3fv)(location, count, GL_FALSE, packed.data());
          break;
        }
      }
    }
    // The whole table is copied, so the next call compares against what this call sent.
    sent = table.storage;
  }
}

// Sampler parameters belong to each GL texture, so the cache of what was sent is kept in the
// texture record rather than per unit. A unit is activated only when something must be sent.
void RendererImplementationOpenGL::ApplySamplers() {
  for (int unit = 0; unit < kUnits; ++unit) {
    ZTGL::Texture *texture = bound_[unit];
    if (!texture) continue;
    const SamplerUnit &sampler = samplers_[unit];
    const GLenum target = TextureTarget(texture->type);
    // Mip-level textures take the unit's mipmap min filter, and single-level textures take the
    // plain one.
    const GLenum min = texture->has_mip_levels ? sampler.min_mips : sampler.min;
    // Without non-power-of-two addressing, such textures are forced to clamp in S and T whatever
    // the unit asks for.
    const bool clamp = texture->non_power_of_two && !(features_ & kNonPowerOfTwoAddressing);
    const GLenum u = clamp ? GL_CLAMP_TO_EDGE : sampler.u, v = clamp ? GL_CLAMP_TO_EDGE : sampler.v;
    // Compares against the texture's recorded value and calls GL only on a difference.
    auto set = [&](GLenum name, GLenum &cached, GLenum value) {
      if (cached == value) return;
      SetActiveUnit(unit);
      gl_.glTexParameteri(target, name, GLint(value));
      cached = value;
    };
    set(GL_TEXTURE_MAG_FILTER, texture->mag_filter, sampler.mag);
    set(GL_TEXTURE_MIN_FILTER, texture->min_filter, min);
    // Anisotropy 0 never reaches GL, so textures keep whatever value they last received.
    if (sampler.anisotropy > 0 && texture->anisotropy != sampler.anisotropy) {
      SetActiveUnit(unit);
      gl_.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, GLfloat(sampler.anisotropy));
      texture->anisotropy = sampler.anisotropy;
    }
    set(GL_TEXTURE_WRAP_S, texture->address_s, u);
    set(GL_TEXTURE_WRAP_T, texture->address_t, v);
  }
}

// The vertex count argument is not used. 16-bit indices are read from the start of the index
// buffer, so 100 triangles draw 300 indices.
void RendererImplementationOpenGL::DrawIndexedTriangles(Buffer *vertices, int, Buffer *indices, int triangles) {
  if (triangles <= 0 || !PrepareDraw(static_cast<ZTGL::Buffer *>(vertices), static_cast<ZTGL::Buffer *>(indices)))
    return;
  gl_.glDrawElements(GL_TRIANGLES, 3 * triangles, GL_UNSIGNED_SHORT, nullptr);
}

// Each line uses two indices, so 50 lines read 100.
void RendererImplementationOpenGL::DrawIndexedLines(Buffer *vertices, Buffer *indices, int lines) {
  if (lines <= 0 || !PrepareDraw(static_cast<ZTGL::Buffer *>(vertices), static_cast<ZTGL::Buffer *>(indices))) return;
  gl_.glDrawElements(GL_LINES, 2 * lines, GL_UNSIGNED_SHORT, nullptr);
}

// Below GL 3.1 the entry point is null, and the call returns without drawing.
void RendererImplementationOpenGL::DrawIndexedTrianglesInstanced(Buffer *vertices, int, Buffer *indices, int triangles,
                                                                 int instances) {
  // Checked before PrepareDraw, so nothing is bound or uploaded for a draw that cannot happen.
  if (!gl_.glDrawElementsInstanced || triangles <= 0 || instances <= 0) return;
  if (!PrepareDraw(static_cast<ZTGL::Buffer *>(vertices), static_cast<ZTGL::Buffer *>(indices))) return;
  gl_.glDrawElementsInstanced(GL_TRIANGLES, 3 * triangles, GL_UNSIGNED_SHORT, nullptr, instances);
}

}  // namespace ZTRenderer
