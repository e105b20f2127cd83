/*
 * Reads a Shader XML into a ShaderDescription. Both entry points reset the description and call
 * ReadParsed, which loads the text into a data manager database and passes it to a Reader. The
 * Reader takes the arrays in a fixed order and ends with checks that span several arrays. Info
 * comes first because its version chooses later array names, and definitions come before constants
 * because a count may name a definition. Each array reader keeps going after a fault so that every
 * problem is logged, but it stores its array only when all of it was valid. The first failing
 * array stops the read.
 */
#include "shadertool/shader_xml.h"

#include <cstdlib>
#include <cstring>

#include "data/data_manager.h"
#include "data/report.h"
#include "shadertool/shader_targets.h"
#include "shadertool/source_reader.h"
#include "shadertool/tokenizer.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// The vertex input array may have at most this many nodes, as many as VertexSemantic has names.
constexpr int kMaxVertexInputs = 9;
constexpr int kMaxPixelTextures = 8;

// Loads a database text, with the data manager's reports made during this
// load, on this thread, in the log.
bool LoadText(DMDatabase *database, const std::string &text, TranslationLog &log) {
  // Errors already in the log are counted first, so that only reports made during this load decide
  // the result.
  const int errors = log.ErrorCount();
  bool loaded;
  {
    // The sink exists only for the duration of the load call. Its captureless lambda gets the log
    // back through the context pointer.
    ZTData::ScopedReportSink sink(
        [](void *context, const char *report) { static_cast<TranslationLog *>(context)->Error(report); }, &log);
    loaded = DataManager::LoadDatabaseFromMemory(database, text.data(), text.size());
  }
  // A failed load that reported nothing still gets one error, so a false result always leaves a
  // message in the log.
  if (!loaded && log.ErrorCount() == errors) log.Error("the XML text could not be read.");
  // A text the data manager had to complain about is not used, even when it
  // kept what it could read.
  return loaded && log.ErrorCount() == errors;
}

// Owns a database for one scope, so that every early return in the callers still destroys it.
struct DatabaseHolder {
  DMDatabase *database = nullptr;
  ~DatabaseHolder() {
    if (database) DataManager::DestroyDatabase(database);
  }
};

// Accepts only a complete decimal number within the 32-bit signed range. Null, empty text,
// trailing characters and larger values give false, and null or empty text leaves value untouched.
bool ParseDecimal(const char *text, long &value) {
  if (!text || !*text) return false;
  char *end = nullptr;
  value = strtol(text, &end, 10);
  return end && *end == '\0' && value >= -2147483647L - 1 && value <= 2147483647L;
}

// An absent semantic gives 1. The five names give 2 to 6 in table order, so VIEW_TRANSFORM is 5.
// Any other text gives 0, which callers treat as invalid.
uint32_t ConstantSemantic(const char *text) {
  if (!text) return 1;
  const char *names[] = {"WORLD_TRANSFORM", "WORLD_VIEW_TRANSFORM", "WORLD_VIEW_PROJECTION_TRANSFORM", "VIEW_TRANSFORM",
                         "VIEW_PROJECTION_TRANSFORM"};
  for (uint32_t i = 0; i < 5; ++i)
    if (strcmp(text, names[i]) == 0) return i + 2;
  return 0;
}

// Each name maps to one bit by its position, so NORMAL is 1 << 3 = 8 and 4_BONE_WEIGHTS is 256. A
// vertex format is the OR of these bits.
uint32_t VertexSemantic(const char *text) {
  if (!text) return 0;
  const char *names[] = {"POSITION", "COLOR",     "TEXTURE_COORDINATE_0", "NORMAL",        "TEXTURE_COORDINATE_1",
                         "TANGENT",  "BITANGENT", "4_BONE_INDICES",       "4_BONE_WEIGHTS"};
  for (uint32_t i = 0; i < 9; ++i)
    if (strcmp(text, names[i]) == 0) return 1u << i;
  return 0;
}

// 0 for absent, -1 for unknown.
int SamplerValue(const char *text, const char *const *names) {
  if (!text) return 0;
  // names must hold three entries. A match gives its position plus one, so "WRAP" among the
  // address names gives 2.
  for (int i = 0; i < 3; ++i)
    if (strcmp(text, names[i]) == 0) return i + 1;
  return -1;
}

// Classifies a definition value as a single token. Integer and unsigned constants both become
// kInteger, and anything that is not one constant becomes kOther.
ValueKind KindOfValue(const std::string &value) {
  switch (Tokenizer::ClassifySingleToken(value)) {
    case TokenKind::ZTSL_INT_CONSTANT:
    case TokenKind::ZTSL_UINT_CONSTANT: return ValueKind::kInteger;
    case TokenKind::ZTSL_FLOAT_CONSTANT: return ValueKind::kFloat;
    case TokenKind::ZTSL_BOOL_CONSTANT: return ValueKind::kBoolean;
    default: return ValueKind::kOther;
  }
}

