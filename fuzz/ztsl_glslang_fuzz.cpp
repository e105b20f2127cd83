// What the front end accepts and GLSL31, ESSL30, HLSL11 and SPIRV translate
// must also be accepted by the reference compiler, in process: a rejection is
// a finding (a front-end check or a translator fix is missing). HLSL goes
// through glslang's HLSL front end, SPIRV's Vulkan GLSL through its Vulkan
// rules. The first byte picks the shader type as for the front end.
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
  static const EShLanguage kStages[] = {EShLangVertex, EShLangFragment, EShLangClosestHitNV, EShLangRayGenNV,
                                        EShLangMissNV};
  const EShLanguage stage = kStages[source.type];
  enum class Dialect { kGlsl, kHlsl, kVulkan };
  const struct {
    uint32_t target;
    const char *version;
    int number;
    EProfile profile;
    Dialect dialect;
  } kTargets[] = {{ShaderTool::kTargetGLSL31, "#version 440\n", 440, ECoreProfile, Dialect::kGlsl},
                  {ShaderTool::kTargetESSL30, "#version 300 es\n", 300, EEsProfile, Dialect::kGlsl},
                  {ShaderTool::kTargetHLSL11, "", 100, ENoProfile, Dialect::kHlsl},
                  {ShaderTool::kTargetSPIRV, ray ? "#version 460\n" : "#version 450\n", ray ? 460 : 450, ECoreProfile,
                   Dialect::kVulkan}};
  for (const auto &t : kTargets) {
    if (ray && t.dialect != Dialect::kVulkan) continue;
    ShaderTool::TranslationLog log;
    if (!front_end.Check(description, source, t.target, options, log)) continue;
    auto translator = ShaderTool::CreateTranslator(t.target);
    std::string code;
    if (!translator->Translate(front_end.Program().Root(), description, 0, t.target, source.type, description.version,
                               log, code))
      continue;
    code = t.version + code;
    glslang::TShader shader(stage);
    const char *text = code.c_str();
    shader.setStrings(&text, 1);
    EShMessages messages = EShMsgDefault;
    if (t.dialect != Dialect::kGlsl) {
      // HLSL and Vulkan GLSL are read as for SPIR-V, as the target compilers do.
      const bool hlsl = t.dialect == Dialect::kHlsl;
      shader.setEnvInput(hlsl ? glslang::EShSourceHlsl : glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
      shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
      shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
      shader.setEntryPoint("main");
      messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | (hlsl ? int(EShMsgReadHlsl) : 0));
    }
    if (!shader.parse(GetDefaultResources(), t.number, t.profile, false, true, messages)) {
      fprintf(stderr, "%s\n%s\n", code.c_str(), shader.getInfoLog());
      __builtin_trap();
    }
  }
  return 0;
}
