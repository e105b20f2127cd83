// The ZTSL preprocessor on any text: directives, expressions, includes that
// include themselves, definitions and substitution. The first byte picks the
// target and shader type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shadertool/preprocessor.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"
#include "shadertool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  if (size == 0) return 0;
  static const ShaderTool::ShaderDescription description = FuzzDescription(true);
  static ShaderTool::ShaderPreprocessor preprocessor;
  const uint32_t target = 1u << (data[0] % 9);
  ShaderTool::ShaderSource source;
  source.type = ShaderTool::ShaderType((data[0] >> 4) % ShaderTool::kShaderTypeCount);
  source.file_name = "shaders/fuzz.ztsl";
  source.code.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  EchoReader reader(source.code);
  preprocessor.SetSourceReader(&reader);
  ShaderTool::TranslationLog log;
  const bool ok =
      preprocessor.Preprocess(description, target, source, {"EXTRA=1", "OTHER=COUNT"}, data[0] == 0xff, log);
  if (ok == log.HasError()) __builtin_trap();
  return 0;
}
