// What the Vulkan GLSL and HLSL11 outputs compute on a real Vulkan driver:
// the differential rows that need no texture, translated for SPIRV and
// HLSL11, compiled to SPIR-V by glslang as `glslangValidator -V` and
// `glslangValidator -D -V -e main` would, and drawn by Mesa's software
// Vulkan driver. Each row must give the value the OpenGL targets give.
//
// Constants go up as the same bytes for both targets: the engine's matrices
// row by row. Vulkan GLSL reads them from push constants (column-major, as
// OpenGL reads its untransposed upload), HLSL11 from row_major constant
// buffers; the offsets come from glslang's reflection of each stage.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "differential_cases.h"
#include "shadertool/shader_targets.h"
#include "vulkan_runner.h"

namespace {

using namespace ShaderTool;
using ZTShaderTest::DifferentialCase;
using ZTShaderTest::DifferentialConstants;

struct Stage {
  std::vector<uint32_t> spirv;
  std::string log;
};

// Compiles one stage and writes its constants where the stage reads them:
// push constants for Vulkan GLSL, the constant buffer of their binding for
// HLSL.
bool CompileStage(EShLanguage language, const std::string &code, bool hlsl, Stage &stage,
                  ZTShaderTest::VulkanDraw &draw) {
  glslang::TShader shader(language);
  const std::string text = hlsl ? code : "#version 450\n" + code;
  const char *strings = text.c_str();
  shader.setStrings(&strings, 1);
  shader.setEnvInput(hlsl ? glslang::EShSourceHlsl : glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  shader.setEntryPoint("main");
  const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | (hlsl ? int(EShMsgReadHlsl) : 0));
  glslang::TProgram program;
  if (!shader.parse(GetDefaultResources(), hlsl ? 100 : 450, false, messages)) {
    stage.log = shader.getInfoLog();
    return false;
  }
  program.addShader(&shader);
  if (!program.link(messages) || !program.buildReflection()) {
    stage.log = program.getInfoLog();
    return false;
  }
  glslang::GlslangToSpv(*program.getIntermediate(language), stage.spirv);

  const DifferentialConstants constants;
  for (int i = 0; i < program.getNumUniformVariables(); ++i) {
    const glslang::TObjectReflection &uniform = program.getUniform(i);
    std::string name = uniform.name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);
    size_t bytes = 0;
    const float *value = constants.Find(name, bytes);
    if (!value) {
      stage.log = "no value for the constant '" + uniform.name + "'";
      return false;
    }
    if (uniform.index < 0 || uniform.offset < 0) {
      stage.log = "'" + uniform.name + "' is outside a block";
      return false;
    }
    // A constant buffer holds its whole block; push constants end after the
    // last member a stage reads, which is all a pipeline must cover.
    const glslang::TObjectReflection &block = program.getUniformBlock(uniform.index);
    std::vector<uint8_t> &target = hlsl ? draw.uniform_buffers[uint32_t(block.getBinding())] : draw.push_constants;
    const size_t end = std::max(size_t(uniform.offset) + bytes, hlsl ? size_t(block.size) : 0);
    if (target.size() < end) target.resize(end);
    std::memcpy(target.data() + uniform.offset, value, bytes);
  }
  return true;
}

struct Target {
  uint32_t target;
  bool hlsl;
};
const Target kTargets[] = {{kTargetSPIRV, false}, {kTargetHLSL11, true}};

class VulkanDifferential : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    glslang::InitializeProcess();
    runner_ = new ZTShaderTest::VulkanRunner;
    runner_ok_ = runner_->Create(DifferentialConstants::kSize, "llvmpipe");
  }
  static void TearDownTestSuite() {
    delete runner_;
    runner_ = nullptr;
    glslang::FinalizeProcess();
  }
  static ZTShaderTest::VulkanRunner *runner_;
  static bool runner_ok_;
};

ZTShaderTest::VulkanRunner *VulkanDifferential::runner_ = nullptr;
bool VulkanDifferential::runner_ok_ = false;

TEST_F(VulkanDifferential, VulkanGlslAndHlsl11ComputeTheExpectedValues) {
  ASSERT_TRUE(runner_ok_) << "Mesa's software Vulkan driver (mesa-vulkan-drivers): " << runner_->error;
  const ZTShaderTest::DifferentialQuad quad;
  int drawn = 0;
  for (const DifferentialCase &c : ZTShaderTest::DifferentialCases()) {
    for (const Target &t : kTargets) {
      if (!(c.targets & t.target)) continue;
      const char *target_name = TargetName(t.target);
      std::string vertex_code, pixel_code, log;
      ASSERT_TRUE(ZTShaderTest::TranslateDifferentialCase(c, t.target, vertex_code, pixel_code, log))
          << c.name << " " << target_name << "\n"
          << log;
      ZTShaderTest::VulkanDraw draw;
      Stage vertex, pixel;
      ASSERT_TRUE(CompileStage(EShLangVertex, vertex_code, t.hlsl, vertex, draw))
          << c.name << " " << target_name << ": " << vertex.log << "\n"
          << vertex_code;
      ASSERT_TRUE(CompileStage(EShLangFragment, pixel_code, t.hlsl, pixel, draw))
          << c.name << " " << target_name << ": " << pixel.log << "\n"
          << pixel_code;
      draw.vertex = &vertex.spirv;
      draw.pixel = &pixel.spirv;
      draw.positions = &(c.back_face ? quad.cw : quad.ccw)[0][0];
      draw.colors = &quad.colors[0][0];
      draw.texture_coordinates = &quad.uv[0][0];
      std::memcpy(draw.clear, quad.clear, sizeof quad.clear);
      draw.pixel_x = c.pixel_x;
      draw.pixel_y = c.pixel_y;
      float value[4] = {};
      ASSERT_TRUE(runner_->Draw(draw, value)) << c.name << " " << target_name << ": " << runner_->error;
      ++drawn;
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(value[i], c.expected[i], 1e-4f) << c.name << " " << target_name << " component " << i << "\n"
                                                    << pixel_code;
    }
  }
  EXPECT_GE(drawn, 70);
}

}  // namespace
