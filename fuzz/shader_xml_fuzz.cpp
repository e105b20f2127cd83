// ReadShaderXml on any text in memory: every array, attribute check, target
// list, inline CDATA source and the checks across arrays.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shadertool/shader_xml.h"
#include "shadertool/translation_log.h"
#include "shadertool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (bool read_code : {true, false}) {
    ShaderTool::ShaderXmlOptions options;
    options.read_code = read_code;
    ShaderTool::ShaderDescription description;
    ShaderTool::TranslationLog log;
    const bool ok = ShaderTool::ReadShaderXmlFromMemory(text, options, description, log);
    if (ok && log.HasError()) __builtin_trap();
    if (ok && description.vertex_inputs.size() > 9) __builtin_trap();
    if (ok && description.pixel_textures.size() > 8) __builtin_trap();
  }
  ShaderTool::FindSourceCdataLines(text);
  return 0;
}
