// The whole ZTSL front end on any text: preprocessing, tokens, the grammar
// and every semantic check. The first byte picks the target and shader
// type; ray tracing types get buffers, images and payloads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shadertool/front_end.h"
#include "shadertool/shader_targets.h"
#include "shadertool/syntax_tree.h"
#include "shadertool/translation_log.h"
#include "shadertool_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartFuzzEngine();
  if (size == 0) return 0;
  static const ShaderTool::ShaderDescription raster = FuzzDescription(false);
  static const ShaderTool::ShaderDescription ray = FuzzDescription(true);
  static ShaderTool::ShaderFrontEnd front_end;
  ShaderTool::ShaderSource source;
  source.type = ShaderTool::ShaderType((data[0] >> 4) % ShaderTool::kShaderTypeCount);
  source.file_name = "shaders/fuzz.ztsl";
  source.code.assign(reinterpret_cast<const char *>(data + 1), size - 1);
  EchoReader reader(source.code);
  ShaderTool::FrontEndOptions options;
  options.reader = &reader;
  ShaderTool::TranslationLog log;
  const auto &description = ShaderTool::IsRayTracingType(source.type) ? ray : raster;
  const bool ok = front_end.Check(description, source, 1u << (data[0] % 9), options, log);
  if (ok == log.HasError()) __builtin_trap();
  // Walking the tree must be safe whatever was accepted.
  if (ok && ShaderTool::DumpTree(front_end.Program().Root()).empty()) __builtin_trap();
  return 0;
}
