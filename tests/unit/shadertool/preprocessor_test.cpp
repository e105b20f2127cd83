/*
 * Tests the ZTSL preprocessor through the support helper Preprocess and directly through
 * ShaderPreprocessor. It covers conditional directives and their limits, definitions and
 * whole-word substitution, and expression evaluation. It also checks target built-ins, includes
 * spliced with line markers, and definitions from the description and extra arguments. The
 * list-only mode must write every definition to the log. Dropped lines and directives stay as
 * empty lines, so line numbers after them still match the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "shader_test_support.h"
#include "shadertool/preprocessor.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

using namespace ShaderTool;
using ZTShaderTest::MemoryReader;
using ZTShaderTest::Preprocess;

namespace {

std::string Repeat(const std::string &text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// When fails is set, expected holds the log text the helper returns in place of the output, and ok
// must come back false.
struct Case {
  const char *name;
  std::string source;
  std::string expected;  // the output, or the log when `fails`
  bool fails;
};

TEST(Preprocessor, SourcesGiveTheirOutputOrError) {
  const Case cases[] = {
      {"if elif else keeps only the first branch", "#if 1\na\n#elif 1\nb\n#else\nc\n#endif\n", "\na\n\n\n\n\n\n",
       false},
      {"elif taken after a false if", "#if 0\na\n#elif 2 > 1\nb\n#else\nc\n#endif\n", "\n\n\nb\n\n\n\n", false},
      {"else taken", "#if 0\na\n#elif 0\nb\n#else\nc\n#endif\n", "\n\n\n\n\nc\n\n", false},
      {"nested if in a dead branch stays dead", "#if 0\n#if 1\na\n#endif\n#else\nb\n#endif\n", "\n\n\n\n\nb\n\n",
       false},
      {"seven nested ifs", Repeat("#if 1\n", 7) + "x\n" + Repeat("#endif\n", 7),
       Repeat("\n", 7) + "x\n" + Repeat("\n", 7), false},
      {"eight nested ifs", Repeat("#if 1\n", 8) + Repeat("#endif\n", 8),
       "test.ztsl(8:1) error: too many nested if directives.\n"
       "test.ztsl(16:1) error: unexpected endif directive.\n",
       true},
      {"unexpected elif", "#elif 1\n", "test.ztsl(1:1) error: unexpected elif directive.\n", true},
      {"unexpected else", "\n#else\n", "test.ztsl(2:1) error: unexpected else directive.\n", true},
      {"missing endif", "#if 1\nx\n", "test.ztsl(1:1) error: expected endif directive.\n", true},
      {"redefinition", "#define PI 3\n#define PI 4\n", "test.ztsl(2:9) error: redefinition of 'PI'.\n", true},
      {"built-ins cannot be redefined", "#define X _PI\n#define _PI 3\n",
       "test.ztsl(2:9) error: identifiers must not start with an underscore.\n", true},
      {"underscore name", "#define _X 1\n", "test.ztsl(1:9) error: identifiers must not start with an underscore.\n",
       true},
      {"undefined name is false", "#if NOPE\nx\n#endif\n", "\n\n\n", false},
      {"string definition in an expression", "#define S \"str\"\n#if S\n#endif\n",
       "test.ztsl(2:5) error: expression evaluating to a string literal is not allowed.\n", true},
      {"integer division", "#define A 7 / 2\nA\n", "\n3\n", false},
      {"float division", "#define A 7.0 / 2\nA\n", "\n3.500000\n", false},
      {"integer division by zero", "#if 1 / 0\n#endif\n", "test.ztsl(1:7) error: integer division by zero.\n", true},
      {"overflowing division wraps", "#define A (0 - 2147483647 - 1) / -1\nA\n", "\n-2147483648\n", false},
      {"errors in dead regions are not reported", "#if 0\n#define _X\n#if 1 / 0\n#endif\n#endif\n", "\n\n\n\n\n",
       false},
      {"whole words only", "#define TWO 2.0\nx * TWO + TWOFOLD + _TWO + TWO_\n",
       "\nx * 2.000000 + TWOFOLD + _TWO + TWO_\n", false},
      {"every use on one long line", "#define V 1\n" + Repeat("V+", 5000) + "V\n", "\n" + Repeat("1+", 5000) + "1\n",
       false},
      {"a string definition is substituted quoted", "#define S \"a b\"\nS\n", "\n\"a b\"\n", false},
      {"defined", "#define X\n#if defined(X) && !defined(Y)\nyes\n#endif\n", "\n\nyes\n\n", false},
      {"comparisons of ints and floats", "#if 2 >= 1.5 && 3 == 3 && 1 != 2 && -1 < 0\nyes\n#endif\n", "\nyes\n\n",
       false},
      {"block comment keeps lines and columns", "/* one\n two */ #define _X\n",
       "test.ztsl(2:17) error: identifiers must not start with an underscore.\n", true},
      {"string literal inside an expression", "#if \"a\" + 1\n#endif\n", "test.ztsl(1:5) error: syntax error\n", true},
      {"unknown function-like macro", "#if FOO(1)\n#endif\n",
       "test.ztsl(1:5) error: undeclared function-like macro 'FOO'.\n", true},
      {"directive syntax error", "#define\n", "test.ztsl(2:1) error: syntax error\n", true},
      {"line comment", "a // b\n", "a   \n", false},
  };
  // Every source runs for GLSL31, and ok must match the opposite of fails.
  for (const Case &c : cases) {
    bool ok = false;
    const std::string result = Preprocess(c.source, kTargetGLSL31, nullptr, nullptr, &ok);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_EQ(ok, !c.fails) << c.name;
  }
}

