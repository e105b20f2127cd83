// The shader slots of the graphics table, kept thin so that each forwards to
// one operation of the shader resources (graphics/shader_resources.h). The
// two built-ins are also found here by name.
// Threads: as the graphics table says (binding main only).
#pragma once
#include "zenta.h"

namespace ShaderTool {
struct ShaderRecord;
}

namespace ZTGraphics {

// The built-ins, loadable by name as "internal_default" and
// "internal_distance_field"; null while there is no renderer.
void RegisterBuiltinShaders(ShaderTool::ShaderRecord *default_shader, ShaderTool::ShaderRecord *distance_field);
ShaderTool::ShaderRecord *ShaderRecordOf(zt_shader_t *shader);

zt_shader_t *LoadShader(const char *name);
int ReloadShader(zt_shader_t *shader);
int IsShaderReady(zt_shader_t *shader);
void *GetShaderVertexConstantData(zt_shader_t *shader, int index);
int FindShaderVertexConstant(zt_shader_t *shader, const char *name);
void *GetShaderPixelConstantData(zt_shader_t *shader, int index);
int FindShaderPixelConstant(zt_shader_t *shader, const char *name);
void *GetShaderConstantData(zt_shader_t *shader, int index);
int FindShaderConstant(zt_shader_t *shader, const char *name);
void *GetShaderDatabase(zt_shader_t *shader);
const char *GetShaderUserValue(zt_shader_t *shader, const char *name);
int FindShaderTexture(zt_shader_t *shader, const char *name);
int HasShaderTag(zt_shader_t *shader, const char *tag);
void SetShaderConstant(zt_shader_t *shader, int index, const void *data);
void SetShaderPixelConstant(zt_shader_t *shader, int index, const void *data);
void SetShaderVertexConstant(zt_shader_t *shader, int index, const void *data);
void SetShaderSlot(zt_shader_t *shader);
void PushShaderSlot(zt_shader_t *shader);
void SetTextShader(zt_shader_t *shader);

}  // namespace ZTGraphics
