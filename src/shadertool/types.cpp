/*
 * Spells a Type the way ZTSL writes it and maps the indices 0 to 15 of the basic value types onto
 * Types. The name is built from the base kind, then a vector or matrix shape, then an array
 * suffix.
 */
#include "shadertool/types.h"

namespace ShaderTool {

std::string TypeName(const Type &type) {
  std::string name;
  switch (type.base) {
    case BaseType::kError: name = "<error>"; break;
    case BaseType::kVoid: name = "void"; break;
    case BaseType::kBool: name = "bool"; break;
    case BaseType::kInt: name = "int"; break;
    case BaseType::kUint: name = "uint"; break;
    case BaseType::kFloat: name = "float"; break;
    case BaseType::kTexture2D: name = "Texture2D"; break;
    case BaseType::kTexture3D: name = "Texture3D"; break;
    case BaseType::kTextureCube: name = "TextureCube"; break;
    case BaseType::kIndexBuffer: name = "Buffer"; break;
    case BaseType::kImage2D: name = "Image2D"; break;
    // A struct Type with no structure pointer is spelt "struct".
    case BaseType::kStruct: name = type.structure ? type.structure->name : "struct"; break;
  }
  // A matrix repeats its dimension, so float with size 3 and matrix set gives "float3x3"; a size-1
  // non-matrix gets no digit, giving "int".
  if (type.matrix) {
    name += std::to_string(type.size) + "x" + std::to_string(type.size);
  } else if (type.size > 1) {
    name += std::to_string(type.size);
  }
  // Array 4 appends "[4]" and array -1 appends "[]".
  if (type.array > 0) name += "[" + std::to_string(type.array) + "]";
  if (type.array < 0) name += "[]";
  return name;
}

// Worked: 0 gives bool, 3 gives float3, 6 gives int2, 12 gives uint4, 13 gives float2x2 and 15
// gives float4x4.
Type BasicTypeAt(int index) {
  if (index == 0) return Type::Basic(BaseType::kBool);
  if (index <= 4) return Type::Basic(BaseType::kFloat, index);
  if (index <= 8) return Type::Basic(BaseType::kInt, index - 4);
  if (index <= 12) return Type::Basic(BaseType::kUint, index - 8);
  return Type::Basic(BaseType::kFloat, index - 11, true);
}

}  // namespace ShaderTool
