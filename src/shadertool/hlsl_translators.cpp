/*
 * Translates a checked ZTSL syntax tree into HLSL for Direct3D 9, 11 and 12, and into PSSL.
 * HLSL9Translator holds most of the logic. Each later translator overrides only what its target
 * spells differently: registers, constant buffers, sampling methods, stage inputs and ray tracing.
 * Reset clears the per-shader state and Prepare records the position output. Statements and
 * functions are then written to body_. Helpers, extra stage members and texture constants are
 * collected while the body is written, so they reach the output only if WriteDeclarations runs
 * after the body.
 */
#include "shadertool/hlsl_translators.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "shadertool/semantic_analyzer.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// Keywords, types and intrinsics of HLSL and PSSL, and the names this
// translator declares itself. A user name among them gets a leading "_",
// which no ZTSL name can have.
const std::unordered_set<std::string> &ReservedWords() {
  // The set is built once, on the first call, and is shared by every translator after that.
  static const std::unordered_set<std::string> words = [] {
    static const char *const kText =
        "AppendStructuredBuffer asm asm_fragment BlendState bool break Buffer ByteAddressBuffer case cbuffer "
        "centroid class column_major compile compile_fragment CompileShader const continue ComputeShader "
        "ConsumeStructuredBuffer ConstantBuffer default DepthStencilState DepthStencilView discard do double "
        "DomainShader dword else export extern false float for fxgroup GeometryShader groupshared half HullShader "
        "if in inline inout InputPatch int interface line lineadj linear LineStream matrix min16float min10float "
        "min16int min12int min16uint namespace nointerpolation noperspective NULL out OutputPatch packoffset pass "
        "pixelfragment PixelShader point PointStream precise RasterizerState RenderTargetView return register "
        "row_major RWBuffer RWByteAddressBuffer RWStructuredBuffer RWTexture1D RWTexture1DArray RWTexture2D "
        "RWTexture2DArray RWTexture3D sample sampler sampler1D sampler2D sampler3D samplerCUBE sampler_state "
        "SamplerState SamplerComparisonState shared snorm stateblock stateblock_state static string struct switch "
        "StructuredBuffer tbuffer technique technique10 technique11 texture Texture1D Texture1DArray Texture2D "
        "Texture2DArray Texture2DMS Texture2DMSArray Texture3D TextureCube TextureCubeArray true typedef triangle "
        "triangleadj TriangleStream uint uniform unorm unsigned vector vertexfragment VertexShader void volatile "
        "while this template typename using sizeof enum union public private protected operator new delete "
        "RaytracingAccelerationStructure RayDesc BuiltInTriangleIntersectionAttributes RWTexture "
        "VertexInput VertexOutput PixelInput PixelOutput input output main "
        "abort abs acos all AllMemoryBarrier any asdouble asfloat asin asint asuint atan atan2 ceil clamp clip "
        "cos cosh countbits cross ddx ddx_coarse ddx_fine ddy ddy_coarse ddy_fine degrees determinant distance "
        "dot dst errorf exp exp2 f16tof32 f32tof16 faceforward firstbithigh firstbitlow floor fma fmod frac frexp "
        "fwidth isfinite isinf isnan ldexp length lerp lit log log10 log2 mad max min modf msad4 mul noise "
        "normalize pow printf radians rcp reflect refract reversebits round rsqrt saturate sign sin sincos sinh "
        "smoothstep sqrt step tan tanh tex1D tex1Dbias tex1Dgrad tex1Dlod tex1Dproj tex2D tex2Dbias tex2Dgrad "
        "tex2Dlod tex2Dproj tex3D tex3Dbias tex3Dgrad tex3Dlod tex3Dproj texCUBE texCUBEbias texCUBEgrad "
        "texCUBElod texCUBEproj transpose trunc TraceRay DispatchRaysIndex DispatchRaysDimensions InstanceID "
        "InstanceIndex PrimitiveIndex RayTCurrent WorldRayDirection WorldRayOrigin ObjectToWorld3x4";
    std::unordered_set<std::string> set;
    std::istringstream in(kText);
    // Each whitespace-separated token becomes one entry, and repeated words collapse into one.
    for (std::string word; in >> word;) set.insert(word);
    return set;
  }();
  return words;
}

// The argument is the value of a single semantic bit. Any value not listed, including 0 or several
// bits together, gets BLENDWEIGHT. For example, 16 gives TEXCOORD1.
const char *VertexInputSemantic(uint32_t semantic) {
  switch (semantic) {
    case 1: return "POSITION";
    case 2: return "COLOR";
    case 4: return "TEXCOORD0";
    case 8: return "NORMAL";
    case 16: return "TEXCOORD1";
    case 32: return "TANGENT";
    case 64: return "BINORMAL";
    case 128: return "BLENDINDICES";
    default: return "BLENDWEIGHT";
  }
}

// kBoneIndices is the value that maps to BLENDINDICES and kColorInput the one that maps to COLOR.
// kLevelHLSL11Low is a bit tested in level_.
constexpr uint32_t kBoneIndices = 128;
constexpr uint32_t kColorInput = 2;
constexpr uint32_t kLevelHLSL11Low = 2;

// The two TEXCOORD semantics (4 and 16) give float2, and NORMAL, TANGENT and BINORMAL give float3.
// Everything else, including POSITION and COLOR, gives float4. Bone indices are typed separately
// in WriteStageStructs.
Type VertexInputTypeOf(uint32_t semantic) {
  switch (semantic) {
    case 4:
    case 16: return Type::Basic(BaseType::kFloat, 2);
    case 8:
    case 32:
    case 64: return Type::Basic(BaseType::kFloat, 3);
    default: return Type::Basic(BaseType::kFloat, 4);
  }
}

// Appended to "Texture": 1 gives Texture3D, 2 gives TextureCube, and any other value gives
// Texture2D.
const char *TextureDimension(int dimension) { return dimension == 1 ? "3D" : dimension == 2 ? "Cube" : "2D"; }

const VertexOutput *FindOutput(const ShaderDescription &d, const std::string &name) {
  // The first output with that name wins. A null result tells callers the name is not a vertex
  // output.
  for (const auto &out : d.vertex_outputs)
    if (out.name == name) return &out;
  return nullptr;
}

const PixelTexture *FindTexture(const ShaderDescription &d, const std::string &name, int *index = nullptr) {
  for (size_t i = 0; i < d.pixel_textures.size(); ++i)
    if (d.pixel_textures[i].name == name) {
      // The register is the texture's own slot when it is 0 or more, else its position in the
      // list. For example, the third texture with slot -1 gets 2. When no name matches, *index is
      // left unchanged.
      if (index) *index = d.pixel_textures[i].slot >= 0 ? d.pixel_textures[i].slot : int(i);
      return &d.pixel_textures[i];
    }
  return nullptr;
}

// The texture a sampling argument names: `texture.name` or an element of it.
const Node *TextureMember(const Node *argument) {
  while (argument && argument->kind == NodeKind::kIndex) argument = argument->Child(0);
  // Index nodes are stripped, so `texture.maps[i]` yields the member for maps. Any other
  // expression yields null, and callers then use an empty texture name.
  return argument && argument->kind == NodeKind::kMember ? argument : nullptr;
}

// A vector of two or more components, or any matrix. This test decides between `mul` and `*`, and
// whether all()/any() are needed.
bool IsNonScalar(const Type &t) { return t.matrix || t.size > 1; }

bool IsPrimary(const Node *n) {
  // A node already marked parenthesized counts as primary. So do literals, variables, calls,
  // members and indexes; none of them needs extra parentheses as an operand of the remainder
  // rewrite.
  return n->parenthesized || n->kind == NodeKind::kLiteral || n->kind == NodeKind::kVariable ||
         n->kind == NodeKind::kCall || n->kind == NodeKind::kMember || n->kind == NodeKind::kIndex;
}

}  // namespace

