// The rows of the translation differential tests: small pixel shaders with
// hand-written expected values, shared by the OpenGL and Vulkan runners.
#include "differential_cases.h"

#include "shader_test_support.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"

namespace ZTShaderTest {

using namespace ShaderTool;

namespace {

// Bit-wise operators need GLSL 1.30 / ESSL 3.00 or a Direct3D 10 class target.
const uint32_t kBitwiseTargets = kTargetGLSL31 | kTargetESSL30 | kTargetHLSL11 | kTargetSPIRV;
// The rows that sample run only on OpenGL, where the test binds a texture.
const uint32_t kGLTargets = kTargetGLSL21 | kTargetGLSL31 | kTargetESSL20 | kTargetESSL30;
// The OpenGL set without ESSL 2.0. Rows that pick a level, pass gradients or add an offset run
// only on these targets.
const uint32_t kLodTargets = kTargetGLSL21 | kTargetGLSL31 | kTargetESSL30;
// Vulkan promises 128 bytes of push constants. The vertex stage's matrix
// takes the first 64 and the pixel transform the next 64, so the pixel
// constants declared after it lie beyond what a Vulkan device must offer.
const uint32_t kWithin128PushConstantBytes = kTargetAll & ~kTargetSPIRV;

// clang-format off
const std::vector<DifferentialCase> kCases = {
  {"precedence", "output.color = float4(2.0 + 3.0 * 4.0 - 8.0 / 2.0, (2.0 + 3.0) * 4.0, 1.0 - 2.0 - 3.0, 16.0 / 4.0 / 2.0);",
   {10, 20, -4, 2}},
  {"swizzle writes", "float4 v = float4(1.0, 2.0, 3.0, 4.0); v.wx = float2(9.0, 8.0); v.yz = v.zy; output.color = v;",
   {8, 3, 2, 9}},
  {"remainder of negatives", "int a = -7; output.color = float4(float(a % 3), float(7 % -3), float(-7 % -3), float(7 % 3));",
   {-1, 1, -1, 1}},
  {"remainder of a vector by a scalar", "int3 r = int3(7, -7, 8) % 3; output.color = float4(float(r.x), float(r.y), float(r.z), 0.0);",
   {1, -1, 2, 0}},
  {"remainder assignment evaluates its target once",
   "int4 v = int4(10, 11, 12, 13); int i = 0; v[i++] %= 3; output.color = float4(float(v.x), float(v.y), float(i), 0.0);",
   {1, 11, 1, 0}},
  {"remainder with a call", "int n = 5; output.color = float4(float(Twice(n) % 4), float(-Twice(n) % 4), 0.0, 0.0);",
   {2, -2, 0, 0}},
  {"division of negatives", "int a = -7; output.color = float4(float(a / 2), float(7 / -2), -7.0 / 2.0, 0.0);",
   {-3, -3, -3.5f, 0}},
  {"casts", "output.color = float4(float(int(2.7)), float(int(-2.7)), float(3), bool(5) ? 1.0 : 0.0);",
   {2, -2, 3, 1}},
  {"frac rsqrt lerp", "output.color = float4(frac(2.25), frac(-0.25), rsqrt(4.0), lerp(2.0, 4.0, 0.25));",
   {0.25f, 0.75f, 0.5f, 2.5f}},
  {"saturate", "output.color = float4(saturate(1.5), saturate(-0.5), saturate(0.25), saturate(float2(2.0, 0.5)).y);",
   {1, 0, 0.25f, 0.5f}},
  {"atan2", "output.color = float4(atan2(1.0, 1.0), atan2(1.0, -1.0), atan2(-1.0, -1.0), 0.0);",
   {0.7853982f, 2.3561945f, -2.3561945f, 0}},
  {"sincos", "float s; float c; sincos(0.5, s, c); output.color = float4(s, c, 0.0, 0.0);",
   {0.4794255f, 0.8775826f, 0, 0}},
  {"step", "output.color = float4(step(0.5, 0.4), step(0.5, 0.5), step(float2(1.0, 2.0), float2(1.5, 1.5)));",
   {0, 1, 1, 0}},
  {"all and any", "int2 f = int2(1, 0); output.color = float4(all(f) ? 1.0 : 0.0, any(f) ? 1.0 : 0.0, all(int3(1, 2, 3)) ? 1.0 : 0.0, any(int2(0, 0)) ? 1.0 : 0.0);",
   {0, 1, 1, 0}},
  {"vector times constructed matrix", "float2 v = float2(1.0, 2.0) * float2x2(1.0, 2.0, 3.0, 4.0); output.color = float4(v, 0.0, 0.0);",
   {5, 11, 0, 0}},
  {"vector times constant matrix uploaded row by row",
   "output.color = float4(1.0, 2.0, 3.0, 1.0) * constants.transform;", {1, 4, 6, 1}},
  {"matrix times matrix",
   "float2x2 p = float2x2(1.0, 2.0, 3.0, 4.0) * float2x2(0.0, 1.0, 1.0, 0.0); output.color = float4(p[0], p[1]);",
   {3, 4, 1, 2}},
  {"matrix product assignments",
   "float2 v = float2(1.0, 2.0); v *= float2x2(1.0, 2.0, 3.0, 4.0); float2x2 m = float2x2(1.0, 2.0, 3.0, 4.0);"
   " m *= float2x2(0.0, 1.0, 1.0, 0.0); output.color = float4(v, m[0].x, m[1][0]);", {5, 11, 3, 1}},
  {"matrix element writes and constant rows",
   "float2x2 m = float2x2(1.0, 2.0, 3.0, 4.0); m[1][0] = 5.0; float2 r = float2(1.0, 2.0) * m;"
   " output.color = float4(r, m[0][1], constants.transform[2].x);", {5, 13, 2, 1}},
  // The same operations on values known only when the pixel runs, so that no
  // compiler folds them: input.color is (0.25, 0.5, 0.75, 1).
  {"swizzles of run-time values", "float4 v = input.color; v.wx = v.yz; v.yz = v.zy; output.color = v;",
   {0.75f, 0.75f, 0.5f, 0.5f}},
  {"remainders of run-time values",
   "int n = int(input.color.w); int a = -7 * n; int b = 3 * n; int3 r = int3(7, -7, 8) * n % b;"
   " output.color = float4(float(a % b), float((7 * n) % -b), float(a % 3), float(r.x + 10 * r.y + 100 * r.z));",
   {-1, 1, -1, 191}},
  {"casts of run-time values",
   "float one = input.color.w; output.color = float4(float(int(2.7 * one)), float(int(-2.7 * one)),"
   " float(int(-7.0 * one) / 2), bool(one - 1.0) ? 1.0 : 0.0);", {2, -2, -3, 0}},
  {"matrices of run-time values",
   "float2x2 m = float2x2(input.color.x * 4.0, 2.0, 3.0, 4.0 * input.color.w);"
   " float2 v = float2(1.0, input.color.y * 4.0) * m; float2x2 p = m * float2x2(0.0, input.color.w, 1.0, 0.0);"
   " output.color = float4(v, p[0].x, p[1].x);", {5, 11, 3, 1}},
  {"loops with break and continue",
   "float sum = 0.0; for (int i = 0; i < 10; ++i) { if (i == 8) break; if (i % 2 == 1) continue; sum += float(i); }"
   " int n = 0; while (n < 5) { n++; } int m = 3; do { m--; } while (m > 0);"
   " output.color = float4(sum, float(n), float(m), 0.0);", {12, 5, 0, 0}},
  {"structs", "Pair p = MakePair(2.0); p.second.y += 1.0; output.color = float4(p.first, p.second, 0.0);",
   {2, 3, 5, 0}},
  {"globals and constants", "output.color = float4(kScale, global_value, constants.tint.yz);", {3, 7, 0.5f, 0.25f},
   kWithin128PushConstantBytes},
  {"constant arrays", "output.color = constants.palette[1] + float4(constants.palette[0].x);", {1.5f, 2.5f, 3.5f, 4.5f},
   kWithin128PushConstantBytes},
  {"conditional and unary operators",
   "float a = 2.0; float b = -(-a); int i = 3; int j = i++ + ++i; int k = -i; output.color = float4(b, float(j), float(k), a > 1.0 ? 1.0 : 0.0);",
   {2, 8, -5, 1}},
  {"compound assignments",
   "float4 v = float4(1.0); v *= 2.0; v.x += 3.0; v.y -= 1.0; v.z /= 4.0; int n = 7; n *= 2; n -= 4; n /= 3;"
   " output.color = float4(v.xyz, float(n));", {5, 1, 0.5f, 3}},
  {"position origin at the top left", "output.color = float4(input.position.xy, 0.0, 1.0);", {0.5f, 3.5f, 0, 1},
   kTargetAll, false, 0, 0},
  {"position of another pixel", "output.color = float4(input.position.xy, 0.0, 1.0);", {2.5f, 2.5f, 0, 1},
   kTargetAll, false, 2, 1},
  {"front face", "output.color = float4(input.face_direction, input.is_front_facing ? 1.0 : 0.0, 0.0, 0.0);",
   {1, 1, 0, 0}},
  {"back face", "output.color = float4(input.face_direction, input.is_front_facing ? 1.0 : 0.0, 0.0, 0.0);",
   {-1, 0, 0, 0}, kTargetAll, true},
  {"sampling", "output.color = sampleTexture(texture.diffuse, float2(0.5, 0.5));", {1, 0, 0, 1}, kGLTargets},
  {"sampling a chosen level", "output.color = sampleTextureLod(texture.diffuse, float2(0.5, 0.5), 1.0);", {0, 1, 0, 1},
   kLodTargets},
  {"sampling level two", "output.color = sampleTextureLod(texture.diffuse, float2(0.5, 0.5), 2.0);", {0, 0, 1, 1},
   kLodTargets},
  {"sampling with gradients",
   "output.color = sampleTextureGrad(texture.diffuse, float2(0.5, 0.5), float2(0.5, 0.0), float2(0.0, 0.5));",
   {0, 1, 0, 1}, kLodTargets},
  {"sampling a level with an offset",
   "output.color = sampleTextureLodOffset(texture.diffuse, float2(0.5, 0.5), 1.0, int2(1, 0));", {0, 1, 0, 1},
   kLodTargets},
  {"discard", "if (input.texture_coordinate.x >= 0.0) discard; output.color = float4(9.0);", {0.25f, 0.5f, 0.75f, 1}},
  {"a branch per target",
   "#if _TARGET == _TARGET_GLSL31 || _TARGET == _TARGET_ESSL30\n"
   "  float value = float(6 & 3);\n#else\n  float value = 2.0;\n#endif\n  output.color = float4(value);",
   {2, 2, 2, 2}},
  {"bitwise operators", "output.color = float4(float(12 & 10), float(12 | 3), float(5 ^ 1), float(1 << 3));",
   {8, 15, 4, 8}, kBitwiseTargets},
  {"reserved names", "float filter = 2.0; float lowp = 3.0; output.color = float4(filter, lowp, mix(filter, lowp), 0.0);",
   {2, 3, 5, 0}},
  {"interpolated inputs", "output.color = input.color + float4(input.texture_coordinate, 0.0, 0.0) * 0.0;",
   {0.25f, 0.5f, 0.75f, 1}},
};
// clang-format on

const char *const kHelpers = R"(
struct Pair
{
  float first;
  float2 second;
};

Pair MakePair(float x)
{
  return Pair(x, float2(x + 1.0, x + 2.0));
}

int Twice(int n)
{
  return n * 2;
}

float mix(float a, float b)
{
  return a + b;
}

const float kScale = 3.0;
float global_value = 7.0;
)";

}  // namespace