// Walks one loaded database and fills the description. files_ is the reader given in the options,
// or the default reader, and it opens both definition files and source files.
class Reader {
 public:
  Reader(const ShaderXmlOptions &options, ShaderDescription &d, TranslationLog &log)
      : options_(options), d_(d), log_(log), files_(options.reader ? *options.reader : DefaultSourceReader()) {}

  bool Read(DMDatabase *database, const std::string &raw, bool from_file);

 private:
  bool Fail(const std::string &message) {
    log_.Error(message);
    return false;
  }
  // The naming check every item with an id goes through.
  const char *Id(const DMNode *node, const std::string &kind, bool &ok) {
    const char *id = DataManager::GetParameter(node, "id");
    // Both failures set ok to false and never set it back to true, so the caller's flag stays
    // false once any node has failed.
    if (!id) {
      ok = Fail(kind + " does not have 'id' attribute.");
      return nullptr;
    }
    if (id[0] == '_') {
      ok = Fail(kind + " id starts with an underscore.");
      return nullptr;
    }
    return id;
  }
  template <typename List>
  bool Unique(const List &list, const char *id, const char *kind) {
    // A linear search by name over the items accepted so far in this array.
    for (const auto &item : list)
      if (item.name == id) return Fail(Format("%s with name '%s' already exists.", kind, id));
    return true;
  }
  bool ReadInfo(DMArray *info);
  bool ReadDefinitions(DMDatabase *database, bool included);
  bool ReadVertexInputs(DMArray *array);
  bool ReadConstants(DMArray *array, const char *array_name, std::vector<ShaderConstant> &list);
  bool ReadVertexOutputs(DMArray *array);
  bool ReadPixelTextures(DMArray *array);
  bool ReadPixelOutputs(DMArray *array);
  bool ReadBuffers(DMArray *array);
  bool ReadImages(DMArray *array);
  bool ReadRayPayloads(DMArray *array);
  bool ReadSources(DMArray *array, const std::string &raw, bool from_file);
  bool CheckAcrossArrays();

  const ShaderXmlOptions &options_;
  ShaderDescription &d_;
  TranslationLog &log_;
  SourceReader &files_;
};

bool Reader::ReadInfo(DMArray *info) {
  // A missing node and a node without "value" both give null.
  auto value = [info](const char *id) -> const char * {
    const DMNode *node = DataManager::FindNode(info, id);
    return node ? DataManager::GetParameter(node, "value") : nullptr;
  };
  long version = 0, revision = 0;
  ParseDecimal(value("version"), version);
  ParseDecimal(value("revision"), revision);
  // The parts must fit in 15 and 16 bits before they are combined, and the combined version must
  // be at least 2.2.
  if (version < 0 || revision < 0 || version > 0x7fff || revision > 0xffff ||
      ShaderXmlVersion(uint32_t(version), uint32_t(revision)) < ShaderXmlVersion(2, 2))
    return Fail("file is of invalid version.");
  d_.version = ShaderXmlVersion(uint32_t(version), uint32_t(revision));
  if (const char *tags = value("tags")) d_.tags = tags;
  // A "target" node takes precedence over "feature_level". A target node without a value parses as
  // the empty list, which means every target.
  if (DataManager::FindNode(info, "target")) {
    const char *target = value("target");
    d_.targets = ParseTargetList(target ? target : "");
    if (!d_.targets) return Fail("info array has invalid target(s).");
  } else {
    const char *level = value("feature_level");
    // Feature levels map to fixed masks. Absent or "1" is every target. "2" is 506, every target
    // except ESSL20 and GLSL21 (511 - 1 - 4). "3" is 320, HLSL12 | SPIRV (64 + 256).
    if (!level || strcmp(level, "1") == 0)
      d_.targets = kTargetAll;
    else if (strcmp(level, "2") == 0)
      d_.targets = 506;
    else if (strcmp(level, "3") == 0)
      d_.targets = 320;
    else
      return Fail("info array has invalid feature level.");
  }
  long group;
  // The group is optional. Only a valid decimal sets it and marks it present, and
  // CheckAcrossArrays compares that flag with the source types.
  if (ParseDecimal(value("ray_tracing_group"), group)) {
    d_.ray_tracing_group = int32_t(group);
    d_.has_ray_tracing_group = true;
  }
  return true;
}