// ---- HLSL9 ----

HLSL9Translator::HLSL9Translator() { unsigned_supported_ = true; }

// The base Reset runs first. Every per-shader collection is then emptied, so one translator object
// can translate shader after shader without carrying helpers or stage members over.
void HLSL9Translator::Reset() {
  Translator::Reset();
  position_output_.clear();
  vertex_input_extras_.clear();
  pixel_input_extras_.clear();
  helpers_.clear();
  texture_constants_.clear();
}

void HLSL9Translator::Prepare() {
  // If several outputs have the position class, the last one is recorded.
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class == OutputClass::kPosition) position_output_ = out.name;
  // Ray tracing stages are reported but not stopped. HLSL12Translator overrides Prepare to accept
  // them.
  if (IsRayTracingType(shader_type_))
    Unsupported(Format("'%s' shaders are not supported.", ShaderTypeName(shader_type_)));
}

std::string HLSL9Translator::UserName(const std::string &name) {
  // For example, "sample" becomes "_sample", while "colour" is kept as it is.
  return ReservedWords().count(name) ? "_" + name : name;
}

std::string HLSL9Translator::TypeName(const Type &type) {
  switch (type.base) {
    // A struct type with no structure attached is written as the bare keyword "struct".
    case BaseType::kStruct: return type.structure ? UserName(type.structure->name) : "struct";
    case BaseType::kTexture2D:
    case BaseType::kTexture3D:
    // Direct3D 9 has only the generic `sampler` object, so 2D, 3D and cube textures all get the
    // same name.
    case BaseType::kTextureCube: return "sampler";
    // Array sizes are not part of this name. Callers such as WriteStruct append them after the
    // member name.
    default: return ShaderTool::TypeName(type.Element());
  }
}

std::string HLSL9Translator::ValueTypeName(const ValueType &type) {
  // Bool, int and uint keep their base. Every other value base, and any base not matched below, is
  // written as float. Component count and matrix flag are kept.
  BaseType base = BaseType::kFloat;
  if (type.base == ValueBase::kBool) base = BaseType::kBool;
  if (type.base == ValueBase::kInt) base = BaseType::kInt;
  if (type.base == ValueBase::kUint) base = BaseType::kUint;
  return TypeName(Type::Basic(base, type.components, type.matrix));
}

void HLSL9Translator::AddStageMember(std::vector<std::string> &members, const std::string &line) {
  // Lines are compared by exact text. Repeated reads of, for example, input.face_direction
  // therefore add the VFACE member only once.
  if (std::find(members.begin(), members.end(), line) == members.end()) members.push_back(line);
}

void HLSL9Translator::AddHelper(const std::string &text) {
  // Duplicates are found by the helper's full text, and the order of first use is kept.
  if (std::find(helpers_.begin(), helpers_.end(), text) == helpers_.end()) helpers_.push_back(text);
}

void HLSL9Translator::WriteHeader() {}

// ---- declarations ----

std::vector<const ShaderConstant *> HLSL9Translator::StageConstants() const {
  std::vector<const ShaderConstant *> result;
  // Only the vertex and pixel stages have stage constants. Every other shader type gets an empty
  // list.
  const auto *stage = shader_type_ == kVertexShader  ? &description_->vertex_constants
                      : shader_type_ == kPixelShader ? &description_->pixel_constants
                                                     : nullptr;
  if (stage)
    for (const auto &c : *stage) result.push_back(&c);
  return result;
}

const ShaderConstant *HLSL9Translator::FindConstant(const std::string &name) const {
  // Descriptions from format 2.4 on also carry shared constants. These are searched first, so a
  // shared constant hides a stage constant of the same name.
  if (description_->version >= ShaderXmlVersion(2, 4))
    for (const auto &c : description_->constants)
      if (c.name == name) return &c;
  for (const ShaderConstant *c : StageConstants())
    if (c->name == name) return c;
  return nullptr;
}

std::string HLSL9Translator::ConstantLine(const ShaderConstant &c, const char *indent) {
  // The type is a local copy, so turning int into float changes only what is written, not the
  // description.
  ValueType type = c.type;
  // Direct3D 9 keeps integers in float registers.
  if (target_ == kTargetHLSL9 && type.base == ValueBase::kInt) type.base = ValueBase::kFloat;
  // For example, a 4x4 matrix constant named world with array_count 3 gives "row_major float4x4
  // _const_world[3];".
  std::string line =
      std::string(indent) + (type.matrix ? "row_major " : "") + ValueTypeName(type) + " _const_" + c.name;
  // An array_count of 0 or 1 gives a single value with no brackets.
  if (c.array_count > 1) line += "[" + std::to_string(c.array_count) + "]";
  return line + ";\n";
}

void HLSL9Translator::WriteConstantDeclarations() {
  // Direct3D 9 has no constant buffers, so the shared constants and then the stage constants are
  // written as plain globals.
  if (description_->version >= ShaderXmlVersion(2, 4))
    for (const auto &c : description_->constants) Out(ConstantLine(c, ""));
  for (const ShaderConstant *c : StageConstants()) Out(ConstantLine(*c, ""));
}

void HLSL9Translator::WriteSamplerDeclarations() {
  int index = 0;
  for (size_t i = 0; i < description_->pixel_textures.size(); ++i) {
    const PixelTexture &texture = description_->pixel_textures[i];
    // index carries over between iterations and is set again by each lookup. When two textures
    // share a name, both get the first one's register.
    FindTexture(*description_, texture.name, &index);
    Out(Format("sampler _tex_%s : register(s%i);\n", texture.name.c_str(), index));
  }
  // These are the reciprocal-dimension constants that WriteSampling adds for offset lookups, so
  // they exist only once the body has been written.
  for (const auto &line : texture_constants_) Out(line);
}

// The same line is used for VertexOutput and PixelInput, so both stages declare each varying with
// the same type and semantic.
std::string HLSL9Translator::OutputMemberLine(const VertexOutput &out) {
  // A Direct3D 9 pixel shader cannot take POSITION; it reads the pixel's
  // position from VPOS.
  if (out.semantic_class == OutputClass::kPosition && target_ == kTargetHLSL9 && shader_type_ == kPixelShader)
    return "\tfloat2 " + UserName(out.name) + " : VPOS;\n";
  // Every other case of position uses the target's PositionSemantic(), in either stage.
  if (out.semantic_class == OutputClass::kPosition)
    return "\tfloat4 " + UserName(out.name) + " : " + PositionSemantic() + ";\n";
  ValueType type = out.type;
  std::string prefix;
  // For example, an int2 output n with semantic_index 3 gives "nointerpolation int2 n :
  // TEXCOORD3;" when flat integers are available, and "float2 n : TEXCOORD3;" otherwise.
  if (type.base == ValueBase::kBool || type.base == ValueBase::kInt) {
    // Integers are not interpolated; booleans cross as integers (or floats
    // where the target has no integer interpolants).
    if (FlatIntegers()) {
      prefix = "nointerpolation ";
      type.base = ValueBase::kInt;
    } else {
      type.base = ValueBase::kFloat;
    }
  }
  // Only the colour class gets COLOR. Every other non-position output uses TEXCOORD, numbered by
  // its semantic_index.
  const char *semantic = out.semantic_class == OutputClass::kColor ? "COLOR" : "TEXCOORD";
  return Format("\t%s%s %s : %s%i;\n", prefix.c_str(), ValueTypeName(type).c_str(), UserName(out.name).c_str(),
                semantic, out.semantic_index);
}

