// The OpenGL entry points and enums the back end uses. Every function is
// loaded by name through the context (ContextImplementation::GetFunction),
// so the back end needs no GL headers or libraries and builds on the host,
// where tests hand it recording stubs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ZTGL {

using GLenum = uint32_t;
using GLbitfield = uint32_t;
using GLuint = uint32_t;
using GLint = int32_t;
using GLsizei = int32_t;
using GLboolean = uint8_t;
using GLfloat = float;
using GLdouble = double;
using GLchar = char;
using GLubyte = uint8_t;
using GLintptr = ptrdiff_t;
using GLsizeiptr = ptrdiff_t;
// Typed as GLboolean rather than left in the GLenum block, so it passes to GLboolean parameters
// such as glDepthMask or the transpose flag of glUniformMatrix4fv without a narrowing conversion.
constexpr GLboolean GL_FALSE = 0;

// Load groups: which functions a version (or extension) brings.
enum Group {
  // The groups are plain ordinals in declaration order, kBase being 0; each entry of
  // ZT_GL_FUNCTIONS names exactly one group as its first argument.
  kBase,         // always
  kCore30,       // 3.0 and up
  // Seven entry points carry this group, glGenerateMipmap among them, so mipmap generation comes
  // with framebuffer support rather than with the base set.
  kFramebuffer,  // 3.0, or GL_ARB_framebuffer_object, or the "EXT" names of GL_EXT_framebuffer_object
  kVertexArray,  // 3.0, or GL_ARB_vertex_array_object
  // Tags the entries for instanced indexed drawing and uniform blocks: glDrawElementsInstanced,
  // glGetUniformBlockIndex and glUniformBlockBinding.
  kCore31,
  // Only glTexStorage2D belongs to this group.
  kTexStorage,  // 4.2, or the texture storage extensions
  // Tags the debug-output pair (glDebugMessageCallback, glDebugMessageControl) and
  // glInvalidateFramebuffer.
  kCore43,
  // Only glBufferStorage belongs to this group; its flags come from the GLbitfield enum below,
  // such as GL_DYNAMIC_STORAGE_BIT.
  kBufferStorage,  // 4.4, or GL_ARB_buffer_storage
};

