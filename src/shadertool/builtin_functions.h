// The built-in functions of ZTSL with their overloads. Each function has an
// id that the translators map to the target's spelling.
#pragma once
#include <string>
#include <vector>

#include "shadertool/shader_targets.h"
#include "shadertool/types.h"

namespace ShaderTool {

// clang-format off
#define ZTSL_BUILTIN_FUNCTIONS(X)                                                                                  \
  X(abs) X(acos) X(asin) X(atan) X(ceil) X(cos) X(degrees) X(exp) X(exp2) X(floor) X(frac) X(log) X(log2)          \
  X(normalize) X(radians) X(rsqrt) X(saturate) X(sign) X(sin) X(sqrt) X(tan) X(clamp) X(cross) X(all) X(any)       \
  X(sincos) X(atan2) X(max) X(min) X(pow) X(reflect) X(step) X(dot) X(distance) X(length) X(lerp) X(smoothstep)    \
  X(transpose) X(floatBitsToUint) X(unpackUnorm4ToFloat4) X(sampleTexture) X(sampleTextureLod)                     \
  X(sampleTextureGrad) X(sampleTextureLodOffset) X(sampleTextureCompareLodZero)                                    \
  X(sampleTextureCompareLodZeroOffset) X(objectSpaceToWorld) X(loadIndices) X(storeImage) X(trace)
// clang-format on

enum class BuiltinFunction : int {
#define ZT_BUILTIN_ENUM(name) k_##name,
  ZTSL_BUILTIN_FUNCTIONS(ZT_BUILTIN_ENUM)
#undef ZT_BUILTIN_ENUM
      kCount
};

struct BuiltinOverload {
  Type result;
  std::vector<Type> parameters;
};

struct BuiltinFunctionEntry {
  BuiltinFunction id;
  std::string name;
  std::vector<BuiltinOverload> overloads;
};

const char *BuiltinFunctionName(BuiltinFunction id);

// The functions a shader of this type may call (math everywhere; texture
// sampling in pixel and ray tracing shaders; ray tracing calls in their
// stages).
std::vector<const BuiltinFunctionEntry *> BuiltinFunctionsFor(ShaderType shader_type);

}  // namespace ShaderTool