// Builds on the sprite description by adding three pixel constants. An array_count of 0 marks a
// single value and 2 marks a two-entry array, so palette holds two float4 while transform and tint
// hold one value each.
ShaderDescription DifferentialDescription() {
  ShaderDescription d = ZTShaderTest::SpriteDescription();
  // The description version is set explicitly rather than left at the sprite's.
  d.version = ShaderXmlVersion(2, 3);
  auto constant = [](const char *name, const char *type, int count) {
    ShaderConstant c;
    c.name = name;
    c.type = ParseValueType(type, false, false);
    c.array_count = count;
    return c;
  };
  // The declaration order here fixes the order in which the translator lays these constants out
  // after the vertex stage's world_view_proj. On Vulkan that layout is why the tint and palette
  // rows leave out SPIRV.
  d.pixel_constants = {constant("transform", "FLOAT4X4", 0), constant("tint", "FLOAT4", 0),
                       constant("palette", "FLOAT4", 2)};
  return d;
}

// Writes all three outputs the pixel cases read. The position is transformed by world_view_proj,
// which the runners supply through DifferentialConstants::Find under the name
// _const_world_view_proj.
const char *const kDifferentialVertexCode = R"(
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
}
)";

// Returns the file-scope table by reference, so the runners can keep the reference and iterate it
// for as long as the program runs.
const std::vector<DifferentialCase> &DifferentialCases() { return kCases; }

