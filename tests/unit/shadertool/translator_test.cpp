// The translation driver and the GLSL/ESSL translators: what each target
// emits for the constructs whose spelling differs, what each refuses, and
// how the driver goes on after a failed target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shader_test_support.h"
#include "shadertool/shader_records.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translated_code_files.h"
#include "shadertool/translation_driver.h"
#include "test_shaders.h"

namespace {

using namespace ShaderTool;
using ZTShaderTest::Source;

// Default vertex main for every Translation: it fills the position, color and texture_coordinate
// outputs from the matching inputs, so most tests vary only the pixel code.
const char *const kSpriteVertex = R"(
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
}
)";

struct Result {
  bool ok;
  std::string log;
  std::string code[2];  // per target asked: vertex and pixel of the last target
  const ShaderCodeSet *sets[9];
};

// Runs the driver on the sprite description with this pixel code.
class Translation {
 public:
  // Runs one full translation in the constructor, so every test must make a fresh object for each
  // request. The default description and vertex code are the sprite ones; tests that need other
  // inputs or outputs pass both.
  explicit Translation(const std::string &pixel, uint32_t targets,
                       ShaderDescription description = ZTShaderTest::SpriteDescription(),
                       const std::string &vertex = kSpriteVertex) {
    tool.description = description;
    // Replaces any sources the description brought with exactly two, vertex first and pixel
    // second, which is why the log speaks of shader source 1 and shader source 2.
    tool.description.sources = {Source(kVertexShader, vertex), Source(kPixelShader, pixel)};
    TranslationRequest request;
    request.targets = targets;
    // The driver is handed the description filled in above; the path given below only has to
    // appear in the log and in derived file names.
    request.description_read = true;
    // ok is the driver's verdict: false when any target fails, and true both on success and when
    // translation is skipped.
    ok = tool.TranslateShaderXml("shaders/test.xml", request);
  }
  // type is kVertexShader or kPixelShader and indexes the target's code pair.
  std::string Code(uint32_t target, int type) const {
    const auto &entry = tool.TargetCode(target).code[type];
    // An empty entry, as a failed or untranslated target leaves, gives an empty string, so find()
    // on it returns npos. Otherwise the bytes are read up to the first zero byte, so the stored
    // code is taken to end with one.
    return entry.empty() ? std::string() : std::string(reinterpret_cast<const char *>(entry.data()));
  }
  std::string Pixel(uint32_t target) const { return Code(target, kPixelShader); }
  std::string Log() const { return tool.log.Text(); }
  ShaderTranslation tool;
  bool ok = false;
};

// Wraps a statement list in the pixel main function the driver expects.
std::string PixelMain(const std::string &body) { return "void main()\n{\n" + body + "\n}\n"; }

// Each source is translated for every requested target before the next source starts, and the
// verdict comes after a blank line.
TEST(TranslationDriver, WritesItsProgressAndTheVerdict) {
  Translation t(PixelMain("output.color = input.color;"), kTargetGLSL21 | kTargetGLSL31);
  ASSERT_TRUE(t.ok) << t.Log();
  EXPECT_EQ(t.Log(),
            "Translating Shader XML 'shaders/test.xml'...\n"
            "Translating vertex shader code of shader source 1...\n"
            "Translating for target 'GLSL21'...\n"
            "Translating for target 'GLSL31'...\n"
            "Translating pixel shader code of shader source 2...\n"
            "Translating for target 'GLSL21'...\n"
            "Translating for target 'GLSL31'...\n"
            "\nTranslation SUCCEEDED\n");
  // For GLSL21 the vertex position output becomes gl_Position, and inputs and constants get the
  // _in_ and _const_ prefixes.
  EXPECT_NE(t.Code(kTargetGLSL21, kVertexShader).find("gl_Position = _in_position * _const_world_view_proj;"),
            std::string::npos);
  // GLSL31 declares pixel outputs as out variables with the _out_ prefix.
  EXPECT_NE(t.Pixel(kTargetGLSL31).find("out vec4 _out_color;"), std::string::npos);
}

