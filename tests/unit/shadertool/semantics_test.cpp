#include <gtest/gtest.h>

#include <string>

#include "shader_test_support.h"
#include "shadertool/front_end.h"
#include "shadertool/operator_table.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"
#include "test_shaders.h"

using namespace ShaderTool;
using ZTShaderTest::Check;
using ZTShaderTest::SpriteDescription;

namespace {

// A pixel shader whose third line is `body`.
std::string Pixel(const std::string &body) {
  return "void main()\n{\n" + body + "\n  output.color = float4(0.0, 0.0, 0.0, 1.0);\n}\n";
}

// Reads the matrix through constants, which the current sprite description needs; old_vertex below
// uses the bare name instead.
const char *const kSpriteVertex = R"(
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
}
)";

// One check case: family labels a failing case in the test output, and log is the full expected
// log, where an empty string means no message at all.
struct Case {
  const char *family;
  ShaderType type;
  std::string code;
  std::string log;
};

TEST(Semantics, EachFamilyOfChecksGivesItsMessageAtItsPosition) {
  const Case cases[] = {
      {"undeclared identifier", kPixelShader, Pixel("  float4 c = foo;"),
       "test.ztsl(3:14) error: undeclared identifier 'foo'.\n"},
      {"undeclared function", kPixelShader, Pixel("  float x = nope(1.0);"),
       "test.ztsl(3:13) error: undeclared function 'nope'.\n"},
      {"no matching overload", kPixelShader, Pixel("  float x = max(1.0, 2);"),
       "test.ztsl(3:13) error: no instance of function 'max' matches the argument list.\n"},
      {"constructor arguments", kPixelShader, Pixel("  float3 v = float3(1.0, 2.0);"),
       "test.ztsl(3:14) error: no instance of function 'float3' matches the argument list.\n"},
      {"missing member", kPixelShader, Pixel("  float x = input.nothing;"),
       "test.ztsl(3:13) error: 'input' has no member 'nothing'.\n"},
      {"bad swizzle", kPixelShader, Pixel("  float2 v = float2(1.0, 2.0).xz;"),
       "test.ztsl(3:14) error: 'float2' has no member 'xz'.\n"},
      {"assigning an input", kPixelShader, Pixel("  input.face_direction = 1.0;"),
       "test.ztsl(3:3) error: expression must be a modifiable l-value.\n"},
      {"assigning a constant", kPixelShader, Pixel("  const float k = 1.0;\n  k += 1.0;"),
       "test.ztsl(4:3) error: expression must be a modifiable l-value.\n"},
      {"repeated swizzle is no l-value", kPixelShader, Pixel("  float2 v = float2(1.0, 2.0);\n  v.xx = v;"),
       "test.ztsl(4:3) error: expression must be a modifiable l-value.\n"},
      {"constant index out of range", kPixelShader,
       Pixel("  float w[3] = { 1.0, 2.0, 3.0 };\n  float4 v = float4(w[(2 + 2) * 2], 0.0, 0.0, 0.0);\n"
             "  float2x2 m = float2x2(1.0);\n  float2 c = m[-1];\n  float ok = v[3] + w[2];"),
       "test.ztsl(4:24) error: index 8 is out of range.\ntest.ztsl(6:16) error: index -1 is out of range.\n"},
      {"no operator", kPixelShader, Pixel("  float2 v = float2(1.0, 2.0) * 2;"),
       "test.ztsl(3:14) error: no operator '*' matches the operands.\n"},
      {"no implicit conversion in initializers", kPixelShader, Pixel("  float x = 1;"),
       "test.ztsl(3:9) error: no operator '=' matches the operands.\n"},
      {"boolean conditions", kPixelShader, Pixel("  if (1) { }\n  while (1.0) { }\n  for (int i = 0; i; ++i) { }"),
       "test.ztsl(3:7) error: expression must be a boolean expression.\n"
       "test.ztsl(4:10) error: expression must be a boolean expression.\n"
       "test.ztsl(5:19) error: expression must be a boolean expression.\n"},
      {"logical operators need bools", kPixelShader, Pixel("  bool b = !1;"),
       "test.ztsl(3:12) error: no operator '!' matches the operands.\n"},
      {"built-in variable name", kPixelShader, Pixel("  float input = 1.0;"),
       "test.ztsl(3:9) error: variable can not have the same name as built-in variable 'input'.\n"},
      {"built-in parameter name", kPixelShader, "float f(float texture) { return 1.0; }\n" + Pixel(""),
       "test.ztsl(1:9) error: parameter can not have the same name as built-in variable 'texture'.\n"},
      {"same scope twice", kPixelShader, Pixel("  float a = 1.0;\n  { float a = 2.0; }\n  int a = 1;"),
       "test.ztsl(5:7) error: symbol 'a' already has a declaration.\n"},
      {"const without initializer", kPixelShader, Pixel("  const float k;"),
       "test.ztsl(3:15) error: 'const' variable must be initialized.\n"},
      {"const from a variable", kPixelShader, Pixel("  float y = 1.0;\n  const float k = y;"),
       "test.ztsl(4:15) error: initializer of 'const' variable must be a constant expression.\n"},
      {"global from a variable", kPixelShader, "float g = input.face_direction;\n" + Pixel(""),
       "test.ztsl(1:7) error: initializer of a global variable must be a constant expression.\n"},
      {"const array", kPixelShader, Pixel("  const int a[1] = { 1 };"),
       "test.ztsl(3:13) error: 'const' is not allowed in array declarations.\n"},
      {"array item type", kPixelShader, Pixel("  int a[2] = { 1, 2.0 };"),
       "test.ztsl(3:19) error: member in initializer list does not match the list type. NOTE: implicit conversion is "
       "not allowed.\n"},
      {"array count", kPixelShader, Pixel("  int a[3] = { 1, 2 };"),
       "test.ztsl(3:7) error: array size does not match with the number of items in the initializer list.\n"},
      {"array without size", kPixelShader, Pixel("  int a[];"),
       "test.ztsl(3:7) error: array size is required when the initializer list is omitted.\n"},
      {"array of zero", kPixelShader, Pixel("  int a[0];"),
       "test.ztsl(3:7) error: array size must be larger than 0.\n"},
      {"void variable", kPixelShader, Pixel("  void v;"), "test.ztsl(3:8) error: invalid type specifier.\n"},
      {"declaration without a name", kPixelShader, Pixel("  float;"), "test.ztsl(3:3) error: invalid declaration.\n"},
      {"struct inside a function", kPixelShader, Pixel("  struct S { float a; };"),
       "test.ztsl(3:10) error: structs must be declared in global scope.\n"},
      {"struct name taken", kPixelShader, "float S;\nstruct S { float a; };\n" + Pixel(""),
       "test.ztsl(2:8) error: struct 'S' already has a declaration.\n"},
      {"struct member twice", kPixelShader, "struct S { float a; int a; };\n" + Pixel(""),
       "test.ztsl(1:25) error: struct 'S' already has member 'a'.\n"},
      {"qualified struct", kPixelShader, "const struct S { float a; } s = S(1.0);\n" + Pixel(""),
       "test.ztsl(1:1) error: type qualifiers are not allowed in struct declarations.\n"},
      {"function defined twice", kPixelShader, "float f() { return 1.0; }\nfloat f() { return 2.0; }\n" + Pixel(""),
       "test.ztsl(2:1) error: function 'f' already has a definition.\n"},
      {"prototype twice", kPixelShader, "float f();\nfloat f();\nfloat f() { return 1.0; }\n" + Pixel(""),
       "test.ztsl(2:1) error: function 'f' already has a declaration.\n"},
      {"const function", kPixelShader, "const float f() { return 1.0; }\n" + Pixel(""),
       "test.ztsl(1:1) error: 'const' is not allowed in function declarations.\n"},
      {"main overload", kPixelShader, "void main(float x) { }\n" + Pixel(""),
       "test.ztsl(1:1) error: main() must be defined only and can not have overloads.\n"},
      {"refused main prototype, then called", kPixelShader, "void main();\nvoid f() { main(); }\n",
       "test.ztsl(1:1) error: main() must be defined only and can not have overloads.\n"
       "test.ztsl(2:12) error: undeclared function 'main'.\n"
       "test.ztsl(0:0) error: main() has no definition.\n"},
      {"refused main with parameters, calling itself", kPixelShader, "void main(float x) { main(); }\n",
       "test.ztsl(1:1) error: main() must be defined only and can not have overloads.\n"
       "test.ztsl(1:22) error: undeclared function 'main'.\n"
       "test.ztsl(0:0) error: main() has no definition.\n"},
      {"void parameters", kPixelShader,
       "float f(void x) { return 1.0; }\nvoid g(int a, void) { }\nfloat h(void) { return 2.0; }\n" +
           Pixel("  float y = h();"),
       "test.ztsl(1:9) error: invalid type specifier.\n"
       "test.ztsl(2:15) error: invalid type specifier.\n"},
      {"missing return value", kPixelShader, "float f() { }\nfloat g() { return; }\n" + Pixel(""),
       "test.ztsl(1:1) error: function 'f' must return a value.\n"
       "test.ztsl(2:13) error: function 'g' must return a value.\n"
       "test.ztsl(2:1) error: function 'g' must return a value.\n"},
      {"return type", kPixelShader, "float3 f() { return 1.0; }\nvoid g() { return 1.0; }\n" + Pixel(""),
       "test.ztsl(1:21) error: return value type does not match the function type.\n"
       "test.ztsl(2:19) error: return value type does not match the function type.\n"},
      {"return from main", kPixelShader, Pixel("  return;"),
       "test.ztsl(3:3) error: returning from main() is not allowed.\n"},
      {"discard outside pixel shaders", kVertexShader,
       "void main()\n{\n  discard;\n  output.position = input.position;\n  output.color = input.color;\n"
       "  output.texture_coordinate = input.texture_coordinate;\n}\n",
       "test.ztsl(3:3) error: expression is only allowed in pixel shader.\n"},
      {"referenced without definition", kPixelShader, "float f(float x);\n" + Pixel("  float y = f(1.0);"),
       "test.ztsl(4:13) error: function 'f' is referenced but has no definition.\n"},
      {"no main", kPixelShader, "float f() { return 1.0; }\n", "test.ztsl(0:0) error: main() has no definition.\n"},
      {"unset vertex outputs", kVertexShader, "void main()\n{\n  output.position = input.position;\n}\n",
       "test.ztsl(0:0) error: vertex shader output 'color' is not set.\n"
       "test.ztsl(0:0) error: vertex shader output 'texture_coordinate' is not set.\n"},
      {"sincos writes its last two arguments", kPixelShader, Pixel("  float c;\n  sincos(1.0, 2.0, c);"),
       "test.ztsl(4:15) error: expression must be a modifiable l-value.\n"},
      {"one error, one message", kPixelShader, Pixel("  float4 c = normalize(foo * 2.0 + bar.x) * max(foo, 1.0);"),
       "test.ztsl(3:24) error: undeclared identifier 'foo'.\n"
       "test.ztsl(3:36) error: undeclared identifier 'bar'.\n"
       "test.ztsl(3:49) error: undeclared identifier 'foo'.\n"},
  };
  // EXPECT_EQ rather than ASSERT_EQ keeps checking the remaining cases after a mismatch. Each case
  // is checked against the sprite description.
  for (const Case &c : cases) EXPECT_EQ(Check(SpriteDescription(), c.type, c.code), c.log) << c.family;
}