// clang-format off
#define ZT_GL_FUNCTIONS(X) \
  X(kBase, GLenum, glGetError, (void)) \
  X(kBase, void, glGetIntegerv, (GLenum, GLint *)) \
  X(kBase, const GLubyte *, glGetString, (GLenum)) \
  X(kBase, void, glGetFloatv, (GLenum, GLfloat *)) \
  X(kBase, void, glClear, (GLbitfield)) \
  X(kBase, void, glClearColor, (GLfloat, GLfloat, GLfloat, GLfloat)) \
  X(kBase, void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean)) \
  X(kBase, void, glCullFace, (GLenum)) \
  X(kBase, void, glDepthFunc, (GLenum)) \
  X(kBase, void, glDepthMask, (GLboolean)) \
  X(kBase, void, glDisable, (GLenum)) \
  X(kBase, void, glEnable, (GLenum)) \
  X(kBase, void, glFrontFace, (GLenum)) \
  X(kBase, void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *)) \
  X(kBase, void, glScissor, (GLint, GLint, GLsizei, GLsizei)) \
  X(kBase, void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)) \
  X(kBase, void, glTexParameteri, (GLenum, GLenum, GLint)) \
  X(kBase, void, glTexParameterf, (GLenum, GLenum, GLfloat)) \
  X(kBase, void, glViewport, (GLint, GLint, GLsizei, GLsizei)) \
  X(kBase, void, glBindTexture, (GLenum, GLuint)) \
  X(kBase, void, glDeleteTextures, (GLsizei, const GLuint *)) \
  X(kBase, void, glDrawElements, (GLenum, GLsizei, GLenum, const void *)) \
  X(kBase, void, glGenTextures, (GLsizei, GLuint *)) \
  X(kBase, void, glTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *)) \
  X(kBase, void, glActiveTexture, (GLenum)) \
  X(kBase, void, glBlendFuncSeparate, (GLenum, GLenum, GLenum, GLenum)) \
  X(kBase, void, glBindBuffer, (GLenum, GLuint)) \
  X(kBase, void, glBufferData, (GLenum, GLsizeiptr, const void *, GLenum)) \
  X(kBase, void, glBufferSubData, (GLenum, GLintptr, GLsizeiptr, const void *)) \
  X(kBase, void, glDeleteBuffers, (GLsizei, const GLuint *)) \
  X(kBase, void, glGenBuffers, (GLsizei, GLuint *)) \
  X(kBase, GLboolean, glUnmapBuffer, (GLenum)) \
  X(kBase, void, glAttachShader, (GLuint, GLuint)) \
  X(kBase, void, glBindAttribLocation, (GLuint, GLuint, const GLchar *)) \
  X(kBase, void, glBlendEquationSeparate, (GLenum, GLenum)) \
  X(kBase, void, glCompileShader, (GLuint)) \
  X(kBase, GLuint, glCreateProgram, (void)) \
  X(kBase, GLuint, glCreateShader, (GLenum)) \
  X(kBase, void, glDeleteProgram, (GLuint)) \
  X(kBase, void, glDeleteShader, (GLuint)) \
  X(kBase, void, glDetachShader, (GLuint, GLuint)) \
  X(kBase, void, glDrawBuffers, (GLsizei, const GLenum *)) \
  X(kBase, void, glEnableVertexAttribArray, (GLuint)) \
  X(kBase, void, glGetAttachedShaders, (GLuint, GLsizei, GLsizei *, GLuint *)) \
  X(kBase, void, glGetProgramInfoLog, (GLuint, GLsizei, GLsizei *, GLchar *)) \
  X(kBase, void, glGetProgramiv, (GLuint, GLenum, GLint *)) \
  X(kBase, void, glGetShaderInfoLog, (GLuint, GLsizei, GLsizei *, GLchar *)) \
  X(kBase, void, glGetShaderiv, (GLuint, GLenum, GLint *)) \
  X(kBase, GLint, glGetUniformLocation, (GLuint, const GLchar *)) \
  X(kBase, void, glLinkProgram, (GLuint)) \
  X(kBase, void, glShaderSource, (GLuint, GLsizei, const GLchar *const *, const GLint *)) \
  X(kBase, void, glUniform1i, (GLint, GLint)) \
  X(kBase, void, glUniform4fv, (GLint, GLsizei, const GLfloat *)) \
  X(kBase, void, glUniform4iv, (GLint, GLsizei, const GLint *)) \
  X(kBase, void, glUniformMatrix2fv, (GLint, GLsizei, GLboolean, const GLfloat *)) \
  X(kBase, void, glUniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat *)) \
  X(kBase, void, glUniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat *)) \
  X(kBase, void, glUseProgram, (GLuint)) \
  X(kBase, void, glVertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void *)) \
  X(kBase, void, glClearDepth, (GLdouble)) \
  X(kBase, void, glDepthRange, (GLdouble, GLdouble)) \
  X(kCore30, void, glBindBufferRange, (GLenum, GLuint, GLuint, GLintptr, GLsizeiptr)) \
  X(kCore30, void, glBindFragDataLocation, (GLuint, GLuint, const GLchar *)) \
  X(kCore30, void, glFramebufferTextureLayer, (GLenum, GLenum, GLuint, GLint, GLint)) \
  X(kCore30, const GLubyte *, glGetStringi, (GLenum, GLuint)) \
  X(kCore30, void *, glMapBufferRange, (GLenum, GLintptr, GLsizeiptr, GLbitfield)) \
  X(kFramebuffer, void, glBindFramebuffer, (GLenum, GLuint)) \
  X(kFramebuffer, void, glBlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)) \
  X(kFramebuffer, GLenum, glCheckFramebufferStatus, (GLenum)) \
  X(kFramebuffer, void, glDeleteFramebuffers, (GLsizei, const GLuint *)) \
  X(kFramebuffer, void, glFramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint)) \
  X(kFramebuffer, void, glGenerateMipmap, (GLenum)) \
  X(kFramebuffer, void, glGenFramebuffers, (GLsizei, GLuint *)) \
  X(kVertexArray, void, glBindVertexArray, (GLuint)) \
  X(kVertexArray, void, glDeleteVertexArrays, (GLsizei, const GLuint *)) \
  X(kVertexArray, void, glGenVertexArrays, (GLsizei, GLuint *)) \
  X(kCore31, void, glDrawElementsInstanced, (GLenum, GLsizei, GLenum, const void *, GLsizei)) \
  X(kCore31, GLuint, glGetUniformBlockIndex, (GLuint, const GLchar *)) \
  X(kCore31, void, glUniformBlockBinding, (GLuint, GLuint, GLuint)) \
  X(kTexStorage, void, glTexStorage2D, (GLenum, GLsizei, GLenum, GLsizei, GLsizei)) \
  X(kCore43, void, glDebugMessageCallback, (void *, const void *)) \
  X(kCore43, void, glDebugMessageControl, (GLenum, GLenum, GLenum, GLsizei, const GLuint *, GLboolean)) \
  X(kCore43, void, glInvalidateFramebuffer, (GLenum, GLsizei, const GLenum *)) \
  X(kBufferStorage, void, glBufferStorage, (GLenum, GLsizeiptr, const void *, GLbitfield))
