// A Shader XML as the shader tool uses it: what a shader reads, writes and
// samples, its definitions and its ZTSL sources. Filled by the Shader XML
// reader; tests and tools may also fill one directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shadertool/shader_targets.h"

namespace ShaderTool {

// The value types a Shader XML names with its `type` attributes.
enum class ValueBase { kInvalid, kBool, kFloat, kInt, kUint, kIndex, kImage2D };
struct ValueType {
  ValueBase base = ValueBase::kInvalid;
  int components = 0;          // 1..4; for matrices the dimension
  bool matrix = false;         // square float matrix of `components` rows
  bool unsized_array = false;  // written with a trailing "[]"
  bool valid() const { return base != ValueBase::kInvalid; }
};
// "BOOL", "FLOAT".."FLOAT4", "FLOAT2X2".."FLOAT4X4", "INT".."INT4"; with
// `buffer_types` also "INDEX", "UINT".."UINT4" and "IMAGE2D"; with
// `allow_array` a trailing "[]".
ValueType ParseValueType(std::string_view text, bool buffer_types, bool allow_array);

enum class ValueKind { kOther, kInteger, kFloat, kBoolean };

struct Definition {
  std::string name;
  std::string value;
  ValueKind kind = ValueKind::kOther;  // the value read as one ZTSL token
};

struct VertexInput {
  std::string name;
  uint32_t semantic = 0;  // vertex-format bit
  ValueBase base = ValueBase::kFloat;
  int components = 4;
};

// Components of a vertex input as shader code sees it (POSITION is a float4
// however many floats the vertex carries).
int VertexInputSize(uint32_t semantic);

struct ShaderConstant {
  std::string name;
  uint32_t semantic = 1;
  uint32_t byte_size = 0;
  ValueType type;
  int array_count = 0;  // 0: not an array
};

enum class OutputClass { kColor = 0, kPosition = 1, kTextureCoordinate = 2 };
struct VertexOutput {
  std::string name;
  ValueType type;
  OutputClass semantic_class = OutputClass::kTextureCoordinate;
  int semantic_index = 0;
};

struct PixelTexture {
  std::string name;
  int dimension = 0;  // 0 2D, 1 3D, 2 cube
  bool array = false;
  int slot = -1;
  uint32_t address_u = 0, address_v = 0, address_w = 0;
  uint32_t filter_mag = 0, filter_min = 0, filter_mip = 0;
  bool compare = false;
  void *source_bitmap = nullptr;
};

struct ShaderBuffer {
  std::string name;
  ValueType type;
  int slot = 0;
};

struct ShaderImage {
  std::string name;
  ValueType type;
};

struct RayPayload {
  std::string name;
  ValueType type;
  int slot = 0;
  bool input = false;
};

struct ShaderSource {
  ShaderType type = kVertexShader;
  uint32_t targets = 0;
  std::string file_name;  // the Shader XML's own path for inline code
  std::string code;
  int first_line = 1;
  uint32_t modification_time = 0;  // of its file; 0 for inline code
  bool needs_parsing = false, parsed = false, up_to_date = false;
};

struct ShaderDescription {
  uint32_t version = 0;  // version << 16 | revision; 0: not a Shader XML
  uint32_t targets = 511;
  std::string tags;
  int32_t ray_tracing_group = -1;
  bool has_ray_tracing_group = false;
  uint32_t shader_types = 0;
  std::vector<Definition> definitions;
  std::vector<VertexInput> vertex_inputs;
  std::vector<ShaderConstant> vertex_constants, pixel_constants, constants;
  std::vector<VertexOutput> vertex_outputs;
  std::vector<PixelTexture> pixel_textures;
  std::vector<std::string> pixel_outputs;
  std::vector<ShaderBuffer> buffers;
  std::vector<ShaderImage> images;
  std::vector<RayPayload> ray_payloads;
  std::vector<ShaderSource> sources;
  std::string path, folder;
  uint32_t modification_time = 0;
};

constexpr uint32_t ShaderXmlVersion(uint32_t version, uint32_t revision) { return version << 16 | revision; }

}  // namespace ShaderTool