void HLSL9Translator::WriteStageStructs() {
  // The vertex stage declares VertexInput from the description's inputs and VertexOutput from its
  // outputs. The static globals `input` and `output` let every function, not only main, reach
  // them.
  if (shader_type_ == kVertexShader) {
    Out("struct VertexInput\n{\n");
    for (const auto &in : description_->vertex_inputs) {
      // Bone indices are declared uint4. HLSL11Translator casts them back to the ZTSL type when
      // they are read.
      const std::string type = in.semantic == kBoneIndices ? "uint4" : TypeName(VertexInputTypeOf(in.semantic));
      Out("\t" + type + " " + UserName(in.name) + " : " + VertexInputSemantic(in.semantic) + ";\n");
    }
    // Extra members, such as instance or vertex IDs, follow the description's inputs.
    for (const auto &line : vertex_input_extras_) Out(line);
    Out("};\n\nstruct VertexOutput\n{\n");
    for (const auto &out : description_->vertex_outputs) Out(OutputMemberLine(out));
    Out("};\n\nstatic VertexInput input;\nstatic VertexOutput output;\n\n");
    return;
  }
  Out("struct PixelInput\n{\n");
  // The pixel stage's input is built from the vertex outputs, so its layout matches the
  // VertexOutput of the paired vertex shader.
  for (const auto &out : description_->vertex_outputs) Out(OutputMemberLine(out));
  for (const auto &line : pixel_input_extras_) Out(line);
  Out("};\n\nstruct PixelOutput\n{\n");
  int index = 0;
  // Every pixel output is a float4, numbered from 0 in list order with the target's pixel output
  // semantic.
  for (const auto &name : description_->pixel_outputs)
    Out(Format("\tfloat4 %s : %s%i;\n", UserName(name).c_str(), PixelOutputSemantic(), index++));
  Out("};\n\nstatic PixelInput input;\nstatic PixelOutput output;\n\n");
}

void HLSL9Translator::WriteDeclarations() {
  // Output goes to declarations_ until the end of this method. The order is constants, samplers,
  // buffers, images, ray textures, a blank line, the stage structs, then helpers.
  out_ = &declarations_;
  WriteConstantDeclarations();
  // Samplers are declared only for stages that are neither vertex nor ray tracing, because
  // pixel_textures serves only those stages.
  if (shader_type_ != kVertexShader && !IsRayTracingType(shader_type_)) WriteSamplerDeclarations();
  WriteBufferDeclarations();
  WriteImageDeclarations();
  WriteRayTextureDeclarations();
  // The blank line appears only if something has already been declared.
  if (!declarations_.empty()) Out("\n");
  if (!IsRayTracingType(shader_type_)) WriteStageStructs();
  // Helpers collected while the body was written come after the stage structs and before the body.
  for (const auto &helper : helpers_) Out(helper);
  out_ = &body_;
}

void HLSL9Translator::WriteStruct(const Node *list) {
  const StructType *type = list->struct_type;
  const std::string name = UserName(type->name);
  std::string text = "struct " + name + "\n{\n";
  for (const StructMember &member : type->members) {
    text += "\t" + TypeName(member.type) + " " + UserName(member.name);
    if (member.type.array > 0) text += "[" + std::to_string(member.type.array) + "]";
    text += ";\n";
  }
  text += "};\n\n";
  // HLSL has no struct constructors: each struct gets a function that makes one.
  text += name + " _zt_make_" + name + "(";
  for (size_t i = 0; i < type->members.size(); ++i) {
    const Type &member = type->members[i].type;
    text += (i ? ", " : "") + TypeName(member) + " _m" + std::to_string(i);
    if (member.array > 0) text += "[" + std::to_string(member.array) + "]";
  }
  text += ")\n{\n\t" + name + " _zt_value;\n";
  for (size_t i = 0; i < type->members.size(); ++i)
    text += "\t_zt_value." + UserName(type->members[i].name) + " = _m" + std::to_string(i) + ";\n";
  text += "\treturn _zt_value;\n}\n\n";
  Out(text);
}

void HLSL9Translator::WriteDeclarationStatement(const Node *list) {
  // Locals, and declaration lists with no declarators, use the base writer.
  if (current_function_ || list->children.empty()) return Translator::WriteDeclarationStatement(list);
  // Globals that are not static would be uniforms.
  for (const Node *declarator : list->children) {
    // Each global declarator gets its own static line. So `float a, b = 1.0;` at file scope
    // becomes two static declarations.
    Out("static " + DeclaratorPrefix(list) + " ");
    WriteDeclarator(list, declarator);
    Out(";\n");
  }
}

// ---- functions and statements ----

void HLSL9Translator::WriteFunction(const Node *function) {
  // Only a main with a body becomes the entry point. A prototype of main is written as an ordinary
  // function.
  if (function->text == "main" && FunctionBody(function)) {
    if (IsRayTracingType(shader_type_))
      WriteRayEntryPoint(function);
    else
      WriteEntryPoint(function);
    return;
  }
  Translator::WriteFunction(function);
}

void HLSL9Translator::WriteEntryPoint(const Node *main) {
  const bool vertex = shader_type_ == kVertexShader;
  // current_function_ is set while the body is written, so local declarations inside main use the
  // base writer rather than the static-global path.
  current_function_ = main;
  Out(vertex ? "VertexOutput main(VertexInput _input)\n{\n" : "PixelOutput main(PixelInput _input)\n{\n");
  ++depth_;
  Indent();
  // The stage input is copied into the static `input` before any statement runs, and the static
  // `output` is returned after the last one.
  Out("input = _input;\n");
  for (const Node *statement : FunctionBody(main)->children) WriteStatement(statement);
  Indent();
  Out("return output;\n");
  --depth_;
  Out("}\n\n");
  current_function_ = nullptr;
}

void HLSL9Translator::WriteRayEntryPoint(const Node *main) {
  // The stage is reported as unsupported, but main is still written as an ordinary function, so
  // translation goes on.
  Unsupported(Format("'%s' shaders are not supported.", ShaderTypeName(shader_type_)));
  Translator::WriteFunction(main);
}

// HLSL declares nothing in a loop condition: `while (T x = e) S` becomes
// `while (true) { T x = e; if (!x) break; S }`, and the same in a for loop
// (continue still reaches the step and the test).
void HLSL9Translator::WriteLoopWithCondition(const Node *loop, bool is_for) {
  // In a for loop the condition is child 1 and the body child 3. In a while loop they are children
  // 0 and 1.
  const Node *condition = loop->Child(is_for ? 1 : 0);
  const Node *declarator = condition->children[0];
  // The nodes built here live on the stack and exist only during this call. The rewritten loop is
  // written before they go away.
  Node variable;
  variable.kind = NodeKind::kVariable;
  variable.text = declarator->text;
  variable.type = condition->type;
  Node negation;
  negation.kind = NodeKind::kUnary;
  negation.op = Operator::kNot;
  negation.children = {&variable};
  Node exit;
  exit.kind = NodeKind::kBreak;
  Node test;
  test.kind = NodeKind::kSelection;
  test.children = {&negation, &exit};
  Node body;
  body.kind = NodeKind::kBlock;
  // The new body is the condition's declaration, then `if (!x) break;`, then the loop's own body.
  body.children = {const_cast<Node *>(condition), &test, loop->Child(is_for ? 3 : 1)};
  Node copy = *loop;
  if (is_for) {
    // The for loop keeps its initializer and step. Its condition is emptied and its body replaced,
    // so `continue` still runs the step before the next test.
    copy.children[1] = nullptr;
    copy.children[3] = &body;
    return Translator::WriteFor(&copy);
  }
  Node always;
  always.kind = NodeKind::kLiteral;
  always.literal_kind = LiteralKind::kBool;
  always.bool_value = true;
  // The while loop's condition becomes the literal `true`, and its body becomes the new block.
  copy.children[0] = &always;
  copy.children[1] = &body;
  Translator::WriteWhile(&copy);
}