bool Reader::ReadDefinitions(DMDatabase *database, bool included) {
  // Above version 2.3 the array is "definitions", because from 2.4 on Read takes "constants" as
  // general constants. Older files keep their definitions under "constants".
  const char *name = d_.version > ShaderXmlVersion(2, 3) ? "definitions" : "constants";
  DMArray *array = DataManager::FindArray(database, name);
  if (!array) return true;
  bool ok = true;
  const std::string kind = "definition / general constant";
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = DataManager::GetParameter(node, "id");
    const char *file = DataManager::GetParameter(node, "file");
    // A node is a file include when it has a file but no id, or when its id is "_file". The
    // definitions of that file are merged in where the node stands.
    if ((!id && file) || (id && strcmp(id, "_file") == 0)) {
      // Includes nest only one level: an included file that includes again is an error.
      if (included) {
        ok = Fail("definition / general constant files are not allowed outside Shader XMLs.");
        continue;
      }
      const std::string path = file ? NormalizePath(d_.folder + file) : std::string();
      std::string text;
      uint32_t time = 0;
      // An include needs a Shader XML read from a path. From memory (empty path) every include
      // fails, as does a missing file attribute or a file that can't be read.
      if (!file || d_.path.empty() || files_.Read(path, text, time) != SourceReader::Result::kOk) {
        ok = Fail(Format("definition / general constant file path '%s' does not exist.", file ? file : ""));
        continue;
      }
      // The description's time becomes the newest of the XML and its included files, so a change
      // to an include makes the description newer.
      if (time > d_.modification_time) d_.modification_time = time;
      DatabaseHolder include;
      include.database = DataManager::CreateDatabase(path.c_str());
      // The included database is read under the same version rules and adds to d_.definitions
      // directly. It is destroyed when include leaves scope.
      if (!LoadText(include.database, text, log_) || !ReadDefinitions(include.database, true)) ok = false;
      continue;
    }
    id = Id(node, kind, ok);
    if (!id) continue;
    const char *value = DataManager::GetParameter(node, "value");
    if (!value) {
      ok = Fail(Format("definition / general constant '%s' does not have 'value' attribute.", id));
      continue;
    }
    // After the first fault, later definitions are still checked so that their errors reach the
    // log, but none of them is stored.
    if (!ok) continue;
    Definition definition{id, value, KindOfValue(value)};
    bool replaced = false;
    // A later definition with an existing name replaces the earlier one in place, keeping its
    // position. For example, an include that defines N=4 followed by N=8 in the XML leaves N=8.
    for (auto &existing : d_.definitions)
      if (existing.name == id) {
        existing = definition;
        replaced = true;
      }
    if (!replaced) d_.definitions.push_back(definition);
  }
  return ok;
}

bool Reader::ReadVertexInputs(DMArray *array) {
  const int count = DataManager::NodeCount(array);
  // The limit is checked on the node count before any node is read.
  if (count > kMaxVertexInputs)
    return Fail(Format("too many vertex input variables, the maximum is %i.", kMaxVertexInputs));
  bool ok = true;
  std::vector<VertexInput> inputs;
  uint32_t format = 0;
  for (int i = 0; i < count; ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "vertex input variable", ok);
    if (!id) continue;
    const uint32_t semantic = VertexSemantic(DataManager::GetParameter(node, "semantic"));
    if (!semantic) {
      ok = Fail(Format("vertex input variable '%s' has invalid semantic.", id));
      continue;
    }
    if (!Unique(inputs, id, "vertex input")) {
      ok = false;
      continue;
    }
    // Every accepted semantic adds its bit, and the union is checked against the known layouts
    // after the loop.
    format |= semantic;
    VertexInput input;
    input.name = id;
    input.semantic = semantic;
    // Texture coordinates (4, 16) take two components, and normal, tangent and bitangent (8, 32,
    // 64) take three. Bone indices (128) use an integer base. Other semantics keep VertexInput's
    // defaults.
    if (semantic == 4 || semantic == 16)
      input.components = 2;
    else if (semantic == 8 || semantic == 32 || semantic == 64)
      input.components = 3;
    if (semantic == 128) input.base = ValueBase::kInt;
    if (ok) inputs.push_back(input);
  }
  if (!ok) return false;
  // Only these unions are accepted. For example, 15 = POSITION | COLOR | TEXTURE_COORDINATE_0 |
  // NORMAL and 385 = POSITION | 4_BONE_INDICES | 4_BONE_WEIGHTS. TEXTURE_COORDINATE_1 (16) is part
  // of none of them.
  const uint32_t formats[] = {1, 7, 15, 47, 111, 385, 399, 495};
  bool known = false;
  for (uint32_t f : formats) known = known || f == format;
  if (!known) return Fail("vertex input format is invalid.");
  d_.vertex_inputs = inputs;
  return true;
}

