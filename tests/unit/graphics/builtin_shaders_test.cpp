// The built-in shaders' code as a driver sees it: each target's vertex and
// pixel code, behind every version line the renderer writes for it, linked
// by the reference compiler (glslangValidator -l: varying mismatches show
// only at link).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "renderer/builtin_shaders.h"
#include "shadertool/shader_records.h"
#include "shadertool/shader_targets.h"

namespace {

// Names one built-in shader and holds, by reference, its vertex code list (BuiltinShaderCode with
// false) and its pixel code list (with true).
struct Table {
  const char *name;
  const std::vector<const char *> &vertex, &pixel;
};

// A translation target plus the exact header text written above its code; one target may appear
// with several headers, one for each version line the renderer can write for it.
struct Variant {
  uint32_t target;
  const char *header;
};

TEST(BuiltInShaders, EveryTargetsCodeLinksBehindTheRenderersVersionLines) {
  using ZTRenderer::BuiltinShader;
  using ZTRenderer::BuiltinShaderCode;
  const Table tables[] = {
      {"default", BuiltinShaderCode(BuiltinShader::kDefault, false), BuiltinShaderCode(BuiltinShader::kDefault, true)},
      {"distance_field", BuiltinShaderCode(BuiltinShader::kDistanceField, false),
       BuiltinShaderCode(BuiltinShader::kDistanceField, true)}};
  // Each table is linked behind each header, 2 × 5 = 10 links; the GLSL31 target is listed twice,
  // so its code must link under both 140 and 440, each with _GLSL_UNIFORM_BUFFER defined.
  const Variant variants[] = {
      {ShaderTool::kTargetGLSL21, "#version 120\n"},
      {ShaderTool::kTargetGLSL31, "#version 140\n#define _GLSL_UNIFORM_BUFFER\n"},
      {ShaderTool::kTargetGLSL31, "#version 440\n#define _GLSL_UNIFORM_BUFFER\n"},
      {ShaderTool::kTargetESSL20, "#version 100\n"},
      {ShaderTool::kTargetESSL30, "#version 300 es\n"},
  };
  // Every pair reuses the same two source names and one log inside this folder, so each iteration
  // overwrites the previous files.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zt_builtin_shaders";
  std::filesystem::create_directories(folder);
  for (const Table &table : tables)
    for (const Variant &variant : variants) {
      SCOPED_TRACE(std::string(table.name) + " " + variant.header);
      ShaderTool::ShaderCodeSet code;
      // The translated set is looked up with target variant 0; a miss stops the test, since the
      // files written below would otherwise hold stale code.
      ASSERT_TRUE(ShaderTool::FindTranslatedCodeSet(table.vertex, table.pixel, variant.target, 0, code));
      const std::filesystem::path vert = folder / "x.vert", frag = folder / "x.frag";
      // glslangValidator picks each stage from the .vert or .frag extension; each ofstream closes
      // at the end of its iteration, so both files are complete before the command runs.
      for (auto [path, stage] : {std::pair{vert, ShaderTool::kVertexShader}, {frag, ShaderTool::kPixelShader}}) {
        std::ofstream out(path, std::ios::binary);
        // The code bytes are streamed as a C string, so only up to their first zero byte.
        out << variant.header << "\n" << reinterpret_cast<const char *>(code.code[stage].data());
      }
      // Both stdout and stderr go to the log, so a failed link reports the compiler's own messages
      // through the EXPECT below.
      const std::string command =
          "glslangValidator -l " + vert.string() + " " + frag.string() + " > " + (folder / "log").string() + " 2>&1";
      const int status = std::system(command.c_str());
      std::ifstream log(folder / "log");
      const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      // EXPECT rather than ASSERT, so one failing pair still lets every later table and header be
      // tried.
      EXPECT_EQ(status, 0) << text;
    }
  std::filesystem::remove_all(folder);
}

}  // namespace