static bool DeclaresInCondition(const Node *condition) {
  // The condition is a declaration list with at least one declarator. Other conditions are plain
  // expressions that HLSL accepts.
  return condition && condition->kind == NodeKind::kDeclarationList && !condition->children.empty();
}

void HLSL9Translator::WriteWhile(const Node *loop) {
  if (DeclaresInCondition(loop->Child(0))) return WriteLoopWithCondition(loop, false);
  Translator::WriteWhile(loop);
}

void HLSL9Translator::WriteFor(const Node *loop) {
  if (DeclaresInCondition(loop->Child(1))) return WriteLoopWithCondition(loop, true);
  Translator::WriteFor(loop);
}

// ---- expressions ----

const Node *HLSL9Translator::BuiltinObject(const Node *member) {
  // A member is built in only when it sits directly on an unparenthesized variable of struct type
  // that resolves to a built-in symbol. In `input.uv.x`, the outer swizzle returns null and the
  // inner `input.uv` qualifies.
  const Node *object = member->Child(0);
  if (member->swizzle_count > 0 || !object || object->kind != NodeKind::kVariable || object->parenthesized)
    return nullptr;
  if (!object->symbol || !object->symbol->builtin || object->type.base != BaseType::kStruct) return nullptr;
  return object;
}

void HLSL9Translator::WriteOperator(const Node *e) {
  // Reads of input, output, constants and the other built-in objects are sent to
  // WriteBuiltInMember instead of being written as member accesses.
  if (e->kind == NodeKind::kMember && BuiltinObject(e)) return WriteBuiltInMember(e);
  const Node *left = e->Child(0), *right = e->Child(1);
  const bool product = (e->kind == NodeKind::kBinary && e->op == Operator::kMultiply) ||
                       (e->kind == NodeKind::kAssignment && e->op == Operator::kMultiplyAssign);
  // Both operands must be non-scalar and at least one must be a matrix. So `m * v` becomes `mul(v,
  // m)`, while a scalar times a matrix stays a plain `*`.
  if (product && left && right && IsNonScalar(left->type) && IsNonScalar(right->type) &&
      (left->type.matrix || right->type.matrix)) {
    // With transposed matrices every ZTSL product reverses its operands.
    if (e->kind == NodeKind::kAssignment) {
      // For an assignment, `a *= b` becomes `a = mul(b, a)`.
      WriteExpression(left);
      Out(" = ");
    }
    Out("mul(");
    WriteExpression(right);
    Out(", ");
    WriteExpression(left);
    Out(")");
    return;
  }
  // ZTSL compares whole vectors; HLSL compares components.
  if (e->kind == NodeKind::kBinary && (e->op == Operator::kEqual || e->op == Operator::kNotEqual) && left &&
      IsNonScalar(left->type)) {
    // For example, with float3 a and b, `a == b` becomes `all(a == b)` and `a != b` becomes `any(a
    // != b)`.
    Out(e->op == Operator::kEqual ? "all(" : "any(");
    Translator::WriteOperator(e);
    Out(")");
    return;
  }
  Translator::WriteOperator(e);
}

// A reference to a constant as a variable goes through the same path as `constants.name`.
void HLSL9Translator::WriteConstantReference(const Node *variable) { WriteConstantRead(variable->text); }

void HLSL9Translator::WriteConstantRead(const std::string &name) {
  const ShaderConstant *c = FindConstant(name);
  // Under Direct3D 9, ConstantLine stores scalar ints in float registers, so the read casts back,
  // as in "((int)(_const_n))". Array constants are written without a cast.
  if (c && c->type.base == ValueBase::kInt && c->array_count <= 1) {
    Out("((" + ValueTypeName(c->type) + ")(_const_" + name + "))");
    return;
  }
  Out("_const_" + name);
}

void HLSL9Translator::WriteBuiltInMember(const Node *member) {
  // WriteOperator calls this only after BuiltinObject has returned non-null. The object's name
  // picks the writer, and any other name is reported.
  const std::string &object = BuiltinObject(member)->text;
  if (object == "input")
    WriteInputMember(member);
  else if (object == "output")
    Out("output." + UserName(member->text));
  else if (object == "constants")
    WriteConstantRead(member->text);
  else if (object == "texture")
    WriteTextureReference(member);
  else if (object == "buffers")
    WriteBufferReference(member);
  else if (object == "images")
    WriteImageReference(member);
  else if (object == "ray_payloads")
    WritePayloadMember(member);
  else
    Unsupported(Format("'%s' is not supported.", object.c_str()));
}

// These base versions only report. HLSL12Translator overrides buffers, images, payloads and ray
// inputs.
void HLSL9Translator::WriteBufferReference(const Node *) { Unsupported("buffers are not supported."); }
void HLSL9Translator::WriteImageReference(const Node *) { Unsupported("images are not supported."); }
void HLSL9Translator::WritePayloadMember(const Node *) { Unsupported("ray payloads are not supported."); }
void HLSL9Translator::WriteRayInputMember(const Node *member) {
  Unsupported(Format("'input.%s' is not supported.", member->text.c_str()));
}
void HLSL9Translator::WriteTextureReference(const Node *member) { Out("_tex_" + member->text); }

// type is unused here. HLSL11Translator uses it to cast bone indices.
void HLSL9Translator::WriteVertexInputRead(const std::string &name, uint32_t, const Type &type) {
  (void)type;
  Out("input." + UserName(name));
}

void HLSL9Translator::WriteFaceInput(bool as_sign) {
  // VFACE is positive for front faces, so its value serves directly as the sign, and a comparison
  // with 0 gives the boolean.
  AddStageMember(pixel_input_extras_, "\tfloat _facing : VFACE;\n");
  Out(as_sign ? "input._facing" : "(input._facing > 0.0f)");
}

void HLSL9Translator::WriteVertexIndex(const std::string &name) {
  // Direct3D 9 has no instance or vertex index inputs. HLSL11Translator overrides this.
  Unsupported(Format("'input.%s' is not supported.", name.c_str()));
}

void HLSL9Translator::WriteInputMember(const Node *member) {
  const std::string &name = member->text;
  // Ray tracing inputs go to WriteRayInputMember. In the vertex stage, names found among the
  // description's inputs go to WriteVertexInputRead, and any other name is read as a plain member.
  if (IsRayTracingType(shader_type_)) return WriteRayInputMember(member);
  if (shader_type_ == kVertexShader) {
    if (name == "instance_id" || name == "vertex_id") return WriteVertexIndex(name);
    for (const auto &in : description_->vertex_inputs)
      if (in.name == name) return WriteVertexInputRead(name, in.semantic, member->type);
    Out("input." + UserName(name));
    return;
  }
  // face_direction is a sign and is_front_facing a boolean. Each target writes them from its own
  // front-face input.
  if (name == "face_direction") return WriteFaceInput(true);
  if (name == "is_front_facing") return WriteFaceInput(false);
  const VertexOutput *out = FindOutput(*description_, name);
  const std::string read = "input." + UserName(name);
  // Direct3D 9 puts pixel centres on whole numbers, and VPOS has no depth.
  if (out && out->semantic_class == OutputClass::kPosition && target_ == kTargetHLSL9)
    return Out("float4(" + read + " + 0.5f, 0.0f, 1.0f)");
  // For the remaining cases, a bool that crossed as int is read as `!= 0`, and one that crossed as
  // float as `> 0.5f`. An int that crossed as float is rounded, so 2.9999 reads as floor(3.4999) =
  // 3.
  if (!out || out->semantic_class == OutputClass::kPosition) return Out(read);
  // Outputs that cross as another type are read back as their own.
  if (out->type.base == ValueBase::kBool)
    Out("(" + read + (FlatIntegers() ? " != 0)" : " > 0.5f)"));
  else if (out->type.base == ValueBase::kInt && !FlatIntegers())
    Out("((" + TypeName(member->type) + ")(floor(" + read + " + 0.5f)))");
  else
    Out(read);
}