// A skip is not a failure: both cases below still report ok.
TEST(TranslationDriver, SkipsFilesAndTargetsItHasNothingFor) {
  ShaderDescription hlsl_only = ZTShaderTest::SpriteDescription();
  hlsl_only.targets = kTargetHLSL9 | kTargetHLSL11;
  // The description allows only HLSL targets and the request asks only for GLSL31, so no target is
  // left to translate.
  Translation skipped(PixelMain("output.color = input.color;"), kTargetGLSL31, hlsl_only);
  EXPECT_TRUE(skipped.ok);
  EXPECT_NE(skipped.Log().find(
                "No translation targets match the targets specified in the Shader XML.\n\nTranslation SKIPPED"),
            std::string::npos);

  // A default description whose version is zeroed is rejected as not being a Shader XML, before
  // the empty pixel code is ever looked at.
  ShaderDescription not_shader;
  not_shader.version = 0;
  Translation not_xml("", kTargetGLSL31, not_shader);
  EXPECT_TRUE(not_xml.ok);
  EXPECT_NE(not_xml.Log().find("File is not a Shader XML file.\n\nTranslation SKIPPED"), std::string::npos);
}

// A target limit makes the whole run fail, and the log ends with the FAILED verdict.
TEST(TranslationDriver, RefusesWhatATargetCannotHold) {
  ShaderDescription two_outputs = ZTShaderTest::SpriteDescription();
  // Two pixel outputs: GLSL21 cannot hold them, while the log check does not involve GLSL31.
  two_outputs.pixel_outputs = {"color", "glow"};
  Translation t(PixelMain("output.color = input.color; output.glow = input.color;"), kTargetGLSL21 | kTargetGLSL31,
                two_outputs);
  EXPECT_FALSE(t.ok);
  EXPECT_NE(t.Log().find("Error: target 'GLSL21' does not support multiple pixel outputs.\n"), std::string::npos);
  EXPECT_NE(t.Log().find("\nTranslation FAILED\n"), std::string::npos);

  ShaderDescription cube3d = ZTShaderTest::SpriteDescription();
  // The dimension value set on the first pixel texture makes ESSL20 report 3D textures as
  // unsupported.
  cube3d.pixel_textures[0].dimension = 1;
  Translation es(PixelMain("output.color = input.color;"), kTargetESSL20, cube3d);
  EXPECT_NE(es.Log().find("target 'ESSL20' does not support 3D textures."), std::string::npos);
}

// sampleTextureLod is refused only by ESSL20. GLSL21 and GLSL31 are still translated and keep
// their code, while the overall result is false.
TEST(TranslationDriver, AFailedTargetDoesNotStopTheOthers) {
  Translation t(PixelMain("output.color = sampleTextureLod(texture.diffuse, input.texture_coordinate, 1.0);"),
                kTargetESSL20 | kTargetGLSL21 | kTargetGLSL31);
  EXPECT_FALSE(t.ok);
  EXPECT_NE(t.Log().find("Error: function 'sampleTextureLod' is not supported.\n"), std::string::npos);
  // FailedTargets returns a bit mask of target flags; here only the ESSL20 bit is set.
  EXPECT_EQ(t.tool.FailedTargets(), uint32_t(kTargetESSL20));
  // GLSL21 needs the gpu_shader4 extension for an explicit level in a pixel shader and calls
  // texture2DLod. GLSL31 uses textureLod with no extension line.
  EXPECT_NE(t.Pixel(kTargetGLSL21).find("#extension GL_EXT_gpu_shader4 : require\n"), std::string::npos);
  EXPECT_NE(t.Pixel(kTargetGLSL21).find("texture2DLod(_tex_diffuse, _vary_texture_coordinate, 1.0f)"),
            std::string::npos);
  EXPECT_NE(t.Pixel(kTargetGLSL31).find("textureLod(_tex_diffuse, _vary_texture_coordinate, 1.0f)"), std::string::npos);
  EXPECT_EQ(t.Pixel(kTargetGLSL31).find("#extension"), std::string::npos);
}

TEST(TranslationDriver, ParsesATargetDependentSourceOncePerTarget) {
  // Parsed once, the first target's branch would be emitted everywhere and
  // GLSL21 would get the bitwise and.
  const std::string pixel = PixelMain(
      "#if _TARGET == _TARGET_GLSL31\n  int bits = 6 & 3;\n#else\n  int bits = 2;\n#endif\n"
      "  output.color = float4(float(bits));");
  Translation t(pixel, kTargetGLSL21 | kTargetGLSL31);
  ASSERT_TRUE(t.ok) << t.Log();
  EXPECT_NE(t.Pixel(kTargetGLSL31).find("6 & 3"), std::string::npos);
  EXPECT_NE(t.Pixel(kTargetGLSL21).find("int bits = 2;"), std::string::npos);

  // The texture axis definition is target-dependent too.
  Translation axis(PixelMain("output.color = float4(float(_TEXTURE_COORDINATE_AXIS_V_POINTS_UP));"), kTargetGLSL31);
  // For GLSL31 the macro expands to 1, and the float cast keeps it visible in the output.
  EXPECT_NE(axis.Pixel(kTargetGLSL31).find("float(1)"), std::string::npos) << axis.Pixel(kTargetGLSL31);
}