bool Reader::ReadConstants(DMArray *array, const char *array_name, std::vector<ShaderConstant> &list) {
  bool ok = true;
  std::vector<ShaderConstant> constants;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = DataManager::GetParameter(node, "id");
    if (!id) {
      ok = Fail(Format("constant variable (%s) does not have 'id' attribute.", array_name));
      continue;
    }
    if (id[0] == '_') {
      ok = Fail(Format("constant variable (%s) id starts with an underscore.", array_name));
      continue;
    }
    long count = 1;
    // count is optional and defaults to 1.
    if (const char *text = DataManager::GetParameter(node, "count")) {
      // A count that is not a decimal is looked up as the name of a definition whose value is an
      // integer constant. An unknown name or a non-integer value leaves 0, which fails the range
      // check.
      if (!ParseDecimal(text, count)) {
        count = 0;
        for (const auto &definition : d_.definitions) {
          Token token;
          if (definition.name == text &&
              Tokenizer::ClassifySingleToken(definition.value, &token) == TokenKind::ZTSL_INT_CONSTANT)
            count = long(int32_t(token.int_value));
        }
      }
      // Counts must be 1 to 65535, which also keeps 64 * count within uint32_t below.
      if (count <= 0 || count > 65535) {
        ok = Fail(Format("constant variable (%s) '%s' has invalid count.", array_name, id));
        continue;
      }
    }
    const char *type_text = DataManager::GetParameter(node, "type");
    const ValueType type = ParseValueType(type_text ? type_text : "", false, false);
    // Only four-component float or int vectors and float matrices are accepted.
    const bool vector4 =
        !type.matrix && type.components == 4 && (type.base == ValueBase::kFloat || type.base == ValueBase::kInt);
    if (!vector4 && !(type.matrix && type.base == ValueBase::kFloat)) {
      ok = Fail(Format("constant variable (%s) '%s' has invalid type.", array_name, id));
      continue;
    }
    const uint32_t semantic = ConstantSemantic(DataManager::GetParameter(node, "semantic"));
    if (!semantic) {
      ok = Fail(Format("constant variable (%s) '%s' has invalid semantic.", array_name, id));
      continue;
    }
    if (!Unique(constants, id, "shader constant")) {
      ok = false;
      continue;
    }
    ShaderConstant constant;
    constant.name = id;
    constant.semantic = semantic;
    constant.type = type;
    // A single constant stores array_count 0, even when count="1" is written out. For example, a
    // matrix with count 3 gets array_count 3 and byte_size 3 * 64 = 192.
    constant.array_count = count == 1 ? 0 : int(count);
    constant.byte_size = uint32_t((type.matrix ? 64 : 16) * count);
    if (ok) constants.push_back(constant);
  }
  if (ok) list = constants;
  return ok;
}

bool Reader::ReadVertexOutputs(DMArray *array) {
  bool ok = true;
  std::vector<VertexOutput> outputs;
  int per_class[3] = {0, 0, 0};
  bool has_position = false;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "vertex output variable", ok);
    if (!id) continue;
    const char *type_text = DataManager::GetParameter(node, "type");
    const ValueType type = ParseValueType(type_text ? type_text : "", false, false);
    if (!type.valid()) {
      ok = Fail(Format("vertex output variable '%s' has invalid type.", id));
      continue;
    }
    const char *semantic = DataManager::GetParameter(node, "semantic");
    // Any semantic other than COLOR or POSITION, or no semantic, counts as a texture coordinate.
    OutputClass output_class = OutputClass::kTextureCoordinate;
    if (semantic && strcmp(semantic, "COLOR") == 0) output_class = OutputClass::kColor;
    if (semantic && strcmp(semantic, "POSITION") == 0) {
      if (has_position) {
        ok = Fail("multiple vertex output variables with semantic 'POSITION' exist.");
        continue;
      }
      has_position = true;
      output_class = OutputClass::kPosition;
    }
    if (!Unique(outputs, id, "vertex output")) {
      ok = false;
      continue;
    }
    // The last field numbers the outputs within their class in array order. Two COLOR outputs get
    // 0 and 1, and texture coordinates are counted separately.
    VertexOutput output{id, type, output_class, per_class[int(output_class)]++};
    if (ok) outputs.push_back(output);
  }
  if (ok) d_.vertex_outputs = outputs;
  return ok;
}

