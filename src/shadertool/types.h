// ZTSL types: basic kinds with a shape, structs, arrays of either, and the
// error kind that a failed check leaves behind so that one mistake is
// reported once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ShaderTool {

enum class BaseType : uint8_t {
  kError,
  kVoid,
  kBool,
  kInt,
  kUint,
  kFloat,
  kTexture2D,
  kTexture3D,
  kTextureCube,
  kIndexBuffer,  // a Shader XML buffer of type "INDEX"
  kImage2D,
  kStruct,
};

struct StructType;

struct Type {
  BaseType base = BaseType::kError;
  uint8_t size = 1;     // vector components, or the matrix dimension
  bool matrix = false;  // square float matrix
  int array = 0;        // 0: no array; -1: unsized; else the element count
  const StructType *structure = nullptr;

  static Type Basic(BaseType base, int size = 1, bool matrix = false) {
    Type t;
    t.base = base;
    t.size = uint8_t(size);
    t.matrix = matrix;
    return t;
  }
  static Type Error() { return Type(); }
  static Type Struct(const StructType *structure) {
    Type t;
    t.base = BaseType::kStruct;
    t.structure = structure;
    return t;
  }

  bool IsError() const { return base == BaseType::kError; }
  bool IsArray() const { return array != 0; }
  bool IsScalar() const { return !IsArray() && !matrix && size == 1 && IsNumericOrBool(); }
  bool IsVector() const { return !IsArray() && !matrix && size > 1; }
  bool IsNumericOrBool() const {
    return base == BaseType::kBool || base == BaseType::kInt || base == BaseType::kUint || base == BaseType::kFloat;
  }
  bool IsTexture() const {
    return base == BaseType::kTexture2D || base == BaseType::kTexture3D || base == BaseType::kTextureCube;
  }
  // The type of one element of an array.
  Type Element() const {
    Type t = *this;
    t.array = 0;
    return t;
  }
  bool operator==(const Type &other) const {
    return base == other.base && size == other.size && matrix == other.matrix && array == other.array &&
           structure == other.structure;
  }
  bool operator!=(const Type &other) const { return !(*this == other); }
};

struct StructMember {
  Type type;
  std::string name;
};

struct StructType {
  std::string name;
  std::vector<StructMember> members;
  bool builtin = false;
  const StructMember *Find(const std::string &member) const {
    for (const auto &m : members)
      if (m.name == member) return &m;
    return nullptr;
  }
};

// "float4", "int", "float3x3", "Light", "float[4]".
std::string TypeName(const Type &type);

// The 16 value types that operators and constructors work on, in a fixed
// order: bool, float..float4, int..int4, uint..uint4, float2x2..float4x4.
constexpr int kBasicTypeCount = 16;
Type BasicTypeAt(int index);

}  // namespace ShaderTool