// Every requested target needs a vertex and a pixel source, and a source's own targets mask
// narrows which targets it serves.
TEST(TranslationDriver, NeedsBothStagesForEveryTarget) {
  ShaderTranslation tool;
  tool.description = ZTShaderTest::SpriteDescription();
  ShaderSource pixel = Source(kPixelShader, PixelMain("output.color = input.color;"));
  // The pixel source serves GLSL31 only, so GLSL21 is left without one and the run is refused.
  pixel.targets = kTargetGLSL31;
  tool.description.sources = {Source(kVertexShader, kSpriteVertex), pixel};
  TranslationRequest request;
  request.targets = kTargetGLSL21 | kTargetGLSL31;
  request.description_read = true;
  EXPECT_FALSE(tool.TranslateShaderXml("x.xml", request));
  EXPECT_NE(tool.log.Text().find("some targets do not have both vertex and pixel shader source specified."),
            std::string::npos);
}

// One row of the emit table: a pixel body translated for one target, with a piece of text that
// must appear in the result.
struct EmitCase {
  const char *name;
  const char *body;  // pixel main body
  uint32_t target;
  const char *expected;  // a piece of the pixel code, or of the log when `fails`
  // Rows that leave out this field expect success, and their expected text is then searched for in
  // the pixel code.
  bool fails = false;
};

