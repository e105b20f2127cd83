// The shader front end (preprocess, parse, check) against glslang parsing
// and checking the same shaders written in GLSL, in the same process: the
// sprite pair and a generated 2,000-line pixel shader. Then the whole
// translation to GLSL31 (front end and emission) against glslang parsing and
// linking the code it produced, at "#version 440"; the same for HLSL11 and
// Vulkan GLSL against glslang compiling their text to SPIR-V. And
// substitution of a definition on one long line against the same line left
// alone.
#include <benchmark/benchmark.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "shader_test_support.h"
#include "shadertool/front_end.h"
#include "shadertool/preprocessor.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"
#include "shadertool/translation_log.h"
#include "test_shaders.h"

namespace {

using namespace ShaderTool;
using ZTShaderTest::Source;
using ZTShaderTest::SpriteDescription;

// GLSL 330 text of the sprite vertex shader for the glslang baseline; the position is on the left
// of the matrix, so GLSL treats it as a row vector.
const char *const kSpriteVertexGlsl = R"(#version 330
// The sprite vertex shader.
in vec4 _in_position;
in vec4 _in_color;
in vec2 _in_texture_coordinate;
uniform mat4 _const_world_view_proj;
out vec4 _vary_color;
out vec2 _vary_texture_coordinate;
void main()
{
  gl_Position = _in_position * _const_world_view_proj;
  _vary_color = _in_color;
  _vary_texture_coordinate = _in_texture_coordinate;
}
)";
// The pixel half takes `_vary_color` and `_vary_texture_coordinate` by the same names and types
// the vertex shader writes, though the baseline parses each stage alone and never links them.
const char *const kSpritePixelGlsl = R"(#version 330
in vec4 _vary_color;
in vec2 _vary_texture_coordinate;
uniform sampler2D _tex_diffuse;
out vec4 _out_color;
void main()
{
  _out_color = _vary_color * texture(_tex_diffuse, _vary_texture_coordinate);
}
)";

// About 2,000 lines of functions with locals, loops, branches and calls, in
// ZTSL or in GLSL.
std::string GeneratedShader(bool glsl) {
  // Only the vector type names and the input and output access differ between the two languages;
  // GLSL declares its own in and out variables, while ZTSL reaches them as `input.color` and
  // `output.color`.
  const std::string f3 = glsl ? "vec3" : "float3", f4 = glsl ? "vec4" : "float4";
  std::string code = glsl ? "#version 330\nin vec4 _vary_color;\nout vec4 _out_color;\n" : "";
  code += "#define SCALE 0.5\n\n";
  // Each function takes 11 lines, so 180 give 1,980; with the define, its blank line and the 5
  // lines of main, ZTSL has 1,987 lines and GLSL, with its 3 header lines, 1,990.
  const int functions = 180;
  for (int i = 0; i < functions; ++i) {
    const std::string n = std::to_string(i);
    code += f3 + " Step" + n + "(" + f3 + " v, float t)\n{\n";
    // The literal is built from the index, so Step5 gets 0.5 and Step17 gets 0.17; SCALE makes
    // every function pass through macro substitution.
    code += "  " + f3 + " a = v * t + " + f3 + "(0." + n + ", SCALE, 1.0);\n";
    code += "  float d = dot(a, a);\n";
    code += "  if (d > 1.0)\n    a = normalize(a);\n";
    code += "  for (int i = 0; i < 3; ++i)\n    a = a * 0.5 + " + f3 + "(0.1, 0.2, 0.3);\n";
    // Every function after Step0 calls the one defined just before it, halving t. A call into the
    // top of the chain therefore runs all 180, and each callee is already declared when it is
    // called.
    code += i ? "  return Step" + std::to_string(i - 1) + "(a, t * 0.5);\n}\n\n" : "  return a;\n}\n\n";
  }
  code += "void main()\n{\n";
  code += "  " + f4 + " c = " + (glsl ? "_vary_color" : "input.color") + ";\n";
  // 179 is the last function generated, the top of the chain.
  code += "  " + f3 + " v = Step" + std::to_string(functions - 1) + "(c.rgb, c.a);\n";
  code += std::string("  ") + (glsl ? "_out_color" : "output.color") + " = " + f4 + "(v, 1.0);\n}\n";
  return code;
}

// A fresh log on each call keeps messages from piling up over iterations; the result is only the
// front end's pass or fail for GLSL31 with default options.
bool CheckZtsl(ShaderFrontEnd &front_end, const ShaderDescription &description, const ShaderSource &source) {
  TranslationLog log;
  return front_end.Check(description, source, kTargetGLSL31, FrontEndOptions{}, log);
}

