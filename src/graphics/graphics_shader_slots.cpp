/*
 * Maps the program's opaque zt_shader_t handles to shader records and forwards each shader slot to
 * one shader-resources operation. A handle is the record pointer itself, reinterpreted in both
 * directions. The frame code registers the two built-in records here, and LoadShader returns them
 * by name before it asks the shader resources. The text shader chosen by the program is also kept
 * here, and it is dropped when the built-ins are unregistered at renderer shutdown.
 */
#include "graphics/graphics_shader_slots.h"

#include "graphics/high_level_renderer.h"
#include "graphics/shader_resources.h"
#include "shadertool/shader_records.h"

namespace ZTGraphics {
namespace {

using ZTShaderResources::ShaderRecord;

// Index 0 holds the default shader and index 1 the distance-field shader, as
// RegisterBuiltinShaders stores them.
ShaderRecord *g_builtin[2] = {};
ShaderRecord *g_text_shader = nullptr;

}  // namespace

void RegisterBuiltinShaders(ShaderRecord *default_shader, ShaderRecord *distance_field) {
  g_builtin[0] = default_shader;
  g_builtin[1] = distance_field;
  // Unregistering, done with nulls at renderer shutdown, also drops the text shader, so no record
  // from the old renderer stays selected.
  if (!default_shader) g_text_shader = nullptr;
}

// A plain cast with no check; a null handle gives a null record, and each forwarding call receives
// it as it is.
ShaderRecord *ShaderRecordOf(zt_shader_t *shader) { return reinterpret_cast<ShaderRecord *>(shader); }

zt_shader_t *LoadShader(const char *name) {
  // A null name skips the built-ins and goes straight to the shader resources; otherwise the name
  // is compared as a string against each registered built-in.
  for (ShaderRecord *builtin : g_builtin)
    if (builtin && name && builtin->name == name) return reinterpret_cast<zt_shader_t *>(builtin);
  return reinterpret_cast<zt_shader_t *>(ZTShaderResources::LoadShader(name));
}

int ReloadShader(zt_shader_t *shader) {
  ShaderRecord *record = ShaderRecordOf(shader);
  // A null handle returns 0 without reloading. Otherwise the result is the shader's loaded state
  // after the reload, so 0 also means the reload left it unloaded.
  if (!record) return 0;
  ZTShaderResources::ReloadShader(record);
  return ZTShaderResources::IsShaderLoaded(record);
}

int IsShaderReady(zt_shader_t *shader) { return ZTShaderResources::IsShaderReady(ShaderRecordOf(shader)); }

void *GetShaderVertexConstantData(zt_shader_t *shader, int index) {
  return ZTShaderResources::GetShaderVertexConstantData(ShaderRecordOf(shader), index);
}
int FindShaderVertexConstant(zt_shader_t *shader, const char *name) {
  return ZTShaderResources::FindShaderVertexConstant(ShaderRecordOf(shader), name);
}
void *GetShaderPixelConstantData(zt_shader_t *shader, int index) {
  return ZTShaderResources::GetShaderPixelConstantData(ShaderRecordOf(shader), index);
}
int FindShaderPixelConstant(zt_shader_t *shader, const char *name) {
  return ZTShaderResources::FindShaderPixelConstant(ShaderRecordOf(shader), name);
}
void *GetShaderConstantData(zt_shader_t *shader, int index) {
  return ZTShaderResources::GetShaderConstantData(ShaderRecordOf(shader), index);
}
int FindShaderConstant(zt_shader_t *shader, const char *name) {
  return ZTShaderResources::FindShaderConstant(ShaderRecordOf(shader), name);
}
void *GetShaderDatabase(zt_shader_t *shader) { return ZTShaderResources::GetShaderDatabase(ShaderRecordOf(shader)); }
const char *GetShaderUserValue(zt_shader_t *shader, const char *name) {
  return ZTShaderResources::GetShaderUserValue(ShaderRecordOf(shader), name);
}
int FindShaderTexture(zt_shader_t *shader, const char *name) {
  return ZTShaderResources::FindShaderTexture(ShaderRecordOf(shader), name);
}
int HasShaderTag(zt_shader_t *shader, const char *tag) {
  return ZTShaderResources::HasShaderTag(ShaderRecordOf(shader), tag);
}
void SetShaderConstant(zt_shader_t *shader, int index, const void *data) {
  ZTShaderResources::SetShaderConstant(ShaderRecordOf(shader), index, data);
}
void SetShaderPixelConstant(zt_shader_t *shader, int index, const void *data) {
  ZTShaderResources::SetShaderPixelConstant(ShaderRecordOf(shader), index, data);
}
void SetShaderVertexConstant(zt_shader_t *shader, int index, const void *data) {
  ZTShaderResources::SetShaderVertexConstant(ShaderRecordOf(shader), index, data);
}

// Both go through the high-level renderer. There, SetShader ignores a shader without a program,
// while PushShader pushes the default in its place.
void SetShaderSlot(zt_shader_t *shader) { SetShader(ShaderRecordOf(shader)); }
void PushShaderSlot(zt_shader_t *shader) { PushShader(ShaderRecordOf(shader)); }

void SetTextShader(zt_shader_t *shader) {
  ShaderRecord *record = ShaderRecordOf(shader);
  if (record && !record->program) return;  // only a loaded shader is taken
  // A null handle is accepted here and clears the text shader.
  g_text_shader = record;
}

}  // namespace ZTGraphics