// Any use of _TARGET or _TARGET_GROUP marks the source target dependent, even for targets where
// neither block is kept. A source that uses neither is not marked.
TEST(Preprocessor, TargetDefinitionsSelectCodeAndMarkTheSourceTargetDependent) {
  const std::string source =
      "#if _TARGET == _TARGET_GLSL31\nglsl31\n#endif\n#if _TARGET_GROUP == _TARGET_HLSL\nhlsl\n#endif\n";
  const ShaderDescription description;
  for (uint32_t target : {kTargetGLSL31, kTargetGLSL21, kTargetHLSL11}) {
    ShaderPreprocessor preprocessor;
    TranslationLog log;
    ASSERT_TRUE(
        preprocessor.Preprocess(description, target, ZTShaderTest::Source(kPixelShader, source), {}, false, log));
    EXPECT_EQ(preprocessor.Output().find("glsl31") != std::string::npos, target == kTargetGLSL31);
    EXPECT_EQ(preprocessor.Output().find("hlsl") != std::string::npos, target == kTargetHLSL11);
    EXPECT_TRUE(preprocessor.TargetDependent());
  }
  ShaderPreprocessor preprocessor;
  TranslationLog log;
  ASSERT_TRUE(preprocessor.Preprocess(description, kTargetGLSL31, ZTShaderTest::Source(kPixelShader, "#if 1\n#endif\n"),
                                      {}, false, log));
  EXPECT_FALSE(preprocessor.TargetDependent());
  // For HLSL9 this axis definition expands to 0 at each use; list-only mode below shows 1 for
  // GLSL31.
  EXPECT_EQ(Preprocess("_TEXTURE_COORDINATE_AXIS_V_POINTS_UP _TEXTURE_COORDINATE_AXIS_V_POINTS_UP\n", kTargetHLSL9),
            "0 0\n");
  EXPECT_EQ(Preprocess("_PI\n"), "3.1415926536f\n");
}