bool HLSL9Translator::UnsupportedFunction(BuiltinFunction id) const {
  // These functions have no Direct3D 9 form. WriteCall reports them and writes them as plain
  // calls. HLSL11Translator allows the comparison samples, and HLSL12Translator allows all of
  // them.
  switch (id) {
    case BuiltinFunction::k_floatBitsToUint:
    case BuiltinFunction::k_loadIndices:
    case BuiltinFunction::k_objectSpaceToWorld:
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset:
    case BuiltinFunction::k_storeImage:
    case BuiltinFunction::k_trace:
    case BuiltinFunction::k_unpackUnorm4ToFloat4: return true;
    default: return false;
  }
}

// HLSL's all() and any() take the ZTSL argument as it is. PSSLTranslator overrides this.
void HLSL9Translator::WriteAllAny(const Node *call) { Translator::WriteCall(call); }

void HLSL9Translator::WriteConstructor(const Node *call) {
  const Type &type = call->type;
  // Struct constructors call the maker function that WriteStruct declared for that struct.
  if (type.base == BaseType::kStruct) {
    Out("_zt_make_" + TypeName(type) + "(");
    for (size_t i = 0; i < call->children.size(); ++i) {
      if (i) Out(", ");
      WriteExpression(call->children[i]);
    }
    Out(")");
    return;
  }
  const Node *only = call->children.size() == 1 ? call->Child(0) : nullptr;
  // Constructors with zero or several arguments are written by the base writer.
  if (!only) return Translator::WriteCall(call);
  const std::string name = TypeName(type);
  // For example, float3x3(2.0) calls a helper that returns float3x3(s,0,0, 0,s,0, 0,0,s). The test
  // i % 4 == 0 is true at 0, 4 and 8. AddHelper keeps one helper per matrix type.
  if (type.matrix && !IsNonScalar(only->type)) {
    // A scalar makes a diagonal matrix, as in GLSL; an HLSL cast would fill
    // every component.
    std::string helper = name + " _zt_" + name + "(float s)\n{\n\treturn " + name + "(";
    for (int i = 0; i < type.size * type.size; ++i)
      helper += std::string(i ? ", " : "") + (i % (type.size + 1) == 0 ? "s" : "0.0f");
    AddHelper(helper + ");\n}\n\n");
    Out("_zt_" + name + "(");
    WriteExpression(only);
    Out(")");
    return;
  }
  // One argument converts or fills: HLSL writes that as a cast (its
  // constructors want every component), in parentheses of its own so that a
  // member or index after it applies to the result.
  Out("((" + name + ")(");
  WriteExpression(only);
  Out("))");
}

void HLSL9Translator::WriteSampling(const Node *call) {
  const BuiltinFunction id = BuiltinFunction(call->builtin_id);
  const Node *texture = call->Child(0);
  // The texture node's type chooses the tex2D, tex3D or texCUBE family. A missing texture node
  // counts as 2D.
  const BaseType dimension = texture ? texture->type.base : BaseType::kTexture2D;
  const char *suffix = dimension == BaseType::kTexture3D ? "3D" : dimension == BaseType::kTextureCube ? "CUBE" : "2D";
  auto argument = [&](size_t i) { WriteExpression(call->Child(i)); };
  switch (id) {
    case BuiltinFunction::k_sampleTextureGrad:
      // The grad form takes its four arguments in ZTSL order.
      Out(std::string("tex") + suffix + "grad(");
      argument(0);
      Out(", ");
      argument(1);
      Out(", ");
      argument(2);
      Out(", ");
      argument(3);
      Out(")");
      return;
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset: {
      Out(std::string("tex") + suffix + "lod(");
      argument(0);
      // tex*lod takes one float4 with the level in w. A 2D lookup gives float4(uv, 0.0f, lod), and
      // 3D or cube gives float4(uvw, lod).
      Out(", float4(");
      const bool flat = dimension == BaseType::kTexture2D;
      if (id == BuiltinFunction::k_sampleTextureLodOffset) {
        // Direct3D 9 has no texel offsets: the offset moves the coordinate
        // by whole texels of the texture's size, which the renderer sets.
        const Node *member = TextureMember(texture);
        // A texture expression that is not a member gives an empty name and so a constant with no
        // texture suffix.
        const std::string name = member ? member->text : std::string();
        const std::string vector = flat ? "float2" : "float3";
        const std::string constant = "_const_reciprocal_texture_dimensions_" + name;
        const std::string line = vector + " " + constant + ";\n";
        // Each texture's constant is declared once, however many offset lookups use it.
        if (std::find(texture_constants_.begin(), texture_constants_.end(), line) == texture_constants_.end())
          texture_constants_.push_back(line);
        // For example, this writes "(uv) + (float2)(offset) *
        // _const_reciprocal_texture_dimensions_albedo".
        Out("(");
        argument(1);
        Out(") + (" + vector + ")(");
        argument(3);
        Out(") * " + constant);
      } else {
        argument(1);
      }
      Out(flat ? ", 0.0f, " : ", ");
      argument(2);
      Out("))");
      return;
    }
    default:
      // Plain sampling writes only the texture and coordinate. Any further arguments are not
      // written.
      Out(std::string("tex") + suffix + "(");
      argument(0);
      Out(", ");
      argument(1);
      Out(")");
      return;
  }
}

void HLSL9Translator::WriteCall(const Node *call) {
  // Constructors and user functions are dispatched first. Only built-in functions reach the checks
  // below.
  if (call->callee == CalleeKind::kConstructor) return WriteConstructor(call);
  if (call->callee != CalleeKind::kBuiltinFunction) return Translator::WriteCall(call);
  const BuiltinFunction id = BuiltinFunction(call->builtin_id);
  if (UnsupportedFunction(id)) {
    Unsupported(Format("function '%s' is not supported.", call->text.c_str()));
    // An unsupported function is reported, then written unchanged so that translation can go on.
    return Translator::WriteCall(call);
  }
  switch (id) {
    case BuiltinFunction::k_all:
    case BuiltinFunction::k_any: return WriteAllAny(call);
    case BuiltinFunction::k_sampleTexture:
    case BuiltinFunction::k_sampleTextureGrad:
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset:
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset: return WriteSampling(call);
    case BuiltinFunction::k_floatBitsToUint:
    case BuiltinFunction::k_unpackUnorm4ToFloat4:
    case BuiltinFunction::k_loadIndices:
    case BuiltinFunction::k_objectSpaceToWorld:
    case BuiltinFunction::k_storeImage:
    // Each of these is in HLSL9's unsupported list, and HLSL11 passes them on to it, so only
    // HLSL12Translator and its subclasses reach this branch.
    case BuiltinFunction::k_trace: return WriteRayCall(call);
    default: return Translator::WriteCall(call);
  }
}

// ---- HLSL11 ----

HLSL11Translator::HLSL11Translator() { bitwise_supported_ = true; }

void HLSL11Translator::WriteHeader() { header_ += "#pragma warning(disable : 3078)\n\n"; }