bool Reader::ReadPixelTextures(DMArray *array) {
  const int count = DataManager::NodeCount(array);
  if (count > kMaxPixelTextures)
    return Fail(Format("too many pixel texture variables, the maximum is %i.", kMaxPixelTextures));
  static const char *const kAddress[] = {"CLAMP", "WRAP", "MIRROR"};
  static const char *const kFilter[] = {"POINT", "LINEAR", "ANISOTROPIC"};
  bool ok = true;
  std::vector<PixelTexture> textures;
  for (int i = 0; i < count; ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "pixel texture variable", ok);
    if (!id) continue;
    PixelTexture texture;
    texture.name = id;
    // The slot is optional, but when given it must be a non-negative decimal.
    if (const char *slot = DataManager::GetParameter(node, "slot")) {
      long value;
      if (!ParseDecimal(slot, value) || value < 0) {
        ok = Fail(Format("pixel texture variable '%s' has invalid slot.", id));
        continue;
      }
      texture.slot = int(value);
    }
    std::string type = DataManager::GetParameter(node, "type") ? DataManager::GetParameter(node, "type") : "2D";
    // A "[]" suffix marks an array texture and is removed before the dimension is matched, so
    // "CUBE[]" is an array cube with dimension 2. "[]" alone is too short to strip and is invalid.
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
      texture.array = true;
      type.resize(type.size() - 2);
    }
    if (type == "2D")
      texture.dimension = 0;
    else if (type == "3D")
      texture.dimension = 1;
    else if (type == "CUBE")
      texture.dimension = 2;
    else {
      ok = Fail(Format("pixel texture variable '%s' has invalid type.", id));
      continue;
    }
    // Absent modes are stored as 0 and named ones as 1 to 3.
    const int u = SamplerValue(DataManager::GetParameter(node, "address_u"), kAddress);
    const int v = SamplerValue(DataManager::GetParameter(node, "address_v"), kAddress);
    const int w = SamplerValue(DataManager::GetParameter(node, "address_w"), kAddress);
    if (u < 0 || v < 0 || w < 0) {
      ok = Fail(Format("pixel texture variable '%s' has invalid address mode.", id));
      continue;
    }
    const int mag = SamplerValue(DataManager::GetParameter(node, "filter_mag"), kFilter);
    const int min = SamplerValue(DataManager::GetParameter(node, "filter_min"), kFilter);
    const int mip = SamplerValue(DataManager::GetParameter(node, "filter_mip"), kFilter);
    if (mag < 0 || min < 0 || mip < 0) {
      ok = Fail(Format("pixel texture variable '%s' has invalid filter mode.", id));
      continue;
    }
    texture.address_u = uint32_t(u), texture.address_v = uint32_t(v), texture.address_w = uint32_t(w);
    texture.filter_mag = uint32_t(mag), texture.filter_min = uint32_t(min), texture.filter_mip = uint32_t(mip);
    const char *compare = DataManager::GetParameter(node, "sample_compare");
    // Only the exact text "true" turns on comparison sampling.
    texture.compare = compare && strcmp(compare, "true") == 0;
    if (const char *source = DataManager::GetParameter(node, "source")) {
      // Without a find_bitmap callback the source is ignored. With one, a name it can't resolve is
      // an error.
      if (options_.find_bitmap) {
        texture.source_bitmap = options_.find_bitmap(source);
        if (!texture.source_bitmap) {
          ok = Fail(Format("pixel texture variable '%s' has invalid source.", id));
          continue;
        }
      }
    }
    bool slot_used = false;
    for (const auto &other : textures)
      if (texture.slot >= 0 && other.slot == texture.slot) slot_used = true;
    if (slot_used) {
      ok = Fail(Format("%s '%s' has already used slot.", "pixel texture", id));
      continue;
    }
    if (!Unique(textures, id, "pixel texture")) {
      ok = false;
      continue;
    }
    if (ok) textures.push_back(texture);
  }
  if (ok) d_.pixel_textures = textures;
  return ok;
}

bool Reader::ReadPixelOutputs(DMArray *array) {
  bool ok = true;
  std::vector<std::string> outputs;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const char *id = Id(DataManager::GetNode(array, i), "pixel output variable", ok);
    if (!id) continue;
    // outputs holds plain names, so duplicates are found by a direct scan. A duplicate fails, but
    // the loop goes on so that later nodes are still checked.
    for (const auto &name : outputs)
      if (name == id) ok = Fail(Format("%s with name '%s' already exists.", "pixel output", id));
    if (ok) outputs.push_back(id);
  }
  if (ok) d_.pixel_outputs = outputs;
  return ok;
}

bool Reader::ReadBuffers(DMArray *array) {
  bool ok = true;
  std::vector<ShaderBuffer> buffers;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "buffer variable", ok);
    if (!id) continue;
    long slot;
    // Unlike a texture, a buffer must give a slot.
    if (!ParseDecimal(DataManager::GetParameter(node, "slot"), slot) || slot < 0) {
      ok = Fail(Format("buffer variable '%s' has invalid slot.", id));
      continue;
    }
    const char *type_text = DataManager::GetParameter(node, "type");
    const ValueType type = ParseValueType(type_text ? type_text : "", true, true);
    if (!type.valid()) {
      ok = Fail(Format("buffer variable '%s' has invalid type.", id));
      continue;
    }
    bool slot_used = false;
    // Two buffers may not share a slot. This check runs before the name check, so a node that
    // repeats both reports only the slot.
    for (const auto &other : buffers) slot_used = slot_used || other.slot == slot;
    if (slot_used) {
      ok = Fail(Format("%s '%s' has already used slot.", "buffer", id));
      continue;
    }
    if (!Unique(buffers, id, "buffer")) {
      ok = false;
      continue;
    }
    if (ok) buffers.push_back({id, type, int(slot)});
  }
  if (ok) d_.buffers = buffers;
  return ok;
}

bool Reader::ReadImages(DMArray *array) {
  bool ok = true;
  std::vector<ShaderImage> images;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "image variable", ok);
    if (!id) continue;
    const char *type = DataManager::GetParameter(node, "type");
    // Only "2D" is accepted, and every accepted image gets the IMAGE2D type.
    if (!type || strcmp(type, "2D") != 0) {
      ok = Fail(Format("image variable '%s' has invalid type.", id));
      continue;
    }
    if (!Unique(images, id, "image")) {
      ok = false;
      continue;
    }
    if (ok) images.push_back({id, ParseValueType("IMAGE2D", true, false)});
  }
  if (ok) d_.images = images;
  return ok;
}