// clang-format off
const EmitCase kEmitCases[] = {
  {"float literal", "output.color = float4(1.0);", kTargetGLSL21, "vec4(1.0f)"},
  {"float literal in ES 2", "output.color = float4(1.0);", kTargetESSL20, "vec4(1.0)"},
  {"float literal in ES 3", "output.color = float4(.5);", kTargetESSL30, "vec4(0.5f)"},
  {"bitwise refused", "int a = 6 & 3; output.color = float4(float(a));", kTargetGLSL21,
   "Error: bit-wise operations are not supported.\n", true},
  {"bitwise refused in ES 2", "int a = 6; a <<= 1; output.color = float4(float(a));", kTargetESSL20,
   "bit-wise operations are not supported.", true},
  {"bitwise emitted", "int a = 6 & 3; output.color = float4(float(a));", kTargetGLSL31, "int a = 6 & 3;"},
  {"unsigned refused", "uint a = 3u; output.color = float4(1.0);", kTargetGLSL31,
   "Error: unsigned integers are not supported.\n", true},
  {"unsigned refused in ES 3", "uint a = 3u; output.color = float4(1.0);", kTargetESSL30,
   "unsigned integers are not supported.", true},
  {"viewport uniform", "output.color = input.position;", kTargetGLSL21,
   "uniform vec4 _const_viewport_dimensions;\n"},
  {"position from the top left", "output.color = input.position;", kTargetGLSL31,
   "vec4(gl_FragCoord.x, _const_viewport_dimensions.y - gl_FragCoord.y, gl_FragCoord.zw)"},
  {"face direction", "output.color = float4(input.face_direction);", kTargetGLSL21,
   "vec4((gl_FrontFacing ? 1.0f : -1.0f))"},
  {"face direction in ES 2", "output.color = float4(input.face_direction);", kTargetESSL20,
   "vec4((gl_FrontFacing ? 1.0 : -1.0))"},
  {"saturate", "output.color = float4(saturate(input.color.x));", kTargetGLSL31, "clamp(_vary_color.x, 0.0f, 1.0f)"},
  {"saturate in ES 2", "output.color = float4(saturate(input.color.x));", kTargetESSL20,
   "clamp(_vary_color.x, 0.0, 1.0)"},
  {"all", "output.color = float4(all(int3(1, 1, 0)) ? 1.0 : 0.0);", kTargetGLSL21, "all(bvec3(ivec3(1, 1, 0)))"},
  {"sincos", "float s; float c; sincos(input.color.x, s, c); output.color = float4(s, c, 0.0, 0.0);", kTargetGLSL31,
   "s = sin(_vary_color.x); c = cos(_vary_color.x);"},
  {"renames", "output.color = float4(frac(1.5), rsqrt(4.0), atan2(1.0, 2.0), lerp(0.0, 1.0, 0.5));", kTargetGLSL31,
   "vec4(fract(1.5f), inversesqrt(4.0f), atan(1.0f, 2.0f), mix(0.0f, 1.0f, 0.5f))"},
  {"cube sampling", "output.color = input.color;", kTargetGLSL21, "uniform sampler2D _tex_diffuse;"},
  {"remainder truncates", "int a = -7; int b = a % 3; output.color = float4(float(b));", kTargetGLSL31,
   "int b = (a - 3 * (a / 3));"},
  {"remainder assignment", "int a = -7; a %= 3; output.color = float4(float(a));", kTargetESSL20,
   "a = a - 3 * (a / 3);"},
  {"remainder with side effects", "int a = -7; int b = (a++) % 3; output.color = float4(float(b));", kTargetGLSL21,
   "int b = _zt_mod((a++), 3);"},
  {"remainder assignment evaluates its target once",
   "int4 v = int4(1); int i = 0; v[i++] %= 3; output.color = float4(float(v.x));", kTargetGLSL31,
   "_zt_mod_assign(v[i++], 3);"},
  {"remainder helper", "int a = -7; int b = (a++) % 3; output.color = float4(float(b));", kTargetGLSL21,
   "int _zt_mod(int a, int b)\n{\n\treturn a - b * (a / b);\n}\n"},
  {"for step in ES 2", "float s = 0.0; for (int i = 0; i < 3; ++i) s += 1.0; output.color = float4(s);",
   kTargetESSL20, "for (int i = 0; i < 3; i++)"},
  {"for step elsewhere", "float s = 0.0; for (int i = 0; i < 3; ++i) s += 1.0; output.color = float4(s);",
   kTargetGLSL21, "for (int i = 0; i < 3; ++i)"},
  {"local array list", "float w[2] = { 0.25, 0.75 }; output.color = float4(w[1]);", kTargetGLSL21,
   " = float[]\n\t(\n\t\t0.25f,\n\t\t0.75f\n\t);"},
  {"local array list in ES 2", "float w[2] = { 0.25, 0.75 }; output.color = float4(w[1]);", kTargetESSL20,
   "float w[2];\n\tw[0] = 0.25;\n\tw[1] = 0.75;\n"},
  {"transpose refused in ES 2", "float2x2 m = transpose(float2x2(1.0)); output.color = float4(m[0], m[1]);",
   kTargetESSL20, "Error: function 'transpose' is not supported.\n", true},
  {"transpose", "float2x2 m = transpose(float2x2(1.0)); output.color = float4(m[0], m[1]);", kTargetGLSL21,
   "mat2 m = transpose(mat2(1.0f));"},
  {"grad extension", "output.color = sampleTextureGrad(texture.diffuse, float2(0.5), float2(0.1), float2(0.1));",
   kTargetGLSL21, "#extension GL_EXT_gpu_shader4 : require\n"},
  {"ES 2 precision", "output.color = input.color;", kTargetESSL20,
   "#if defined(GL_FRAGMENT_PRECISION_HIGH)\n\nprecision highp float;\n\n#else\n\nprecision mediump float;\n\n#endif\n\n"},
  {"ES 3 precision", "output.color = input.color;", kTargetESSL30,
   "precision highp float;\nprecision lowp sampler3D;\n\n"},
  {"ES 3 output", "output.color = input.color;", kTargetESSL30, "layout(location = 0) out vec4 _out_color;\n"},
  {"GLSL21 output", "output.color = input.color;", kTargetGLSL21, "gl_FragColor = _vary_color;"},
  {"unary minus of a negation", "float a = 1.0; output.color = float4(- -a);", kTargetGLSL31, "vec4(- -a)"},
};
// clang-format on

TEST(Translators, EmitEachTargetsSpelling) {
  // Each row runs its own translation with a single target, so a refusal in one row cannot affect
  // another.
  for (const EmitCase &c : kEmitCases) {
    Translation t(PixelMain(c.body), c.target);
    EXPECT_EQ(t.ok, !c.fails) << c.name << "\n" << t.Log();
    // For a failing row such as "bitwise refused", t.ok is false and the expected error is looked
    // for in the log. Otherwise it is looked for in that target's pixel code.
    const std::string where = c.fails ? t.Log() : t.Pixel(c.target);
    EXPECT_NE(where.find(c.expected), std::string::npos) << c.name << ":\n" << where << "\n" << t.Log();
  }
}

// Three bit-wise operators (&, | and ^) and two unsigned variables appear, but each kind of
// refusal should be logged only once.
TEST(Translators, ListEveryUnsupportedConstructOnce) {
  Translation t(PixelMain("int a = 6 & 3; int b = a | 1; int c = a ^ b; uint d = 1u; uint e = 2u;"
                          " output.color = float4(float(c));"),
                kTargetGLSL21);
  EXPECT_FALSE(t.ok);
  const std::string log = t.Log();
  // find and rfind return the same position only when the message appears at most once.
  EXPECT_EQ(log.find("bit-wise operations are not supported."), log.rfind("bit-wise operations are not supported."));
  EXPECT_NE(log.find("unsigned integers are not supported."), std::string::npos);
}

