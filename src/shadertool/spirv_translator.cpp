/*
 * Turns an analyzed ZTSL tree into Vulkan GLSL, building on GLSL31Translator and overriding its
 * declaration, reference and call writers. Raster stages keep constants in a push constant block,
 * with the pixel stage's constants placed after the vertex stage's. Ray tracing stages use a
 * std140 uniform block at set 0, binding 0, and an acceleration structure at binding 1. Their
 * storage buffers go in set 1, images in set 2, and separate textures and samplers in set 3. Text
 * gathered by AddHelper is written out with the ray tracing declarations. Names that collide with
 * Vulkan words get a leading underscore.
 */
#include "shadertool/spirv_translator.h"

#include <algorithm>
#include <unordered_set>

#include "shadertool/semantic_analyzer.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// The vertex input semantic whose input is declared uvec4 instead of a float vector.
constexpr uint32_t kBoneIndices = 128;

// Vulkan GLSL's own words beyond the GLSL ones, and the block names this
// translator declares.
bool VulkanReserved(const std::string &name) {
  // Built once on first use. "Uniforms" is the constant block name written below.
  static const std::unordered_set<std::string> words = {"sampler",
                                                        "samplerShadow",
                                                        "texture1D",
                                                        "texture1DArray",
                                                        "texture2D",
                                                        "texture2DArray",
                                                        "texture3D",
                                                        "textureCube",
                                                        "textureCubeArray",
                                                        "subpassInput",
                                                        "accelerationStructureNV",
                                                        "rayPayloadNV",
                                                        "rayPayloadInNV",
                                                        "hitAttributeNV",
                                                        "callableDataNV",
                                                        "callableDataInNV",
                                                        "shaderRecordNV",
                                                        "traceNV",
                                                        "reportIntersectionNV",
                                                        "ignoreIntersectionNV",
                                                        "terminateRayNV",
                                                        "executeCallableNV",
                                                        "nonuniformEXT",
                                                        "uint16_t",
                                                        "Uniforms"};
  // "Buffer12" is reserved, but "Buffer" and "BufferA" are not, matching the Buffer%i block names
  // from WriteBufferDeclarations.
  if (words.count(name)) return true;
  // Buffer block types are "Buffer" and a number.
  return name.size() > 6 && name.compare(0, 6, "Buffer") == 0 &&
         name.find_first_not_of("0123456789", 6) == std::string::npos;
}

// The alignment must be nonzero. RoundUp(10, 4) gives 12, and RoundUp(12, 4) stays 12.
uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Byte alignment and byte size of one constant as placed in a block.
struct Layout {
  uint32_t alignment, size;
};

// Alignment and size of a constant in a push constant block (std430) or a
// uniform block (std140, where array elements and matrix columns take a
// whole vec4).
Layout ConstantLayout(const ShaderConstant &c, bool std140) {
  // Components below 1 count as 1. A vec3 gets alignment 16 and size 12. A 3-component matrix has
  // column stride RoundUp(12, 16) = 16, so it takes {16, 48}. An array of 4 floats is {4, 16} in
  // std430 but {16, 64} in std140, where each element's stride is rounded to 16.
  const uint32_t n = uint32_t(std::max(1, c.type.components));
  const Layout vector = {n == 1 ? 4u : n == 2 ? 8u : 16u, 4 * n};
  Layout element = vector;
  // A matrix is taken as n columns of n components each.
  if (c.type.matrix) {
    uint32_t stride = RoundUp(vector.size, vector.alignment);
    if (std140) stride = RoundUp(stride, 16);
    element = {std140 ? 16u : vector.alignment, stride * n};
  }
  if (c.array_count <= 1) return element;
  uint32_t stride = RoundUp(element.size, element.alignment);
  if (std140) stride = RoundUp(stride, 16);
  return {std140 ? RoundUp(element.alignment, 16) : element.alignment, stride * uint32_t(c.array_count)};
}

// Stage constants come first, then the shared ones, but shared ones only from Shader XML 2.4 on.
// Stages other than vertex and pixel get only the shared list.
std::vector<const ShaderConstant *> ConstantsOf(const ShaderDescription &d, ShaderType type) {
  std::vector<const ShaderConstant *> result;
  if (type == kVertexShader)
    for (const auto &c : d.vertex_constants) result.push_back(&c);
  if (type == kPixelShader)
    for (const auto &c : d.pixel_constants) result.push_back(&c);
  if (d.version >= ShaderXmlVersion(2, 4))
    for (const auto &c : d.constants) result.push_back(&c);
  return result;
}