bool Reader::ReadRayPayloads(DMArray *array) {
  bool ok = true;
  std::vector<RayPayload> payloads;
  int inputs = 0;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const char *id = Id(node, "ray payload variable", ok);
    if (!id) continue;
    long slot;
    if (!ParseDecimal(DataManager::GetParameter(node, "slot"), slot) || slot < 0) {
      ok = Fail(Format("ray payload variable '%s' has invalid slot.", id));
      continue;
    }
    const char *type_text = DataManager::GetParameter(node, "type");
    const ValueType type = ParseValueType(type_text ? type_text : "", true, false);
    // A payload can't have an index or image type.
    if (!type.valid() || type.base == ValueBase::kIndex || type.base == ValueBase::kImage2D) {
      ok = Fail(Format("ray payload variable '%s' has invalid type.", id));
      continue;
    }
    const char *input = DataManager::GetParameter(node, "input");
    // "1", "true" and "TRUE" mark an input payload. Any other text, or no attribute, marks an
    // output.
    const bool is_input =
        input && (strcmp(input, "1") == 0 || strcmp(input, "true") == 0 || strcmp(input, "TRUE") == 0);
    bool slot_used = false;
    for (const auto &other : payloads) slot_used = slot_used || other.slot == slot;
    if (slot_used) {
      ok = Fail(Format("%s '%s' has already used slot.", "ray payload", id));
      continue;
    }
    if (!Unique(payloads, id, "ray payload")) {
      ok = false;
      continue;
    }
    // The counter rises only for inputs that passed the other checks, so the second valid input is
    // the one reported.
    if (is_input && ++inputs > 1) {
      ok = Fail("only one input ray payload variable may be defined.");
      continue;
    }
    if (ok) payloads.push_back({id, type, int(slot), is_input});
  }
  if (ok) d_.ray_payloads = payloads;
  return ok;
}

bool Reader::ReadSources(DMArray *array, const std::string &raw, bool from_file) {
  // lines has one entry per source node in node order, so lines[i] is the XML line where the CDATA
  // of node i starts. It is computed only when code is read.
  const std::vector<int> lines = options_.read_code ? FindSourceCdataLines(raw) : std::vector<int>();
  bool ok = true;
  for (int i = 0; i < DataManager::NodeCount(array); ++i) {
    const DMNode *node = DataManager::GetNode(array, i);
    const int number = i + 1;
    const char *type_text = DataManager::GetParameter(node, "type");
    const std::optional<ShaderType> type = ShaderTypeFromName(type_text ? type_text : "");
    if (!type) {
      ok = Fail(Format("shader source %i has invalid type.", number));
      continue;
    }
    const char *target_text = DataManager::GetParameter(node, "target");
    const uint32_t targets = ParseTargetList(target_text ? target_text : "");
    if (!targets) {
      ok = Fail(Format("shader source %i has invalid target(s).", number));
      continue;
    }
    ShaderSource source;
    source.type = *type;
    source.targets = targets;
    // By default the source is attributed to the XML itself, which is where CDATA code lives.
    source.file_name = d_.path;
    if (options_.read_code) {
      const char *file = DataManager::GetParameter(node, "file");
      const char *cdata = DataManager::GetParameter(node, "CDATA");
      if (!cdata) cdata = DataManager::GetParameter(node, "DATA");
      if (file && cdata) {
        ok = Fail(Format("shader source %i defines both file and CDATA.", number));
        continue;
      }
      // A file path is relative to the XML's folder. It can be read only when the XML came from a
      // file, so in-memory XMLs fail here.
      if (file) {
        source.file_name = NormalizePath(d_.folder + file);
        uint32_t time = 0;
        if (!from_file || files_.Read(source.file_name, source.code, time) != SourceReader::Result::kOk) {
          ok = Fail(Format("failed to open or read shader source file '%s'.", source.file_name.c_str()));
          continue;
        }
        source.modification_time = time;
      } else if (cdata) {
        // The code starts at its first line with something in it, so that
        // positions in it name lines of the Shader XML.
        std::string code = cdata;
        int line = size_t(i) < lines.size() ? lines[size_t(i)] : 1;
        size_t start = 0;
        while (true) {
          size_t end = code.find('\n', start);
          if (end == std::string::npos) break;
          bool blank = true;
          for (size_t k = start; k < end; ++k)
            if (uint8_t(code[k]) > ' ') blank = false;
          if (!blank) break;
          start = end + 1;
          ++line;
        }
        source.code = code.substr(start);
        source.first_line = line;
      } else if (*type != kPixelShader) {
        ok = Fail(Format("shader source %i does not define source code.", number));
        continue;
      }
      source.needs_parsing = !source.code.empty();
    }
    // shader_types records the type of every source, including sources read without code.
    d_.shader_types |= 1u << *type;
    if (ok) d_.sources.push_back(std::move(source));
  }
  return ok;
}