// Names that GLSL or ESSL reserve (common, filter, mix, lowp, a gl_ prefix, active) get a leading
// underscore on every target. lerp still maps to the built-in mix, which is not prefixed.
TEST(Translators, PrefixNamesTheTargetsReserve) {
  const std::string pixel = R"(
struct common
{
  float filter;
};

float mix(float lowp, float gl_value)
{
  return lowp + gl_value;
}

void main()
{
  common c = common(0.5);
  float active = mix(c.filter, 1.0);
  output.color = float4(lerp(active, 1.0, 0.5));
}
)";
  // The same source is run for each GLSL and ESSL target, since each target reserves its own
  // words.
  for (uint32_t target : {kTargetESSL20, kTargetESSL30, kTargetGLSL21, kTargetGLSL31}) {
    Translation t(pixel, target);
    ASSERT_TRUE(t.ok) << t.Log();
    const std::string code = t.Pixel(target);
    EXPECT_NE(code.find("struct _common\n{\n\tfloat _filter;\n};"), std::string::npos) << code;
    EXPECT_NE(code.find("float _mix(float _lowp, float _gl_value)"), std::string::npos) << code;
    // The match stops at "1.0" because ESSL20 writes float literals without the f suffix that the
    // other targets add.
    EXPECT_NE(code.find("float _active = _mix(c._filter, 1.0"), std::string::npos) << code;
    EXPECT_NE(code.find("vec4(mix(_active, 1.0"), std::string::npos) << code;
  }
}

// Integer and bool values crossing stages: vertex inputs and outputs with int and bool types, in a
// description of version 2.3.
TEST(Translators, IntegerInputsAndOutputsCrossAsTheirTargetsAllow) {
  ShaderDescription d;
  d.version = ShaderXmlVersion(2, 3);
  d.vertex_inputs = {{"position", 1, ValueBase::kFloat, 3},
                     {"bones", 128, ValueBase::kInt, 4},
                     {"weights", 256, ValueBase::kFloat, 4}};
  // bone and heavy are texture-coordinate outputs of type INT and BOOL, at indices 0 and 1.
  d.vertex_outputs = {{"position", ParseValueType("FLOAT4", false, false), OutputClass::kPosition, 0},
                      {"bone", ParseValueType("INT", false, false), OutputClass::kTextureCoordinate, 0},
                      {"heavy", ParseValueType("BOOL", false, false), OutputClass::kTextureCoordinate, 1}};
  d.pixel_outputs = {"color"};
  const std::string vertex =
      "void main()\n{\n  output.position = input.position;\n  output.bone = input.bones.x;\n"
      "  output.heavy = input.weights.x > 0.5;\n}\n";
  const std::string pixel = PixelMain("output.color = float4(float(input.bone), input.heavy ? 1.0 : 0.0, 0.0, 1.0);");

  // GLSL21 has no integer attributes or varyings, so every integer or bool value is carried as a
  // float.
  Translation old_style(pixel, kTargetGLSL21, d, vertex);
  ASSERT_TRUE(old_style.ok) << old_style.Log();
  const std::string v21 = old_style.Code(kTargetGLSL21, kVertexShader);
  EXPECT_NE(v21.find("attribute vec4 _in_bones;"), std::string::npos) << v21;
  // The int4 input is declared as a vec4 attribute and converted back with ivec4 before use. The
  // result goes first to a _vout_ variable.
  EXPECT_NE(v21.find("_vout_bone = ivec4(_in_bones).x;"), std::string::npos) << v21;
  EXPECT_NE(v21.find("varying float _vary_bone;"), std::string::npos) << v21;
  // The _vout_ values are copied into float varyings at the end of main, after all user code has
  // run.
  EXPECT_NE(v21.find("\t_vary_bone = float(_vout_bone);\n\t_vary_heavy = float(_vout_heavy);\n}"), std::string::npos)
      << v21;
  // The pixel side rounds the float back to an int: 2.9999 becomes int(floor(3.4999)) = 3. A bool
  // is read as greater than 0.5.
  EXPECT_NE(old_style.Pixel(kTargetGLSL21).find("int(floor(_vary_bone + 0.5f))"), std::string::npos);
  EXPECT_NE(old_style.Pixel(kTargetGLSL21).find("(_vary_heavy > 0.5f)"), std::string::npos);

  // GLSL31 and ESSL30 have integer in and out variables, checked here together in one run.
  Translation in_out(pixel, kTargetGLSL31 | kTargetESSL30, d, vertex);
  ASSERT_TRUE(in_out.ok) << in_out.Log();
  for (uint32_t target : {kTargetGLSL31, kTargetESSL30}) {
    const std::string v = in_out.Code(target, kVertexShader);
    EXPECT_NE(v.find("in vec4 _in_bones;"), std::string::npos) << v;
    // An int varying is declared flat, since integers cannot be interpolated. The bool still
    // travels as an interpolated float.
    EXPECT_NE(v.find("flat out int _vary_bone;"), std::string::npos) << v;
    EXPECT_NE(v.find("out float _vary_heavy;"), std::string::npos) << v;
    EXPECT_NE(in_out.Pixel(target).find("flat in int _vary_bone;"), std::string::npos);
  }
}

