/*
 * Keeps a mutex-guarded table of shader slots, finds translated or precompiled code for a target
 * and level, and copies the vertex layout, constant tables and textures of a ShaderDescription
 * into a ShaderRecord. FindOrAllocate returns the slot already holding a name or claims the lowest
 * free one, and Free clears a record and lowers highest_used_ so that searches stop at the last
 * used slot. Translated-code entries are text that starts with a "target,level," header line.
 * LoadPrecompiledShaderCode reads one file per source from a path built by PrecompiledCodePrefix
 * and refuses files older than the description.
 */
#include "shadertool/shader_records.h"

#include <cstring>

#include "diagnostics/log.h"
#include "shadertool/source_reader.h"

namespace ShaderTool {

ShaderRecord *ShaderSlotTable::FindOrAllocate(const char *name, bool &already_loaded) {
  // A null name is stored and searched as the fixed string "!NONE", so every null-named request
  // shares one slot.
  const std::string wanted = name ? name : "!NONE";
  std::lock_guard<std::mutex> lock(mutex_);
  // Reset first, so every path that finds no existing slot reports false, including the nullptr
  // return when the table is full.
  already_loaded = false;
  // Every used slot is searched: a slot freed in the middle must not hide
  // the names after it, or one shader would end up in two slots.
  int free_slot = -1;
  for (int i = 0; i <= highest_used_; ++i) {
    if (slots_[i].state == 0) {
      // Only the first free index is kept, so a new shader takes the lowest free slot, but the
      // loop goes on to look for the name in later slots.
      if (free_slot < 0) free_slot = i;
      continue;
    }
    if (slots_[i].name == wanted) {
      already_loaded = true;
      return &slots_[i];
    }
  }
  ZT_PRINT("Caching shader '%s'...", wanted.c_str());
  // With no free slot, the table grows by one: if slots 0 to 2 are used, the new slot is 3.
  const int slot = free_slot >= 0 ? free_slot : highest_used_ + 1;
  // Past kSlotCount the request fails with a warning and nullptr, and the table is left unchanged.
  if (slot >= kSlotCount) {
    ZT_LOG(ZT_LOG_WARNING, "Failed to load shader '%s': Zenta is out of free shaders.", wanted.c_str());
    return nullptr;
  }
  // The record is reset before it is named, so nothing of an earlier occupant survives, and it
  // stores its own index for Free.
  slots_[slot] = ShaderRecord{};
  slots_[slot].name = wanted;
  slots_[slot].state = ShaderRecord::kStateInUse;
  slots_[slot].slot = slot;
  if (slot > highest_used_) highest_used_ = slot;
  return &slots_[slot];
}

void ShaderSlotTable::Free(ShaderRecord *record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The index is kept across the reset because the record must still know its own slot. The reset
  // leaves state 0, which marks the slot free.
  const int slot = record->slot;
  *record = ShaderRecord{};
  // highest_used_ then drops past every trailing free slot: with slots 0 and 2 used, freeing 2
  // lowers it to 0, since slot 1 is free too.
  record->slot = slot;
  while (highest_used_ >= 0 && slots_[highest_used_].state == 0) --highest_used_;
}

std::vector<ShaderRecord *> ShaderSlotTable::UsedSlots() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The list is a snapshot taken under the lock, and slots claimed or freed later are not
  // reflected in it.
  std::vector<ShaderRecord *> used;
  for (int i = 0; i <= highest_used_; ++i)
    if (slots_[i].state != 0) used.push_back(&slots_[i]);
  return used;
}

namespace {

// "TARGET,LEVEL,\n": the target list and level of an entry, and where its
// code starts.
bool ParseHeader(const char *entry, uint32_t &target, uint32_t &level, const char *&code) {
  const char *newline = strchr(entry, '\n');
  // An entry without a newline has no code part and is refused.
  if (!newline) return false;
  const std::string_view header(entry, size_t(newline - entry));
  const size_t first = header.find(',');
  if (first == std::string_view::npos) return false;
  const size_t second = header.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  // The target comes from the text before the first comma and the level from the text between the
  // two commas. Anything after the second comma on that line is ignored.
  target = ParseTargetList(header.substr(0, first));
  level = TargetLevelValue(header.substr(first + 1, second - first - 1));
  code = newline + 1;
  // Only the target is checked, so an entry with level 0 is still accepted.
  return target != 0;
}

}  // namespace

const char *FindTranslatedCode(const std::vector<const char *> &entries, uint32_t target, uint32_t level) {
  for (const char *entry : entries) {
    uint32_t entry_target, entry_level;
    const char *code;
    // Target and level are compared with ==. Null entries and bad headers are skipped, and the
    // first match wins.
    if (entry && ParseHeader(entry, entry_target, entry_level, code) && entry_target == target && entry_level == level)
      return code;
  }
  return nullptr;
}

