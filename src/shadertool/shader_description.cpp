/*
 * Turns the type names of a Shader XML into ValueType records, and gives the component count that
 * shader code sees for a vertex-input semantic bit. ParseValueType looks the name up in a fixed
 * table, and VertexInputSize maps a few semantic values to 2 or 3 components and all others to 4.
 */
#include "shadertool/shader_description.h"

namespace ShaderTool {

ValueType ParseValueType(std::string_view text, bool buffer_types, bool allow_array) {
  ValueType type;
  // The suffix is stripped before the lookup, so "FLOAT4[]" with allow_array gives an unsized
  // FLOAT4 array, while without allow_array the whole text matches no entry.
  if (allow_array && text.size() >= 2 && text.substr(text.size() - 2) == "[]") {
    type.unsized_array = true;
    text.remove_suffix(2);
  }
  struct Entry {
    const char *name;
    ValueBase base;
    int components;
    bool matrix;
    bool buffer_only;
  };
  static constexpr Entry kEntries[] = {
      {"BOOL", ValueBase::kBool, 1, false, false},     {"FLOAT", ValueBase::kFloat, 1, false, false},
      {"FLOAT2", ValueBase::kFloat, 2, false, false},  {"FLOAT3", ValueBase::kFloat, 3, false, false},
      {"FLOAT4", ValueBase::kFloat, 4, false, false},  {"FLOAT2X2", ValueBase::kFloat, 2, true, false},
      {"FLOAT3X3", ValueBase::kFloat, 3, true, false}, {"FLOAT4X4", ValueBase::kFloat, 4, true, false},
      {"INT", ValueBase::kInt, 1, false, false},       {"INT2", ValueBase::kInt, 2, false, false},
      {"INT3", ValueBase::kInt, 3, false, false},      {"INT4", ValueBase::kInt, 4, false, false},
      {"INDEX", ValueBase::kIndex, 3, false, true},    {"UINT", ValueBase::kUint, 1, false, true},
      {"UINT2", ValueBase::kUint, 2, false, true},     {"UINT3", ValueBase::kUint, 3, false, true},
      {"UINT4", ValueBase::kUint, 4, false, true},     {"IMAGE2D", ValueBase::kImage2D, 1, false, true},
  };
  for (const auto &entry : kEntries) {
    // Matching is exact and case-sensitive, and buffer-only names are skipped unless buffer_types
    // is set.
    if (text != entry.name || (entry.buffer_only && !buffer_types)) continue;
    type.base = entry.base;
    type.components = entry.components;
    type.matrix = entry.matrix;
    return type;
  }
  // The result has base kInvalid and drops any unsized_array flag set above, so callers test
  // valid().
  return ValueType{};
}

int VertexInputSize(uint32_t semantic) {
  switch (semantic) {
    case 4:
    case 16: return 2;
    case 8:
    case 32:
    case 64: return 3;
    default: return 4;
  }
}

}  // namespace ShaderTool