// A new TShader on every call, so the timing covers construction as well as parsing. The default
// version is 330 and forward compatibility is off; nothing is linked.
bool ParseGlsl(EShLanguage stage, const std::string &code) {
  glslang::TShader shader(stage);
  const char *text = code.c_str();
  shader.setStrings(&text, 1);
  return shader.parse(GetDefaultResources(), 330, false, EShMsgDefault);
}

// The function-local static runs InitializeProcess once per process, on the first call, however
// many baselines call this.
void StartGlslang() {
  static bool started = glslang::InitializeProcess();
  (void)started;
}

// Both shaders are checked once before timing; if either fails, SkipWithError keeps the timed loop
// from running. The same front end serves every iteration.
void SpritePair(benchmark::State &state) {
  StartBenchEngine(2);
  const ShaderDescription description = SpriteDescription();
  const ShaderSource vertex = Source(kVertexShader, ZTShaderTest::kSpriteVertexShader),
                     pixel = Source(kPixelShader, ZTShaderTest::kSpritePixelShader);
  ShaderFrontEnd front_end;
  if (!CheckZtsl(front_end, description, vertex) || !CheckZtsl(front_end, description, pixel))
    state.SkipWithError("the sprite shaders do not check");
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckZtsl(front_end, description, vertex));
    benchmark::DoNotOptimize(CheckZtsl(front_end, description, pixel));
  }
}
// Mirrors SpritePair: an untimed parse of each stage, then both parsed per iteration.
void SpritePairBaseline(benchmark::State &state) {
  StartGlslang();
  if (!ParseGlsl(EShLangVertex, kSpriteVertexGlsl) || !ParseGlsl(EShLangFragment, kSpritePixelGlsl))
    state.SkipWithError("the GLSL sprite shaders do not parse");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseGlsl(EShLangVertex, kSpriteVertexGlsl));
    benchmark::DoNotOptimize(ParseGlsl(EShLangFragment, kSpritePixelGlsl));
  }
}
BENCHMARK(SpritePair)->Name("ztsl_sprite_pair");
BENCHMARK(SpritePairBaseline)->Name("ztsl_sprite_pair/baseline");

// The ZTSL variant is checked as a pixel shader under the sprite description, with a file name for
// its messages.
void Generated(benchmark::State &state) {
  StartBenchEngine(2);
  const ShaderDescription description = SpriteDescription();
  const ShaderSource pixel = Source(kPixelShader, GeneratedShader(false), "shaders/bench.ztsl");
  ShaderFrontEnd front_end;
  if (!CheckZtsl(front_end, description, pixel)) state.SkipWithError("the generated shader does not check");
  for (auto _ : state) benchmark::DoNotOptimize(CheckZtsl(front_end, description, pixel));
  // Reports the newline count of the ZTSL source, 1,987 by the tally in GeneratedShader.
  state.counters["lines"] = double(std::count(pixel.code.begin(), pixel.code.end(), '\n'));
}
void GeneratedBaseline(benchmark::State &state) {
  StartGlslang();
  const std::string code = GeneratedShader(true);
  // Only one stage exists here, so the baseline is a single fragment parse.
  if (!ParseGlsl(EShLangFragment, code)) state.SkipWithError("the generated GLSL does not parse");
  for (auto _ : state) benchmark::DoNotOptimize(ParseGlsl(EShLangFragment, code));
}
BENCHMARK(Generated)->Name("ztsl_generated_2000_lines");
BENCHMARK(GeneratedBaseline)->Name("ztsl_generated_2000_lines/baseline");

// One line using a definition 120,000 times. Substitution walks each line
// once, so this stays a small multiple of the baseline: the same line
// preprocessed with the name undefined, which only reads it.
std::string LongLine(const char *defined_name) {
  // The loop writes 120,000 "V+" and then a final "V", giving one line of 240,001 characters. V is
  // replaced only when `defined_name` is "V".
  std::string code = std::string("#define ") + defined_name + " 1.0\n";
  for (int i = 0; i < 120000; ++i) code += "V+";
  return code + "V\n";
}