const BinaryCodeEntry *FindBinaryCode(const std::vector<BinaryCodeEntry> &entries, uint32_t target, uint32_t level) {
  for (const auto &entry : entries)
    if (entry.target == target && entry.level == level) return &entry;
  return nullptr;
}

bool FindTranslatedCodeSet(const std::vector<const char *> &vertex, const std::vector<const char *> &pixel,
                           uint32_t target, uint32_t level, ShaderCodeSet &set) {
  // Cleared first, so a failed lookup leaves an empty set.
  set = ShaderCodeSet{};
  const char *vertex_code = FindTranslatedCode(vertex, target, level);
  const char *pixel_code = FindTranslatedCode(pixel, target, level);
  if (!vertex_code || !pixel_code) return false;
  // The +1 copies the terminating NUL, so each code vector holds a C string.
  set.code[kVertexShader].assign(vertex_code, vertex_code + strlen(vertex_code) + 1);
  set.code[kPixelShader].assign(pixel_code, pixel_code + strlen(pixel_code) + 1);
  return true;
}

bool IsBinaryTarget(uint32_t target) {
  return target == kTargetHLSL11 || target == kTargetHLSL12 || target == kTargetPSSL || target == kTargetSPIRV;
}

std::string PrecompiledCodePrefix(const std::string &shader_name, uint32_t target, uint32_t level) {
  // Precondition: the name starts with "shaders/". substr throws if the name is shorter than that
  // prefix.
  std::string base = shader_name.substr(std::string("shaders/").size());
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  // The extension is cut only when the last dot comes after the last slash, so "shaders/x/y.zt"
  // gives "x/y" but "shaders/a.b/c" keeps "a.b/c".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  std::string suffix;
  if (level) {
    const std::string level_name = TargetLevelName(level);
    const size_t underscore = level_name.find('_');
    // The level adds its name from the first underscore on; a level name "X_5" adds "_5", and
    // level 0 adds nothing.
    if (underscore != std::string::npos) suffix = level_name.substr(underscore);
  }
  // The result ends with a dot so that the shader type name can be appended. Binary targets get a
  // "bin/" folder.
  return std::string("shaders/") + TargetName(target) + "/" + (IsBinaryTarget(target) ? "bin/" : "") + base + suffix +
         ".";
}

PrecompiledResult LoadPrecompiledShaderCode(const std::string &shader_name, const ShaderDescription &description,
                                            uint32_t target, uint32_t level, ShaderCodeSet &set, SourceReader *reader) {
  set = ShaderCodeSet{};
  // Only "shaders/" names can have precompiled code; others return kNone without reading files.
  if (shader_name.compare(0, 8, "shaders/") != 0) return PrecompiledResult::kNone;
  SourceReader &files = reader ? *reader : DefaultSourceReader();
  const std::string prefix = PrecompiledCodePrefix(shader_name, target, level);
  const bool binary = IsBinaryTarget(target);
  bool found = false;
  for (const auto &source : description.sources) {
    const std::string path = prefix + ShaderTypeName(source.type);
    std::string bytes;
    uint32_t time = 0;
    switch (files.Read(path, bytes, time)) {
      case SourceReader::Result::kNotFound:
        // A missing pixel-shader file is allowed and leaves that code empty. Any other missing
        // file clears the set, so no partial code is returned.
        if (source.type == kPixelShader) continue;
        set = ShaderCodeSet{};
        return PrecompiledResult::kNone;
      case SourceReader::Result::kReadFailed:
        ZT_LOG(ZT_LOG_ERROR, "Failed to load shader: Failed to read shader code file '%s'.", path.c_str());
        set = ShaderCodeSet{};
        return PrecompiledResult::kError;
      case SourceReader::Result::kOk: break;
    }
    // Code older than its Shader XML is stale: the shader is translated anew.
    if (time < description.modification_time) {
      set = ShaderCodeSet{};
      return PrecompiledResult::kNone;
    }
    // Indexed by shader type, so a later source of the same type overwrites an earlier one.
    auto &code = set.code[source.type];
    code.assign(bytes.begin(), bytes.end());
    // Text code gets a NUL terminator, while binary code is kept byte for byte.
    if (!binary) code.push_back(0);
    found = true;
  }
  // kFound needs at least one file read; a description with no sources gives kNone.
  return found ? PrecompiledResult::kFound : PrecompiledResult::kNone;
}

}  // namespace ShaderTool

