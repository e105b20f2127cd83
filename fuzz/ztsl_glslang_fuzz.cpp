// What the front end accepts and GLSL31 and ESSL30 translate must also be
// accepted by the reference compiler, in process: a rejection is a finding
// (a front-end check or a translator fix is missing). The first byte picks
// the shader type as for the front end.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shadertool/front_end.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"
#include "shadertool/translator.h"
#include "shadertool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  static const bool started = glslang::InitializeProcess();
  (void)started;
  if (size == 0) return 0;
  static const ShaderTool::ShaderDescription description = FuzzDescription(false);
  static ShaderTool::ShaderFrontEnd front_end;
  ShaderTool::ShaderSource source;
  // The front end target's encoding, so that the seeds are shared; ray tracing
  // stages have no GLSL or ESSL translation.
  source.type = ShaderTool::ShaderType((data[0] >> 4) % ShaderTool::kShaderTypeCount);
  if (source.type > ShaderTool::kPixelShader) return 0;
  source.file_name = "shaders/fuzz.ztsl";
  source.code.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  EchoReader reader(source.code);
  ShaderTool::FrontEndOptions options;
  options.reader = &reader;
  const struct {
    uint32_t target;
    const char *version;
    int number;
    EProfile profile;
  } kTargets[] = {{ShaderTool::kTargetGLSL31, "#version 440\n", 440, ECoreProfile},
                  {ShaderTool::kTargetESSL30, "#version 300 es\n", 300, EEsProfile}};
  for (const auto &t : kTargets) {
    ShaderTool::TranslationLog log;
    if (!front_end.Check(description, source, t.target, options, log)) continue;
    auto translator = ShaderTool::CreateTranslator(t.target);
    std::string code;
    if (!translator->Translate(front_end.Program().Root(), description, 0, t.target, source.type, description.version,
                               log, code))
      continue;
    code = t.version + code;
    glslang::TShader shader(source.type == ShaderTool::kVertexShader ? EShLangVertex : EShLangFragment);
    const char *text = code.c_str();
    shader.setStrings(&text, 1);
    if (!shader.parse(GetDefaultResources(), t.number, t.profile, false, true, EShMsgDefault)) {
      fprintf(stderr, "%s\n%s\n", code.c_str(), shader.getInfoLog());
      __builtin_trap();
    }
  }
  return 0;
}