void HLSL11Translator::WriteOperator(const Node *e) {
  // Only the HLSL11 target at the low level reports this. The operation is still written.
  if (IsBitwise(e->op) && (level_ & kLevelHLSL11Low) && target_ == kTargetHLSL11)
    Unsupported("bit-wise operations are not supported in level 'HLSL11_LOW'.");
  // Only int remainders are rewritten. Float and uint remainders use the base writer.
  if (((e->kind == NodeKind::kBinary && e->op == Operator::kModulo) ||
       (e->kind == NodeKind::kAssignment && e->op == Operator::kModuloAssign)) &&
      e->type.base == BaseType::kInt)
    return WriteIntegerRemainder(e);
  HLSL9Translator::WriteOperator(e);
}

// HLSL leaves `%` of operands with different signs undefined, and compilers
// differ: SPIR-V made from HLSL floors (-7 % 3 is 2). Written through the
// division, which truncates everywhere, the remainder is -1 as in the GLSL
// targets. Operands with side effects go through a helper so that each is
// evaluated once.
void HLSL11Translator::WriteIntegerRemainder(const Node *e) {
  // For example, with a = -7 and b = 3, a / b is -2, and -7 - 3 * -2 gives -1.
  const Node *a = e->Child(0), *b = e->Child(1);
  const bool assign = e->kind == NodeKind::kAssignment;
  // The helper takes its operands by value. The assign form takes `a` as inout, so the target is
  // written once and the new value is returned.
  if (HasSideEffects(a) || HasSideEffects(b)) {
    const std::string left = TypeName(a->type), right = TypeName(b->type);
    const std::string name = assign ? "_zt_rem_assign" : "_zt_rem";
    AddHelper(left + " " + name + "(" + (assign ? "inout " : "") + left + " a, " + right + " b)\n{\n" +
              (assign ? "\ta = a - b * (a / b);\n\treturn a;\n}\n\n" : "\treturn a - b * (a / b);\n}\n\n"));
    Out(name + "(");
    WriteExpression(a);
    Out(", ");
    WriteExpression(b);
    Out(")");
    return;
  }
  // Non-primary operands are wrapped, so `(x + 1) % n` becomes "((x + 1) - n * ((x + 1) / n))".
  auto operand = [&](const Node *n) {
    if (!IsPrimary(n)) Out("(");
    WriteExpression(n);
    if (!IsPrimary(n)) Out(")");
  };
  // `a %= b` becomes "a = a - b * (a / b)", with no outer parentheses.
  if (assign) {
    WriteExpression(a);
    Out(" = ");
  } else {
    Out("(");
  }
  operand(a);
  Out(" - ");
  operand(b);
  Out(" * (");
  operand(a);
  Out(" / ");
  operand(b);
  Out(assign ? ")" : "))");
}

// HLSL11 ignores the space argument. HLSL12Translator writes it.
std::string HLSL11Translator::Register(char kind, int slot, int) const { return Format("register(%c%i)", kind, slot); }

// The vertex stage's constants are in b0, the pixel stage's in b1, shared
// ones in b2 (b0 in ray tracing stages, which have only those).
int HLSL11Translator::ConstantRegister(const char *set) const {
  // For example, a pixel shader gets ConstantsShared at b2 and ConstantsPixel at b1.
  if (std::string(set) == "Shared") return IsRayTracingType(shader_type_) ? 0 : 2;
  return shader_type_ == kVertexShader ? 0 : 1;
}

void HLSL11Translator::WriteConstantDeclarations() {
  auto block = [&](const char *set, const std::vector<const ShaderConstant *> &constants) {
    // A set with no constants gets no block at all.
    if (constants.empty()) return;
    Out(Format("%s Constants%s : %s\n{\n", ConstantBufferKeyword(), set,
               Register('b', ConstantRegister(set), 0).c_str()));
    for (const ShaderConstant *c : constants) Out(ConstantLine(*c, "\t"));
    Out("};\n\n");
  };
  std::vector<const ShaderConstant *> shared;
  if (description_->version >= ShaderXmlVersion(2, 4))
    for (const auto &c : description_->constants) shared.push_back(&c);
  block("Shared", shared);
  // Shader types other than vertex use the name "Pixel". Their StageConstants list is empty unless
  // they are pixel shaders, so no block is written.
  block(shader_type_ == kVertexShader ? "Vertex" : "Pixel", StageConstants());
}

void HLSL11Translator::WriteSamplerDeclarations() {
  int index = 0;
  for (const auto &texture : description_->pixel_textures) {
    // Each texture and its sampler share a number: `t` and `s` registers with the same index.
    FindTexture(*description_, texture.name, &index);
    Out(Format("Texture%s _tex_%s : %s;\n", TextureDimension(texture.dimension), texture.name.c_str(),
               Register('t', index, 0).c_str()));
    // Textures marked compare get a comparison sampler, which the SampleCmpLevelZero form needs.
    Out(Format("%s _smp_%s : %s;\n", texture.compare ? "SamplerComparisonState" : "SamplerState", texture.name.c_str(),
               Register('s', index, 0).c_str()));
  }
}

// Direct3D 11 constant buffers hold ints as ints, so no cast is written.
void HLSL11Translator::WriteConstantRead(const std::string &name) { Out("_const_" + name); }

bool HLSL11Translator::UnsupportedFunction(BuiltinFunction id) const {
  switch (id) {
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    // Comparison sampling exists from Direct3D 11 on. Every other function keeps HLSL9's rule.
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset: return false;
    default: return HLSL9Translator::UnsupportedFunction(id);
  }
}

std::string HLSL11Translator::SamplingMethod(BuiltinFunction id) const {
  switch (id) {
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset: return "SampleCmpLevelZero";
    case BuiltinFunction::k_sampleTextureGrad: return "SampleGrad";
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset: return "SampleLevel";
    default: return "Sample";
  }
}

void HLSL11Translator::WriteSampling(const Node *call) {
  const Node *texture = call->Child(0);
  const Node *member = TextureMember(texture);
  WriteExpression(texture);
  // The texture expression is written as given, so an index on it is kept. The sampler is named
  // from the texture member, as in "_tex_a.SampleLevel(_smp_a, uv, lod)".
  Out("." + SamplingMethod(BuiltinFunction(call->builtin_id)) + "(_smp_" + (member ? member->text : "") + ", ");
  // All arguments after the texture follow the sampler, in order.
  for (size_t i = 1; i < call->children.size(); ++i) {
    if (i > 1) Out(", ");
    WriteExpression(call->children[i]);
  }
  Out(")");
}

void HLSL11Translator::WriteFaceInput(bool as_sign) {
  // The front face arrives as a bool under the target's FrontFaceSemantic. The sign is built from
  // it, the reverse of HLSL9's VFACE.
  AddStageMember(pixel_input_extras_, Format("\tbool _facing : %s;\n", FrontFaceSemantic()));
  Out(as_sign ? "(input._facing ? 1.0f : -1.0f)" : "input._facing");
}

void HLSL11Translator::WriteVertexIndex(const std::string &name) {
  // For example, instance_id adds "uint _instance_id : <InstanceIdSemantic>;" once and is read as
  // "((int)(input._instance_id))".
  AddStageMember(vertex_input_extras_, Format("\tuint _%s : %s;\n", name.c_str(),
                                              name == "instance_id" ? InstanceIdSemantic() : VertexIdSemantic()));
  Out("((int)(input._" + name + "))");
}

void HLSL11Translator::WriteVertexInputRead(const std::string &name, uint32_t semantic, const Type &type) {
  // Bone indices are declared uint4 and are cast to the type the ZTSL expression expects.
  if (semantic == kBoneIndices) return Out("((" + TypeName(type) + ")(input." + UserName(name) + "))");
  HLSL9Translator::WriteVertexInputRead(name, semantic, type);
}

// ---- HLSL12 ----

HLSL12Translator::HLSL12Translator() = default;

// HLSL12 clears no state beyond HLSL11's.
void HLSL12Translator::Reset() { HLSL11Translator::Reset(); }