// The description is empty and only the preprocessor runs. A failure inside the loop must be
// followed by break, because SkipWithError does not stop the loop by itself.
void PreprocessLongLine(benchmark::State &state, const char *defined_name) {
  StartBenchEngine(2);
  const ShaderDescription description;
  const ShaderSource source = Source(kPixelShader, LongLine(defined_name));
  ShaderPreprocessor preprocessor;
  for (auto _ : state) {
    TranslationLog log;
    if (!preprocessor.Preprocess(description, kTargetGLSL31, source, {}, false, log)) {
      state.SkipWithError("the long line does not preprocess");
      break;
    }
    // Passing the output size keeps the preprocessed text from being optimized away.
    benchmark::DoNotOptimize(preprocessor.Output().size());
  }
}
// Both rows run the same code on the same line; only the defined name differs, so the gap between
// them is the cost of substitution.
void SubstituteLongLine(benchmark::State &state) { PreprocessLongLine(state, "V"); }
void SubstituteLongLineBaseline(benchmark::State &state) { PreprocessLongLine(state, "UNUSED"); }
BENCHMARK(SubstituteLongLine)->Name("ztsl_substitute_120000_uses")->Unit(benchmark::kMillisecond);
BENCHMARK(SubstituteLongLineBaseline)->Name("ztsl_substitute_120000_uses/baseline")->Unit(benchmark::kMillisecond);

// Translation of a whole Shader XML's sources to one target (GLSL31 unless
// named), its text as the target's compiler takes it.
struct GlslTranslation {
  // The description's sources are replaced by the given pair. `compile_binary` is false, so each
  // run ends at emitted text.
  GlslTranslation(const std::string &vertex, const std::string &pixel, uint32_t target = kTargetGLSL31)
      : target(target) {
    tool.description = SpriteDescription();
    tool.description.sources = {Source(kVertexShader, vertex), Source(kPixelShader, pixel, "shaders/bench.ztsl")};
    request.targets = target;
    request.compile_binary = false;
    request.description_read = true;
  }
  // Clearing the log first keeps each run from carrying over the previous run's messages.
  bool Run() {
    tool.log.Clear();
    return tool.TranslateShaderXml("shaders/bench.xml", request);
  }
  // Prepends "#version 440" for GLSL31, "#version 450" for SPIR-V and nothing for HLSL11, and
  // reads the emitted code as a NUL-terminated string. It needs a successful Run for this target.
  std::string Code(int type) const {
    const char *version = target == kTargetGLSL31 ? "#version 440\n" : target == kTargetSPIRV ? "#version 450\n" : "";
    return version + std::string(reinterpret_cast<const char *>(tool.TargetCode(target).code[type].data()));
  }
  uint32_t target;
  ShaderTranslation tool;
  TranslationRequest request;
};

// Parses both stages at version 440 and links them, returning false at the first step that fails;
// every call builds new glslang objects.
bool LinkGlsl(const std::string &vertex, const std::string &pixel) {
  glslang::TShader vs(EShLangVertex), fs(EShLangFragment);
  const char *vertex_text = vertex.c_str(), *pixel_text = pixel.c_str();
  vs.setStrings(&vertex_text, 1);
  fs.setStrings(&pixel_text, 1);
  if (!vs.parse(GetDefaultResources(), 440, false, EShMsgDefault)) return false;
  if (!fs.parse(GetDefaultResources(), 440, false, EShMsgDefault)) return false;
  glslang::TProgram program;
  program.addShader(&vs);
  program.addShader(&fs);
  return program.link(EShMsgDefault);
}

// One untimed Run proves the pair translates; after that, each iteration repeats the whole
// translation on the same object.
void TranslateBench(benchmark::State &state, const std::string &pixel) {
  StartBenchEngine(2);
  GlslTranslation translation(ZTShaderTest::kSpriteVertexShader, pixel);
  if (!translation.Run()) state.SkipWithError("the shaders do not translate");
  for (auto _ : state) benchmark::DoNotOptimize(translation.Run());
}
// The translation runs once, untimed, and only glslang parsing and linking its output is measured,
// so both rows of a pair handle the same shader code.
void TranslateBaseline(benchmark::State &state, const std::string &pixel) {
  StartBenchEngine(2);
  StartGlslang();
  GlslTranslation translation(ZTShaderTest::kSpriteVertexShader, pixel);
  if (!translation.Run()) state.SkipWithError("the shaders do not translate");
  const std::string vertex_code = translation.Code(kVertexShader), pixel_code = translation.Code(kPixelShader);
  if (!LinkGlsl(vertex_code, pixel_code)) state.SkipWithError("glslang refuses the translated code");
  for (auto _ : state) benchmark::DoNotOptimize(LinkGlsl(vertex_code, pixel_code));
}
void TranslateSprite(benchmark::State &state) { TranslateBench(state, ZTShaderTest::kSpritePixelShader); }
void TranslateSpriteBaseline(benchmark::State &state) { TranslateBaseline(state, ZTShaderTest::kSpritePixelShader); }
// The generated source is built before the benchmark runs, so its construction is never timed.
void TranslateGenerated(benchmark::State &state) { TranslateBench(state, GeneratedShader(false)); }
void TranslateGeneratedBaseline(benchmark::State &state) { TranslateBaseline(state, GeneratedShader(false)); }
BENCHMARK(TranslateSprite)->Name("ztsl_translate_sprite_pair");
BENCHMARK(TranslateSpriteBaseline)->Name("ztsl_translate_sprite_pair/baseline");
BENCHMARK(TranslateGenerated)->Name("ztsl_translate_generated_2000_lines");
BENCHMARK(TranslateGeneratedBaseline)->Name("ztsl_translate_generated_2000_lines/baseline");