// Translates one case for exactly one target with a fresh translator each call, so cases never
// share state. On failure only `log` is written; on success only `vertex` and `pixel` are.
bool TranslateDifferentialCase(const DifferentialCase &c, uint32_t target, std::string &vertex, std::string &pixel,
                               std::string &log) {
  ShaderTranslation tool;
  tool.description = DifferentialDescription();
  // The helper definitions are put in front of the case body in the same source, so a row can call
  // MakePair, Twice and mix and read kScale and global_value. A row's code can also define its own
  // names or preprocessor branches inside main.
  tool.description.sources = {Source(kVertexShader, kDifferentialVertexCode),
                              Source(kPixelShader, std::string(kHelpers) + "void main()\n{\n" + c.code + "\n}\n")};
  TranslationRequest request;
  request.targets = target;
  request.description_read = true;
  request.compile_binary = false;  // Direct3D and Vulkan targets: their text
  // The file name is only passed to the driver as a name; the description and sources set above
  // are what get translated.
  if (!tool.TranslateShaderXml("differential.xml", request)) {
    log = tool.log.Text();
    return false;
  }
  // Only the one requested target was translated, so its code set is the only one to read.
  const ShaderCodeSet &code = tool.TargetCode(target);
  // Slot 0 holds the vertex stage and slot 1 the pixel stage. Each is read as a C string, so the
  // text ends at the first zero byte.
  vertex = reinterpret_cast<const char *>(code.code[0].data());
  pixel = reinterpret_cast<const char *>(code.code[1].data());
  return true;
}

// Maps a uniform name as it appears in translated code, with its _const_ prefix, to the host
// values the runner uploads. Example: "_const_palette" sets bytes to the size of the whole
// two-entry palette array and returns palette.
const float *DifferentialConstants::Find(const std::string &name, size_t &bytes) const {
  struct Entry {
    const char *name;
    const float *value;
    size_t bytes;
  };
  // sizeof on each array member gives the byte size of the whole array, not of one element, so
  // callers can upload every entry in a single copy.
  const Entry entries[] = {{"_const_world_view_proj", world_view_proj, sizeof world_view_proj},
                           {"_const_transform", transform, sizeof transform},
                           {"_const_tint", tint, sizeof tint},
                           {"_const_palette", palette, sizeof palette},
                           {"_const_viewport_dimensions", viewport_dimensions, sizeof viewport_dimensions}};
  // A linear search by exact, case-sensitive name. The first entry whose name matches wins.
  for (const Entry &e : entries) {
    if (name == e.name) {
      bytes = e.bytes;
      return e.value;
    }
  }
  // An unknown name returns null and leaves `bytes` unchanged, so callers must check the pointer
  // before they use `bytes`.
  return nullptr;
}

}  // namespace ZTShaderTest