// Returns the first texture with that name, or null if there is none.
const PixelTexture *FindTexture(const ShaderDescription &d, const std::string &name) {
  for (const auto &texture : d.pixel_textures)
    if (texture.name == name) return &texture;
  return nullptr;
}

// Without an explicit slot, the slot is the texture's index in pixel_textures, taken by pointer
// subtraction. The texture must therefore be an element of that same vector.
int TextureSlot(const ShaderDescription &d, const PixelTexture &texture) {
  return texture.slot >= 0 ? texture.slot : int(&texture - d.pixel_textures.data());
}

// Strips any chain of index nodes, so "texture.maps[i]" leads to the member node "maps". Anything
// that is not a member gives null.
const Node *TextureMember(const Node *argument) {
  while (argument && argument->kind == NodeKind::kIndex) argument = argument->Child(0);
  return argument && argument->kind == NodeKind::kMember ? argument : nullptr;
}

// 1 gives 3D and 2 gives Cube; every other value gives 2D.
const char *Dimension(int dimension) { return dimension == 1 ? "3D" : dimension == 2 ? "Cube" : "2D"; }

}  // namespace

SPIRVTranslator::SPIRVTranslator() {
  unsigned_supported_ = true;
  renames_["unpackUnorm4ToFloat4"] = "unpackUnorm4x8";
}

// If several outputs are of the position class, the last one's name is kept for WriteInputMember.
void SPIRVTranslator::Prepare() {
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class == OutputClass::kPosition) position_output_ = out.name;
  if (IsRayTracingType(shader_type_)) RequireExtension("GL_NV_ray_tracing");
}

std::string SPIRVTranslator::UserName(const std::string &name) {
  if (VulkanReserved(name)) return "_" + name;
  return GLSL31Translator::UserName(name);
}

// Duplicates are dropped by exact text, and first-insertion order is kept.
void SPIRVTranslator::AddHelper(const std::string &text) {
  if (std::find(helpers_.begin(), helpers_.end(), text) == helpers_.end()) helpers_.push_back(text);
}

// Uses the std430 rules of the push constant block. For a float followed by a vec3, the float ends
// at 4, the vec3 aligns to 16 and ends at 28, and the total rounds up to 32.
uint32_t SPIRVTranslator::VertexPushConstantSize() const {
  uint32_t offset = 0;
  for (const ShaderConstant *c : ConstantsOf(*description_, kVertexShader)) {
    const Layout layout = ConstantLayout(*c, false);
    offset = RoundUp(offset, layout.alignment) + layout.size;
  }
  return RoundUp(offset, 16);
}

// ---- declarations ----

void SPIRVTranslator::WriteDeclarations() {
  // Raster stages use the base declarations. Ray tracing stages write into declarations_ and must
  // switch out_ back to body_ at the end, or later body text would land among the declarations.
  if (!IsRayTracingType(shader_type_)) return GLSL31Translator::WriteDeclarations();
  out_ = &declarations_;
  WriteConstantDeclarations();
  // Binding 1, since binding 0 of set 0 holds the Uniforms block.
  Out("layout(set = 0, binding = 1) uniform accelerationStructureNV _acceleration_structure;\n");
  WriteBufferDeclarations();
  WriteImageDeclarations();
  WriteRayTextureDeclarations();
  for (const auto &p : description_->ray_payloads) {
    // Ray generation has no incoming payload: there the input one is its own.
    const bool incoming = p.input && shader_type_ != kRayGenerationShader;
    Out(Format("layout(location = %i) %s %s _pay_%s;\n", p.slot, incoming ? "rayPayloadInNV" : "rayPayloadNV",
               ValueTypeName(p.type).c_str(), p.name.c_str()));
  }
  // Only closest hit shaders declare the vec2 hit attribute that "input.hit_attribute" refers to.
  if (shader_type_ == kRayClosestHitShader) Out("hitAttributeNV vec2 _hit_attribute;\n");
  Out("\n");
  for (const auto &helper : helpers_) Out(helper);
  out_ = &body_;
}