// Reports every problem that spans arrays instead of stopping at the first.
bool Reader::CheckAcrossArrays() {
  bool ok = true;
  for (size_t j = 0; j < d_.sources.size(); ++j) {
    const ShaderSource &source = d_.sources[j];
    // Either every source is a ray tracing type and the group is set, or no source is and the
    // group is not set.
    if (IsRayTracingType(source.type) != d_.has_ray_tracing_group)
      ok = Fail(
          "'ray_tracing_group' must be set in 'info' array for ray tracing shaders, and must not be set for non "
          "ray tracing shaders.");
    for (size_t i = 0; i < j; ++i) {
      const ShaderSource &earlier = d_.sources[i];
      // Sources of different types may share an XML only if neither is a ray tracing type, so an
      // XML holds at most one ray tracing type. For example, rgen together with rmiss fails.
      if (earlier.type != source.type) {
        if (IsRayTracingType(source.type) || IsRayTracingType(earlier.type))
          ok = Fail(Format("incompatible shader types '%s' and '%s' in the same Shader XML.",
                           ShaderTypeName(source.type), ShaderTypeName(earlier.type)));
        continue;
      }
      // For one type, two sources for all targets conflict, and so does an earlier specific list
      // that overlaps a later list. An earlier all-targets source followed by a specific one
      // passes this check.
      if (earlier.targets == kTargetAll && source.targets == kTargetAll)
        ok = Fail(Format("multiple %s shader sources target all targets.", ShaderTypeName(source.type)));
      else if (earlier.targets != kTargetAll && (earlier.targets & source.targets))
        ok = Fail(Format("multiple %s shader sources target the same target.", ShaderTypeName(source.type)));
    }
  }
  const bool pixel = d_.shader_types & (1u << kPixelShader);
  const bool ray =
      d_.shader_types & ((1u << kRayClosestHitShader) | (1u << kRayGenerationShader) | (1u << kRayMissShader));
  const bool hit_or_miss = d_.shader_types & ((1u << kRayClosestHitShader) | (1u << kRayMissShader));
  // Array textures are refused when a pixel source exists. With no pixel source but a ray tracing
  // source, every texture needs a non-negative slot.
  for (const auto &texture : d_.pixel_textures) {
    if (pixel && texture.array)
      ok = Fail(Format("the type of pixel texture variable '%s' is array, which is not supported with pixel shaders",
                       texture.name.c_str()));
    if (!pixel && ray && texture.slot < 0)
      ok = Fail(Format("pixel texture variable '%s' does not have slot specified (required for ray tracing shaders).",
                       texture.name.c_str()));
  }
  // Closest-hit and miss shaders take no general constants and need an input ray payload.
  if (hit_or_miss && !d_.constants.empty())
    ok = Fail(Format("constants are not allowed in '%s' and '%s' shaders.", "rchit", "rmiss"));
  if (hit_or_miss) {
    bool input = false;
    for (const auto &payload : d_.ray_payloads) input = input || payload.input;
    if (!input)
      ok = Fail(Format("an input ray payload variable must be defined for '%s' and '%s' shaders.", "rchit", "rmiss"));
  }
  return ok;
}

bool Reader::Read(DMDatabase *database, const std::string &raw, bool from_file) {
  DMArray *info = DataManager::FindArray(database, "info");
  // Without an info array nothing more is read: the result is version 0 and success.
  if (!info) {
    d_.version = 0;
    return true;
  }
  if (!ReadInfo(info)) return false;
  if (!ReadDefinitions(database, false)) return false;
  // A missing array counts as empty and passes, and a present one goes to the given member reader.
  auto read = [&](const char *name, auto method) {
    DMArray *array = DataManager::FindArray(database, name);
    return !array || (this->*method)(array);
  };
  if (!read("vertex_input", &Reader::ReadVertexInputs)) return false;
  // The constant arrays call ReadConstants directly because it also takes the array name and the
  // target list.
  if (DMArray *array = DataManager::FindArray(database, "vertex_constants"))
    if (!ReadConstants(array, "vertex_constants", d_.vertex_constants)) return false;
  if (!read("vertex_output", &Reader::ReadVertexOutputs)) return false;
  if (!read("pixel_textures", &Reader::ReadPixelTextures)) return false;
  if (DMArray *array = DataManager::FindArray(database, "pixel_constants"))
    if (!ReadConstants(array, "pixel_constants", d_.pixel_constants)) return false;
  if (!read("pixel_output", &Reader::ReadPixelOutputs)) return false;
  // General constants exist only from 2.4 on. In older versions the "constants" array has already
  // been read as definitions.
  if (d_.version >= ShaderXmlVersion(2, 4))
    if (DMArray *array = DataManager::FindArray(database, "constants"))
      if (!ReadConstants(array, "constants", d_.constants)) return false;
  if (!read("buffers", &Reader::ReadBuffers)) return false;
  if (!read("images", &Reader::ReadImages)) return false;
  if (!read("ray_payloads", &Reader::ReadRayPayloads)) return false;
  DMArray *sources = DataManager::FindArray(database, "sources");
  // The sources array is required only when code is read, so a read without code may lack it.
  if (!sources && options_.read_code) return Fail(Format("required array '%s' does not exist.", "sources"));
  if (sources && !ReadSources(sources, raw, from_file)) return false;
  return CheckAcrossArrays();
}