// instance_id and vertex_id map to gl_InstanceID and gl_VertexID. GLSL21 needs the gpu_shader4
// extension for them, and ESSL20 has neither.
TEST(Translators, InstanceAndVertexIndices) {
  const std::string vertex =
      "void main()\n{\n  output.position = input.position * float(input.instance_id + input.vertex_id);\n"
      "  output.color = input.color;\n  output.texture_coordinate = input.texture_coordinate;\n}\n";
  const std::string pixel = PixelMain("output.color = input.color;");
  Translation glsl(pixel, kTargetGLSL21 | kTargetGLSL31 | kTargetESSL30, ZTShaderTest::SpriteDescription(), vertex);
  ASSERT_TRUE(glsl.ok) << glsl.Log();
  EXPECT_NE(glsl.Code(kTargetGLSL21, kVertexShader).find("#extension GL_EXT_gpu_shader4 : require\n"),
            std::string::npos);
  for (uint32_t target : {kTargetGLSL21, kTargetGLSL31, kTargetESSL30})
    EXPECT_NE(glsl.Code(target, kVertexShader).find("float(gl_InstanceID + gl_VertexID)"), std::string::npos);
  // ESSL20 logs one error per built-in, instance first and then vertex.
  Translation es2(pixel, kTargetESSL20, ZTShaderTest::SpriteDescription(), vertex);
  EXPECT_FALSE(es2.ok);
  EXPECT_NE(
      es2.Log().find("Error: 'input.instance_id' is not supported.\nError: 'input.vertex_id' is not supported.\n"),
      std::string::npos)
      << es2.Log();
}

// An initialized array at global scope is refused only by ESSL20. GLSL21, asked for in the same
// run, still gets an array constructor.
TEST(Translators, RefuseGlobalArrayListsInES2) {
  Translation t("float w[2] = { 0.25, 0.75 };\n" + PixelMain("output.color = float4(w[0]);"),
                kTargetESSL20 | kTargetGLSL21);
  EXPECT_FALSE(t.ok);
  EXPECT_NE(t.Log().find("Error: array declarations in global scope are not supported.\n"), std::string::npos);
  // GLSL21's pixel code is present although the run as a whole failed.
  EXPECT_NE(t.Pixel(kTargetGLSL21).find("float w[2] = float[]"), std::string::npos);
}

// Two independent runs over the lit mesh shaders must give byte-identical pixel code for each
// target.
TEST(Translators, TranslateTheSameTextTwice) {
  const std::string pixel = ZTShaderTest::kLitMeshPixelShader;
  for (uint32_t target : {kTargetESSL30, kTargetGLSL21, kTargetGLSL31}) {
    Translation first(pixel, target, ZTShaderTest::LitMeshDescription(), ZTShaderTest::kLitMeshVertexShader);
    Translation second(pixel, target, ZTShaderTest::LitMeshDescription(), ZTShaderTest::kLitMeshVertexShader);
    ASSERT_TRUE(first.ok) << first.Log();
    EXPECT_EQ(first.Pixel(target), second.Pixel(target));
  }
}

// 990 nested additions inside one float4 constructor.
TEST(Translators, TranslateTheDeepestExpressionOnAWorkerThread) {
  // The front end's nesting limit, translated where a program's loader
  // thread would run it.
  std::string expression = "input.color.x";
  // Each pass wraps the previous expression, so the innermost term ends up with 990 opening
  // parentheses before it.
  for (int i = 0; i < 990; ++i) expression = "(" + expression + " + 1.0)";
  const std::string pixel = PixelMain("output.color = float4(" + expression + ");");
  bool ok = false;
  std::string code;
  // Everything is captured by reference. The results are read only after join(), so the two
  // threads never touch them at the same time.
  std::thread worker([&] {
    Translation t(pixel, kTargetGLSL31);
    ok = t.ok;
    code = t.Pixel(kTargetGLSL31);
  });
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_NE(code.find("((((_vary_color.x + 1.0f) + 1.0f)"), std::string::npos);
}

