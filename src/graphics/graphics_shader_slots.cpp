#include "graphics/graphics_shader_slots.h"

#include <atomic>
#include <cstring>
#include <string>

#include "diagnostics/log.h"
#include "graphics/high_level_renderer.h"
#include "shadertool/shader_records.h"

namespace ZTGraphics {
namespace {

ShaderTool::ShaderRecord *g_builtin[2] = {};
ShaderTool::ShaderRecord *g_text_shader = nullptr;
std::atomic<bool> g_said_not_yet{false};

void NotYet() {
  if (!g_said_not_yet.exchange(true)) ZTLog::Log(ZT_LOG_SYSTEM, "Shader files: not available yet.");
}

void *ConstantData(zt_shader_t *shader, int list, int index) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  return record ? record->constants[list].Data(index) : nullptr;
}

int FindConstant(zt_shader_t *shader, int list, const char *name) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  return record ? record->constants[list].Find(name) : -1;
}

// An index outside the list (such as the -1 of a failed Find) is ignored.
void SetConstant(zt_shader_t *shader, int list, int index, const void *data) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  if (!record || !data) return;
  ShaderTool::ShaderConstantTable &table = record->constants[list];
  if (index < 0 || size_t(index) >= table.entries.size()) return;
  const ShaderTool::ShaderConstantEntry &entry = table.entries[size_t(index)];
  if (entry.offset + entry.byte_size > table.storage.size()) return;
  if (memcmp(&table.storage[entry.offset], data, entry.byte_size) == 0) return;
  memcpy(&table.storage[entry.offset], data, entry.byte_size);
  record->constants_stale = true;
}

}  // namespace

void RegisterBuiltinShaders(ShaderTool::ShaderRecord *default_shader, ShaderTool::ShaderRecord *distance_field) {
  g_builtin[0] = default_shader;
  g_builtin[1] = distance_field;
  if (!default_shader) g_text_shader = nullptr;
}

ShaderTool::ShaderRecord *ShaderRecordOf(zt_shader_t *shader) {
  return reinterpret_cast<ShaderTool::ShaderRecord *>(shader);
}

zt_shader_t *LoadShader(const char *name) {
  for (ShaderTool::ShaderRecord *builtin : g_builtin)
    if (builtin && name && builtin->name == name) return reinterpret_cast<zt_shader_t *>(builtin);
  NotYet();
  return nullptr;
}

int ReloadShader(zt_shader_t *) {
  NotYet();
  return 0;
}

int IsShaderReady(zt_shader_t *shader) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  return record && record->program && (record->flags & 2);
}

void *GetShaderVertexConstantData(zt_shader_t *shader, int index) {
  return ConstantData(shader, ShaderTool::kVertexConstants, index);
}
int FindShaderVertexConstant(zt_shader_t *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kVertexConstants, name);
}
void *GetShaderPixelConstantData(zt_shader_t *shader, int index) {
  return ConstantData(shader, ShaderTool::kPixelConstants, index);
}
int FindShaderPixelConstant(zt_shader_t *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kPixelConstants, name);
}
void *GetShaderConstantData(zt_shader_t *shader, int index) {
  return ConstantData(shader, ShaderTool::kGeneralConstants, index);
}
int FindShaderConstant(zt_shader_t *shader, const char *name) {
  return FindConstant(shader, ShaderTool::kGeneralConstants, name);
}

void *GetShaderDatabase(zt_shader_t *) {
  NotYet();
  return nullptr;
}

const char *GetShaderUserValue(zt_shader_t *, const char *) {
  NotYet();
  return nullptr;
}

int FindShaderTexture(zt_shader_t *shader, const char *name) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  if (!record || !name) return -1;
  for (size_t i = 0; i < record->texture_names.size(); ++i)
    if (record->texture_names[i] == name) return int(i);
  return -1;
}

int HasShaderTag(zt_shader_t *shader, const char *tag) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  if (!record || !tag || !*tag) return 0;
  // Tags are a list separated by commas or spaces; a tag matches whole.
  const std::string &tags = record->tags;
  const size_t length = strlen(tag);
  for (size_t at = tags.find(tag); at != std::string::npos; at = tags.find(tag, at + 1)) {
    const bool starts = at == 0 || tags[at - 1] == ',' || tags[at - 1] == ' ';
    const bool ends = at + length == tags.size() || tags[at + length] == ',' || tags[at + length] == ' ';
    if (starts && ends) return 1;
  }
  return 0;
}

void SetShaderConstant(zt_shader_t *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kGeneralConstants, index, data);
}
void SetShaderPixelConstant(zt_shader_t *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kPixelConstants, index, data);
}
void SetShaderVertexConstant(zt_shader_t *shader, int index, const void *data) {
  SetConstant(shader, ShaderTool::kVertexConstants, index, data);
}

void SetShaderSlot(zt_shader_t *shader) { SetShader(ShaderRecordOf(shader)); }
void PushShaderSlot(zt_shader_t *shader) { PushShader(ShaderRecordOf(shader)); }

void SetTextShader(zt_shader_t *shader) {
  ShaderTool::ShaderRecord *record = ShaderRecordOf(shader);
  if (record && !record->program) return;  // only a loaded shader is taken
  g_text_shader = record;
}

}  // namespace ZTGraphics