void SPIRVTranslator::WriteConstantDeclarations() {
  const std::vector<const ShaderConstant *> constants = ConstantsOf(*description_, shader_type_);
  if (constants.empty()) return;
  const bool ray = IsRayTracingType(shader_type_);
  // The pixel stage's push constants follow the vertex stage's in the one
  // range both share.
  uint32_t offset = shader_type_ == kPixelShader ? VertexPushConstantSize() : 0;
  // Ray tracing stages have no push constants, so they use a uniform block and lay it out as
  // std140. Raster stages use std430.
  Out(ray ? "layout(set = 0, binding = 0) uniform Uniforms\n{\n" : "layout(push_constant) uniform Uniforms\n{\n");
  for (const ShaderConstant *c : constants) {
    const Layout layout = ConstantLayout(*c, ray);
    // Offsets are written explicitly so that both stages agree on the shared push constant range.
    offset = RoundUp(offset, layout.alignment);
    Out(Format("\tlayout(offset = %u) %s _const_%s", offset, ValueTypeName(c->type).c_str(), c->name.c_str()));
    if (c->array_count > 1) Out("[" + std::to_string(c->array_count) + "]");
    Out(";\n");
    offset += layout.size;
  }
  Out("};\n");
}

void SPIRVTranslator::WriteVertexInputDeclarations() {
  int location = 0;
  // Locations count up in input order. Only the bone index semantic is integer.
  for (const auto &input : description_->vertex_inputs) {
    const std::string type = input.semantic == kBoneIndices
                                 ? "uvec4"
                                 : TypeName(Type::Basic(BaseType::kFloat, VertexInputSize(input.semantic)));
    Out(Format("layout(location = %i) in %s _in_%s;\n", location++, type.c_str(), input.name.c_str()));
  }
}

void SPIRVTranslator::WriteVertexOutputDeclarations() {
  // The location is the output's index in vertex_outputs. The skipped position output still uses
  // up its index, so the vertex and pixel stages get matching locations.
  for (size_t i = 0; i < description_->vertex_outputs.size(); ++i) {
    const VertexOutput &out = description_->vertex_outputs[i];
    if (out.semantic_class == OutputClass::kPosition) continue;
    Out(Format("layout(location = %i) %s %s _vary_%s;\n", int(i), VaryingKeyword(out.type, true).c_str(),
               VaryingType(out.type).c_str(), out.name.c_str()));
  }
  // Each non-position output for which TravelsAsFloat holds also gets a _vout_ variable of its
  // value type.
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class != OutputClass::kPosition && TravelsAsFloat(out.type))
      Out(ValueTypeName(out.type) + " _vout_" + out.name + ";\n");
}

void SPIRVTranslator::WritePixelInputDeclarations() {
  for (size_t i = 0; i < description_->vertex_outputs.size(); ++i) {
    const VertexOutput &out = description_->vertex_outputs[i];
    if (out.semantic_class == OutputClass::kPosition) continue;
    Out(Format("layout(location = %i) %s %s _vary_%s;\n", int(i), VaryingKeyword(out.type, false).c_str(),
               VaryingType(out.type).c_str(), out.name.c_str()));
  }
}

void SPIRVTranslator::WritePixelOutputDeclarations() {
  int location = 0;
  for (const auto &name : description_->pixel_outputs)
    Out(Format("layout(location = %i) out vec4 _out_%s;\n", location++, name.c_str()));
}

// Raster stages use combined samplers in set 0, bound at the texture slot. A compare texture
// becomes, for example, sampler2DShadow.
void SPIRVTranslator::WriteSamplerDeclarations() {
  for (const auto &texture : description_->pixel_textures)
    Out(Format("layout(set = 0, binding = %i) uniform sampler%s%s _tex_%s;\n", TextureSlot(*description_, texture),
               Dimension(texture.dimension), texture.compare ? "Shadow" : "", texture.name.c_str()));
}

void SPIRVTranslator::WriteRayTextureDeclarations() {
  if (!IsRayTracingType(shader_type_)) return;
  for (const auto &texture : description_->pixel_textures) {
    const int slot = TextureSlot(*description_, texture);
    // Each slot takes two bindings: slot 3 puts the texture at 6 and its sampler at 7. Array
    // textures are declared unsized.
    Out(Format("layout(set = 3, binding = %i) uniform texture%s _tex_%s%s;\n", 2 * slot, Dimension(texture.dimension),
               texture.name.c_str(), texture.array ? "[]" : ""));
    Out(Format("layout(set = 3, binding = %i) uniform sampler%s _smp_%s;\n", 2 * slot + 1,
               texture.compare ? "Shadow" : "", texture.name.c_str()));
  }
}