TEST(Semantics, DescriptionShapesTheBuiltInVariables) {
  ShaderDescription no_output = SpriteDescription();
  // With no pixel outputs in the description, even an empty main fails with a single message at
  // 0:0.
  no_output.pixel_outputs.clear();
  EXPECT_EQ(Check(no_output, kPixelShader, "void main() { }\n"),
            "test.ztsl(0:0) error: at least one pixel output variable must be declared.\n");

  // Version 2.2 keeps the stage's constants as global variables.
  ShaderDescription old = SpriteDescription();
  // Under version 2.2, world_view_proj is a global, so old_vertex checks clean. With the default
  // description the same name is undeclared at 3:38 and is reached only through constants, as
  // kSpriteVertex does.
  old.version = ShaderXmlVersion(2, 2);
  const std::string old_vertex = R"(void main()
{
  output.position = input.position * world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
})";
  EXPECT_EQ(Check(old, kVertexShader, old_vertex), "");
  EXPECT_EQ(Check(SpriteDescription(), kVertexShader, old_vertex),
            "test.ztsl(3:38) error: undeclared identifier 'world_view_proj'.\n");
  EXPECT_EQ(Check(SpriteDescription(), kVertexShader, kSpriteVertex), "");
  // Vectors are row vectors: the matrix goes on the right.
  EXPECT_EQ(Check(SpriteDescription(), kVertexShader,
                  "void main()\n{\n  output.position = constants.world_view_proj * input.position;\n"
                  "  output.color = input.color;\n  output.texture_coordinate = input.texture_coordinate;\n}\n"),
            "test.ztsl(3:21) error: no operator '*' matches the operands.\n");
}

