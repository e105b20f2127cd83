// Every translator on whatever the front end accepts: no crash, the same
// text when the same tree is translated twice, and a failure only ever with
// a "not supported" message. The first byte picks the shader type as for
// the front end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shadertool/front_end.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"
#include "shadertool/translator.h"
#include "shadertool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  if (size == 0) return 0;
  static const ShaderTool::ShaderDescription stages = FuzzDescription(false), ray_stages = FuzzDescription(true);
  static ShaderTool::ShaderFrontEnd front_end;
  ShaderTool::ShaderSource source;
  // The front end target's encoding, so that the seeds are shared.
  source.type = ShaderTool::ShaderType((data[0] >> 4) % ShaderTool::kShaderTypeCount);
  const bool ray = ShaderTool::IsRayTracingType(source.type);
  const ShaderTool::ShaderDescription &description = ray ? ray_stages : stages;
  source.file_name = "shaders/fuzz.ztsl";
  source.code.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  EchoReader reader(source.code);
  ShaderTool::FrontEndOptions options;
  options.reader = &reader;
  for (uint32_t target = 1; target <= ShaderTool::kTargetSPIRV; target <<= 1) {
    if (ray && !ShaderTool::FeaturesOf(target).ray_tracing) continue;
    ShaderTool::TranslationLog log;
    if (!front_end.Check(description, source, target, options, log)) continue;
    auto translator = ShaderTool::CreateTranslator(target);
    std::string first, second;
    ShaderTool::TranslationLog first_log, second_log;
    const bool ok = translator->Translate(front_end.Program().Root(), description, 0, target, source.type,
                                          description.version, first_log, first);
    const bool again = translator->Translate(front_end.Program().Root(), description, 0, target, source.type,
                                             description.version, second_log, second);
    if (ok != again || first != second || first_log.Text() != second_log.Text()) __builtin_trap();
    if (!ok && first_log.Text().find("not supported") == std::string::npos) __builtin_trap();
    if (ok && first_log.HasError()) __builtin_trap();
  }
  return 0;
}
