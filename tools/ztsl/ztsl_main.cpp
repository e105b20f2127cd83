// ztsl check SHADER.xml [--target NAME]... [--define NAME=VALUE]... [--defines] [--tree]
// ztsl translate SHADER.xml --root RES --out DIR [--target NAME]... [--define NAME=VALUE]...
//
// check reads a Shader XML with its sources and checks every source for
// every requested target: preprocessing, parsing and semantic checks.
// translate also emits the code of each target into
// DIR/shaders/TARGET/BASE.TYPE, where the engine looks for code translated
// ahead of time; the binary targets (HLSL11, HLSL12, PSSL, SPIRV) get the
// text their native compiler takes, which for SPIRV is Vulkan GLSL without
// its version line: that compiler puts "#version 450" in front of vertex and
// pixel code and "#version 460" in front of ray tracing stages. Both print the translation log (errors as
// "file(line:column) error: message", naming the included file when an error
// is inside one) and exit 1 when there were errors, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "main/minimal_engine.h"
#include "shadertool/front_end.h"
#include "shadertool/shader_records.h"
#include "shadertool/shader_targets.h"
#include "shadertool/shader_xml.h"
#include "shadertool/translated_code_files.h"
#include "shadertool/translation_driver.h"
#include "shadertool/translation_log.h"

using namespace ShaderTool;

namespace {

int Usage() {
  fprintf(stderr,
          "usage: ztsl check SHADER.xml [--target NAME]... [--define NAME=VALUE]... [--defines] [--tree]\n"
          "       ztsl translate SHADER.xml --root RES --out DIR [--target NAME]... [--define NAME=VALUE]...\n"
          "  --target NAME   a target or target list (ESSL20, ESSL30, GLSL21, GLSL31, HLSL9, HLSL11, HLSL12,\n"
          "                  PSSL, SPIRV, ESSL, GLSL, HLSL, ALL); default: the Shader XML's targets\n"
          "  --define N=V    an extra preprocessor definition\n"
          "  --defines       list the preprocessor definitions instead of checking\n"
          "  --tree          print the typed syntax tree of each checked source\n"
          "  --root RES      the resource folder the Shader XML's name is relative to\n"
          "  --out DIR       where translate writes shaders/TARGET/BASE.TYPE (default: RES)\n"
          "translate's targets default to ESSL20, ESSL30, GLSL21 and GLSL31. HLSL11, HLSL12, PSSL and SPIRV\n"
          "files hold the text their compiler takes; SPIRV's compiler puts \"#version 450\" in front of vertex\n"
          "and pixel code and \"#version 460\" in front of ray tracing stages.\n");
  return 2;
}

// A --target argument's list joins `targets`; false (after the message)
// when it names no target.
bool AddTargets(const char *list, uint32_t &targets) {
  const uint32_t value = ParseTargetList(list);
  if (!value) fprintf(stderr, "ztsl: unknown target '%s'\n", list);
  targets |= value;
  return value != 0;
}

}  // namespace

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

int Translate(int argc, char **argv) {
  const std::string path = argv[2];
  std::string root, out;
  TranslationRequest request;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--target" && i + 1 < argc) {
      if (!AddTargets(argv[++i], request.targets)) return 2;
    } else if ((arg == "--define" || arg == "-D") && i + 1 < argc) {
      request.definitions.push_back(argv[++i]);
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!request.targets) request.targets = kTargetESSL20 | kTargetESSL30 | kTargetGLSL21 | kTargetGLSL31;
  // No native compiler here: binary targets are written as text.
  request.compile_binary = false;
  if (out.empty()) out = root.empty() ? "." : root;
  ZTCore::StartMinimalEngine(3);

  // The engine names a shader by its path under the resource folder.
  request.root_path = WithSlash(root);
  std::string name = path;
  if (!request.root_path.empty() && name.compare(0, request.root_path.size(), request.root_path) == 0)
    name.erase(0, request.root_path.size());
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);

  ShaderTranslation tool;
  const bool ok = tool.TranslateShaderXml(path, request);
  if (name.compare(0, 8, "shaders/") != 0) {
    tool.log.Writef("Warning: '%s' is not under shaders/ in '%s': the engine looks for translated code only there.\n",
                    name.c_str(), root.empty() ? "." : root.c_str());
    name = "shaders/" + name;
  }
  const bool written = WriteTranslatedCodeFiles(tool, request, ok, name, out);
  fputs(tool.log.Text().c_str(), stdout);
  return ok && written ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "translate") == 0) return Translate(argc, argv);
  if (argc < 3 || strcmp(argv[1], "check") != 0) return Usage();
  const std::string path = argv[2];
  uint32_t requested = 0;
  FrontEndOptions options;
  bool dump_tree = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--target" && i + 1 < argc) {
      if (!AddTargets(argv[++i], requested)) return 2;
    } else if ((arg == "--define" || arg == "-D") && i + 1 < argc) {
      options.extra_definitions.push_back(argv[++i]);
    } else if (arg == "--defines") {
      options.list_definitions = true;
    } else if (arg == "--tree") {
      dump_tree = true;
    } else {
      return Usage();
    }
  }
  // The data manager reports through the log.
  ZTCore::StartMinimalEngine(3);

  TranslationLog log;
  ShaderDescription description;
  log.Writef("Checking Shader XML '%s'...\n", path.c_str());
  bool ok = ReadShaderXml(path, ShaderXmlOptions{}, description, log);
  if (ok && description.version == 0) {
    log.Write("File is not a Shader XML file.\n\nCheck SKIPPED\n");
    fputs(log.Text().c_str(), stdout);
    return 0;
  }
  if (ok) {
    const uint32_t targets = (requested ? requested : description.targets) & description.targets;
    if (!targets) {
      log.Write("No check targets match the targets specified in the Shader XML.\n\nCheck SKIPPED\n");
      fputs(log.Text().c_str(), stdout);
      return 0;
    }
    // Targets that have a source of their own for a shader type; the
    // all-target source of that type does not apply to them.
    uint32_t specific[kShaderTypeCount] = {};
    for (const auto &source : description.sources)
      if (source.targets != kTargetAll) specific[source.type] |= source.targets;
    ShaderFrontEnd front_end;
    for (size_t index = 0; index < description.sources.size(); ++index) {
      const ShaderSource &source = description.sources[index];
      if (source.code.empty()) continue;
      for (uint32_t target = 1; target <= kTargetSPIRV; target <<= 1) {
        if (!(target & source.targets & targets)) continue;
        if (source.targets == kTargetAll && (specific[source.type] & target)) continue;
        log.Writef("Checking %s shader code of shader source %i for target '%s'...\n", ShaderTypeName(source.type),
                   int(index + 1), TargetName(target));
        if (!front_end.Check(description, source, target, options, log)) {
          ok = false;
          continue;
        }
        if (dump_tree && !options.list_definitions) log.Write(DumpTree(front_end.Program().Root()));
      }
    }
  }
  log.Write(ok && !log.HasError() ? "\nCheck SUCCEEDED\n" : "\nCheck FAILED\n");
  fputs(log.Text().c_str(), stdout);
  return ok && !log.HasError() ? 0 : 1;
}