TEST(Semantics, ImplicitConversionsOfReturnValuesAreExplicitInTheTree) {
  // The front end is used directly, not through Check, so that the checked program's tree can be
  // dumped afterwards.
  ShaderFrontEnd front_end;
  TranslationLog log;
  // f returns an int literal, g an int literal from a uint function, and h a uint literal from a
  // float function; all three must pass the check.
  const std::string code = "float f() { return 1; }\nuint g() { return 2; }\nfloat h() { return 3u; }\n" + Pixel("");
  // ASSERT stops the test on failure and prints the log, since the dump lookups below need a
  // program that passed the check.
  ASSERT_TRUE(front_end.Check(SpriteDescription(), ZTShaderTest::Source(kPixelShader, code), kTargetGLSL31, {}, log))
      << log.Text();
  const std::string dump = DumpTree(front_end.Program().Root());
  // In "float f() { return 1; }" the 19 characters before the literal put it at column 20. The
  // match also needs the literal to appear indented under the implicit constructor call as its
  // child.
  EXPECT_NE(dump.find("call float (constructor) (implicit) : float @1:20\n          literal 1 : int"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("call uint (constructor) (implicit) : uint"), std::string::npos) << dump;
  // The uint literal in h keeps its own type in the tree.
  EXPECT_NE(dump.find("literal 3u : uint"), std::string::npos) << dump;
}

TEST(Semantics, OperatorTableFamilies) {
  // The families listed below add up to 390 of the 577 entries; operators left out of the list,
  // such as kBitAnd, are not counted here.
  EXPECT_EQ(OperatorTable().size(), 577u);
  auto count = [](Operator op) {
    int n = 0;
    // Adding the bool comparison to n counts one for each entry of the operator.
    for (const auto &entry : OperatorTable()) n += entry.op == op;
    return n;
  };
  const struct {
    Operator op;
    int entries;
  } families[] = {
      {Operator::kAssign, 16},
      {Operator::kEqual, 16},
      {Operator::kQuestion, 16},
      {Operator::kNot, 1},
      {Operator::kLess, 3},
      {Operator::kBitNot, 8},
      {Operator::kLeftShiftAssign, 8},
      {Operator::kModulo, 14},
      {Operator::kModuloAssign, 14},
      {Operator::kMinus, 11},
      {Operator::kPlus, 4},
      {Operator::kPostIncrement, 15},
      {Operator::kAdd, 39},
      {Operator::kSubtract, 39},
      {Operator::kMultiply, 42},
      {Operator::kDivide, 36},
      {Operator::kAddAssign, 27},
      {Operator::kDivideAssign, 27},
      {Operator::kMultiplyAssign, 30},
      {Operator::kIndex, 24},
  };
  // OperatorSpelling names the operator whose count is off.
  for (const auto &family : families) EXPECT_EQ(count(family.op), family.entries) << OperatorSpelling(family.op);

  // m3 is built with a true third argument, and indexing it at 243 yields f3; i2 is a
  // two-component int vector and v is void.
  const Type f = Type::Basic(BaseType::kFloat), f3 = Type::Basic(BaseType::kFloat, 3),
             m3 = Type::Basic(BaseType::kFloat, 3, true), i2 = Type::Basic(BaseType::kInt, 2),
             i = Type::Basic(BaseType::kInt), u = Type::Basic(BaseType::kUint), b = Type::Basic(BaseType::kBool),
             v = Type::Basic(BaseType::kVoid);
  // f3 * m3 gives f3 but m3 * f3 matches nothing, so vectors must stand on the left of matrices. A
  // scalar may multiply a matrix on the left, but a matrix divides by a scalar only with the
  // scalar on the right.
  EXPECT_EQ(FindOperator(Operator::kMultiply, f3, m3)->result, f3);
  // FindOperator returns nullptr when no entry matches; ->result is read only where an entry is
  // expected.
  EXPECT_EQ(FindOperator(Operator::kMultiply, m3, f3), nullptr);
  EXPECT_EQ(FindOperator(Operator::kMultiply, f, m3)->result, m3);
  EXPECT_EQ(FindOperator(Operator::kDivide, m3, f)->result, m3);
  EXPECT_EQ(FindOperator(Operator::kDivide, f, m3), nullptr);
  // Modulo takes a vector and a scalar only in that order. Int and float are never mixed, <
  // rejects float3 while == on float3 gives bool, and & rejects floats.
  EXPECT_EQ(FindOperator(Operator::kModulo, i2, i)->result, i2);
  EXPECT_EQ(FindOperator(Operator::kModulo, i, i2), nullptr);
  EXPECT_EQ(FindOperator(Operator::kAdd, i, f), nullptr);
  EXPECT_EQ(FindOperator(Operator::kIndex, m3, u)->result, f3);
  EXPECT_EQ(FindOperator(Operator::kLess, f3, f3), nullptr);
  EXPECT_EQ(FindOperator(Operator::kEqual, f3, f3)->result, b);
  // No kMinus entry pairs a uint operand with a void second type.
  EXPECT_EQ(FindOperator(Operator::kMinus, Type::Basic(BaseType::kUint), v), nullptr);
  EXPECT_EQ(FindOperator(Operator::kBitAnd, f, f), nullptr);
}

}  // namespace

