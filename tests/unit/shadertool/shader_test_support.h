// Descriptions, in-memory files and a one-call front end for the shader tool
// tests.
#pragma once
#include <map>
#include <string>

#include "shadertool/shader_description.h"
#include "shadertool/source_reader.h"

namespace ZTShaderTest {

// Files by path, with a modification time each.
class MemoryReader : public ShaderTool::SourceReader {
 public:
  Result Read(const std::string &path, std::string &text, uint32_t &time) override;
  std::map<std::string, std::string> files;
  std::map<std::string, uint32_t> times;
  std::string unreadable;  // this path exists but fails to read
};

// The sprite shader's description (version 2.3): position, colour and a
// texture coordinate in; world_view_proj; position, colour and texture
// coordinate out; one 2D texture; one pixel output.
ShaderTool::ShaderDescription SpriteDescription();

ShaderTool::ShaderSource Source(ShaderTool::ShaderType type, const std::string &code,
                                const std::string &file = "test.ztsl");

// Preprocesses, parses and checks; returns the translation log (empty when
// the source is fine).
std::string Check(const ShaderTool::ShaderDescription &description, ShaderTool::ShaderType type,
                  const std::string &code, uint32_t target = 8);

// Only preprocesses; returns the output, or the log when it failed.
std::string Preprocess(const std::string &code, uint32_t target = 8, MemoryReader *reader = nullptr,
                       const ShaderTool::ShaderDescription *description = nullptr, bool *ok = nullptr);

}  // namespace ZTShaderTest