void SPIRVTranslator::WriteBufferDeclarations() {
  int index = 0;
  // The block type names Buffer0, Buffer1 and so on count up in order, while the binding comes
  // from the buffer's slot. Index buffers hold 16-bit elements, which require the storage
  // extension.
  for (const auto &b : description_->buffers) {
    std::string element;
    if (b.type.base == ValueBase::kIndex) {
      RequireExtension("GL_EXT_shader_16bit_storage");
      element = "uint16_t";
    } else {
      element = ValueTypeName(b.type);
    }
    Out(Format("layout(set = 1, binding = %i) buffer Buffer%i\n{\n\t%s data[];\n} _buf_%s;\n", b.slot, index++,
               element.c_str(), b.name.c_str()));
  }
}

// Images are bound in list order from 0, always as rgba8.
void SPIRVTranslator::WriteImageDeclarations() {
  int binding = 0;
  for (const auto &image : description_->images)
    Out(Format("layout(set = 2, binding = %i, rgba8) uniform image2D _img_%s;\n", binding++, image.name.c_str()));
}

// ---- references ----

void SPIRVTranslator::WriteBufferReference(const Node *member) {
  // A name not found in the buffer list is written with only the _buf_ prefix.
  for (const auto &b : description_->buffers)
    if (b.name == member->text) {
      // An index buffer is read whole by loadIndices; a buffer of one value
      // is its first element.
      Out("_buf_" + b.name + (b.type.base == ValueBase::kIndex || b.type.unsized_array ? ".data" : ".data[0]"));
      return;
    }
  Out("_buf_" + member->text);
}

void SPIRVTranslator::WriteImageReference(const Node *member) { Out("_img_" + member->text); }
void SPIRVTranslator::WriteTextureReference(const Node *member) { Out("_tex_" + member->text); }

void SPIRVTranslator::WriteBuiltInMember(const Node *member) {
  // Payloads are plain variables.
  if (BuiltinObject(member)->text == "ray_payloads") return Out("_pay_" + member->text);
  GLSL31Translator::WriteBuiltInMember(member);
}

void SPIRVTranslator::WriteInputMember(const Node *member) {
  const std::string &name = member->text;
  // Ray tracing inputs map by this table, with integer IDs cast to uint. An unknown name is
  // reported as unsupported and writes nothing.
  if (IsRayTracingType(shader_type_)) {
    static const std::pair<const char *, const char *> kInputs[] = {
        {"dispatch_id", "gl_LaunchIDNV"},
        {"dispatch_size", "gl_LaunchSizeNV"},
        {"hit_attribute", "_hit_attribute"},
        {"instance_custom_id", "uint(gl_InstanceCustomIndexNV)"},
        {"instance_id", "uint(gl_InstanceID)"},
        {"primitive_id", "uint(gl_PrimitiveID)"},
        {"ray_length", "gl_RayTmaxNV"},
        {"world_ray_direction", "gl_WorldRayDirectionNV"},
        {"world_ray_origin", "gl_WorldRayOriginNV"},
    };
    for (const auto &input : kInputs)
      if (name == input.first) return Out(input.second);
    Unsupported(Format("'input.%s' is not supported.", name.c_str()));
    return;
  }
  // Vulkan's fragment origin is the top left already.
  if (shader_type_ == kPixelShader && name == position_output_) return Out("gl_FragCoord");
  GLSL31Translator::WriteInputMember(member);
}

void SPIRVTranslator::WriteOperator(const Node *e) {
  // Arrays of resources indexed by a varying value need the non-uniform
  // qualifier.
  if (e->kind == NodeKind::kIndex && IsRayTracingType(shader_type_)) {
    const Node *object = e->Child(0);
    if (object && object->kind == NodeKind::kMember && BuiltinObject(object) &&
        BuiltinObject(object)->text == "texture" && !e->Child(1)->is_constant) {
      RequireExtension("GL_EXT_nonuniform_qualifier");
      WriteExpression(object);
      Out("[nonuniformEXT(");
      WriteExpression(e->Child(1));
      Out(")]");
      return;
    }
  }
  GLSL31Translator::WriteOperator(e);
}

// ---- calls ----