// Reads files under a folder, as the engine's resource folder would.
class FolderReader : public SourceReader {
 public:
  // folder must end with a separator, because Read joins it to the path by plain concatenation.
  explicit FolderReader(std::string folder) : folder_(std::move(folder)) {}
  // Reads folder + path through PlainFileReader and passes on its result unchanged.
  Result Read(const std::string &path, std::string &text, uint32_t &time) override {
    uint32_t unused = 0;
    const Result result = PlainFileReader().Read(folder_ + path, text, unused);
    // The file's real time is discarded. The largest 32-bit time makes every file count as newer
    // than any Shader XML, so written files are never treated as stale.
    time = 0xffffffffu;  // newer than any Shader XML
    return result;
  }

 private:
  std::string folder_;
};

// Writes the translated code files, loads them back the way the engine does, and compares them
// byte for byte with the code held in memory.
TEST(TranslatedCodeFiles, AreFoundByTheEngineAndEqualToRunTimeOutput) {
  const std::string folder = (std::filesystem::temp_directory_path() / "zt_translated_code_test/").string();
  std::error_code error;
  // The error_code overload does not throw, so a missing folder from an earlier run is not an
  // error.
  std::filesystem::remove_all(folder, error);
  Translation t(ZTShaderTest::kSpritePixelShader, kTargetGLSL21 | kTargetGLSL31 | kTargetESSL20);
  ASSERT_TRUE(t.ok) << t.Log();
  TranslationRequest request;
  request.targets = kTargetGLSL21 | kTargetGLSL31 | kTargetESSL20;
  // Writing is given the run's ok flag along with the request, so it can tell which targets to
  // write and which to clear.
  ASSERT_TRUE(WriteTranslatedCodeFiles(t.tool, request, t.ok, "shaders/sprite.xml", folder));
  // A second run replaces the files of the first.
  ASSERT_TRUE(WriteTranslatedCodeFiles(t.tool, request, t.ok, "shaders/sprite.xml", folder));

  FolderReader reader(folder);
  for (uint32_t target : {kTargetGLSL21, kTargetGLSL31, kTargetESSL20}) {
    ShaderCodeSet set;
    // Each target's pair must be found through the reader, and each loaded stage must equal the
    // driver's code for that target.
    ASSERT_EQ(LoadPrecompiledShaderCode("shaders/sprite.xml", t.tool.description, target, 0, set, &reader),
              PrecompiledResult::kFound)
        << TargetName(target);
    EXPECT_EQ(set.code[kVertexShader], t.tool.TargetCode(target).code[kVertexShader]);
    EXPECT_EQ(set.code[kPixelShader], t.tool.TargetCode(target).code[kPixelShader]);
  }
  // No carriage returns, and no temporary files left behind.
  {
    // Files go to a folder named after the target, beside the Shader XML's relative path, with
    // .vertex and .pixel extensions.
    std::ifstream file(folder + "shaders/GLSL31/sprite.vertex", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
  }
  // The write goes through a .tmp file, which must be gone once writing is done.
  EXPECT_FALSE(std::filesystem::exists(folder + "shaders/GLSL31/sprite.vertex.tmp"));

  // A target that fails loses its old files: they would be taken for the
  // current shader.
  Translation failing(PixelMain("output.color = sampleTextureLod(texture.diffuse, float2(0.5), 1.0);"), kTargetESSL20);
  request.targets = kTargetESSL20;
  WriteTranslatedCodeFiles(failing.tool, request, failing.ok, "shaders/sprite.xml", folder);
  // The failed ESSL20 translation removed the pixel file left by the earlier run.
  EXPECT_FALSE(std::filesystem::exists(folder + "shaders/ESSL20/sprite.pixel"));
  std::filesystem::remove_all(folder, error);
}

}  // namespace