// Unlike HLSL9's Prepare, ray tracing stages are not reported here.
void HLSL12Translator::Prepare() {
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class == OutputClass::kPosition) position_output_ = out.name;
}

std::string HLSL12Translator::Register(char kind, int slot, int space) const {
  return Format("register(%c%i, space%i)", kind, slot, space);
}

// Every built-in function has an HLSL12 form, so none is reported.
bool HLSL12Translator::UnsupportedFunction(BuiltinFunction) const { return false; }

std::string HLSL12Translator::RootSignature() const {
  const char *flags = "flags = DATA_STATIC_WHILE_SET_AT_EXECUTE, ";
  // The signature is one string in the ROOT_SIGNATURE macro. Each part starts with `", " \` so the
  // string runs over several lines.
  std::string text =
      "#define ROOT_SIGNATURE \\\n\t\"RootFlags(ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT | DENY_DOMAIN_SHADER_ROOT_ACCESS | "
      "DENY_GEOMETRY_SHADER_ROOT_ACCESS | DENY_HULL_SHADER_ROOT_ACCESS)";
  // b0 and b1 are always present. b2 is added only when shared constants exist, matching
  // ConstantRegister.
  text += Format(", \" \\\n\t\"CBV(b0, %svisibility = SHADER_VISIBILITY_VERTEX)", flags);
  text += Format(", \" \\\n\t\"CBV(b%i, %svisibility = SHADER_VISIBILITY_PIXEL)", 1, flags);
  if (description_->version >= ShaderXmlVersion(2, 4) && !description_->constants.empty())
    text += Format(", \" \\\n\t\"CBV(b2, %svisibility = SHADER_VISIBILITY_ALL)", flags);
  const int textures = int(description_->pixel_textures.size());
  // The SRV and sampler tables appear only when there are textures. Each starts at register 0 with
  // one descriptor per texture.
  if (textures > 0) {
    text += Format(
        ", \" \\\n\t\"DescriptorTable(SRV(t0, numDescriptors = %i, flags = DESCRIPTORS_VOLATILE), "
        "visibility = SHADER_VISIBILITY_PIXEL)",
        textures);
    text += Format(
        ", \" \\\n\t\"DescriptorTable(Sampler(s0, numDescriptors = %i, flags = DESCRIPTORS_VOLATILE), "
        "visibility = SHADER_VISIBILITY_PIXEL)",
        textures);
  }
  return text + "\"\n\n";
}

void HLSL12Translator::WriteDeclarations() {
  // The base writes everything first, and the extra text is then placed before it.
  HLSL11Translator::WriteDeclarations();
  if (IsRayTracingType(shader_type_)) {
    std::string payloads;
    for (const auto &p : description_->ray_payloads)
      payloads += Format("struct _Pay_%s\n{\n\t%s %s;\n};\n\n", p.name.c_str(), ValueTypeName(p.type).c_str(),
                         UserName(p.name).c_str());
    // A payload gets a static in ray generation, and in other stages when it is not an input.
    // Input payloads arrive as inout parameters with the same _pay_ name, so references to them
    // are written the same way.
    for (const auto &p : description_->ray_payloads)
      if (!p.input || shader_type_ == kRayGenerationShader)
        payloads += Format("static _Pay_%s _pay_%s;\n", p.name.c_str(), p.name.c_str());
    declarations_ = payloads + (payloads.empty() ? "" : "\n") + declarations_;
    return;
  }
  // Raster stages start with the root signature, which the attribute in WriteEntryPoint names.
  declarations_ = RootSignature() + declarations_;
}

void HLSL12Translator::WriteEntryPoint(const Node *main) {
  // The attribute is compiled only when one of the two tested preprocessor symbols is defined.
  Out("#if defined(__XBOX_ONE) || defined(__XBOX_SCARLETT)\n\n[RootSignature(ROOT_SIGNATURE)]\n\n#endif\n\n");
  HLSL11Translator::WriteEntryPoint(main);
}

void HLSL12Translator::WriteRayEntryPoint(const Node *main) {
  // Every ray tracing type other than closest hit or ray generation is written as a miss shader.
  const char *stage = shader_type_ == kRayClosestHitShader   ? "closesthit"
                      : shader_type_ == kRayGenerationShader ? "raygeneration"
                                                             : "miss";
  Out(Format("[shader(\"%s\")]\nvoid main(", stage));
  bool first = true;
  for (const auto &p : description_->ray_payloads)
    if (p.input && shader_type_ != kRayGenerationShader) {
      Out(Format("inout _Pay_%s _pay_%s", p.name.c_str(), p.name.c_str()));
      first = false;
    }
  // Only closest-hit shaders receive the intersection attributes, which input.hit_attribute reads.
  if (shader_type_ == kRayClosestHitShader)
    Out(std::string(first ? "" : ", ") + "BuiltInTriangleIntersectionAttributes _hit_attributes");
  Out(")\n");
  current_function_ = main;
  // Ray tracing entry points have no stage structs, so the body is written with no input or output
  // copies.
  WriteBody(FunctionBody(main));
  Out("\n");
  current_function_ = nullptr;
}

void HLSL12Translator::WriteBufferDeclarations() {
  for (const auto &b : description_->buffers) {
    // Index buffers are ByteAddressBuffer, read by _loadIndices. Other buffers are typed.
    std::string type = b.type.base == ValueBase::kIndex ? "ByteAddressBuffer" : "Buffer<" + ValueTypeName(b.type) + ">";
    // A typed buffer is indexed as the ZTSL array it holds.
    Out(Format("%s _buf_%s : %s;\n", type.c_str(), b.name.c_str(), Register('t', 16 + b.slot, 1).c_str()));
  }
  // The acceleration structure is register t0 in space 2, apart from the buffers in space 1 from
  // t16 on.
  if (IsRayTracingType(shader_type_))
    Out(Format("RaytracingAccelerationStructure _acceleration_structure : %s;\n", Register('t', 0, 2).c_str()));
}

void HLSL12Translator::WriteRayTextureDeclarations() {
  // Raster pixel shaders declare textures in WriteSamplerDeclarations, which WriteDeclarations
  // skips for ray tracing stages.
  if (!IsRayTracingType(shader_type_)) return;
  int index = 0;
  for (const auto &texture : description_->pixel_textures) {
    FindTexture(*description_, texture.name, &index);
    // A texture marked array is declared unbounded.
    const char *array = texture.array ? "[]" : "";
    Out(Format("Texture%s _tex_%s%s : %s;\n", TextureDimension(texture.dimension), texture.name.c_str(), array,
               Register('t', index, 0).c_str()));
    Out(Format("%s _smp_%s : %s;\n", texture.compare ? "SamplerComparisonState" : "SamplerState", texture.name.c_str(),
               Register('s', index, 0).c_str()));
  }
}

void HLSL12Translator::WriteImageDeclarations() {
  int index = 0;
  // Images are numbered u0, u1 and so on in description order. Each is a float4 RWTexture2D.
  for (const auto &image : description_->images)
    Out(Format("RWTexture2D<float4> _img_%s : %s;\n", image.name.c_str(), Register('u', index++, 0).c_str()));
}

void HLSL12Translator::WriteBufferReference(const Node *member) {
  // A buffer of one value is its first element.
  for (const auto &b : description_->buffers)
    if (b.name == member->text && b.type.base != ValueBase::kIndex && !b.type.unsized_array)
      return Out("_buf_" + b.name + "[0]");
  // Index buffers and unsized arrays are read by name and indexed as the ZTSL code does.
  Out("_buf_" + member->text);
}
void HLSL12Translator::WriteImageReference(const Node *member) { Out("_img_" + member->text); }
void HLSL12Translator::WritePayloadMember(const Node *member) {
  // Each payload struct has one field named after the payload, so `ray_payloads.p` becomes
  // "_pay_p.p".
  Out("_pay_" + member->text + "." + UserName(member->text));
}