// from_file tells the reader whether source files named relative to the XML can be opened.
bool ReadParsed(const std::string &text, const std::string &path, const ShaderXmlOptions &options,
                ShaderDescription &description, TranslationLog &log, bool from_file) {
  DatabaseHolder holder;
  holder.database = DataManager::CreateDatabase(path.c_str());
  if (!LoadText(holder.database, text, log)) return false;
  return Reader(options, description, log).Read(holder.database, text, from_file);
}

}  // namespace

std::vector<int> FindSourceCdataLines(const std::string &text) {
  // The scan works on the text and does not parse XML. It finds the first "<array" tag whose id
  // value is "sources". Then, for each "<node" up to "</array", it records the line of that node's
  // CDATA, or 1 when there is none, so the entries line up with the nodes ReadSources walks.
  std::vector<int> lines;
  // Positions of comments, which the scan steps over.
  auto skip_comment = [&text](size_t at) {
    if (text.compare(at, 4, "<!--") != 0) return at;
    const size_t end = text.find("-->", at + 4);
    return end == std::string::npos ? text.size() : end + 3;
  };
  auto line_of = [&text](size_t at) {
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
  };
  size_t at = 0;
  // The array whose id is "sources".
  size_t array_start = std::string::npos;
  while (at < text.size()) {
    const size_t next = text.find('<', at);
    if (next == std::string::npos) return lines;
    if (text.compare(next, 4, "<!--") == 0) {
      at = skip_comment(next);
      continue;
    }
    at = next + 1;
    if (text.compare(next, 6, "<array") != 0) continue;
    const size_t tag_end = text.find('>', next);
    const std::string tag = text.substr(next, tag_end == std::string::npos ? std::string::npos : tag_end - next);
    const size_t id = tag.find("id");
    if (id == std::string::npos) continue;
    size_t value = tag.find_first_of("\"'", id);
    if (value == std::string::npos) continue;
    // For <array id="sources">, the quote sits at 10, "sources" at 11 to 17, and the character at
    // 18 must equal the opening quote. So id='sources' also matches, and "sourcesX" does not.
    if (tag.compare(value + 1, 7, "sources") == 0 && value + 8 < tag.size() && tag[value + 8] == tag[value]) {
      array_start = tag_end == std::string::npos ? text.size() : tag_end;
      break;
    }
  }
  if (array_start == std::string::npos) return lines;
  at = array_start;
  while (at < text.size()) {
    const size_t next = text.find('<', at);
    if (next == std::string::npos) break;
    if (text.compare(next, 4, "<!--") == 0) {
      at = skip_comment(next);
      continue;
    }
    if (text.compare(next, 7, "</array") == 0) break;
    at = next + 1;
    if (text.compare(next, 5, "<node") != 0) continue;
    // A CDATA belongs to this node only if it begins before the node's first "/>" or "</node".
    // npos is the largest size_t, so min picks whichever of the two exists.
    const size_t cdata = text.find("<![CDATA[", next);
    const size_t self_close = text.find("/>", next);
    const size_t close = text.find("</node", next);
    const size_t end = std::min(self_close, close);
    if (cdata != std::string::npos && cdata < end) {
      lines.push_back(line_of(cdata));
      const size_t cdata_end = text.find("]]>", cdata);
      // Scanning resumes after the end of the CDATA, so "<" characters in the code are not taken
      // as tags.
      at = cdata_end == std::string::npos ? text.size() : cdata_end + 3;
    } else {
      // A node without CDATA still gets an entry, which keeps the indices aligned with
      // ReadSources.
      lines.push_back(1);
    }
  }
  return lines;
}

bool ReadShaderXml(const std::string &path, const ShaderXmlOptions &options, ShaderDescription &description,
                   TranslationLog &log) {
  // The description is reset first, so a failed read leaves no earlier contents mixed in.
  description = ShaderDescription{};
  description.path = path;
  description.folder = FolderOf(path);
  SourceReader &files = options.reader ? *options.reader : DefaultSourceReader();
  std::string text;
  uint32_t time = 0;
  // A read failure logs an error and also writes a summary line to the log.
  if (files.Read(path, text, time) != SourceReader::Result::kOk) {
    log.Error("file does not exist.");
    log.Write("Failed to read the Shader XML\n");
    return false;
  }
  // Set before parsing, so that definition files read while parsing can only raise it.
  description.modification_time = time;
  const bool ok = ReadParsed(text, path, options, description, log, true);
  if (time > description.modification_time) description.modification_time = time;
  return ok;
}

bool ReadShaderXmlFromMemory(const std::string &text, const ShaderXmlOptions &options, ShaderDescription &description,
                             TranslationLog &log) {
  description = ShaderDescription{};
  // With an empty path and from_file false, neither definition files nor source files can be read,
  // so XMLs that name such files fail when read from memory.
  return ReadParsed(text, "", options, description, log, false);
}

}  // namespace ShaderTool