namespace {

// What no target can express is refused by the front end already.
TEST(FrontEndForTranslation, RefusesRecursionAndVariableOffsets) {
  // ZTShaderTest::Check returns the front end's diagnostics as text, and an empty string means the
  // source is accepted.
  const ShaderDescription d = ZTShaderTest::SpriteDescription();
  EXPECT_EQ(ZTShaderTest::Check(d, kPixelShader,
                                "float F(float x)\n{\n  return x > 1.0 ? F(x - 1.0) : x;\n}\n"
                                "void main()\n{\n  output.color = float4(F(2.0));\n}\n"),
            "test.ztsl(1:1) error: function 'F' calls itself recursively, which is not supported.\n");
  // Through a prototype, once per cycle.
  EXPECT_EQ(ZTShaderTest::Check(d, kPixelShader,
                                "float B(float x);\nfloat A(float x)\n{\n  return B(x);\n}\n"
                                "float B(float x)\n{\n  return A(x);\n}\n"
                                "void main()\n{\n  output.color = float4(A(2.0));\n}\n"),
            "test.ztsl(6:1) error: function 'B' calls itself recursively, which is not supported.\n");
  EXPECT_EQ(ZTShaderTest::Check(d, kPixelShader,
                                "void main()\n{\n  int2 o = int2(1, 0);\n"
                                "  output.color = sampleTextureLodOffset(texture.diffuse, float2(0.5), 0.0, o);\n}\n"),
            "test.ztsl(4:76) error: the offset argument of sampleTextureLodOffset() must be a constant expression.\n");
  // A literal int2 offset, negative component included, counts as constant and gives no
  // diagnostic.
  EXPECT_EQ(ZTShaderTest::Check(d, kPixelShader,
                                "void main()\n{\n  output.color = sampleTextureLodOffset(texture.diffuse, float2(0.5), "
                                "0.0, int2(1, -1));\n}\n"),
            "");
}

}  // namespace

namespace {

// With up_to_date_checks on, a source no newer than the stored time is not translated and gets no
// code.
TEST(TranslationDriver, SkipsSourcesNotChangedSinceTheLastTranslation) {
  ShaderTranslation tool;
  tool.up_to_date_checks = true;
  tool.description = ZTShaderTest::SpriteDescription();
  tool.description.modification_time = 100;
  tool.description.sources = {Source(kVertexShader, kSpriteVertex),
                              Source(kPixelShader, PixelMain("output.color = input.color;"))};
  TranslationRequest request;
  request.targets = kTargetGLSL31;
  request.description_read = true;
  // The stored time equals the modification time of 100, which counts as up to date.
  request.stored_time = 100;
  EXPECT_TRUE(tool.TranslateShaderXml("shaders/sprite.xml", request));
  EXPECT_TRUE(tool.AllUpToDate());
  EXPECT_NE(tool.log.Text().find("Shader source is up to date, skipping translation...\n"), std::string::npos);
  // A skipped source leaves the target's code empty.
  EXPECT_TRUE(tool.TargetCode(kTargetGLSL31).code[kVertexShader].empty());

  // One changed source brings the others along.
  tool.log.Clear();
  // Only the pixel source is made newer, yet the vertex source is translated again as well.
  tool.description.sources[1].modification_time = 200;
  EXPECT_TRUE(tool.TranslateShaderXml("shaders/sprite.xml", request));
  EXPECT_FALSE(tool.AllUpToDate());
  EXPECT_NE(
      tool.log.Text().find("Changes or target dependent code was detected, translating up-to-date shader sources...\n"),
      std::string::npos);
  EXPECT_FALSE(tool.TargetCode(kTargetGLSL31).code[kVertexShader].empty());
  // NewestSourceTime reports the pixel source's 200.
  EXPECT_EQ(tool.NewestSourceTime(), 200u);
}

// A debug folder together with a write callback makes the driver write each stage's code to the
// debug folder joined with the xml path, using .vertex and .pixel extensions.
TEST(TranslationDriver, WritesDebugCopiesWhenAsked) {
  ShaderTranslation tool;
  tool.debug_output_folder = "user://shaders/";
  std::vector<std::string> written;
  // The stub returns 2 for the pixel copy and 0 for the rest. The return of 2 is logged as a write
  // failure naming that path.
  tool.write_debug_file = [&](const std::string &path, const std::string &) {
    written.push_back(path);
    return path.find("pixel") != std::string::npos ? 2 : 0;
  };
  tool.description = ZTShaderTest::SpriteDescription();
  tool.description.sources = {Source(kVertexShader, kSpriteVertex),
                              Source(kPixelShader, PixelMain("output.color = input.color;"))};
  TranslationRequest request;
  request.targets = kTargetGLSL31;
  request.description_read = true;
  tool.TranslateShaderXml("shaders/sprite.xml", request);
  // Vertex is written before pixel, one file each for the single target asked for.
  EXPECT_EQ(written,
            (std::vector<std::string>{"user://shaders/shaders/sprite.vertex", "user://shaders/shaders/sprite.pixel"}));
  EXPECT_NE(tool.log.Text().find("Error: could not write to output file 'user://shaders/shaders/sprite.pixel'.\n"),
            std::string::npos);
}

}  // namespace