TEST(Preprocessor, IncludesSpliceWithLineMarkersAndReportTheirOwnPositions) {
  MemoryReader reader;
  reader.files["shaders/common/inc.ztsl"] = "float a; /* c */\nb\n";
  reader.files["shaders/common/bad.ztsl"] = "\n#define _Y\n";
  reader.files["shaders/self.ztsl"] = "#include \"self.ztsl\"\n";
  // twice.ztsl includes itself twice, so the include tree doubles at every level unless a total
  // count stops it.
  reader.files["shaders/twice.ztsl"] = "#include \"twice.ztsl\"\n#include \"twice.ztsl\"\n";
  // A path the reader treats as present but unreadable, which must give a different error from a
  // missing file.
  reader.unreadable = "shaders/broken.ztsl";
  ShaderDescription description;
  // Each run uses a new preprocessor on shaders/main.ztsl, so relative include names resolve under
  // shaders/. It returns empty text when preprocessing fails.
  auto run = [&](const std::string &code, TranslationLog &log) {
    ShaderPreprocessor preprocessor;
    preprocessor.SetSourceReader(&reader);
    ShaderSource source = ZTShaderTest::Source(kPixelShader, code, "shaders/main.ztsl");
    const bool ok = preprocessor.Preprocess(description, kTargetGLSL31, source, {}, false, log);
    return ok ? preprocessor.Output() : std::string();
  };
  {
    TranslationLog log;
    EXPECT_EQ(run("#include \"common/inc.ztsl\"\nfloat c;\n", log),
              "\n@f \"shaders/common/inc.ztsl\" 1\nfloat a;        \nb\n\n@f \"shaders/main.ztsl\" 2\nfloat c;\n");
    EXPECT_EQ(log.Text(), "");
  }
  {
    // A definition named like a folder leaves the line markers' file names
    // alone but still replaces the uses on the lines after them.
    TranslationLog log;
    EXPECT_EQ(run("#define shaders 2\n#include \"common/inc.ztsl\"\nshaders + shaders\n", log),
              "\n\n@f \"shaders/common/inc.ztsl\" 1\nfloat a;        \nb\n\n@f \"shaders/main.ztsl\" 3\n2 + 2\n");
    EXPECT_EQ(log.Text(), "");
  }
  {
    TranslationLog log;
    // An include name may come from a string definition and contain ".." segments; this one leads
    // back to common/inc.ztsl without any error.
    run("#define F \"common/../common/inc.ztsl\"\n#include F\n", log);
    EXPECT_EQ(log.Text(), "");
  }
  const struct {
    const char *code;
    const char *log;
  } failures[] = {
      {"x\n#include \"missing.ztsl\"\n", "shaders/main.ztsl(2:1) error: include file was not found.\n"},
      {"#include \"broken.ztsl\"\n", "shaders/main.ztsl(1:1) error: include file could not be read.\n"},
      {"#include NOPE\n", "shaders/main.ztsl(1:1) error: expression must evaluate to a string literal.\n"},
      {"#include \"common/bad.ztsl\"\n#define _Z\n",
       "shaders/common/bad.ztsl(2:9) error: identifiers must not start with an underscore.\n"
       "shaders/main.ztsl(2:9) error: identifiers must not start with an underscore.\n"},
      {"#include \"self.ztsl\"\n",
       "shaders/self.ztsl(1:1) error: include files are nested too deeply (maximum is 32).\n"},
      {"#include \"common/inc.ztsl\" x\n", "shaders/main.ztsl(1:28) error: syntax error\n"},
  };
  // The self-include stops at the nesting limit of 32 and is reported in the included file. Errors
  // in common/bad.ztsl carry that file's name, and main's own error still follows with main's
  // position.
  for (const auto &failure : failures) {
    TranslationLog log;
    run(failure.code, log);
    EXPECT_EQ(log.Text(), failure.log) << failure.code;
  }
  // A file that includes itself twice stops at the include count, not after
  // doubling its text at every level.
  TranslationLog log;
  run("#include \"twice.ztsl\"\n", log);
  EXPECT_NE(log.Text().find("shaders/twice.ztsl(2:1) error: too many include files (maximum is 256).\n"),
            std::string::npos);
  // Fewer than 1000 errors shows the run stops at the 256-file count rather than reporting once
  // per copy.
  EXPECT_LT(log.ErrorCount(), 1000);
}