void SPIRVTranslator::WriteSampling(const Node *call) {
  // Compare sampling maps to textureLod or textureLodOffset. The coordinate and the reference are
  // packed into one vec3, the LOD is fixed at 0.0f, and the optional fourth argument is the
  // offset.
  const BuiltinFunction id = BuiltinFunction(call->builtin_id);
  const bool compare = id == BuiltinFunction::k_sampleTextureCompareLodZero ||
                       id == BuiltinFunction::k_sampleTextureCompareLodZeroOffset;
  const Node *texture = call->Child(0);
  const Node *member = TextureMember(texture);
  const PixelTexture *description = member ? FindTexture(*description_, member->text) : nullptr;
  std::string name =
      compare ? (id == BuiltinFunction::k_sampleTextureCompareLodZeroOffset ? "textureLodOffset" : "textureLod")
              : CalleeName(call);
  Out(name + "(");
  // A texture whose description is not found is sampled as 2D. Without a member name, the sampler
  // name is the bare "_smp_".
  if (IsRayTracingType(shader_type_)) {
    // Separate textures and samplers join where they are sampled.
    const char *dimension = description ? Dimension(description->dimension) : "2D";
    Out(std::string("sampler") + dimension + (compare ? "Shadow" : "") + "(");
    WriteExpression(texture);
    Out(", _smp_" + (member ? member->text : std::string()) + ")");
  } else {
    WriteExpression(texture);
  }
  if (compare) {
    Out(", vec3(");
    WriteExpression(call->Child(1));
    Out(", ");
    WriteExpression(call->Child(2));
    Out("), 0.0f");
    if (call->Child(3)) {
      Out(", ");
      WriteExpression(call->Child(3));
    }
    Out(")");
    return;
  }
  // Every other sampling call keeps its remaining arguments in order.
  for (size_t i = 1; i < call->children.size(); ++i) {
    Out(", ");
    WriteExpression(call->children[i]);
  }
  Out(")");
}

// trace(flags, origin, direction, minimum distance, maximum distance,
// payload slot): the front end has no mask or shader table indices, so
// every instance is hit (mask 0xFF), offsets are 0 and the miss shader is
// the first. The payload location is the slot.
void SPIRVTranslator::WriteTrace(const Node *call) {
  // The children are reordered because traceNV takes origin, minimum distance, direction and
  // maximum distance: children 1, 3, 2 and 4, then the payload slot as child 5.
  Out("traceNV(_acceleration_structure, uint(");
  WriteExpression(call->Child(0));
  Out("), 0xFF, 0, 0, 0, ");
  WriteExpression(call->Child(1));
  Out(", ");
  WriteExpression(call->Child(3));
  Out(", ");
  WriteExpression(call->Child(2));
  Out(", ");
  WriteExpression(call->Child(4));
  Out(", ");
  WriteExpression(call->Child(5));
  Out(")");
}

void SPIRVTranslator::WriteCall(const Node *call) {
  if (call->callee != CalleeKind::kBuiltinFunction) return GLSL31Translator::WriteCall(call);
  auto argument = [&](size_t i) { WriteExpression(call->Child(i)); };
  switch (BuiltinFunction(call->builtin_id)) {
    case BuiltinFunction::k_sampleTexture:
    case BuiltinFunction::k_sampleTextureGrad:
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset:
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset: return WriteSampling(call);
    case BuiltinFunction::k_objectSpaceToWorld:
      // A vec4 argument goes through the helper, which keeps its own w instead of forcing 1.
      if (call->type.size == 4) {
        AddHelper("vec4 _zt_object_to_world(vec4 p)\n{\n\treturn vec4(gl_ObjectToWorldNV * p, p.w);\n}\n\n");
        Out("_zt_object_to_world(");
        argument(0);
        Out(")");
        return;
      }
      // gl_ObjectToWorldNV is a 4x3 matrix: it transforms a point with w.
      Out("(gl_ObjectToWorldNV * vec4(");
      argument(0);
      Out(", 1.0f))");
      return;
    case BuiltinFunction::k_loadIndices:
      // Reads three consecutive elements starting at the given index. An index of 5 reads data[(5)
      // + 0], data[(5) + 1] and data[(5) + 2], with both argument expressions written out again
      // for each element.
      Out("uvec3(");
      for (int i = 0; i < 3; ++i) {
        Out(i ? ", " : "");
        argument(0);
        Out("[(");
        argument(1);
        Out(Format(") + %i]", i));
      }
      Out(")");
      return;
    case BuiltinFunction::k_storeImage:
      // The coordinate is converted to ivec2, as imageStore on an image2D expects.
      Out("imageStore(");
      argument(0);
      Out(", ivec2(");
      argument(1);
      Out("), ");
      argument(2);
      Out(")");
      return;
    case BuiltinFunction::k_trace: return WriteTrace(call);
    default: return GLSL31Translator::WriteCall(call);
  }
}

}  // namespace ShaderTool