// glslang making SPIR-V of one stage from HLSL or Vulkan GLSL, as the
// native compilers of those targets would.
bool CompileToSpirv(EShLanguage stage, const std::string &code, bool hlsl) {
  glslang::TShader shader(stage);
  const char *text = code.c_str();
  shader.setStrings(&text, 1);
  shader.setEnvInput(hlsl ? glslang::EShSourceHlsl : glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  shader.setEntryPoint("main");
  const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | (hlsl ? int(EShMsgReadHlsl) : 0));
  if (!shader.parse(GetDefaultResources(), hlsl ? 100 : 450, false, messages)) return false;
  glslang::TProgram program;
  program.addShader(&shader);
  if (!program.link(messages)) return false;
  std::vector<unsigned int> spirv;
  // The intermediate comes from the linked program for the one stage added.
  glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
  return !spirv.empty();
}

void TranslateSpriteTo(benchmark::State &state, uint32_t target) {
  StartBenchEngine(2);
  GlslTranslation translation(ZTShaderTest::kSpriteVertexShader, ZTShaderTest::kSpritePixelShader, target);
  if (!translation.Run()) state.SkipWithError("the shaders do not translate");
  for (auto _ : state) benchmark::DoNotOptimize(translation.Run());
}
// Only HLSL11 is compiled as HLSL; any other target is compiled as Vulkan GLSL, which Code
// prefixes with "#version 450".
void CompileSpriteTo(benchmark::State &state, uint32_t target) {
  StartBenchEngine(2);
  StartGlslang();
  GlslTranslation translation(ZTShaderTest::kSpriteVertexShader, ZTShaderTest::kSpritePixelShader, target);
  if (!translation.Run()) state.SkipWithError("the shaders do not translate");
  const std::string vertex_code = translation.Code(kVertexShader), pixel_code = translation.Code(kPixelShader);
  // Each stage gets its own CompileToSpirv call, so the two stages are never linked together.
  const bool hlsl = target == kTargetHLSL11;
  if (!CompileToSpirv(EShLangVertex, vertex_code, hlsl) || !CompileToSpirv(EShLangFragment, pixel_code, hlsl))
    state.SkipWithError("glslang refuses the translated code");
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompileToSpirv(EShLangVertex, vertex_code, hlsl));
    benchmark::DoNotOptimize(CompileToSpirv(EShLangFragment, pixel_code, hlsl));
  }
}
// These run only the translation to each target, while their baselines time glslang turning that
// output into SPIR-V.
void TranslateSpriteHlsl11(benchmark::State &state) { TranslateSpriteTo(state, kTargetHLSL11); }
void TranslateSpriteHlsl11Baseline(benchmark::State &state) { CompileSpriteTo(state, kTargetHLSL11); }
void TranslateSpriteVulkan(benchmark::State &state) { TranslateSpriteTo(state, kTargetSPIRV); }
void TranslateSpriteVulkanBaseline(benchmark::State &state) { CompileSpriteTo(state, kTargetSPIRV); }
BENCHMARK(TranslateSpriteHlsl11)->Name("ztsl_translate_sprite_pair_hlsl11");
BENCHMARK(TranslateSpriteHlsl11Baseline)->Name("ztsl_translate_sprite_pair_hlsl11/baseline");
BENCHMARK(TranslateSpriteVulkan)->Name("ztsl_translate_sprite_pair_spirv");
BENCHMARK(TranslateSpriteVulkanBaseline)->Name("ztsl_translate_sprite_pair_spirv/baseline");

}  // namespace
