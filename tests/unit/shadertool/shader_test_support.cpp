/*
 * Gives the shader tool tests an in-memory SourceReader and one-call helpers. SpriteDescription
 * builds a fixed description, and Source wraps code as a ShaderSource. Check and Preprocess run
 * the front end or the preprocessor on that source and return the TranslationLog's text, or the
 * preprocessed output. Each helper builds its own front end, preprocessor and log, so no state
 * carries over between calls.
 */
#include "shader_test_support.h"

#include "shadertool/front_end.h"
#include "shadertool/preprocessor.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

namespace ZTShaderTest {

using namespace ShaderTool;

SourceReader::Result MemoryReader::Read(const std::string &path, std::string &text, uint32_t &time) {
  // The unreadable path is tested before the map, so a path listed both in files and as unreadable
  // still fails with kReadFailed.
  if (path == unreadable) return Result::kReadFailed;
  const auto found = files.find(path);
  if (found == files.end()) return Result::kNotFound;
  text = found->second;
  // A file without a recorded time reads as time 0; the count check keeps operator[] from adding
  // entries.
  time = times.count(path) ? times[path] : 0;
  return Result::kOk;
}

ShaderDescription SpriteDescription() {
  ShaderDescription d;
  d.version = ShaderXmlVersion(2, 3);
  d.vertex_inputs = {{"position", 1, ValueBase::kFloat, 3},
                     {"color", 2, ValueBase::kFloat, 4},
                     {"texture_coordinate", 4, ValueBase::kFloat, 2}};
  ShaderConstant wvp;
  wvp.name = "world_view_proj";
  wvp.semantic = 4;
  wvp.byte_size = 64;
  wvp.type = ParseValueType("FLOAT4X4", false, false);
  d.vertex_constants = {wvp};
  d.vertex_outputs = {
      {"position", ParseValueType("FLOAT4", false, false), OutputClass::kPosition, 0},
      {"color", ParseValueType("FLOAT4", false, false), OutputClass::kColor, 0},
      {"texture_coordinate", ParseValueType("FLOAT2", false, false), OutputClass::kTextureCoordinate, 0}};
  PixelTexture diffuse;
  diffuse.name = "diffuse";
  d.pixel_textures = {diffuse};
  d.pixel_outputs = {"color"};
  d.shader_types = 3;
  return d;
}

ShaderSource Source(ShaderType type, const std::string &code, const std::string &file) {
  ShaderSource source;
  source.type = type;
  // 511 is what ParseTargetList returns for an empty list or ALL in the target tests.
  source.targets = 511;
  source.file_name = file;
  source.code = code;
  return source;
}

std::string Check(const ShaderDescription &description, ShaderType type, const std::string &code, uint32_t target) {
  ShaderFrontEnd front_end;
  TranslationLog log;
  front_end.Check(description, Source(type, code), target, FrontEndOptions{}, log);
  return log.Text();
}

std::string Preprocess(const std::string &code, uint32_t target, MemoryReader *reader,
                       const ShaderDescription *description, bool *ok) {
  ShaderPreprocessor preprocessor;
  preprocessor.SetSourceReader(reader);
  TranslationLog log;
  const ShaderDescription empty;
  const bool success =
      preprocessor.Preprocess(description ? *description : empty, target, Source(kPixelShader, code), {}, false, log);
  if (ok) *ok = success;
  return success ? preprocessor.Output() : log.Text();
}

}  // namespace ZTShaderTest