// clang-format on

// The loaded entry points; null until loaded.
struct Functions {
// Each list entry becomes one function-pointer member named after the GL function, and the group
// argument is dropped here. For example, X(kBase, GLenum, glGetError, (void)) expands to
// GLenum(*glGetError)(void) = nullptr;, so an entry added to the list gains a matching member with
// no other edit.
#define ZT_GL_MEMBER(group, ret, name, params) ret(*name) params = nullptr;
  // Members appear in list order; the #undef that follows keeps the helper macro from leaking into
  // files that include this header.
  ZT_GL_FUNCTIONS(ZT_GL_MEMBER)
#undef ZT_GL_MEMBER
};

// Enums, as the GL registry numbers them.
enum : GLenum {
  // GL_NO_ERROR, GL_ZERO and GL_NONE all hold 0; an unscoped enum allows repeated values, so each
  // name can be used where its own GL parameter expects it.
  GL_NO_ERROR = 0,
  GL_ZERO = 0,
  GL_ONE = 1,
  // Primitive modes passed to glDrawElements and glDrawElementsInstanced.
  GL_LINES = 0x0001,
  GL_TRIANGLES = 0x0004,
  // Comparison functions for glDepthFunc, numbered consecutively from GL_NEVER to GL_ALWAYS.
  GL_NEVER = 0x0200,
  GL_LESS = 0x0201,
  GL_EQUAL = 0x0202,
  GL_LEQUAL = 0x0203,
  GL_GREATER = 0x0204,
  GL_NOTEQUAL = 0x0205,
  GL_GEQUAL = 0x0206,
  GL_ALWAYS = 0x0207,
  // Blend factors for glBlendFuncSeparate; GL_ZERO and GL_ONE above serve as factors too.
  GL_SRC_COLOR = 0x0300,
  GL_SRC_ALPHA = 0x0302,
  GL_ONE_MINUS_SRC_ALPHA = 0x0303,
  GL_DST_COLOR = 0x0306,
  // Faces for glCullFace; GL_CW is the winding passed to glFrontFace.
  GL_FRONT = 0x0404,
  GL_BACK = 0x0405,
  GL_CW = 0x0900,
  // Capabilities switched through glEnable and glDisable.
  GL_CULL_FACE = 0x0B44,
  GL_DEPTH_TEST = 0x0B71,
  GL_BLEND = 0x0BE2,
  GL_SCISSOR_TEST = 0x0C11,
  GL_MAX_TEXTURE_SIZE = 0x0D33,
  GL_TEXTURE_2D = 0x0DE1,
  // Component types for pixel transfers, index types for glDrawElements, and attribute types for
  // glVertexAttribPointer.
  GL_UNSIGNED_BYTE = 0x1401,
  GL_UNSIGNED_SHORT = 0x1403,
  GL_UNSIGNED_INT = 0x1405,
  GL_FLOAT = 0x1406,
  GL_DEPTH_COMPONENT = 0x1902,
  GL_RED = 0x1903,
  GL_RGB = 0x1907,
  GL_RGBA = 0x1908,
  // Queries for glGetString; GL_EXTENSIONS also serves as the name for glGetStringi, whose index
  // runs from 0 below GL_NUM_EXTENSIONS.
  GL_VENDOR = 0x1F00,
  GL_RENDERER = 0x1F01,
  GL_VERSION = 0x1F02,
  GL_EXTENSIONS = 0x1F03,
  // Filter values for GL_TEXTURE_MIN_FILTER and GL_TEXTURE_MAG_FILTER; only the min filter accepts
  // the two mipmap variants.
  GL_NEAREST = 0x2600,
  GL_LINEAR = 0x2601,
  GL_NEAREST_MIPMAP_LINEAR = 0x2702,
  GL_LINEAR_MIPMAP_LINEAR = 0x2703,
  GL_TEXTURE_MAG_FILTER = 0x2800,
  GL_TEXTURE_MIN_FILTER = 0x2801,
  GL_TEXTURE_WRAP_S = 0x2802,
  GL_TEXTURE_WRAP_T = 0x2803,
  GL_REPEAT = 0x2901,
  // Sized internal formats, the kind glTexStorage2D requires, unlike the unsized GL_RGB and
  // GL_RGBA.
  GL_RGB8 = 0x8051,
  GL_RGBA8 = 0x8058,
  GL_TEXTURE_3D = 0x806F,
  GL_FUNC_ADD = 0x8006,
  GL_FUNC_REVERSE_SUBTRACT = 0x800B,
  GL_CLAMP_TO_EDGE = 0x812F,
  GL_TEXTURE_MAX_LEVEL = 0x813D,
  GL_DEPTH_COMPONENT16 = 0x81A5,
  GL_DEPTH_COMPONENT24 = 0x81A6,
  GL_DEPTH_COMPONENT32 = 0x81A7,
  GL_R16F = 0x822D,
  GL_R32F = 0x822E,
  GL_MIRRORED_REPEAT = 0x8370,
  GL_TEXTURE_MAX_ANISOTROPY = 0x84FE,
  GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF,
  // Texture unit n is selected with glActiveTexture(GL_TEXTURE0 + n); for example, unit 3 is
  // 0x84C3.
  GL_TEXTURE0 = 0x84C0,
  GL_TEXTURE_CUBE_MAP = 0x8513,
  // The six cube faces are consecutive, so face i is GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, for i
  // from 0 to 5.
  GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515,
  GL_TEXTURE_CUBE_MAP_NEGATIVE_X = 0x8516,
  GL_TEXTURE_CUBE_MAP_POSITIVE_Y = 0x8517,
  GL_TEXTURE_CUBE_MAP_NEGATIVE_Y = 0x8518,
  GL_TEXTURE_CUBE_MAP_POSITIVE_Z = 0x8519,
  GL_TEXTURE_CUBE_MAP_NEGATIVE_Z = 0x851A,
  GL_MAX_TEXTURE_IMAGE_UNITS = 0x8872,
  GL_RGBA16F = 0x881A,
  // Buffer targets for glBindBuffer; the two usage hints after them go to glBufferData.
  GL_ARRAY_BUFFER = 0x8892,
  GL_ELEMENT_ARRAY_BUFFER = 0x8893,
  GL_STATIC_DRAW = 0x88E4,
  GL_DYNAMIC_DRAW = 0x88E8,
  GL_DEPTH_COMPONENT32F = 0x8CAC,
  // Shader kinds for glCreateShader.
  GL_FRAGMENT_SHADER = 0x8B30,
  GL_VERTEX_SHADER = 0x8B31,
  // Parameter names for glGetShaderiv and glGetProgramiv.
  GL_COMPILE_STATUS = 0x8B81,
  GL_LINK_STATUS = 0x8B82,
  GL_INFO_LOG_LENGTH = 0x8B84,
  GL_ATTACHED_SHADERS = 0x8B85,
  // Framebuffer targets for glBindFramebuffer and glBlitFramebuffer; GL_FRAMEBUFFER binds both at
  // once.
  GL_READ_FRAMEBUFFER = 0x8CA8,
  GL_DRAW_FRAMEBUFFER = 0x8CA9,
  GL_FRAMEBUFFER_COMPLETE = 0x8CD5,
  GL_COLOR_ATTACHMENT0 = 0x8CE0,
  GL_DEPTH_ATTACHMENT = 0x8D00,
  GL_FRAMEBUFFER = 0x8D40,
  GL_NUM_EXTENSIONS = 0x821D,
  // Queried through glGetIntegerv; GL_CONTEXT_CORE_PROFILE_BIT is a mask bit tested against the
  // result, even though it sits among plain enums.
  GL_CONTEXT_PROFILE_MASK = 0x9126,
  GL_CONTEXT_CORE_PROFILE_BIT = 0x1,
  GL_NONE = 0,
};
// A separate enum with GLbitfield as its base; GL_DEPTH_BUFFER_BIT and GL_DYNAMIC_STORAGE_BIT
// share 0x100 but belong to different parameters, the glClear mask and the glBufferStorage flags.
enum : GLbitfield {
  GL_DEPTH_BUFFER_BIT = 0x100,
  GL_COLOR_BUFFER_BIT = 0x4000,
  // Access flags for glMapBufferRange, combined with bitwise or.
  GL_MAP_WRITE_BIT = 0x2,
  GL_MAP_INVALIDATE_BUFFER_BIT = 0x8,
  GL_DYNAMIC_STORAGE_BIT = 0x100,
};

}  // namespace ZTGL