TEST(Preprocessor, DescriptionAndExtraDefinitions) {
  ShaderDescription description = ZTShaderTest::SpriteDescription();
  description.definitions = {{"COUNT", "4", ValueKind::kInteger},
                             {"HEX", "0x10", ValueKind::kInteger},
                             {"SCALE", "0.5", ValueKind::kFloat},
                             {"ON", "true", ValueKind::kBoolean},
                             {"MODE", "fancy", ValueKind::kOther}};
  ShaderPreprocessor preprocessor;
  TranslationLog log;
  const std::string code =
      "COUNT HEX SCALE ON MODE EXTRA_I EXTRA_F EXTRA_S EXTRA_N\n"
      "#if _IS_ARRAY_NODE_DEFINED(\"pixel_textures\", \"diffuse\") && !_IS_ARRAY_NODE_DEFINED(\"vertex_output\", "
      "\"normal\")\n"
      "sprite\n#endif\n";
  ASSERT_TRUE(preprocessor.Preprocess(description, kTargetGLSL31, ZTShaderTest::Source(kPixelShader, code),
                                      {"EXTRA_I=3", "EXTRA_F=1.5", "EXTRA_S=\"s\"", "EXTRA_N=COUNT"}, false, log))
      << log.Text();
  // Definitions are written by kind: the hex integer 0x10 as 16, floats with six decimals, true as
  // 1, and the kOther value quoted. EXTRA_N=COUNT takes COUNT's value 4. The array-node condition
  // holds for the sprite description, so "sprite" is kept.
  EXPECT_EQ(preprocessor.Output(), "4 16 0.500000 1 \"fancy\" 3 1.500000 \"s\" 4\n\nsprite\n\n");

  const struct {
    const char *extra;
    const char *message;
  } refused[] = {
      {"_X=1", "Error: invalid additional preprocessor definition '_X=1' specified.\n"},
      {"A-B=1", "Error: invalid additional preprocessor definition 'A-B=1' specified.\n"},
      {"X=1 2", "Error: invalid additional preprocessor definition 'X=1 2' specified.\n"},
      {"X=UNKNOWN", "Error: invalid additional preprocessor definition 'X=UNKNOWN' specified.\n"},
      {"COUNT=2", "Error: redefinition of 'COUNT'.\n"},
  };
  for (const auto &r : refused) {
    TranslationLog failed;
    EXPECT_FALSE(preprocessor.Preprocess(description, kTargetGLSL31, ZTShaderTest::Source(kPixelShader, "x\n"),
                                         {r.extra}, false, failed));
    EXPECT_EQ(failed.Text(), r.message);
  }

  const struct {
    const char *condition;
    const char *message;
  } calls[] = {
      {"_IS_ARRAY_NODE_DEFINED(\"nodes\", \"a\")", "test.ztsl(1:5) error: invalid array name.\n"},
      {"_IS_ARRAY_NODE_DEFINED(\"buffers\", 1)", "test.ztsl(1:5) error: invalid arguments.\n"},
      {"_IS_ARRAY_NODE_DEFINED(\"buffers\")", "test.ztsl(1:5) error: invalid arguments.\n"},
  };
  for (const auto &c : calls) {
    TranslationLog failed;
    preprocessor.Preprocess(description, kTargetGLSL31,
                            ZTShaderTest::Source(kPixelShader, std::string("#if ") + c.condition + "\n#endif\n"), {},
                            false, failed);
    EXPECT_EQ(failed.Text(), c.message) << c.condition;
  }
}

// With list-only set, Preprocess succeeds even on the invalid "#bad" source and writes each
// definition to the log. Built-in, description and extra definitions alike appear as the name
// padded to the longest name, a space, then the value.
TEST(Preprocessor, ListOnlyModeWritesEveryDefinition) {
  ShaderDescription description;
  description.definitions = {{"SCALE", "0.5", ValueKind::kFloat}};
  ShaderPreprocessor preprocessor;
  TranslationLog log;
  ASSERT_TRUE(preprocessor.Preprocess(description, kTargetGLSL31, ZTShaderTest::Source(kRayGenerationShader, "#bad"),
                                      {"EXTRA=2"}, true, log));
  const std::string &text = log.Text();
  // Names are padded to the longest one, a ray flag here.
  const std::string longest = "RAY_FLAGS_CULL_FRONT_FACING_TRIANGLES";
  auto line = [&](const std::string &name, const std::string &value) {
    return "\n" + name + std::string(longest.size() - name.size(), ' ') + " " + value + "\n";
  };
  EXPECT_NE(text.find(line("_TARGET", "_TARGET_GLSL31")), std::string::npos) << text;
  EXPECT_NE(text.find(line("_TEXTURE_COORDINATE_AXIS_V_POINTS_UP", "1")), std::string::npos);
  // The longest name gets no padding, so exactly one space comes before its value.
  EXPECT_NE(text.find(line(longest, "32")), std::string::npos);
  EXPECT_NE(text.find(" 0.500000\n"), std::string::npos);
  EXPECT_NE(text.find("RAY_FLAGS_CULL_NO_OPAQUE"), std::string::npos);
  EXPECT_NE(text.find("EXTRA"), std::string::npos);
  // Offset 0 means the log starts with _HALF_PI, the first definition listed.
  EXPECT_EQ(text.find("_HALF_PI"), 0u);
}

}  // namespace
