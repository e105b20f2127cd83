// The two shaders every 2D draw relies on, "internal_default" and
// "internal_distance_field": their Shader XML and pre-translated code are
// part of the executable, so they work without any file.
//
// Usage: renderer.CreateDefaultShader() calls MakeBuiltinShader(renderer,
// BuiltinShader::kDefault); the caller owns the record and gives it back
// with DestroyBuiltinShader. Null when the renderer has no code for its
// target or the program does not build.
// Threads: main only (creates a GPU program).
#pragma once
#include <vector>

namespace ShaderTool {
struct ShaderRecord;
}

namespace ZTRenderer {

class RendererImplementation;

enum class BuiltinShader { kDefault, kDistanceField };

const char *BuiltinShaderName(BuiltinShader which);
const char *BuiltinShaderXml(BuiltinShader which);
// Translated-code entries ("TARGET,LEVEL,\n" then the code), per stage.
const std::vector<const char *> &BuiltinShaderCode(BuiltinShader which, bool pixel);

ShaderTool::ShaderRecord *MakeBuiltinShader(RendererImplementation &renderer, BuiltinShader which);
void DestroyBuiltinShader(RendererImplementation *renderer, ShaderTool::ShaderRecord *shader);

}  // namespace ZTRenderer
