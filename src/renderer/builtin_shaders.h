// The two shaders every 2D draw relies on, "internal_default" and
// "internal_distance_field": their Shader XML and pre-translated code are
// part of the executable, so they work without any file.
//
// Usage: the OpenGL renderer's CreateDefaultShader() hands the tables to the
// shader resources (CreateBuiltInShader), which keep the record in their
// slots. MakeBuiltinShader makes a record outside those slots, for renderers
// used without shader resources (test doubles); its caller owns the record
// and gives it back with DestroyBuiltinShader. Null when there is no code
// for the renderer's target or the program does not build.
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