void HLSL12Translator::WriteRayInputMember(const Node *member) {
  static const std::pair<const char *, const char *> kInputs[] = {
      {"dispatch_id", "DispatchRaysIndex()"},
      {"dispatch_size", "DispatchRaysDimensions()"},
      {"hit_attribute", "_hit_attributes.barycentrics"},
      {"instance_custom_id", "InstanceID()"},
      {"instance_id", "InstanceIndex()"},
      {"primitive_id", "PrimitiveIndex()"},
      {"ray_length", "RayTCurrent()"},
      {"world_ray_direction", "WorldRayDirection()"},
      {"world_ray_origin", "WorldRayOrigin()"},
  };
  for (const auto &input : kInputs)
    if (member->text == input.first) return Out(input.second);
  // A ray input not in the table is reported by the base.
  HLSL11Translator::WriteRayInputMember(member);
}

void HLSL12Translator::WriteRayCall(const Node *call) {
  const BuiltinFunction id = BuiltinFunction(call->builtin_id);
  auto argument = [&](size_t i) { WriteExpression(call->Child(i)); };
  switch (id) {
    case BuiltinFunction::k_floatBitsToUint:
      // asuint reinterprets the float's bits and does not convert its value.
      Out("asuint(");
      argument(0);
      Out(")");
      return;
    case BuiltinFunction::k_unpackUnorm4ToFloat4:
      // The first byte in memory is x, as GLSL's unpackUnorm4x8 reads it.
      AddHelper(
          "float4 _unpackUnorm4ToFloat4(uint value)\n{\n\treturn float4(value & 0xFF, (value >> 8) & 0xFF, (value >> "
          "16) & 0xFF, value >> 24) / 255.0f;\n}\n\n");
      Out("_unpackUnorm4ToFloat4(");
      argument(0);
      Out(")");
      return;
    case BuiltinFunction::k_loadIndices:
      // The offset counts 16-bit indices, as in the SPIR-V output; the
      // buffer is read in aligned 32-bit words.
      AddHelper(
          "uint3 _loadIndices(ByteAddressBuffer buffer, uint offset)\n{\n\tconst uint byte_offset = offset * 2;\n"
          "\tconst uint aligned_offset = byte_offset & ~3u;\n\tconst uint2 words = buffer.Load2(aligned_offset);\n"
          "\tif (byte_offset == aligned_offset)\n\t\treturn uint3(words.x & 0xFFFF, words.x >> 16, words.y & 0xFFFF);\n"
          "\treturn uint3(words.x >> 16, words.y & 0xFFFF, words.y >> 16);\n}\n\n");
      // For example, offset 3 gives byte 6 and aligned offset 4, which are not equal. The helper
      // then returns the high half of the first word and both halves of the second, indices 3, 4
      // and 5.
      Out("_loadIndices(");
      argument(0);
      Out(", (uint)(");
      argument(1);
      Out("))");
      return;
    case BuiltinFunction::k_objectSpaceToWorld:
      // A four-component point keeps its own w. A three-component point is given w = 1, and the
      // result has three components.
      if (call->type.size == 4) {
        AddHelper("float4 _objectSpaceToWorld(float4 p)\n{\n\treturn float4(mul(ObjectToWorld3x4(), p), p.w);\n}\n\n");
        Out("_objectSpaceToWorld(");
        argument(0);
        Out(")");
        return;
      }
      Out("mul(ObjectToWorld3x4(), float4(");
      argument(0);
      Out(", 1.0f))");
      return;
    case BuiltinFunction::k_storeImage:
      // An image store is written as an assignment to the texel at the coordinate, converted to
      // uint2.
      argument(0);
      Out("[(uint2)(");
      argument(1);
      Out(")] = ");
      argument(2);
      return;
    // A trace inside a larger expression is only reported. WriteExpressionStatement handles a
    // statement that is a trace call alone.
    case BuiltinFunction::k_trace: Unsupported("'trace' must be a statement of its own."); return;
    default: Translator::WriteCall(call);
  }
}

// trace(flags, origin, direction, minimum distance, maximum distance, payload
// slot) needs a ray description first, so it is written as statements. The
// front end has no mask or shader table indices: every instance is hit
// (mask 0xFF), offsets are 0 and the miss shader is the first.
void HLSL12Translator::WriteTrace(const Node *call) {
  const Node *slot = call->Child(5);
  const RayPayload *payload = nullptr;
  // The payload is found only when the slot is a literal constant. If several payloads share that
  // slot, the last one wins.
  if (slot && slot->is_constant && slot->kind == NodeKind::kLiteral)
    for (const auto &p : description_->ray_payloads)
      if (uint32_t(p.slot) == slot->int_value) payload = &p;
  if (!payload) Unsupported("the payload slot of 'trace' must be the slot of a declared ray payload.");
  auto assign = [&](const char *field, size_t i) {
    Indent();
    Out(std::string("_ray_description.") + field + " = ");
    WriteExpression(call->Child(i));
    Out(";\n");
  };
  // The ray description sits in a block of its own, so several traces in one scope do not
  // redeclare it.
  Indent();
  Out("{\n");
  ++depth_;
  Indent();
  Out("RayDesc _ray_description;\n");
  assign("Origin", 1);
  assign("TMin", 3);
  assign("Direction", 2);
  assign("TMax", 4);
  Indent();
  Out("TraceRay(_acceleration_structure, (uint)(");
  WriteExpression(call->Child(0));
  // The flags are cast to uint. When no payload matched, the call ends with "_pay_" and no name,
  // after the error has been reported.
  Out(std::string("), 0xFF, 0, 1, 0, _ray_description, _pay_") + (payload ? payload->name : "") + ");\n");
  --depth_;
  Indent();
  Out("}\n");
}

void HLSL12Translator::WriteExpressionStatement(const Node *statement) {
  const Node *e = statement->Child(0);
  // Only a statement that is a single built-in trace call is rewritten into the statement form.
  if (e && e->kind == NodeKind::kCall && e->callee == CalleeKind::kBuiltinFunction &&
      BuiltinFunction(e->builtin_id) == BuiltinFunction::k_trace)
    return WriteTrace(e);
  HLSL11Translator::WriteExpressionStatement(statement);
}

// ---- PSSL ----

std::string PSSLTranslator::SamplingMethod(BuiltinFunction id) const {
  // PSSL names the same operations differently, and WriteSampling inherited from HLSL11 writes
  // them in the same method form.
  switch (id) {
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset: return "SampleCmpLOD0";
    case BuiltinFunction::k_sampleTextureGrad: return "SampleGradient";
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset: return "SampleLOD";
    default: return "Sample";
  }
}

void PSSLTranslator::WriteAllAny(const Node *call) {
  const Node *argument = call->Child(0);
  // For example, any(v) with a float3 v becomes "any((bool3)(v))". A missing argument counts as
  // one component.
  Out(call->text + "((bool" + std::to_string(argument ? argument->type.size : 1) + ")(");
  WriteExpression(argument);
  Out("))");
}

void PSSLTranslator::WriteVertexInputRead(const std::string &name, uint32_t semantic, const Type &type) {
  // The swizzle is appended only when that platform's preprocessor symbol is defined. The blank
  // lines put each directive on a line of its own.
  HLSL11Translator::WriteVertexInputRead(name, semantic, type);
  // That platform delivers vertex colours with red and blue swapped.
  if (semantic == kColorInput) Out("\n\n#if defined(__PROSPERO__)\n\n.bgra\n\n#endif\n\n");
}

}  // namespace ShaderTool
