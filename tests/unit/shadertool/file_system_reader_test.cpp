#include <gtest/gtest.h>

#include "fs_fixture.h"
#include "shader_test_support.h"
#include "shadertool/file_system_reader.h"
#include "shadertool/front_end.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

using namespace ShaderTool;

namespace {

class FileSystemReader : public ZTTest::FileSystemFixture {};

TEST_F(FileSystemReader, IncludesResolveThroughVirtualPaths) {
  ASSERT_TRUE(WriteAll("mem://shaders/common/tint.ztsl", "float4 Tint(float4 c) { return c * 0.5; }\n"));
  FileSystemSourceReader reader;
  std::string text;
  uint32_t time = 0;
  // Reading a path that was never written exercises the not-found result; the same text and time
  // outputs are then reused for the successful read.
  EXPECT_EQ(reader.Read("mem://shaders/missing.ztsl", text, time), SourceReader::Result::kNotFound);
  ASSERT_EQ(reader.Read("mem://shaders/common/tint.ztsl", text, time), SourceReader::Result::kOk);
  EXPECT_EQ(text, "float4 Tint(float4 c) { return c * 0.5; }\n");

  ShaderFrontEnd front_end;
  FrontEndOptions options;
  options.reader = &reader;
  TranslationLog log;
  const std::string code =
      "#include \"common/tint.ztsl\"\nvoid main() { output.color = Tint(input.color) * undefined_value; }\n";
  EXPECT_FALSE(front_end.Check(ZTShaderTest::SpriteDescription(),
                               ZTShaderTest::Source(kPixelShader, code, "mem://shaders/sprite.ztsl"), kTargetGLSL31,
                               options, log));
  EXPECT_EQ(log.Text(), "mem://shaders/sprite.ztsl(2:50) error: undeclared identifier 'undefined_value'.\n");
}

}  // namespace
