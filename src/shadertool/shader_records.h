// Engine-side shader records: the 256 slots shaders live in, translated
// code kept in memory as tables of entries, and the lookup of code that was
// translated ahead of time into files under shaders/.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shadertool/shader_description.h"
#include "shadertool/shader_targets.h"

namespace ShaderTool {

class SourceReader;

// One code buffer per shader type. Text targets keep NUL-terminated text
// (the NUL counted in the length); binary targets keep the compiled blob.
struct ShaderCodeSet {
  std::vector<uint8_t> code[kShaderTypeCount];
  bool HasCode() const { return !code[kVertexShader].empty() || !code[kPixelShader].empty(); }
};

// A shader's constant values: one zero-filled block per list, each constant
// at its offset in declaration order. Shape: 2 a 4x4 float matrix, 1 float4,
// 3 int4, 0 anything else.
struct ShaderConstantEntry {
  std::string name;
  uint32_t offset = 0;
  uint32_t byte_size = 0;
  uint16_t count = 1;
  uint32_t semantic = 1;
  int shape = 0;
};
struct ShaderConstantTable {
  std::vector<uint8_t> storage;
  std::vector<ShaderConstantEntry> entries;
  int Find(const char *name) const;  // -1 when absent
  void *Data(int index) {
    return index >= 0 && size_t(index) < entries.size() ? &storage[entries[size_t(index)].offset] : nullptr;
  }
};
enum ShaderConstantList { kVertexConstants, kPixelConstants, kGeneralConstants };

struct ShaderRecord {
  static constexpr int kStateInUse = 4;
  std::string name;  // "!NONE" when the program gave none
  int state = 0;
  int slot = 0;
  ShaderCodeSet code;
  uint32_t newest_source_time = 0;
  std::string tags;
  void *program = nullptr;           // the renderer's program, once created
  uint32_t flags = 0;                // bit 0 description copied, bit 1 program created
  ShaderConstantTable constants[3];  // vertex, pixel, general
  bool constants_stale = false;      // some value changed since the renderer uploaded them
  std::vector<std::string> texture_names;
};

// Copies the tags, the constant tables and the texture names of a
// description into the record (flag bit 0).
void FillShaderConstants(ShaderRecord &record, const ShaderDescription &description);

class ShaderSlotTable {
 public:
  static constexpr int kSlotCount = 256;
  // The slot of `name` (null: "!NONE"), with `already_loaded` set; else a
  // fresh slot, or null when all are taken.
  ShaderRecord *FindOrAllocate(const char *name, bool &already_loaded);
  // Empties a slot so that the next new name can take it.
  void Free(ShaderRecord *record);
  int HighestUsed() const { return highest_used_; }

 private:
  std::mutex mutex_;
  ShaderRecord slots_[kSlotCount];
  int highest_used_ = -1;
};

// Translated code held in memory: each entry is "TARGET,LEVEL,\n" followed by
// the code. The first entry whose header gives exactly this target and
// level wins; null when none does.
const char *FindTranslatedCode(const std::vector<const char *> &entries, uint32_t target, uint32_t level);
// Binary targets hold records instead of text.
struct BinaryCodeEntry {
  uint32_t target;
  uint32_t level;
  size_t length;
  const uint8_t *bytes;
};
const BinaryCodeEntry *FindBinaryCode(const std::vector<BinaryCodeEntry> &entries, uint32_t target, uint32_t level);
// A shader needs both: false (and an empty set) unless the vertex and the
// pixel code are found.
bool FindTranslatedCodeSet(const std::vector<const char *> &vertex, const std::vector<const char *> &pixel,
                           uint32_t target, uint32_t level, ShaderCodeSet &set);

bool IsBinaryTarget(uint32_t target);

enum class PrecompiledResult { kFound, kNone, kError };
// The files shaders/TARGET/[bin/]BASE[_LEVEL].TYPE for every source of the
// description (read without code). A file older than the Shader XML makes
// the code stale ("none"); a missing pixel file is skipped.
PrecompiledResult LoadPrecompiledShaderCode(const std::string &shader_name, const ShaderDescription &description,
                                            uint32_t target, uint32_t level, ShaderCodeSet &set,
                                            SourceReader *reader = nullptr);
// The file name prefix those files share.
std::string PrecompiledCodePrefix(const std::string &shader_name, uint32_t target, uint32_t level);

}  // namespace ShaderTool