namespace ShaderTool {

int ShaderConstantTable::Find(const char *name) const {
  // Linear exact-name search; a null or unknown name gives -1, and with duplicates the first one
  // wins.
  if (!name) return -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return int(i);
  return -1;
}

namespace {

// What one vertex input occupies in a vertex: its data kind and count.
void VertexElementOf(uint32_t semantic, int &kind, int &components) {
  // Float is the default, so only the two byte cases change it. Unknown semantics get 0 components
  // and take no bytes.
  kind = ShaderVertexElement::kFloat;
  switch (semantic) {
    case 1: components = 3; break;                                             // position
    case 2: kind = ShaderVertexElement::kUnsignedByte, components = 4; break;  // colour
    case 4:
    case 16: components = 2; break;  // texture coordinates
    case 8:
    case 32:
    case 64: components = 3; break;                                              // normal, tangent, bitangent
    case 128: kind = ShaderVertexElement::kUnsignedByte, components = 4; break;  // bone indices
    case 256: components = 4; break;                                             // bone weights
    default: components = 0; break;
  }
}

void FillConstantTable(ShaderConstantTable &table, const std::vector<ShaderConstant> &constants) {
  // Offsets are packed in order with no padding: constants of 16 and 64 bytes sit at 0 and 16, and
  // 80 zeroed bytes of storage are made.
  table = ShaderConstantTable{};
  uint32_t offset = 0;
  for (const ShaderConstant &constant : constants) {
    ShaderConstantEntry entry;
    entry.name = constant.name;
    entry.offset = offset;
    entry.byte_size = constant.byte_size;
    // An array_count of 0 (not an array) is recorded as 1.
    entry.array_count = uint16_t(constant.array_count > 0 ? constant.array_count : 1);
    entry.semantic = constant.semantic;
    entry.type = constant.type;
    // A shape is set only for 4x4 matrices and 4-component vectors; all other types keep the
    // default shape.
    if (constant.type.matrix && constant.type.components == 4)
      entry.shape = ShaderConstantEntry::kMatrix4x4;
    else if (!constant.type.matrix && constant.type.components == 4)
      entry.shape = constant.type.base == ValueBase::kInt ? ShaderConstantEntry::kInt4 : ShaderConstantEntry::kFloat4;
    offset += constant.byte_size;
    table.entries.push_back(std::move(entry));
  }
  table.storage.assign(offset, 0);
}

}  // namespace

void FillShaderRecord(ShaderRecord &record, const ShaderDescription &description) {
  record.tags = description.tags;
  record.vertex_layout.clear();
  record.vertex_format = 0;
  uint32_t offset = 0;
  for (const VertexInput &input : description.vertex_inputs) {
    ShaderVertexElement element;
    element.offset = offset;
    element.semantic = input.semantic;
    VertexElementOf(input.semantic, element.kind, element.components);
    // A float component takes 4 bytes and a byte component 1: semantic 1 then semantic 2 puts the
    // second at offset 12, in a 16-byte vertex.
    offset += uint32_t(element.components) * (element.kind == ShaderVertexElement::kFloat ? 4 : 1);
    // The format is the OR of all semantics, so a repeated semantic adds no bit.
    record.vertex_format |= input.semantic;
    record.vertex_layout.push_back(element);
  }
  FillConstantTable(record.constants[kVertexConstants], description.vertex_constants);
  FillConstantTable(record.constants[kPixelConstants], description.pixel_constants);
  FillConstantTable(record.constants[kGeneralConstants], description.constants);
  record.textures.clear();
  for (const PixelTexture &texture : description.pixel_textures) {
    ShaderTextureEntry entry;
    entry.name = texture.name;
    entry.source_bitmap = texture.source_bitmap;
    entry.address_u = texture.address_u, entry.address_v = texture.address_v, entry.address_w = texture.address_w;
    entry.filter_mag = texture.filter_mag, entry.filter_min = texture.filter_min, entry.filter_mip = texture.filter_mip;
    entry.compare = texture.compare;
    record.textures.push_back(std::move(entry));
  }
  // Other flags are kept; ClearShaderRecordContents clears this one.
  record.flags |= ShaderRecord::kDescriptionCopied;
}

// Empties what FillShaderRecord filled, leaving name, state, slot and other flags as they are.
void ClearShaderRecordContents(ShaderRecord &record) {
  record.tags.clear();
  for (auto &table : record.constants) table = ShaderConstantTable{};
  record.textures.clear();
  record.vertex_layout.clear();
  record.vertex_format = 0;
  record.flags &= ~ShaderRecord::kDescriptionCopied;
}

}  // namespace ShaderTool
