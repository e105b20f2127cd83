// The HLSL, PSSL and Vulkan GLSL translators: the spellings each target
// needs where they differ from the GLSL family, what each refuses, and the
// ray tracing stages that no compiler on this machine can check for HLSL12.
#include <gtest/gtest.h>

#include <regex>

#include "shader_test_support.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"
#include "test_shaders.h"

namespace {

using namespace ShaderTool;
using ZTShaderTest::Source;

// Returns the translated text of one stage for one target, or an empty string when the driver
// stored nothing there. The bytes are read as a C string, so this relies on the stored code ending
// in a zero byte.
std::string Text(const ShaderTranslation &tool, uint32_t target, ShaderType type) {
  // The code set is indexed by the stage type, so a stage the run never produced comes back as an
  // empty entry.
  const auto &entry = tool.TargetCode(target).code[type];
  return entry.empty() ? std::string() : std::string(reinterpret_cast<const char *>(entry.data()));
}

// The driver as `ztsl translate` runs it: binary targets give their text.
struct Translated {
  // Copies the description and then moves in the given sources, so only these sources are
  // translated, whatever sources the description held. Every request is built fresh, and only the
  // listed targets are translated.
  Translated(const ShaderDescription &description, std::vector<ShaderSource> sources, uint32_t targets,
             uint32_t level = 0, bool compile_binary = false) {
    tool.description = description;
    tool.description.sources = std::move(sources);
    TranslationRequest request;
    request.targets = targets;
    request.level = level;
    // Left false, Direct3D and Vulkan targets yield only their translated text, so no shader
    // compiler has to be installed. BinaryTargetsNeedACompilerAtRunTime is the one place that
    // raises it.
    request.compile_binary = compile_binary;
    request.description_read = true;
    // The path is only handed to the driver as a name; the description and sources set above are
    // what get translated. A false result still leaves the log, and any target that did succeed
    // still has its code.
    ok = tool.TranslateShaderXml("shaders/test.xml", request);
  }
  // Reads the stored code through Text, so a stage that was not emitted yields an empty string
  // rather than an error.
  std::string Code(uint32_t target, ShaderType type) const { return Text(tool, target, type); }
  std::string Log() const { return tool.log.Text(); }
  // Public so that tests can query FailedTargets and other driver state directly, beyond what Code
  // and Log expose.
  ShaderTranslation tool;
  bool ok = false;
};

// Wraps each body in its own void main and passes both stages on to Translated. The description
// defaults to the sprite one, whose inputs, outputs and diffuse texture the bodies in kEmitCases
// refer to.
Translated Pair(const std::string &vertex_body, const std::string &pixel_body, uint32_t targets,
                ShaderDescription description = ZTShaderTest::SpriteDescription(), uint32_t level = 0) {
  // Bodies are pasted in as they are, so a body must be a run of statements that is valid inside
  // main.
  auto main = [](const std::string &body) { return "void main()\n{\n" + body + "\n}\n"; };
  return Translated(description, {Source(kVertexShader, main(vertex_body)), Source(kPixelShader, main(pixel_body))},
                    targets, level);
}

// Writes every output the sprite description declares, so rows that only care about the pixel
// stage can reuse it as their vertex stage.
const char *const kSpriteVertexBody =
    "output.position = input.position * constants.world_view_proj; output.color = input.color;"
    " output.texture_coordinate = input.texture_coordinate;";

// A plain substring test. Expected pieces carry their tabs and newlines, so a row can pin down the
// exact layout of the emitted code.
bool Has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

// One row of the table-driven emit test. The translation runs only for `target`, and `expected`
// must occur somewhere in the text that `where` and `fails` select.
struct EmitCase {
  const char *name;
  const char *vertex;  // vertex main body; null: the sprite's
  const char *pixel;   // pixel main body
  uint32_t target;
  ShaderType where;      // the code that holds `expected`
  const char *expected;  // a piece of that code, or of the log when `fails`
  // When true, the whole run must fail and `where` is ignored, because the error text is looked
  // for in the log instead.
  bool fails = false;
  // Forwarded to the request's level. Rows use 1 for a level that accepts shifts and 2 for the one
  // the log names 'HLSL11_LOW'.
  uint32_t level = 0;
};

const uint32_t kHLSL = kTargetHLSL9 | kTargetHLSL11 | kTargetHLSL12 | kTargetPSSL;

// clang-format off
const EmitCase kEmitCases[] = {
  // The stage structs and the static input and output.
  {"HLSL9 face direction", nullptr, "output.color = input.color * input.face_direction;", kTargetHLSL9, kPixelShader,
   "struct PixelInput\n{\n\tfloat2 position : VPOS;\n\tfloat4 color : COLOR0;\n"
   "\tfloat2 texture_coordinate : TEXCOORD0;\n\tfloat _facing : VFACE;\n};\n"},
  {"Direct3D 9 pixel position", nullptr, "output.color = input.position;", kTargetHLSL9, kPixelShader,
   "output.color = float4(input.position + 0.5f, 0.0f, 1.0f);"},
  {"HLSL11 front face", nullptr, "output.color = input.is_front_facing ? input.color : float4(0.0);", kTargetHLSL11,
   kPixelShader, "\tbool _facing : SV_IsFrontFace;\n"},
  {"vertex input struct", nullptr, "output.color = input.color;", kTargetHLSL11, kVertexShader,
   "struct VertexInput\n{\n\tfloat4 position : POSITION;\n\tfloat4 color : COLOR;\n"
   "\tfloat2 texture_coordinate : TEXCOORD0;\n};\n"},
  {"entry point", nullptr, "output.color = input.color;", kTargetHLSL11, kPixelShader,
   "static PixelInput input;\nstatic PixelOutput output;\n\n"},
  {"entry point fills input and returns output", nullptr, "output.color = input.color;", kTargetHLSL11, kPixelShader,
   "PixelOutput main(PixelInput _input)\n{\n\tinput = _input;\n\toutput.color = input.color;\n\treturn output;\n}\n"},
  {"pixel output semantic", nullptr, "output.color = input.color;", kTargetHLSL9, kPixelShader,
   "\tfloat4 color : COLOR0;\n"},
  {"PSSL semantics", nullptr, "output.color = input.color;", kTargetPSSL, kPixelShader,
   "\tfloat4 position : S_POSITION;\n"},
  {"PSSL colour swizzle", nullptr, "output.color = input.color;", kTargetPSSL, kVertexShader,
   "output.color = input.color\n\n#if defined(__PROSPERO__)\n\n.bgra\n\n#endif\n\n;"},
  {"instance index", "output.position = input.position * float(input.instance_id); output.color = input.color;"
   " output.texture_coordinate = input.texture_coordinate;", "output.color = input.color;", kTargetHLSL11,
   kVertexShader, "\tuint _instance_id : SV_InstanceID;\n"},
  {"no instance index in Direct3D 9", "output.position = input.position * float(input.instance_id);"
   " output.color = input.color; output.texture_coordinate = input.texture_coordinate;",
   "output.color = input.color;", kTargetHLSL9, kVertexShader, "Error: 'input.instance_id' is not supported.\n", true},
  // Constants and textures.
  {"row-major constant buffer", nullptr, "output.color = input.color;", kTargetHLSL11, kVertexShader,
   "cbuffer ConstantsVertex : register(b0)\n{\n\trow_major float4x4 _const_world_view_proj;\n};\n"},
  {"PSSL constant buffer", nullptr, "output.color = input.color;", kTargetPSSL, kVertexShader,
   "ConstantBuffer ConstantsVertex : register(b0)\n"},
  {"HLSL12 registers", nullptr, "output.color = input.color;", kTargetHLSL12, kPixelShader,
   "Texture2D _tex_diffuse : register(t0, space0);\nSamplerState _smp_diffuse : register(s0, space0);\n"},
  {"HLSL12 root signature", nullptr, "output.color = input.color;", kTargetHLSL12, kVertexShader,
   "#if defined(__XBOX_ONE) || defined(__XBOX_SCARLETT)\n\n[RootSignature(ROOT_SIGNATURE)]\n\n#endif\n\n"
   "VertexOutput main("},
  {"Direct3D 9 sampler", nullptr, "output.color = sampleTexture(texture.diffuse, input.texture_coordinate);",
   kTargetHLSL9, kPixelShader, "sampler _tex_diffuse : register(s0);\n"},
  {"Direct3D 9 level sampling", nullptr,
   "output.color = sampleTextureLod(texture.diffuse, input.texture_coordinate, 2.0);", kTargetHLSL9, kPixelShader,
   "tex2Dlod(_tex_diffuse, float4(input.texture_coordinate, 0.0f, 2.0f))"},
  {"Direct3D 9 offset sampling", nullptr,
   "output.color = sampleTextureLodOffset(texture.diffuse, input.texture_coordinate, 0.0, int2(1, -1));",
   kTargetHLSL9, kPixelShader,
   "tex2Dlod(_tex_diffuse, float4((input.texture_coordinate) + (float2)(int2(1, -1)) * "
   "_const_reciprocal_texture_dimensions_diffuse, 0.0f, 0.0f))"},
  {"sampling methods", nullptr,
   "output.color = sampleTextureGrad(texture.diffuse, input.texture_coordinate, float2(0.1), float2(0.1));",
   kTargetHLSL11, kPixelShader,
   "_tex_diffuse.SampleGrad(_smp_diffuse, input.texture_coordinate, ((float2)(0.1f)), ((float2)(0.1f)))"},
  {"PSSL sampling methods", nullptr,
   "output.color = sampleTextureLod(texture.diffuse, input.texture_coordinate, 1.0);", kTargetPSSL, kPixelShader,
   "_tex_diffuse.SampleLOD(_smp_diffuse, input.texture_coordinate, 1.0f)"},
  {"PSSL all", nullptr, "output.color = all(int2(1, 0)) ? input.color : float4(0.0);", kTargetPSSL, kPixelShader,
   "all((bool2)(int2(1, 0)))"},
  // Expressions.
  {"vector times matrix", nullptr, "output.color = input.color;", kTargetHLSL9, kVertexShader,
   "output.position = mul(_const_world_view_proj, input.position);"},
  {"matrix products reverse", nullptr,
   "float2x2 a = float2x2(1.0, 2.0, 3.0, 4.0); float2 v = float2(1.0, 0.0); v *= a; float2x2 b = a * a;"
   " output.color = float4(v, (v * a).x, b[0].y);",
   kTargetHLSL11, kPixelShader, "v = mul(a, v);\n\tfloat2x2 b = mul(a, a);"},
  {"diagonal matrix", nullptr, "float3x3 m = float3x3(2.0); output.color = float4(m[0], 1.0);", kTargetHLSL11,
   kPixelShader, "float3x3 _zt_float3x3(float s)\n{\n\treturn float3x3(s, 0.0f, 0.0f, 0.0f, s, 0.0f, 0.0f, 0.0f, s);"},
  {"scalar fill is a cast", nullptr, "output.color = float4(0.5);", kTargetPSSL, kPixelShader,
   "output.color = ((float4)(0.5f));"},
  {"whole-vector comparison", nullptr,
   "output.color = input.color.xy == float2(0.0, 1.0) ? input.color : float4(1.0);", kTargetHLSL11, kPixelShader,
   "all(input.color.xy == float2(0.0f, 1.0f))"},
  {"remainder truncates through the division", nullptr, "int a = -7 % 3; output.color = float4(float(a));",
   kTargetHLSL11, kPixelShader, "int a = ((-7) - 3 * ((-7) / 3));"},
  {"remainder assignment evaluates its operands once", nullptr,
   "int4 v = int4(10); int i = 0; v[i++] %= 3; output.color = float4(v);", kTargetPSSL, kPixelShader,
   "_zt_rem_assign(v[i++], 3);"},
  {"unsigned remainder stays", nullptr, "uint a = 7u % 3u; output.color = float4(float(a));", kTargetHLSL12,
   kPixelShader, "uint a = 7u % 3u;"},
  {"no bitwise in Direct3D 9", nullptr, "int a = 6 & 3; output.color = float4(float(a));", kTargetHLSL9,
   kPixelShader, "Error: bit-wise operations are not supported.\n", true},
  {"no shift at the low level", nullptr, "int a = 1 << 2; output.color = float4(float(a));", kTargetHLSL11,
   kPixelShader, "Error: bit-wise operations are not supported in level 'HLSL11_LOW'.\n", true, 2},
  {"shift at the default level", nullptr, "int a = 1 << 2; output.color = float4(float(a));", kTargetHLSL11,
   kPixelShader, "int a = 1 << 2;", false, 1},
  {"unsigned HLSL", nullptr, "uint a = 3u; output.color = float4(float(a));", kTargetHLSL11, kPixelShader,
   "uint a = 3u;"},
  {"reserved names", nullptr, "float4 matrix = input.color; float line = 1.0; output.color = matrix * line;",
   kTargetHLSL11, kPixelShader, "float4 _matrix = input.color;\n\tfloat _line = 1.0f;"},
  // Vulkan GLSL.
  {"unsigned Vulkan", nullptr, "uint a = 3u; output.color = float4(float(a));", kTargetSPIRV, kPixelShader,
   "uint a = 3u;"},
  {"Vulkan position", nullptr, "output.color = input.position;", kTargetSPIRV, kPixelShader,
   "_out_color = gl_FragCoord;"},
  {"Vulkan instance index", "output.position = input.position * float(input.instance_id); output.color = input.color;"
   " output.texture_coordinate = input.texture_coordinate;", "output.color = input.color;", kTargetSPIRV,
   kVertexShader, "float(gl_InstanceIndex)"},
  {"Vulkan push constants", nullptr, "output.color = input.color;", kTargetSPIRV, kVertexShader,
   "layout(push_constant) uniform Uniforms\n{\n\tlayout(offset = 0) mat4 _const_world_view_proj;\n};\n"},
  {"Vulkan locations", nullptr, "output.color = input.color;", kTargetSPIRV, kPixelShader,
   "layout(location = 1) in vec4 _vary_color;\nlayout(location = 2) in vec2 _vary_texture_coordinate;\n"},
  {"Vulkan texture", nullptr, "output.color = input.color;", kTargetSPIRV, kPixelShader,
   "layout(set = 0, binding = 0) uniform sampler2D _tex_diffuse;\n"},
};
// clang-format on

TEST(BinaryTranslators, EmitEachTargetsSpelling) {
  // Each row gets its own translation, so one row's output or log can never satisfy another row.
  // Failures print the row's name together with the log.
  for (const EmitCase &c : kEmitCases) {
    // A null vertex body falls back to the sprite's. Only the instance-index rows supply their
    // own, because they need the vertex stage to read input.instance_id.
    Translated run =
        Pair(c.vertex ? c.vertex : kSpriteVertexBody, c.pixel, c.target, ZTShaderTest::SpriteDescription(), c.level);
    // Checks in both directions: a row meant to fail must not succeed, and any other row must
    // translate cleanly.
    EXPECT_EQ(run.ok, !c.fails) << c.name << "\n" << run.Log();
    // A failing row has no code worth searching, so its expected error is looked for in the log.
    const std::string where = c.fails ? run.Log() : run.Code(c.target, c.where);
    EXPECT_TRUE(Has(where, c.expected)) << c.name << ":\n" << where << "\n" << run.Log();
  }
}

// The vertex and pixel stages share a single push-constant block. The pixel stage's constants
// continue at the offset where the vertex stage's constants end, instead of starting again at 0.
TEST(BinaryTranslators, ThePixelStagesPushConstantsFollowTheVertexStages) {
  ShaderDescription d = ZTShaderTest::LitMeshDescription();
  Translated run(d,
                 {Source(kVertexShader, ZTShaderTest::kLitMeshVertexShader),
                  Source(kPixelShader, ZTShaderTest::kLitMeshPixelShader)},
                 kTargetSPIRV);
  ASSERT_TRUE(run.ok) << run.Log();
  // Two 4x4 matrices take 128 bytes; then two arrays of four float4 and one float4.
  EXPECT_TRUE(Has(run.Code(kTargetSPIRV, kVertexShader), "\tlayout(offset = 64) mat4 _const_view_projection;\n"));
  // Each array of four float4 takes 4 × 16 = 64 bytes. The first starts at 128, the second at 128
  // + 64 = 192, and ambient follows at 192 + 64 = 256.
  EXPECT_TRUE(Has(run.Code(kTargetSPIRV, kPixelShader),
                  "\tlayout(offset = 128) vec4 _const_light_directions[4];\n"
                  "\tlayout(offset = 192) vec4 _const_light_colors[4];\n"
                  "\tlayout(offset = 256) vec4 _const_ambient;\n"))
      << run.Code(kTargetSPIRV, kPixelShader);
}

// HLSL has no struct constructors. The translator therefore emits a _zt_make_ function after the
// struct that assigns each argument to a member in declaration order, and it rewrites every
// Pair(...) call into a call to that function.
TEST(BinaryTranslators, StructsGetAConstructorFunction) {
  const std::string pixel =
      "struct Pair { float a; float b; };\n\nvoid main()\n{\n  Pair p = Pair(1.0, 2.0);\n"
      "  output.color = float4(p.a, p.b, 0.0, 1.0);\n}\n";
  Translated run(ZTShaderTest::SpriteDescription(),
                 {Source(kVertexShader, "void main()\n{\n" + std::string(kSpriteVertexBody) + "\n}\n"),
                  Source(kPixelShader, pixel)},
                 kTargetHLSL11);
  ASSERT_TRUE(run.ok) << run.Log();
  const std::string code = run.Code(kTargetHLSL11, kPixelShader);
  // The helper must sit between the struct and main, so that it is declared before main calls it.
  EXPECT_TRUE(Has(code,
                  "struct Pair\n{\n\tfloat a;\n\tfloat b;\n};\n\nPair _zt_make_Pair(float _m0, float _m1)\n{\n"
                  "\tPair _zt_value;\n\t_zt_value.a = _m0;\n\t_zt_value.b = _m1;\n\treturn _zt_value;\n}\n\n"
                  "PixelOutput main("))
      << code;
  EXPECT_TRUE(Has(code, "Pair p = _zt_make_Pair(1.0f, 2.0f);")) << code;
}

// For HLSL9, a declaration inside a loop condition is moved into the loop body. The condition
// becomes `true` for while and is left empty for for, and a test of the declared variable then
// breaks out of the loop.
TEST(BinaryTranslators, DeclarationsLeaveLoopConditions) {
  Translated run = Pair(kSpriteVertexBody,
                        "float s = 0.0; while (bool more = s < 3.0) { s += 1.0; }"
                        " for (int i = 0; bool going = i < 2; i++) s += 1.0; output.color = float4(s);",
                        kTargetHLSL9);
  ASSERT_TRUE(run.ok) << run.Log();
  const std::string code = run.Code(kTargetHLSL9, kPixelShader);
  // The original loop body stays in its own nested block after the break test, so its local names
  // do not clash with the hoisted declaration.
  EXPECT_TRUE(Has(code,
                  "\twhile (true)\n\t{\n\t\tbool more = s < 3.0f;\n\t\tif (!more)\n\t\t{\n\t\t\tbreak;\n\t\t}\n"
                  "\t\t{\n\t\t\ts += 1.0f;\n\t\t}\n\t}\n"))
      << code;
  EXPECT_TRUE(Has(code, "\tfor (int i = 0; ; i++)\n\t{\n\t\tbool going = i < 2;\n\t\tif (!going)\n")) << code;
}

// Marking the pixel texture as a compare texture changes how its sampler is declared for each
// target. All three targets are requested in one run, so this also shows how one target failing
// affects the others.
TEST(BinaryTranslators, CompareSamplingNeedsAComparisonSampler) {
  ShaderDescription d = ZTShaderTest::SpriteDescription();
  d.pixel_textures[0].compare = true;
  Translated run =
      Pair(kSpriteVertexBody,
           "output.color = float4(sampleTextureCompareLodZero(texture.diffuse, input.texture_coordinate, 0.5));",
           kTargetHLSL9 | kTargetHLSL11 | kTargetSPIRV, d);
  // FailedTargets is a bit mask. Only HLSL9 is set, so the other targets' code below was still
  // produced in the same run.
  EXPECT_EQ(run.tool.FailedTargets(), uint32_t(kTargetHLSL9)) << run.Log();
  EXPECT_TRUE(Has(run.Log(), "Error: function 'sampleTextureCompareLodZero' is not supported.\n"));
  // Because the texture compares, its sampler is declared as a comparison sampler instead of a
  // SamplerState.
  EXPECT_TRUE(Has(run.Code(kTargetHLSL11, kPixelShader), "SamplerComparisonState _smp_diffuse : register(s0);\n"));
  EXPECT_TRUE(Has(run.Code(kTargetHLSL11, kPixelShader),
                  "_tex_diffuse.SampleCmpLevelZero(_smp_diffuse, input.texture_coordinate, 0.5f)"));
  // In Vulkan GLSL a compare texture becomes a shadow sampler. The reference value 0.5 is carried
  // as the third coordinate, and level 0.0 is passed explicitly.
  EXPECT_TRUE(Has(run.Code(kTargetSPIRV, kPixelShader), "uniform sampler2DShadow _tex_diffuse;"));
  EXPECT_TRUE(Has(run.Code(kTargetSPIRV, kPixelShader),
                  "textureLod(_tex_diffuse, vec3(_vary_texture_coordinate, 0.5f), 0.0f)"));
}

// The trailing true asks for compiled binaries. SPIRV has no compiler set up, so it fails.
TEST(BinaryTranslators, BinaryTargetsNeedACompilerAtRunTime) {
  auto main = [](const std::string &body) { return "void main()\n{\n" + body + "\n}\n"; };
  Translated run(
      ZTShaderTest::SpriteDescription(),
      {Source(kVertexShader, main(kSpriteVertexBody)), Source(kPixelShader, main("output.color = input.color;"))},
      kTargetHLSL9 | kTargetSPIRV, 0, true);
  // The run as a whole reports failure even though only SPIRV failed.
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(Has(run.Log(),
                  "Error: target 'SPIRV' does not have a compiler set up. If this occurred at runtime, most likely "
                  "the target does not support runtime compilation.\n"));
  EXPECT_EQ(run.tool.FailedTargets(), uint32_t(kTargetSPIRV));
  // HLSL9 is not among the failed targets, and its translated text is still stored.
  EXPECT_TRUE(Has(run.Code(kTargetHLSL9, kPixelShader), "PixelOutput main(PixelInput _input)"));
}

// Ray tracing stages: the sources the front end tests use.
struct RayStage {
  ShaderType type;
  const char *code;
};
const RayStage kRayStages[] = {{kRayGenerationShader, ZTShaderTest::kRayGenerationCode},
                               {kRayClosestHitShader, ZTShaderTest::kRayClosestHitCode},
                               {kRayMissShader, ZTShaderTest::kRayMissCode}};

// Translates a single ray tracing stage on its own, with no vertex or pixel stage beside it, using
// the ray tracing description.
Translated RayRun(ShaderType type, const char *code, uint32_t targets) {
  return Translated(ZTShaderTest::RayTracingDescription(), {Source(type, code)}, targets);
}

TEST(BinaryTranslators, RayTracingStagesInVulkanGlsl) {
  Translated generation = RayRun(kRayGenerationShader, ZTShaderTest::kRayGenerationCode, kTargetSPIRV);
  ASSERT_TRUE(generation.ok) << generation.Log();
  const std::string rgen = generation.Code(kTargetSPIRV, kRayGenerationShader);
  // The extension must be the first line of the output (position 0), not merely appear somewhere
  // in it.
  EXPECT_EQ(rgen.find("#extension GL_NV_ray_tracing : require\n"), 0u) << rgen;
  EXPECT_TRUE(Has(rgen, "vec2(gl_LaunchIDNV.xy) / vec2(gl_LaunchSizeNV.xy)")) << rgen;
  // Payloads are plain variables; a ray generation shader has no incoming one.
  EXPECT_TRUE(Has(rgen, "layout(location = 0) rayPayloadNV vec4 _pay_color;\n")) << rgen;
  // A generation shader writes its outgoing payload as a plain variable; nothing wraps it in a
  // struct.
  EXPECT_TRUE(Has(rgen, "_pay_color = vec4(0.0f, 0.0f, 0.0f, 0.0f);")) << rgen;
  // Compare with the HLSL12 TraceRay call below: the fifth argument is 0 here and 1 there. The ray
  // origin, its extent and its direction are passed as separate arguments.
  EXPECT_TRUE(Has(rgen,
                  "traceNV(_acceleration_structure, uint(1 | 16), 0xFF, 0, 0, 0, origin, 0.001f, "
                  "vec3(0.0f, 0.0f, 1.0f), 100.0f, 0);"))
      << rgen;
  // The launch index is cast to ivec2 before imageStore, because the store needs integer
  // coordinates.
  EXPECT_TRUE(Has(rgen, "imageStore(_img_result, ivec2(ivec2(gl_LaunchIDNV.xy)), _pay_color);")) << rgen;

  Translated hit = RayRun(kRayClosestHitShader, ZTShaderTest::kRayClosestHitCode, kTargetSPIRV);
  ASSERT_TRUE(hit.ok) << hit.Log();
  const std::string rchit = hit.Code(kTargetSPIRV, kRayClosestHitShader);
  EXPECT_TRUE(Has(rchit, "#extension GL_EXT_shader_16bit_storage : require\n")) << rchit;
  EXPECT_TRUE(Has(rchit, "hitAttributeNV vec2 _hit_attribute;\n")) << rchit;
  // In a hit stage the same payload is declared as incoming (rayPayloadInNV) rather than outgoing.
  EXPECT_TRUE(Has(rchit, "layout(location = 0) rayPayloadInNV vec4 _pay_color;\n")) << rchit;
  EXPECT_TRUE(Has(rchit, "(gl_ObjectToWorldNV * vec4(normal, 1.0f))")) << rchit;
  EXPECT_TRUE(Has(rchit, "textureLod(sampler2D(_tex_albedo, _smp_albedo), _hit_attribute, 0.0f)")) << rchit;
  // Index loads read three consecutive entries, starting at the primitive's index times 3.
  EXPECT_TRUE(Has(rchit, "uvec3(_buf_indices.data[(uint(gl_PrimitiveID) * 3u) + 0], ")) << rchit;
}

TEST(BinaryTranslators, RayTracingStagesInHlsl12) {
  Translated generation = RayRun(kRayGenerationShader, ZTShaderTest::kRayGenerationCode, kTargetHLSL12);
  ASSERT_TRUE(generation.ok) << generation.Log();
  // The whole output is compared exactly, so any change to emission order, spacing or register
  // assignment breaks this check. The payload becomes a static instance of a wrapper struct.
  // Buffers sit in space1 starting at t16, and the acceleration structure sits at t0 in space2.
  // TraceRay needs a RayDesc, which is built in its own block.
  EXPECT_EQ(generation.Code(kTargetHLSL12, kRayGenerationShader),
            "#pragma warning(disable : 3078)\n\n\nstruct _Pay_color\n{\n\tfloat4 color;\n};\n\n"
            "static _Pay_color _pay_color;\n\n"
            "ByteAddressBuffer _buf_indices : register(t16, space1);\n"
            "Buffer<float4> _buf_normals : register(t17, space1);\n"
            "RaytracingAccelerationStructure _acceleration_structure : register(t0, space2);\n"
            "RWTexture2D<float4> _img_result : register(u0, space0);\n"
            "Texture2D _tex_albedo : register(t0, space0);\nSamplerState _smp_albedo : register(s0, space0);\n\n"
            "[shader(\"raygeneration\")]\nvoid main()\n{\n"
            "\tfloat2 uv = ((float2)(DispatchRaysIndex().xy)) / ((float2)(DispatchRaysDimensions().xy));\n"
            "\tfloat3 origin = float3(uv * 2.0f - 1.0f, -1.0f);\n"
            "\t_pay_color.color = float4(0.0f, 0.0f, 0.0f, 0.0f);\n"
            "\t{\n\t\tRayDesc _ray_description;\n\t\t_ray_description.Origin = origin;\n"
            "\t\t_ray_description.TMin = 0.001f;\n\t\t_ray_description.Direction = float3(0.0f, 0.0f, 1.0f);\n"
            "\t\t_ray_description.TMax = 100.0f;\n"
            "\t\tTraceRay(_acceleration_structure, (uint)(1 | 16), 0xFF, 0, 1, 0, _ray_description, _pay_color);\n"
            "\t}\n"
            "\t_img_result[(uint2)(((int2)(DispatchRaysIndex().xy)))] = _pay_color.color;\n}\n\n");

  // loadIndices brings its helper once, however often it is called.
  const std::string twice =
      "void main()\n{\n  uint3 a = loadIndices(buffers.indices, input.primitive_id * 3u);\n"
      "  uint3 b = loadIndices(buffers.indices, 0u);\n  ray_payloads.color = float4(float3(a + b), 1.0);\n}\n";
  // The body calls loadIndices twice, so the helper it brings must still be emitted only once.
  Translated hit = RayRun(kRayClosestHitShader, twice.c_str(), kTargetHLSL12);
  ASSERT_TRUE(hit.ok) << hit.Log();
  const std::string rchit = hit.Code(kTargetHLSL12, kRayClosestHitShader);
  // Equal first and last positions mean the helper is defined at most once. The next check shows
  // it is defined at least once.
  EXPECT_EQ(rchit.find("uint3 _loadIndices("), rchit.rfind("uint3 _loadIndices(")) << rchit;
  EXPECT_NE(rchit.find("uint3 _loadIndices("), std::string::npos) << rchit;
  // For a closest-hit stage, the payload and the triangle attributes arrive as parameters of main;
  // they are not declared as globals.
  EXPECT_TRUE(Has(rchit,
                  "[shader(\"closesthit\")]\nvoid main(inout _Pay_color _pay_color, "
                  "BuiltInTriangleIntersectionAttributes _hit_attributes)\n"))
      << rchit;

  Translated miss = RayRun(kRayMissShader, ZTShaderTest::kRayMissCode, kTargetHLSL12);
  ASSERT_TRUE(miss.ok) << miss.Log();
  // A miss stage reads the ray's direction through WorldRayDirection().
  EXPECT_TRUE(Has(miss.Code(kTargetHLSL12, kRayMissShader), "WorldRayDirection() * 0.5f + 0.5f")) << miss.Log();
}

TEST(BinaryTranslators, RayTracingIsRefusedWhereTheTargetHasNone) {
  // HLSL11 is requested next to GLSL31, which is not a ray tracing target either. The log check
  // only names HLSL11.
  Translated run = RayRun(kRayMissShader, ZTShaderTest::kRayMissCode, kTargetHLSL11 | kTargetGLSL31);
  // A target that cannot hold the requested stage makes the whole run fail.
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(Has(run.Log(), "target 'HLSL11' does not support ray tracing.")) << run.Log();
}

}  // namespace
