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

// One constant of a shader as the program sets it and the renderer uploads
// it: its bytes sit at `offset` in the table's storage.
struct ShaderConstantEntry {
  enum Shape { kOther = 0, kFloat4 = 1, kMatrix4x4 = 2, kInt4 = 3 };
  std::string name;
  uint32_t offset = 0;
  uint32_t byte_size = 0;    // all elements
  uint16_t array_count = 1;  // at least 1
  uint32_t semantic = 1;
  ValueType type;
  int shape = kOther;
};

// Constants laid out in declaration order without gaps in one zero-filled
// block. Offsets rather than pointers keep a copied record valid.
struct ShaderConstantTable {
  std::vector<uint8_t> storage;
  std::vector<ShaderConstantEntry> entries;
  uint8_t *Data(int index) { return storage.data() + entries[size_t(index)].offset; }
  const uint8_t *Data(int index) const { return storage.data() + entries[size_t(index)].offset; }
  int Find(const char *name) const;  // -1 when absent
};

struct ShaderTextureEntry {
  std::string name;
  void *source_bitmap = nullptr;
  uint32_t address_u = 0, address_v = 0, address_w = 0;
  uint32_t filter_mag = 0, filter_min = 0, filter_mip = 0;
  bool compare = false;
};

struct ShaderVertexElement {
  enum Kind { kFloat = 1, kUnsignedByte = 2 };
  uint32_t offset = 0;
  uint32_t semantic = 0;
  int kind = kFloat;
  int components = 0;
};

enum ShaderConstantList { kVertexConstants = 0, kPixelConstants = 1, kGeneralConstants = 2 };

struct ShaderRecord {
  static constexpr int kStateInUse = 4;
  static constexpr uint32_t kDescriptionCopied = 1, kProgramCreated = 2;
  std::string name;  // "!NONE" when the program gave none
  int state = 0;
  int slot = 0;
  ShaderCodeSet code;
  uint32_t newest_source_time = 0;
  std::string tags;
  void *program = nullptr;  // the renderer's program, once created
  uint32_t flags = 0;       // bit 0 description copied, bit 1 program created
  // By ShaderConstantList. The program writes the storage (also through
  // the pointers it is given); the renderer sends what differs from what it
  // last sent before each draw.
  ShaderConstantTable constants[3];
  std::vector<ShaderTextureEntry> textures;
  std::vector<ShaderVertexElement> vertex_layout;
  uint32_t vertex_format = 0;
};

// Copies what the engine keeps of a description into the record: tags,
// vertex layout, the three constant tables and the pixel textures.
void FillShaderRecord(ShaderRecord &record, const ShaderDescription &description);
// Forgets what FillShaderRecord copied (the program is the caller's).
void ClearShaderRecordContents(ShaderRecord &record);

class ShaderSlotTable {
 public:
  static constexpr int kSlotCount = 256;
  // The slot of `name` (null: "!NONE"), with `already_loaded` set; else a
  // fresh slot, or null when all are taken.
  ShaderRecord *FindOrAllocate(const char *name, bool &already_loaded);
  // Empties a slot so that the next new name can take it.
  void Free(ShaderRecord *record);
  int HighestUsed() const { return highest_used_; }
  // The slots in use, in slot order (a snapshot).
  std::vector<ShaderRecord *> UsedSlots();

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