namespace {

using ZTShaderTest::DistanceFieldDescription;
using ZTShaderTest::kDistanceFieldPixelShader;
using ZTShaderTest::kLitMeshPixelShader;
using ZTShaderTest::kLitMeshVertexShader;
using ZTShaderTest::kSpritePixelShader;
using ZTShaderTest::kSpriteVertexShader;
using ZTShaderTest::LitMeshDescription;
using ZTShaderTest::RayTracingDescription;

// Each known-good shader with its own description must log nothing for both GLSL31 and SPIR-V.
TEST(Semantics, CorrectShadersCheckWithoutAnyMessage) {
  const struct {
    const char *name;
    ShaderDescription description;
    ShaderType type;
    const char *code;
  } shaders[] = {
      {"sprite vertex", SpriteDescription(), kVertexShader, kSpriteVertexShader},
      {"sprite pixel", SpriteDescription(), kPixelShader, kSpritePixelShader},
      {"distance field pixel", DistanceFieldDescription(), kPixelShader, kDistanceFieldPixelShader},
      {"lit mesh vertex", LitMeshDescription(), kVertexShader, kLitMeshVertexShader},
      {"lit mesh pixel", LitMeshDescription(), kPixelShader, kLitMeshPixelShader},
      {"ray generation", RayTracingDescription(), kRayGenerationShader, ZTShaderTest::kRayGenerationCode},
      {"ray closest hit", RayTracingDescription(), kRayClosestHitShader, ZTShaderTest::kRayClosestHitCode},
      {"ray miss", RayTracingDescription(), kRayMissShader, ZTShaderTest::kRayMissCode},
  };
  // The inner loop repeats every shader once per target, so a failure message names the shader but
  // not the target.
  for (const auto &shader : shaders)
    for (uint32_t target : {kTargetGLSL31, kTargetSPIRV})
      EXPECT_EQ(Check(shader.description, shader.type, shader.code, target), "") << shader.name;
}

TEST(Semantics, RayTracingChecks) {
  const ShaderDescription d = RayTracingDescription();
  const Case cases[] = {
      {"index buffers only through loadIndices", kRayClosestHitShader,
       "void main()\n{\n  uint3 a = buffers.indices;\n  ray_payloads.color = float4(1.0, 1.0, 1.0, 1.0);\n}\n",
       "test.ztsl(3:13) error: buffers of type 'INDEX' must be accessed via loadIndices() only.\n"},
      {"loadIndices needs an index buffer", kRayClosestHitShader,
       "void main()\n{\n  uint3 a = loadIndices(buffers.normals, 0);\n}\n",
       "test.ztsl(3:13) error: the first argument of loadIndices() must be a buffer of type 'INDEX'.\n"},
      {"trace payload must be a literal", kRayGenerationShader,
       "void main()\n{\n  int slot = 0;\n  trace(0, float3(0.0, 0.0, 0.0), float3(0.0, 0.0, 1.0), 0.0, 1.0, "
       "slot);\n}\n",
       "test.ztsl(4:68) error: the last argument of trace() must be a literal.\n"},
      {"objectSpaceToWorld belongs to hit shaders", kRayMissShader,
       "void main()\n{\n  float3 w = objectSpaceToWorld(float3(0.0, 0.0, 0.0));\n}\n",
       "test.ztsl(3:14) error: undeclared function 'objectSpaceToWorld'.\n"},
      {"no discard", kRayMissShader, "void main()\n{\n  discard;\n}\n",
       "test.ztsl(3:3) error: expression is only allowed in pixel shader.\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(Check(d, c.type, c.code), c.log) << c.family;

  ShaderDescription bad = d;
  // A default-constructed ValueType shows as '<error>'. The bad payload is reported at 0:0 even
  // though the miss shader itself is correct.
  bad.ray_payloads.push_back({"broken", ValueType{}, 1, false});
  EXPECT_EQ(Check(bad, kRayMissShader, ZTShaderTest::kRayMissCode),
            "test.ztsl(0:0) error: can not declare ray payload variable 'broken' as its type '<error>' is invalid.\n");
}

}  // namespace
