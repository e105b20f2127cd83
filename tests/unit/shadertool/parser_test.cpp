/*
 * Tests the ZTSL parser directly and through the front end. The direct checks cover how it shapes
 * the tree and where it places nodes: a dangling else, struct types, and the positions and types
 * the tree dump shows. Grammar errors, stack and nesting limits must give exact log text. Errors
 * inside an included file must carry that file's name and position.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shader_test_support.h"
#include "shadertool/front_end.h"
#include "shadertool/parser.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

using namespace ShaderTool;
using ZTShaderTest::Check;
using ZTShaderTest::SpriteDescription;

namespace {

std::string Repeat(const std::string &text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Searches only the top-level declarations for main's definition and takes its last child as the
// body; returns null when there is no main.
const Node *MainBody(const ShaderProgram &program) {
  const Node *unit = program.Root();
  for (const Node *declaration : unit->children)
    if (declaration->kind == NodeKind::kFunctionDefinition && declaration->text == "main")
      return declaration->children.back();
  return nullptr;
}

TEST(Parser, ElseBindsToTheNearestIf) {
  TranslationLog log;
  ShaderProgram program;
  const std::string code =
      "void main()\n{\n  bool a = true, b = false;\n  float4 c = float4(0.0, 0.0, 0.0, 1.0);\n"
      "  if (a) if (b) c.x = 1.0; else c.y = 1.0;\n  output.color = c;\n}\n";
  ASSERT_TRUE(program.Parse(SpriteDescription(), kPixelShader, "t.ztsl", code, 1, log)) << log.Text();
  const Node *body = MainBody(program);
  ASSERT_NE(body, nullptr);
  // Index 2 because the two declaration statements come first, making the if the third statement.
  const Node *outer = body->children[2];
  ASSERT_EQ(outer->kind, NodeKind::kSelection);
  EXPECT_EQ(outer->children.size(), 2u);  // no else of its own
  EXPECT_EQ(outer->line, 5);
  EXPECT_EQ(outer->column, 3);
  const Node *inner = outer->children[1];
  ASSERT_EQ(inner->kind, NodeKind::kSelection);
  EXPECT_EQ(inner->children.size(), 3u);
  EXPECT_EQ(inner->column, 10);
  // Every node knows its file and position.
  EXPECT_EQ(*inner->children[2]->file, "t.ztsl");
}

TEST(Parser, StructNamesBecomeTypesAndTheTreeCarriesTypes) {
  TranslationLog log;
  ShaderProgram program;
  const std::string code =
      "struct Light { float3 color; float intensity; };\n"
      "Light MakeLight() { return Light(float3(1.0, 1.0, 1.0), 2.0); }\n"
      "void main() { Light l = MakeLight(); output.color = float4(l.color * l.intensity, 1.0); }\n";
  ASSERT_TRUE(program.Parse(SpriteDescription(), kPixelShader, "t.ztsl", code, 1, log)) << log.Text();
  const std::string dump = DumpTree(program.Root());
  // Positions are line:column of a node's start; @2:28 is where "Light(" begins after "return".
  EXPECT_NE(dump.find("call Light (constructor) : Light @2:28"), std::string::npos) << dump;
  // A binary node sits at its left operand's start: column 60 is the "l" of l.color, not the "*".
  EXPECT_NE(dump.find("binary '*' : float3 @3:60"), std::string::npos) << dump;
  EXPECT_NE(dump.find("member color : float3"), std::string::npos) << dump;
}

TEST(Parser, ErrorsOfTheGrammar) {
  const struct {
    const char *name;
    std::string code;
    std::string log;
  } cases[] = {
      {"local prototype", "void main()\n{\n  float f(float x);\n  output.color = float4(1.0, 1.0, 1.0, 1.0);\n}\n",
       "test.ztsl(3:3) error: local function declarations are not allowed.\n"},
      {"syntax error stops the parse", "void main() { float x = ; float y = ; }\n",
       "test.ztsl(1:25) error: syntax error\n"},
      {"reserved word as a name", "void main() { float in = 1.0; }\n",
       "test.ztsl(1:21) error: 'in' is a reserved word.\ntest.ztsl(1:21) error: syntax error\n"},
      {"empty source", "", "test.ztsl(1:1) error: syntax error\n"},
      {"parser stack limit", "void main() { float x = " + Repeat("(", 12000) + "1.0" + Repeat(")", 12000) + "; }\n",
       "test.ztsl(*) error: memory exhausted\n"},
      {"nesting limit", "void main() { float x = 1.0" + Repeat(" + 1.0", 1200) + "; }\n",
       "test.ztsl(1:25) error: expressions and statements are nested too deeply (maximum is 1000).\n"},
      {"deep blocks", "void main() " + Repeat("{", 20000) + Repeat("}", 20000),
       "test.ztsl(*) error: memory exhausted\n"},
  };
  // 12000 parentheses and 20000 braces end in "memory exhausted" from the parser's stack. 1200
  // chained additions instead give the 1000-level nesting error at 1:25, where the chain begins. A
  // syntax error stops the parse, so only the first bad "= ;" at column 25 is reported.
  for (const auto &c : cases) {
    std::string log = Check(SpriteDescription(), kPixelShader, c.code);
    // Where exactly the parser's stack runs out depends on its states.
    if (c.log.find("(*)") != std::string::npos) log = std::regex_replace(log, std::regex("\\(\\d+:\\d+\\)"), "(*)");
    EXPECT_EQ(log, c.log) << c.name;
  }
}

TEST(Parser, ErrorsInsideAnIncludedFileNameThatFile) {
  ZTShaderTest::MemoryReader reader;
  reader.files["lib/light.ztsl"] = "float3 Shade(float3 n)\n{\n  return n * undefined_thing;\n}\n";
  ShaderFrontEnd front_end;
  TranslationLog log;
  FrontEndOptions options;
  options.reader = &reader;
  const std::string code =
      "#include \"lib/light.ztsl\"\nvoid main()\n{\n  output.color = float4(Shade(float3(0.0, 0.0, 1.0)), oops);\n}\n";
  EXPECT_FALSE(front_end.Check(SpriteDescription(), ZTShaderTest::Source(kPixelShader, code, "main.ztsl"),
                               kTargetGLSL31, options, log));
  EXPECT_EQ(log.Text(),
            "lib/light.ztsl(3:14) error: undeclared identifier 'undefined_thing'.\n"
            "main.ztsl(4:55) error: undeclared identifier 'oops'.\n");
}

}  // namespace
