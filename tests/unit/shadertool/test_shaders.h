// Correct shaders of the kinds games write, with their descriptions: the
// sprite pair, a distance-field text shader, a lit mesh with structs and
// loops, and a ray tracing trio.
#pragma once
#include <string>
#include <vector>

#include "shadertool/shader_description.h"

namespace ZTShaderTest {

struct TestShader {
  const char *name;
  ShaderTool::ShaderType type;
  std::string code;
};

ShaderTool::ShaderDescription DistanceFieldDescription();
ShaderTool::ShaderDescription LitMeshDescription();
ShaderTool::ShaderDescription RayTracingDescription();

extern const char *const kSpriteVertexShader;
extern const char *const kSpritePixelShader;
extern const char *const kDistanceFieldPixelShader;
extern const char *const kLitMeshVertexShader;
extern const char *const kLitMeshPixelShader;
extern const char *const kRayGenerationCode;
extern const char *const kRayClosestHitCode;
extern const char *const kRayMissCode;

}  // namespace ZTShaderTest
