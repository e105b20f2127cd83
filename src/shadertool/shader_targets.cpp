/*
 * Translates between the names used in Shader XML and the bit values of targets, target levels and
 * shader types, and tells what each single target supports. Every lookup scans a constant table in
 * order. The name tables list single-bit entries first and group entries after them, and the
 * reverse lookups depend on that order so that they name only single bits. ParseTargetList builds
 * target masks out of these names.
 */
#include "shadertool/shader_targets.h"

#include <string>

namespace ShaderTool {

namespace {

struct NamedBits {
  const char *name;
  uint32_t bits;
};

// The first nine entries are single target bits, in bit order. The groups after them are unions of
// those bits: "ESSL" is 1|2 = 3, "GLSL" is 4|8 = 12 and "HLSL" is 16|32|64 = 112.
constexpr NamedBits kTargets[] = {
    {"ESSL20", kTargetESSL20},
    {"ESSL30", kTargetESSL30},
    {"GLSL21", kTargetGLSL21},
    {"GLSL31", kTargetGLSL31},
    {"HLSL9", kTargetHLSL9},
    {"HLSL11", kTargetHLSL11},
    {"HLSL12", kTargetHLSL12},
    {"PSSL", kTargetPSSL},
    {"SPIRV", kTargetSPIRV},
    {"ESSL", 3},
    {"GLSL", 12},
    {"HLSL", 112},
    {"ALL", kTargetAll},
};

// Each level is one bit, and "ALL" is the union of all nine, 511.
constexpr NamedBits kLevels[] = {
    {"HLSL11_DEFAULT", 1}, {"HLSL11_LOW", 2}, {"HLSL12_DEFAULT", 4},  {"HLSL12_XBOX_ONE", 8},   {"HLSL12_XBOX_SX", 16},
    {"PSSL_GNM", 32},      {"PSSL_AGC", 64},  {"SPIRV_DEFAULT", 128}, {"SPIRV_METAL_IOS", 256}, {"ALL", 511},
};

constexpr const char *kShaderTypeNames[kShaderTypeCount] = {"vertex", "pixel", "rchit", "rgen", "rmiss"};

// Longest name a target list element may have.
constexpr size_t kMaxTargetNameLength = 15;

}  // namespace

uint32_t TargetValue(std::string_view name) {
  for (const auto &target : kTargets)
    if (name == target.name) return target.bits;
  return 0;
}

const char *TargetName(uint32_t target) {
  // Only the first nine entries are searched, so group values and kTargetAll give "" even though
  // they are in the table.
  for (int i = 0; i < 9; ++i)
    if (kTargets[i].bits == target) return kTargets[i].name;
  return "";
}

const char *TargetGroupName(uint32_t target) {
  switch (target) {
    case kTargetESSL20:
    case kTargetESSL30: return "ESSL";
    case kTargetGLSL21:
    case kTargetGLSL31: return "GLSL";
    case kTargetHLSL9:
    case kTargetHLSL11:
    case kTargetHLSL12: return "HLSL";
    case kTargetPSSL: return "PSSL";
    case kTargetSPIRV: return "SPIRV";
    default: return "";
  }
}

uint32_t ParseTargetList(std::string_view list) {
  if (list.empty()) return kTargetAll;
  if (list.find(',') == std::string_view::npos) {
    // In a list without commas, "~" removes one name from the full mask: "~HLSL" gives 112 ^ 511 =
    // 399. "~ALL" gives 0, which counts as invalid, as does any unknown name.
    if (list[0] == '~') {
      const uint32_t excluded = TargetValue(list.substr(1));
      return excluded ? (excluded ^ kTargetAll) : 0;
    }
    return TargetValue(list);
  }
  uint32_t bits = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view element = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    // An empty element (as in "A,,B" or after a trailing comma) or one longer than
    // kMaxTargetNameLength makes the whole list invalid. "~" does not work inside a comma list,
    // because TargetValue knows no name that starts with it.
    if (element.empty() || element.size() > kMaxTargetNameLength) return 0;
    const uint32_t value = TargetValue(element);
    if (!value) return 0;
    bits |= value;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return bits;
}

uint32_t TargetLevelValue(std::string_view name) {
  for (const auto &level : kLevels)
    if (name == level.name) return level.bits;
  return 0;
}

const char *TargetLevelName(uint32_t level) {
  // As in TargetName, the scan stops before "ALL", so 511 gives "".
  for (int i = 0; i < 9; ++i)
    if (kLevels[i].bits == level) return kLevels[i].name;
  return "";
}

std::optional<ShaderType> ShaderTypeFromName(std::string_view name) {
  for (int i = 0; i < kShaderTypeCount; ++i)
    if (name == kShaderTypeNames[i]) return ShaderType(i);
  return std::nullopt;
}

const char *ShaderTypeName(ShaderType type) {
  return type >= 0 && type < kShaderTypeCount ? kShaderTypeNames[type] : "";
}

TargetFeatures FeaturesOf(uint32_t target) {
  // Fields follow the order of TargetFeatures: buffers, multiple pixel outputs, ray tracing, 3D
  // textures, texture arrays. Only HLSL12 and SPIRV have buffers, ray tracing and texture arrays.
  switch (target) {
    case kTargetESSL20: return {false, false, false, false, false};
    case kTargetESSL30: return {false, true, false, true, false};
    case kTargetGLSL21: return {false, false, false, true, false};
    case kTargetGLSL31:
    case kTargetHLSL9:
    case kTargetHLSL11:
    case kTargetPSSL: return {false, true, false, true, false};
    case kTargetHLSL12:
    case kTargetSPIRV: return {true, true, true, true, true};
    default: return {false, false, false, false, false};
  }
}

}  // namespace ShaderTool
