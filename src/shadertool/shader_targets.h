// Names and bits shared by the whole shader tool: targets, target levels,
// shader types and what each target can express.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace ShaderTool {

enum ShaderTarget : uint32_t {
  kTargetESSL20 = 1,
  kTargetESSL30 = 2,
  kTargetGLSL21 = 4,
  kTargetGLSL31 = 8,
  kTargetHLSL9 = 16,
  kTargetHLSL11 = 32,
  kTargetHLSL12 = 64,
  kTargetPSSL = 128,
  kTargetSPIRV = 256,
  kTargetAll = 511,
};

enum ShaderType : int {
  kVertexShader = 0,
  kPixelShader = 1,
  kRayClosestHitShader = 2,
  kRayGenerationShader = 3,
  kRayMissShader = 4,
  kShaderTypeCount = 5
};

// "ESSL20" .. "SPIRV" and the groups "ESSL", "GLSL", "HLSL", "ALL"; 0 for
// anything else. Exact and case-sensitive.
uint32_t TargetValue(std::string_view name);
// The name of one target bit ("GLSL31"); "" for anything but a single bit.
const char *TargetName(uint32_t target);
// The target's group name without its version ("GLSL" for GLSL21).
const char *TargetGroupName(uint32_t target);

// A target list: absent or empty is every target; "~NAME" is every target
// but NAME; "A,B,C" is the union. 0 means invalid.
uint32_t ParseTargetList(std::string_view list);

uint32_t TargetLevelValue(std::string_view name);  // "NONE" and unknown words: 0
const char *TargetLevelName(uint32_t level);       // "" unless one level bit

std::optional<ShaderType> ShaderTypeFromName(std::string_view name);  // none when unknown
const char *ShaderTypeName(ShaderType type);                          // "" when out of range
inline bool IsRayTracingType(ShaderType type) { return type >= kRayClosestHitShader && type <= kRayMissShader; }

struct TargetFeatures {
  bool buffers;
  bool multiple_pixel_outputs;
  bool ray_tracing;
  bool textures_3d;
  bool texture_arrays;
};
TargetFeatures FeaturesOf(uint32_t target);  // all false for anything but one target bit

}  // namespace ShaderTool
